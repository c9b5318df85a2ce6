// The message box with the check box "Don't display this message again".
// Each suppressible message has an id 0..7 (GuiHintId); once the operator
// ticks the box, the message is never shown again until the GUI settings
// reset the flags, because the flag ("doNotAnoy_%02d" in "GuiSettings.txt")
// is stored at once.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxBoxSizer;
class wxCheckBox;
class wxPanel;
class wxStaticText;
class wxStdDialogButtonSizer;

class DontAnoyMsgBox : public wxDialog {
public:
    // Position and size are not applied: the box sizes itself.
    DontAnoyMsgBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
    ~DontAnoyMsgBox() override = default;

    wxBoxSizer* outerSizer = nullptr;
    wxBoxSizer* innerSizer = nullptr;
    wxCheckBox* checkBox = nullptr;
    wxPanel* panel = nullptr;
    wxStaticText* message = nullptr;
    wxStdDialogButtonSizer* buttons = nullptr;
};

// The box as ShowDontAnoyMessage shows it (OK, with wxCANCEL also Cancel),
// fitted to the message; not shown yet.  OK is the default button and has
// the keyboard: Return answers OK, never ticks the check box.
DontAnoyMsgBox* CreateDontAnoyBox(const wxString& message, const wxString& caption, long style, wxWindow* parent);

// Shows the message under the caption unless message `id` is suppressed,
// and answers wxID_OK or wxID_CANCEL; a suppressed message answers wxID_OK
// at once.  Of the style only wxCANCEL counts (a Cancel button beside OK).
int ShowDontAnoyMessage(const wxString& message, const wxString& caption, int id, long style, wxWindow* parent);
