/*
 * Walks program text line by line and byte by byte and turns it into letters, names, strings,
 * numbers and labels. GotoLine and NextLine fetch a line from the text, which child readers share,
 * and aim the cursor into its buffer; the reading methods then move cursor, column and end-of-line
 * flag together. Names, strings and numbers are read from the cursor as it stands, so blanks must
 * be skipped first, which also marks where an error's token begins. Failures pass through
 * ThrowError, which fills the error record, counts repeats for the log and throws; a file that
 * cannot be loaded sets the record without a throw.
 */
#include "interp/fileparser.h"

#include <algorithm>
#include <cmath>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <wx/intl.h>

#include "config/logging.h"

namespace {
// Meant for log lines, where it matches the %lX format: on platforms with a 32-bit unsigned long
// the upper half of a 64-bit pointer is dropped.
inline unsigned long Addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }
} // namespace

FileParser::FileParser() : m_text(new TextControl)
{
    LogMessage(22, "#Parser Constructor normal text=%lX parser=%lX", Addr(m_text), Addr(this));
    FileParser::Reset();
}

FileParser::FileParser(const wxString& text) : m_text(new TextControl(text))
{
    if (IsLogEnabled(22))
        LogMessage(22, "#Parser Constructor MDI: %s text=%lX parser=%lX", static_cast<const char*>(text.utf8_str()),
                   Addr(m_text), Addr(this));
    // A command text names its file between the first and the last quote: in CALL "a.nc" the
    // quotes stand at 5 and 10, so four bytes from position 6 give a.nc. With fewer than two
    // quotes the name stays empty.
    if (text.StartsWith("CALL")) {
        size_t a = text.find('"');
        size_t b = text.rfind('"');
        if (a != wxString::npos && b != wxString::npos && b > a)
            m_fileName = text.substr(a + 1, b - a - 1);
        else
            m_fileName = wxString();
    } else {
        m_fileName = text;
    }
    // Only the reader's own reset can run here; the interpreter resets its
    // modal state in its own constructor.
    FileParser::Reset();
    ClearError();
    GotoLine(1);
}

// The child takes over the parent's line number but no cursor: after Reset it stands at an end of
// line, and GotoLine or NextLine must fetch a line before anything can be read.
FileParser::FileParser(FileParser* parent) : m_text(parent->m_text->Share())
{
    LogMessage(22, "#Parser Constructor from=%lX, text=%lX parser=%lX", Addr(parent), Addr(m_text), Addr(this));
    FileParser::Reset();
    m_fileName = parent->m_fileName;
    m_lineNumber = parent->m_lineNumber;
}

FileParser::~FileParser()
{
    LogMessage(22, "#Parser Destructor text=%lX parser=%lX", Addr(m_text), Addr(this));
    // Abandoned rather than deleted, because child readers hold the same text through Share.
    TextControl::Abandon(m_text);
}

void FileParser::Reset()
{
    m_column = 0;
    ClearError();
    m_endOfLine = true;
    // A null cursor is harmless as long as m_endOfLine is true, since the inline primitives test
    // that flag before they look at a byte. The two must change together.
    m_cursor = nullptr;
}

void FileParser::ClearError()
{
    m_ok = true;
    m_lineOk = true;
    m_errorLine = 0;
    m_errorStart = 0;
    m_errorEnd = 0;
    m_errorCode = 0;
}

