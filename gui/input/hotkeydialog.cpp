/*
 * Builds the hotkey dialog and turns operator input into edits of a hotkey table. A teach or pick
 * handler checks that an action is selected, forms a HotkeyAssignment from the key, input, remote
 * key or button, and hands it to Assign, which settles clashes and changes the table. The controls
 * hold no copy of the table: after a change UpdateView rebuilds the check marks and the assignment
 * list from it, so list positions serve directly as function and assignment indexes. Input signals
 * are read under the IoMapping lock, and pendant events arrive through a target registration that
 * lasts from constructor to destructor.
 */
#include "gui/input/hotkeydialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "QuorvRC/rcevent.h"
#include "QuorvRC/usb_handwheel.h"
#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "input/hotkeys.h"
#include "io/iomapping.h"

namespace {

// Looks the text up at the moment of the call; a text without a translation comes back unchanged.
wxString Tr(const char* text) { return wxGetTranslation(text); }

// Module number text of an input: "#n", empty without a module.
wxString ModuleText(const InputSignal& s) { return s.module ? s.module->numberText : wxString(); }

} // namespace

// Writes the program's table only. Without one nothing is written, so edits made in a dialog's own
// table end with the dialog.
void SaveHotkeys()
{
    if (Hotkeys* hk = GetHotkeys())
        hk->WriteKeyFile(true, &HotkeysFile);
}

