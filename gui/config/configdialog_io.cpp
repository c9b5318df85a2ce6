// The configuration dialog's page "Input/Output".
#include "gui/config/configdialog.h"
#include "gui/config/configdialog_parts.h"
#include "config/axisnames.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "config/paths.h"
#include "gui/config/axisoptionsdialog.h"
#include "gui/config/languagechooser.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/config/stepcalcdlg.h"
#include "gui/widgets/validators.h"
#include "gui/hardware/estopoverride.h"
#include "gui/hardware/ioassigndialog.h"
#include "gui/machine/axisnamechoice.h"
#include "gui/machine/parafiledialog.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/state/guiparameters.h"
#include "users/usermanagement.h"
#include "io/iomapping.h"
#include "io/standardpins.h"
#include "io/modbus.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <algorithm>
#include <cmath>
#include <utility>

using namespace configdialog;

// Shows the signals of the IO mapping in two lists and lets the user add, edit, duplicate and
// remove assignments. Selecting a row stores the row, its signal and, for outputs, its pin in the
// list control; the Edit, Remove and Duplicate buttons work on that selection. New assignments are
// asked for in an IoAssignDialog, repeated until the mapping accepts one or the user cancels, and
// then the list is refilled. The handlers work on GetIoMapping() directly, so an edit takes the
// old assignment out first and has to put it back on cancel. m_ioChanged notes that the mapping
// was touched, m_modified that a user's change stands.
wxPanel* ConfigDialog::CreateIoPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL6");
    // Single selection, because a list control keeps just one selected row and signal.
    const long style = wxLC_REPORT | wxLC_SINGLE_SEL;
    m_inputList = new InputListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(380, 300), style, wxDefaultValidator,
                                    "ID_LISTCTRL1");
    m_outputList = new OutputListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(380, 300), style,
                                      wxDefaultValidator, "ID_LISTCTRL2");
    // A pointer, not a copy: later changes of the axis configuration show in the descriptions at
    // the next FillInputList.
    m_inputList->axisConfig = &m_axisConfig;
    auto button = [&](const wxString& label, const wxString& name, bool enabled) {
        auto* b = new wxButton(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        b->Enable(enabled);
        return b;
    };
    // The handlers address the buttons by position: 0 to 2 are Edit, Add and Remove for inputs, 3
    // to 6 are Edit, Add, Duplicate and Remove for outputs. A button put in between would shift
    // these numbers everywhere. The two Add buttons start enabled since they need no selected row.
    m_ioButtons = {button(_("Edit"), "ID_BUTTON5", false),   button(_("Add"), "ID_BUTTON1", true),
                   button(_("Remove"), "ID_BUTTON2", false), button(_("Edit"), "ID_BUTTON6", false),
                   button(_("Add"), "ID_BUTTON3", true),     button(_("Duplicate"), "ID_BUTTON13", false),
                   button(_("Remove"), "ID_BUTTON4", false)};

    auto* grid = new wxFlexGridSizer(3, 2, 4, 10);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    // Row 1 holds the lists; the headings above and the buttons below keep their height.
    grid->AddGrowableRow(1);
    grid->Add(new wxStaticText(page, wxID_ANY, _("Inputs"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT62"));
    grid->Add(new wxStaticText(page, wxID_ANY, _("Outputs"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT63"));
    grid->Add(m_inputList, 1, wxEXPAND);
    grid->Add(m_outputList, 1, wxEXPAND);
    auto* inButtons = new wxBoxSizer(wxHORIZONTAL);
    // The stretch spacers on both sides centre the input buttons; the output buttons have none and
    // stay at the left.
    inButtons->AddStretchSpacer();
    for (int i = 0; i < 3; ++i)
        inButtons->Add(m_ioButtons[size_t(i)], 0, wxRIGHT, 4);
    inButtons->AddStretchSpacer();
    auto* outButtons = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 3; i < 7; ++i)
        outButtons->Add(m_ioButtons[size_t(i)], 0, wxRIGHT, 4);
    grid->Add(inButtons, 0, wxEXPAND);
    grid->Add(outButtons);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 5);
    page->SetSizer(top);

    m_inputList->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnInputSelected, this);
    m_inputList->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnInputDeselected, this);
    m_inputList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &ConfigDialog::OnInputActivated, this);
    m_outputList->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnOutputSelected, this);
    m_outputList->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnOutputDeselected, this);
    // A right click clears the selection of the outputs, through the same handler as a deselected
    // row.
    m_outputList->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &ConfigDialog::OnOutputDeselected, this);
    m_outputList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &ConfigDialog::OnOutputActivated, this);
    m_ioButtons[0]->Bind(wxEVT_BUTTON, &ConfigDialog::EditInput, this);
    m_ioButtons[1]->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddInput, this);
    m_ioButtons[2]->Bind(wxEVT_BUTTON, &ConfigDialog::OnRemoveInput, this);
    m_ioButtons[3]->Bind(wxEVT_BUTTON, &ConfigDialog::EditOutput, this);
    m_ioButtons[4]->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddOutput, this);
    m_ioButtons[5]->Bind(wxEVT_BUTTON, &ConfigDialog::OnDuplicateOutput, this);
    m_ioButtons[6]->Bind(wxEVT_BUTTON, &ConfigDialog::OnRemoveOutput, this);
    return page;
}

