/*
 * Lets the operator choose the controller modules and puts the choice into force. The constructor
 * fills the connected list from the I/O mapping, scans the network and remembers the primary
 * controller as it was at opening. The button handlers change m_lists, and the controls are then
 * redrawn from it. ShowAndApply runs the dialog, writes the parameters, rebuilds the modules in
 * the mapping and opens them. A different primary controller must pass the emergency-stop test
 * before the choice is kept; otherwise the former configuration is brought back.
 */
#include "gui/hardware/hardwaredialog.h"

#include "gui/hardware/testferrixdialog.h"
#include "gui/hardware/testzilmo3dialog.h"
#include "gui/hardware/testzilmo4dialog.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/configfiles.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/driver/VantuUpdate.h"
#include "gui/hardware/estopoverride.h"
#include "gui/state/guiparameters.h"
#include "gui/widgets/singleline.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/standardpins.h"
#include "machine/generalparams.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/richmsgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/statbox.h>

#include <cstring>

namespace {
// A module in this state can be used as it is, while OnIdentify and OnTest first open one whose
// state is 0.
const int kStateConnected = 1;
// Used for a configured module that gives no description, as there is then no handle to ask the
// driver about.
const int kStateDown = -2;
} // namespace

HardwareDialog::HardwareDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Select Controller Hardware"), pos, size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      m_identifyTimer(this)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);
    grid->AddGrowableRow(1);

    auto* detectedBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Detected Hardware (not used)"));
    m_detectedList = new wxListBox(detectedBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                                   nullptr, wxLB_SINGLE);
    m_detectedList->SetMinSize(panel->ConvertDialogToPixels(wxSize(160, 80)));
    detectedBox->Add(m_detectedList, 1, wxALL | wxEXPAND, 5);
    m_status = new wxStaticText(detectedBox->GetStaticBox(), wxID_ANY, wxEmptyString);
    detectedBox->Add(m_status, 0, wxALL | wxEXPAND, 5);
    grid->Add(detectedBox, 1, wxALL | wxEXPAND, 5);

    auto* upperButtons = new wxBoxSizer(wxVERTICAL);
    auto addButton = [&](wxBoxSizer* column, const wxString& label) {
        auto* b = new wxButton(panel, wxID_ANY, label);
        column->Add(b, 0, wxALL | wxEXPAND, 5);
        return b;
    };
    m_scan = addButton(upperButtons, _("Scan Network"));
    m_identify = addButton(upperButtons, _("Identify"));
    m_test = addButton(upperButtons, _("Test"));
    m_update = addButton(upperButtons, _("Update"));
    m_rename = addButton(upperButtons, _("Rename"));
    m_connect = addButton(upperButtons, _("Connect"));
    grid->Add(upperButtons, 0, wxALL, 5);

    auto* connectedBox = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Connected Hardware (in use)"));
    m_connectedList = new wxListBox(connectedBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                                    nullptr, wxLB_SINGLE);
    m_connectedList->SetMinSize(panel->ConvertDialogToPixels(wxSize(160, 80)));
    connectedBox->Add(m_connectedList, 1, wxALL | wxEXPAND, 5);
    grid->Add(connectedBox, 1, wxALL | wxEXPAND, 5);

    auto* lowerButtons = new wxBoxSizer(wxVERTICAL);
    m_up = addButton(lowerButtons, _("Up"));
    m_down = addButton(lowerButtons, _("Down"));
    m_disconnect = addButton(lowerButtons, _("Disconnect"));
    m_demo = new wxCheckBox(panel, wxID_ANY, _("Demo mode"));
    lowerButtons->Add(m_demo, 0, wxALL, 5);
    grid->Add(lowerButtons, 0, wxALL, 5);
    panel->SetSizer(grid);
    top->Add(panel, 1, wxEXPAND);

    auto* buttons = MakeOkCancelButtons(this, _("Save"));
    top->Add(buttons, 0, wxALL | wxEXPAND, 5);
    SetSizerAndFit(top);

    // These buttons act on a selected row and nothing is selected yet. "Scan Network" needs no row
    // and stays enabled.
    for (wxButton* b : {m_identify, m_test, m_update, m_rename, m_connect, m_up, m_down, m_disconnect})
        b->Disable();
    m_demo->SetValue(true);
    m_demo->Disable();

    m_detectedList->Bind(wxEVT_LISTBOX, &HardwareDialog::OnDetectedSelected, this);
    m_connectedList->Bind(wxEVT_LISTBOX, &HardwareDialog::OnConnectedSelected, this);
    m_scan->Bind(wxEVT_BUTTON, &HardwareDialog::OnScanNetwork, this);
    m_identify->Bind(wxEVT_BUTTON, &HardwareDialog::OnIdentify, this);
    m_test->Bind(wxEVT_BUTTON, &HardwareDialog::OnTest, this);
    m_update->Bind(wxEVT_BUTTON, &HardwareDialog::OnUpdate, this);
    m_rename->Bind(wxEVT_BUTTON, &HardwareDialog::OnRename, this);
    m_connect->Bind(wxEVT_BUTTON, &HardwareDialog::OnConnect, this);
    m_up->Bind(wxEVT_BUTTON, &HardwareDialog::OnUp, this);
    m_down->Bind(wxEVT_BUTTON, &HardwareDialog::OnDown, this);
    m_disconnect->Bind(wxEVT_BUTTON, &HardwareDialog::OnDisconnect, this);
    Bind(wxEVT_TIMER, &HardwareDialog::OnIdentifyTimer, this);
    // The operator's choice is only remembered; "Save" reads it.
    m_demo->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_lists.demoChecked = m_demo->GetValue(); });

    // Opening steps.
    m_lists.valid = false;
    FillConnectedList();
    ScanNetwork();
    // The values at opening are what "Save" is measured against: the address decides whether a
    // test is needed, the product code whether the type warning appears, and m_validAtOpen whether
    // RestoreConfiguration has modules to read back.
    m_validAtOpen = m_lists.valid;
    m_controllerChanged = false;
    // Row 0 is the primary controller, so the list must have a row before its record is read.
    if (!m_lists.connected.empty() && m_lists.valid) {
        m_primaryAtOpen = MacAddress(m_lists.connected[0].record.mac);
        m_productCodeAtOpen = IoModule::CheckFirmware(m_lists.connected[0].record);
    }
    m_newProductCode = 0;
}

