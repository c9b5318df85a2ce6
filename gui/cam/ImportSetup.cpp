/*
 * Lays out the small dialog that opens a DXF import and turns its two buttons into an answer for
 * the caller. The constructor builds the controls, sizes the window to them and binds the buttons;
 * the caller then fills in the file name and layer count and runs the dialog modally. Both
 * handlers end with the same return code, so m_setupChosen alone tells which button was pressed.
 */
#include "gui/cam/ImportSetup.h"

#include "gui/widgets/mytextctrl.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const long ID_PANEL1 = wxNewId();
const long ID_STATICTEXT2 = wxNewId();
const long ID_TEXTCTRL1 = wxNewId();
const long ID_STATICTEXT3 = wxNewId();
const long ID_STATICTEXT5 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_STATICTEXT1 = wxNewId();
} // namespace

// The position and size arguments are ignored: the dialog takes the size of its contents and
// centres itself.
ImportSetup::ImportSetup(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("DXF-Import Settings"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "id")
{
    m_panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->AddGrowableCol(1);
    m_fileLabel = new wxStaticText(m_panel, ID_STATICTEXT2, _("DXF-Filename:"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT2");
    grid->Add(m_fileLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Character wrapping lets a long path without spaces break anywhere instead of running out of
    // the field. "Text" is a start value that stands until the caller sets the name.
    m_fileName = new myTextCtrl(m_panel, ID_TEXTCTRL1, _("Text"), wxDefaultPosition, wxSize(254, 35),
                                wxTE_MULTILINE | wxTE_CHARWRAP, wxDefaultValidator, "ID_TEXTCTRL1");
    grid->Add(m_fileName, 1, wxALL | wxEXPAND, 5);
    m_countLabel = new wxStaticText(m_panel, ID_STATICTEXT3, _("Layer count:"), wxDefaultPosition, wxDefaultSize, 0,
                                    "ID_STATICTEXT3");
    grid->Add(m_countLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_layerCount = new wxStaticText(m_panel, ID_STATICTEXT5, "5", wxDefaultPosition, wxDefaultSize, 0,
                                    "ID_STATICTEXT5");
    grid->Add(m_layerCount, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    rows->Add(grid, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_setup = new wxButton(m_panel, ID_BUTTON1, _("Setup Importfilter"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_BUTTON1");
    m_setup->Disable();
    m_start = new wxButton(m_panel, ID_BUTTON2, _("Start conversation"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_BUTTON2");
    buttons->Add(m_setup, 0, wxALL, 5);
    buttons->Add(m_start, 0, wxALL, 5);
    rows->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);

    m_hint = new wxStaticText(m_panel, ID_STATICTEXT1,
                              _("Hint: Setup is only possible with correct\nuser rights, like Administrador."),
                              wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1");
    // "Arial" where it is installed, else the GUI font in the same style.
    wxFont font(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_NORMAL, false, "Arial");
    if (!font.IsOk())
        font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Italic();
    m_hint->SetFont(font);
    rows->Add(m_hint, 0, wxALL | wxEXPAND, 5);
    m_panel->SetSizer(rows);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_panel, 1, wxEXPAND);
    // The fit comes after the hint's font is set and the controls are added, since it takes the
    // minimum size from them; centring comes last because it needs the final size.
    SetSizerAndFit(top);
    Centre(wxBOTH);

    // The handlers are bound to the buttons themselves, so the window ids play no part in the
    // routing.
    m_setup->Bind(wxEVT_BUTTON, &ImportSetup::OnSetupFilter, this);
    m_start->Bind(wxEVT_BUTTON, &ImportSetup::OnStartConversion, this);
}

void ImportSetup::OnSetupFilter(wxCommandEvent&)
{
    m_setupChosen = true;
    EndModal(wxID_OK);
}

// Leaves m_setupChosen as it is, false on a new dialog, which stands for a direct conversion.
void ImportSetup::OnStartConversion(wxCommandEvent&) { EndModal(wxID_OK); }
