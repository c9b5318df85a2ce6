/*
 * Edits trajectory settings held in the global general parameters, machine parameters and tool
 * table. The constructor builds the controls, fills the tool list and disables what the user has
 * no right to; ShowModal then loads the remaining values, runs the dialog and stores the result.
 * The tool list runs parallel to itemOverrideF and itemOverrideS: the same index means the same
 * tool in all three, and the tool number travels as the item's client data. The override flags
 * wait in these vectors until StoreValues runs with OK.
 */
#include "gui/settings/trajectorydialog.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/parafile.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/tools/toolovrfsdialog.h"
#include "users/usermanagement.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statbox.h>

namespace {
const double kPi = 3.141592653589793;
}

// A flag that is off leaves its part empty, but the blanks of the pattern stay. Tool 5 named
// "Mill" with F 1200 and only the F flag set gives "T5 Mill F=1200 " with a trailing blank. The
// numbers are rounded to whole ones for display only.
wxString FormatToolItem(const ToolRecord& tool, bool overrideF, bool overrideS)
{
    const wxString f = overrideF ? wxString::Format(_("F=%1.0f"), tool.defaultF) : wxString();
    const wxString s = overrideS ? wxString::Format(_("S=%1.0f"), tool.defaultS) : wxString();
    return wxString::Format(_("T%d %s %s %s"), tool.number, tool.name, f, s);
}

// Delegates with a check that asks the user management at each call. Without a user management
// every right counts as missing, so the controls tied to a right end up disabled.
TrajectoryDialog::TrajectoryDialog(wxWindow* parent)
    : TrajectoryDialog(parent, [](int right) {
          UserManagement* users = GetUserManagement();
          return users && users->CheckRight(right, true);
      })
{
}

