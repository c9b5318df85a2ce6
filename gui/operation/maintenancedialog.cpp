/*
 * Builds the warning shown before maintenance mode and ties its OK button to the acknowledgement
 * box. The constructor puts picture, texts and box into a grid on a panel, adds the buttons below,
 * then finds the OK button and disables it. From then on OnAcknowledge keeps the button in step
 * with the box, and EntersMaintenance judges the result after the modal run.
 */
#include "gui/operation/maintenancedialog.h"

#include "config/paths.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

MaintenanceDialog::MaintenanceDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Maintenance Mode"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxGridBagSizer* grid = new wxGridBagSizer(0, 0);

    wxBitmap picture;
    const wxString path = Paths::GetImagesDir() + "attention.png";
    // A missing picture file leaves the bitmap empty, and the warning still appears.
    if (wxFileExists(path))
        picture.LoadFile(path, wxBITMAP_TYPE_ANY);
    m_picture = new wxStaticBitmap(m_panel, wxID_ANY, picture, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    grid->Add(m_picture, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);

    // The heading is drawn well above the system font, so that it stands
    // out and stays readable.
    m_headline = new wxStaticText(m_panel, wxID_ANY, _("Warning, Danger!"));
    wxFont font = wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT);
    // The size is read from this font below, which needs a valid one.
    if (!font.IsOk())
        font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A 10 point system font gives 20 points; a 6 point one gives 14, the lower limit.
    font.SetPointSize(std::max(14, font.GetPointSize() * 2));
    font.SetWeight(wxFONTWEIGHT_BOLD);
    m_headline->SetFont(font);
    m_headline->SetForegroundColour(wxColour(200, 0, 0));
    grid->Add(m_headline, wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);

    m_warning = new wxStaticText(
        m_panel, wxID_ANY,
        _("You are about to enter the maintenance mode. This mode allows\nsome limited operation of the machine while "
          "the safety door is open.\nThis is meant for recovery from faults only, which would otherwise\nbe impossible "
          "with the door locked. Switching on outputs or moving \nthe axes must be done with great caution and at your "
          "own risk.\nAbuse of the maintenance mode could lead to severe injuries or\neven death!"));
    // Spans both columns, so the long text does not widen the heading's column alone.
    grid->Add(m_warning, wxGBPosition(1, 0), wxGBSpan(1, 2), wxALL | wxALIGN_CENTER_VERTICAL | wxALIGN_LEFT, 5);
    acknowledgement = new wxCheckBox(m_panel, wxID_ANY, _("I have read and understood this"));
    acknowledgement->SetValue(false);
    grid->Add(acknowledgement, wxGBPosition(2, 0), wxGBSpan(1, 2), wxALL | wxALIGN_CENTER, 5);
    m_rights = new wxStaticText(
        m_panel, wxID_ANY,
        _("Maintenance mode is only available while being logged in as \nadministrator. To continue with normal "
          "operation and execution \nof CNC programs you have to leave maintenance mode, first."));
    grid->Add(m_rights, wxGBPosition(3, 0), wxGBSpan(1, 2), wxALL | wxALIGN_CENTER_VERTICAL | wxALIGN_LEFT, 5);
    m_panel->SetSizer(grid);
    // Gives the panel the grid's least size, which the outer sizer then counts when the dialog is
    // fitted.
    grid->SetSizeHints(m_panel);
    top->Add(m_panel, 1, wxALIGN_CENTER | wxALL, 5);

    m_buttons = new wxStdDialogButtonSizer();
    m_buttons->AddButton(new wxButton(this, wxID_OK));
    m_buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Puts the buttons into the platform's order, so it has to follow the last AddButton.
    m_buttons->Realize();
    top->Add(m_buttons, 0, wxALIGN_CENTER | wxALL, 5);
    // Fits the dialog to its content, so all items must be in place by now; centring afterwards
    // uses the final size.
    SetSizerAndFit(top);
    Centre();

    acknowledgement->Bind(wxEVT_CHECKBOX, &MaintenanceDialog::OnAcknowledge, this);
    // The sizer also holds spacers, which have no window, hence the null test.
    for (wxSizerItem* item : m_buttons->GetChildren()) {
        if (item->GetWindow() && item->GetWindow()->GetId() == wxID_OK) {
            m_ok = static_cast<wxButton*>(item->GetWindow());
            break;
        }
    }
    // Matches the box, which starts unticked.
    if (m_ok)
        m_ok->Disable();
}

void MaintenanceDialog::OnAcknowledge(wxCommandEvent&)
{
    // Unticking the box disables OK again.
    if (m_ok)
        m_ok->Enable(acknowledgement->GetValue());
}

bool MaintenanceDialog::EntersMaintenance(int result) const
{
    // The box is checked as well, so a result of wxID_OK alone is not enough.
    return result == wxID_OK && acknowledgement->GetValue();
}
