#include "interp/textcontrol.h"

#include "config/regularfile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/debug.h>

namespace {

constexpr uint64_t kMaxFileSize = 0x80000000ull;  // 2 GiB: refused

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts UTF-16 or UTF-32 text (without its byte-order mark) to UTF-8.
std::string WideToUtf8(const unsigned char* p, size_t n, int unit, bool bigEndian)
{
    std::string out;
    out.reserve(n / static_cast<size_t>(unit) + 16);
    auto get = [&](size_t i) -> uint32_t {
        uint32_t v = 0;
        for (int k = 0; k < unit; ++k) {
            int shift = bigEndian ? 8 * (unit - 1 - k) : 8 * k;
            v |= static_cast<uint32_t>(p[i + static_cast<size_t>(k)]) << shift;
        }
        return v;
    };
    size_t i = 0;
    const size_t u = static_cast<size_t>(unit);
    while (i + u <= n) {
        uint32_t cp = get(i);
        i += u;
        if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 2 <= n) {
            uint32_t lo = get(i);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Reads the whole file; 0 on success or the status of the failure, with
// the system's error number in `err` (0 when there is none).
int ReadWholeFile(const wxString& path, char*& buffer, size_t& length, int& err)
{
    buffer = nullptr;
    length = 0;
    err = 0;
    // A named pipe would hold an open that waits for its writer.
    int fd = RegularFile::Open(std::string(path.fn_str()), O_RDONLY);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) != 0) {
        err = errno;
        ::close(fd);
        return TextControl::STATUS_OPEN_FAILED;
    }
    if (fd < 0) {
        err = errno;
        return TextControl::STATUS_OPEN_FAILED;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size >= kMaxFileSize) {
        ::close(fd);
        return TextControl::STATUS_TOO_LARGE;
    }
    char* buf = new (std::nothrow) char[size + 1];
    if (!buf) {
        ::close(fd);
        err = ENOMEM;
        return TextControl::STATUS_READ_FAILED;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t r = ::read(fd, buf + got, size - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            err = errno;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    if (got < size) {
        delete[] buf;
        return TextControl::STATUS_READ_FAILED;
    }
    buf[size] = 0;
    buffer = buf;
    length = size;
    return TextControl::STATUS_OK;
}

// Byte-order marks decide the encoding: UTF-8 with a mark loses the mark,
// UTF-16 and UTF-32 are converted to UTF-8.  Text without a mark stays as it
// is (UTF-8 or a single-byte encoding; the reader's rules are byte rules).
// Returns the offset of the text in the (possibly replaced) buffer.
size_t ApplyEncoding(char*& buffer, size_t& length)
{
    const auto* b = reinterpret_cast<const unsigned char*>(buffer);
    int unit = 0;
    bool big = false;
    size_t bom = 0;
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return 3;
    if (length >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
        unit = 4; bom = 4;
    } else if (length >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
        unit = 4; big = true; bom = 4;
    } else if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        unit = 2; bom = 2;
    } else if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        unit = 2; big = true; bom = 2;
    } else {
        return 0;
    }
    std::string utf8 = WideToUtf8(b + bom, length - bom, unit, big);
    char* conv = new char[utf8.size() + 1];
    memcpy(conv, utf8.data(), utf8.size());
    conv[utf8.size()] = 0;
    delete[] buffer;
    buffer = conv;
    length = utf8.size();
    return 0;
}

// The first line (from 1) longer than `limit` bytes, 0 when there is none;
// `lines` is the number of lines (up to that one).  Line ends are CR, LF and
// CR LF, as the split counts them.
int FirstLongLine(const char* p, size_t length, size_t limit, uint32_t& lines)
{
    const char* const end = p + length;
    int line = 1;
    lines = 0;
    while (p < end) {
        const char* e = p;
        while (e < end && *e != '\n' && *e != '\r')
            ++e;
        ++lines;
        if (static_cast<size_t>(e - p) > limit)
            return line;
        if (e < end && *e == '\r' && e + 1 < end && e[1] == '\n')
            ++e;
        p = e + 1;
        ++line;
    }
    return 0;
}

} // namespace

