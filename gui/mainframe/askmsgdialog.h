// The question dialog of operator prompts: a running program's prompt
// (M0/M1 and ASKBOOL as a message box, ASKINT/ASKFLT/ASKMULTI as this dialog
// with one to ten input fields, an optional picture and a second text).
//
// The main window installs PresentAskMsg as the prompt presenter; the 40 ms
// timer calls it on the GUI thread while the machine's worker waits in its
// pause.  Enter in a field moves to the next one, Enter in the last one
// answers OK.  GUI thread only.
#pragma once
#include <vector>
#include <wx/dialog.h>

class AskMsgRequest;
struct AskInput;
class wxStaticText;
class wxTextCtrl;

class AskMsgDialog : public wxDialog {
public:
    AskMsgDialog(wxWindow* parent, AskMsgRequest& request);
    ~AskMsgDialog() override;

    // Copies the fields' texts into the request's inputs.
    void TakeAnswers();
    // Checks every field against its input's kind and limits (ASKVAL's I
    // and J); the first bad one gets the focus and the reason is shown in
    // the dialog.  True (and the answers taken) when all are good.
    bool AcceptAnswers();
    // The reason shown for the last refused answer (empty: none).
    wxString GetRefusal() const;
    // The reason a field's text is no answer for input `in` (empty: it is).
    static wxString CheckAnswer(const AskInput& in, const wxString& text);
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    wxTextCtrl* GetField(int i) const { return m_fields[i]; }
    void OnFieldEnter(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

private:
    wxStaticText* m_refusal = nullptr;
    AskMsgRequest& m_request;
    std::vector<wxTextCtrl*> m_fields; // children of the dialog
};

// The presenter: a message box for type 0, else the dialog shown modally
// (through the overridable runner, so tests answer it) until it is
// cancelled or its answers are good.  Returns the id of the button that
// closed it.
int PresentAskMsg(AskMsgRequest& request);

// Tests replace the modal loop: called with the built dialog, returns the
// closing id.  Null: ShowModal.
using AskMsgRunner = int (*)(AskMsgDialog& dialog);
void SetAskMsgRunner(AskMsgRunner runner);
// Parent window of the prompts (the main window).
void SetAskMsgParent(wxWindow* parent);
