// The configuration dialog's page "Special".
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

// Lays out the page's five groups (drum, laser, foam wire, plasma and knife) and keeps their
// controls in step with the machine type. The builder gathers each group's inputs in a list, and
// EnableSpecialPage switches whole lists on or off by type before it narrows single fields.
// Controls created with a parameter member pointer are tied to that parameter. The others are set
// by FillSpecialPage, which needs the page to exist already. The handlers for the drum axis and
// the THC limits adjust the dependent fields and set m_modified.
wxPanel* ConfigDialog::CreateSpecialPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL8");
    using G = GeneralParams;
    // A control over the whole row of a three-column grid.
    auto wholeRow = [](wxSizer* grid, wxWindow* w) {
        // The two spacers fill the other cells of the row. Without them the next control would
        // move up beside this one and shift every later cell.
        grid->Add(w, 0, wxALIGN_CENTER_VERTICAL);
        grid->AddSpacer(0);
        grid->AddSpacer(0);
    };
    auto radio = [&](const wxString& label, const char* name) {
        auto* r = new wxRadioButton(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    name);
        // The three buttons share one handler. It looks at the buttons themselves, so it needs no
        // hint which one was clicked.
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDrumAxisSelect, this);
        return r;
    };
    auto* drum = Group(page, _("Drum Engraving"));
    auto* dg = Grid(3);
    wxWindow* diameter = AddNumber(page, dg, _("Workpiece Diameter"), "mm", {1, 2000}, &G::DefaultRotDia, nullptr,
                                   {"ID_STATICTEXT84", "ID_TEXTCTRL12", "ID_STATICTEXT109"});
    // One group of three: none starts a group of its own.
    m_drumX = radio(_("X-axis is projected onto B-axis"), "ID_RADIOBUTTON9");
    wholeRow(dg, m_drumX);
    const FieldRange drumRange{-9999.999, 9999.999};
    // Both parameter pointers are null, as for the other two drum positions, so FillSpecialPage
    // has to write these three fields itself.
    m_drumPos[0] = AddNumber(page, dg, _("X-position of B-axis"), "mm", drumRange, nullptr, nullptr,
                             {"ID_STATICTEXT111", "ID_TEXTCTRL37", "ID_STATICTEXT110"});
    m_drumY = radio(_("Y-axis is projected onto A-axis"), "ID_RADIOBUTTON8");
    wholeRow(dg, m_drumY);
    m_drumNone = radio(_("No turning Axis"), "ID_RADIOBUTTON10");
    wholeRow(dg, m_drumNone);
    m_drumPos[1] = AddNumber(page, dg, _("Y-position of A-axis"), "mm", drumRange, nullptr, nullptr,
                             {"ID_STATICTEXT127", "ID_TEXTCTRL36", "ID_STATICTEXT114"});
    m_drumPos[2] = AddNumber(page, dg, _("Z-position of A-axis"), "mm", drumRange, nullptr, nullptr,
                             {"ID_STATICTEXT113", "ID_TEXTCTRL38", "ID_STATICTEXT112"});
    // The labels are found again by the window names given to AddNumber above, so a name changed
    // there must be changed here too. A name that is not found is skipped, because the cast then
    // yields null.
    for (int i : {0, 1, 2})
        if (auto* label = dynamic_cast<wxStaticText*>(page->FindWindow(i == 0   ? "ID_STATICTEXT111"
                                                                        : i == 1 ? "ID_STATICTEXT127"
                                                                                 : "ID_STATICTEXT113")))
            label->SetWindowStyleFlag(label->GetWindowStyleFlag() | wxALIGN_RIGHT);
    // This box is tied to MachineParams through the second pointer, while the diameter above uses
    // the first one for GeneralParams.
    wxCheckBox* autoPos = AddCheck(page, dg, _("Position is calculated from current offset"), nullptr,
                                   &MachineParams::AutoDrumPos, "ID_CHECKBOX34");
    // The check box takes one cell, and these spacers complete its row of three.
    dg->AddSpacer(0);
    dg->AddSpacer(0);
    drum->Add(dg, 0, wxEXPAND);
    // Anything left out of this list would stay enabled for machine types without a drum. The list
    // may hold fields that depend on the chosen axis, because UpdateDrumFields narrows them
    // afterwards.
    m_drumInputs = {diameter, m_drumX, m_drumPos[0], m_drumY, m_drumNone, m_drumPos[1], m_drumPos[2], autoPos};

    auto* laser = Group(page, _("Laser cutting / engraving"));
    auto* lg = Grid(3);
    m_laserInputs = {AddNumber(page, lg, _("Laser power bias level"), "%", {0, 100}, &G::LaserBias, nullptr,
                               {"ID_STATICTEXT83", "ID_TEXTCTRL48", "ID_STATICTEXT68"})};
    laser->Add(lg, 0, wxEXPAND);
    auto* foam = Group(page, _("Styro-foam Wire Cutting"));
    auto* fg = Grid(3);
    m_foamInputs = {AddNumber(page, fg, _("Wire length"), "mm", {1, 100000}, &G::FoamWireLen, nullptr,
                              {"ID_STATICTEXT105", "ID_TEXTCTRL34", "ID_STATICTEXT129"})};
    foam->Add(fg, 0, wxEXPAND);

    auto* plasma = Group(page, _("Plasma Cutting"));
    auto* pg = Grid(3);
    wxWindow* divider = AddNumber(page, pg, _("THC Voltage Divider 1/"), wxString(), {1, 100}, &G::ThcDivider,
                                  nullptr, {"ID_STATICTEXT90", "ID_TEXTCTRL27", nullptr});
    wxWindow* gain = AddNumber(page, pg, _("THC Gain"), "mm/Vs", {1, 100}, &G::ThcGain, nullptr,
                               {"ID_STATICTEXT91", "ID_TEXTCTRL28", "ID_STATICTEXT104"});
    m_thcLimits = AddCheck(page, pg, _("use min/max Voltage instead of ArcGood signal"), &G::ThcUseLimits, nullptr,
                           "ID_CHECKBOX45");
    pg->AddSpacer(0);
    pg->AddSpacer(0);
    // Its own handler marks the change.
    m_thcLimits->Unbind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    // The handler also switches the two voltage fields created next, which are usable only while
    // this box is ticked.
    m_thcLimits->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnThcLimitsCheck, this);
    m_thcMin = AddNumber(page, pg, _("THC min. Voltage"), "V", {0, 300}, &G::ThcMinVolt, nullptr,
                         {"ID_STATICTEXT85", "ID_TEXTCTRL49", "ID_STATICTEXT128"});
    m_thcMax = AddNumber(page, pg, _("THC max. Voltage"), "V", {0, 300}, &G::ThcMaxVolt, nullptr,
                         {"ID_STATICTEXT161", "ID_TEXTCTRL56", "ID_STATICTEXT162"});
    wxWindow* deadband = AddNumber(page, pg, _("THC Deadband"), "V", {0, 10}, &G::ThcDeadband, nullptr,
                                   {"ID_STATICTEXT159", "ID_TEXTCTRL55", "ID_STATICTEXT160"});
    wxWindow* jog = AddNumber(page, pg, _("Z Jog Speed"), "mm/s", {1, 100}, &G::ThcJogSpeed, nullptr,
                              {"ID_STATICTEXT138", "ID_TEXTCTRL50", "ID_STATICTEXT139"});
    m_thcAutoMode = AddChoice(page, pg, _("Auto volt activation"), Items({"manually", "first cut", "always"}),
                              &G::ThcAutoMode, nullptr, {"ID_STATICTEXT163", "ID_CHOICE40", nullptr});
    // The choice has no handler: a change of it alone is no modification.
    m_thcAutoMode->Unbind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    plasma->Add(pg, 0, wxEXPAND);
    m_plasmaInputs = {divider, gain, m_thcLimits, m_thcMin, m_thcMax, deadband, jog, m_thcAutoMode};

    auto* knife = Group(page, _("Tangential Knife"));
    auto* kg = Grid(3);
    wxWindow* stopAngle = AddNumber(page, kg, _("Max. continous Angle"), "^0", {0, 180}, &G::TanStopAngle, nullptr,
                                    {"ID_STATICTEXT86", "ID_TEXTCTRL21", "ID_STATICTEXT87"});
    wxWindow* skipAngle = AddNumber(page, kg, _("Retract if Angle >"), "^0", {0, 180}, &G::TanSkipAngle, nullptr,
                                    {"ID_STATICTEXT88", "ID_TEXTCTRL22", "ID_STATICTEXT89"});
    m_tangentialMode = AddChoice(page, kg, _("Pierce and retract mode"),
                                 Items({"automatic (2D only)", "custom control (3D)"}), nullptr, nullptr,
                                 {"ID_STATICTEXT165", "ID_CHOICE42", nullptr});
    // The choice was created without a parameter pointer, so the page reports its changes by
    // binding OnModified here.
    m_tangentialMode->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    knife->Add(kg, 0, wxEXPAND);
    m_knifeInputs = {stopAngle, skipAngle, m_tangentialMode};

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(drum, 0, wxEXPAND | wxALL, 3);
    left->Add(laser, 0, wxEXPAND | wxALL, 3);
    left->Add(foam, 0, wxEXPAND | wxALL, 3);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(plasma, 0, wxEXPAND | wxALL, 3);
    right->Add(knife, 0, wxEXPAND | wxALL, 3);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // Neither column gets a proportion or wxEXPAND, so both keep their natural size when the
    // dialog has room to spare.
    top->Add(left);
    top->Add(right);
    page->SetSizer(top);
    return page;
}

