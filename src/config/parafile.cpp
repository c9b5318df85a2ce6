/*
 * Loads files of "key=value" lines, which "[name]" headers may divide, into memory, finds entries
 * by key and writes the whole buffer back as UTF-8. Opening decodes the bytes, cuts them into
 * lines and builds the key index; the typed readers and writers all end in GetEntry or SetEntry,
 * which work on that buffer, and WriteLines carries it to disk. The lines, the same-key links and
 * the index must change together, and the cursor and section borders are positions in those same
 * lines. Outside find-and-replace mode a lookup needs a section chosen by NextSection first,
 * unless OpenFile has opened the whole file as one range.
 */
#include "config/parafile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>

#include "config/axisnames.h"
#include "config/filereplace.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "config/regularfile.h"

// The decoders put one code point into one wchar_t, and KeyOf hands the string's own storage to
// wmemchr; with 16 bits a code point above U+FFFF would not fit.
static_assert(sizeof(wchar_t) == 4, "wxString holds UTF-32 code units on this platform");

// The table of axis names, kept with the "Axis#" entries that are written
// and read with it.
const char* const AxisNameTable[NumAxisNames] = {
    "0",  "X",  "Y",  "Z",  "A",  "B",  "C",  "U",  "V",  "W",  "A1", "A2", "A3", "B1",
    "B2", "B3", "C1", "C2", "C3", "X1", "X2", "X3", "Y1", "Y2", "Y3", "Z1", "Z2", "Z3",
};

namespace {

// Close reads it: until it is set, closing a file that is not open goes unlogged.
std::atomic<bool> g_startupDone{false};

// The configuration folder of the parameter files.
wxString ParameterFolder()
{
    return Paths::GetParameterDir();
}

// Path bytes for the POSIX calls, in the encoding wxWidgets uses for file names. Log texts go
// through U8 instead.
std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

// The result points into the buffer held by `keep`, so it is good while that buffer lives and
// until the next call with the same one.
const char* U8(const wxString& s, wxScopedCharBuffer& keep)
{
    keep = s.utf8_str();
    return keep.data();
}

// The exit status of a start that a missing or damaged parameter file ends.
constexpr int kFatalExitStatus = 1;

extern "C" void ExitOnSignalDuringFatalBox(int)
{
    // _exit is allowed inside a signal handler; exit, which runs handlers and flushes streams, is
    // not.
    _exit(kFatalExitStatus);
}

// Shows the "Fatal error" box for the configuration file `path` (with the
// system's reason) and ends the process at once, without clean-up.  A
// termination signal while the box waits ends it the same way.
[[noreturn]] void EndWithFatalBox(const wxString& path, const wxString& reason)
{
    const wxString text = _("Parameter files don't exist or are corrupted,\nPlease re-install the program.") +
                          "\n\n" + path + ": " + reason;
    // The text goes to stderr before the box, so the reason is on record even when a signal ends
    // the wait.
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    fflush(stderr);
    // Installed before the box because ShowMessageBox may block in its handler. With the default
    // action the process would end by the signal and not with status 1.
    struct sigaction sa {};
    sa.sa_handler = &ExitOnSignalDuringFatalBox;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
    ShowMessageBox(text, _("Fatal error"), wxOK | wxICON_ERROR | wxCENTRE);
    // No destructors run here, so no ParaFile still in memory writes its buffer on the way out.
    _exit(kFatalExitStatus);
}

// --- decoding ----------------------------------------------------------------

constexpr wchar_t Replacement = 0xFFFD;

// Windows-1252 for bytes 0x80..0x9F; the five undefined bytes keep their
// C1 code points.
const wchar_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at p (strict: no overlong forms, surrogates or
// values above U+10FFFF).  Returns its length, or 0 when it is invalid.
size_t Utf8Sequence(const unsigned char* p, size_t avail, uint32_t& cp)
{
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    // The smallest code point that needs this length; a smaller result is an overlong form. C0 80
    // decodes to 0, which is below 0x80, and is refused.
    uint32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are touched, so a sequence cut off by the end of the
    // data is not read past it.
    if (avail < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// True for empty input and for plain ASCII. DecodeToWide uses it to choose between UTF-8 and
// Windows-1252 when there is no mark.
bool IsValidUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        const size_t len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

void DecodeUtf8(const unsigned char* p, size_t n, std::wstring& out)
{
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out.push_back(static_cast<wchar_t>(p[i++]));
            continue;
        }
        uint32_t cp;
        const size_t len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) {
            // One replacement for each bad byte, then a new try at the next one: E2 82 41 gives
            // two replacements and an "A". DecodeToWide gets here only with text that carries a
            // UTF-8 mark, since unmarked text was validated before.
            out.push_back(Replacement);
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(cp));
            i += len;
        }
    }
}

void DecodeCp1252(const unsigned char* p, size_t n, std::wstring& out)
{
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        // Outside 0x80..0x9F a byte equals its code point, so only that range needs the table:
        // 0x80 becomes U+20AC, 0xE9 stays U+00E9.
        out.push_back(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : static_cast<wchar_t>(b));
    }
}

void DecodeUtf16(const unsigned char* p, size_t n, bool bigEndian, std::wstring& out)
{
    out.reserve(n / 2 + 1);
    // Reads two bytes from offset i, so the caller must have checked that i + 1 is below n.
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(p[i]) << 8 | p[i + 1]) : (uint32_t(p[i + 1]) << 8 | p[i]);
    };
    size_t i = 0;
    while (i + 1 < n) {
        const uint32_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < n) {
                const uint32_t l = unit(i);
                if (l >= 0xDC00 && l <= 0xDFFF) {
                    // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00)));
                    i += 2;
                    continue;
                }
            }
            // A high surrogate without its partner. The unit after it has not been consumed and is
            // decoded on its own in the next round.
            out.push_back(Replacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.push_back(Replacement);
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    if (i < n)
        out.push_back(Replacement); // odd trailing byte
}