// The page "Input/Output" from the stored values.
void ConfigDialog::FillIoPage(const GeneralParams&)
{
    // Both lists are filled from the IO mapping, which is why the parameter is not used.
    FillInputList();
    FillOutputList();
}

// --- input/output -------------------------------------------------------------------

namespace {

// The "Module" column of a pin: "#%d" with the module's place in the list
// (from 1), "MB: %02X" with a register's device address, else nothing.
wxString ModuleColumn(const IoMapping& io, const IoPin& pin, const IoModuleBase* module)
{
    // Registers are dealt with first, without a look at the modules. The mask keeps the address to
    // two hex digits: device 17 gives "MB: 11".
    if (pin.IsModbusRegister())
        return wxString::Format(_("MB: %02X"), pin.GetDevice() & 0xFF);
    if (!pin.IsModulePin() || !pin.IsUsed())
        return wxString();
    // A caller that does not know the module passes null, and the pin number decides.
    if (!module)
        module = io.FindModuleOfPin(pin.GetPinNumber());
    // The module is recognised by its address in the list: found at i = 2, it gives "#3". If it is
    // still null or not in the list, the column stays empty.
    for (int i = 0; module && i < io.GetModuleCount(); ++i)
        if (io.GetModule(i) == static_cast<const IoModule*>(module))
            return wxString::Format("#%d", i + 1);
    return wxString();
}

void AddColumns(wxListCtrl* list, std::initializer_list<std::pair<const char*, int>> columns)
{
    // Starts behind the columns already there, so a second call appends. After the four input
    // columns "Module" gets index 4, the one FillInputList writes to.
    int c = list->GetColumnCount();
    for (const auto& [header, width] : columns)
        list->InsertColumn(c++, wxGetTranslation(header), wxLIST_FORMAT_LEFT,
                           list->ConvertDialogToPixels(wxSize(width, 0)).x);
}

} // namespace

bool ConfigDialog::ColumnModule() const
{
    // With a single module and no Modbus device the column would tell the user nothing, so it is
    // left out.
    return GetIoMapping().GetModuleCount() > 1 || GetModbus().GetDeviceCount() > 0;
}

namespace {
// The list scrolled as it was before it was refilled: `top` the first row
// shown then.  (A refill starts at the top; the row the user just edited
// must stay under the mouse, so that the next click hits the row it aims at.)
void ScrollBackTo(wxListCtrl* list, long top)
{
    // A list that was at its top or is now empty needs no scrolling.
    const long count = list->GetItemCount();
    if (top <= 0 || count == 0)
        return;
    // The list may have become shorter: with top = 12 and 10 rows left, row 9 is aimed at.
    top = std::min(top, count - 1);
    // ScrollList wants pixels, so the distance in rows is multiplied by the height of row 0. From
    // top row 0 to row 9 at 18 pixels a row, that is 162.
    wxRect row;
    if (list->GetItemRect(0, row) && row.height > 0)
        list->ScrollList(0, static_cast<int>(top - list->GetTopItem()) * row.height);
    // The pixel scroll may not have landed on the row; going through the end of the list is the
    // second attempt. Near the end, the row may still not reach the top, as no further rows follow
    // to fill the view.
    if (list->GetTopItem() != top) {
        // Past the row first, so that making it visible puts it at the top.
        list->EnsureVisible(count - 1);
        list->EnsureVisible(top);
    }
}
} // namespace