TextControl::TextControl() = default;

TextControl::TextControl(const wxString& mdiText)
{
    // The buffer is sized by the converted bytes, not by the characters, so
    // that text outside ASCII is not cut off.
    wxScopedCharBuffer utf8 = mdiText.utf8_str();
    size_t n = utf8.length();
    auto* node = new TextFileNode;
    node->buffer = new char[n + 1];
    if (n)
        memcpy(node->buffer, utf8.data(), n);
    node->buffer[n] = 0;
    uint32_t lines = 0;
    FirstLongLine(node->buffer, n, SIZE_MAX, lines);
    AddFile(node, 0, n, lines);
}

TextControl::~TextControl()
{
    wxASSERT_MSG(m_useCount.load() == 1, "TextControl deleted while still shared");
    Clear();
}

TextControl* TextControl::Share()
{
    wxASSERT_MSG(m_useCount.load() > 0, "TextControl::Share on a released text");
    m_useCount.fetch_add(1);
    return this;
}

void TextControl::Abandon(TextControl*& holder)
{
    TextControl* t = holder;
    holder = nullptr;
    if (!t)
        return;
    if (t->m_useCount.load() <= 0) {
        wxFAIL_MSG("TextControl::Abandon on a released text");
        return;
    }
    if (t->m_useCount.fetch_sub(1) == 1) {
        t->m_useCount.store(1);  // the destructor expects the last holder
        delete t;
    }
}

void TextControl::Clear()
{
    uint32_t n = m_files.GetCount();
    for (uint32_t i = 0; i < n; ++i)
        delete static_cast<TextFileNode*>(m_files.GetEntry(static_cast<int32_t>(i)));
    m_files.Clear();
    TextIndex::Clear();
    m_maxLineLength.store(0, std::memory_order_relaxed);
    m_lineNumber = 0;
    m_status = 0;
    m_loadErrno = 0;
    m_longLine = 0;
    m_lineText = nullptr;
    m_leaf = nullptr;
}

int TextControl::FindFile(const wxString& name) const
{
    if (name.empty())
        return 0;
    uint32_t n = m_files.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        const TextFileNode* f = GetFile(static_cast<int>(i));
        if (!f->fileName.empty() && f->fileName == name)
            return f->firstLine;
    }
    if (name.find('/') != wxString::npos)
        return 0;
    // A bare name finds a loaded file of that name in any folder.
    for (uint32_t i = 0; i < n; ++i) {
        const TextFileNode* f = GetFile(static_cast<int>(i));
        if (f->fileName.empty())
            continue;
        wxString bare = f->fileName.AfterLast('/');
        if (bare == name)
            return f->firstLine;
    }
    return 0;
}

int TextControl::LoadFile(const wxString& path)
{
    int first = FindFile(path);
    if (first > 0) {
        m_status = STATUS_OK;
        return first;
    }
    char* buffer = nullptr;
    size_t length = 0;
    int st = ReadWholeFile(path, buffer, length, m_loadErrno);
    if (st != STATUS_OK) {
        // Nothing is registered for a file that failed, so a later load of
        // the same name reads it again.
        m_status = st;
        return 0;
    }
    size_t start = ApplyEncoding(buffer, length);
    // A file of n bytes has at most n + 1 lines; the numbering is signed 32-bit.
    if (static_cast<uint64_t>(GetCount()) + (length - start) + 4 > static_cast<uint64_t>(INT32_MAX)) {
        delete[] buffer;
        m_loadErrno = 0;
        m_status = STATUS_TOO_LARGE;
        return 0;
    }
    uint32_t lines = 0;
    m_longLine = FirstLongLine(buffer + start, length - start, kMaxLineLength, lines);
    if (m_longLine > 0) {
        delete[] buffer;
        m_loadErrno = 0;
        m_status = STATUS_LINE_TOO_LONG;
        return 0;
    }
    auto* node = new TextFileNode;
    node->buffer = buffer;
    node->fileName = path;
    AddFile(node, start, length - start, lines);
    return node->firstLine;
}

