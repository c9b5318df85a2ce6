// The main window's code list: a virtual list that shows the lines of a
// shared program text (TextControl) without copying them, marks the current
// program line by selecting it, and shows the line of a program error in
// red.  Item k shows line k + 1; only the lines of the text's first (main)
// file are listed, also while a line of another file is current.  The view does not hold a use of the text: its owner
// keeps the text alive while it is attached.
//
// GUI thread only.
#pragma once
#include <wx/listctrl.h>

class TextControl;

class TextDisplay : public wxListView {
public:
    // Modes: 0 normal, 1 program running, 2 error shown.
    enum Mode { ModeNormal = 0, ModeRunning = 1, ModeError = 2 };

    TextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize,
                long style = wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr);
    ~TextDisplay() override;

    // Attaches a text (null: none) and marks line 1.
    void SetText(TextControl* text);
    void SetCurrentLine(int line);
    int GetCurrentLine() const { return currentLine; }
    void SetMode(int mode);
    int GetMode() const { return mode; }
    void SetErrorMark(int line, int column, int length);
    int GetErrorLine() const { return errorLine; }
    int GetVisibleLineCount() const;

    // What the list shows, to be put back as it was (the text still alive).
    struct View {
        TextControl* text = nullptr;
        int mode = ModeNormal;
        int currentLine = 0;
        int errorLine = 0, errorColumn = 0, errorLength = 0;
    };
    View GetView() const { return {text, mode, currentLine, errorLine, errorColumn, errorLength}; }
    void SetView(const View& view);

    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

    // The one column's width: the longest line whole in the list's font,
    // at least the width of the panel (wider lines scroll).
    int WholeLineWidth() const;

private:
    void OnSize(wxSizeEvent& event);
    TextControl* text = nullptr;
    int mode = ModeNormal;
    int currentLine = 0;
    int firstLine = 1;
    int lastLine = 0;
    int errorColumn = 0;
    int errorLength = 0;
    int errorLine = 0;
    bool followPending = false; // the current line is brought into view after a size change
};
