// Reader of program text: walks a shared TextControl line by line and byte
// by byte, offers the tokenizer primitives of the program grammar and keeps
// one error record (the first error of a run, with line and column).
// Errors leave the reader only as a thrown Error_t.
//
// The hot operations are inline and non-virtual: the cursor points straight
// into the text's line buffer, nothing is copied and nothing is allocated
// per character or word.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <wx/string.h>

#include "config/errors.h"
#include "interp/textcontrol.h"

class FileParser {
public:
    FileParser();
    explicit FileParser(const wxString& text);  // MDI and command texts
    explicit FileParser(FileParser* parent);    // sub-program child: shares the text
    virtual ~FileParser();
    FileParser(const FileParser&) = delete;
    FileParser& operator=(const FileParser&) = delete;

    // Reads the variable reference at the cursor and returns its value.
    virtual double ReadVariable() = 0;
    // Column 0, error record cleared, end of line, no cursor.
    virtual void Reset();

    // Replaces the whole shared text by one file and rewinds.  A file that
    // cannot be read leaves an empty text and the error record set to
    // ERR_PROGRAM_UNREADABLE; GetLoadFailure then says why.
    void NewMainFile(const wxString& fileName);
    // Why the last NewMainFile could not read its file ("" when it could).
    const wxString& GetLoadFailure() const { return m_loadFailure; }
    void Rewind();
    void ClearError();

    // --- position -----------------------------------------------------------
    void GotoLine(int n);
    bool NextLine();
    char NextChar()
    {
        if (m_endOfLine)
            return 0;
        ++m_column;
        char c = *++m_cursor;
        if (c == 0 || c == '\n' || c == '\r')
            m_endOfLine = true;
        return c;
    }
    char CurrentChar() const { return m_endOfLine ? 0 : *m_cursor; }
    // The byte k places ahead of the cursor within the line (0 past its end).
    char PeekChar(int k) const
    {
        if (m_endOfLine)
            return 0;
        for (int i = 0; i < k; ++i)
            if (m_cursor[i] == 0)
                return 0;
        return m_cursor[k];
    }
    int GetLineNumber() const { return m_lineNumber; }
    const wxString& GetFileName() const { return m_fileName; }
    TextControl* GetTextControl() const { return m_text; }
    bool IsEndOfLine() const { return m_endOfLine; }
    int GetColumn() const { return m_column; }
    const char* GetCursor() const { return m_cursor; }

    // --- tokenizer ----------------------------------------------------------
    void SkipBlanks()
    {
        while (!m_endOfLine && (*m_cursor == ' ' || *m_cursor == '\t'))
            NextChar();
        m_tokenStart = m_column;
    }
    void SkipBlanksAndComments()
    {
        while (!m_endOfLine) {
            char c = *m_cursor;
            if (static_cast<signed char>(c) <= ' ')
                NextChar();
            else if (c == '(')
                SkipComment();
            else
                break;
        }
        m_tokenStart = m_column;
    }
    char ReadAddressLetter();
    bool ReadIdentifier(wxString& out);
    wxString ReadQuotedString();
    double ReadNumber(bool pointAllowed, bool signAllowed);
    // Digits without point or sign; a number beyond the int range raises
    // `beyondRange` (an index or signal number beyond it names nothing).
    int ReadInteger(int beyondRange = ERR_NUMBER_RANGE);
    double ReadReal() { return ReadNumber(true, true); }
    // Compares the following bytes with the word (case-sensitive) and consumes
    // them on success; nothing is consumed on failure.
    bool MatchKeyword(const char* word)
    {
        if (m_endOfLine)
            return false;
        int n = 0;
        while (word[n]) {
            if (m_cursor[n] != word[n])
                return false;
            ++n;
        }
        m_cursor += n;
        m_column += n;
        m_endOfLine = (*m_cursor == 0);
        return true;
    }
    bool SeekLabel(const wxString& label, bool optional);

    // --- errors -------------------------------------------------------------
    // The error is logged once; the same error raised again and again in
    // the same line (a loop whose every pass fails) is counted and logged
    // with its count when another error comes or FlushErrorLog is called.
    [[noreturn]] void ThrowError(const Error_t& error);
    [[noreturn]] void RaiseError(int code) { ThrowError(Error_t(code)); }
    // Logs the count of a repeated error not logged yet (the end of a run).
    // Any thread that runs an interpreter.
    static void FlushErrorLog();
    void SetError(int code);
    int GetErrorCode() const { return m_errorCode; }
    bool IsOk() const { return m_ok; }
    bool IsLineOk() const { return m_lineOk; }
    void GetErrorPosition(int& line, int& column, int& length) const;
    // Marks the start of the token that a following error points at.
    void SetTokenStart(int column) { m_tokenStart = column; }

    // Letters and digits of both cases and "+-._": the characters of names.
    static bool IsNameChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.' || c == '_';
    }

protected:
    void SkipComment();
    // Bytes of a program text as a wxString (UTF-8, else Latin-1).
    static wxString BytesToString(const std::string& bytes);

    TextControl* m_text = nullptr;
    // The error record: written by the thread that runs the interpreter,
    // read by the window's timer while a program runs (each value whole).
    std::atomic<int> m_errorLine{0};
    std::atomic<int> m_errorStart{0};
    std::atomic<int> m_errorEnd{0};
    int m_tokenStart = 0;
    std::atomic<int> m_errorCode{0};
    std::atomic<bool> m_ok{true};
    bool m_lineOk = true;
    bool m_endOfLine = true;
    int m_column = 0;
    const char* m_cursor = nullptr;
    int m_lineNumber = 0;
    wxString m_fileName;
    wxString m_loadFailure;  // set by NewMainFile when the file could not be read
};