void ConfigDialog::FillInputList()
{
    IoMapping& io = GetIoMapping();
    // Held until the method returns, so that it covers the whole walk through the signals.
    auto lock = io.Lock();
    // Asked once, so that the columns created and the cells written agree throughout the refill.
    const bool module = ColumnModule();
    // Read before the rows are deleted, as the scroll position is lost with them.
    const long top = m_inputList->GetItemCount() > 0 ? m_inputList->GetTopItem() : 0;
    m_inputList->DeleteAllItems();
    // The columns are rebuilt too, because the "Module" column may have become necessary or
    // superfluous since the last refill.
    m_inputList->DeleteAllColumns();
    AddColumns(m_inputList, {{"Signal", 28}, {"Pin", 56}, {"Pol.", 20}, {"Description", 133}});
    if (module)
        AddColumns(m_inputList, {{"Module", 33}});
    // Null starts the walk; NextSignal moves s on and returns false when there are no more
    // signals.
    InputSignal* s = nullptr;
    while (io.NextSignal(s)) {
        const long row = m_inputList->InsertItem(m_inputList->GetItemCount(), wxString::Format("I%d", s->number));
        // The row carries the signal's number, not its address; OnInputSelected looks the signal
        // up with it.
        m_inputList->SetItemData(row, s->number);
        m_inputList->SetItem(row, 1, IoModuleBase::GetPinText(s->pin));
        m_inputList->SetItem(row, 2, s->invert ? "-" : "+");
        m_inputList->SetItem(row, 3, io.GetSignalText(*s, m_inputList->axisConfig));
        if (module)
            m_inputList->SetItem(row, 4, ModuleColumn(io, s->pin, s->module));
    }
    ScrollBackTo(m_inputList, top);
    // Keeps the row last worked on in view. It is skipped when nothing is selected (-1) or when
    // the number lies beyond the end of a list that has become shorter.
    if (m_inputList->selectedRow > 0 && m_inputList->selectedRow < m_inputList->GetItemCount())
        m_inputList->EnsureVisible(m_inputList->selectedRow);
}

void ConfigDialog::FillOutputList()
{
    // Works like FillInputList, but with a row for each pin slot that NextOutputPinSlot delivers:
    // an output with two pins appears twice under the same "O" number. A row without a pin shows
    // "0".
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    const bool module = ColumnModule();
    const long top = m_outputList->GetItemCount() > 0 ? m_outputList->GetTopItem() : 0;
    m_outputList->DeleteAllItems();
    m_outputList->DeleteAllColumns();
    AddColumns(m_outputList, {{"Signal", 28}, {"Pin", 57}, {"Description", 133}});
    if (module)
        AddColumns(m_outputList, {{"Module", 33}});
    OutputSignal* s = nullptr;
    IoPin* pin = nullptr;
    int slot = 0;
    while (io.NextOutputPinSlot(s, pin, slot)) {
        const long row = m_outputList->InsertItem(m_outputList->GetItemCount(), wxString::Format("O%d", s->number));
        // The row carries the address of the pin itself, null included, and OnOutputSelected takes
        // it back from there. Once pins in the mapping have changed, the list must be refilled
        // before these addresses are used again.
        m_outputList->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(pin));
        m_outputList->SetItem(row, 1, pin ? IoModuleBase::GetPinText(*pin) : wxString("0"));
        m_outputList->SetItem(row, 2, GetOutputSignalText(*s));
        // Column 3 here, not 4, because outputs have no polarity column. A slot outside the
        // modules array passes null, and ModuleColumn then finds the module by the pin number.
        if (module && pin)
            m_outputList->SetItem(row, 3,
                                  ModuleColumn(io, *pin, slot >= 0 && slot < OutputSignal::MaxPins ? s->modules[slot]
                                                                                                   : nullptr));
    }
    ScrollBackTo(m_outputList, top);
    if (m_outputList->selectedRow > 0 && m_outputList->selectedRow < m_outputList->GetItemCount())
        m_outputList->EnsureVisible(m_outputList->selectedRow);
}