// m_table is initialised from m_ownTable.get(), so m_ownTable must stay declared before m_table in
// the class: members are initialised in declaration order, not in the order of this list. The
// handwheel may be null; the remote page then stays disabled.
HotKeyDialog::HotKeyDialog(wxWindow* parent, USB_HandWheel* handwheel, wxWindowID id, const wxPoint& pos,
                           const wxSize& size)
    : wxDialog(parent, id, Tr("Hotkey Configuration"), pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_handwheel(handwheel),
      m_ownTable(GetHotkeys() ? nullptr : std::make_unique<Hotkeys>()),
      m_table(GetHotkeys() ? GetHotkeys() : m_ownTable.get())
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    // The columns live on a panel of their own, while the Save and Cancel buttons are children of
    // the dialog itself and sit below it.
    auto* panel = new wxPanel(this);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    // Column "Action".
    auto* actionCol = new wxBoxSizer(wxVERTICAL);
    actionCol->Add(new wxStaticText(panel, wxID_ANY, Tr("Action")), 0, wxALL, 3);
    // The width is given in dialog units and so follows the panel's font; the height of 300 is in
    // pixels.
    m_actions = new wxCheckListBox(panel, wxID_ANY, wxDefaultPosition,
                                   wxSize(panel->ConvertDialogToPixels(wxSize(120, 0)).x, 300));
    actionCol->Add(m_actions, 1, wxEXPAND | wxALL, 3);
    columns->Add(actionCol, 0, wxEXPAND);

    // Column of assignments.
    auto* assignCol = new wxBoxSizer(wxVERTICAL);
    assignCol->Add(new wxStaticText(panel, wxID_ANY, Tr("Signal assignments:")), 0, wxALL, 3);
    m_assignments = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(250, 300), 0, nullptr, wxLB_SINGLE);
    assignCol->Add(m_assignments, 1, wxEXPAND | wxALL, 3);
    auto* clearRow = new wxBoxSizer(wxHORIZONTAL);
    auto* clearSignal = new wxButton(panel, wxID_ANY, Tr("Clear signal"));
    auto* clearAll = new wxButton(panel, wxID_ANY, Tr("Clear all signals"));
    clearRow->Add(clearSignal, 0, wxALL, 3);
    clearRow->Add(clearAll, 0, wxALL, 3);
    assignCol->Add(clearRow, 0);
    columns->Add(assignCol, 0, wxEXPAND);

    // The notebook.
    m_notebook = new wxNotebook(panel, wxID_ANY);
    // At least 250 dialog units, and wide enough that the four tabs show.
    m_notebook->SetMinSize(wxSize(panel->ConvertDialogToPixels(wxSize(300, 0)).x, -1));
    // Makes one notebook page with a titled box around a grid. The page comes back through pageOut
    // because the controls must be created as its children; the outer sizer is returned too, so
    // that a clear button can be put below the box. The order of the calls fixes the tab indexes:
    // UpdateView selects 0 for the keyboard and 1 for the hardware page.
    auto page = [&](const char* title, const char* group, int cols, wxWindow*& pageOut) {
        auto* p = new wxPanel(m_notebook);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, p, Tr(group));
        auto* grid = new wxFlexGridSizer(cols, 4, 6);
        box->Add(grid, 0, wxEXPAND | wxALL, 4);
        auto* outer = new wxBoxSizer(wxVERTICAL);
        outer->Add(box, 0, wxEXPAND | wxALL, 4);
        p->SetSizer(outer);
        m_notebook->AddPage(p, Tr(title));
        pageOut = p;
        return std::pair{grid, outer};
    };
    const long right = wxTE_RIGHT;

    wxWindow* keyPage = nullptr;
    auto [keyGrid, keyOuter] = page("Keyboard", "Keyboard", 2, keyPage);
    // Fills the label cell of the first row, so that the Teach button lands in the second column
    // above the fields.
    keyGrid->AddSpacer(1);
    m_teachKey = new wxToggleButton(keyPage, wxID_ANY, Tr("Teach"));
    keyGrid->Add(m_teachKey);
    keyGrid->Add(new wxStaticText(keyPage, wxID_ANY, Tr("Key code")), 0, wxALIGN_CENTER_VERTICAL);
    m_keyCode = new myTextCtrl(keyPage, wxID_ANY, "0", wxDefaultPosition, wxSize(70, -1), right);
    keyGrid->Add(m_keyCode);
    keyGrid->Add(new wxStaticText(keyPage, wxID_ANY, Tr("Character")), 0, wxALIGN_CENTER_VERTICAL);
    m_char = new myTextCtrl(keyPage, wxID_ANY, "", wxDefaultPosition, wxSize(70, -1), wxTE_CENTRE);
    m_char->Disable();
    keyGrid->Add(m_char);
    keyGrid->Add(new wxStaticText(keyPage, wxID_ANY, Tr("Modifiers")), 0, wxALIGN_CENTER_VERTICAL);
    auto* mods = new wxBoxSizer(wxHORIZONTAL);
    m_shift = new wxCheckBox(keyPage, wxID_ANY, Tr("Shift"));
    m_ctrl = new wxCheckBox(keyPage, wxID_ANY, Tr("Ctrl"));
    m_alt = new wxCheckBox(keyPage, wxID_ANY, Tr("Alt"));
    m_meta = new wxCheckBox(keyPage, wxID_ANY, Tr("Meta"));
    for (wxCheckBox* b : {m_shift, m_ctrl, m_alt, m_meta})
        mods->Add(b, 0, wxRIGHT, 4);
    keyGrid->Add(mods);
    auto* clearKeyboard = new wxButton(keyPage, wxID_ANY, Tr("Clear all assignments"));
    keyOuter->Add(clearKeyboard, 0, wxALL, 6);

    wxWindow* hwPage = nullptr;
    auto [hwGrid, hwOuter] = page("Hardware", "Hardware", 2, hwPage);
    hwGrid->AddSpacer(1);
    auto* pick = new wxButton(hwPage, wxID_ANY, Tr("Pick signal"));
    hwGrid->Add(pick);
    hwGrid->Add(new wxStaticText(hwPage, wxID_ANY, Tr("Signal no.")), 0, wxALIGN_CENTER_VERTICAL);
    m_signalNo = new myTextCtrl(hwPage, wxID_ANY, "", wxDefaultPosition, wxSize(70, -1), right);
    hwGrid->Add(m_signalNo);
    hwGrid->Add(new wxStaticText(hwPage, wxID_ANY, Tr("Signal Name")), 0, wxALIGN_CENTER_VERTICAL);
    m_signalName = new myTextCtrl(hwPage, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
    m_signalName->Disable();
    hwGrid->Add(m_signalName, 1, wxEXPAND);
    hwGrid->Add(new wxStaticText(hwPage, wxID_ANY, Tr("Module")), 0, wxALIGN_CENTER_VERTICAL);
    m_module = new myTextCtrl(hwPage, wxID_ANY, "", wxDefaultPosition, wxSize(70, -1), right | wxTE_READONLY);
    m_module->Disable();
    hwGrid->Add(m_module);
    hwGrid->Add(new wxStaticText(hwPage, wxID_ANY, Tr("Signal Pin")), 0, wxALIGN_CENTER_VERTICAL);
    m_pin = new myTextCtrl(hwPage, wxID_ANY, "", wxDefaultPosition, wxSize(70, -1), right | wxTE_READONLY);
    m_pin->Disable();
    hwGrid->Add(m_pin);
    auto* clearHardware = new wxButton(hwPage, wxID_ANY, Tr("Clear all assignments"));
    hwOuter->Add(clearHardware, 0, wxALL, 6);

    wxWindow* rcPage = nullptr;
    auto [rcGrid, rcOuter] = page("USB Remote Control", "Remote Control", 2, rcPage);
    rcGrid->AddGrowableCol(0);
    rcGrid->AddSpacer(1);
    m_teachRemote = new wxToggleButton(rcPage, wxID_ANY, Tr("Teach"));
    // Stays disabled until a handwheel is attached below or a status event reports a connection.
    m_teachRemote->Disable();
    rcGrid->Add(m_teachRemote);
    rcGrid->Add(new wxStaticText(rcPage, wxID_ANY, Tr("Key code:")), 0, wxALIGN_CENTER_VERTICAL);
    m_remoteCode = new myTextCtrl(rcPage, wxID_ANY, "", wxDefaultPosition, wxSize(70, -1), wxTE_PROCESS_ENTER);
    m_remoteCode->Disable();
    rcGrid->Add(m_remoteCode);
    rcGrid->Add(new wxStaticText(rcPage, wxID_ANY, Tr("Status:")), 0, wxALIGN_CENTER_VERTICAL);
    m_status = new wxStaticText(rcPage, wxID_ANY, Tr("disconnected"));
    rcGrid->Add(m_status);
    auto* clearRemote = new wxButton(rcPage, wxID_ANY, Tr("Clear all assignments"));
    rcOuter->Add(clearRemote, 0, wxALL, 6);

    // The page is added empty; BuildFunctionButtons fills it later through m_functionPage, which
    // therefore has to be set before that call.
    auto* fbPage = new wxPanel(m_notebook);
    m_functionPage = fbPage;
    m_notebook->AddPage(fbPage, Tr("Function buttons"));

    columns->Add(m_notebook, 1, wxEXPAND | wxALL, 3);
    // The panel is at least 150 dialog units wide.
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(columns, 1, wxEXPAND);
    panelSizer->Add(panel->ConvertDialogToPixels(wxSize(150, 0)).x, 0);
    panel->SetSizer(panelSizer);
    main->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    main->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizer(main);

    m_actions->Bind(wxEVT_LISTBOX, &HotKeyDialog::OnActionSelected, this);
    m_actions->Bind(wxEVT_CHECKLISTBOX, &HotKeyDialog::OnActionChecked, this);
    m_assignments->Bind(wxEVT_LISTBOX, &HotKeyDialog::OnAssignmentSelected, this);
    clearSignal->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearSignal, this);
    clearAll->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearAllSignals, this);
    m_teachKey->Bind(wxEVT_TOGGLEBUTTON, &HotKeyDialog::OnTeachKeyboard, this);
    clearKeyboard->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearKeyboard, this);
    pick->Bind(wxEVT_BUTTON, &HotKeyDialog::OnPickSignal, this);
    clearHardware->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearHardware, this);
    clearRemote->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearRemote, this);
    BuildFunctionButtons();

    // List line i is function i of the table. The handlers pass the list selection straight on as
    // the function index, so the list must not be sorted or filtered.
    Hotkeys& hk = Table();
    for (int i = 0; i < hk.GetFunctionCount(); ++i)
        m_actions->Append(hk.GetFunctionName(i));
    m_selectedAction = -1;
    // Nothing is selected yet, so this sets the check marks and leaves the assignment list empty.
    UpdateView();
    SetIntValidator(m_keyCode, 0, 65535, nullptr);
    SetIntValidator(m_signalNo, 0, 999, nullptr);
    // A char hook event starts at the focused control and travels up through its parents, so one
    // binding on the dialog sees the keys of its child controls too.
    ConnectKeyHook(this);
    if (m_handwheel) {
        // The handlers are bound before the dialog becomes a target, so that an event sent right
        // after the registration finds them.
        Bind(EVT_RC_EVENT, &HotKeyDialog::OnRCEvent, this, RC_DATA_EVENT);
        Bind(EVT_RC_EVENT, &HotKeyDialog::OnRCEvent, this, RC_STATUS_EVENT);
        m_handwheel->AddTarget(this);
        m_handwheel->EnableTarget(true, this);
        m_teachRemote->Enable();
        // Covers a pendant that was connected before the dialog opened; later changes arrive as
        // status events in OnRCEvent.
        if (m_handwheel->IsOk())
            m_status->SetLabel(Tr("connected"));
    }
    // Fits the dialog to its contents and makes that its minimum size, so it has to come after all
    // controls are in place.
    GetSizer()->SetSizeHints(this);
}

