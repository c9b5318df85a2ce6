// The configuration dialog's page "Extras".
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

// Builds a grid of general settings and ties most controls to a member of GeneralParams, through
// entries in m_numbers, m_bools and m_choices that pair the control with a pointer to that member.
// Cells are filled strictly in call order, so the sequence of calls is the layout. The CV-mode
// acceleration stands outside those lists: FillExtrasPage loads it, and UpdateCvAccelField caps it
// by the emergency stop accelerations, including one still being typed on the axis page.
wxPanel* ConfigDialog::CreateExtrasPage()
{
    using G = GeneralParams;
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL5");
    auto* grid = new wxFlexGridSizer(6, 4, 8);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(4);
    auto unit = [&](const char* text) {
        grid->Add(new wxStaticText(page, wxID_ANY, wxGetTranslation(text)), 0, wxALIGN_CENTER_VERTICAL);
    };
    // One group of label, field and unit; `plain` for the fields that keep
    // the standard context menu.
    auto number = [&](const wxString& label, const wxString& name, const char* unitText, FieldRange range,
                      double G::*key, bool plain = false) {
        // Fills three of the six cells in a row, so two calls make up one row.
        grid->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* t = NewNumberField(page, name, range, plain);
        // Being in this list also makes an edit count, since CollectModified walks it asking each
        // control for IsModified.
        m_numbers.push_back({t, range, key, nullptr});
        grid->Add(t, 1, wxEXPAND);
        unit(unitText);
        return t;
    };
    auto check = [&](const wxString& label, const wxString& name, bool G::*key, bool tracked = true) {
        auto* c = NamedCheck(page, label, name);
        // An untracked box is still registered below, but ticking it does not set m_modified.
        if (tracked)
            c->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        m_bools.push_back({c, key, nullptr});
        // Takes a single cell. The calls below add labels, second boxes or empty spacers to
        // complete each group of three; leaving one out would shift everything after it.
        grid->Add(c, 0, wxALIGN_CENTER_VERTICAL);
        return c;
    };
    number(_("Exact Stop Angle Limit"), "ID_TEXTCTRL9", "^0", {0, 90}, &G::MaxStopAngle);
    number(_("min. Spindle Speed"), "ID_TEXTCTRL26", "/min", {0, 100000}, &G::MinS);
    number(_("CV-Mode Corner Tolerance"), "ID_TEXTCTRL10", "mm", {0, 100}, &G::TrajectTol);
    number(_("max. Spindle Speed"), "ID_TEXTCTRL25", "/min", {0, 1000000}, &G::MaxS);
    number(_("CV-Mode Angle Limit"), "ID_TEXTCTRL17", "^0", {0, 180}, &G::MaxBendAngle);
    number(_("Spindle Delay"), "ID_TEXTCTRL29", "s", {0, 30}, &G::SpindleDelay);
    m_cvAccelCheck = NamedCheck(page, _("CV-Mode Acceleration"), "ID_CHECKBOX6");
    // The tick needs its own handler because it also enables and caps the field beside it.
    m_cvAccelCheck->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnCvAccelCheck, this);
    grid->Add(m_cvAccelCheck, 0, wxALIGN_CENTER_VERTICAL);
    // Not entered in m_numbers, which is why CollectModified names this field separately.
    m_cvAccel = NewNumberField(page, "ID_TEXTCTRL18", {1, 100000});
    m_cvAccel->Disable();
    grid->Add(m_cvAccel, 1, wxEXPAND);
    unit("mm/s^2");
    number(_("Spindle Ramp Time"), "ID_TEXTCTRL30", "s/1000rpm", {0, 10}, &G::SpindleRamp);
    number(_("Circle Center Tolerance"), "ID_TEXTCTRL11", "mm", {0, 100}, &G::CenterTolerance);
    number(_("Coolant Delay"), "ID_TEXTCTRL31", "s", {0, 30}, &G::CoolantDelay);
    grid->Add(new wxStaticText(page, wxID_ANY, _("Circle Center")), 0, wxALIGN_CENTER_VERTICAL);
    check(_("IJK absolute"), "ID_CHECKBOX3", &G::CenterAbs);
    grid->AddSpacer(0);
    number(_("Default Feed rate"), "ID_TEXTCTRL13", "mm/min", {1, 60000}, &G::DefaultFeed);
    number(_("PWM frequency"), "ID_TEXTCTRL19", "kHz", {0.04, 10}, &G::PwmFreq);
    number(_("Default Spindle Speed"), "ID_TEXTCTRL14", "/min", {1, 100000}, &G::DefaultRPM);
    check(_("display Feedrate"), "ID_CHECKBOX9", &G::DisplayF);
    check(_("display Spindle Speed"), "ID_CHECKBOX10", &G::DisplayS);
    grid->AddSpacer(0);
    check(_("CV-mode default on"), "ID_CHECKBOX25", &G::DefaultCv);
    check(_("M4-Button"), "ID_CHECKBOX19", &G::DisplayM4);
    grid->AddSpacer(0);
    m_displayOvr = check(_("actual Feedrate (override)"), "ID_CHECKBOX23", &G::DisplayOvr);
    check(_("PWM inverted"), "ID_CHECKBOX11", &G::InvertPwm, false);
    grid->AddSpacer(0);
    check(_("ignore D for G41/42"), "ID_CHECKBOX24", &G::IgnoreD);
    check(_("M7-Button"), "ID_CHECKBOX20", &G::DisplayM7);
    grid->AddSpacer(0);
    // The three S-curve fields are remembered because CollectModified leaves them out: an edit of
    // these alone does not set m_modified.
    m_sCurveFields[0] = number(_("Jog S-curve filter time"), "ID_TEXTCTRL61", "ms", {0, 100}, &G::SCurveTime, true);
    grid->Add(new wxStaticText(page, wxID_ANY, _("Mist coolant nozzles")), 0, wxALIGN_CENTER_VERTICAL);
    auto* mist = NamedChoice(page, "ID_CHOICE37", Items({"4 quadrants", "only left/right", "only front/back"}));
    mist->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    m_choices.push_back({mist, &G::MistNozzles, nullptr});
    grid->Add(mist, 1, wxEXPAND);
    grid->AddSpacer(0);
    m_sCurveFields[1] = number(_("Jog S-curve filter rate"), "ID_TEXTCTRL62", "%", {0, 100}, &G::SCurveRate, true);
    // Fills the right half of the row, so the next group starts at the left again.
    for (int i = 0; i < 3; ++i)
        grid->AddSpacer(0);
    m_sCurveFields[2] =
        number(_("Jog S-curve min. Speed"), "ID_TEXTCTRL63", "mm/s", {0, 100}, &G::SCurveSpeed, true);
    for (int i = 0; i < 3; ++i)
        grid->AddSpacer(0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

// The page "Extras" from the stored values.
void ConfigDialog::FillExtrasPage(const GeneralParams& gp)
{
    // The box must be set before UpdateCvAccelField runs, which takes the field's enabling from
    // it.
    m_cvAccelCheck->SetValue(gp.CvAccLimited);
    // Without a limit of its own the field shows the value from MinXyzWorkAccel, so ticking the
    // box later starts from a usable number.
    m_cvAccel->ChangeValue(Fmt(gp.CvAccLimited ? gp.CvAcceler : MinXyzWorkAccel()));
    UpdateCvAccelField();
    // Decided once at opening: ticking "display Feedrate" later does not
    // change it.
    m_displayOvr->Enable(gp.DisplayF);
}

// --- extras --------------------------------------------------------------------------

void ConfigDialog::UpdateCvAccelField()
{
    m_cvAccel->Enable(m_cvAccelCheck->GetValue());
    // Never above what an emergency stop of X, Y and Z brakes, ticked or
    // not: the axes as edited on the axis page.
    const double limit = EditedXyzStopAccel();
    // With a limit of 500, an entry of 700 becomes 500 and one of 400 stays. The value is only
    // ever lowered, so a later rise of the limit does not bring the 700 back.
    if (ParseDouble(m_cvAccel->GetValue()) > limit)
        m_cvAccel->ChangeValue(Fmt(limit));
}

double ConfigDialog::EditedXyzStopAccel() const
{
    // The axis shown takes what its field holds when it was typed into
    // since the page was last stored.
    double limit = 0;
    for (int a = 0; a < 3; ++a) {
        const AxisParams& axis = m_machineParams.Axis[a];
        // m_currentAxis points into this same array, so comparing addresses finds the axis on
        // show. For the other axes, and once StoreAxisPage has discarded the edits, the stored
        // value is the current one.
        const double v = m_currentAxis == &axis && m_stopAcceler->IsModified() ? ParseDouble(m_stopAcceler->GetValue())
                                                                              : axis.StopAcceler;
        // The first axis sets the start value, since a minimum begun at 0 would stay 0. Stored
        // values of 800, 600 and 900 give 600; with 500 typed for the third axis the result is
        // 500.
        limit = a == 0 ? v : std::min(limit, v);
    }
    return limit;
}

void ConfigDialog::OnCvAccelCheck(wxCommandEvent&)
{
    UpdateCvAccelField();
    // Set directly, because this box is not bound to OnModified.
    m_modified = true;
}
