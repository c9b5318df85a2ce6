/*
 * Builds the option window for a paste dispenser import and carries a GerberSettings record
 * through it as text. GerberOptions::Show creates the window, has Fill write the record into the
 * fields and, after OK, has Read parse them back; when a field fails, the reason is shown and the
 * same window runs again. The caller's record changes only once every field has parsed. A setting
 * appears in the row table, in Fill and in Read, and these have to agree in field, label and
 * number kind.
 */
#include "gui/cam/GERBER_Import.h"

#include "config/formatting.h"
#include "config/messages.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const long ID_PANEL1 = wxNewId();
} // namespace

GERBER_Import::GERBER_Import(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Gerber Dispenser Import"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    auto* panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    struct Row {
        const wxString label;
        const char* labelName;
        const char* fieldName;
        myTextCtrl** field;
    };
    // Each row holds the address of its member pointer, so the loop below both creates the control
    // and stores it in the dialog. The two-column grid fills from left to right, so each label
    // must be added directly before its field.
    const Row rows[] = {
        {_("PCB Height"), "ID_STATICTEXT8", "ID_TEXTCTRL8", &m_pcbHeight},
        {_("Needle Diameter"), "ID_STATICTEXT1", "ID_TEXTCTRL1", &m_needle},
        {_("Z-Heigth G1"), "ID_STATICTEXT2", "ID_TEXTCTRL2", &m_zDispense},
        {_("Z-Heigth G0"), "ID_STATICTEXT3", "ID_TEXTCTRL3", &m_zTravel},
        {_("Dispenser Dot Size"), "ID_STATICTEXT4", "ID_TEXTCTRL4", &m_dotSize},
        {_("Dot Retract"), "ID_STATICTEXT5", "ID_TEXTCTRL5", &m_dotRetract},
        {_("Dot Speed"), "ID_STATICTEXT9", "ID_TEXTCTRL9", &m_dotSpeed},
        {_("Approach"), "ID_STATICTEXT6", "ID_TEXTCTRL6", &m_approach},
        {_("Retract"), "ID_STATICTEXT7", "ID_TEXTCTRL7", &m_retract},
    };
    for (const Row& r : rows) {
        grid->Add(new wxStaticText(panel, wxNewId(), r.label, wxDefaultPosition, wxDefaultSize, 0, r.labelName), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, 4);
        *r.field = new myTextCtrl(panel, wxNewId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, r.fieldName);
        grid->Add(*r.field, 0, wxALL | wxEXPAND, 4);
    }
    panel->SetSizer(grid);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND | wxALL, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    // Fitting and centring come after the last control is in the sizers, as the fit takes its size
    // from them; both override the size and position given to the constructor.
    SetSizerAndFit(top);
    CentreOnParent();
}

// The format sets the resolution that survives an OK, because Read parses the shown text: a needle
// diameter of 0.254 is shown as 0.25 and comes back as 0.25.
void GERBER_Import::Fill(const GerberSettings& s)
{
    m_pcbHeight->SetValue(wxString::Format("%.3f", s.pcbHeight));
    m_needle->SetValue(wxString::Format("%.2f", s.needleDiameter));
    m_zDispense->SetValue(wxString::Format("%.3f", s.zDispense));
    m_zTravel->SetValue(wxString::Format("%.3f", s.zTravel));
    m_dotSize->SetValue(wxString::Format("%d", s.dotSize));
    m_dotRetract->SetValue(wxString::Format("%d", s.dotRetract));
    m_dotSpeed->SetValue(wxString::Format("%d", s.dotSpeed));
    m_approach->SetValue(wxString::Format("%d", s.approach));
    m_retract->SetValue(wxString::Format("%d", s.retract));
}

bool GERBER_Import::Read(GerberSettings& s, wxString& error) const
{
    // Each field's text must be a number of its kind: a text that is none
    // (a decimal comma where the point is the decimal sign, a letter, a
    // decimal in a whole-number field) is refused by its label, never read
    // as 0.
    error.clear();
    // Parsing goes into a copy, so a failure at a late field leaves nothing of the earlier ones in
    // the caller's record.
    GerberSettings v = s;
    auto decimal = [&error](const myTextCtrl* field, const wxString& label, double& out) {
        wxString text = field->GetValue().Strip(wxString::both);
        if (error.empty() && !TryParseDouble(text, &out))
            error = wxString::Format(_("\"%s\": \"%s\" is not a number."), label, field->GetValue());
    };
    auto whole = [&error](const myTextCtrl* field, const wxString& label, int& out) {
        if (error.empty() && !TryParseInt(field->GetValue().Strip(wxString::both), &out))
            error = wxString::Format(_("\"%s\": \"%s\" is not a whole number."), label, field->GetValue());
    };
    // The first failure wins: once `error` is set the remaining calls skip their fields. The order
    // here, not the order on the screen, decides which of several bad fields is named; PCB Height
    // comes last although it is the top row.
    decimal(m_needle, _("Needle Diameter"), v.needleDiameter);
    decimal(m_zDispense, _("Z-Heigth G1"), v.zDispense);
    decimal(m_zTravel, _("Z-Heigth G0"), v.zTravel);
    whole(m_dotSize, _("Dispenser Dot Size"), v.dotSize);
    whole(m_dotRetract, _("Dot Retract"), v.dotRetract);
    whole(m_retract, _("Retract"), v.retract);
    whole(m_approach, _("Approach"), v.approach);
    whole(m_dotSpeed, _("Dot Speed"), v.dotSpeed);
    decimal(m_pcbHeight, _("PCB Height"), v.pcbHeight);
    if (!error.empty())
        return false;
    s = v;
    return true;
}

bool GerberOptions::Show(GerberSettings& settings)
{
    auto* dialog = new GERBER_Import(m_parent, -1);
    dialog->Fill(settings);
    // A field that is no number is said and the dialog comes back with the
    // operator's texts, until they read or the operator cancels.
    bool ok = false;
    // ShowModal only hides the window when it ends, so the next turn shows the same controls with
    // the texts still in them.
    while (dialog->ShowModal() == wxID_OK) {
        wxString error;
        if (dialog->Read(settings, error)) {
            ok = true;
            break;
        }
        ShowMessageBox(error, _("Gerber Dispenser Import"), wxOK | wxICON_ERROR);
    }
    dialog->Destroy();
    return ok;
}