// The handwheel is not owned and must outlive the dialog, since it is still called here. Without
// the removal it would keep a pointer to a destroyed window.
HotKeyDialog::~HotKeyDialog()
{
    // By handler, not by position: the list may have changed under the
    // dialog (a receiver before it removed, the list made again).
    if (m_handwheel)
        m_handwheel->RemoveTarget(this);
}

// Fills the page with one row per function button. Button k, from 1 to 3, is stored in m_rows[k -
// 1]; the table is given k itself.
void HotKeyDialog::BuildFunctionButtons()
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, m_functionPage, Tr("Function buttons"));
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    for (int k = 1; k <= 3; ++k) {
        ButtonRow& r = m_rows[k - 1];
        r.label = new wxStaticText(m_functionPage, wxID_ANY, wxString::Format("F%d-Button", k));
        // Each button gets an id of its own, because OnAssignButton and OnClearButton find the row
        // by the event's object or by its id. With a shared id the first row would match for every
        // button.
        r.assign = new wxButton(m_functionPage, wxWindow::NewControlId(), Tr("(Re-)Assign"));
        r.clear = new wxButton(m_functionPage, wxWindow::NewControlId(), Tr("Clear"));
        grid->Add(r.label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(r.assign);
        grid->Add(r.clear);
        r.assign->Bind(wxEVT_BUTTON, &HotKeyDialog::OnAssignButton, this);
        r.clear->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearButton, this);
    }
    box->Add(grid, 0, wxALL, 4);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(box, 0, wxEXPAND | wxALL, 4);
    m_functionPage->SetSizer(outer);
    m_functionPage->Layout();
    Layout();
}

