// The configuration dialog's page "Variables".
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

// Edits the macro variables in a list with one value field, and sets the limits of the keepout
// area and the startup macro mode. FillVariablesPage copies variables and limits into members of
// the dialog, and the handlers here change only those copies. A list row stands for the variable
// m_firstListedVariable plus the row number, so typed text must be stored before the listed range
// changes. For the keepout area, m_keepoutShown remembers which fields currently show an editable
// limit, and UpdateKeepoutFields uses it to save and restore typed values.
wxPanel* ConfigDialog::CreateVariablesPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL10");
    auto* vars = Group(page, _("Macro Parameters"));
    m_variableList = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 300),
                                    wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "ID_LISTCTRL3");
    // The width is given in dialog units and so follows the font, while the height is a fixed
    // number of pixels.
    m_variableList->SetMinSize(wxSize(page->ConvertDialogToPixels(wxSize(250, 0)).x, 300));
    // Selecting and deselecting go to the same handler, which tells them apart by the event type.
    m_variableList->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnVariableSelect, this);
    m_variableList->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnVariableSelect, this);
    vars->Add(m_variableList, 1, wxEXPAND);
    auto* vg = new wxFlexGridSizer(2, 4, 8);
    vg->AddGrowableCol(0);
    m_variableDescription = new wxStaticText(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                             "ID_STATICTEXT126");
    // The small minimum width keeps a long description from widening the page. The growable column
    // gives the text whatever room is left.
    m_variableDescription->SetMinSize(wxSize(20, -1));
    vg->Add(m_variableDescription, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    // A plain field without a range: any value of a variable can be typed.
    m_variableValue = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1),
                                     wxTE_RIGHT | wxTE_PROCESS_ENTER, wxDefaultValidator, "ID_TEXTCTRL47");
    // The field is usable only while a row is selected, and OnVariableSelect enables it.
    m_variableValue->Disable();
    // Typing stores the value at once; the row's cell follows.
    m_variableValue->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // Without a selected row there is no variable to write to, and -1 would lead to the one
        // before the listed range.
        if (m_selectedVariableRow < 0)
            return;
        const int n = m_firstListedVariable + m_selectedVariableRow;
        // Text that cannot be read as a value leaves both the variable and the cell as they were,
        // for example while a number is half typed.
        double v = m_variables[n];
        if (ReadVariableText(m_variableValue->GetValue(), &v)) {
            m_variables[n] = v;
            m_variableList->SetItem(m_selectedVariableRow, 2, Fmt(v));
        }
        m_modified = true;
    });
    m_variableValue->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnVariableValueEnter, this);
    vg->Add(m_variableValue);
    m_showAll = new wxCheckBox(page, wxID_ANY, _("Show all Variables"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX36");
    m_showAll->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnShowAllVariables, this);
    vg->Add(m_showAll);
    vars->Add(vg, 0, wxEXPAND | wxTOP, 4);

    auto* keepout = Group(page, _("ATC Keepout Area"));
    m_keepoutActive = new wxCheckBox(page, wxID_ANY, _("activate Keepout Area"), wxDefaultPosition, wxDefaultSize,
                                     0, wxDefaultValidator, "ID_CHECKBOX5");
    m_keepoutActive->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutActivate, this);
    keepout->Add(m_keepoutActive, 0, wxALL, 2);
    auto* kg = new wxFlexGridSizer(3, 4, 8);
    // The order is fixed: lower and upper limit in turn for X, Y and Z. Index i belongs to axis i
    // / 2, and an odd i is the upper limit. UpdateKeepoutFields, ValidateKeepoutArea and the bits
    // of AtcKeepoutMask all count this way.
    const char* names[6] = {"lower Limit X", "upper Limit X", "lower Limit Y", "upper Limit Y", "lower Limit Z",
                            "upperLimit Z"};
    const char* ids[6][3] = {{"ID_CHECKBOX4", "ID_TEXTCTRL43", "ID_STATICTEXT120"},
                             {"ID_CHECKBOX29", "ID_TEXTCTRL42", "ID_STATICTEXT121"},
                             {"ID_CHECKBOX30", "ID_TEXTCTRL41", "ID_STATICTEXT122"},
                             {"ID_CHECKBOX32", "ID_TEXTCTRL46", "ID_STATICTEXT123"},
                             {"ID_CHECKBOX31", "ID_TEXTCTRL45", "ID_STATICTEXT125"},
                             {"ID_CHECKBOX33", "ID_TEXTCTRL44", "ID_STATICTEXT124"}};
    for (int i = 0; i < 6; ++i) {
        m_keepoutBox[i] = new wxCheckBox(page, wxID_ANY, wxGetTranslation(names[i]), wxDefaultPosition,
                                         wxDefaultSize, 0, wxDefaultValidator, ids[i][0]);
        m_keepoutBox[i]->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutLimitCheck, this);
        m_keepoutField[i] = NewField(page, ids[i][1], {-9999.999, 9999.999});
        m_keepoutField[i]->Disable();
        kg->Add(m_keepoutBox[i], 0, wxALIGN_CENTER_VERTICAL);
        kg->Add(m_keepoutField[i]);
        // The unit keeps its width whatever the group gets.
        auto* unit = new wxStaticText(page, wxID_ANY, "mm", wxDefaultPosition, wxDefaultSize, 0, ids[i][2]);
        unit->SetMinSize(unit->GetBestSize());
        kg->Add(unit, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    }
    keepout->Add(kg, 0, wxALL, 2);
    auto* options = Group(page, _("Options"));
    // wxRB_GROUP on the first button starts a new group, and the second one joins it. The index in
    // the array is the stored choice: 0 for once, 1 for each release.
    m_startupMode = {new wxRadioButton(page, wxID_ANY, _("Execute Startup macro only once"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "ID_RADIOBUTTON17"),
                     new wxRadioButton(page, wxID_ANY, _("Execute each time EStop is released"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "ID_RADIOBUTTON18")};
    for (wxRadioButton* r : m_startupMode) {
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
        options->Add(r, 0, wxALL, 2);
    }
    m_startupMode[0]->SetValue(true);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(keepout, 0, wxEXPAND | wxALL, 3);
    right->Add(options, 0, wxEXPAND | wxALL, 3);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(vars, 1, wxEXPAND | wxALL, 3);
    top->Add(right, 0, wxEXPAND);
    page->SetSizer(top);
    return page;
}

// The page "Variables" from the stored values.
void ConfigDialog::FillVariablesPage(const GeneralParams& gp)
{
    // Without a machine state the variables keep the values they had. The loop covers 100 to 999,
    // the widest range the list can show.
    if (MachineState* state = GetCurrentState())
        for (int n = 100; n < 1000; ++n)
            m_variables[n] = state->GetVar(n);
    // The limits must be in place before UpdateKeepoutFields, which copies them into the fields of
    // newly ticked boxes.
    m_keepoutMin = gp.AtcKeepoutMin;
    m_keepoutMax = gp.AtcKeepoutMax;
    m_keepoutActive->SetValue(gp.AtcHasKeepout);
    // Bit i belongs to box i. A mask of 5 has bits 0 and 2 set and ticks the lower limits of X and
    // Y.
    for (int i = 0; i < 6; ++i)
        m_keepoutBox[i]->SetValue((gp.AtcKeepoutMask & (1 << i)) != 0);
    // Ticking a box from code sends no event, so the fields have to be updated by hand.
    UpdateKeepoutFields();
    m_startupMode[gp.StartupOnEsRel ? 1 : 0]->SetValue(true);
    // FillVariableList takes its range from this box, so the box is set first.
    m_showAll->SetValue(s_showAllVariables);
    FillVariableList();
}

// --- variables and keep-out -------------------------------------------------------------------

void ConfigDialog::FillVariableList()
{
    // The end is exclusive: the short list shows 951 to 982, which is 32 rows, and the full one
    // 100 to 999.
    m_firstListedVariable = m_showAll->GetValue() ? 100 : 951;
    m_listedVariableEnd = m_showAll->GetValue() ? 1000 : 983;
    // ClearAll removes the columns as well as the rows, so the columns are added again below.
    m_variableList->ClearAll();
    const int widths[3] = {40, 170, 35};
    const char* titles[3] = {"Parameter", "Description", "Value"};
    for (int c = 0; c < 3; ++c)
        m_variableList->AppendColumn(wxGetTranslation(titles[c]), wxLIST_FORMAT_LEFT,
                                     m_variableList->ConvertDialogToPixels(wxSize(widths[c], 0)).x);
    // The old row number means nothing in the new list. If it were kept, the next selection would
    // store the field's text in an unrelated variable.
    m_selectedVariableRow = -1;
    m_variableValue->Disable();
    for (int n = m_firstListedVariable; n < m_listedVariableEnd; ++n) {
        // Each row is appended at the end, so row r holds variable m_firstListedVariable + r.
        // Sorting the list or leaving out a variable would break the handlers that rely on this.
        const long row = m_variableList->InsertItem(m_variableList->GetItemCount(), wxString::Format("#%d", n));
        m_variableList->SetItem(row, 1, VariableDescription(n));
        m_variableList->SetItem(row, 2, Fmt(m_variables[n]));
    }
}

// First stores the text of the row being left, then loads the new row, or empties and disables the
// field when nothing is selected.
void ConfigDialog::OnVariableSelect(wxCommandEvent& event)
{
    // The value typed for the row left is kept.
    if (m_selectedVariableRow >= 0) {
        const int n = m_firstListedVariable + m_selectedVariableRow;
        double v = m_variables[n];
        if (ReadVariableText(m_variableValue->GetValue(), &v)) {
            m_variables[n] = v;
            m_variableList->SetItem(m_selectedVariableRow, 2, Fmt(v));
        }
    }
    // The event type is tested before the index is read, so a deselect event always takes the
    // branch that clears the field.
    if (event.GetEventType() == wxEVT_LIST_ITEM_SELECTED && static_cast<wxListEvent&>(event).GetIndex() >= 0) {
        m_selectedVariableRow = int(static_cast<wxListEvent&>(event).GetIndex());
        const int n = m_firstListedVariable + m_selectedVariableRow;
        // ChangeValue sends no text event, so showing a value neither runs the typing handler nor
        // marks the dialog as changed.
        m_variableValue->ChangeValue(Fmt(m_variables[n]));
        m_variableValue->Enable();
        m_variableDescription->SetLabel(VariableDescription(n));
    } else {
        m_selectedVariableRow = -1;
        m_variableValue->Disable();
        m_variableValue->ChangeValue(wxString());
        m_variableDescription->SetLabel(wxString());
    }
}

// The value was already stored while typing, so Enter only moves the focus back to the list.
void ConfigDialog::OnVariableValueEnter(wxCommandEvent&)
{
    if (m_selectedVariableRow >= 0)
        m_variableList->SetFocus();
}

// Switches between the short and the full list.
void ConfigDialog::OnShowAllVariables(wxCommandEvent&)
{
    // A deselect event made by hand stores the typed value and clears the field while the old
    // range still applies. Row 2 is variable 953 in the short list but 102 in the full one, so
    // this must happen before the refill.
    wxListEvent leave(wxEVT_LIST_ITEM_DESELECTED);
    OnVariableSelect(leave);
    // At once, for the rest of the run: also when the dialog is cancelled.
    s_showAllVariables = m_showAll->GetValue();
    FillVariableList();
}

// Gives each of the six fields one of two roles. A ticked box shows the keepout limit for editing,
// an unticked one shows the end position of the axis, greyed out.
void ConfigDialog::UpdateKeepoutFields()
{
    const MachineParams& stored = GetMachineParams();
    for (int i = 0; i < 6; ++i) {
        const int axis = i / 2;
        const bool upper = i % 2 != 0;
        // A reference, so the assignment below writes into the member. For i = 5 this is
        // m_keepoutMax[2], the upper limit of Z.
        double& limit = (upper ? m_keepoutMax : m_keepoutMin)[axis];
        const bool ticked = m_keepoutBox[i]->GetValue();
        // A box that was just unticked still has the typed limit in its field. It is saved before
        // the axis position overwrites it, so that ticking the box again brings it back.
        if (m_keepoutShown[i] && !ticked)
            limit = ParseDouble(m_keepoutField[i]->GetValue());
        // A limit is written only when its box has just become ticked. Writing it on every call
        // would discard text typed since, which is not yet in the member.
        if (!ticked)
            m_keepoutField[i]->ChangeValue(
                Fmt(upper ? stored.Axis[axis].MaxPosition : stored.Axis[axis].MinPosition));
        else if (!m_keepoutShown[i])
            m_keepoutField[i]->ChangeValue(Fmt(limit));
        m_keepoutField[i]->Enable(ticked);
        m_keepoutShown[i] = ticked;
    }
}

// Checks the limits as the fields show them. For an unticked box that is the end position of the
// axis, so a single ticked limit is compared with the end of the travel.
bool ConfigDialog::ValidateKeepoutArea()
{
    double lower[3], upper[3];
    for (int a = 0; a < 3; ++a) {
        lower[a] = ParseDouble(m_keepoutField[2 * a]->GetValue());
        upper[a] = ParseDouble(m_keepoutField[2 * a + 1]->GetValue());
    }
    // Bit a stands for axis a. A result of 4 means Z, whose boxes are 4 and 5.
    const int bad = KeepoutBadAxes(lower, upper);
    if (bad == 0)
        return true;
    for (int a = 0; a < 3; ++a)
        if (bad & (1 << a)) {
            m_keepoutBox[2 * a]->SetValue(false);
            m_keepoutBox[2 * a + 1]->SetValue(false);
        }
    // With the boxes cleared, this saves the rejected texts as limits and shows the axis positions
    // instead.
    UpdateKeepoutFields();
    Message(_("Keepout area minimum must be less than maximum\nvalues. Please enter valid limits and try again."),
            _("ATC Keepout Area"), wxOK);
    return false;
}

// The area is checked only when it is switched on. If the check fails the box is cleared again,
// which sends no event and so does not call this handler a second time.
void ConfigDialog::OnKeepoutActivate(wxCommandEvent&)
{
    if (m_keepoutActive->GetValue() && !ValidateKeepoutArea())
        m_keepoutActive->SetValue(false);
    m_modified = true;
}

// Swaps the field between limit and axis position. The order of the limits is not checked here but
// in OnKeepoutActivate.
void ConfigDialog::OnKeepoutLimitCheck(wxCommandEvent&)
{
    UpdateKeepoutFields();
    m_modified = true;
}