HardwareDialog::~HardwareDialog() { m_identifyTimer.Stop(); }

// The search goes by the visible label, which is translated, so a caller has to pass the text in
// the current language. The result is null when no button carries it.
wxButton* HardwareDialog::GetButton(const wxString& label) const
{
    for (wxButton* b : {m_scan, m_identify, m_test, m_update, m_rename, m_connect, m_up, m_down, m_disconnect})
        if (b->GetLabel() == label)
            return b;
    return nullptr;
}

// Copies m_lists into the controls and never the other way round, so a change made in a control
// must be stored in m_lists before this runs.
void HardwareDialog::ShowLists()
{
    auto fill = [](wxListBox* box, const std::vector<ModuleRow>& rows, int selection) {
        wxArrayString texts;
        for (const ModuleRow& r : rows)
            texts.Add(r.text);
        box->Set(texts);
        // Set() replaces the items and drops the selection, so it is put back here. An index
        // outside the rows, such as -1, leaves the list without a selection.
        if (selection >= 0 && selection < int(rows.size()))
            box->SetSelection(selection);
    };
    fill(m_detectedList, m_lists.detected, m_lists.detectedSel);
    fill(m_connectedList, m_lists.connected, m_lists.connectedSel);
    m_detectedList->Enable(!m_lists.HasPlaceholder());
    m_demo->Enable(m_lists.demoEnabled);
    // This overwrites the box with the remembered choice. The handlers that change the lists
    // therefore store the box in demoChecked first.
    m_demo->SetValue(m_lists.demoChecked);
}