void HotKeyDialog::ConnectKeyHook(wxWindow* window) { window->Bind(wxEVT_CHAR_HOOK, &HotKeyDialog::OnCharHook, this); }

// Maps a single modifier bit to its box, with the same bits as ShowModifiers. Meta is 8, but any
// value other than 1, 2 and 4 ends there as well.
wxCheckBox* HotKeyDialog::GetModifierBox(int bit) const
{
    switch (bit) {
    case 1: return m_alt;
    case 2: return m_ctrl;
    case 4: return m_shift;
    default: return m_meta;
    }
}

void HotKeyDialog::Tell(const wxString& message)
{
    wxMessageBox(message, wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
}

// wxMessageBox answers with wxYES, which is a different constant from the wxID_YES that the
// callers compare with, so the result is translated. Any other answer counts as no.
int HotKeyDialog::Ask(const wxString& question)
{
    return wxMessageBox(question, wxString(), wxYES_NO, nullptr) == wxYES ? wxID_YES : wxID_NO;
}

// The result is an index into lines, not a signal number; OnPickSignal translates it.
int HotKeyDialog::ChooseSignal(const wxArrayString& lines)
{
    wxSingleChoiceDialog dlg(this, Tr("Select a hardware input as hotkey"), Tr("Hardware Hotkey"), lines);
    if (dlg.ShowModal() != wxID_OK)
        return -1;
    return dlg.GetSelection();
}

// Reads the selection from the list at every call and refreshes m_selectedAction with it, so
// callers never work with an old selection. -1 means that no action is selected.
int HotKeyDialog::SelectedAction()
{
    const int sel = m_actions->GetSelection();
    m_selectedAction = sel == wxNOT_FOUND ? -1 : sel;
    return m_selectedAction;
}

// Rebuilds the check marks and, for the selected action, the assignment list. It has to run after
// each change of the table, because the list indexes are used to remove assignments.
void HotKeyDialog::UpdateView()
{
    Hotkeys& hk = Table();
    // The names were appended once in the constructor, so the list count is tested as well, in
    // case the table has since got more functions.
    for (int i = 0; i < hk.GetFunctionCount() && i < int(m_actions->GetCount()); ++i)
        m_actions->Check(unsigned(i), hk.HasAssignment(i));
    m_assignments->Clear();
    const int a = SelectedAction();
    if (a < 0)
        return;
    IoMapping& io = GetIoMapping();
    HotkeyAssignment t;
    // GetAssignment returns false past the last assignment, which ends the loop; an action without
    // assignments leaves the list empty.
    for (int j = 0; hk.GetAssignment(a, j, t); ++j) {
        wxString line;
        switch (t.kind) {
        case HotkeyAssignment::Keyboard:
            line = wxString::Format(Tr("Keyboard: %s (%d, %d)"), t.keyText, t.keyCode, t.modifiers);
            // Only the first assignment fills the fields and brings its tab to the front, matching
            // the line that gets selected below. Later ones are just listed.
            if (j == 0) {
                ShowKey(t.keyCode, t.modifiers, t.keyText);
                m_notebook->SetSelection(0);
            }
            break;
        case HotkeyAssignment::Input: {
            // The lock is held while the signal and its module are read. ShowSignal takes it again
            // further down, so it must allow nested locking by the same thread.
            auto lock = io.Lock();
            // The stored number may lie outside the signal range or have no signal now. Such an
            // assignment is still listed, by its bare number, so that it can be seen and cleared.
            InputSignal* s = t.signalNumber >= 0 && t.signalNumber < IO_SIGNAL_COUNT
                                 ? io.GetInputSignal(t.signalNumber)
                                 : nullptr;
            if (s)
                line = wxString::Format(Tr("%s on %s:%s"), io.GetSignalText(*s, nullptr), ModuleText(*s),
                                        IoModuleBase::GetPinText(s->pin));
            else
                line = wxString::Format(Tr("Hardware Signal: %d"), t.signalNumber);
            if (j == 0) {
                ShowSignal(t.signalNumber);
                m_notebook->SetSelection(1);
            }
            break;
        }
        case HotkeyAssignment::Remote: line = wxString::Format(Tr("USB-Remote: %d"), t.keyNumber); break;
        case HotkeyAssignment::Button: line = wxString::Format(Tr("Function Button: %d"), t.keyNumber); break;
        default: break;
        }
        // A line is added even for an unknown kind, where it is empty. This keeps line j equal to
        // assignment j, on which OnClearSignal and OnAssignmentSelected rely.
        m_assignments->Append(line);
        if (j == 0)
            m_assignments->SetSelection(0);
    }
}

// Fills the hardware fields from the live signal. A number outside 0 to IO_SIGNAL_COUNT - 1, or
// one without a signal, returns false and leaves the fields as they were.
bool HotKeyDialog::ShowSignal(int n)
{
    if (n < 0 || n >= IO_SIGNAL_COUNT)
        return false;
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    InputSignal* s = io.GetInputSignal(n);
    if (!s)
        return false;
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    m_signalNo->ChangeValue(IntToString(n));
    m_signalName->ChangeValue(io.GetSignalText(*s, nullptr));
    m_module->ChangeValue(ModuleText(*s));
    m_pin->ChangeValue(s->pin.IsUsed() ? IoModuleBase::GetPinText(s->pin) : wxString());
    return true;
}

// Also releases the keyboard Teach button, so one teach takes one key. UpdateView and
// OnAssignmentSelected come through here too, so showing a stored key ends a running teach.
void HotKeyDialog::ShowKey(int code, int modifiers, const wxString& text)
{
    m_keyCode->ChangeValue(IntToString(code));
    m_char->ChangeValue(text);
    ShowModifiers(modifiers);
    m_teachKey->SetValue(false);
}

// The modifiers are a bit mask: 1 Alt, 2 Ctrl, 4 Shift, 8 Meta. For example 6 is 4 + 2 and checks
// Shift and Ctrl; 0 clears all four boxes.
void HotKeyDialog::ShowModifiers(int m)
{
    m_shift->SetValue((m & 4) != 0);
    m_ctrl->SetValue((m & 2) != 0);
    m_alt->SetValue((m & 1) != 0);
    m_meta->SetValue((m & 8) != 0);
}

void HotKeyDialog::ClearFields()
{
    for (wxTextCtrl* t : {m_remoteCode, m_signalNo, m_signalName, m_module, m_pin, m_keyCode, m_char})
        t->ChangeValue(wxString());
    ShowModifiers(0);
}

void HotKeyDialog::OnActionSelected(wxCommandEvent&)
{
    // The fields are emptied first because UpdateView refills only those of the first assignment's
    // kind; otherwise values of the previous action would remain.
    ClearFields();
    UpdateView();
}

// The check marks show whether an action has assignments and are not for the operator to set. The
// click has already toggled the mark, so toggling it once more restores it; Check sends no event,
// so this does not recurse.
void HotKeyDialog::OnActionChecked(wxCommandEvent& event)
{
    const unsigned line = unsigned(event.GetInt());
    if (line < m_actions->GetCount())
        m_actions->Check(line, !m_actions->IsChecked(line));
}

void HotKeyDialog::OnAssignmentSelected(wxCommandEvent&)
{
    HotkeyAssignment t;
    const int a = SelectedAction();
    // Only a keyboard assignment changes the fields here; selecting a line of another kind leaves
    // them as they are.
    if (a >= 0 && Table().GetAssignment(a, m_assignments->GetSelection(), t) && t.kind == HotkeyAssignment::Keyboard)
        ShowKey(t.keyCode, t.modifiers, t.keyText);
}

void HotKeyDialog::OnClearSignal(wxCommandEvent&)
{
    const int a = SelectedAction();
    const int line = m_assignments->GetSelection();
    if (a < 0 || line == wxNOT_FOUND) {
        Tell(Tr("Please select an action and a signal, first."));
        return;
    }
    // The line index is the assignment index within the action. Removing one shifts those behind
    // it, so the view is rebuilt at once.
    Table().RemoveAssignment(a, line);
    UpdateView();
}

void HotKeyDialog::OnClearAllSignals(wxCommandEvent&)
{
    const int a = SelectedAction();
    if (a < 0) {
        Tell(Tr("Please select an action, first."));
        return;
    }
    Table().ClearAssignments(a);
    UpdateView();
}

// The question must hold one %s, which receives the name of the function that has the trigger now.
// Nothing is changed when the operator declines. logRemote only switches the log lines on.
bool HotKeyDialog::Assign(int action, const HotkeyAssignment& t, const wxString& question, bool logRemote)
{
    Hotkeys& hk = Table();
    int f = 0, j = 0;
    // On a hit f is the owning function and j the place of the trigger in its list. The owner may
    // be the selected action itself; the question is asked then too.
    if (hk.FindAssignment(t, f, j)) {
        if (logRemote)
            LogMessage(0x8006, "Hotkey-Assign: Was assigned to: actnum=%d, Signum=%d", f, j);
        if (Ask(wxString::Format(question, hk.GetFunctionName(f))) != wxID_YES) {
            if (logRemote)
                LogMessage(0x8006, "Hotkey-Assign: Client pressed NO to reassign");
            return false;
        }
        // The old owner loses the trigger before the new one gets it, so it is moved and not
        // doubled. If input 5 is assignment 1 of function 3 and is taught to function 7, a yes
        // removes (3, 1) and then adds input 5 to function 7.
        hk.RemoveAssignment(f, j);
    }
    hk.AssignKey(action, t);
    if (logRemote)
        LogMessage(0x8006, "Hotkey-Assign: SetSignal");
    UpdateView();
    if (logRemote)
        LogMessage(0x8006, "Hotkey-Assign: UpdateView");
    return true;
}

void HotKeyDialog::OnTeachKeyboard(wxCommandEvent&)
{
    if (SelectedAction() < 0) {
        Tell(Tr("Please select an action and a signal, first."));
        return;
    }
    // Pressing the button only clears the boxes; the key itself is taken by OnCharHook while the
    // button stays down.
    if (m_teachKey->GetValue())
        ShowModifiers(0);
}

wxString HotKeyDialog::KeyName(int code, int ch)
{
    // A character from 1 to 255 is quoted and takes precedence over the names below; 0 or a larger
    // value falls through to the key code.
    if (ch >= 1 && ch <= 255)
        return wxString("\"") + wxUniChar(ch) + "\"";
    switch (code) {
    case WXK_BACK: return Tr("back");
    case WXK_TAB: return Tr("tab");
    case WXK_RETURN: return Tr("return");
    case WXK_ESCAPE: return Tr("escape");
    case WXK_DELETE: return Tr("delete");
    case WXK_PAUSE: return Tr("pause");
    case WXK_END: return Tr("end");
    case WXK_HOME: return Tr("home");
    case WXK_LEFT: return Tr("left");
    case WXK_UP: return Tr("up");
    case WXK_RIGHT: return Tr("right");
    case WXK_DOWN: return Tr("down");
    case WXK_PRINT: return Tr("print");
    case WXK_INSERT: return Tr("insert");
    case WXK_SCROLL: return Tr("scroll");
    case WXK_PAGEUP: return Tr("page up");
    case WXK_PAGEDOWN: return Tr("page down");
    case WXK_NUMPAD_MULTIPLY: return Tr("numpad*");
    case WXK_NUMPAD_ADD: return Tr("numpad+");
    case WXK_NUMPAD_SUBTRACT: return Tr("numpad-");
    case WXK_NUMPAD_DECIMAL: return Tr("numpad.");
    case WXK_NUMPAD_DIVIDE: return Tr("numpad/");
    default: break;
    }
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9)
        return wxString::Format("numpad_%d", code - WXK_NUMPAD0);
    // Relies on the function key codes being consecutive: WXK_F5 gives 4 + 1, hence "F5".
    if (code >= WXK_F1 && code <= WXK_F12)
        return wxString::Format("F%d", code - WXK_F1 + 1);
    return Tr("?");
}

