// The styled program view: a titled box ("G-Code") that holds a styled-text
// control and a narrow scroll bar of its own.  It shows an NC program in
// the colours of the listing styles and, in its editing state, is the
// program editor with line numbers of the G-code editor, the macro editor
// and the colour preview of the GUI settings.
//
// With the lexer on, the control is styled by our own lexer of the NC
// dialect (gui/widgets/gcodelexer.h) as a container lexer: only the lines
// that the control asks for (the ones it shows, up to the end of the last
// visible line) are styled, so opening a program of many megabytes costs no
// more than showing its first page.
//
// GUI thread only.  Pixels for sizes; colours as wxColour.
#pragma once
#include <wx/colour.h>
#include <wx/scrolbar.h>
#include <wx/statbox.h>

#include "gui/widgets/gcodelexer.h"

class wxStyledTextCtrl;
class wxStyledTextEvent;

// One text class of the listing: its colour and font type (0 normal,
// 1 italic, 2 bold, 3 bold italic; any other value keeps the base font).
struct ListingStyle {
    wxColour colour;
    int fontType = 0;
};

// Everything the view takes from the GUI settings, as one value.
struct ListingLook {
    ListingStyle slots[gcodelexer::NumStyles];
    wxColour selFore, selBackNormal, selBackRun, selBackError, backRun, backNormal;
    int fontSize = 10;
    int rulerWidth = 16;        // width of the own scroll bar
    int lineNumberMargin = 0;   // margin number of the line numbers
};

// The defaults of the GUI settings.
ListingLook DefaultListingLook();
// The look as the GUI settings (guiParameters) hold it now.
ListingLook CurrentListingLook();

// A vertical scroll bar that remembers its last setting.
class MyScroller : public wxScrollBar {
public:
    MyScroller(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~MyScroller() override = default;

    void SetScrollbar(int position, int thumbSize, int range, int pageSize, bool refresh = true) override;
    void SetThumbPosition(int position) override;

    int position = 0, thumbSize = 0, range = 0, pageSize = 0;
};

class RichTextDisplay : public wxStaticBox {
public:
    RichTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, const wxString& name = "RichTextDisplay",
                    bool useLexer = true);
    ~RichTextDisplay() override;

    // Enters the editing state with the file's text (encoding from a byte
    // order mark, else UTF-8, else the 8-bit fallback; a file that cannot
    // be read gives an empty text), or with the header of a new program.
    void LoadFile(const wxString& path, bool createNew);
    // Applies the current look, enters the editing state, shows the text.
    void SetText(const wxString& text);
    wxString GetText() const;

    void SetEditMode(bool on);
    bool IsEditMode() const { return editMode; }
    // 0 normal, 1 running, 2 error: picks selection and background colours.
    void SetDisplayMode(int mode);
    int GetDisplayMode() const { return displayMode; }

    // Takes the given look (the GUI settings dialog previews with it).
    void ApplyStyles(const ListingLook& look);
    void ApplyStyles() { ApplyStyles(CurrentListingLook()); }

    wxStyledTextCtrl* GetControl() const { return m_stc; }
    MyScroller* GetScroller() const { return m_scroller; }
    bool UsesLexer() const { return useLexer; }

    // The header of a new program at the given local time.
    static wxString NewProgramHeader(const wxDateTime& when);

private:
    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void Layout2();

    wxStyledTextCtrl* m_stc = nullptr;
    MyScroller* m_scroller = nullptr;
    ListingLook look;
    bool useLexer;
    bool editMode = false;
    int displayMode = 0;
};
