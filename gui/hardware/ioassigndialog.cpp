/*
 * Lets the operator choose the module pin, logic array bit or Modbus register bit for a signal,
 * and shows live input states meanwhile. Each of the three runs sets the mode flags, fills the
 * module list, preselects the current pin, fills the pin list and then shows the dialog; results
 * are handed back after OK. The selected row's kind (1 module, 2 logic array, 3 Modbus device, 0
 * none) decides how the lists are filled and the choice is read. In output mode ticking a box
 * switches the real output, and the earlier states are restored when the run ends or the dialog is
 * destroyed.
 */
#include "gui/hardware/ioassigndialog.h"

#include "config/formatting.h"
#include "config/logging.h"
#include "driver/src/controllerport.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "io/iomapping.h"
#include "io/logicarray.h"
#include "io/modbus.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/gbsizer.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// Kept untranslated here; the places that show it pass it through wxGetTranslation at run time.
const char* const kHint = "Checkboxes show current state of in/output.\nClick on the name to select a pin.";

// A check box whose label stands left of the box.
wxCheckBox* LeftCheck(wxWindow* parent, const wxString& label)
{
    return new wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
}

// Fields start disabled and are enabled by UpdateRangeFields for an analogue signal. The width is
// given in dialog units, so it follows the font.
wxTextCtrl* RangeField(wxWindow* parent)
{
    auto* t = new myTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    t->SetMinSize(wxSize(parent->ConvertDialogToPixels(wxSize(50, -1)).x, -1));
    t->Disable();
    return t;
}

} // namespace