void DecodeUtf32(const unsigned char* p, size_t n, bool bigEndian, std::wstring& out)
{
    out.reserve(n / 4 + 1);
    size_t i = 0;
    // Whole four-byte units only; one to three bytes left at the end become a single replacement
    // below.
    for (; i + 3 < n; i += 4) {
        const uint32_t cp = bigEndian ? (uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3])
                                      : (uint32_t(p[i + 3]) << 24 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 1]) << 8 | p[i]);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            out.push_back(Replacement);
        else
            out.push_back(static_cast<wchar_t>(cp));
    }
    if (i < n)
        out.push_back(Replacement);
}

std::wstring DecodeToWide(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    std::wstring out;
    // The order matters: the UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 mark FF
    // FE, so the longer one is tested first. Without a mark, valid UTF-8 wins, and Windows-1252,
    // which has a character for every byte in this decoder, takes the rest.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        DecodeUtf8(p + 3, n - 3, out);
    else if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
        DecodeUtf32(p + 4, n - 4, false, out);
    else if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)
        DecodeUtf32(p + 4, n - 4, true, out);
    else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        DecodeUtf16(p + 2, n - 2, false, out);
    else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        DecodeUtf16(p + 2, n - 2, true, out);
    else if (IsValidUtf8(p, n))
        DecodeUtf8(p, n, out);
    else
        DecodeCp1252(p, n, out);
    return out;
}

void AppendUtf8(uint32_t cp, std::string& out)
{
    // Surrogates and values above U+10FFFF have no valid UTF-8 form. Writing U+FFFD for them keeps
    // the output readable by the strict decoder.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = Replacement;
    if (cp > 0x10FFFF)
        cp = Replacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For 0x20AC the three bytes are E0 | 2, 80 | 2 and 80 | 2C, that is E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Whether bytes without a byte-order mark are text the decoder reads as it
// was written: no NUL or other control bytes (UTF-16 or UTF-32 without a
// mark, binary data), and either valid UTF-8 or a single-byte text, not
// UTF-8 that is damaged or cut inside a multi-byte sequence.
bool IsDecodableText(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // Marked UTF-16 and UTF-32 texts hold NUL bytes by nature, so they must pass before the
    // control byte test. FF FE also covers the little-endian UTF-32 mark.
    if ((n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) ||
        (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF))
        return true;
    bool multiByte = false;
    bool invalid = false;
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1A)
            return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        const size_t len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) {
            // A lead byte whose sequence the end of the file cuts off.
            if (!invalid && ((b & 0xE0) == 0xC0 || (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0)) {
                // Skips the continuation bytes after the lead byte. Reaching the end of the file
                // means the sequence was cut there; this is tried for the first invalid byte only.
                size_t k = i + 1;
                while (k < n && (p[k] & 0xC0) == 0x80)
                    ++k;
                if (k == n)
                    return false;
            }
            invalid = true;
            ++i;
        } else {
            multiByte = multiByte || len > 1;
            i += len;
        }
    }
    // A file with a lone E9 between ASCII letters is taken as single-byte text. The same byte in a
    // file that also holds a valid C3 A9 marks damaged UTF-8, and the result is false.
    return !(invalid && multiByte);
}

// --- file access ---------------------------------------------------------------

// Why `path` could not be read: the kind of a name that is no regular file
// (a named pipe, a socket or a device is never opened for reading), else the
// system's reason `error`.
wxString UnreadableReason(const std::string& path, int error)
{
    struct stat st;
    // stat looks at the name without opening it, so a pipe or a device cannot block here. A failed
    // stat falls through to the reason passed in.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode))
            return _("a named pipe (FIFO), not a regular file");
        if (S_ISSOCK(st.st_mode))
            return _("a socket, not a regular file");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return _("a device, not a regular file");
    }
    // An `error` of 0 would read as success, so EIO stands in for it.
    return wxString(strerror(error ? error : EIO));
}

// Takes the control characters that no text of ours holds (NULs, the bytes
// of a binary or of UTF-16 read as single bytes) out of the lines of a file;
// a last line that held nothing else goes.
void DropControlCharacters(std::vector<ParaFileLine>& lines)
{
    for (auto& line : lines) {
        wxString clean;
        clean.reserve(line.text.length());
        for (wxUniChar c : line.text) {
            const wxUniChar::value_type v = c.GetValue();
            // Line breaks need no mention, as the text was already cut at them.
            if (v >= 0x20 || v == '\t' || v == '\v' || v == '\f' || v == 0x1A)
                clean += c;
        }
        line.text.swap(clean);
    }
    // Only an unterminated last line is dropped; an empty line with its own ending is a real line
    // and stays.
    if (!lines.empty() && lines.back().text.empty() && lines.back().type == wxTextFileType_None)
        lines.pop_back();
}

// Names are program constants, almost always ASCII: widen them without the
// locale's conversion.
wxString Name(const char* name)
{
    // One pass finds both the length and whether every byte is below 0x80.
    size_t n = 0;
    bool ascii = true;
    for (; name[n]; ++n)
        ascii = ascii && static_cast<unsigned char>(name[n]) < 0x80;
    return ascii ? wxString::FromAscii(name, n) : wxString::FromUTF8(name, n);
}

wxString WithIndex(wxString key, int index)
{
    char buf[16];
    // At least two digits, more when needed: 3 gives "_03" and 123 gives "_123". The longest int
    // with its sign, the underscore and the NUL take 13 bytes.
    snprintf(buf, sizeof buf, "_%02d", index);
    key += wxString::FromAscii(buf);
    return key;
}

bool IsHeader(const wxString& line)
{
    // The length test keeps a lone "[" out and guards the access to the first and last character.
    return line.length() >= 2 && line[0] == '[' && line.Last() == ']';
}

} // namespace

// --- free functions ------------------------------------------------------------

wxString IndexedKey(const char* name, int index)
{
    return WithIndex(Name(name), index);
}

wxString IoIndexedKey(bool output, const char* name, int index)
{
    // For example true, "Name" and 3 give "outName_03", while false gives "inName_03".
    return WithIndex(wxString(output ? "out" : "in") + Name(name), index);
}