void TextControl::AddFile(TextFileNode* node, size_t start, size_t length, uint32_t lineCount)
{
    node->firstLine = static_cast<int32_t>(GetCount()) + 1;
    // the leading entry, the lines and the separator point into the buffer
    BeginRun(node->buffer, lineCount + 2);
    AddEntry(nullptr);  // the file's leading entry

    char* p = node->buffer + start;
    char* const end = p + length;
    *end = 0;
    char* lineStart = p;
    uint32_t lines = 0;
    uint32_t emptyRun = 0;
    int maxLen = m_maxLineLength.load(std::memory_order_relaxed);
    while (p < end) {
        char c = *p;
        if (static_cast<unsigned char>(c) > '\r') {
            ++p;
            continue;
        }
        if (c != '\r' && c != '\n') {
            if (c == 0 && node->nulLine == 0) {
                node->nulLine = node->firstLine + static_cast<int32_t>(lines);
                node->nulColumn = static_cast<int32_t>(p - lineStart);
            }
            ++p;
            continue;
        }
        int len = static_cast<int>(p - lineStart);
        *p = 0;
        if (c == '\r' && p + 1 < end && p[1] == '\n')
            *++p = 0;
        // Empty lines are counted and added as one run before the next line
        // with text.
        if (len == 0) {
            ++emptyRun;
        } else {
            AddEmptyEntries(emptyRun);
            emptyRun = 0;
            AddEntry(lineStart);
        }
        ++lines;
        if (len > maxLen)
            maxLen = len;
        lineStart = ++p;
    }
    AddEmptyEntries(emptyRun);
    if (lineStart < end) {
        int len = static_cast<int>(end - lineStart);
        AddEntry(lineStart);
        ++lines;
        if (len > maxLen)
            maxLen = len;
    }
    node->lineCount = lines;
    m_maxLineLength.store(maxLen, std::memory_order_relaxed);
    AddEntry(nullptr);  // separator
    EndRun();
    m_files.AddEntry(node);
    m_status = STATUS_OK;
    m_lineNumber = node->firstLine;
    m_lineText = GetLine(node->firstLine);
}

void TextControl::GotoLine(int n)
{
    if (n > 0 && n < GetLineCount()) {
        const char* t = GetLine(n);
        if (t) {
            m_lineNumber = n;
            m_lineText = t;
            m_status = STATUS_OK;
            return;
        }
    }
    m_lineNumber = 0;
    m_lineText = nullptr;
}

int TextControl::NextLine(const char** text)
{
    ++m_lineNumber;
    const char* t = nullptr;
    if (m_lineNumber > 0 && static_cast<uint32_t>(m_lineNumber) < GetCount()) {
        const int32_t leafKey = m_lineNumber - m_lineNumber % IndexPage::kSlots;
        if (!m_leaf || leafKey != m_leafKey) {
            m_leaf = FindLeaf(m_lineNumber);
            m_leafKey = leafKey;
        }
        t = static_cast<const char*>(LeafEntry(m_leaf, m_lineNumber % IndexPage::kSlots));
    }
    m_lineText = t;
    if (text)
        *text = m_lineText;
    if (m_lineText) {
        m_status = STATUS_OK;
        return m_lineNumber;
    }
    // Stay on the separator (or past the end): another file of the text is
    // reached only through GotoLine.
    if (m_lineNumber > GetLineCount())
        m_lineNumber = GetLineCount();
    m_status = STATUS_END_OF_FILE;
    return 0;
}

const TextFileNode* TextControl::FindFileOfLine(int n) const
{
    uint32_t count = m_files.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        const TextFileNode* f = GetFile(static_cast<int>(i));
        if (n >= f->firstLine && static_cast<int64_t>(n) < static_cast<int64_t>(f->firstLine) + f->lineCount)
            return f;
    }
    return nullptr;
}

bool TextControl::GetFileRange(int n, int& first, int& last) const
{
    if (const TextFileNode* f = FindFileOfLine(n)) {
        first = f->firstLine;
        last = f->firstLine + static_cast<int>(f->lineCount) - 1;
        return true;
    }
    first = 1;
    last = 0;
    return false;
}