IoAssignDialog::IoAssignDialog(wxWindow* parent, const wxPoint&)
    : wxDialog(parent, wxID_ANY, _("Assign input pin"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_timer(this)
{
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Signal number, type, polarity, description.
    auto* g1 = new wxGridBagSizer(4, 6);
    g1->Add(new wxStaticText(panel, wxID_ANY, _("Signal #")), wxGBPosition(0, 0), wxDefaultSpan,
            wxALIGN_CENTER_VERTICAL);
    m_signal = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                              wxDefaultValidator, "Signal #");
    // The mapping's signal numbers: user signals from 100 up to 2047.
    SetIntValidator(m_signal, 100, IO_SIGNAL_COUNT - 1, nullptr);
    g1->Add(m_signal, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    g1->Add(new wxStaticText(panel, wxID_ANY, _("Type")), wxGBPosition(0, 2), wxDefaultSpan,
            wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    wxArrayString types;
    types.Add(_("digital 0/1"));
    types.Add(_("analog/range"));
    m_type = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, types, 0, wxDefaultValidator, "Type");
    m_type->SetSelection(0);
    g1->Add(m_type, wxGBPosition(0, 3), wxDefaultSpan, wxEXPAND);
    m_activeLow = LeftCheck(panel, _("active Low"));
    m_activeLow->SetToolTip(_("Outputs can not be inverted due to security laws."));
    g1->Add(m_activeLow, wxGBPosition(0, 4), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    g1->Add(new wxStaticText(panel, wxID_ANY, _("Description")), wxGBPosition(1, 0), wxDefaultSpan,
            wxALIGN_CENTER_VERTICAL);
    m_description = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "Description");
    g1->Add(m_description, wxGBPosition(1, 1), wxGBSpan(1, 3), wxEXPAND);
    m_clearedOnEstop = LeftCheck(panel, _("cleared on Estop"));
    // For display only: the box cannot be changed by the operator, and AddOutput sets it from the
    // safety level.
    m_clearedOnEstop->SetValue(true);
    m_clearedOnEstop->Disable();
    g1->Add(m_clearedOnEstop, wxGBPosition(1, 4), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    g1->AddGrowableCol(2);
    top->Add(g1, 0, wxEXPAND | wxALL, 5);

    // The analogue range.
    auto* g2 = new wxFlexGridSizer(2, 5, 4, 6);
    for (int i = 0; i < 4; ++i)
        m_range[i] = RangeField(panel);
    SetFloatValidator(m_range[0], -999999, 999999, nullptr);
    SetFloatValidator(m_range[1], 0, 999999, nullptr);
    // Register limits are those of an unsigned 16-bit word, 0 to 65535.
    SetIntValidator(m_range[2], 0, 65535, nullptr);
    SetIntValidator(m_range[3], 0, 65535, nullptr);
    m_range[0]->SetName("Value Range from");
    m_range[1]->SetName("Value Range to");
    m_range[2]->SetName("Register Range from");
    m_range[3]->SetName("Register Range to");
    g2->Add(new wxStaticText(panel, wxID_ANY, _("Value Range from")), 0, wxALIGN_CENTER_VERTICAL);
    g2->Add(m_range[0]);
    g2->Add(new wxStaticText(panel, wxID_ANY, _("to")), 0, wxALIGN_CENTER_VERTICAL);
    g2->Add(m_range[1]);
    // Fills the fifth column of the first row, so that the register label starts the second row;
    // the hint takes that column there.
    g2->AddSpacer(0);
    g2->Add(new wxStaticText(panel, wxID_ANY, _("Register Range from")), 0, wxALIGN_CENTER_VERTICAL);
    g2->Add(m_range[2]);
    g2->Add(new wxStaticText(panel, wxID_ANY, _("to")), 0, wxALIGN_CENTER_VERTICAL);
    g2->Add(m_range[3]);
    m_hint = new wxStaticText(panel, wxID_ANY, wxGetTranslation(kHint), wxDefaultPosition, wxDefaultSize,
                              wxALIGN_CENTRE_HORIZONTAL);
    g2->Add(m_hint, 0, wxALIGN_CENTER | wxLEFT, 10);
    top->Add(g2, 0, wxEXPAND | wxALL, 5);

    // Module, register and pin lists.
    auto* g3 = new wxFlexGridSizer(2, 3, 2, 6);
    g3->AddGrowableRow(1);
    for (int c = 0; c < 3; ++c)
        g3->AddGrowableCol(c);
    g3->Add(new wxStaticText(panel, wxID_ANY, _("Module")));
    g3->Add(new wxStaticText(panel, wxID_ANY, _("Register")));
    m_pinHeader = new wxStaticText(panel, wxID_ANY, _("Pin"));
    g3->Add(m_pinHeader);
    const wxSize maxSize = panel->ConvertDialogToPixels(wxSize(300, -1));
    m_moduleList = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxLB_SINGLE | wxLB_HSCROLL, wxDefaultValidator, "Module");
    m_moduleList->SetMinSize(panel->ConvertDialogToPixels(wxSize(150, 100)));
    m_moduleList->SetMaxSize(wxSize(maxSize.x, -1));
    m_registerList = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                                   wxDefaultValidator, "Register");
    m_registerList->SetMinSize(panel->ConvertDialogToPixels(wxSize(80, 100)));
    m_registerList->SetMaxSize(wxSize(maxSize.x, -1));
    m_pinList = new wxCheckListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                   wxDefaultValidator, "Pin");
    m_pinList->SetMinSize(panel->ConvertDialogToPixels(wxSize(80, 100)));
    m_pinList->SetMaxSize(wxSize(maxSize.x, -1));
    m_pinList->SetToolTip(wxGetTranslation(kHint));
    g3->Add(m_moduleList, 1, wxEXPAND);
    g3->Add(m_registerList, 1, wxEXPAND);
    g3->Add(m_pinList, 1, wxEXPAND);
    top->Add(g3, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(top);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    outer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(outer);

    m_signal->Bind(wxEVT_TEXT, &IoAssignDialog::OnText, this);
    for (wxTextCtrl* t : m_range)
        t->Bind(wxEVT_TEXT, &IoAssignDialog::OnText, this);
    m_type->Bind(wxEVT_CHOICE, &IoAssignDialog::OnTypeChanged, this);
    m_activeLow->Bind(wxEVT_CHECKBOX, &IoAssignDialog::OnActiveLowChanged, this);
    m_moduleList->Bind(wxEVT_LISTBOX, &IoAssignDialog::OnModuleSelected, this);
    m_registerList->Bind(wxEVT_LISTBOX, &IoAssignDialog::OnRegisterSelected, this);
    m_pinList->Bind(wxEVT_CHECKLISTBOX, &IoAssignDialog::OnPinChecked, this);
    Bind(wxEVT_TIMER, &IoAssignDialog::OnTimer, this, m_timer.GetId());
    // Runs after the range fields and the polarity box exist, since it writes to both.
    UpdateRangeFields();
    // The timer runs for the whole life of the dialog; OnTimer returns early while the dialog is
    // not shown.
    m_timer.Start(TimerMs);
}

IoAssignDialog::~IoAssignDialog()
{
    m_timer.Stop();
    // Covers outputs switched without a completed ShowRun. After a normal run the list is already
    // empty and this does nothing.
    RestoreSwitchedOutputs();
}

// --- range -------------------------------------------------------------------------------

void IoAssignDialog::SetRange(bool hasRange, double minVal, double maxVal, int minReg, int maxReg)
{
    // Set the range before a run: AddInput takes m_analog as it finds it to decide on the polarity
    // box and the pin list. Without a range the members fall back to values 0 to 1 over registers
    // 0 to 1.
    m_analog = hasRange;
    if (hasRange) {
        m_minVal = minVal;
        m_maxVal = maxVal;
        m_minReg = minReg;
        m_maxReg = maxReg;
    } else {
        m_minVal = 0.0;
        m_maxVal = 1.0;
        m_minReg = 0;
        m_maxReg = 1;
    }
    m_type->SetSelection(hasRange ? 1 : 0);
    UpdateRangeFields();
}

void IoAssignDialog::GetRange(double& minVal, double& maxVal, int& minReg, int& maxReg) const
{
    // The members follow the operator's entries only after OK, through ReadRangeFields; after
    // Cancel they still hold what was set before.
    minVal = m_minVal;
    maxVal = m_maxVal;
    minReg = m_minReg;
    maxReg = m_maxReg;
}

void IoAssignDialog::UpdateRangeFields()
{
    // Brings the fields and the polarity box in line with the type and the mode. ChangeValue is
    // used because, unlike SetValue, it sends no text event.
    for (wxTextCtrl* t : m_range)
        t->Enable(m_analog);
    if (!m_outputMode)
        m_activeLow->Enable(!m_analog && !m_registerSelection);
    if (m_analog) {
        m_range[0]->ChangeValue(FormatFixed(m_minVal, 9, true));
        m_range[1]->ChangeValue(FormatFixed(m_maxVal, 9, true));
        m_range[2]->ChangeValue(wxString::Format("%d", m_minReg));
        m_range[3]->ChangeValue(wxString::Format("%d", m_maxReg));
        // An analogue signal has no polarity. The digital choice survives in m_rememberedActiveLow
        // and is shown again when the type turns back.
        m_activeLow->SetValue(false);
    } else {
        // Only the fields get the digital defaults; the members keep the analogue range, which
        // reappears if the type is switched back. On OK the fields are read, so a digital signal
        // returns 0 to 1.
        m_range[0]->ChangeValue("0.0");
        m_range[1]->ChangeValue("1.0");
        m_range[2]->ChangeValue("0");
        m_range[3]->ChangeValue("1");
        if (!m_outputMode && !m_registerSelection)
            m_activeLow->SetValue(m_rememberedActiveLow);
    }
    // Comes last so that an output ends with the box cleared and locked, whichever type is chosen.
    if (m_outputMode) {
        m_activeLow->SetValue(false);
        m_activeLow->Disable();
    }
}

void IoAssignDialog::ReadRangeFields()
{
    m_minVal = FloatFieldValue(m_range[0]);
    m_maxVal = FloatFieldValue(m_range[1]);
    m_minReg = IntFieldValue(m_range[2]);
    m_maxReg = IntFieldValue(m_range[3]);
}

// --- runs ----------------------------------------------------------------------------------

int IoAssignDialog::ShowRun()
{
    // A new run shows live states again, even if the link was lost in the previous one.
    m_liveEnded = false;
    // A set runModal replaces the modal loop, so a run can be driven without an operator.
    const int result = runModal ? runModal(*this) : ShowModal();
    // Whatever the test switched goes back before the caller assigns.
    RestoreSwitchedOutputs();
    return result;
}

int IoAssignDialog::FieldSignal() const
{
    // A locked field stands for the number the caller passed. That number may lie below the
    // validator's lower limit of 100, as signal 1 does.
    if (!m_signal->IsEnabled())
        return m_givenSignal;
    return IntFieldValue(m_signal);
}

bool IoAssignDialog::AddInput(bool isNew, int& signal, IoPin& pin, wxString& description, bool& activeLow)
{
    SetTitle(isNew ? _("Add new input signal") : _("Assign input pin"));
    m_outputMode = false;
    m_registerSelection = false;
    // Needs both mode flags set, because they decide which rows are offered. It also resets the
    // selected row, which PreselectPin sets afterwards.
    FillModuleList();
    m_givenSignal = signal;
    m_signal->ChangeValue(wxString::Format("%d", signal));
    m_signal->Enable(isNew);
    m_description->ChangeValue(description);
    m_description->Enable();
    // The wish is remembered even for an analogue signal, whose box shows it as off.
    m_rememberedActiveLow = activeLow;
    m_activeLow->SetValue(activeLow && !m_analog);
    m_activeLow->Enable(!m_analog);
    m_clearedOnEstop->Hide();
    // Decided from the signal as passed in; OnModuleSelected uses it to advise against extension
    // modules.
    m_latencyCritical = IsHomeOrProbeInput(signal);
    PreselectPin(pin);
    // For signal 1 both the module and the pin list are locked, so its assignment can be viewed
    // but not changed here.
    m_estop = signal == 1;
    // Depends on the kind that PreselectPin has just found, so it cannot be set earlier.
    m_alwaysRow = !m_estop && m_kind == 1;
    m_moduleList->Enable(!m_estop);
    m_pinList->Enable(!m_estop && !m_analog);
    // Reads the polarity box and m_alwaysRow, so it follows their setup.
    FillInputPins();
    Layout();

    // After Cancel, or with no module row selected, the caller's variables stay untouched.
    if (ShowRun() != wxID_OK || m_selectedRow < 0)
        return false;
    signal = FieldSignal();
    switch (m_kind) {
    case 1:
        // The highlighted row decides. If none is highlighted, m_chosenPin stays as it was, so the
        // preselected or last ticked pin counts.
        GetChosenPin();
        if (IoModuleBase* m = SelectedModule())
            pin = ioassign::ModulePin(*m, m_chosenPin);
        break;
    case 2:
        GetChosenPin();
        pin = IoPin(IoPin::KindNet, m_chosenPin, 0, 0, 0);
        break;
    case 3:
        // For a register the row index is itself the bit number; no pin table is involved.
        if (m_pinList->GetSelection() != wxNOT_FOUND)
            m_chosenBit = m_pinList->GetSelection();
        if (ModbusDevice* d = SelectedDevice())
            pin = ioassign::RegisterPin(d->GetAddress(), m_chosenRegister, m_chosenBit);
        break;
    default:
        break;
    }
    description = m_description->GetValue();
    activeLow = m_activeLow->GetValue();
    ReadRangeFields();
    return true;
}

bool IoAssignDialog::AddOutput(bool isNew, int& signal, IoPin& pin, wxString& description, int safetyLevel)
{
    SetTitle(isNew ? _("Add new output signal") : _("Assign output pin"));
    m_outputMode = true;
    m_registerSelection = false;
    FillModuleList();
    m_givenSignal = signal;
    m_signal->ChangeValue(wxString::Format("%d", signal));
    // Only a new user signal can be renumbered; a new output outside that range keeps the number
    // given.
    m_signal->Enable(isNew && IsUserSignal(signal));
    m_description->ChangeValue(description);
    m_description->Enable();
    m_activeLow->SetValue(false);
    m_activeLow->Disable();
    m_clearedOnEstop->Show();
    // Bit 0 of the level means the output is kept: levels 0 and 2 tick the box, 1 and 3 do not.
    m_clearedOnEstop->SetValue((safetyLevel & 1) == 0);
    m_alwaysRow = false;
    m_latencyCritical = false;
    m_estop = false;
    m_moduleList->Enable();
    m_pinList->Enable();
    PreselectPin(pin);
    FillOutputPins();
    Layout();

    if (ShowRun() != wxID_OK || m_selectedRow < 0)
        return false;
    signal = FieldSignal();
    // There is no case for the logic array, so with kind 2 the pin stays as passed. The polarity
    // is not returned either, since outputs are not inverted.
    switch (m_kind) {
    case 1:
        GetChosenPin();
        if (IoModuleBase* m = SelectedModule())
            pin = ioassign::ModulePin(*m, m_chosenPin);
        break;
    case 3:
        if (m_pinList->GetSelection() != wxNOT_FOUND)
            m_chosenBit = m_pinList->GetSelection();
        if (ModbusDevice* d = SelectedDevice())
            pin = ioassign::RegisterPin(d->GetAddress(), m_chosenRegister, m_chosenBit);
        break;
    default:
        break;
    }
    description = m_description->GetValue();
    ReadRangeFields();
    return true;
}

bool IoAssignDialog::SelectModbusRegister(ModbusRegister*& reg)
{
    SetTitle(_("Select MODBUS register"));
    m_outputMode = false;
    m_registerSelection = true;
    FillModuleList();
    m_signal->Disable();
    m_description->Disable();
    m_activeLow->SetValue(false);
    m_activeLow->Disable();
    m_clearedOnEstop->SetValue(false);
    m_pinList->Disable();
    m_alwaysRow = false;
    m_latencyCritical = false;
    m_estop = false;
    m_moduleList->Enable();
    {
        Modbus& modbus = GetModbus();
        // Guards the reading of the register's addresses. The block ends the lock before the
        // dialog runs, so it is not held while the operator chooses.
        auto lock = modbus.Lock();
        PreselectPin(reg ? IoPin(IoPin::KindModbus, 0, reg->GetDeviceAddress(), reg->GetAddress(), 0) : IoPin());
    }
    FillInputPins();
    Layout();

    // Selecting a logic array or module row is no answer here, so it counts like Cancel and leaves
    // the caller's register alone.
    if (ShowRun() != wxID_OK || m_selectedRow < 0 || m_kind != 3)
        return false;
    ModbusDevice* d = SelectedDevice();
    if (!d)
        return false;
    // The register is looked up by device and register address after the run. If the lookup finds
    // none, the caller's pointer becomes null and the result is false.
    reg = GetModbus().FindRegister(MakeModbusKey(d->GetAddress(), m_chosenRegister, false));
    return reg != nullptr;
}

// --- lists ---------------------------------------------------------------------------------

IoModuleBase* IoAssignDialog::SelectedModule() const
{
    if (m_selectedRow < 0 || m_selectedRow >= int(m_moduleRows.size()))
        return nullptr;
    IoModuleBase* module = m_moduleRows[size_t(m_selectedRow)].module;
    // Only a module that is still in the list (the list may have been
    // opened again meanwhile).
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    // Compares addresses without following the stored pointer, which may be out of date. Rows
    // without a module end the loop at once and give null.
    for (IoModule* m = io.GetMainModule(); module && m; m = io.GetNextModule(m))
        if (m == module)
            return module;
    return nullptr;
}

ModbusDevice* IoAssignDialog::SelectedDevice() const
{
    if (m_selectedRow < 0 || m_selectedRow >= int(m_moduleRows.size()))
        return nullptr;
    return m_moduleRows[size_t(m_selectedRow)].device;
}

void IoAssignDialog::FillModuleList()
{
    m_moduleList->Clear();
    // The rows stand in the same order as the list box entries, so a list index is also an index
    // into m_moduleRows.
    m_moduleRows = ioassign::ModuleRows(GetIoMapping(), GetLogicArray(), GetModbus(), m_outputMode,
                                        m_registerSelection);
    for (const ioassign::ModuleRow& row : m_moduleRows)
        m_moduleList->Append(row.text);
    m_selectedRow = -1;
}

void IoAssignDialog::PreselectPin(const IoPin& pin)
{
    m_chosenPin = 0;
    m_kind = 0;
    if (pin.IsNetBit()) {
        // The row is found by its translated text, so that text must match the one the module rows
        // were built with. If it is missing, no row is selected and no pins are listed.
        const int row = m_moduleList->FindString(_("Internal logic array"), true);
        m_moduleList->SetSelection(row);
        m_chosenPin = pin.GetNetNumber();
        m_kind = 2;
    } else if (pin.IsModulePin()) {
        IoMapping& io = GetIoMapping();
        // Held over the search and the use of the module found, so the mapping cannot change in
        // between.
        auto lock = io.Lock();
        if (IoModuleBase* m = io.FindModuleOfPin(pin.GetPinNumber())) {
            for (size_t i = 0; i < m_moduleRows.size(); ++i)
                if (m_moduleRows[i].module == m) {
                    m_moduleList->SetSelection(int(i));
                    break;
                }
            // Turns the mapping-wide number into one relative to the module: with a first pin of
            // 32, pin 37 becomes 5. ModulePin takes the relative number on the way back.
            m_chosenPin = pin.GetPinNumber() - m->GetFirstPin();
            m_kind = 1;
        }
    } else if (pin.IsModbusRegister()) {
        for (size_t i = 0; i < m_moduleRows.size(); ++i)
            if (m_moduleRows[i].device && m_moduleRows[i].device->GetAddress() == pin.GetDevice())
                m_moduleList->SetSelection(int(i));
        // Set even when no row matches the device; the selected row is then -1 and the run returns
        // false unless the operator picks one.
        m_kind = 3;
        m_chosenBit = pin.GetBit();
        m_chosenRegister = pin.GetRegister();
    }
    const int sel = m_moduleList->GetSelection();
    m_selectedRow = sel == wxNOT_FOUND ? -1 : sel;
}

void IoAssignDialog::ShowPins(const ioassign::PinRows& pins)
{
    m_pinRows.clear();
    for (const ioassign::PinRow& row : pins.rows) {
        const int n = m_pinList->Append(row.text);
        m_pinList->Check(n, row.checked);
        // One number is stored per appended row, which lets GetChosenPin turn a list index into a
        // pin. The list must have been emptied by StartPinFill first.
        m_pinRows.push_back(row.number);
    }
    if (pins.highlight >= 0)
        m_pinList->SetSelection(pins.highlight);
    if (!pins.header.empty())
        m_pinHeader->SetLabel(pins.header);
}

const ioassign::ModuleRow* IoAssignDialog::StartPinFill()
{
    // Lists and their tables are cleared together, since an index into one is used for the other.
    m_pinList->Clear();
    m_registerList->Clear();
    m_pinRows.clear();
    m_registerRows.clear();
    m_hint->SetLabel(wxGetTranslation(kHint));
    if (m_selectedRow < 0 || m_selectedRow >= int(m_moduleRows.size()))
        return nullptr;
    const ioassign::ModuleRow& row = m_moduleRows[size_t(m_selectedRow)];
    // Null tells the callers to leave the lists empty, while the hint says why.
    if (row.closedModule) {
        // A module that is not open has no pins to offer.
        m_pinHeader->SetLabel(_("Pin"));
        m_hint->SetLabel(_("This module is not connected.\nIt offers no pins."));
        return nullptr;
    }
    // Points into m_moduleRows and is good until FillModuleList builds the rows anew.
    return &row;
}

void IoAssignDialog::ShowDeviceRegisters(const ModbusDevice& device, bool writeRegisters)
{
    Modbus& modbus = GetModbus();
    // Held while the registers are read and listed, so the set cannot change halfway.
    auto lock = modbus.Lock();
    const ioassign::RegisterRows regs = ioassign::DeviceRegisters(modbus, device, writeRegisters, m_chosenRegister);
    // Keeps the registers in list order, so that OnRegisterSelected can go from a row to its
    // address.
    m_registerRows = regs.registers;
    for (const wxString& t : regs.texts)
        m_registerList->Append(t);
    if (regs.highlight >= 0)
        m_registerList->SetSelection(regs.highlight);
    ShowPins(ioassign::BitRows(m_chosenBit));
    // The bits are no pins of a module: no number table behind them.
    m_pinRows.clear();
}

void IoAssignDialog::FillInputPins()
{
    const ioassign::ModuleRow* row = StartPinFill();
    if (!row)
        return;
    if (m_kind == 1 && row->module) {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        // The signal number, the always row and the polarity all shape the list, so it is filled
        // again after a module change.
        ShowPins(ioassign::InputPins(*row->module, FieldSignal(), m_alwaysRow, m_activeLow->GetValue(), m_chosenPin));
    } else if (m_kind == 2) {
        ShowPins(ioassign::NetRows(GetLogicArray(), m_chosenPin));
    } else if (m_kind == 3 && row->device) {
        ShowDeviceRegisters(*row->device, false);
    }
    // Ticks here stand for live states, so they start cleared and the next timer tick sets them.
    // Logic array and register rows have no module behind them and stay unticked.
    for (unsigned i = 0; i < m_pinList->GetCount(); ++i)
        m_pinList->Check(i, false);
}

void IoAssignDialog::FillOutputPins()
{
    const ioassign::ModuleRow* row = StartPinFill();
    if (!row)
        return;
    if (m_kind == 1 && row->module) {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        // Unlike for inputs, the ticks set from the rows are kept: they show the outputs' states,
        // and the timer does not refresh them in output mode.
        ShowPins(ioassign::OutputPins(*row->module, FieldSignal(), m_chosenPin));
    } else if (m_kind == 3 && row->device) {
        ShowDeviceRegisters(*row->device, true);
    }
}

bool IoAssignDialog::GetChosenPin()
{
    const int sel = m_pinList->GetSelection();
    // Register bits have an empty number table, so for them this returns false and leaves
    // m_chosenPin alone.
    if (sel == wxNOT_FOUND || sel >= int(m_pinRows.size()))
        return false;
    m_chosenPin = m_pinRows[size_t(sel)];
    return true;
}

wxString IoAssignDialog::AlwaysText() const { return ioassign::AlwaysText(m_activeLow->GetValue()); }

void IoAssignDialog::Tell(const wxString& text, const wxString& caption)
{
    if (tell)
        tell(text, caption);
    else
        wxMessageBox(text, caption, wxOK | wxCENTRE, nullptr);
}

// --- handlers --------------------------------------------------------------------------------

void IoAssignDialog::OnText(wxCommandEvent& event) { event.Skip(); }

void IoAssignDialog::OnTypeChanged(wxCommandEvent&)
{
    const bool analog = m_type->GetSelection() > 0;
    // The polarity of the digital input is what the box shows before the
    // type turns analogue; it comes back when the type turns digital.
    if (analog && !m_analog && !m_outputMode && !m_registerSelection)
        m_rememberedActiveLow = m_activeLow->GetValue();
    m_analog = analog;
    // Must follow the reading of the polarity box above, because it clears the box for an analogue
    // signal.
    UpdateRangeFields();
}

void IoAssignDialog::OnActiveLowChanged(wxCommandEvent&)
{
    if (!m_analog)
        m_rememberedActiveLow = m_activeLow->GetValue();
    // Row 0 is the always row, whose text depends on the polarity. The ticks of the other rows
    // follow at the next timer tick.
    if (m_alwaysRow && m_pinList->GetCount() > 0)
        m_pinList->SetString(0, AlwaysText());
}

void IoAssignDialog::OnModuleSelected(wxCommandEvent&)
{
    const int sel = m_moduleList->GetSelection();
    if (sel == wxNOT_FOUND || sel >= int(m_moduleRows.size())) {
        m_selectedRow = -1;
        return;
    }
    const ioassign::ModuleRow& row = m_moduleRows[size_t(sel)];
    // A row with no module, device or closed module is the logic array. A closed module gets kind
    // 0, so it yields no pin.
    m_kind = row.module ? 1 : row.device ? 3 : row.closedModule ? 0 : 2;
    // The old number was relative to the previous module and would mean a different pin on this
    // one.
    m_chosenPin = 0;
    m_selectedRow = sel;
    if (m_outputMode) {
        FillOutputPins();
        return;
    }
    // Worked out again because the number of a new signal may have been edited since the dialog
    // opened.
    m_estop = FieldSignal() == 1;
    m_alwaysRow = !m_estop && m_kind == 1;
    FillInputPins();
    // Row 0 is taken as the main module. The message is advice only: the pins are already listed
    // and the choice stands.
    if (sel != 0 && m_latencyCritical)
        Tell(_("It is recommended to connect home switches and\nmeasurement probes to the main module to "
               "ensure\nminimum latency. Using extension modules for this\nsignals can result in imprecise "
               "measuremnts due\nto network transmission delays."),
             _("Assign input pin"));
}

void IoAssignDialog::OnRegisterSelected(wxCommandEvent&)
{
    const int sel = m_registerList->GetSelection();
    // The address is kept rather than the row, as the pin is built from it after OK.
    if (m_kind == 3 && sel != wxNOT_FOUND && sel < int(m_registerRows.size()))
        m_chosenRegister = m_registerRows[size_t(sel)]->GetAddress();
}

void IoAssignDialog::OnPinChecked(wxCommandEvent& event)
{
    // The list box has already changed the tick when this event arrives, so IsChecked below gives
    // the wanted state.
    const int row = event.GetInt();
    if (row < 0 || row >= int(m_pinList->GetCount()))
        return;
    // A tick on a register row just picks the bit; nothing is written to the device.
    if (m_kind == 3) {
        m_chosenBit = row;
        return;
    }
    if (row < int(m_pinRows.size()))
        m_chosenPin = m_pinRows[size_t(row)];
    // Input boxes are a display, so a click brings the hint instead of a change, and the next
    // timer tick shows the real state again.
    if (!m_outputMode) {
        Tell(wxGetTranslation(kHint), wxGetTranslation(wxMessageBoxCaptionStr));
        return;
    }
    IoModuleBase* module = SelectedModule();
    if (!module || m_chosenPin == 0 || row >= int(m_pinRows.size()))
        return;
    // The position in the 32-bit output word; a pin outside 0 to 31 cannot be switched from here.
    const int bit = module->OutputBit(m_chosenPin);
    if (bit < 0 || bit >= 32)
        return;
    const bool on = m_pinList->IsChecked(row);
    // Read before the word is changed below. With a word of 5 and bit 2, the shift gives 1, so the
    // output was on.
    const bool before = ((module->GetOutputWord() >> bit) & 1u) != 0;
    ControllerPort& port = GetIoMapping().GetControllerPort();
    // The tests run in order, so the driver is asked to switch only on an open module with a good
    // link.
    if (!module->IsOpen() || port.IsConnectionBad(module->GetHandle()) ||
        !port.UBufOutput(module->GetHandle(), uint8_t(bit), on ? 1 : 0)) {
        // Not switched: the box shows the output as it is.
        m_pinList->Check(row, before);
        LogMessage(0x80, "I/O assignment: output bit %d of module %u not switched", bit, module->GetHandle());
        return;
    }
    // The module's word changes only after the driver has accepted the switch, which keeps the two
    // in step.
    module->SetOutputBit(bit, on);
    bool known = false;
    // Only the state before the first click is kept. An output that was off and is ticked,
    // unticked and ticked again goes back to off.
    for (const Switched& s : m_switched)
        if (s.module == module && s.bit == bit)
            known = true;
    if (!known)
        m_switched.push_back({module, bit, before});
}

void IoAssignDialog::RestoreSwitchedOutputs()
{
    if (m_switched.empty())
        return;
    ControllerPort& port = GetIoMapping().GetControllerPort();
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    for (const Switched& s : m_switched) {
        // Only a module that is still in the list is touched.
        bool present = false;
        for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m))
            if (m == s.module)
                present = true;
        if (!present)
            continue;
        // The stored word is put back even if the module is closed or its link is bad; the driver
        // is called only when it can be reached.
        s.module->SetOutputBit(s.bit, s.before);
        if (s.module->IsOpen() && !port.IsConnectionBad(s.module->GetHandle()))
            port.UBufOutput(s.module->GetHandle(), uint8_t(s.bit), s.before ? 1 : 0);
    }
    // Emptied so that a second call, such as the one from the destructor, does not switch anything
    // again.
    m_switched.clear();
}