wxString VarKey(int number)
{
    char buf[16];
    // Padded to two digits like the indexed keys, but without an underscore: 5 gives "#05", 100
    // gives "#100".
    snprintf(buf, sizeof buf, "#%02d", number);
    return wxString::FromAscii(buf);
}

// Changes the caller's string and returns a copy of the result, so pass a string that may be
// altered. UnescapeNewlines works the same way.
wxString EscapeNewlines(wxString& text)
{
    text.Replace("\n", "\\n");
    return text;
}

wxString UnescapeNewlines(wxString& text)
{
    text.Replace("\\n", "\n");
    return text;
}

// Reads leading white space, one sign and the digits up to the first other character, and does not
// fail: "12abc" gives 12, and an empty text or one without digits gives 0. Values beyond the int
// range are clamped to its ends.
int ParaFileParseInt(const wxString& text)
{
    const wxStringCharType* p = text.wx_str();
    const wxStringCharType* end = p + text.length();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Holding v at 2^31 in every round keeps the long long from overflowing however many
        // digits follow. "99999999999" ends as 2147483647 and "-99999999999" as -2147483648.
        if (v > 2147483648LL)
            v = 2147483648LL; // saturate; only the clamp below matters
        ++p;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return 2147483647;
    if (v < -2147483648LL)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

void SetParaFileStartupDone(bool done)
{
    g_startupDone = done;
}

bool IsParaFileStartupDone()
{
    return g_startupDone;
}

// Cuts the decoded text at LF, CR LF and lone CR and remembers the ending of each line, so
// EncodeParaFileLines can give it back. "a=1\r\nb=2" becomes "a=1" with the DOS type and "b=2"
// with the None type.
std::vector<ParaFileLine> DecodeParaFileBytes(const std::string& bytes)
{
    const std::wstring text = DecodeToWide(bytes);
    std::vector<ParaFileLine> lines;
    lines.reserve(text.size() / 24 + 1);
    const wchar_t* p = text.data();
    const size_t n = text.size();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = p[i];
        if (c != '\n' && c != '\r')
            continue;
        wxTextFileType type = wxTextFileType_Unix;
        size_t next = i + 1;
        if (c == '\r') {
            // CR LF must be taken as one ending; otherwise the LF would add an empty line.
            if (next < n && p[next] == '\n') {
                type = wxTextFileType_Dos;
                ++next;
            } else {
                type = wxTextFileType_Mac;
            }
        }
        lines.push_back({wxString(p + start, i - start), type});
        start = next;
        // The loop's own increment then lands on the first character of the next line.
        i = next - 1;
    }
    // Text after the last line break is a line without an ending. A file that ends with a break
    // gets no extra empty line.
    if (start < n)
        lines.push_back({wxString(p + start, n - start), wxTextFileType_None});
    return lines;
}

std::string EncodeParaFileLines(const std::vector<ParaFileLine>& lines)
{
    std::string out;
    size_t estimate = 0;
    // Two more per line leave room for CR LF. It counts characters, so text outside ASCII may
    // still make the string grow.
    for (const auto& l : lines)
        estimate += l.text.length() + 2;
    out.reserve(estimate + 8);
    // A text whose first character is U+FEFF would lose it to the next
    // reader's byte-order-mark test; a mark in front keeps it.
    if (!lines.empty() && !lines[0].text.empty() && lines[0].text[0] == wxUniChar(0xFEFF))
        out += "\xEF\xBB\xBF";
    for (size_t i = 0; i < lines.size(); ++i) {
        const wxString& t = lines[i].text;
        const wxStringCharType* p = t.wx_str();
        const size_t len = t.length();
        for (size_t k = 0; k < len; ++k) {
            // One wchar_t is one code point here, so no surrogate pairs need joining.
            const uint32_t cp = static_cast<uint32_t>(p[k]);
            if (cp < 0x80)
                out.push_back(static_cast<char>(cp));
            else
                AppendUtf8(cp, out);
        }
        // Each line keeps the ending it was read with, so lines nobody touched do not change
        // theirs in a file with mixed endings.
        switch (lines[i].type) {
        case wxTextFileType_Unix:
            out += '\n';
            break;
        case wxTextFileType_Mac:
            out += '\r';
            break;
        case wxTextFileType_None:
            // Only a last line may stay open; any other line gets CR LF so
            // that it does not run into the next one.
            if (i + 1 == lines.size())
                break;
            [[fallthrough]];
        default:
            out += "\r\n";
            break;
        }
    }
    return out;
}

// --- ParaFile ----------------------------------------------------------------

ParaFile::ParaFile(int mode) : m_mode(mode) {}

ParaFile::~ParaFile()
{
    // Last chance for changes that were neither written nor closed. Close clears the flag, so a
    // properly closed file skips this.
    if (m_dirty) {
        wxScopedCharBuffer b;
        LogMessage(0x11, "Parameter file %s Close() without Write()!", U8(m_path, b));
        // Perhaps at the program's exit, after the toolkit has gone: the
        // error text of a failed write is not translated then.
        WriteLines(false);
    }
}

// The key is the text before the first '=', or the whole line without one, so headers and empty
// lines have keys too. The view points into the line's storage and ends with any change to that
// line.
std::wstring_view ParaFile::KeyOf(const wxString& line)
{
    const wxStringCharType* p = line.wx_str();
    const size_t n = line.length();
    const wchar_t* eq = std::wmemchr(p, L'=', n);
    return std::wstring_view(p, eq ? static_cast<size_t>(eq - p) : n);
}

// With both borders at 0 a section-bound lookup has an empty range and finds nothing until
// NextSection or OpenFile sets them.
void ParaFile::ResetState()
{
    m_cursor = 0;
    m_sectionStart = 0;
    m_sectionEnd = 0;
}

// Chains lines with equal keys in ascending order: m_index holds the first and last line of a key,
// m_nextSame[i] the next line with the key of line i, and -1 ends the chain. m_nextSame must stay
// as long as m_lines.
void ParaFile::RebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_lines.size());
    m_nextSame.assign(m_lines.size(), -1);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::wstring_view key = KeyOf(m_lines[i].text);
        auto it = m_index.find(key);
        if (it == m_index.end()) {
            m_index.emplace(std::wstring(key), Chain{static_cast<int>(i), static_cast<int>(i)});
        } else {
            m_nextSame[it->second.last] = static_cast<int>(i);
            it->second.last = static_cast<int>(i);
        }
    }
}

