/*
 * Edits a working copy of the work offsets and the park position and writes it back when the
 * operator saves. The constructor loads the table from the machine parameters. From then on
 * ShowRow copies the selected row into the fields and TakeFields copies the fields back, so
 * TakeFields has to run before the selection changes. The table holds mm or degrees, and inches
 * exist just in the field texts. SaveOffsets is the step that touches the live parameters, the
 * file and the machine state, in that order.
 */
#include "gui/operation/offsetdialog.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// Applies to the number as displayed, since it goes to the validator unconverted: with the inch
// display it means inches.
constexpr double kFieldLimit = 1000000.0;
constexpr double kMmPerInch = 25.4;
constexpr int kCommentLength = 20;

// Decided by the axis name, because the channel index alone does not tell a linear axis from a
// rotary one. Rotary axes stay in degrees under the inch display.
bool IsInchAxis(int axis)
{
    return GetGeneralParams().DisplayInch && !IsRotaryAxisName(GetAxisConfig().NameOfAxis(axis));
}

// Looked up afresh on each call, with the real state standing in when there is no current one, so
// callers need no null check.
MachineState& TargetState()
{
    MachineState* s = GetCurrentState();
    return s ? *s : RealState();
}

} // namespace

// --- working copies --------------------------------------------------------------

void OffsetTable::Load(const MachineParams& params, int currTransNum)
{
    for (int i = 0; i < 6; ++i) {
        rows[i] = params.WorkOffset[i];
        comments[i] = params.OffsetComment[i];
    }
    rows[ParkRow] = params.ParkPos;
    // The park position has no comment in the parameters. Clearing the text keeps a repeated Load
    // from showing a stale one.
    comments[ParkRow].clear();
    // State numbers count from 1 and rows from 0: 3 (G56) becomes row 2. A number outside 1..6
    // means that no row is active.
    active = (currTransNum >= 1 && currTransNum <= 6) ? currTransNum - 1 : -1;
    // With no active row the first one is selected, so after Load the selection is a valid row
    // index.
    selected = active >= 0 ? active : 0;
}

// Needs MinPosition not above MaxPosition on each axis, as std::clamp is undefined otherwise. With
// a travel of 0..500 a park value of 620 becomes 500.
void OffsetTable::ClampPark(const MachineParams& params)
{
    for (int i = 0; i < 9; ++i)
        rows[ParkRow][i] = std::clamp(rows[ParkRow][i], params.Axis[i].MinPosition, params.Axis[i].MaxPosition);
}

// Replaces all nine axes of the row, disabled ones included. The park row is accepted too, and a
// position outside the travel is then clamped by the next ShowRow.
void OffsetTable::TakePosition(const AxisVector& machinePosition)
{
    if (selected >= 0)
        rows[selected] = machinePosition;
}

// Reads the parameters and not rows[active], so edits of the active row that are not yet saved do
// not come along.
void OffsetTable::TakeStoredOffset(const MachineParams& params)
{
    if (selected >= 0)
        rows[selected] = active >= 0 ? params.WorkOffset[active] : AxisVector();
}

void OffsetTable::Use()
{
    if (selected >= 0 && selected < ParkRow)
        active = selected;
}

void OffsetTable::Store(MachineParams& params) const
{
    for (int i = 0; i < 6; ++i) {
        params.WorkOffset[i] = rows[i];
        params.OffsetComment[i] = comments[i];
    }
    // Clamping works on a copy because Store is const: the caller's park row keeps its value while
    // the parameters get the limited one.
    OffsetTable clamped = *this;
    clamped.ClampPark(params);
    params.ParkPos = clamped.rows[ParkRow];
}

double OffsetToDisplay(int axis, double value) { return IsInchAxis(axis) ? value / kMmPerInch : value; }

// Exact counterpart of OffsetToDisplay: 2 typed with the inch display is stored as 50.8 mm. Both
// must use the same axis test, or a value would change each time its row is shown and taken back.
double OffsetFromDisplay(int axis, double value) { return IsInchAxis(axis) ? value * kMmPerInch : value; }

wxString OffsetUnitText(int axis)
{
    if (IsRotaryAxisName(GetAxisConfig().NameOfAxis(axis)))
        return _("^0");
    return GetGeneralParams().DisplayInch ? _("inch") : _("mm");
}

// --- dialog ------------------------------------------------------------------------