void FileParser::NewMainFile(const wxString& fileName)
{
    LogMessage(0x8001, "#Parser NewMainFile: %s text=%lX parser=%lX", static_cast<const char*>(fileName.utf8_str()),
               Addr(m_text), Addr(this));
    m_text->Clear();
    m_fileName = fileName;
    // Emptied before the load, because a non-empty reason is what marks the failure further down.
    m_loadFailure.clear();
    if (m_text->LoadFile(fileName) == 0) {
        switch (m_text->GetStatus()) {
        case TextControl::STATUS_TOO_LARGE:
            m_loadFailure = _("the file is 2 GiB or larger");
            break;
        case TextControl::STATUS_LINE_TOO_LONG:
            m_loadFailure = wxString::Format(_("line %d is longer than %d characters"), m_text->GetLongLine(),
                                             TextControl::kMaxLineLength);
            break;
        case TextControl::STATUS_READ_FAILED:
            m_loadFailure = m_text->GetLoadErrno() ? wxString(strerror(m_text->GetLoadErrno()))
                                                   : _("the file became shorter while it was read");
            break;
        default:
            // Without an errno the reason falls back to ENOENT, so that the message does not
            // report success for a failed load.
            m_loadFailure = wxString(strerror(m_text->GetLoadErrno() ? m_text->GetLoadErrno() : ENOENT));
            break;
        }
        LogMessage(LOG_ALWAYS | 1, "#Parser NewMainFile: %s cannot be read: %s",
                   static_cast<const char*>(fileName.utf8_str()), static_cast<const char*>(m_loadFailure.utf8_str()));
    }
    // Rewind clears the error record, so the load error has to be set after it.
    Rewind();
    if (!m_loadFailure.empty())
        SetError(ERR_PROGRAM_UNREADABLE);
}

void FileParser::Rewind()
{
    // Reset is virtual, so rewinding also resets the state of a derived interpreter. Such a Reset
    // replaces the reader's own and may leave the error record alone, as GCodeParser's does, hence
    // the separate ClearError.
    Reset();
    ClearError();
    GotoLine(1);
}

void FileParser::GotoLine(int n)
{
    m_text->GotoLine(n);
    // The number is read back from the text instead of taken from n, so that m_lineNumber names
    // the line the text really stands on. A line without text counts as an end of line.
    m_lineNumber = m_text->GetLineNumber();
    m_cursor = m_text->GetLineText();
    m_column = 0;
    m_tokenStart = 0;
    m_lineOk = true;
    m_endOfLine = (m_cursor == nullptr || *m_cursor == 0);
}

bool FileParser::NextLine()
{
    // Zero or less means that no line has been selected yet, so there is nothing to advance from.
    if (m_lineNumber <= 0)
        return false;
    // The current line belongs to the text; another holder may have moved it.
    if (m_text->GetLineNumber() != m_lineNumber)
        m_text->GotoLine(m_lineNumber);
    const char* t = nullptr;
    if (m_text->GetLineNumber() != m_lineNumber || m_text->NextLine(&t) == 0 || !t) {
        // Stays on its line: the reader never runs into the next file.
        m_endOfLine = true;
        return false;
    }
    m_lineNumber = m_text->GetLineNumber();
    m_cursor = t;
    m_column = 0;
    m_tokenStart = 0;
    m_lineOk = true;
    m_endOfLine = (*m_cursor == 0);
    return true;
}

// Expects the cursor on the opening bracket. A comment may run over several lines and ends at the
// first closing bracket, without nesting: in "(a (b) c)" reading goes on at " c)". If the text
// ends first, the error points at the last line, because NextLine has moved the reader there.
void FileParser::SkipComment()
{
    NextChar();  // "("
    for (;;) {
        if (m_endOfLine) {
            if (!NextLine())
                RaiseError(ERR_MISSING_BRACKET);
            continue;
        }
        char c = *m_cursor;
        NextChar();
        if (c == ')')
            return;
    }
}

char FileParser::ReadAddressLetter()
{
    char c = CurrentChar();
    if ((c >= 'A' && c <= 'Z') || c == '#') {
        NextChar();
        return c;
    }
    // Digits, signs and a point get their own error code. Lower-case letters, other bytes and the
    // 0 of an end of line fall through to the general one.
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
        RaiseError(ERR_UNEXPECTED_NUMBER);
    RaiseError(ERR_UNEXPECTED_CHAR);
}

bool FileParser::ReadIdentifier(wxString& out)
{
    char c = CurrentChar();
    if (c >= '0' && c <= '9')
        RaiseError(ERR_UNEXPECTED_NUMBER);
    // The start pointer stays valid through the loop because NextChar moves within the line buffer
    // and does not fetch another line.
    const char* start = m_cursor;
    int n = 0;
    while (!m_endOfLine && IsNameChar(*m_cursor)) {
        NextChar();
        ++n;
    }
    // Nothing has been consumed here, so the caller can try another reading at the same place. A
    // leading digit raises instead, while a sign or a point may begin a name.
    if (n == 0)
        return false;
    out = wxString::FromAscii(start, static_cast<size_t>(n));
    return true;
}