bool IoAssignDialog::CheckLink(IoModuleBase* module)
{
    // Once lost, the live display stays off until the next run, even if the link recovers, so the
    // message appears once.
    if (m_liveEnded)
        return false;
    // A link that is failing, or a module the driver no longer holds as
    // connected (given up, or closed after the loss), shows no states.
    ControllerPort& port = GetIoMapping().GetControllerPort();
    // Filled but not used: the call serves to learn whether the driver still answers for this
    // module. OnTimer reads the states from the module itself.
    uint32_t word = 0;
    if (module->IsOpen() && !port.IsConnectionBad(module->GetHandle()) && port.GetInputs(module->GetHandle(), &word))
        return true;
    // Set before the message is shown: the timer goes on while the message box is open, and its
    // ticks must return above instead of opening another box.
    m_liveEnded = true;
    for (unsigned i = 0; i < m_pinList->GetCount(); ++i)
        m_pinList->Check(i, false);
    m_hint->SetLabel(_("The module does not answer any more.\nIts states are not shown."));
    LogMessage(0x80, "I/O assignment: module %u stopped answering", module->GetHandle());
    Tell(_("The module does not answer any more. The live display of its in- and outputs ends."),
         GetTitle());
    return false;
}

void IoAssignDialog::OnTimer(wxTimerEvent&)
{
    IoModuleBase* module = SelectedModule();
    if (!module || !IsShown())
        return;
    // In output mode the tick only watches the link, since the boxes there belong to the operator.
    if (!CheckLink(module) || m_outputMode)
        return;
    const bool inverted = m_activeLow->GetValue();
    const uint32_t word = module->GetInputWord();
    for (unsigned i = 0; i < m_pinList->GetCount(); ++i) {
        // The always row and rows without a pin number count as an input that reads 0, so they are
        // ticked exactly when active low is chosen.
        bool on = inverted;
        if (!(m_alwaysRow && i == 0) && i < m_pinRows.size()) {
            const int bit = module->InputBit(m_pinRows[i]);
            const bool set = bit >= 0 && bit < 32 && ((word >> bit) & 1u) != 0;
            // With word 4 and a pin on bit 2 the input is set: the box is ticked normally and
            // cleared when active low. A pin without a valid bit reads as 0.
            on = set != inverted;
        }
        // Boxes already showing the right state are left alone, which spares redrawing them on
        // each tick.
        if (m_pinList->IsChecked(i) != on)
            m_pinList->Check(i, on);
    }
}