// Puts one line into the chain of its key, keeping the ascending order on which Lookup relies. The
// line must already stand in m_lines, have a slot in m_nextSame and not be linked yet.
void ParaFile::Link(int index)
{
    const std::wstring_view key = KeyOf(m_lines[index].text);
    m_nextSame[index] = -1;
    auto it = m_index.find(key);
    if (it == m_index.end()) {
        m_index.emplace(std::wstring(key), Chain{index, index});
        return;
    }
    Chain& c = it->second;
    if (index > c.last) {
        m_nextSame[c.last] = index;
        c.last = index;
    } else if (index < c.first) {
        m_nextSame[index] = c.first;
        c.first = index;
    } else {
        int p = c.first;
        while (m_nextSame[p] != -1 && m_nextSame[p] < index)
            p = m_nextSame[p];
        m_nextSame[index] = m_nextSame[p];
        m_nextSame[p] = index;
    }
}

// Takes a line out of its chain. It finds the chain through the line's current text, so it must
// run before that text is changed or erased.
void ParaFile::Unlink(int index)
{
    auto it = m_index.find(KeyOf(m_lines[index].text));
    if (it == m_index.end())
        return;
    Chain& c = it->second;
    if (c.first == index) {
        c.first = m_nextSame[index];
        // It was the only line with this key, so the key leaves the index as well.
        if (c.first == -1) {
            m_index.erase(it);
            m_nextSame[index] = -1;
            return;
        }
    } else {
        int p = c.first;
        // The links run forward only, so the predecessor is searched from the start of the chain.
        while (p != -1 && m_nextSame[p] != index)
            p = m_nextSame[p];
        if (p == -1)
            return;
        m_nextSame[p] = m_nextSame[index];
        if (c.last == index)
            c.last = p;
    }
    m_nextSame[index] = -1;
}

// Renumbers the stored line numbers after lines have moved. `from` is not negative, so the end
// mark -1 stays as it is. It changes values only; the slots of m_nextSame are inserted or erased
// by the caller.
void ParaFile::ShiftIndex(int from, int delta)
{
    for (int& v : m_nextSame)
        if (v >= from)
            v += delta;
    for (auto& [key, c] : m_index) {
        if (c.first >= from)
            c.first += delta;
        if (c.last >= from)
            c.last += delta;
    }
}

void ParaFile::AppendLine(const wxString& text, wxTextFileType type)
{
    // A last line read without an ending gets one before a line follows it.
    if (!m_lines.empty() && m_lines.back().type == wxTextFileType_None) {
        // The missing ending copies that of the line before, so a file with LF endings stays
        // uniform; CR LF is used when there is no such line.
        wxTextFileType t = wxTextFileType_Dos;
        if (m_lines.size() >= 2 && m_lines[m_lines.size() - 2].type != wxTextFileType_None)
            t = m_lines[m_lines.size() - 2].type;
        m_lines.back().type = t;
    }
    m_lines.push_back({text, type});
    m_nextSame.push_back(-1);
    // Linked last, because Link reads the text and writes the slot that the two lines above have
    // just added.
    Link(static_cast<int>(m_lines.size()) - 1);
}

void ParaFile::SearchRange(int& begin, int& end)
{
    const int count = static_cast<int>(m_lines.size());
    if (m_mode == FindReplace) {
        // This side effect reaches the section walk: after a lookup in this mode NextEntry may run
        // on to the last line, and NextSection starts from the end of the file.
        m_sectionEnd = count;
        begin = 0;
        end = count;
        return;
    }
    // Read-only and append files: the current section only, so that one
    // section never reads another section's keys.
    begin = m_sectionStart;
    // Lines may have been removed since the border was set, so it is held to the present count.
    end = std::min(m_sectionEnd, count);
}

// Returns the first line with this key inside the search range, or -1. Later duplicates are not
// seen.
int ParaFile::Lookup(std::wstring_view key)
{
    int begin, end;
    SearchRange(begin, end);
    if (begin >= end)
        return -1;
    auto it = m_index.find(key);
    if (it == m_index.end())
        return -1;
    int i = it->second.first;
    // Skips lines with the same key in earlier sections. Since the chain ascends, the first one
    // not before `begin` decides: if it lies at or beyond `end`, the section lacks the key.
    while (i != -1 && i < begin)
        i = m_nextSame[i];
    return (i != -1 && i < end) ? i : -1;
}

// Replaces the whole state of the object with the file's content. The caller must hold m_lock, as
// no lock is taken here.
bool ParaFile::ReadFromDisk(const wxString& path)
{
    std::string bytes;
    // Nothing has been changed yet, so a failed read leaves the earlier lines, path and flags as
    // they were.
    if (!RegularFile::ReadWhole(Native(path), bytes))
        return false;
    std::vector<Line> lines = DecodeParaFileBytes(bytes);
    const bool decodable = IsDecodableText(bytes);
    // Also a decodable file (UTF-16 text holding NULs): what is kept in
    // memory is what a write of it reads back.
    DropControlCharacters(lines);
    m_lines.swap(lines);
    m_path = path;
    m_opened = true;
    m_dirty = false;
    m_undecodable.clear();
    // Cursor and borders belong to the old lines and the index was built from them; both have to
    // follow the swap.
    ResetState();
    RebuildIndex();
    // Judged from the raw bytes, not from the lines, which have already lost their control
    // characters.
    if (!decodable) {
        // Its entries may be missing or mangled: the original is kept beside
        // it before the file is first written (see Write); the buffer holds
        // only the text that could be read, so the rewritten file is clean.
        m_undecodable.swap(bytes);
        wxScopedCharBuffer b;
        LogMessage(0x11, "#PARAMETERS file %s cannot be decoded; its entries may be missing", U8(path, b));
        ShowMessageBox(wxString::Format(_("The parameter file %s could not be read: its entries may be missing.\n"
                                          "The original is kept as %s before the file is written."),
                                        path, path + ".unreadable"),
                       _("Warning"), wxOK | wxICON_WARNING | wxCENTRE);
    }
    return true;
}