wxString FileParser::BytesToString(const std::string& bytes)
{
    if (bytes.empty())
        return wxString();
    wxString s = wxString::FromUTF8(bytes.data(), bytes.size());
    // The input is not empty, so an empty result means that it was not valid UTF-8. A lone byte
    // E4, for example, is then taken as the Latin-1 letter ä.
    if (s.empty())
        s = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return s;
}

wxString FileParser::ReadQuotedString()
{
    if (CurrentChar() != '"')
        RaiseError(ERR_QUOTE_EXPECTED);
    NextChar();
    // Bytes are collected raw and converted once at the end, so that a character of several UTF-8
    // bytes is not torn apart.
    std::string bytes;
    for (;;) {
        if (m_endOfLine)
            RaiseError(ERR_QUOTE_EXPECTED);
        char c = *m_cursor;
        NextChar();
        if (c == '"')
            break;
        // The one accepted escape is \n. Another character after the backslash, even a quote or a
        // second backslash, raises an error whose marked span is that single character.
        if (c == '\\') {
            char e = CurrentChar();
            if (e == 'n') {
                NextChar();
                bytes += '\n';
                continue;
            }
            m_tokenStart = m_column;
            NextChar();
            RaiseError(ERR_UNEXPECTED_CHAR);
        }
        bytes += c;
    }
    return BytesToString(bytes);
}

// Digits before and after the point gather in one value, which is scaled afterwards: "-1.25" gives
// 125 with three digits, one of them before the point, so 125 * 0.01 is negated to -1.25.
double FileParser::ReadNumber(bool pointAllowed, bool signAllowed)
{
    // Scans the bytes directly (this is the reader's hottest loop); the
    // cursor moves once at the end, or to the failing byte before a raise.
    static const char kEmpty[] = "";
    // At an end of line the cursor may be null, so the scan runs over an empty string and stops at
    // once; moveTo then leaves the real cursor alone.
    const char* p = m_endOfLine ? kEmpty : m_cursor;
    auto moveTo = [this, &p]() {
        if (p != kEmpty && p != m_cursor) {
            m_column += static_cast<int>(p - m_cursor);
            m_cursor = p;
            m_endOfLine = (*p == 0);
        }
    };
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    double value = 0.0;
    int digits = 0;
    int beforePoint = -1;
    for (;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            value = value * 10.0 + (c - '0');
            ++digits;
        } else if (c == '.') {
            if (!pointAllowed || beforePoint >= 0) {
                moveTo();
                RaiseError(ERR_NO_DECIMAL_POINT);
            }
            beforePoint = digits;
        } else {
            break;
        }
    }
    // The cursor moves before the sign is checked, so that the error for a forbidden minus spans
    // the whole number.
    moveTo();
    if (negative) {
        if (!signAllowed)
            RaiseError(ERR_NO_NEGATIVE);
        value = -value;
    }
    if (beforePoint >= 0) {
        int n = digits - beforePoint;
        switch (n) {
        case 0: break;
        case 1: value *= 0.1; break;
        case 2: value *= 0.01; break;
        case 3: value *= 0.001; break;
        case 4: value *= 0.0001; break;
        default: {
            double d = 1.0;
            for (int i = 0; i < n && d < 1e308; ++i)
                d *= 10.0;
            value /= d;
        }
        }
    } else if (digits == 0) {
        RaiseError(ERR_NUMBER_EXPECTED);
    }
    // A power of ten as CAM posts and spreadsheets write it ("1.5e-3"; the
    // capital E is the E word).
    if (pointAllowed && digits > 0 && !m_endOfLine && *m_cursor == 'e') {
        const char* q = m_cursor + 1;
        const bool down = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        if (*q >= '0' && *q <= '9') {
            int power = 0;
            for (; *q >= '0' && *q <= '9'; ++q)
                power = std::min(power * 10 + (*q - '0'), 100000);
            p = q;
            moveTo();
            value *= std::pow(10.0, down ? -power : power);
        }
    }
    // Beyond a double (too many digits or too large a power): the number
    // stands for no value.
    if (!std::isfinite(value))
        RaiseError(ERR_NUMBER_RANGE);
    return value;
}