void HardwareDialog::UpdateButtons()
{
    // The demo box is worked out first because ShowLists displays its result.
    m_lists.UpdateDemoBox();
    EnableButtons();
    ShowLists();
}

// The decision lies in m_lists.Buttons(). The scan button is not part of it, so no selection can
// disable it.
void HardwareDialog::EnableButtons()
{
    const HardwareButtons b = m_lists.Buttons();
    m_identify->Enable(b.identify);
    m_connect->Enable(b.connect);
    m_update->Enable(b.update);
    m_test->Enable(b.test);
    m_up->Enable(b.up);
    m_down->Enable(b.down);
    m_disconnect->Enable(b.disconnect);
    m_rename->Enable(b.rename);
}

// Rebuilds the rows from the modules of the mapping, main module first. The order matters because
// ShowAndApply takes row 0 as the primary controller.
void HardwareDialog::FillConnectedList()
{
    m_lists.connected.clear();
    m_lists.connectedSel = -1;
    m_lists.valid = true;
    IoMapping& mapping = GetIoMapping();
    for (IoModule* m = mapping.GetMainModule(); m; m = mapping.GetNextModule(m)) {
        ModuleDescription record;
        int state = kStateDown;
        wxString required = "?";
        int code = PRODUCT_UNKNOWN;
        if (m->GetDescription(record)) {
            state = GetQuorvDriver().GetModuleState(record.handle);
            code = IoModule::ClassifyProduct(record, &required);
        } else {
            // A configured module without a description still gets a row with its stored address,
            // so that "Save" does not drop it from the configuration. The record is started afresh
            // so that nothing from the failed call stays in it.
            record = ModuleDescription();
            strncpy(record.product, _("unknown module").utf8_str().data(), sizeof record.product - 1);
            m->address.CopyTo(record.mac);
        }
        // A module with obsolete firmware is closed, reported and left out of the list. As "Save"
        // rebuilds the mapping from the listed rows, it then drops out of the configuration too.
        if (code == PRODUCT_OLD_FIRMWARE) {
            if (record.handle)
                GetQuorvDriver().CloseModule(record.handle);
            Tell(wxString::Format(_("This module has an obsolete Firmware version\nPlease perform an update, "
                                    "first.\nRequired version: %s\nCurrent version: %s"),
                                  required, wxString::FromUTF8(record.software)),
                 HardwareLists::ModuleText(record));
            continue;
        }
        m_lists.connected.push_back(HardwareLists::ConfiguredRow(record, state));
    }
    m_lists.UpdateDemoMode();
    // The refill has ended the selection (connectedSel is -1), so the buttons for a connected row
    // have nothing to act on.
    for (wxButton* b : {m_disconnect, m_up, m_down})
        b->Disable();
    ShowLists();
}

// The constructor calls this as well as the scan button. A result of 0 shows only in the status
// line here; the longer help text comes from OnScanNetwork.
int HardwareDialog::ScanNetwork()
{
    wxBusyCursor busy;
    for (wxButton* b : {m_connect, m_identify, m_update, m_test, m_rename})
        b->Disable();
    QuorvDriver& driver = GetQuorvDriver();
    std::vector<ModuleRow> found;
    // Handle 0 ends the enumeration. A module that gives no information is skipped and the scan
    // goes on with the next one.
    for (uint32_t h = driver.ScanFirst(); h; h = driver.ScanNext(h)) {
        ModuleRow row;
        if (!driver.GetModuleInfo(h, &row.record, sizeof row.record))
            continue;
        // This is the state at the time of the scan. OnIdentify and OnTest later decide by it
        // whether the module has to be opened first.
        row.state = driver.GetModuleState(h);
        row.text = HardwareLists::ModuleText(row.record);
        found.push_back(row);
    }
    const int count = m_lists.SetScanResult(found);
    // The scan ends the selection of a detected row: the buttons follow.
    EnableButtons();
    if (count == 0)
        m_status->SetLabel(_("No hardware found,\nProgram will run in DEMO mode."));
    else if (count == 1)
        m_status->SetLabel(_("1 module found"));
    else
        m_status->SetLabel(wxString::Format(_("%d modules found"), count));
    ShowLists();
    Layout();
    return count;
}