// True when there is nothing to keep or the copy was made. The bytes are released only after
// success, so a failed attempt is repeated at the next write.
bool ParaFile::KeepUndecodableOriginal()
{
    if (m_undecodable.empty())
        return true;
    if (!KeepBytesAside(m_undecodable, nullptr))
        return false;
    m_undecodable.clear();
    return true;
}

bool ParaFile::KeepCopyAside(wxString* keptAs)
{
    // Copies the file as it stands on disk now, not the buffer, so unwritten changes are not in
    // the copy.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::string bytes;
    if (m_path.empty() || !RegularFile::ReadWhole(Native(m_path), bytes))
        return false;
    return KeepBytesAside(bytes, keptAs);
}

bool ParaFile::KeepBytesAside(const std::string& bytes, wxString* keptAs)
{
    // The copy holds what the original holds (the users' hashes, the update
    // log-in): it gets the original's rights, never more than the owner's
    // for an owner-only file.
    mode_t rights = m_ownerOnly ? 0600 : 0666;
    struct stat st;
    // Masking can only take rights away: an original with 0640 gives 0640, and 0600 when the file
    // is owner-only. If stat fails, the starting value holds.
    if (::stat(Native(m_path).c_str(), &st) == 0)
        rights &= st.st_mode & 0777;
    // A name that is taken holds an earlier original: the next one is used.
    for (int n = 1; n <= 100; ++n) {
        // The names run from ".unreadable" over ".unreadable-2" up to ".unreadable-100".
        const wxString keep = m_path + ".unreadable" + (n == 1 ? wxString() : wxString::Format("-%d", n));
        // O_EXCL makes the test for a free name and the creation one step, so an earlier copy
        // cannot be overwritten.
        const int fd = ::open(Native(keep).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, rights);
        if (fd < 0 && errno == EEXIST)
            continue;
        wxScopedCharBuffer b;
        if (fd < 0) {
            LogMessage(0x11, "#PARAMETERS cannot keep the original of %s: %s", U8(m_path, b), strerror(errno));
            return false;
        }
        // The creation mask may leave more than the original has.
        bool ok = fchmod(fd, rights) == 0;
        // fsync puts the copy on disk before a caller goes on to replace the original.
        ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
        // close stands first so that it runs even after an earlier failure; otherwise the
        // descriptor would leak.
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(Native(keep).c_str());
            LogMessage(0x11, "#PARAMETERS cannot keep the original of %s", U8(m_path, b));
            return false;
        }
        LogMessage(0x12, "#PARAMETERS the original of %s is kept as %s", U8(m_path, b),
                   static_cast<const char*>(keep.utf8_str()));
        if (keptAs)
            *keptAs = keep;
        return true;
    }
    // All hundred names are taken. The caller sees a failure, and a write that depends on the copy
    // does not happen.
    return false;
}

// Opens a file of the parameter folder by name. True means that its content was read; false means
// that it could not be read and a new empty file was created and is open, so entries take the
// caller's defaults. If creating fails too, the process ends.
bool ParaFile::OpenFile(const char* name)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const wxString path = ParameterFolder() + "/" + wxString::FromUTF8(name);
    wxScopedCharBuffer b;
    LogMessage(0x13, "Loading file %s", U8(path, b));
    if (ReadFromDisk(path)) {
        // Makes the whole file one range, so lookups work without a section in every mode.
        // NextSection would start at this border and find nothing.
        m_sectionEnd = static_cast<int>(m_lines.size());
        if (!m_undecodable.empty()) {
            // Kept once and rewritten at once with what could be read: the
            // next start finds a clean file and says nothing.
            Write();
        }
        if (!m_lines.empty() && m_lines.back().type == wxTextFileType_None) {
            // Every write of ours ends with a line end: the file was cut.
            LogMessage(0x11, "#PARAMETERS file %s ends inside a line; it may be cut", U8(path, b));
            PrintForTheList(wxString::Format(_("The parameter file %s ends inside a line: it may be cut off, and "
                                               "the entries after the cut take their defaults."),
                                             path));
        }
        return true;
    }
    // Saved at once, as the logging and file calls below may change errno.
    const int readError = errno;
    LogMessage(0x12, "#PARAMETERS Loading file %s failed.", U8(path, b));
    // The folder may be missing on a first start. A failure here is not examined, because Create
    // then fails and reports it.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Native(ParameterFolder())), ec);
    if (!Create(path)) {
        // A name that exists but cannot be read says more than the failed
        // creation beside it.
        const int createError = errno;
        LogMessage(0x11, "#PARAMETERS Creating file %s failed.", U8(path, b));
        // EEXIST means that the name is there but could not be read, so the read error is the real
        // reason. In other cases the creation error is shown, with EIO in place of 0.
        EndWithFatalBox(path, createError == EEXIST && readError ? UnreadableReason(Native(path), readError)
                                                                 : wxString(strerror(createError ? createError : EIO)));
    }
    LogMessage(0x13, "#PARAMETERS new File %s created.", U8(path, b));
    return false;
}

// Opens the file and walks its headers to the one named exactly `section`; lookups and NextEntry
// then stay inside it. If the header is missing, the file is closed again and the result is false,
// the same as for an unreadable file.
bool ParaFile::OpenAtSection(const wxString& path, const wxString& section)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!ReadFromDisk(path))
        return false;
    for (;;) {
        const wxString name = NextSection();
        if (name.empty()) {
            m_dirty = false;
            Close();
            return false;
        }
        if (name == section)
            return true;
    }
}

// No section is chosen here: outside find-and-replace mode NextSection has to be called before
// entries are found.
bool ParaFile::Open(const wxString& path)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return ReadFromDisk(path);
}