int FileParser::ReadInteger(int beyondRange)
{
    double v = ReadNumber(false, false);
    // Tested on the double, since casting one beyond the int range is undefined: 2147483647
    // passes, 2147483648 raises beyondRange.
    if (!(v <= static_cast<double>(INT_MAX)))
        RaiseError(beyondRange);
    return static_cast<int>(v);
}

// Searches forward from the cursor, looking at one place per line, behind leading blanks and
// comments. A found word is consumed, whereas the cursor stays on a found %. After a failed
// optional search the reader stands at the end of the last line. An empty label counts as found
// where the reader is.
bool FileParser::SeekLabel(const wxString& label, bool optional)
{
    if (label.empty())
        return true;
    // Kept in a named buffer because word points into it for the whole search.
    wxScopedCharBuffer lb = label.utf8_str();
    const char* word = lb.data();
    const bool percent = (label == "%");
    for (;;) {
        SkipBlanksAndComments();
        if (percent) {
            if (CurrentChar() == '%')
                return true;
        } else if (MatchKeyword(word) && !IsNameChar(CurrentChar())) {
            return true;
        }
        if (!NextLine()) {
            if (optional)
                return false;
            RaiseError(percent ? ERR_PERCENT_MISSING : ERR_LABEL_NOT_FOUND);
        }
    }
}

namespace {

// The last error logged, process-wide (the preview and a machine run may
// raise errors on two threads): its code, text and line, and how often it
// came again since without being logged.
struct ErrorLogRepeat {
    std::mutex lock;
    int code = 0;            // guarded by lock
    const void* text = nullptr; // guarded by lock
    int line = 0;            // guarded by lock
    long repeats = 0;        // guarded by lock
};

ErrorLogRepeat& LastLoggedError()
{
    static ErrorLogRepeat last;
    return last;
}

// The caller holds last.lock; taking it again here would deadlock, since std::mutex is not
// recursive.
void LogRepeatsLocked(ErrorLogRepeat& last)
{
    if (last.repeats > 0)
        LogMessage(0x8001, "ThrowError: %d repeated %ld times", last.code, last.repeats);
    last.repeats = 0;
}

} // namespace

void FileParser::FlushErrorLog()
{
    ErrorLogRepeat& last = LastLoggedError();
    std::lock_guard<std::mutex> guard(last.lock);
    LogRepeatsLocked(last);
    // Forgetting code and text makes the next error be logged in full, even if it equals the last
    // one.
    last.code = 0;
    last.text = nullptr;
}

void FileParser::ThrowError(const Error_t& error)
{
    m_lineOk = false;
    // A later error replaces the record, except that ERR_NUMBER_RANGE leaves an earlier one in
    // place. The throw below happens in both cases.
    if (m_ok || error.GetCode() != ERR_NUMBER_RANGE) {
        m_ok = false;
        m_errorEnd = m_column;
        m_errorStart = m_tokenStart;
        int first = 1, last = 0;
        m_text->GetFileRange(m_lineNumber, first, last);
        m_errorLine = m_lineNumber - first + 1;
        m_errorCode = error.GetCode();
        ErrorLogRepeat& logged = LastLoggedError();
        std::lock_guard<std::mutex> guard(logged.lock);
        // The text is compared by address and not dereferenced, so the stored pointer may outlive
        // its text.
        if (logged.code == error.GetCode() && logged.text == m_text && logged.line == m_lineNumber) {
            ++logged.repeats;
        } else {
            LogRepeatsLocked(logged);
            LogMessage(0x8001, "ThrowError: %d", error.GetCode());
            logged.code = error.GetCode();
            logged.text = m_text;
            logged.line = m_lineNumber;
        }
    }
    throw error;
}

// Records a code without throwing, logging or setting a position, for failures that belong to no
// program line.
void FileParser::SetError(int code)
{
    m_errorCode = code;
    m_ok = false;
}

void FileParser::GetErrorPosition(int& line, int& column, int& length) const
{
    line = m_errorLine;
    column = m_errorStart;
    // Columns count from 0: a token that starts at 4 with the cursor at 9 gives length 5.
    length = m_errorEnd - m_errorStart;
}
