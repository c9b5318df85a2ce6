// The program listing: a virtual list view over a shared program text, so a
// program of a million lines opens at once (only the rows on screen are
// asked for).  It shows the range of one file of the text (the main program
// or the sub-program the current line is in) and marks the current line.
//
// Modes: 0 detached (no text), 1 run mode (the mark follows the machine),
// 2 selection mode (the operator chooses a start line).
//
// GUI thread only.
#pragma once
#include <wx/listctrl.h>

class TextControl;

class TextDisplay : public wxListCtrl {
public:
    TextDisplay(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~TextDisplay() override;

    // Shares `text` (null detaches) and shows the range of its first file.
    void SetText(TextControl* text);
    TextControl* GetText() const { return m_text; }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    // Marks text line `line` and scrolls it into view; the range becomes the
    // file the line is in.  A line outside every file keeps the range and
    // only moves the mark.
    void SetCurrentLine(int line);
    int GetCurrentLine() const { return m_current; }
    // Lines of the range shown.
    int GetVisibleLineCount() const { return m_last >= m_first ? m_last - m_first + 1 : 0; }
    int GetFirstLine() const { return m_first; }
    // The text line of list row `row`, or 0.
    int LineOfRow(long row) const;
    wxString GetLineString(int line) const;

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxListItemAttr* OnGetItemAttr(long item) const override;

private:
    void SetRange(int first, int last);

    TextControl* m_text = nullptr; // shared, released at SetText / destruction
    int m_first = 1;
    int m_last = 0;
    int m_current = 0;
    int m_mode = 0;
    mutable wxListItemAttr m_markAttr;
};