// The tool list is filled here and not in LoadValues, so it shows the table as it was at
// construction; a second ShowModal on the same object keeps the ticks the operator left.
TrajectoryDialog::TrajectoryDialog(wxWindow* parent, RightCheck hasRight, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size)
    : wxDialog(parent, id, _("Trajectory Settings"), pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_hasRight(std::move(hasRight))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(panel, wxID_ANY);
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    auto field = [](wxWindow* parent) {
        return new myTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    };

    auto* page1 = new wxPanel(notebook, wxID_ANY);
    auto* g1 = new wxGridBagSizer(0, 0);
    cvBox = new wxCheckBox(page1, wxID_ANY, _("CV mode default on"));
    g1->Add(cvBox, wxGBPosition(0, 0), wxDefaultSpan, cell, 5);
    g1->Add(new wxStaticText(page1, wxID_ANY, _("CV mode corner tolerance")), wxGBPosition(1, 0), wxDefaultSpan,
            cell, 5);
    tolerance = field(page1);
    g1->Add(tolerance, wxGBPosition(1, 1), wxDefaultSpan, cell, 5);
    g1->Add(new wxStaticText(page1, wxID_ANY, _("mm")), wxGBPosition(1, 2), wxDefaultSpan, cell, 5);
    replaceFBox = new wxCheckBox(page1, wxID_ANY, _("globally replace feed rate F by"));
    g1->Add(replaceFBox, wxGBPosition(2, 0), wxDefaultSpan, cell, 5);
    replaceF = field(page1);
    g1->Add(replaceF, wxGBPosition(2, 1), wxDefaultSpan, cell, 5);
    replaceSBox = new wxCheckBox(page1, wxID_ANY, _("globally replace speed/power S by"));
    g1->Add(replaceSBox, wxGBPosition(3, 0), wxDefaultSpan, cell, 5);
    replaceS = field(page1);
    g1->Add(replaceS, wxGBPosition(3, 1), wxDefaultSpan, cell, 5);
    g1->Add(new wxStaticText(page1, wxID_ANY, _("replace F/S")), wxGBPosition(4, 0), wxDefaultSpan, cell, 5);
    replaceMode = new wxChoice(page1, wxID_ANY);
    // The order of the entries matters: LoadValues and StoreValues take index 0 as permanent and
    // index 1 as for this job.
    replaceMode->Append(_("Apply permanently"));
    replaceMode->Append(_("Only for this job"));
    replaceMode->SetSelection(1);
    g1->Add(replaceMode, wxGBPosition(4, 1), wxDefaultSpan, cell, 5);
    page1->SetSizer(g1);
    notebook->AddPage(page1, _("Trajectory"), true);

    auto* page2 = new wxPanel(notebook, wxID_ANY);
    auto* g2 = new wxGridBagSizer(0, 0);
    drumBox = new wxCheckBox(page2, wxID_ANY, _("Drum engraving active"));
    g2->Add(drumBox, wxGBPosition(0, 0), wxDefaultSpan, cell, 5);
    drumNote = new wxStaticText(page2, wxID_ANY, wxEmptyString);
    g2->Add(drumNote, wxGBPosition(0, 1), wxGBSpan(1, 2), cell, 5);
    const wxString labels[3] = {_("Drum diameter"), _("Drum radius"), _("Drum circumference")};
    // Pointers to the members, so that the loop can create the three fields and assign them in
    // label order.
    myTextCtrl** fields[3] = {&diameter, &radius, &circumference};
    for (int r = 0; r < 3; ++r) {
        g2->Add(new wxStaticText(page2, wxID_ANY, labels[r]), wxGBPosition(r + 1, 0), wxDefaultSpan, cell, 5);
        *fields[r] = field(page2);
        g2->Add(*fields[r], wxGBPosition(r + 1, 1), wxDefaultSpan, cell, 5);
        g2->Add(new wxStaticText(page2, wxID_ANY, _("mm")), wxGBPosition(r + 1, 2), wxDefaultSpan, cell, 5);
    }
    page2->SetSizer(g2);
    // This page has index 1, which LoadValues selects when drum engraving is on.
    notebook->AddPage(page2, _("Drum Engraving"));
    column->Add(notebook, 0, wxALL | wxEXPAND, 5);

    auto* tools = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Tool selection"));
    toolList = new wxCheckListBox(tools->GetStaticBox(), wxID_ANY);
    toolList->SetMinSize(panel->ConvertDialogToPixels(wxSize(200, 100)));
    toolList->SetToolTip(_("Double click to edit tool specific F or S overrides"));
    tools->Add(toolList, 1, wxALL | wxEXPAND, 5);
    selectAll = new wxCheckBox(tools->GetStaticBox(), wxID_ANY, _("select all"));
    tools->Add(selectAll, 0, wxALL, 5);
    column->Add(tools, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(column);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = MakeOkCancelButtons(this);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizerAndFit(top);

    SetFloatValidator(tolerance, 0, 100, nullptr);
    SetFloatValidator(replaceF, 1, 10000, nullptr);
    SetFloatValidator(replaceS, 0, GetGeneralParams().MaxS, nullptr);
    // The three ranges describe the same drums: the radius limits are half of the diameter's, and
    // the circumference limits are the diameter's times pi, with 0.2 giving 0.628 (rounded down to
    // 0.6) and 10000 giving 31415.9. A change to one range needs the other two changed with it.
    SetFloatValidator(diameter, 0.2, 10000, nullptr);
    SetFloatValidator(radius, 0.1, 5000, nullptr);
    SetFloatValidator(circumference, 0.6, 31415.9, nullptr);

    drumBox->Bind(wxEVT_CHECKBOX, &TrajectoryDialog::OnDrumEngraving, this);
    diameter->Bind(wxEVT_TEXT, &TrajectoryDialog::OnDiameterText, this);
    radius->Bind(wxEVT_TEXT, &TrajectoryDialog::OnRadiusText, this);
    circumference->Bind(wxEVT_TEXT, &TrajectoryDialog::OnCircumferenceText, this);
    toolList->Bind(wxEVT_CHECKLISTBOX, &TrajectoryDialog::OnToolChecked, this);
    toolList->Bind(wxEVT_LISTBOX_DCLICK, &TrajectoryDialog::OnToolDoubleClick, this);
    selectAll->Bind(wxEVT_CHECKBOX, &TrajectoryDialog::OnSelectAll, this);

    // One item per tool number, for its first record in table order.
    ToolTable& table = GetToolTable();
    bool anySkipped = false;
    int last = -1;
    ToolRecord r;
    // A number is compared only with the one before it, so repeated records are dropped when they
    // follow each other directly. Numbers 1, 1, 2 give two items.
    for (bool more = table.GetFirst(r); more; more = table.GetNext(r)) {
        if (r.number == last)
            continue;
        last = r.number;
        const bool f = table.GetOverrideF(r.number);
        const bool s = table.GetOverrideS(r.number);
        const int item = toolList->Append(FormatToolItem(r, f, s));
        // The number itself is stored in the pointer value; nothing is allocated, so nothing has
        // to be freed with the list.
        toolList->SetClientData(item, reinterpret_cast<void*>(static_cast<intptr_t>(r.number)));
        // The record's flag has the opposite sense of the tick: a record with `selected` set
        // appears unticked. StoreValues inverts it again.
        toolList->Check(item, !r.selected);
        anySkipped |= r.selected;
        itemOverrideF.push_back(f);
        itemOverrideS.push_back(s);
    }
    // Starts ticked when no listed tool is left out, which includes an empty table.
    selectAll->SetValue(!anySkipped);
    m_changed = false;

    // The general right opens every section; without it each section needs its own. An empty check
    // function grants nothing.
    const bool all = m_hasRight && m_hasRight(RightTrajectory);
    auto allowed = [&](int right) { return all || (m_hasRight && m_hasRight(right)); };
    if (!allowed(RightTrajectoryDrum))
        drumBox->Disable();
    if (!allowed(RightTrajectoryCV)) {
        cvBox->Disable();
        tolerance->Disable();
    }
    if (!allowed(RightTrajectoryReplaceF)) {
        replaceFBox->Disable();
        replaceF->Disable();
    }
    if (!allowed(RightTrajectoryReplaceS)) {
        replaceSBox->Disable();
        replaceS->Disable();
    }
    if (!allowed(RightTrajectoryToolAssign)) {
        toolList->Disable();
        selectAll->Disable();
    }
}

void TrajectoryDialog::LoadValues()
{
    const GeneralParams& gp = GetGeneralParams();
    const MachineParams& mp = GetMachineParams();
    // ChangeValue sends no text event, unlike SetValue.
    tolerance->ChangeValue(FormatFixed(gp.TrajectTol, 9, true));
    cvBox->SetValue(gp.DefaultCv);
    replaceF->ChangeValue(FormatFixed(gp.ReplaceFby, 9, true));
    replaceS->ChangeValue(FormatFixed(gp.ReplaceSby, 9, true));
    replaceFBox->SetValue(gp.DoReplaceF);
    replaceSBox->SetValue(gp.DoReplaceS);
    replaceMode->SetSelection(gp.ReplacePerm ? 0 : 1);
    drumBox->SetValue(mp.DrumEngraving);
    notebook->SetSelection(mp.DrumEngraving ? 1 : 0);
    UpdateDrumNote();
    // SetValue is needed here: its text event runs OnDiameterText, which fills in the radius and
    // the circumference. That handler and UpdateDrumNote both set m_changed, so the flag is
    // cleared only after them.
    diameter->SetValue(FormatFixed(gp.DefaultRotDia, 9, true));
    m_changed = false;
}

// Values are stored after every ending of the modal run; StoreValues decides what a result other
// than OK still changes.
int TrajectoryDialog::ShowModal()
{
    LoadValues();
    const int result = wxDialog::ShowModal();
    StoreValues(result == wxID_OK);
    return result;
}

void TrajectoryDialog::StoreValues(bool ok)
{
    GeneralParams& gp = GetGeneralParams();
    MachineParams& mp = GetMachineParams();
    if (ok) {
        gp.TrajectTol = ParseDouble(tolerance->GetValue());
        gp.DefaultCv = cvBox->GetValue();
        gp.ReplaceFby = ParseDouble(replaceF->GetValue());
        gp.ReplaceSby = ParseDouble(replaceS->GetValue());
        gp.DoReplaceF = replaceFBox->GetValue();
        gp.DoReplaceS = replaceSBox->GetValue();
        gp.ReplacePerm = replaceMode->GetSelection() == 0;
        gp.DefaultRotDia = ParseDouble(diameter->GetValue());
        mp.DrumEngraving = drumBox->GetValue();
        ToolTable& table = GetToolTable();
        // Index i addresses the list item and both override vectors, which works because the
        // constructor appends to all three together.
        for (unsigned i = 0; i < toolList->GetCount(); ++i) {
            const int tool = static_cast<int>(reinterpret_cast<intptr_t>(toolList->GetClientData(i)));
            table.SetSelected(tool, !toolList->IsChecked(i));
            table.SetOverrideS(tool, itemOverrideS[i]);
            table.SetOverrideF(tool, itemOverrideF[i]);
        }
        table.Save(ToolTableFile);
    } else {
        // Any ending but OK turns the F and S replacement off, even if it was on before the dialog
        // opened. The other settings keep their values.
        gp.DoReplaceF = false;
        gp.DoReplaceS = false;
        gp.ReplacePerm = false;
    }
    // Reached on both branches, so that the switched-off replacement also gets into the parameter
    // table. Both parameter sets are handed to ParameterTableFile before its own Write.
    gp.Write(ParameterTableFile, true);
    mp.WriteAxes(ParameterTableFile);
    ParameterTableFile.Write();
}

// Passes the ticks as they are in the list now, whether or not they were stored. A ticked tool is
// visible; an empty callback does nothing.
void TrajectoryDialog::ApplyToolSelection(const PathVisibility& setVisible) const
{
    if (!setVisible)
        return;
    for (unsigned i = 0; i < toolList->GetCount(); ++i)
        setVisible(static_cast<int>(reinterpret_cast<intptr_t>(toolList->GetClientData(i))), toolList->IsChecked(i));
}

void TrajectoryDialog::UpdateDrumNote()
{
    const int axis = GetMachineParams().DrumAxis;
    // A negative drum axis means no note. Axis 0 gives the Y to A text, and any other axis the X
    // to B text.
    if (drumBox->GetValue() && axis >= 0)
        drumNote->SetLabel(axis == 0 ? _("(Y is mapped to A)") : _("(X is mapped to B)"));
    else
        drumNote->SetLabel(wxEmptyString);
    m_changed = true;
}

void TrajectoryDialog::OnDrumEngraving(wxCommandEvent&)
{
    UpdateDrumNote();
    m_changed = true;
}

// Converts through the diameter: `toDiameter` turns the typed value into one, and the other two
// fields follow from it. A radius of 25 with factor 2 gives diameter 50 and circumference 157.08.
// The source field is not rewritten, so typing is not disturbed, and ChangeValue keeps the updates
// from triggering the other handlers in a loop. Text that is not a number leaves the other fields
// alone.
void TrajectoryDialog::ConvertDrum(myTextCtrl* source, double toDiameter)
{
    wxString text = source->GetValue();
    double v = 0;
    if (TryParseDouble(text, &v)) {
        const double d = v * toDiameter;
        if (source != diameter)
            diameter->ChangeValue(FormatFixed(d, 9, true));
        if (source != radius)
            radius->ChangeValue(FormatFixed(d / 2, 9, true));
        if (source != circumference)
            circumference->ChangeValue(FormatFixed(d * kPi, 9, true));
    }
    m_changed = true;
}

void TrajectoryDialog::OnDiameterText(wxCommandEvent&) { ConvertDrum(diameter, 1); }
void TrajectoryDialog::OnRadiusText(wxCommandEvent&) { ConvertDrum(radius, 2); }
void TrajectoryDialog::OnCircumferenceText(wxCommandEvent&) { ConvertDrum(circumference, 1 / kPi); }

void TrajectoryDialog::OnToolChecked(wxCommandEvent&) {}

void TrajectoryDialog::OnSelectAll(wxCommandEvent&)
{
    for (unsigned i = 0; i < toolList->GetCount(); ++i)
        toolList->Check(i, selectAll->GetValue());
    m_changed = true;
}

bool TrajectoryDialog::RunToolOverride(ToolOvrFSDialog& dialog) { return dialog.ShowModal() == wxID_OK; }

void TrajectoryDialog::OnToolDoubleClick(wxCommandEvent&)
{
    // The same rights that keep the list enabled in the constructor are asked again before a tool
    // can be edited.
    if (!m_hasRight || !(m_hasRight(RightTrajectory) || m_hasRight(RightTrajectoryToolAssign)))
        return;
    const int i = toolList->GetSelection();
    if (i == wxNOT_FOUND)
        return;
    const int tool = static_cast<int>(reinterpret_cast<intptr_t>(toolList->GetClientData(unsigned(i))));
    auto* sub = new ToolOvrFSDialog(this, wxID_ANY);
    sub->SetTool(tool, itemOverrideF[size_t(i)], itemOverrideS[size_t(i)]);
    if (RunToolOverride(*sub)) {
        const bool f = sub->ID_CHECKBOX2->GetValue();
        const bool s = sub->ID_CHECKBOX3->GetValue();
        // The flags go only into the vectors here and reach the tool table in StoreValues, while
        // the F and S values are handed to the table below at once.
        itemOverrideF[size_t(i)] = f;
        itemOverrideS[size_t(i)] = s;
        ToolRecord record;
        if (GetToolTable().GetTool(record, tool, -1)) {
            // Only the values whose box is ticked are the tool's own.
            if (f)
                record.defaultF = ParseDouble(sub->ID_TEXTCTRL2->GetValue());
            if (s)
                record.defaultS = ParseDouble(sub->ID_TEXTCTRL3->GetValue());
            GetToolTable().AddTool(record);
            // The tick is read before the text is replaced and set again afterwards. An override
            // also ticks the tool: an unticked one given its own F becomes ticked, while one
            // without overrides keeps its state.
            const bool checked = toolList->IsChecked(unsigned(i));
            toolList->SetString(unsigned(i), FormatToolItem(record, f, s));
            toolList->Check(unsigned(i), checked || f || s);
        }
    }
    // Needed after OK and Cancel alike, since the dialog was created on the heap and ending its
    // modal run does not delete it.
    sub->Destroy();
}
