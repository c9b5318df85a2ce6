// The hot-key configuration dialog: every function of the hot-key table
// with its triggers, and the teaching of keyboard keys, controller inputs,
// remote-control keys and function buttons.  It edits the live table;
// "Save" ends it with wxID_OK and the caller writes "Hotkeys.txt"
// (SaveHotkeys), anything else makes the caller reload the file.
//
// While it is open it is a receiver of the attached pendant's events.
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <memory>
#include <vector>

class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxListBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class RCEvent;
class USB_HandWheel;
class Hotkeys;

class HotKeyDialog : public wxDialog {
public:
    HotKeyDialog(wxWindow* parent, USB_HandWheel* handwheel, wxWindowID id = wxID_ANY,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~HotKeyDialog() override;

    void UpdateView();
    void ShowKey(int code, int modifiers, const wxString& text);
    void ShowModifiers(int modifiers);
    bool ShowSignal(int number);
    void ClearFields();
    // The name under which a key is stored (quoted character or key name).
    static wxString KeyName(int keyCode, int unicodeChar);

    // --- handlers ---
    void OnActionSelected(wxCommandEvent& event);
    void OnActionChecked(wxCommandEvent& event);
    void OnAssignmentSelected(wxCommandEvent& event);
    void OnClearSignal(wxCommandEvent& event);
    void OnClearAllSignals(wxCommandEvent& event);
    void OnTeachKeyboard(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnPickSignal(wxCommandEvent& event);
    void OnRCEvent(RCEvent& event);
    void OnAssignButton(wxCommandEvent& event);
    void OnClearButton(wxCommandEvent& event);
    void OnClearKeyboard(wxCommandEvent& event);
    void OnClearHardware(wxCommandEvent& event);
    void OnClearRemote(wxCommandEvent& event);

    // --- controls, for the tests ---
    wxCheckListBox* GetActionList() const { return m_actions; }
    wxListBox* GetAssignmentList() const { return m_assignments; }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxToggleButton* GetTeachKeyboard() const { return m_teachKey; }
    wxToggleButton* GetTeachRemote() const { return m_teachRemote; }
    wxTextCtrl* GetKeyCodeField() const { return m_keyCode; }
    wxTextCtrl* GetCharField() const { return m_char; }
    wxTextCtrl* GetSignalNoField() const { return m_signalNo; }
    wxTextCtrl* GetSignalNameField() const { return m_signalName; }
    wxTextCtrl* GetModuleField() const { return m_module; }
    wxTextCtrl* GetPinField() const { return m_pin; }
    wxTextCtrl* GetRemoteCodeField() const { return m_remoteCode; }
    wxStaticText* GetStatusText() const { return m_status; }
    wxCheckBox* GetModifierBox(int bit) const;
    wxButton* GetAssignButton(int row) const { return m_rows[row - 1].assign; }
    wxButton* GetClearButton(int row) const { return m_rows[row - 1].clear; }

protected:
    // Message boxes and the input chooser, overridable by tests.
    virtual void Tell(const wxString& message);
    // wxID_YES or another answer.
    virtual int Ask(const wxString& question);
    // The chosen line, -1 when cancelled.
    virtual int ChooseSignal(const wxArrayString& lines);

private:
    void BuildFunctionButtons();
    void ConnectKeyHook(wxWindow* window);
    int SelectedAction();
    // The common end of a teach: the clash question, the assignment, the
    // view.  false when the operator declined.
    bool Assign(int action, const struct HotkeyAssignment& t, const wxString& question, bool logRemote);

    struct ButtonRow {
        wxStaticText* label = nullptr;
        wxButton* assign = nullptr;
        wxButton* clear = nullptr;
    };

    Hotkeys& Table() { return *m_table; }

    USB_HandWheel* m_handwheel;
    // The program's table; a table of its own when the program has none.
    std::unique_ptr<Hotkeys> m_ownTable;
    Hotkeys* m_table;
    int m_selectedAction = -1;
    ButtonRow m_rows[3];
    wxCheckListBox* m_actions = nullptr;
    wxListBox* m_assignments = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxWindow* m_functionPage = nullptr;
    wxToggleButton* m_teachKey = nullptr;
    wxToggleButton* m_teachRemote = nullptr;
    wxTextCtrl* m_keyCode = nullptr;
    wxTextCtrl* m_char = nullptr;
    wxCheckBox* m_shift = nullptr;
    wxCheckBox* m_ctrl = nullptr;
    wxCheckBox* m_alt = nullptr;
    wxCheckBox* m_meta = nullptr;
    wxTextCtrl* m_signalNo = nullptr;
    wxTextCtrl* m_signalName = nullptr;
    wxTextCtrl* m_module = nullptr;
    wxTextCtrl* m_pin = nullptr;
    wxTextCtrl* m_remoteCode = nullptr;
    wxStaticText* m_status = nullptr;
};

// Writes the whole table into "Hotkeys.txt".
void SaveHotkeys();
