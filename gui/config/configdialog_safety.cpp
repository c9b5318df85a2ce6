// The configuration dialog's page "Safety".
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

// Builds the page for program stop, homing, door, signals, soft limits and the override code, and
// keeps dependent controls enabled only where they apply. The radio buttons are held in arrays
// whose index is the stored mode, which FillSafetyPage uses to select one. Two settings govern
// others: the E-stop box enables its two variants, and the slow jogging mode enables the reduced
// speed. Filling the page sets these states directly, since setting controls from code doesn't run
// the handlers. The controls for the override code depend on the user's right, checked once on
// creation.
wxPanel* ConfigDialog::CreateSafetyPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL9");
    using G = GeneralParams;
    // All radio buttons have the page as their parent, so only wxRB_GROUP separates one set from
    // the next. The first button of each set must pass true, or it would join the set before it.
    auto radio = [&](wxSizer* sizer, const char* label, const char* name, bool group, int indent = 0) {
        auto* r = new wxRadioButton(page, wxID_ANY, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize,
                                    group ? wxRB_GROUP : 0, wxDefaultValidator, name);
        sizer->Add(r, 0, indent ? wxLEFT : wxALL, indent ? indent : 2);
        return r;
    };
    // An indented row after the control it belongs to: label, field, unit.
    auto indented = [&](wxSizer* sizer) {
        // Three columns take the label, field and unit of one AddNumber call, and the left border
        // of 20 shows that the row belongs to the control above.
        auto* g = Grid(3);
        sizer->Add(g, 0, wxLEFT, 20);
        return g;
    };
    auto* stop = Group(page, _("At program stop..."));
    AddCheck(page, stop, _("stop spindle"), &G::SpindleOff, nullptr, "ID_CHECKBOX14");
    AddCheck(page, stop, _("coolant off"), &G::CoolantOff, nullptr, "ID_CHECKBOX15");
    AddCheck(page, stop, _("lift Z to safe level after stop"), &G::RetractZ, nullptr, "ID_CHECKBOX13");
    AddNumber(page, indented(stop), _("Z axis safety level"), "mm", {-999.999, 999.999}, nullptr,
              &MachineParams::SafeZLevel, {"ID_STATICTEXT80", "ID_TEXTCTRL20", "ID_STATICTEXT81"});
    AddCheck(page, stop, _("lift Z after coordinate reset"), &G::SaveZReset, nullptr, "ID_CHECKBOX22");
    // No handler: a change of it alone is no modification.
    AddCheck(page, stop, _("allow rapid moves for \"run from here\""), nullptr, &MachineParams::RunFromRapid,
             "ID_CHECKBOX44")
        ->Unbind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);

    auto* homing = Group(page, _("Homing"));
    // Entries in braces are evaluated from left to right, so the buttons are created in this order
    // and the one that opens the group comes first. The position in the array, not the number in
    // the window name, is what counts as the mode.
    m_warnHome = {radio(homing, "Warn if no homing performed at power up only", "ID_RADIOBUTTON5", true),
                  radio(homing, "Warn each time when homimng status unclear", "ID_RADIOBUTTON6", false),
                  radio(homing, "Don't care (NOT recommended)", "ID_RADIOBUTTON7", false),
                  radio(homing, "Enforce homing at power up", "ID_RADIOBUTTON19", false)};
    for (int i = 0; i < 3; ++i)
        m_warnHome[size_t(i)]->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
    m_homeAfterStop = new wxCheckBox(page, wxID_ANY, _("New Homing after E-stop required"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX18");
    m_homeAfterStop->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnHomeAfterStopCheck, this);
    homing->Add(m_homeAfterStop, 0, wxALL, 2);
    // A new group starts here. Otherwise choosing one of these two would clear the homing warning
    // selected above.
    m_homeStopOnce = radio(homing, "only if E-stop has been triggered while moving", "ID_RADIOBUTTON15", true, 20);
    m_homeStopAlways = radio(homing, "always when E-stop has been triggered", "ID_RADIOBUTTON16", false, 20);
    m_homeStopOnce->SetValue(true);
    // Both variants stay disabled until the box above is ticked, by the user or by FillSafetyPage.
    m_homeStopOnce->Disable();
    m_homeStopAlways->Disable();

    auto* door = Group(page, _("Safety Door"));
    // Here too the array position is the mode: the second entry is mode 1 though its window name
    // ends in 3. OnDoorModeSelect and FillSafetyPage both take position 3 as slow jogging.
    m_doorMode = {radio(door, "no Safety Door", "ID_RADIOBUTTON1", true),
                  radio(door, "temporary Feed Hold when Door open, auto resume", "ID_RADIOBUTTON3", false),
                  radio(door, "Stop Program/Motion when door is opened", "ID_RADIOBUTTON2", false),
                  radio(door, "Stop Program/Motion, but allow slow Jogging", "ID_RADIOBUTTON4", false)};
    for (wxRadioButton* r : m_doorMode)
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDoorModeSelect, this);
    // No automatic resume exists: the mode is shown when stored, never offered.
    m_doorMode[1]->Disable();
    m_reducedSpeed = AddNumber(page, indented(door), _("reduce Speed to"), "mm/min", {0, 2000}, &G::ReducedSpeed,
                               nullptr, {"ID_STATICTEXT82", "ID_TEXTCTRL32", "ID_STATICTEXT96"});
    // The field applies to slow jogging only, so it starts disabled and follows the chosen door
    // mode.
    m_reducedSpeed->Disable();

    auto* signals = Group(page, _("Safety Signals"));
    m_circuit = {radio(signals, "no Safety Circuit", "ID_RADIOBUTTON11", true),
                 radio(signals, "redundant Safety Circuit", "ID_RADIOBUTTON13", false)};
    for (wxRadioButton* r : m_circuit)
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
    AddCheck(page, signals, _("Servos enabled permanently"), &G::EnablePermanent, nullptr, "ID_CHECKBOX17");
    AddNumber(page, indented(signals), _("Holding brake delay"), "s", {0, 2}, &G::BrakeDelay, nullptr,
              {"ID_STATICTEXT140", "ID_TEXTCTRL51", "ID_STATICTEXT141"});
    auto* limits = Group(page, _("Soft Limits"));
    AddCheck(page, limits, _("Enforce soft limits"), &G::EnforceSoftLimits, nullptr, "ID_CHECKBOX27");
    // Set or cleared only by a user who may configure the machine.
    auto* overrideGroup = Group(page, _("E-Stop Test Override"));
    auto* og = Grid(2);
    // The label also serves as the window name, and wxTE_PASSWORD hides the typed characters.
    auto secret = [&](const wxString& label) {
        og->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* t = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(140, -1), wxTE_PASSWORD,
                                 wxDefaultValidator, label);
        og->Add(t, 1, wxEXPAND);
        return t;
    };
    m_overrideCode = secret(_("New override code"));
    m_overrideRepeat = secret(_("Repeat override code"));
    overrideGroup->Add(og);
    m_overrideClear = new wxCheckBox(page, wxID_ANY, _("Remove override code"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "Remove override code");
    m_overrideClear->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    overrideGroup->Add(m_overrideClear);
    UserManagement* users = GetUserManagement();
    // Without a user management object the pointer is null. The test stops there, the right isn't
    // asked for, and the controls end up disabled.
    const bool mayOverride = users && users->CheckRight(kMachineConfigRight, true);
    // The three controls have different types, so they are cast to their common base to fit in one
    // list.
    for (wxWindow* w : {static_cast<wxWindow*>(m_overrideCode), static_cast<wxWindow*>(m_overrideRepeat),
                        static_cast<wxWindow*>(m_overrideClear)})
        w->Enable(mayOverride);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(stop, 0, wxEXPAND | wxALL, 3);
    left->Add(homing, 0, wxEXPAND | wxALL, 3);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(door, 0, wxEXPAND | wxALL, 3);
    right->Add(signals, 0, wxEXPAND | wxALL, 3);
    right->Add(limits, 0, wxEXPAND | wxALL, 3);
    right->Add(overrideGroup, 0, wxEXPAND | wxALL, 3);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left);
    top->Add(right);
    page->SetSizer(top);
    return page;
}