void HardwareDialog::OnScanNetwork(wxCommandEvent&)
{
    if (ScanNetwork() == 0)
        ShowNetworkProblem(
            _("No devices found. If you are sure that hardware modules are powered and\nconnected please also "
              "check:\n1. Is the right type of cable used? (crossover cable required if and only\n  if no "
              "switch/hub is used and the PC doesn't support auto-crossover)\n2. Is an anti-virus software "
              "installed? We strongly recommend NOT to use\n  any virus protection software because it often "
              "blocks network\n  communication and seriously degrades system performance.\n3. Is the correct "
              "driver for the network interface installed, activated and \n  NOT in power-down/standby mode? "
              "(green LED at the RJ45-socket stays off)"),
            _("Network problem"));
}

void HardwareDialog::OnDetectedSelected(wxCommandEvent&)
{
    m_lists.demoChecked = m_demo->GetValue();
    m_lists.SelectDetected(m_detectedList->GetSelection());
    // Only one list shows a selected row at a time, so it is clear which row the buttons mean.
    // SetSelection from code sends no event, so this handler and OnConnectedSelected do not
    // trigger each other.
    m_connectedList->SetSelection(wxNOT_FOUND);
    UpdateButtons();
}

void HardwareDialog::OnConnectedSelected(wxCommandEvent&)
{
    m_lists.demoChecked = m_demo->GetValue();
    m_lists.SelectConnected(m_connectedList->GetSelection());
    m_detectedList->SetSelection(wxNOT_FOUND);
    UpdateButtons();
}

void HardwareDialog::OnIdentify(wxCommandEvent&)
{
    if (m_lists.detectedSel < 0)
        return;
    // Works on a copy, so the newer details read below appear in the message but do not change the
    // row in the list.
    ModuleRow row = m_lists.detected[size_t(m_lists.detectedSel)];
    QuorvDriver& driver = GetQuorvDriver();
    // What the module answered last, which may be newer than the scan.
    ModuleDescription now;
    if (driver.GetModuleInfo(row.record.handle, &now, sizeof now))
        row.record = now;
    bool opened = false;
    if (row.state == 0)
        opened = driver.OpenModule(row.record.handle, 0);
    // A module in state 0 blinks only if OpenModule succeeds. One that is already connected blinks
    // too, but `opened` stays false for it, so it is not closed at the end.
    const bool blinking = opened || row.state == kStateConnected;
    wxString text = wxString::Format(_("Name: %s\nHardware: %s\nSoftware: %s\nMAC No: %s"),
                                     wxString::FromUTF8(row.record.product), wxString::FromUTF8(row.record.hardware),
                                     wxString::FromUTF8(row.record.software),
                                     MacAddress(row.record.mac).ToString());
    // OnIdentifyTimer sends to this handle, so it is set before the timer starts.
    m_identifyHandle = row.record.handle;
    if (blinking) {
        m_identifyTimer.Start(100);
        text += _("\n\nModule can be identified by fast blinking.");
    }
    // The message box is modal, and its event loop delivers the timer ticks. The module is
    // therefore addressed every 100 ms for as long as the box is open.
    Tell(text, _("Identify Module"));
    // The timer stops before the module is closed, so that no tick sends to a closed handle.
    if (blinking)
        m_identifyTimer.Stop();
    if (opened)
        driver.CloseModule(row.record.handle);
}

void HardwareDialog::OnIdentifyTimer(wxTimerEvent&)
{
    if (m_identifyHandle)
        GetQuorvDriver().SendNop(m_identifyHandle);
}

