/*
 * Builds a one-field number prompt and decides when it may close with OK. Enter in the text field
 * reaches OnTextEnter through the binding made in the constructor; it asks GetValue for the number
 * and ends the modal loop only if that succeeds. The controls hold all the state, so the caller
 * can read GetValue and IsRelative again after the loop has ended, as long as the dialog object
 * lives.
 */
#include "gui/panels/coorddialog.h"

#include "config/formatting.h"
#include "config/messages.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

const wxWindowID CoordDialog::ID_TEXTCTRL1 = wxNewId();
const wxWindowID CoordDialog::ID_CHECKBOX1 = wxNewId();

CoordDialog::CoordDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    Create(parent, id, _("Enter Coordinate"), pos, size,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, "id");
    SetMinSize(wxSize(200, -1));
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    TextCtrl1 = new myTextCtrl(this, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER | wxTE_RIGHT, wxDefaultValidator, "ID_TEXTCTRL1");
    TextCtrl1->SetFont(wxFont(16, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    // At least 100 wide, and room for a long coordinate in the large font.
    TextCtrl1->SetMinSize(wxSize(std::max(FromDIP(100), TextCtrl1->GetTextExtent("-000000.000").x + 16), -1));
    sizer->Add(TextCtrl1, 1, wxALL | wxALIGN_CENTER, 5);
    CheckBox1 = new wxCheckBox(this, ID_CHECKBOX1, _("relative"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX1");
    CheckBox1->SetValue(false);
    sizer->Add(CheckBox1, 0, wxALL | wxALIGN_CENTER, 5);
    SetSizer(sizer);
    sizer->Fit(this);
    sizer->SetSizeHints(this);
    Bind(wxEVT_TEXT_ENTER, &CoordDialog::OnTextEnter, this, ID_TEXTCTRL1);
    // These limits are kept in the validator alone: GetValue fetches them back from the control,
    // so a change here moves both bounds of its range check.
    SetFloatValidator(TextCtrl1, -999999999.999, 999999999.999, nullptr);
}

CoordDialog::~CoordDialog() = default;

bool CoordDialog::GetValue(double* value) const
{
    wxString text = TextCtrl1->GetValue();
    text.Trim(true).Trim(false);
    double v = 0;
    // The finite test is needed besides the range test: NaN compares false with both limits and
    // would pass them. On each failure *value is left as it was.
    if (text.empty() || !TryParseDouble(text, &v) || !std::isfinite(v))
        return false;
    // The keystroke filter keeps typed text in the field's range, but a
    // pasted text passes it: a value outside is no coordinate either.
    if (auto* range = dynamic_cast<const FloatValidator*>(TextCtrl1->GetValidator()))
        if (v < range->GetMin() || v > range->GetMax())
            return false;
    *value = v;
    return true;
}

bool CoordDialog::IsRelative() const { return CheckBox1->GetValue(); }

void CoordDialog::OnTextEnter(wxCommandEvent&)
{
    double v = 0;
    if (!GetValue(&v)) {
        ShowMessageBox(_("Please enter a number."), _("Enter Coordinate"), wxOK | wxCENTRE);
        TextCtrl1->SetFocus();
        return;
    }
    EndModal(wxID_OK);
}
