/*
 * Builds a small modal form for tool settings and attaches a range check to each of its text
 * fields. The constructor lays out the controls, fetches the limits for feed and spindle speed,
 * and only then installs the validators. The one action handled here is the tool button, which
 * copies a number from the tool list into the tool field. No value is loaded or stored here: the
 * controls are public members for the caller.
 */
#include "gui/cam/StiftDialog.h"

#include "config/formatting.h"
#include "gui/cam/LayerDialog.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/tools/selecttooldialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {
const long ID_CHECKBOX1 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_TEXTCTRL1 = wxNewId();
const long ID_TEXTCTRL2 = wxNewId();
const long ID_TEXTCTRL3 = wxNewId();
const long ID_TEXTCTRL4 = wxNewId();
const long ID_TEXTCTRL5 = wxNewId();
} // namespace

StiftDialog::StiftDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, -1, _("Tool Settings"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Path settings"));
    // The controls are children of the static box, not of the dialog, which is the parent
    // wxWidgets recommends for windows placed inside a wxStaticBoxSizer.
    wxWindow* b = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    auto field = [b](long id, const char* name) {
        return new myTextCtrl(b, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    };
    // The grid fills cell by cell in two columns, so a row without a right-hand control still
    // needs a spacer. Without it the next label would land in the right column and shift all rows
    // below.
    auto add = [grid](wxWindow* l, wxWindow* r) {
        grid->Add(l, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
        if (r)
            grid->Add(r, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
        else
            grid->AddSpacer(0);
    };
    m_enabled = new wxCheckBox(b, ID_CHECKBOX1, _("Layer enabled"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX1");
    m_enabled->SetValue(true);
    add(m_enabled, nullptr);
    m_selectTool = new wxButton(b, ID_BUTTON1, _("Select Tool"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON1");
    m_tool = field(ID_TEXTCTRL1, "ID_TEXTCTRL1");
    add(m_selectTool, m_tool);
    m_zDepth = field(ID_TEXTCTRL2, "ID_TEXTCTRL2");
    add(new wxStaticText(b, wxID_ANY, _("Z-depth")), m_zDepth);
    m_spindle = field(ID_TEXTCTRL3, "ID_TEXTCTRL3");
    add(new wxStaticText(b, wxID_ANY, _("Spindle speed")), m_spindle);
    m_xyFeed = field(ID_TEXTCTRL4, "ID_TEXTCTRL4");
    add(new wxStaticText(b, wxID_ANY, _("XY-Feed")), m_xyFeed);
    m_zFeed = field(ID_TEXTCTRL5, "ID_TEXTCTRL5");
    add(new wxStaticText(b, wxID_ANY, _("Z-Feed")), m_zFeed);
    box->Add(grid, 0, wxALL, 5);
    top->Add(box, 0, wxALL | wxEXPAND, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(top);
    Centre(wxBOTH);

    const double maxFeed = MaxImportFeed();
    double minS = 0, maxS = 0;
    // SpindleRange fills both limits, so it has to run before the spindle validator is made.
    SpindleRange(minS, maxS);
    SetIntValidator(m_tool, 1, 999, nullptr);
    SetFloatValidator(m_zDepth, -99999.9, 99999.9, nullptr);
    SetFloatValidator(m_spindle, minS, maxS, nullptr);
    SetFloatValidator(m_xyFeed, 1, maxFeed, nullptr);
    SetFloatValidator(m_zFeed, 1, maxFeed, nullptr);
    m_selectTool->Bind(wxEVT_BUTTON, &StiftDialog::OnSelectTool, this);
}

void StiftDialog::OnSelectTool(wxCommandEvent&)
{
    SelectToolDialog pick(this, -1);
    int number = -1, place = 0;
    // The field changes only after OK and when the list reports a selected tool; on Cancel, or
    // with no selection, its text stays. place is required by the call but not used.
    if (pick.ShowModal() == wxID_OK && pick.list && pick.list->GetSelectedTool(number, place))
        m_tool->SetValue(IntToString(number));
}