// The page "Safety" from the stored values.
void ConfigDialog::FillSafetyPage(const GeneralParams& gp)
{
    // One number holds the box and its variant: 0 clears the box, 1 ticks it with "only if ...
    // while moving", and 2 or more ticks it with "always".
    m_homeAfterStop->SetValue(gp.HomeAfterStop != 0);
    m_homeStopAlways->SetValue(gp.HomeAfterStop >= 2);
    m_homeStopOnce->SetValue(gp.HomeAfterStop < 2);
    // The handler of the box isn't run by SetValue, so its enabling is repeated here.
    m_homeStopOnce->Enable(gp.HomeAfterStop != 0);
    m_homeStopAlways->Enable(gp.HomeAfterStop != 0);
    m_warnHome[gp.WarnHomeMode == 1 || gp.WarnHomeMode == 2 ? size_t(gp.WarnHomeMode) : 0]->SetValue(true);
    // A stored mode outside 1 to 3 falls back to position 0, "no Safety Door", which also keeps
    // the index inside the array. Selecting a button clears the others of its group.
    m_doorMode[gp.SafetyDoorMode >= 1 && gp.SafetyDoorMode <= 3 ? size_t(gp.SafetyDoorMode) : 0]->SetValue(true);
    // This repeats the rule of OnDoorModeSelect but not its default speed: a stored speed is shown
    // unchanged when the page is loaded.
    m_reducedSpeed->Enable(gp.SafetyDoorMode == 3);
    m_circuit[gp.RedundantCircuit == 1 ? 1 : 0]->SetValue(true);
}

// --- safety -----------------------------------------------------------------------------

void ConfigDialog::OnHomeAfterStopCheck(wxCommandEvent&)
{
    // Only the enabled state changes. The chosen variant stays selected while disabled, so ticking
    // the box again brings it back.
    m_homeStopOnce->Enable(m_homeAfterStop->GetValue());
    m_homeStopAlways->Enable(m_homeAfterStop->GetValue());
    m_modified = true;
}

void ConfigDialog::OnDoorModeSelect(wxCommandEvent&)
{
    const bool slowJog = m_doorMode[3]->GetValue();
    // The negated comparison catches zero and negative numbers, and NaN as well, which a plain "<=
    // 0" would let through. Such a speed becomes 1000, within the field's range of 0 to 2000,
    // while an entry like 500 is kept.
    if (slowJog && !(ParseDouble(m_reducedSpeed->GetValue()) > 0))
        m_reducedSpeed->ChangeValue("1000.0");
    // Leaving slow jogging disables the field but keeps its text, so the speed is still there when
    // the mode is chosen again.
    m_reducedSpeed->Enable(slowJog);
    m_modified = true;
}