// Takes the next key while Teach is down. Modifiers pressed alone are only shown and leave the
// teach running, so that a combination can be built up.
void HotKeyDialog::OnCharHook(wxKeyEvent& event)
{
    // Lets the key go on to its normal handling by default, which the early returns below depend
    // on; without it the dialog would swallow ordinary typing.
    event.Skip();
    if (!m_teachKey->GetValue())
        return;
    const int a = SelectedAction();
    if (a < 0)
        return;
    const int code = event.GetKeyCode();
    // The same bits as in HotkeyModifiers, which supplies the modifiers when a key is dispatched,
    // so both must change together. Ctrl with Shift gives 2 | 4 = 6.
    int mods = (event.AltDown() ? 1 : 0) | (event.RawControlDown() ? 2 : 0) | (event.ShiftDown() ? 4 : 0) |
               (event.MetaDown() ? 8 : 0);
    if (code == WXK_SHIFT || code == WXK_ALT || code == WXK_CONTROL) {
        ShowModifiers(mods);
        return;
    }
    const wxString name = KeyName(code, int(event.GetUnicodeKey()));
    // Releases the Teach button before Assign may open its question, so a key pressed from then on
    // is not taught as well.
    ShowKey(code, mods, name);
    if (!Assign(a, HotkeyAssignment::Key(code, mods, name),
                Tr("This key is already assigned to: %s.\nDo you want to assign anyway?"), false))
        return;
    // An assigned key is consumed here; otherwise Escape or Return, for instance, could also close
    // the dialog.
    event.Skip(false);
}