bool ParaFile::Create(const wxString& path)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // O_EXCL refuses a name that exists, so this cannot empty an existing file; OpenFile relies on
    // the resulting EEXIST.
    const int fd = ::open(Native(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    m_path = path;
    m_opened = true;
    m_dirty = false;
    m_undecodable.clear();
    m_lines.clear();
    // The object may have held another file before, so nothing of its positions or index may
    // remain.
    ResetState();
    RebuildIndex();
    return true;
}

void ParaFile::Close()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    wxScopedCharBuffer b;
    if (!m_opened) {
        // Closing twice is harmless and leaves the state alone; it is worth a log line only after
        // start-up.
        if (IsParaFileStartupDone())
            LogMessage(0x12, "#PARAMETERS warning: file %s already closed", U8(m_path, b));
        return;
    }
    if (m_dirty) {
        LogMessage(0x11, "#PARAMETERS warning: file %s not written!", U8(m_path, b));
        // Must run before m_opened is cleared, since WriteLines refuses a file that is not open.
        Write();
    }
    // The buffer is gone now; a failed last write cannot be repeated.
    m_dirty = false;
    m_opened = false;
    m_lines.clear();
    ResetState();
    RebuildIndex();
}

bool ParaFile::IsOpened() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_opened;
}

bool ParaFile::Exists() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    struct stat st;
    return !m_path.empty() && ::stat(Native(m_path).c_str(), &st) == 0;
}

wxString ParaFile::GetName() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_path;
}

// Moves to the next header and returns the name between the brackets, or an empty string when
// there is none. With the lines "[A]", "x=1", "[B]", "y=2" the first call returns "A" with the
// range 1 to 2, the second "B" with the range 3 to 4; the end is exclusive.
wxString ParaFile::NextSection()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const int count = static_cast<int>(m_lines.size());
    // The search resumes at the end of the current section, however many of its entries NextEntry
    // has read.
    m_cursor = m_sectionEnd;
    wxString name;
    bool found = false;
    while (m_cursor < count) {
        const wxString& line = m_lines[m_cursor++].text;
        if (IsHeader(line)) {
            name = line.Mid(1, line.length() - 2);
            found = true;
            break;
        }
    }
    // The borders are left alone, so lookups still see the last section and another call gives the
    // same answer.
    if (!found)
        return wxString();
    m_sectionStart = m_cursor;
    m_sectionEnd = m_cursor;
    // Looser than IsHeader: a line such as "[abc" ends the section too, though it opens none and
    // the next search steps over it.
    while (m_sectionEnd < count && !m_lines[m_sectionEnd].text.StartsWith("["))
        ++m_sectionEnd;
    return name;
}

// Returns whole lines, key and value together, and moves the cursor on. Lookups do not move it, so
// both can be mixed within a section.
wxString ParaFile::NextEntry()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_cursor >= m_sectionEnd || m_cursor >= static_cast<int>(m_lines.size()))
        return wxString();
    return m_lines[m_cursor++].text;
}

// The returned line number holds until a line is inserted or removed; -1 means that the key is not
// in the search range.
int ParaFile::FindEntry(const wxString& name)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return Lookup(std::wstring_view(name.wx_str(), name.length()));
}

bool ParaFile::GetEntry(const wxString& name, wxString& value)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const int i = Lookup(std::wstring_view(name.wx_str(), name.length()));
    if (i < 0)
        return false;
    const wxString& line = m_lines[i].text;
    const size_t keyLen = KeyOf(line).size();
    // Everything after the first '=' is the value, so "a=b=c" gives "b=c". A line without '='
    // gives an empty value and still counts as found.
    value = keyLen < line.length() ? line.Mid(keyLen + 1) : wxString();
    return true;
}

void ParaFile::SetEntry(const wxString& name, const wxString& value)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Writes to a read-only file are dropped without a message, and the buffer stays clean.
    if (m_mode == ReadOnly)
        return;
    int i = -1;
    // Only find-and-replace mode looks for an old entry, and it replaces the first one. Append
    // mode adds a line each time, so a key may occur again in each section.
    if (m_mode == FindReplace)
        i = Lookup(std::wstring_view(name.wx_str(), name.length()));
    wxString line;
    line.reserve(name.length() + 1 + value.length());
    line << name << '=' << value;
    // One entry is one line: a line break inside the value (a file name may
    // hold one) would end the line there, and what follows it would be read
    // as an entry or a section of its own.  The break is kept in the text
    // form instead (backslash and "n"), which ReadText gives back as a break.
    if (line.find_first_of(wxS("\r\n")) != wxString::npos) {
        // The pair goes first; replacing CR and LF singly would turn one CR LF into two breaks.
        line.Replace(wxS("\r\n"), wxS("\\n"));
        line.Replace(wxS("\r"), wxS("\\n"));
        line.Replace(wxS("\n"), wxS("\\n"));
    }
    if (i < 0)
        AppendLine(line, wxTextFileType_Dos);
    else
        m_lines[i].text = line; // same name: the index stays valid
    // Marks the buffer for Close and the destructor, which write it if Write was not called.
    m_dirty = true;
}

void ParaFile::RemoveEntry(const wxString& name)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_mode != FindReplace)
        return;
    // Takes out the first line with this key; a later duplicate would then answer lookups.
    const int i = Lookup(std::wstring_view(name.wx_str(), name.length()));
    if (i >= 0)
        RemoveLine(static_cast<size_t>(i));
}

void ParaFile::RemoveIndexedEntry(const char* name, int index)
{
    RemoveEntry(IndexedKey(name, index));
}

void ParaFile::WriteSection(const wxString& name)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Headers are written in append mode only, where the entries that follow land below them.
    if (m_mode != Append)
        return;
    AppendLine("[" + name + "]", wxTextFileType_Dos);
}

bool ParaFile::Write() { return WriteLines(true); }

