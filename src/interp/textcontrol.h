// The shared program text: one or more files, each read whole into one
// buffer and split into NUL-terminated lines in place, with one line
// numbering across all files of the text (a null entry before and after each
// file).  The text is counted by its holders (Share / Abandon) and deletes
// itself with the last one.
//
// No lock: one thread may append files while others read lines of files
// already loaded; appending never moves or frees existing lines.  Clear and
// deletion only while no other thread reads.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <wx/string.h>

#include "interp/textindex.h"

class TextFileNode {
public:
    TextFileNode() = default;
    virtual ~TextFileNode() { delete[] buffer; }
    TextFileNode(const TextFileNode&) = delete;
    TextFileNode& operator=(const TextFileNode&) = delete;

    char* buffer = nullptr;  // the file's bytes and a spare NUL; line ends overwritten with NUL
    wxString fileName;       // path as passed to LoadFile; empty for an MDI text
    int32_t firstLine = 0;   // line number of the file's first line
    uint32_t lineCount = 0;  // lines of the file
    // The file's first NUL byte inside a line (it would end the line early):
    // its line number and byte column from 0; line 0 when there is none.
    int32_t nulLine = 0;
    int32_t nulColumn = 0;
};

class TextControl : public TextIndex {
public:
    // Results of the last load or line step (GetStatus).
    enum Status {
        STATUS_OK = 0,
        STATUS_OPEN_FAILED = 1,
        STATUS_END_OF_FILE = 6,
        STATUS_TOO_LARGE = 7,
        STATUS_READ_FAILED = 8,
        STATUS_LINE_TOO_LONG = 9,
    };
    // The longest line a file may have, bytes without its line end.  No NC
    // program writer comes near it; a longer line is refused at the load
    // (its display and reading would stall the window).
    static constexpr int kMaxLineLength = 65536;

    TextControl();
    // A text of one nameless file made from an MDI or command text (UTF-8).
    explicit TextControl(const wxString& mdiText);
    ~TextControl() override;

    TextControl* Share();
    static void Abandon(TextControl*& holder);
    int GetUseCount() const { return m_useCount.load(); }

    void Clear();
    // First line number of the file, loading it when the text does not hold
    // it yet; 0 when it cannot be loaded.
    int LoadFile(const wxString& path);
    // First line number of an already loaded file, or 0.
    int FindFile(const wxString& name) const;

    void GotoLine(int n);
    // Steps to the next number; 0 at a separator (end of a file).
    int NextLine(const char** text = nullptr);
    // Text of line n, null for a separator or a number out of range.
    const char* GetLine(int n) const { return static_cast<const char*>(GetEntry(n)); }
    const char* GetLine(int n, const char** text) const
    {
        const char* t = GetLine(n);
        if (text)
            *text = t;
        return t;
    }
    bool GetFileRange(int n, int& first, int& last) const;

    const char* GetLineText() const { return m_lineText; }
    int GetLineNumber() const { return m_lineNumber; }
    int GetMaxLineLength() const { return m_maxLineLength.load(std::memory_order_relaxed); }
    int GetLineCount() const { return static_cast<int>(GetCount()); }
    int GetStatus() const { return m_status; }
    // The system's error number of the last failed load (0 when the failure
    // has none, such as a file of 2 GiB or more).
    int GetLoadErrno() const { return m_loadErrno; }
    // The line (from 1 in its file) of a load refused with
    // STATUS_LINE_TOO_LONG.
    int GetLongLine() const { return m_longLine; }
    // The loaded file that holds line n, or null.
    const TextFileNode* FindFileOfLine(int n) const;
    int GetFileCount() const { return static_cast<int>(m_files.GetCount()); }
    const TextFileNode* GetFile(int i) const { return static_cast<const TextFileNode*>(m_files.GetEntry(i)); }

private:
    // Registers the node (leading null entry), splits and indexes its
    // `lineCount` lines from `start` (length bytes, buffer[start + length]
    // spare) and appends the separator.
    void AddFile(TextFileNode* node, size_t start, size_t length, uint32_t lineCount);

    std::atomic<int> m_useCount{1};
    TextIndex m_files;  // owned TextFileNode pointers in load order
    std::atomic<int> m_maxLineLength{0};
    const char* m_lineText = nullptr;
    int m_lineNumber = 0;
    int m_status = 0;
    int m_loadErrno = 0;
    int m_longLine = 0;
    // Leaf page of the current line, for the next line without a descent.
    const IndexNode* m_leaf = nullptr;
    int32_t m_leafKey = 0;  // the first entry number of m_leaf's slots
};