void HardwareDialog::OnTest(wxCommandEvent&)
{
    if (m_lists.detectedSel < 0)
        return;
    const ModuleRow row = m_lists.detected[size_t(m_lists.detectedSel)];
    const int code = IoModule::CheckFirmware(row.record);
    // These are the codes for which RunModuleTest has a dialog. A product added there must be
    // added here too, or its test cannot be reached.
    if (code != PRODUCT_ZILMO3 && code != PRODUCT_ZILMO4 && code != PRODUCT_FERRIX)
        return;
    // The module is opened for the test as "Identify" does, and a module
    // opened here is closed again afterwards.
    QuorvDriver& driver = GetQuorvDriver();
    bool opened = false;
    if (row.state == 0)
        opened = driver.OpenModule(row.record.handle, 0);
    if (opened || row.state == kStateConnected)
        RunModuleTest(code, row.record.handle);
    else
        // A module that cannot be opened would otherwise leave "Test" doing
        // nothing at all.
        Tell(_("The module does not answer. The test cannot start."), _("Test"));
    if (opened)
        driver.CloseModule(row.record.handle);
}

// Returns the result of the test dialog, or wxID_CANCEL for a product without one. The module must
// already be open or connected, which OnTest ensures, and closing it is left to the caller.
int HardwareDialog::RunModuleTest(int productCode, uint32_t handle)
{
    // A generic lambda handles the different dialog classes; each must offer SetTell, RunTest and
    // Destroy and be accepted by PrepareModuleTest.
    auto run = [&](auto* test) {
        // The message of a module lost during the test goes where the
        // dialog's other messages go.
        test->SetTell([this](const wxString& message, const wxString& caption) { Tell(message, caption); });
        PrepareModuleTest(*test);
        const int result = test->RunTest(handle);
        // wxWidgets windows are freed with Destroy() and not with delete. The result is fetched
        // before that.
        test->Destroy();
        return result;
    };
    switch (productCode) {
    case PRODUCT_ZILMO3:
        return run(new TestZilmo3Dialog(this, -1));
    case PRODUCT_ZILMO4:
        return run(new TestZilmo4Dialog(this, -1));
    case PRODUCT_FERRIX:
        return run(new TestFerrixDialog(this, -1));
    default:
        return wxID_CANCEL;
    }
}

void HardwareDialog::OnUpdate(wxCommandEvent&)
{
    if (m_lists.detectedSel < 0)
        return;
    ModuleDescription record = m_lists.detected[size_t(m_lists.detectedSel)].record;
    // Only result 4 leads to a new scan; after any other result the detected list stays as it was.
    if (RunUpdate(record) == 4)
        ScanNetwork();
}

int HardwareDialog::RunUpdate(ModuleDescription& record)
{
    auto* update = new VantuUpdate(this, wxID_ANY);
    // The update dialog gets a pointer to the caller's record, which must therefore live until
    // ShowModal returns.
    update->SetModuleDescription(&record);
    const int result = update->ShowModal();
    update->Destroy();
    return result;
}

void HardwareDialog::OnRename(wxCommandEvent&)
{
    m_lists.demoChecked = m_demo->GetValue();
    m_lists.Rename(*this);
    ShowLists();
}

void HardwareDialog::OnConnect(wxCommandEvent&)
{
    m_lists.demoChecked = m_demo->GetValue();
    m_lists.Connect(*this);
    UpdateButtons();
}

// The order of the rows has a meaning: a module that ends up at the top becomes the primary
// controller, and if it was not so at opening, "Save" asks for the emergency-stop test.
void HardwareDialog::OnUp(wxCommandEvent&)
{
    m_lists.demoChecked = m_demo->GetValue();
    m_lists.MoveUp();
    UpdateButtons();
}

void HardwareDialog::OnDown(wxCommandEvent&)
{
    m_lists.demoChecked = m_demo->GetValue();
    m_lists.MoveDown();
    UpdateButtons();
}

void HardwareDialog::OnDisconnect(wxCommandEvent&)
{
    m_lists.demoChecked = m_demo->GetValue();
    m_lists.Disconnect(*this);
    UpdateButtons();
}

// --- applying the selection -------------------------------------------------------