// --- input/output: selection ---------------------------------------------------------------

void ConfigDialog::OnInputSelected(wxListEvent& event)
{
    // Also called by SelectInputRow with an event made there, so nothing but the row index is
    // taken from the event.
    m_inputList->selectedRow = event.GetIndex();
    if (m_inputList->selectedRow < 0)
        return;
    InputSignal* s = GetIoMapping().GetInputSignal(int(m_inputList->GetItemData(m_inputList->selectedRow)));
    m_inputList->selectedSignal = s;
    if (s) {
        m_ioButtons[0]->Enable();
        // Input 1 is the e-stop, see EditInput. It can be opened for editing but not removed.
        m_ioButtons[2]->Enable(s->number != 1);
    }
}

void ConfigDialog::OnInputDeselected(wxListEvent&)
{
    // Signal and row are reset together, so that the button handlers find nothing to work on and
    // the next refill does not scroll to an old row.
    m_inputList->selectedSignal = nullptr;
    m_inputList->selectedRow = -1;
    m_ioButtons[0]->Disable();
    m_ioButtons[2]->Disable();
}

void ConfigDialog::OnInputActivated(wxListEvent&)
{
    // EditInput does not look at its event, so an empty one will do.
    wxCommandEvent ev;
    EditInput(ev);
}

void ConfigDialog::OnOutputSelected(wxListEvent& event)
{
    m_outputList->selectedRow = event.GetIndex();
    if (m_outputList->selectedRow < 0)
        return;
    // The row's data holds the pin, so the signal number is read from the text: "O12" without its
    // first character gives 12.
    const wxString text = m_outputList->GetItemText(m_outputList->selectedRow, 0);
    OutputSignal* s = GetIoMapping().GetOutputSignal(int(ParseInt(text.Mid(1))));
    if (!s)
        return;
    // Set after the lookup succeeded, so signal and pin belong to the same row.
    m_outputList->selectedSignal = s;
    m_outputList->selectedPin = reinterpret_cast<IoPin*>(m_outputList->GetItemData(m_outputList->selectedRow));
    // Edit always; Remove, and Duplicate while the signal has room, only on
    // a row that shows a pin.
    const bool hasPin = m_outputList->selectedPin && m_outputList->selectedPin->IsUsed();
    m_ioButtons[3]->Enable();
    m_ioButtons[6]->Enable(hasPin);
    m_ioButtons[5]->Enable(hasPin && !s->IsFull());
}

void ConfigDialog::OnOutputDeselected(wxListEvent&)
{
    // After a right click the row is still highlighted, so the highlight is removed here. The row
    // number is tested first, as the list may have become shorter.
    if (m_outputList->selectedRow >= 0 && m_outputList->selectedRow < m_outputList->GetItemCount())
        m_outputList->SetItemState(m_outputList->selectedRow, 0, wxLIST_STATE_SELECTED);
    m_outputList->selectedRow = -1;
    m_outputList->selectedSignal = nullptr;
    m_outputList->selectedPin = nullptr;
    m_ioButtons[3]->Disable();
    m_ioButtons[6]->Disable();
    m_ioButtons[5]->Disable();
}

void ConfigDialog::OnOutputActivated(wxListEvent&)
{
    // EditOutput ignores its event as well.
    wxCommandEvent ev;
    EditOutput(ev);
}

void ConfigDialog::SelectInputRow(long row)
{
    // The handler is called directly, so the selection and the buttons are set even if
    // SetItemState sends no event. If it does send one, the handler runs twice and sets the same
    // values.
    m_inputList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxListEvent ev(wxEVT_LIST_ITEM_SELECTED, m_inputList->GetId());
    ev.m_itemIndex = row;
    OnInputSelected(ev);
}

void ConfigDialog::SelectOutputRow(long row)
{
    // The same for outputs: highlight the row, then run the handler with an event that carries its
    // index.
    m_outputList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxListEvent ev(wxEVT_LIST_ITEM_SELECTED, m_outputList->GetId());
    ev.m_itemIndex = row;
    OnOutputSelected(ev);
}

// --- input/output: buttons ------------------------------------------------------------------