bool ParaFile::WriteLines(bool translated)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    bool ok = false;
    // Cleared so that a refusal without a system error can be told from a failed call: 0 at the
    // end gives the "not open" text.
    errno = 0;
    // If the unreadable original cannot be kept, the && stops here and the file on disk stays
    // untouched.
    if (m_opened && !m_path.empty() && KeepUndecodableOriginal())
        ok = ReplaceFileContent(Native(m_path), EncodeParaFileLines(m_lines), m_ownerOnly);
    if (!ok) {
        m_writeError = errno        ? wxString(strerror(errno))
                       : translated ? wxString(_("the file is not open"))
                                    : wxString("the file is not open");
        wxScopedCharBuffer b;
        LogMessage(0x11, "Parameter file %s write failed!", U8(m_path, b));
        return false;
    }
    // Reset after success only. A failed write leaves the buffer marked, so Close tries again.
    m_dirty = false;
    m_writeError.clear();
    return true;
}

wxString ParaFile::GetWriteError() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_writeError;
}

bool ParaFile::IsDirty() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_dirty;
}

void ParaFile::SyncFile()
{
    LogMessage(0x16, "#PARAFILE SyncFile called");
}

size_t ParaFile::GetLineCount() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_lines.size();
}

wxString ParaFile::GetLine(size_t index) const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return index < m_lines.size() ? m_lines[index].text : wxString();
}

wxTextFileType ParaFile::GetLineType(size_t index) const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return index < m_lines.size() ? m_lines[index].type : wxTextFileType_None;
}

// Adds the text as it is, in every mode and without the line break replacement that SetEntry does.
void ParaFile::AddLine(const wxString& text, wxTextFileType type)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    AppendLine(text, type);
}

// Inserts before line `index`; an index at or past the end appends. The steps depend on their
// order: the stored numbers move up first, then line and slot are inserted, and last the new line
// is linked among correct numbers.
void ParaFile::InsertLine(const wxString& text, size_t index, wxTextFileType type)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (index >= m_lines.size()) {
        AppendLine(text, type);
        return;
    }
    const int at = static_cast<int>(index);
    ShiftIndex(at, +1);
    m_lines.insert(m_lines.begin() + at, Line{text, type});
    m_nextSame.insert(m_nextSame.begin() + at, -1);
    Link(at);
    // Positions equal to `at` stay. A line inserted at the cursor is the next one read, one at the
    // section's start belongs to the section, and one at its end lies outside.
    if (m_cursor > at)
        ++m_cursor;
    if (m_sectionStart > at)
        ++m_sectionStart;
    if (m_sectionEnd > at)
        ++m_sectionEnd;
}

void ParaFile::RemoveLine(size_t index)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (index >= m_lines.size())
        return;
    const int at = static_cast<int>(index);
    // Unlinked while the text is still there to find the chain. After that nothing refers to this
    // line, and the numbers above it can move down by one.
    Unlink(at);
    m_lines.erase(m_lines.begin() + at);
    m_nextSame.erase(m_nextSame.begin() + at);
    ShiftIndex(at + 1, -1);
    // Only positions behind the removed line move. A cursor on that very line now stands on its
    // successor.
    if (m_cursor > at)
        --m_cursor;
    if (m_sectionStart > at)
        --m_sectionStart;
    if (m_sectionEnd > at)
        --m_sectionEnd;
}

void ParaFile::SetLine(size_t index, const wxString& text)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (index >= m_lines.size())
        return;
    const int at = static_cast<int>(index);
    // With an unchanged key the chains stay right, so the text can be swapped without touching the
    // index.
    if (KeyOf(m_lines[at].text) == KeyOf(text)) {
        m_lines[at].text = text;
        return;
    }
    // The old key is needed to unlink and the new one to link, so the text changes between the
    // two.
    Unlink(at);
    m_lines[at].text = text;
    Link(at);
}

// Empties the buffer only: path, open state and the changed mark stay, so lines can be added again
// and written to the same file.
void ParaFile::Clear()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_lines.clear();
    ResetState();
    RebuildIndex();
}

// --- typed accessors -----------------------------------------------------------

void ParaFile::WriteInt(const char* name, int value)
{
    SetEntry(Name(name), IntToString(value));
}

// A missing entry returns false and leaves the target alone, so the caller can preset a default.
// An entry without a number reads as 0 and returns true.
bool ParaFile::ReadInt(const char* name, int* value)
{
    wxString text;
    if (!GetEntry(Name(name), text))
        return false;
    *value = ParaFileParseInt(text);
    return true;
}

// For numbers that say how many items follow. The result lies between 0 and the number of lines in
// the file, so a damaged count cannot drive a huge loop or allocation.
bool ParaFile::ReadCount(const char* name, int* count)
{
    int n = 0;
    if (!ReadInt(name, &n))
        return false;
    const size_t lines = GetLineCount();
    // The n > 0 test comes first because a negative n would turn into a huge size_t. A count of
    // 5000 in a file of 40 lines becomes 40.
    if (n > 0 && size_t(n) > lines) {
        LogMessage(LOG_ALWAYS | 2, "%s: %s=%d refused, the file has %d lines", (const char*)GetName().utf8_str(), name,
                   n, int(std::min<size_t>(lines, INT_MAX)));
        n = int(std::min<size_t>(lines, INT_MAX));
    }
    *count = std::max(n, 0);
    return true;
}

void ParaFile::WriteBool(const char* name, bool value)
{
    WriteInt(name, value ? 1 : 0);
}

// Any number other than 0 is true, and text without digits is false.
bool ParaFile::ReadBool(const char* name, bool* value)
{
    int v = 0;
    if (!ReadInt(name, &v))
        return false;
    *value = v != 0;
    return true;
}

void ParaFile::WriteDouble(const char* name, double value)
{
    SetEntry(Name(name), FormatFileDouble(value));
}

bool ParaFile::ReadDouble(const char* name, double* value)
{
    wxString text;
    if (!GetEntry(Name(name), text))
        return false;
    *value = ParseDouble(text);
    return true;
}

void ParaFile::WriteText(const char* name, const wxString& value)
{
    // A copy, because the replacements and EscapeNewlines change the string they work on.
    wxString copy(value);
    // Every line break (CR LF and a lone CR too) becomes one stored break.
    copy.Replace(wxS("\r\n"), wxS("\n"));
    copy.Replace(wxS("\r"), wxS("\n"));
    SetEntry(Name(name), EscapeNewlines(copy));
}

