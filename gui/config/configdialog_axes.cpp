// The configuration dialog's page "Axes Config".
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

// Edits the parameters of one machine axis at a time. m_currentAxis points to the axis whose
// values the fields show: LoadAxisPage sets it and fills the fields, and StoreAxisPage reads them
// back into it, so a store has to come before a change of axis or unit. Velocities and jerk are
// held per second and multiplied by m_timeFactor for display; UpdateUnitLabels derives that factor
// from the unit choice, together with the labels and the validators' upper limits. The controls
// are built without values, some of them disabled, and wait for LoadAxisPage.
wxPanel* ConfigDialog::CreateAxisPage()
{
    using R = AxisPageRanges;
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(NamedLabel(page, _("Select Axis"), "ID_STATICTEXT18"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_selectAxis = NamedChoice(page, "ID_CHOICE32", wxArrayString(), page->ConvertDialogToPixels(wxSize(36, -1)));
    m_selectAxis->Bind(wxEVT_CHOICE, &ConfigDialog::OnSelectAxis, this);
    line->Add(m_selectAxis, 0, wxALIGN_CENTER_VERTICAL);
    line->AddSpacer(page->ConvertDialogToPixels(wxSize(20, -1)).x);
    line->Add(NamedLabel(page, _("Unit"), "ID_STATICTEXT103"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_unitChoice = NamedChoice(page, "ID_CHOICE12", Items({"mm/s", "mm/min"}));
    m_unitChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnUnitSelect, this);
    line->Add(m_unitChoice, 0, wxALIGN_CENTER_VERTICAL);
    line->AddStretchSpacer();
    auto* calc = NamedButton(page, _("Open Calculator"), "ID_BUTTON11");
    calc->Bind(wxEVT_BUTTON, &ConfigDialog::OnOpenCalculator, this);
    line->Add(calc, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    auto* steps = NamedButton(page, _("Simple Step Calculator"), "ID_BUTTON14");
    steps->Bind(wxEVT_BUTTON, &ConfigDialog::OnStepCalculator, this);
    line->Add(steps, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);

    auto* grid = new wxGridBagSizer(4, 8);
    // The label starts empty and is remembered with its kind, because its text depends on the axis
    // and the chosen unit and is set by UpdateUnitLabels. The fixed width reserves room for that
    // later text.
    auto unit = [&](int r, int c, const wxString& name, int kind) {
        auto* u = new wxStaticText(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(70, -1), 0, name);
        grid->Add(u, {r, c}, {1, 1}, wxALIGN_CENTER_VERTICAL);
        m_unitLabels.push_back({u, kind});
    };
    // A label, its field and its unit from column `c` of row `r`.
    auto number = [&](wxTextCtrl*& field, int r, int c, const wxString& label, const wxString& labelName,
                      const wxString& name, FieldRange range, const wxString& unitName, int kind) {
        // A group takes three columns, so the left half of the grid starts at column 0 and the
        // right half at column 3. `field` refers to the dialog's own member, which is therefore
        // set by this call and must not be used earlier.
        grid->Add(NamedLabel(page, label, labelName), {r, c}, {1, 1}, wxALIGN_CENTER_VERTICAL);
        field = NewNumberField(page, name, range);
        grid->Add(field, {r, c + 1}, {1, 1}, wxEXPAND);
        unit(r, c + 2, unitName, kind);
    };
    auto check = [&](wxCheckBox*& box, int r, int c, int span, const wxString& label, const wxString& name) {
        box = NamedCheck(page, label, name);
        // A tick marks the change at once, while the text fields are asked for IsModified in
        // StoreAxisPage.
        box->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        grid->Add(box, {r, c}, {1, span}, wxALIGN_CENTER_VERTICAL);
    };
    // These limits are per second. UpdateUnitLabels replaces the upper ones when the unit changes.
    const FieldRange velocity{R::MinVelocity, R::MaxVelocity}, homing{R::MinVelocity, R::MaxHomingVelocity};
    const FieldRange offset{0, R::MaxHomeOffset};
    number(m_resolution, 0, 0, _("Resolution"), "ID_STATICTEXT19", "ID_TEXTCTRL2", R::Resolution, "ID_STATICTEXT20",
           UnitResolution);
    number(m_minPosition, 0, 3, _("min. Position"), "ID_STATICTEXT21", "ID_TEXTCTRL3", R::Position,
           "ID_STATICTEXT22", UnitPosition);
    number(m_maxVelocity, 1, 0, _("max. Velocity"), "ID_STATICTEXT28", "ID_TEXTCTRL7", velocity, "ID_STATICTEXT26",
           UnitVelocity);
    number(m_maxPosition, 1, 3, _("max. Position"), "ID_STATICTEXT23", "ID_TEXTCTRL4", R::Position,
           "ID_STATICTEXT27", UnitPosition);
    number(m_workAcceler, 2, 0, _("work Acceleration"), "ID_STATICTEXT71", "ID_TEXTCTRL23", R::Acceleration,
           "ID_STATICTEXT70", UnitAccel);
    number(m_refVelocity, 2, 3, _("homing Velocity"), "ID_STATICTEXT30", "ID_TEXTCTRL5", homing, "ID_STATICTEXT74",
           UnitVelocity);
    number(m_stopAcceler, 3, 0, _("EStop Acceleration"), "ID_STATICTEXT29", "ID_TEXTCTRL6", R::Acceleration,
           "ID_STATICTEXT25", UnitAccel);
    // The check box doubles as the field's label, so this group is laid out by hand. It has its
    // own handler because a tick must also swap the value in the field.
    m_inchingCheck = NamedCheck(page, _("inching Velocity"), "ID_CHECKBOX8");
    m_inchingCheck->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnInchingCheck, this);
    grid->Add(m_inchingCheck, {3, 3}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    m_refInching = NewNumberField(page, "ID_TEXTCTRL16", homing);
    m_refInching->Disable();
    grid->Add(m_refInching, {3, 4}, {1, 1}, wxEXPAND);
    unit(3, 5, "ID_STATICTEXT24", UnitVelocity);
    // The parameter behind this field, MaxJumpVel, is a velocity, hence the velocity unit and the
    // scaling with m_timeFactor.
    number(m_maxJerk, 4, 0, _("max. Jerk"), "ID_STATICTEXT31", "ID_TEXTCTRL8", {0, R::MaxJerk}, "ID_STATICTEXT32",
           UnitVelocity);
    grid->Add(NamedLabel(page, _("Home Switch at"), "ID_STATICTEXT33"), {4, 3}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    m_homeSwitchChoice = NamedChoice(page, "ID_CHOICE33",
                                     Items({"none", "outside min. Position", "outside max. Position",
                                            "inside min. Position", "inside max. Position"}));
    m_homeSwitchChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnHomeSwitchSelect, this);
    grid->Add(m_homeSwitchChoice, {4, 4}, {1, 2}, wxEXPAND);
    check(m_displayCheck, 5, 0, 1, _("Enable Display"), "ID_CHECKBOX1");
    check(m_handwheelCheck, 5, 1, 2, _("Enable Handwheel and Hotkeys"), "ID_CHECKBOX2");
    number(m_homePosition, 5, 3, _("Home Switch Position"), "ID_STATICTEXT106", "ID_TEXTCTRL35", R::HomePosition,
           "ID_STATICTEXT107", UnitPosition);
    number(m_backlash, 6, 0, _("Backlash"), "ID_STATICTEXT97", "ID_TEXTCTRL33", R::Backlash, "ID_STATICTEXT98",
           UnitPosition);
    m_backlash->SetToolTip(_("to be enabled in General Config"));
    number(m_refTolerance, 6, 3, _("Home Switch Tolerance"), "ID_STATICTEXT52", "ID_TEXTCTRL15", R::Tolerance,
           "ID_STATICTEXT54", UnitPosition);
    grid->Add(NamedLabel(page, _("Output Type"), "ID_STATICTEXT35"), {7, 0}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    m_outputType = NamedChoice(page, "ID_CHOICE35", Items({"step/dir", "quadrature"}));
    m_outputType->Disable();
    grid->Add(m_outputType, {7, 1}, {1, 1}, wxEXPAND);
    check(m_dirInverted, 7, 2, 1, _("Dir inverted (master)"), "ID_CHECKBOX7");
    number(m_refOffset, 7, 3, _("Home Offset (master)"), "ID_STATICTEXT51", "ID_TEXTCTRL24", offset,
           "ID_STATICTEXT53", UnitPosition);
    check(m_slaveInverted, 8, 2, 1, _("Dir inverted (slave)"), "ID_CHECKBOX28");
    number(m_slaveOffset, 8, 3, _("Home Offset (slave)"), "ID_STATICTEXT115", "ID_TEXTCTRL39", offset,
           "ID_STATICTEXT116", UnitPosition);
    check(m_homeExclude, 9, 3, 4, _("exclude from initial Homing Procedure"), "ID_CHECKBOX42");
    // Whether these four can be edited depends on a slave channel, the home switch mode and
    // BacklashEna, which are looked up when an axis is loaded.
    m_slaveOffset->Disable();
    m_slaveInverted->Disable();
    m_homePosition->Disable();
    m_backlash->Disable();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(line, 0, wxEXPAND | wxALL, 5);
    top->Add(grid, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

// --- axes config -----------------------------------------------------------------

void ConfigDialog::UpdateUnitLabels()
{
    // No selection gives -1 and counts as per second. The factor leads from the stored to the
    // shown value: 50 mm/s appears as 50 * 60 = 3000 mm/min.
    m_perMinute = m_unitChoice->GetSelection() > 0;
    m_timeFactor = m_perMinute ? 60.0 : 1.0;
    using R = AxisPageRanges;
    auto setMax = [](wxTextCtrl* t, double max) {
        if (auto* v = dynamic_cast<FloatValidator*>(t->GetValidator()))
            v->SetMax(max);
    };
    // The limits must grow with the shown numbers, or valid entries per minute would be refused: a
    // limit of 200 per second becomes 12000 per minute. Positions and accelerations do not depend
    // on the unit choice and keep theirs.
    setMax(m_maxVelocity, R::MaxVelocity * m_timeFactor);
    setMax(m_refVelocity, R::MaxHomingVelocity * m_timeFactor);
    setMax(m_refInching, R::MaxHomingVelocity * m_timeFactor);
    setMax(m_maxJerk, R::MaxJerk * m_timeFactor);
    const bool rotary = IsRotaryAxisName(m_selectAxisChoice->GetSelectedName());
    const wxString len = rotary ? "^0" : "mm";
    // The kind stored with each label indexes this array, so its order must match the Unit
    // constants: resolution, velocity, acceleration, position.
    const wxString texts[4] = {"steps/" + len, len + (m_perMinute ? "/min" : "/s"), len + "/s^2", len};
    for (auto& [label, kind] : m_unitLabels)
        label->SetLabel(wxGetTranslation(texts[kind]));
    // Read before the two entries are renamed and put back afterwards, so that relabelling cannot
    // change the chosen unit.
    const int sel = m_unitChoice->GetSelection();
    m_unitChoice->SetString(0, wxGetTranslation(len + "/s"));
    m_unitChoice->SetString(1, wxGetTranslation(len + "/min"));
    m_unitChoice->SetSelection(sel);
}

// Shows the axis's own inching velocity or its default, and opens the field for editing only in
// the first case. The box is set here too, so box, value and enabling agree whoever calls.
// ChangeValue sends no text event and leaves the field unmodified, so filling it does not count as
// an edit.
void ConfigDialog::SetInchingField(bool enabled)
{
    if (!m_currentAxis)
        return;
    const double v = enabled ? m_currentAxis->RefInching : m_currentAxis->DefaultRefInching();
    m_refInching->ChangeValue(Fmt(v * m_timeFactor));
    m_refInching->Enable(enabled);
    m_inchingCheck->SetValue(enabled);
}

// Overwrites the fields without looking at pending edits. A caller that may have some stores them
// first, as OnSelectAxis and OnUnitSelect do.
void ConfigDialog::LoadAxisPage()
{
    UpdateUnitLabels();
    if (m_selectAxis->GetSelection() < 0 || m_selectAxis->GetSelection() >= int(m_selectAxis->GetCount()))
        m_selectAxis->SetSelection(0);
    s_lastAxis = m_selectAxis->GetSelection();
    // The position in the list is not the axis index; the index comes from the selected name. If
    // it is outside 0 to 8, m_currentAxis and the values shown stay with the previous axis.
    const int a = m_axisConfig.AxisOfName(m_selectAxisChoice->GetSelectedName());
    if (a < 0 || a > 8)
        return;
    // Needed again after the selection is settled, since the choice between mm and degrees rests
    // on the selected name.
    UpdateUnitLabels();
    m_currentAxis = &m_machineParams.Axis[a];
    const AxisParams& p = *m_currentAxis;
    const double f = m_timeFactor;
    m_resolution->ChangeValue(Fmt(p.Resolution));
    m_maxVelocity->ChangeValue(Fmt(p.MaxVelocity * f));
    m_refVelocity->ChangeValue(Fmt(p.RefVelocity * f));
    // A stored value of 0 or less means the axis has no inching velocity of its own, so the box is
    // cleared and the default shown.
    SetInchingField(p.RefInching > 0);
    m_stopAcceler->ChangeValue(Fmt(p.StopAcceler));
    m_workAcceler->ChangeValue(Fmt(p.WorkAcceler));
    m_maxJerk->ChangeValue(Fmt(p.MaxJumpVel * f));
    m_minPosition->ChangeValue(Fmt(p.MinPosition));
    m_maxPosition->ChangeValue(Fmt(p.MaxPosition));
    m_refOffset->ChangeValue(Fmt(p.RefOffset));
    m_slaveOffset->ChangeValue(Fmt(p.SlaveOffset));
    const bool hasSlave = m_axisConfig.SlaveChannel(a) >= 0;
    m_slaveOffset->Enable(hasSlave);
    m_slaveInverted->Enable(hasSlave);
    m_refTolerance->ChangeValue(Fmt(p.RefTolerance));
    m_backlash->ChangeValue(Fmt(p.Backlash));
    m_backlash->Enable(m_machineParams.BacklashEna != 0);
    m_displayCheck->SetValue(p.DisplayAxis);
    m_handwheelCheck->SetValue(p.HandwheelAxis);
    m_dirInverted->SetValue(p.DirInverted);
    // Without a slave the disabled box mirrors the master's direction.
    m_slaveInverted->SetValue(hasSlave ? p.SlaveInverted : p.DirInverted);
    // A stored mode outside the list is forced to its nearest entry: 7 becomes 4 and -1 becomes 0.
    m_homeSwitchChoice->SetSelection(std::clamp(p.HomeSwitchMode, 0, 4));
    m_homeExclude->SetValue(p.HomeExclude);
    // Must follow the offsets and the mode above, because it reads the mode from the control and
    // may replace negative offsets.
    UpdateHomeSwitchFields();
    m_outputType->SetSelection(std::clamp(p.SignalType, 0, 1));
}

// Works from the mode in the control, which may not be stored yet, but takes the position limits
// from the axis and not from the text fields.
void ConfigDialog::UpdateHomeSwitchFields()
{
    if (!m_currentAxis)
        return;
    const AxisParams& p = *m_currentAxis;
    const int mode = m_homeSwitchChoice->GetSelection();
    switch (mode) {
    case 1:
        m_homePosition->ChangeValue(Fmt(p.MinPosition));
        break;
    case 2:
        m_homePosition->ChangeValue(Fmt(p.MaxPosition));
        break;
    case 3:
    case 4:
        // Keeps the switch within the travel: with limits 0 and 300, a stored 500 is shown as 300.
        // Written with min and max because std::clamp is undefined when the lower limit exceeds
        // the upper one; here MinPosition then wins.
        m_homePosition->ChangeValue(Fmt(std::max(std::min(p.HomePosition, p.MaxPosition), p.MinPosition)));
        break;
    default:
        m_homePosition->ChangeValue(wxString());
        break;
    }
    m_homePosition->Enable(mode == 3 || mode == 4);
    if (mode >= 1) {
        // Inside switches (3 and 4) allow offsets down to -1000, outside ones (1 and 2) none below
        // 0. With mode 0 the previous minimum stays in force.
        m_homeOffsetMin = mode >= 3 ? -1000 : 0;
        for (wxTextCtrl* t : {m_refOffset, m_slaveOffset}) {
            if (auto* v = dynamic_cast<FloatValidator*>(t->GetValidator()))
                v->SetMin(m_homeOffsetMin);
            // A validator does not correct text already in the field, so an offset of -5 left from
            // an inside mode is reset here.
            if (m_homeOffsetMin == 0 && ParseDouble(t->GetValue()) < 0)
                t->ChangeValue("0.0");
        }
    }
}

// Hands the raw texts and states to the free function of the same name, which gets the axis to
// write to and the factor for the shown unit. Does nothing before an axis has been loaded.
void ConfigDialog::StoreAxisPage()
{
    if (!m_currentAxis)
        return;
    AxisPageInput in;
    // Only the first entry names std::pair; the other braces take their type from it. A new text
    // field belongs in this list and in the one that discards the edits below.
    for (auto [text, field] : {std::pair{&in.resolution, m_resolution}, {&in.maxVelocity, m_maxVelocity},
                               {&in.refVelocity, m_refVelocity}, {&in.refInching, m_refInching},
                               {&in.stopAcceler, m_stopAcceler}, {&in.workAcceler, m_workAcceler},
                               {&in.maxJerk, m_maxJerk}, {&in.minPosition, m_minPosition},
                               {&in.maxPosition, m_maxPosition}, {&in.homePosition, m_homePosition},
                               {&in.refOffset, m_refOffset}, {&in.slaveOffset, m_slaveOffset},
                               {&in.refTolerance, m_refTolerance}, {&in.backlash, m_backlash}}) {
        *text = field->GetValue();
        if (field->IsModified())
            m_modified = true;
    }
    in.inching = m_inchingCheck->GetValue();
    in.display = m_displayCheck->GetValue();
    in.handwheel = m_handwheelCheck->GetValue();
    in.dirInverted = m_dirInverted->GetValue();
    in.slaveInverted = m_slaveInverted->GetValue();
    // LoadAxisPage enables this box only for an axis with a slave, so its state tells the store
    // whether the tick is a setting or just the mirrored master direction.
    in.slaveEnabled = m_slaveInverted->IsEnabled();
    in.homeExclude = m_homeExclude->GetValue();
    // With nothing selected, GetSelection gives -1, which is passed on as 0.
    in.homeSwitchMode = std::max(0, m_homeSwitchChoice->GetSelection());
    in.signalType = std::max(0, m_outputType->GetSelection());
    in.homeOffsetMin = m_homeOffsetMin;
    const wxString caption = _("Axis Configuration");
    ::StoreAxisPage(*m_currentAxis, in, m_timeFactor, [&](AxisPageCheck check) {
        // Only a Yes to a question returns true. A plain notice has just an OK button and so
        // returns false.
        const bool question = IsAxisPageQuestion(check);
        return Message(AxisPageCheckText(check), caption, question ? wxYES_NO : wxOK) == wxYES;
    });
    // Clears the modified flags, so the next store does not count the same edits again.
    // EditedXyzStopAccel relies on this too: an unmodified field means the axis already holds the
    // current value.
    for (wxTextCtrl* t : {m_resolution, m_maxVelocity, m_refVelocity, m_refInching, m_stopAcceler, m_workAcceler,
                          m_maxJerk, m_minPosition, m_maxPosition, m_homePosition, m_refOffset, m_slaveOffset,
                          m_refTolerance, m_backlash})
        t->DiscardEdits();
}

// The choice already names the new axis here, while m_currentAxis still points to the old one.
// Storing first therefore puts the edits into the axis they were made for.
void ConfigDialog::OnSelectAxis(wxCommandEvent&)
{
    StoreAxisPage();
    LoadAxisPage();
}

void ConfigDialog::OnUnitSelect(wxCommandEvent&)
{
    // Stored in the unit the fields were shown in.
    const int sel = m_unitChoice->GetSelection();
    // The event arrives with the new unit already selected, so the old one is put back for the
    // store. A field showing 3000 mm/min needs the factor 60 to mean 50 mm/s; with the factor 1 it
    // would be taken as 3000 mm/s.
    m_unitChoice->SetSelection(m_perMinute ? 1 : 0);
    UpdateUnitLabels();
    StoreAxisPage();
    m_unitChoice->SetSelection(sel);
    LoadAxisPage();
}

void ConfigDialog::OnInchingCheck(wxCommandEvent&)
{
    if (m_currentAxis) {
        // The homing velocity is stored before SetInchingField asks the axis for its default, so
        // the axis already holds what was typed. The upper limit is scaled to the shown unit for
        // reading, and the result is divided back to per second.
        m_currentAxis->RefVelocity =
            ReadRangedValue(m_refVelocity->GetValue(),
                            {AxisPageRanges::MinVelocity, AxisPageRanges::MaxHomingVelocity * m_timeFactor}) /
            m_timeFactor;
        SetInchingField(m_inchingCheck->GetValue());
    }
    m_modified = true;
}

void ConfigDialog::OnHomeSwitchSelect(wxCommandEvent&)
{
    // Only the fields' enabling follows; the choice itself is stored with the axis page.
    UpdateHomeSwitchFields();
}

void ConfigDialog::OnOpenCalculator(wxCommandEvent&)
{
    const int a = m_axisConfig.AxisOfName(m_selectAxisChoice->GetSelectedName());
    // The calculator is an optional callback; without one, or without a matching axis, the button
    // does nothing.
    if (openDriveCalculator && a >= 0)
        openDriveCalculator(a);
}

void ConfigDialog::OnStepCalculator(wxCommandEvent&)
{
    StepCalcDlg dlg(this);
    guiParameters.LoadWindowPos(&dlg, 12);
    dlg.currentResolution->ChangeValue(m_resolution->GetValue());
    dlg.newResolution->ChangeValue(m_resolution->GetValue());
    // A callback, if set, runs the dialog in place of ShowModal and must return wxID_OK for the
    // result to be taken over.
    const int result = runStepCalculator ? runStepCalculator(dlg) : dlg.ShowModal();
    if (result == wxID_OK) {
        m_resolution->SetValue(dlg.newResolution->GetValue());
        // SetValue leaves the field unmodified, so without this mark StoreAxisPage would not see
        // the calculated resolution as a change.
        m_resolution->MarkDirty();
    }
    // Done after a cancel as well, under the same number 12 that the position was loaded with.
    guiParameters.SaveWindowPosAndSize(&dlg, 12);
}