void ConfigDialog::ProposeStandardPin(int signal, IoPin& pin)
{
    // Changes `pin` just when the main module has a standard input pin for the signal; otherwise
    // the caller's value stays.
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    auto* main = dynamic_cast<IoModuleBase*>(io.GetMainModule());
    if (!main)
        return;
    // Entries for outputs are passed over, since an output may bear the same signal number. The
    // first matching entry wins.
    for (const StandardPin& p : StandardPins(*main))
        if (!p.output && p.signal == signal) {
            // The table counts pins within the module, the mapping counts them across modules:
            // with a first pin of 100, local pin 5 becomes 105.
            pin = IoPin(IoPin::KindModule, main->GetFirstPin() + p.localPin, 0, 0, 0);
            return;
        }
}

bool ConfigDialog::AssignAnsweredInput(IoAssignDialog& dialog, int number, const IoPin& pin,
                                       const wxString& description, bool inverted)
{
    // Passes the dialog's answers to the mapping. The result is the mapping's own: on false, the
    // callers show a message and ask again.
    IoMapping& io = GetIoMapping();
    if (!dialog.IsAnalog())
        return io.AssignInput(number, pin, inverted, description);
    // An analog input has a value range and a register range in place of a polarity, so `inverted`
    // is not used here.
    double minVal, maxVal;
    int minReg, maxReg;
    dialog.GetRange(minVal, maxVal, minReg, maxReg);
    return io.AssignAnalogInput(number, pin, minVal, maxVal, minReg, maxReg, description);
}

bool ConfigDialog::AssignAnsweredOutput(IoAssignDialog& dialog, int number, const IoPin& pin,
                                        const wxString& description)
{
    // The counterpart for outputs, which have no polarity in either case.
    IoMapping& io = GetIoMapping();
    if (!dialog.IsAnalog())
        return io.AssignOutput(number, pin, description);
    double minVal, maxVal;
    int minReg, maxReg;
    dialog.GetRange(minVal, maxVal, minReg, maxReg);
    return io.AssignAnalogOutput(number, pin, minVal, maxVal, minReg, maxReg, description);
}

std::unique_ptr<IoAssignDialog> ConfigDialog::NewAssignDialog()
{
    // The one place where the assignment dialogs are set up, so that adding and editing use the
    // same hooks.
    auto dialog = std::make_unique<IoAssignDialog>(this);
    dialog->runModal = runAssignDialog;
    // With a message handler set in this dialog, the assignment dialog's own messages go through
    // Message too. The lambda holds `this`, so the assignment dialog must not outlive the
    // configuration dialog; the callers keep it in a local variable.
    if (m_message)
        dialog->tell = [this](const wxString& text, const wxString& caption) { Message(text, caption, wxOK); };
    return dialog;
}