void HotKeyDialog::OnPickSignal(wxCommandEvent&)
{
    const int a = SelectedAction();
    if (a < 0) {
        Tell(Tr("Please select an action, first."));
        return;
    }
    wxArrayString lines;
    std::vector<int> numbers;
    {
        // The block ends the lock before the chooser opens; otherwise the mapping would stay
        // locked for as long as the operator takes to decide.
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        InputSignal* s = nullptr;
        while (io.NextSignal(s))
            if (s->pin.IsUsed()) {
                lines.Add(wxString::Format("#I%d %s", s->number, io.GetSignalText(*s, nullptr)));
                numbers.push_back(s->number);
            }
    }
    const int chosen = ChooseSignal(lines);
    if (chosen < 0 || chosen >= int(numbers.size()))
        return;
    // The signal is looked up again, because the mapping was unlocked during the choice and may
    // have changed.
    if (!ShowSignal(numbers[chosen]))
        return;
    Assign(a, HotkeyAssignment::Signal(numbers[chosen]),
           Tr("This input is already assigned to: %s.\nDo you want to assign anyway?"), false);
}

// Handles both pendant events. A status event updates the label and the Teach button; a data event
// is used only if a key or direction key changed while Teach is down.
void HotKeyDialog::OnRCEvent(RCEvent& event)
{
    if (event.GetId() == RC_STATUS_EVENT) {
        const bool connected = event.GetConnectionState() != 0;
        m_status->SetLabel(Tr(connected ? "connected" : "disconnected"));
        LogMessage(0x8006, "Hotkey-Assign: RC_STATUS_EVENT=%d", connected ? 1 : 0);
        m_teachRemote->Enable(connected);
        Refresh();
        return;
    }
    if (event.GetId() != RC_DATA_EVENT)
        return;
    LogMessage(0x8006, "Hotkey-Assign: RC_DATA_EVENT");
    if (!(event.GetChangeMask() & (RC_KEY | RC_DIRKEY)))
        return;
    if (!m_teachRemote->GetValue()) {
        LogMessage(0x8006, "Hotkey-Assign: Hint>>Teachbutton not pressed");
        return;
    }
    // Released before the checks and message boxes below, so one key event ends the teach and a
    // following one, such as the release of the same key, stops at the test above.
    m_teachRemote->SetValue(false);
    if (!event.IsKeyDown())
        return;
    const int a = SelectedAction();
    LogMessage(0x8006, "Hotkey-Assign: Get-Up Key Action=%d", a);
    if (a < 0) {
        Tell(Tr("Please select an action before assign a signal."));
        return;
    }
    // Actions that the table classes as handwheel functions are refused before anything is shown
    // or assigned.
    if (Table().IsHandwheelFunction(a)) {
        Tell(Tr("This type of actions you can't assign."));
        return;
    }
    m_remoteCode->ChangeValue(IntToString(event.GetKey()));
    LogMessage(0x8006, "Hotkey-Assign: RemCode=%d", event.GetKey());
    Assign(a, HotkeyAssignment::RemoteKey(event.GetKey()),
           Tr("This key is already assigned to: %s.\nDo you want to assign anyway?"), true);
}