bool HardwareDialog::ShowAndApply()
{
    // A reference to the live parameters, so the assignments below change them at once and every
    // way out without success has to deal with them.
    GeneralParams& gp = GetGeneralParams();
    // What the parameters were before "Save": a failed or cancelled test
    // brings them back, so that no untested address reaches the disk.
    const GeneralParams snapshot = gp;
    if (ShowModal() != wxID_OK) {
        // Cancelling restores as well, because filling the connected list may already have closed
        // a module with obsolete firmware.
        RestoreConfiguration(false);
        return false;
    }
    m_lists.demoChecked = m_demo->GetValue();
    if (m_lists.valid) {
        const MacAddress primary(m_lists.connected[0].record.mac);
        gp.ControllerAdr = primary.ToString();
        // DemoMode becomes 2 for a valid selection, 3 for a valid selection with the demo box
        // ticked, and 1 without a valid selection. Bit 0 is thus set in both demo cases, and
        // RestoreConfiguration sets the same bit.
        gp.DemoMode = 2;
        // Only the address of the first row counts. Adding, removing or reordering the modules
        // below it is no change of controller and needs no test.
        m_controllerChanged = primary != m_primaryAtOpen;
        m_newProductCode = IoModule::CheckFirmware(m_lists.connected[0].record);
        if (m_demo->GetValue())
            gp.DemoMode = 3;
    } else {
        gp.ControllerAdr.clear();
        gp.DemoMode = 1;
    }
    gp.Write(ParameterTableFile, true);
    IoMapping& mapping = GetIoMapping();
    mapping.ClearModules();
    if (m_lists.valid) {
        // The rows are added in list order, the primary controller first. The mapping receives
        // each pointer, and nothing is freed here.
        for (const ModuleRow& row : m_lists.connected) {
            auto* entry = new IoModule();
            entry->address = MacAddress(row.record.mac);
            mapping.AddModule(entry);
        }
    }
    if (mapping.CheckModulesOpen() == 0) {
        // Without a valid selection no module was added, so there is nothing to bring back and the
        // demo setting written above stays in force.
        if (m_lists.valid) {
            // A selection that cannot be opened has not been tested: the
            // tested one stays in force, in memory and on disk, so that
            // neither a retry of the connection nor a later save puts the
            // new controller to work untested.
            gp = snapshot;
            gp.Write(ParameterTableFile, true);
            RestoreConfiguration(true);
        }
        m_lists.valid = false;
        return false;
    }
    // The signals refer to modules, so the mapping is read only after the modules have been added
    // and opened.
    mapping.ReadMapping(MappingTableFile);
    if (!m_lists.valid)
        return false;
    // The fixed signals without a pin get the standard pins of the
    // controller, the e-stop first, before the test watches it.
    AssignStandardPins(mapping);
    if (RunEstopTest()) {
        // The mapping table is replaced only after the test has passed; until then it still
        // describes the former modules, which RestoreConfiguration reads from it. Clearing it
        // first keeps entries of modules that are no longer connected from staying behind.
        MappingTableFile.Clear();
        mapping.WriteToFile(MappingTableFile, true);
        ParameterTableFile.Write();
        CheckHardwareTypeChange();
        return true;
    }
    // The snapshot goes back before RestoreConfiguration(true), which relies on the parameters
    // being the old ones already.
    gp = snapshot;
    gp.Write(ParameterTableFile, true);
    RestoreConfiguration(true);
    return false;
}

// Brings back the modules and pins from before "Save". With `restoreSnapshot` the caller has
// already put the old parameters in place; without it they are read again from the parameter
// table.
void HardwareDialog::RestoreConfiguration(bool restoreSnapshot)
{
    GeneralParams& gp = GetGeneralParams();
    if (!restoreSnapshot)
        gp.Read(ParameterTableFile, true);
    IoMapping& mapping = GetIoMapping();
    mapping.ClearModules();
    if (m_validAtOpen) {
        mapping.ReadModules(MappingTableFile);
        // The pins are read back only when at least one module could be opened.
        if (mapping.CheckModulesOpen() != 0)
            mapping.ReadMapping(MappingTableFile);
    } else {
        // No usable module was configured at opening, so demo mode is switched on by its bit: a
        // DemoMode of 2 becomes 3, while 1 and 3 stay as they are.
        gp.DemoMode |= 1;
    }
    gp.Write(ParameterTableFile, true);
    ParameterTableFile.Write();
}