// The counterpart of WriteText: the stored backslash and "n" become line breaks again.
bool ParaFile::ReadText(const char* name, wxString* value)
{
    wxString text;
    if (!GetEntry(Name(name), text))
        return false;
    *value = UnescapeNewlines(text);
    return true;
}

void ParaFile::WriteString(const char* name, const wxString& value)
{
    SetEntry(Name(name), value);
}

// Gives the stored text as it is. Breaks that SetEntry stored in text form stay a backslash and
// "n" here, unlike in ReadText.
bool ParaFile::ReadString(const char* name, wxString* value)
{
    return GetEntry(Name(name), *value);
}

void ParaFile::WriteIndexedInt(const char* name, int index, int value)
{
    SetEntry(IndexedKey(name, index), IntToString(value));
}

// Like ReadInt, but under the indexed key, so index 3 reads the entry whose name ends in "_03".
bool ParaFile::ReadIndexedInt(const char* name, int index, int* value)
{
    wxString text;
    if (!GetEntry(IndexedKey(name, index), text))
        return false;
    *value = ParaFileParseInt(text);
    return true;
}

bool ParaFile::ReadIndexedBool(const char* name, int index, bool* value)
{
    int v = 0;
    if (!ReadIndexedInt(name, index, &v))
        return false;
    *value = v != 0;
    return true;
}

void ParaFile::WriteIndexedDouble(const char* name, int index, double value)
{
    SetEntry(IndexedKey(name, index), FormatFileDouble(value));
}

bool ParaFile::ReadIndexedDouble(const char* name, int index, double* value)
{
    wxString text;
    if (!GetEntry(IndexedKey(name, index), text))
        return false;
    *value = ParseDouble(text);
    return true;
}

void ParaFile::WriteIndexedString(const char* name, int index, const wxString& value)
{
    SetEntry(IndexedKey(name, index), value);
}

// Returns the raw text without turning stored breaks back, in contrast to ReadIoString.
bool ParaFile::ReadIndexedString(const char* name, int index, wxString* value)
{
    return GetEntry(IndexedKey(name, index), *value);
}

void ParaFile::WriteIoInt(bool output, const char* name, int index, int value)
{
    SetEntry(IoIndexedKey(output, name, index), IntToString(value));
}

bool ParaFile::ReadIoInt(bool output, const char* name, int index, int* value)
{
    wxString text;
    if (!GetEntry(IoIndexedKey(output, name, index), text))
        return false;
    *value = ParaFileParseInt(text);
    return true;
}

// ReadIoInt does the lookup; the target is set only when the entry exists.
bool ParaFile::ReadIoBool(bool output, const char* name, int index, bool* value)
{
    int v = 0;
    if (!ReadIoInt(output, name, index, &v))
        return false;
    *value = v != 0;
    return true;
}

void ParaFile::WriteIoDouble(bool output, const char* name, int index, double value)
{
    SetEntry(IoIndexedKey(output, name, index), FormatFileDouble(value));
}

bool ParaFile::ReadIoDouble(bool output, const char* name, int index, double* value)
{
    wxString text;
    if (!GetEntry(IoIndexedKey(output, name, index), text))
        return false;
    *value = ParseDouble(text);
    return true;
}

void ParaFile::WriteIoString(bool output, const char* name, int index, const wxString& value)
{
    // No escaping is needed here, since SetEntry itself stores line breaks in text form.
    SetEntry(IoIndexedKey(output, name, index), value);
}

// Turns stored breaks back into real ones, which undoes what SetEntry did to the value in
// WriteIoString.
bool ParaFile::ReadIoString(bool output, const char* name, int index, wxString* value)
{
    wxString text;
    if (!GetEntry(IoIndexedKey(output, name, index), text))
        return false;
    *value = UnescapeNewlines(text);
    return true;
}

// Stores the elements as three separate entries ending in "_00", "_01" and "_02".
void ParaFile::WriteFloat3(const char* name, const float value[3])
{
    for (int i = 0; i < 3; ++i)
        WriteIndexedDouble(name, i, value[i]);
}

// Stops at the first missing element. The ones before it are already overwritten: without "_01"
// the result is false, but value[0] is new.
bool ParaFile::ReadFloat3(const char* name, float value[3])
{
    for (int i = 0; i < 3; ++i) {
        double d = 0;
        if (!ReadIndexedDouble(name, i, &d))
            return false;
        value[i] = static_cast<float>(d);
    }
    return true;
}

void ParaFile::WriteFloat4(const char* name, const float value[4])
{
    for (int i = 0; i < 4; ++i)
        WriteIndexedDouble(name, i, value[i]);
}

// As with three elements, a false result may leave the first ones changed.
bool ParaFile::ReadFloat4(const char* name, float value[4])
{
    for (int i = 0; i < 4; ++i) {
        double d = 0;
        if (!ReadIndexedDouble(name, i, &d))
            return false;
        value[i] = static_cast<float>(d);
    }
    return true;
}

void ParaFile::WriteAxisLetter(int number, int axisName)
{
    // Numbers outside the table are stored as its first name, "0"; 4 is stored as "A".
    const char* text = (axisName >= 0 && axisName < NumAxisNames) ? AxisNameTable[axisName] : AxisNameTable[0];
    // The number is not padded, so axis 3 has the key "Axis#3", unlike the two-digit indexed keys.
    SetEntry(wxString::Format("Axis#%d", number), text);
}

bool ParaFile::ReadAxisLetter(int number, int* axisName)
{
    wxString text;
    if (GetEntry(wxString::Format("Axis#%d", number), text)) {
        for (int i = 0; i < NumAxisNames; ++i) {
            // The comparison is exact, so "x" or "X " does not match "X". A stored "0" matches the
            // first name and returns true with 0.
            if (text == AxisNameTable[i]) {
                *axisName = i;
                return true;
            }
        }
    }
    *axisName = 0;
    // A missing entry and an unknown name both end here. Unlike the other readers this one sets
    // the target even on failure, so a preset default does not survive.
    return false;
}