OffsetDialog::OffsetDialog(wxWindow* parent, wxWindowID, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, wxID_ANY, _("Workpiece Offsets"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* columns = new wxBoxSizer(wxHORIZONTAL);

    wxBoxSizer* left = new wxBoxSizer(wxVERTICAL);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, ConvertDialogToPixels(wxSize(53, 77)));
    // Entries are appended in table order, so a list index is also a row index: 0 is G54, 5 is G59
    // and 6 the park position.
    for (int i = 0; i < 6; ++i)
        m_list->Append(wxString::Format("G%d", 54 + i));
    m_list->Append(_("Park position"));
    left->Add(m_list, 0, wxEXPAND | wxALL, 5);
    m_use = new wxButton(this, wxID_ANY, _("Use"));
    left->Add(m_use, 0, wxEXPAND | wxALL, 5);
    left->AddStretchSpacer();
    m_currentPos = new wxButton(this, wxID_ANY, _("Current Position ->"));
    m_currentOffset = new wxButton(this, wxID_ANY, _("Current Offset ->"));
    left->Add(m_currentPos, 0, wxEXPAND | wxALL, 5);
    left->Add(m_currentOffset, 0, wxEXPAND | wxALL, 5);
    columns->Add(left, 0, wxEXPAND);

    wxBoxSizer* right = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(3, 4, 8);
    for (int i = 0; i < 9; ++i) {
        m_axisLabels[i] = new wxStaticText(this, wxID_ANY, "");
        m_fields[i] = new myTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
        m_units[i] = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(FromDIP(40), -1));
        grid->Add(m_axisLabels[i], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_fields[i], 0, wxEXPAND);
        grid->Add(m_units[i], 0, wxALIGN_CENTER_VERTICAL);
        // Attaches the validator that ShowRow later casts and adjusts, so this has to happen
        // before the first ShowRow below.
        SetupAxisRow(i);
    }
    right->Add(grid, 0, wxALL, 5);
    right->Add(new wxStaticText(this, wxID_ANY, _("Comment")), 0, wxLEFT | wxTOP, 5);
    m_comment = new myTextCtrl(this, wxID_ANY);
    m_comment->SetMaxLength(kCommentLength);
    right->Add(m_comment, 0, wxEXPAND | wxALL, 5);
    columns->Add(right, 1, wxEXPAND);
    top->Add(columns, 1, wxEXPAND | wxALL, 5);

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(top);

    m_list->Bind(wxEVT_LISTBOX, &OffsetDialog::OnRowSelect, this);
    m_use->Bind(wxEVT_BUTTON, &OffsetDialog::OnUse, this);
    m_currentPos->Bind(wxEVT_BUTTON, &OffsetDialog::OnCurrentPosition, this);
    m_currentOffset->Bind(wxEVT_BUTTON, &OffsetDialog::OnCurrentOffset, this);

    table.Load(GetMachineParams(), TargetState().GetCurrTransNum());
    const int active = table.active;
    // Load has set the active index, but no list entry carries the star yet. Starting again from
    // "none" lets MarkActiveRow set the index and the star together.
    table.active = -1;
    MarkActiveRow(active);
    if (active >= 0)
        m_list->SetSelection(active);
    ShowRow();
    Centre();
}

void OffsetDialog::SetupAxisRow(int i)
{
    m_axisLabels[i]->SetLabel(GetAxisConfig().AxisLetterOfChannel(i));
    // Disabled axes get a validator as well, because ShowRow adjusts the range of all nine fields.
    SetFloatValidator(m_fields[i], -kFieldLimit, kFieldLimit, nullptr);
    if (GetAxisConfig().IsAxisEnabled(i)) {
        m_units[i]->SetLabel(OffsetUnitText(i));
    } else {
        m_units[i]->SetLabel("");
        m_fields[i]->Disable();
    }
}

void OffsetDialog::ShowRow()
{
    const int row = table.selected;
    if (row < 0)
        return;
    const MachineParams& mp = GetMachineParams();
    // Clamping changes the working copy itself and comes before the fields are filled, so the text
    // shown lies within the range set below.
    if (row == OffsetTable::ParkRow)
        table.ClampPark(mp);
    for (int i = 0; i < 9; ++i) {
        // The cast is unchecked and relies on SetupAxisRow having attached a FloatValidator.
        auto* v = static_cast<FloatValidator*>(m_fields[i]->GetValidator());
        if (row == OffsetTable::ParkRow) {
            // The validator compares the typed number, so the limits must be in the displayed
            // unit: a travel of 0..508 mm becomes 0..20 with the inch display.
            const double a = OffsetToDisplay(i, mp.Axis[i].MinPosition);
            const double b = OffsetToDisplay(i, mp.Axis[i].MaxPosition);
            v->SetRange(std::min(a, b), std::max(a, b));
        } else {
            v->SetRange(-kFieldLimit, kFieldLimit);
        }
        // ChangeValue sends no text event, unlike SetValue, so filling the fields does not look
        // like typing.
        m_fields[i]->ChangeValue(FormatFixed(OffsetToDisplay(i, table.rows[row][i]), 9, true));
    }
    m_comment->ChangeValue(table.comments[row]);
    m_comment->Enable(row < OffsetTable::ParkRow);
}

