/*
 * Shows a 3x3 matrix as nine text fields and reads it back from their text. Fields, window names
 * and matrix entries share the index ix = 3 * row + column, which SetMatrix and GetMatrix split
 * again with / and %. A default-constructed Matrix3 supplies the values both at the start and on
 * "Reset".
 */
#include "gui/settings/matrixdialog.h"

#include "config/formatting.h"
#include "gui/widgets/validators.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

MatrixDialog::MatrixDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, wxID_ANY, _("Axis Compensation Matrix"))
{
    // Four columns: a row caption and three fields. The last row holds the Reset button and the
    // three column captions.
    auto* grid = new wxFlexGridSizer(4, 5, 5);
    // The window names of the fields in entry order (they do not follow it).
    const char* const names[9] = {"ID_TEXTCTRL1", "ID_TEXTCTRL2", "ID_TEXTCTRL3", "ID_TEXTCTRL6", "ID_TEXTCTRL5",
                                  "ID_TEXTCTRL9", "ID_TEXTCTRL8", "ID_TEXTCTRL7", "ID_TEXTCTRL4"};
    const wxString rows[3] = {_("X ->"), _("Y ->"), _("Z ->")};
    const char* const rowNames[3] = {"ID_STATICTEXT1", "ID_STATICTEXT2", "ID_STATICTEXT3"};
    for (int r = 0; r < 3; ++r) {
        grid->Add(new wxStaticText(this, wxID_ANY, rows[r], wxDefaultPosition, wxDefaultSize, 0, rowNames[r]), 0,
                  wxALL | wxALIGN_CENTER, 5);
        for (int c = 0; c < 3; ++c) {
            // Row "Y ->" (1) and column "-> Z" (2) give ix 5, whose window name is ID_TEXTCTRL9.
            const int ix = 3 * r + c;
            auto* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                         wxDefaultValidator, names[ix]);
            // The diagonal, ix 0, 4 and 8, holds factors near 1; the other six hold small shares
            // near 0, hence the two ranges.
            if (r == c)
                SetFloatValidator(field, 0.99, 1.01, nullptr);
            else
                SetFloatValidator(field, -0.01, 0.01, nullptr);
            m_fields[size_t(ix)] = field;
            grid->Add(field, 0, wxALL | wxEXPAND, 5);
        }
    }
    auto* reset = new wxButton(this, wxID_ANY, _("Reset"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "ID_BUTTON1");
    reset->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(30, 0)).x, -1));
    reset->Bind(wxEVT_BUTTON, &MatrixDialog::OnResetButton, this);
    grid->Add(reset, 0, wxALL | wxALIGN_CENTER, 5);
    const wxString cols[3] = {_("-> X"), _("-> Y"), _("-> Z")};
    const char* const colNames[3] = {"ID_STATICTEXT6", "ID_STATICTEXT5", "ID_STATICTEXT4"};
    for (int c = 0; c < 3; ++c)
        grid->Add(new wxStaticText(this, wxID_ANY, cols[c], wxDefaultPosition, wxDefaultSize, 0, colNames[c]), 0,
                  wxALL | wxALIGN_CENTER, 5);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 5);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);
    // Has to follow the loop above, because SetMatrix writes through all nine field pointers.
    SetMatrix(Matrix3());
}

void MatrixDialog::SetMatrix(const Matrix3& m)
{
    for (int ix = 0; ix < 9; ++ix) {
        // A text that comes back without a decimal point gets ".0" appended, so that "1" is shown
        // as "1.0".
        wxString text = FormatFixed(m.row[ix / 3][ix % 3], 9, true);
        if (!text.Contains("."))
            text += ".0";
        // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look
        // like typing.
        m_fields[size_t(ix)]->ChangeValue(text);
    }
}

Matrix3 MatrixDialog::GetMatrix() const
{
    Matrix3 m;
    // The text is the only source, so an entry comes back with no more digits than its field
    // shows. The range is not checked again here.
    for (int ix = 0; ix < 9; ++ix)
        m.row[ix / 3][ix % 3] = ParseDouble(m_fields[size_t(ix)]->GetValue());
    return m;
}

void MatrixDialog::OnResetButton(wxCommandEvent&)
{
    // Changes the fields only; Cancel can still discard the reset.
    SetMatrix(Matrix3());
}