// --- test access ----------------------------------------------------------------------------

void IoAssignDialog::SelectModuleRow(int row)
{
    // SetSelection sends no event, so the handler is called directly with an event made to match.
    m_moduleList->SetSelection(row);
    wxCommandEvent ev(wxEVT_LISTBOX, m_moduleList->GetId());
    ev.SetEventObject(m_moduleList);
    ev.SetInt(row);
    OnModuleSelected(ev);
}

void IoAssignDialog::SelectRegisterRow(int row)
{
    m_registerList->SetSelection(row);
    wxCommandEvent ev(wxEVT_LISTBOX, m_registerList->GetId());
    ev.SetEventObject(m_registerList);
    ev.SetInt(row);
    OnRegisterSelected(ev);
}

// Highlights without ticking and without calling a handler; GetChosenPin reads this highlight
// after OK.
void IoAssignDialog::HighlightPinRow(int row) { m_pinList->SetSelection(row); }

void IoAssignDialog::ClickPinBox(int row)
{
    // The tick is changed first, as a real click does, because OnPinChecked takes the wanted state
    // from the box.
    m_pinList->Check(row, !m_pinList->IsChecked(row));
    wxCommandEvent ev(wxEVT_CHECKLISTBOX, m_pinList->GetId());
    ev.SetEventObject(m_pinList);
    ev.SetInt(row);
    OnPinChecked(ev);
}