void ConfigDialog::OnAddInput(wxCommandEvent&)
{
    IoMapping& io = GetIoMapping();
    // A free number is merely proposed. Number, pin, description and polarity live outside the
    // loop, so a refused answer is offered again in the next round.
    int number = io.FindFreeInput();
    IoPin pin;
    bool inverted = false;
    wxString description;
    const wxString caption = _("Add Input");
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    // Points to the assignment dialog while it is in use and is set to null before the dialog is
    // destroyed, so it never dangles.
    m_assignDialog = dialog.get();
    while (dialog->AddInput(true, number, pin, description, inverted)) {
        // Checked before the assignment, so that adding does not touch an input that already
        // exists.
        if (io.GetInputSignal(number)) {
            Message(_("Input signal with same number already exists\nPlease choose a different number"), caption,
                    wxOK);
            continue;
        }
        const bool ok = AssignAnsweredInput(*dialog, number, pin, description, inverted);
        if (ok) {
            m_ioChanged = true;
            // Only an assignment made is a change: a cancelled dialog is none.
            m_modified = true;
            FillInputList();
            break;
        }
        Message(_("Input pin assignment not possible"), caption, wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
}

void ConfigDialog::OnRemoveInput(wxCommandEvent&)
{
    InputSignal* s = m_inputList->selectedSignal;
    if (!s)
        return;
    // The signal is not used after this call, as the mapping may have dropped it; the stored
    // pointer is cleared next.
    GetIoMapping().ReleaseInput(s->number);
    m_ioChanged = true;
    m_inputList->selectedSignal = nullptr;
    // Reset before the refill, which would otherwise scroll to the row that took the removed one's
    // place.
    m_inputList->selectedRow = -1;
    FillInputList();
    m_ioButtons[0]->Disable();
    m_ioButtons[2]->Disable();
    m_modified = true;
}

void ConfigDialog::EditInput(wxCommandEvent&)
{
    IoMapping& io = GetIoMapping();
    if (!m_inputList->selectedSignal)
        return;
    // A full copy, because the signal is released below. Cancelling restores the input from it,
    // and the dialog starts with its values.
    const InputSignal copy = *m_inputList->selectedSignal;
    // The e-stop's pin is hardwired in the controller; an e-stop without
    // one is given a pin here, its standard pin proposed.
    const bool estopWithoutPin = copy.number == 1 && !copy.pin.IsUsed();
    // Three things together refuse the edit: input 1, a pin in use, and a main module that is not
    // a MicroVantuModule. On a MicroVantuModule the e-stop can be edited like other inputs.
    if (copy.number == 1 && !estopWithoutPin && !dynamic_cast<MicroVantuModule*>(io.GetMainModule())) {
        Message(_("For safety reasons the E-stop input is hardwired and\ncannot be changed. Please contact Vostrem "
                  "Electronics\nif you need a different pin assignment or polarity."),
                _("Edit Input"), wxOK);
        return;
    }
    // Released before the dialog opens, so that the input's own number and pin do not count as
    // taken when they are assigned again. From here on each way out of the loop has to assign
    // something or restore the copy.
    io.ReleaseInput(copy.number);
    m_ioChanged = true;
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    m_assignDialog = dialog.get();
    dialog->SetRange(copy.HasRange, copy.MinVal, copy.MaxVal, copy.MinReg, copy.MaxReg);
    int number = copy.number;
    IoPin pin = copy.pin;
    wxString description = copy.name;
    bool inverted = copy.invert;
    bool edited = false;
    // Fills in the proposal before the dialog opens; if the main module has no standard pin for
    // input 1, the unused pin stays.
    if (estopWithoutPin)
        ProposeStandardPin(number, pin);
    for (;;) {
        // Cancelled: the input is restored from the copy, not from the variables the dialog worked
        // on. HasRange decides which call is needed, as the analog one takes the ranges and the
        // digital one the polarity.
        if (!dialog->AddInput(false, number, pin, description, inverted)) {
            if (copy.HasRange)
                io.AssignAnalogInput(copy.number, copy.pin, copy.MinVal, copy.MaxVal, copy.MinReg, copy.MaxReg,
                                     copy.name);
            else
                io.AssignInput(copy.number, copy.pin, copy.invert, copy.name);
            break;
        }
        // If the mapping refuses, the loop goes on and the dialog opens again with the last
        // answers.
        const bool ok = AssignAnsweredInput(*dialog, number, pin, description, inverted);
        if (ok) {
            edited = true;
            break;
        }
        Message(_("Input pin assignment not possible"), _("Edit Input"), wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
    FillInputList();
    // Until a row is selected again; the row number stays for the scrolling.
    m_inputList->selectedSignal = nullptr;
    m_ioButtons[0]->Disable();
    m_ioButtons[2]->Disable();
    // A cancelled edit puts the signal back as it was: no change.
    if (edited)
        m_modified = true;
}

void ConfigDialog::AddOutput(const wxString& caption, int number)
{
    // Serves both Add and Duplicate; they differ in the number passed. Unlike OnAddInput it does
    // not reject a number in use, because an output can have several pins and Duplicate depends on
    // that.
    IoPin pin;
    wxString description;
    bool assigned = false;
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    m_assignDialog = dialog.get();
    // The last argument is the safety level, for which EditOutput passes the signal's own; here it
    // is 0.
    while (dialog->AddOutput(true, number, pin, description, 0)) {
        const bool ok = AssignAnsweredOutput(*dialog, number, pin, description);
        if (ok) {
            assigned = true;
            break;
        }
        Message(_("Output pin assignment not possible"), caption, wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
    // Nothing is taken out of the mapping beforehand, so a cancelled dialog leaves nothing to
    // restore and no flag to set.
    if (assigned) {
        m_ioChanged = true;
        m_modified = true;
        FillOutputList();
    }
}

void ConfigDialog::OnAddOutput(wxCommandEvent&) { AddOutput(_("Add Output"), GetIoMapping().FindFreeOutput()); }

void ConfigDialog::OnDuplicateOutput(wxCommandEvent&)
{
    // Passing the selected signal's own number gives that output a further pin. OnOutputSelected
    // enables the button just for a row with a pin whose signal is not full.
    if (m_outputList->selectedSignal)
        AddOutput(_("Add Output"), m_outputList->selectedSignal->number);
}

void ConfigDialog::OnRemoveOutput(wxCommandEvent&)
{
    OutputSignal* s = m_outputList->selectedSignal;
    IoPin* pin = m_outputList->selectedPin;
    if (!s || !pin)
        return;
    // Copied because selectedPin points to the mapping's own pin, which the next call removes.
    // Other pins of the same output stay assigned.
    const IoPin removed = *pin;
    GetIoMapping().RemoveOutputPin(s->number, removed);
    m_ioChanged = true;
    // The selection is dropped before the refill, so the pointers to what was removed are gone and
    // the list does not scroll to the old row.
    m_outputList->selectedRow = -1;
    m_outputList->selectedSignal = nullptr;
    m_outputList->selectedPin = nullptr;
    FillOutputList();
    // Edit, Duplicate and Remove need a selection; button 4, Add, stays enabled.
    for (size_t b : {3u, 5u, 6u})
        m_ioButtons[b]->Disable();
    m_modified = true;
}

void ConfigDialog::EditOutput(wxCommandEvent&)
{
    IoMapping& io = GetIoMapping();
    if (!m_outputList->selectedSignal)
        return;
    const int number = m_outputList->selectedSignal->number;
    // A row without a pin yields a default IoPin, so that an output can be given its first pin
    // here.
    const IoPin saved = m_outputList->selectedPin ? *m_outputList->selectedPin : IoPin();
    IoPin pin = saved;
    OutputSignal* s = io.GetOutputSignal(number);
    if (!s)
        return;
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    m_assignDialog = dialog.get();
    // Everything needed later is read from the signal now, since removing its last pin can delete
    // it. After RemoveOutputPin, `s` must not be used any more.
    const wxString savedDescription = s->name;
    wxString description = savedDescription;
    const bool hasRange = s->HasRange;
    const double minVal = s->MinVal, maxVal = s->MaxVal;
    const int minReg = s->MinReg, maxReg = s->MaxReg;
    const int safety = s->GetSafetyLevel();
    dialog->SetRange(hasRange, minVal, maxVal, minReg, maxReg);
    // Taken out first, so that the old pin is free if the user keeps it. Only this one pin is
    // affected; other pins of the output stay.
    io.RemoveOutputPin(number, saved);
    m_ioChanged = true;
    // The dialog works on `edited`, while `number` keeps the original for restoring and for the
    // safety level.
    int edited = number;
    bool changed = false;
    for (;;) {
        // Cancelled: the saved pin goes back under the original number, with the ranges if the
        // output had them.
        if (!dialog->AddOutput(false, edited, pin, description, safety)) {
            if (hasRange)
                io.AssignAnalogOutput(number, saved, minVal, maxVal, minReg, maxReg, savedDescription);
            else
                io.AssignOutput(number, saved, savedDescription);
            break;
        }
        const bool ok = AssignAnsweredOutput(*dialog, edited, pin, description);
        if (ok) {
            changed = true;
            break;
        }
        Message(_("Output pin assignment not possible"), _("Edit Output"), wxOK);
    }
    // A user output deleted with its last pin gets its safety level back.
    if (OutputSignal* again = io.GetOutputSignal(number))
        again->SafetyLevel = safety;
    m_assignDialog = nullptr;
    dialog.reset();
    // Refilled while selectedRow is still set, so the edited row is brought back into view. Signal
    // and pin are cleared afterwards, since they may point to what the edit replaced.
    FillOutputList();
    m_outputList->selectedSignal = nullptr;
    m_outputList->selectedPin = nullptr;
    for (size_t b : {3u, 5u, 6u})
        m_ioButtons[b]->Disable();
    // A cancelled edit puts the pin back as it was: no change.
    if (changed)
        m_modified = true;
}
