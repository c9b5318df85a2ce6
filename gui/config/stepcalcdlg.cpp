/*
 * Corrects an axis resolution from a commanded and a measured distance. The constructor builds the
 * dialog and binds both distance fields to OnDistanceChanged, which recalculates the result and
 * decides whether it can be saved. The current resolution starts empty and is read-only for the
 * user, so it has to be filled in from outside. The new resolution stays empty until a distance
 * changes.
 */
#include "gui/config/stepcalcdlg.h"

#include "config/formatting.h"
#include "gui/widgets/validators.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

StepCalcDlg::StepCalcDlg(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Simple Step Calculator"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    // Three columns hold label, field and unit. The field helper below adds exactly these three
    // per row, in that order.
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    auto text = [&](const wxString& t) {
        grid->Add(new wxStaticText(this, wxID_ANY, t), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    auto* intro = new wxStaticText(
        this, wxID_ANY,
        _("Move the axis a defined distance, for example 100 mm, using jog keys\nor the MDI. Measure the actual "
          "distance traveled by the respective\naxis. Enter both values in the corresponding fields. The "
          "corrected\nresulution (steps per unit) is then recalculated and displayed."));
    auto* caution = new wxStaticText(
        this, wxID_ANY,
        _("Caution: The values determined are reference values and are only\nas accurate as your measuring method "
          "and your drive components.\nIt may be required to compensate backlash and spindle or rack/pinion\npitch "
          "errors to get the optimum accuracy."));
    // Adds one row to the grid and returns its text control, so that the members can keep it.
    auto field = [&](const wxString& label, const wxString& value, bool readOnly, const wxString& unit,
                     const wxString& name) {
        text(label);
        auto* t = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxDefaultSize,
                                 wxTE_RIGHT | (readOnly ? wxTE_READONLY : 0), wxDefaultValidator, name);
        grid->Add(t, 0, wxALL | wxALIGN_CENTER, 5);
        text(unit);
        return t;
    };
    currentResolution = field(_("Current (old) resolution:"), wxString(), true, _("steps/mm"), "current resolution");
    commandedDistance = field(_("Commanded distance:"), _("100.0"), false, _("mm"), "commanded distance");
    measuredDistance = field(_("Measured distance:"), _("100.0"), false, _("mm"), "measured distance");
    newResolution = field(_("Recalculated (new) resolution:"), wxString(), true, _("steps/mm"), "new resolution");
    SetFloatValidator(commandedDistance, 0, 1000000, nullptr);
    SetFloatValidator(measuredDistance, 0, 1000000, nullptr);
    commandedDistance->Bind(wxEVT_TEXT, &StepCalcDlg::OnDistanceChanged, this);
    measuredDistance->Bind(wxEVT_TEXT, &StepCalcDlg::OnDistanceChanged, this);

    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(intro, 0, wxALL, 5);
    texts->Add(caution, 0, wxALL, 5);
    auto* buttons = new wxStdDialogButtonSizer;
    // The button is kept in a member because OnDistanceChanged enables and disables it. Its
    // wxID_OK lets the dialog close with that result without a handler here.
    saveButton = new wxButton(this, wxID_OK, _("Save new value"));
    buttons->AddButton(saveButton);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(texts);
    top->Add(grid, 1, wxALL | wxALIGN_CENTER, 5);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(top);
}

// Both distances lead here, and all three inputs are read afresh each time.
void StepCalcDlg::OnDistanceChanged(wxCommandEvent&)
{
    const double old = ParseDouble(currentResolution->GetValue());
    const double commanded = ParseDouble(commandedDistance->GetValue());
    const double measured = ParseDouble(measuredDistance->GetValue());
    // An axis that moved too short needs more steps per unit: 100 commanded, 80 measured and 400
    // steps give 100 / 80 * 400 = 500. A zero or negative distance keeps the old resolution, which
    // also avoids a division by zero.
    const double result = commanded > 0 && measured > 0 ? commanded / measured * old : old;
    const wxString shown = FormatFixed(result, 9, true);
    newResolution->ChangeValue(shown);
    // A result too large to show is no resolution to hand back.
    double check = 0;
    wxString copy = shown;
    saveButton->Enable(TryParseDouble(copy, &check));
}