// Both steps, first press and then release, use one dialog and must both succeed. If the first is
// cancelled, the second is not shown.
bool HardwareDialog::RunEstopTest()
{
    // A controller that was already the primary one at opening is accepted without a new test.
    if (!m_controllerChanged)
        return true;
    auto* test = new EstopTestDialog(this, wxID_ANY);
    // A check set in m_estopOverride takes precedence over the configured one. The latter may be
    // empty, and the dialog then offers no override.
    test->SetOverrideCheck(m_estopOverride ? m_estopOverride : CurrentEstopOverride());
    PrepareEstopTest(*test);
    bool ok = test->RunTest(true);
    if (ok) {
        PauseBetweenSteps();
        ok = test->RunTest(false);
    }
    test->Destroy();
    return ok;
}

// wxMilliSleep blocks the GUI thread, so no events are handled during this half second.
void HardwareDialog::PauseBetweenSteps() { wxMilliSleep(500); }

void HardwareDialog::CheckHardwareTypeChange()
{
    // Both product codes are meaningful only if a valid configuration existed at opening and the
    // new selection is valid too.
    if (!m_validAtOpen || !m_lists.valid)
        return;
    // Only a change to or from PRODUCT_NETKARVO2 gives the warning. A change between two other
    // products makes both sides false, and nothing is shown.
    if ((m_productCodeAtOpen == PRODUCT_NETKARVO2) != (m_newProductCode == PRODUCT_NETKARVO2))
        Tell(_("The type of hardware module has changed\nto a board with considerably more or less\ninput and output "
               "pins. This means that some\nof the existing pin assignments could be lost.\nIt is recommended to "
               "(re-)load a default\nconfiguration that matches the board.\nPlease go to File - Import "
               "settings...\nand press the 'Defaults' button to check\nthe available options.\n"),
             _("Hardware Type change"));
}

// --- operator interaction -----------------------------------------------------------

void HardwareDialog::Tell(const wxString& message, const wxString& caption)
{
    // With this dialog as its parent the box stays above it, although the dialog itself is created
    // with wxSTAY_ON_TOP.
    wxMessageDialog box(this, message, caption, wxOK | wxCENTRE);
    box.ShowModal();
}

bool HardwareDialog::AskOkCancel(const wxString& message, const wxString& caption)
{
    wxMessageDialog box(this, message, caption, wxOK | wxCANCEL | wxCENTRE);
    // Closing the box in any way other than OK counts as a refusal.
    return box.ShowModal() == wxID_OK;
}

bool HardwareDialog::AskText(const wxString& prompt, const wxString& preset, wxString& answer)
{
    auto* input = new SingleLine(this, wxID_ANY);
    input->ID_STATICTEXT1->SetLabel(prompt);
    input->ID_TEXTCTRL1->SetValue(preset);
    // The size is fitted after the prompt is set, because the length of the prompt decides how
    // much room is needed.
    input->Fit();
    const bool ok = input->ShowModal() == wxID_OK;
    // `answer` is written only on OK; after a cancel the caller's text is unchanged.
    if (ok)
        answer = input->ID_TEXTCTRL1->GetValue();
    input->Destroy();
    return ok;
}

void HardwareDialog::ShowNetworkProblem(const wxString& message, const wxString& caption)
{
    // Hint 0: the operator may switch it off for good.
    if (guiParameters.GetDontAnoyFlag(0))
        return;
    wxRichMessageDialog box(this, message, caption, wxOK | wxCENTRE);
    box.ShowCheckBox(_("Don't display this message again"));
    box.ShowModal();
    // The tick is honoured however the box was closed, as the result of ShowModal is not looked
    // at.
    if (box.IsCheckBoxChecked())
        guiParameters.SetDontAnoyFlag(0, true);
}