void HotKeyDialog::OnAssignButton(wxCommandEvent& event)
{
    const int a = SelectedAction();
    if (a < 0) {
        Tell(Tr("Please select an action, first."));
        return;
    }
    for (int k = 1; k <= 3; ++k)
        if (event.GetEventObject() == m_rows[k - 1].assign || event.GetId() == m_rows[k - 1].assign->GetId()) {
            // Moving commands are refused for function buttons only; the keyboard, input and
            // remote paths do not make this test.
            if (Table().IsJogFunction(a)) {
                Tell(Tr("The selected action is a moving command.\nThis type of actions can not be assigned to a "
                        "function button."));
                return;
            }
            Assign(a, HotkeyAssignment::FunctionButton(k),
                   Tr("This button is already assigned to: %s.\nDo you want to assign anyway?"), false);
            return;
        }
}

// Frees the button from whichever function owns it, regardless of the selected action and without
// a question. A button that is not assigned changes nothing. One lookup is enough as long as
// Assign keeps each trigger with a single function.
void HotKeyDialog::OnClearButton(wxCommandEvent& event)
{
    for (int k = 1; k <= 3; ++k)
        if (event.GetEventObject() == m_rows[k - 1].clear || event.GetId() == m_rows[k - 1].clear->GetId()) {
            int f = 0, j = 0;
            if (Table().FindAssignment(HotkeyAssignment::FunctionButton(k), f, j)) {
                Table().RemoveAssignment(f, j);
                UpdateView();
            }
            return;
        }
}

// Like the other two page-wide clears, this works on the whole table and not just on the selected
// action, hence the question first. Assignments of other kinds stay.
void HotKeyDialog::OnClearKeyboard(wxCommandEvent&)
{
    if (Ask(Tr("You will clear all assignments for the whole keyboard.\nProceed anyway?")) != wxID_YES)
        return;
    Table().RemoveAssignmentsOfType(1);
    UpdateView();
}

void HotKeyDialog::OnClearHardware(wxCommandEvent&)
{
    if (Ask(Tr("You will clear all assignments for all hardware inputs.\nProceed anyway?")) != wxID_YES)
        return;
    Table().RemoveAssignmentsOfType(2);
    UpdateView();
}

void HotKeyDialog::OnClearRemote(wxCommandEvent&)
{
    if (Ask(Tr("You will clear all assignments for all remote devices.\nProceed anyway?")) != wxID_YES)
        return;
    Table().RemoveAssignmentsOfType(3);
    UpdateView();
}