// Writes to the row in table.selected, whatever the list shows by now. No range is checked here;
// the park row is limited later, by ShowRow or Store.
void OffsetDialog::TakeFields()
{
    const int row = table.selected;
    if (row < 0)
        return;
    for (int i = 0; i < 9; ++i)
        table.rows[row][i] = OffsetFromDisplay(i, ParseDouble(m_fields[i]->GetValue()));
    table.comments[row] = m_comment->GetValue();
}

// Moves the star and the index together: going from row 0 to row 1 turns "G54 *" into "G54" and
// "G55" into "G55 *". The old star goes first, so marking the same row twice does not double it. A
// negative row just removes the mark.
void OffsetDialog::MarkActiveRow(int row)
{
    if (table.active >= 0) {
        wxString text = m_list->GetString(table.active);
        if (text.EndsWith("*"))
            m_list->SetString(table.active, text.BeforeLast(' '));
    }
    if (row >= 0)
        m_list->SetString(row, m_list->GetString(row) + " *");
    table.active = row;
}

void OffsetDialog::SelectRow(int row)
{
    m_list->SetSelection(row);
    wxCommandEvent e(wxEVT_LISTBOX, m_list->GetId());
    e.SetInt(row);
    // SetSelection sends no event from code, so the handler is called directly.
    OnRowSelect(e);
}

void OffsetDialog::OnRowSelect(wxCommandEvent&)
{
    // Must come before the selection changes, or the typed values would land in the newly selected
    // row.
    TakeFields();
    table.selected = m_list->GetSelection();
    m_use->Enable(table.selected != OffsetTable::ParkRow);
    ShowRow();
}

// Changes the mark in the dialog and nothing else; the machine state learns of the new active row
// in SaveOffsets.
void OffsetDialog::OnUse(wxCommandEvent&)
{
    if (table.selected >= 0 && table.selected < OffsetTable::ParkRow)
        MarkActiveRow(table.selected);
}

void OffsetDialog::OnCurrentPosition(wxCommandEvent&)
{
    if (table.selected < 0)
        return;
    AxisVector pos;
    // The pointer is loaded once, so the null test and the call use the same back end. Without
    // one, pos keeps its initial value.
    if (BackEnd* be = currentBackEnd.load())
        be->GetActualPosition(pos);
    table.TakePosition(pos);
    ShowRow();
}

void OffsetDialog::OnCurrentOffset(wxCommandEvent&)
{
    if (table.selected < 0)
        return;
    table.TakeStoredOffset(GetMachineParams());
    ShowRow();
}

void OffsetDialog::ShowError(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_ERROR, this);
}

bool OffsetDialog::SaveOffsets()
{
    TakeFields();
    MachineParams& mp = GetMachineParams();
    // Store overwrites the live parameters before the outcome of the file write is known, so the
    // old values are kept here for the way back.
    AxisVector oldOffsets[6];
    wxString oldComments[6];
    for (int i = 0; i < 6; ++i) {
        oldOffsets[i] = mp.WorkOffset[i];
        oldComments[i] = mp.OffsetComment[i];
    }
    const AxisVector oldPark = mp.ParkPos;

    table.Store(mp);
    mp.WriteOffsets(ParameterTableFile);
    if (!ParameterTableFile.Write()) {
        for (int i = 0; i < 6; ++i) {
            mp.WorkOffset[i] = oldOffsets[i];
            mp.OffsetComment[i] = oldComments[i];
        }
        mp.ParkPos = oldPark;
        // The table in memory took the new values above. Putting the old ones back keeps a later
        // write of the same table from saving them after all. The dialog's own copy keeps the
        // edits, so saving can be tried again.
        mp.WriteOffsets(ParameterTableFile);
        ShowError(_("The work offsets could not be saved in \"ParameterTable.txt\".\nThe old values are kept."),
                  _("Workpiece Offsets"));
        return false;
    }
    // Reached after a successful write, so the state does not take an offset that the file lacks.
    MachineState& state = TargetState();
    state.SetCurrOffsetFromFile(table.ActiveTransNum());
    state.StoreStateVars();
    return true;
}
