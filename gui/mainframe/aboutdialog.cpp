/*
 * Builds the program information box entirely in its constructor. A grid sizer holds the picture,
 * the text rows and the version field, and a button row with a single OK sits below it. The
 * version field starts empty and is reached through its getter, so the caller must fill it before
 * showing the dialog. The heading begins with a general title and gets the program's name from the
 * constants as the last step.
 */
#include "gui/mainframe/aboutdialog.h"

#include "config/constants.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("About this program"), pos, size,
               wxCAPTION | wxSTAY_ON_TOP | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxGridBagSizer(0, 0);
    auto* picture = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_OTHER));
    picture->SetName("ID_STATICBITMAP1");
    // Spans two rows, so the picture stands beside both the heading and the credits; the contact
    // rows start at row 2.
    grid->Add(picture, wxGBPosition(0, 0), wxGBSpan(2, 1), wxALL | wxALIGN_CENTER, 5);
    m_heading = new wxStaticText(this, wxID_ANY, _("CNC Controller"));
    m_heading->SetName("ID_STATICTEXT13");
    m_heading->SetFont(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS).Bold()));
    const long label = wxALL | wxALIGN_CENTER_VERTICAL;
    grid->Add(m_heading, wxGBPosition(0, 1), wxDefaultSpan, label, 5);
    auto* credits = new wxStaticText(this, wxID_ANY, _("Written by the Quorvane2 developers."));
    credits->SetName("ID_STATICTEXT1");
    grid->Add(credits, wxGBPosition(1, 1), wxDefaultSpan, label, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Web:")), wxGBPosition(2, 0), wxDefaultSpan, label, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, "https://quorvane2.example.org"), wxGBPosition(2, 1), wxDefaultSpan,
              label, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, _("E-mail:")), wxGBPosition(3, 0), wxDefaultSpan, label, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, "support@quorvane2.example.org"), wxGBPosition(3, 1), wxDefaultSpan,
              label, 5);
    auto* system = new wxStaticText(this, wxID_ANY, _("System Information:"));
    system->SetName("ID_STATICTEXT6");
    system->SetFont(wxFont(wxFontInfo(10).FaceName("Arial").Bold()));
    grid->Add(system, wxGBPosition(4, 0), wxDefaultSpan, label, 5);
    auto* version = new wxStaticText(this, wxID_ANY, _("Software version:"));
    version->SetName("ID_STATICTEXT12");
    grid->Add(version, wxGBPosition(5, 0), wxDefaultSpan, label, 5);
    m_version = new myTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(220, -1));
    m_version->SetName("ID_TEXTCTRL6");
    m_version->SetFont(wxFont(wxFontInfo(10).FaceName("Consolas").Bold()));
    // Disabled so the user cannot edit it; setting its value from code still works.
    m_version->Disable();
    grid->Add(m_version, wxGBPosition(5, 1), wxDefaultSpan, wxALL | wxEXPAND, 2);
    top->Add(grid, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK));
    // Realize arranges the added buttons in the platform's order, so it has to follow AddButton.
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizer(top);
    // Fit sizes the window to its contents, which overrides the size passed in. The size hints
    // then make that the minimum, so the resizable border cannot cut off rows. Centring comes last
    // because it depends on the final size.
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();
    m_heading->SetLabel(wxString::Format(_("%s CNC Controller"), Constants::AppName()));
}
