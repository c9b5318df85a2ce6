// "Safety Test": the operator presses and then releases the emergency-stop
// button at the machine while the dialog watches the emergency-stop input
// signal, as the safety logic reads it (a poll every 50 ms on the GUI
// thread: QuorvDriver::Sync with waiting on the module that holds its pin,
// then the signal with its inversion).  A step passes
// after four consecutive polls with the expected state.  On a machine with a
// redundant safety circuit the operator may pass a step with the override
// code instead, when one is configured and the caller offers it.
#pragma once
#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/timer.h>

#include <functional>

class wxCheckBox;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

class EstopTestDialog : public wxDialog {
public:
    // Checks an entered override code (true when accepted); it may delay
    // its answer after wrong entries.
    using CodeCheck = std::function<bool(const wxString& code)>;

    EstopTestDialog(wxWindow* parent, wxWindowID id);
    ~EstopTestDialog() override;

    // The override: without a check (the default) no code is accepted and
    // the entry field stays disabled.
    void SetOverrideCheck(CodeCheck check) { m_checkCode = std::move(check); }

    // One step, shown modally: true when the state was seen or the override
    // accepted, false when the operator cancelled.
    bool RunTest(bool press);

    // One poll: the counting rule of a step.  `bit` is the raw emergency-stop
    // input (0 while the button is pressed); returns the new match count.
    static int CountPoll(bool expectPress, int bit, int matchCount);
    // The local emergency-stop pin of a main module of that product code.
    static int EstopPin(int productCode);
    // What the dialog shows instead of its request while the e-stop input
    // has no pin (no step passes then).
    static wxString NoPinText();

    void OnTimer(wxTimerEvent& event);
    void OnPasswordEnter(wxCommandEvent& event);
    void OnRedundantClick(wxCommandEvent& event);

    bool IsExpectingPress() const { return m_expectPress; }
    int GetMatchCount() const { return m_matchCount; }
    wxCheckBox* GetRedundantBox() const { return m_redundant; }
    wxTextCtrl* GetPasswordField() const { return m_password; }
    wxStaticText* GetRequestLine() const { return m_request; }

protected:
    // The refusal of a code; overridden by tests.
    virtual void TellRefused();

private:
    bool m_expectPress = false;
    int m_matchCount = 0;
    wxTimer m_timer;
    wxImageList m_arrows;
    CodeCheck m_checkCode;
    wxStaticBitmap* m_arrow = nullptr;
    wxStaticText* m_request = nullptr;
    wxCheckBox* m_redundant = nullptr;
    wxTextCtrl* m_password = nullptr;
};