// The page "Special" from the stored values.
void ConfigDialog::FillSpecialPage(const GeneralParams& gp)
{
    // DrumAxis 1 selects the X button, 0 the Y button, and any other value, such as 2 or -1, the
    // button for no turning axis. The three conditions exclude each other, so exactly one button
    // is set.
    m_drumX->SetValue(m_machineParams.DrumAxis == 1);
    m_drumY->SetValue(m_machineParams.DrumAxis == 0);
    m_drumNone->SetValue(m_machineParams.DrumAxis != 0 && m_machineParams.DrumAxis != 1);
    // ChangeValue sends no text event, so filling the fields does not look like an edit by the
    // user.
    m_drumPos[0]->ChangeValue(Fmt(m_machineParams.DrumPos.x));
    m_drumPos[1]->ChangeValue(Fmt(m_machineParams.DrumPos.y));
    m_drumPos[2]->ChangeValue(Fmt(m_machineParams.DrumPos.z));
    m_tangentialMode->SetSelection(gp.TangentialMode ? 1 : 0);
    // This comes last because it reads the drum buttons set above. Setting them from code sends no
    // event, so their handler does not update the fields.
    EnableSpecialPage(m_machineType);
}

// --- special ----------------------------------------------------------------------------

void ConfigDialog::EnableSpecialPage(int type)
{
    // Groups can overlap: type 1 enables drum and laser, type 5 drum and plasma. Types 2, 3 and 4
    // enable only laser, knife and foam respectively.
    const bool drum = type == 0 || type == 1 || type == 5;
    for (wxWindow* w : m_drumInputs)
        w->Enable(drum);
    // The loop has just enabled all the drum inputs, and this call disables the position that does
    // not fit the chosen axis. It must follow the loop. It takes the type from m_machineTypeChoice
    // and not from the argument, so the choice has to show the new type already.
    if (drum)
        UpdateDrumFields();
    for (wxWindow* w : m_laserInputs)
        w->Enable(type == 1 || type == 2);
    for (wxWindow* w : m_plasmaInputs)
        w->Enable(type == 5);
    // The loop above treats both voltage fields like the rest of the plasma group. These two lines
    // must follow it, or the fields would be enabled for type 5 even with the limits box unticked.
    m_thcMin->Enable(type == 5 && m_thcLimits->GetValue());
    m_thcMax->Enable(type == 5 && m_thcLimits->GetValue());
    for (wxWindow* w : m_knifeInputs)
        w->Enable(type == 3);
    for (wxWindow* w : m_foamInputs)
        w->Enable(type == 4);
}

// Enables the X or Y position according to the chosen drum button. With no turning axis both are
// disabled. The Z position is left as EnableSpecialPage set it.
void ConfigDialog::UpdateDrumFields()
{
    // For a type without a drum the fields must stay disabled, whatever the buttons say.
    const int type = m_machineTypeChoice->GetSelection();
    if (type != 0 && type != 1 && type != 5)
        return;
    m_drumPos[0]->Enable(m_drumX->GetValue());
    m_drumPos[1]->Enable(m_drumY->GetValue());
}

// The fields are updated from the new button state, then the dialog is marked as changed.
void ConfigDialog::OnDrumAxisSelect(wxCommandEvent&)
{
    UpdateDrumFields();
    m_modified = true;
}

// No check of the machine type is needed here, since EnableSpecialPage leaves the box clickable
// only for type 5.
void ConfigDialog::OnThcLimitsCheck(wxCommandEvent&)
{
    m_thcMin->Enable(m_thcLimits->GetValue());
    m_thcMax->Enable(m_thcLimits->GetValue());
    m_modified = true;
}
