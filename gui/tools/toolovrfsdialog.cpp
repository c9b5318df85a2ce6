/*
 * Shows a checkbox and a number field each for feed rate and speed/power, with one tool's values
 * in them. The constructor builds and sizes the form with empty fields and sets the limits of both
 * numbers; SetTool then looks the tool up, fills the controls and sizes the dialog again. It has
 * to follow construction, before the dialog is shown.
 */
#include "gui/tools/toolovrfsdialog.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/formatting.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

ToolOvrFSDialog::ToolOvrFSDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Tool Settings"), pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The controls are children of this panel, and wxWidgets deletes them with it; the member
    // pointers only refer to them.
    ID_PANEL2 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* grid = new wxGridBagSizer(0, 0);
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    ID_STATICTEXT2 = new wxStaticText(ID_PANEL2, wxID_ANY, _("Tool"), wxDefaultPosition, wxDefaultSize, 0,
                                      "ID_STATICTEXT2");
    grid->Add(ID_STATICTEXT2, wxGBPosition(0, 0), wxDefaultSpan, cell, 5);
    ID_STATICTEXT1 = new wxStaticText(ID_PANEL2, wxID_ANY,
                                      _("If enabled, individual tool settings override values in the NC-program"),
                                      wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1");
    // Spans both columns, so that the long sentence does not widen the checkbox column alone.
    grid->Add(ID_STATICTEXT1, wxGBPosition(1, 0), wxGBSpan(1, 2), cell, 5);
    ID_CHECKBOX2 = new wxCheckBox(ID_PANEL2, wxID_ANY, _("replace feed rate F by"), wxDefaultPosition, wxDefaultSize,
                                  0, wxDefaultValidator, "ID_CHECKBOX2");
    grid->Add(ID_CHECKBOX2, wxGBPosition(2, 0), wxDefaultSpan, cell, 5);
    ID_TEXTCTRL2 = new myTextCtrl(ID_PANEL2, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                  wxDefaultValidator, "ID_TEXTCTRL2");
    grid->Add(ID_TEXTCTRL2, wxGBPosition(2, 1), wxDefaultSpan, cell, 5);
    ID_CHECKBOX3 = new wxCheckBox(ID_PANEL2, wxID_ANY, _("replace speed/power S by"), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX3");
    grid->Add(ID_CHECKBOX3, wxGBPosition(3, 0), wxDefaultSpan, cell, 5);
    ID_TEXTCTRL3 = new myTextCtrl(ID_PANEL2, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                  wxDefaultValidator, "ID_TEXTCTRL3");
    grid->Add(ID_TEXTCTRL3, wxGBPosition(3, 1), wxDefaultSpan, cell, 5);
    ID_PANEL2->SetSizer(grid);
    top->Add(ID_PANEL2, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    auto* buttons = MakeOkCancelButtons(this);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    // F accepts 1 to 10000. The upper limit of S is the machine's MaxS as it stands when the
    // dialog is built.
    SetFloatValidator(ID_TEXTCTRL2, 1, 10000, nullptr);
    SetFloatValidator(ID_TEXTCTRL3, 0, GetGeneralParams().MaxS, nullptr);
}

// The two flags come from the caller, the numbers from the tool table. Both fields are filled and
// stay editable even when their flag is off.
void ToolOvrFSDialog::SetTool(int toolNumber, bool overrideF, bool overrideS)
{
    ToolRecord tool;
    // The lookup comes before any control is touched, so a failed one cannot leave the form half
    // filled.
    if (!GetToolTable().GetTool(tool, toolNumber, -1))
        return;
    ID_STATICTEXT2->SetLabel(wxString::Format(_("T%d %s"), toolNumber, tool.name));
    ID_CHECKBOX3->SetValue(overrideS);
    ID_CHECKBOX2->SetValue(overrideF);
    // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
    // typing.
    ID_TEXTCTRL3->ChangeValue(FormatFixed(tool.defaultS, 9, true));
    // A tool feed below 1 lies under the field's lower limit and counts as not set. With defaultF
    // 0 and a DefaultFeed of 500 the field shows 500; with defaultF 1 it shows 1.
    const double feed = tool.defaultF < 1 ? GetGeneralParams().DefaultFeed : tool.defaultF;
    ID_TEXTCTRL2->ChangeValue(FormatFixed(feed, 9, true));
    // The tool line can now be wider than the bare "Tool" that the constructor sized the dialog
    // for, so it is laid out and fitted again.
    Layout();
    GetSizer()->Fit(this);
}
