#include "gui/cam/HotwireDialog.h"

#include "cam/postprocessor.h"
#include "gui/config/mytextctrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
const long ID_NOTEBOOK1 = wxNewId();
const long ID_PANEL2 = wxNewId();
const long ID_PANEL3 = wxNewId();
const long ID_PANEL4 = wxNewId();
const long ID_RADIOBOX1 = wxNewId();
const long ID_RADIOBOX2 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_CHECKBOX1 = wxNewId();
const long ID_CHECKBOX2 = wxNewId();

wxString Name(const char* base, int n) { return wxString::Format("%s%d", base, n); }
} // namespace

HotwireDialog::HotwireDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : m_contours(std::make_unique<PostProcessor>())
{
    view = DrawPaneView();
    view.selectedLayer = view.selectedSegment = -1; // nothing highlighted
    ResetView();
    Create(parent, id, _("Hotwire cutting cam"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    SetClientSize(800, 500);
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    m_notebook = new wxNotebook(this, ID_NOTEBOOK1, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");

    // --- "Files" ---
    auto* files = new wxPanel(m_notebook, ID_PANEL2, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* fs = new wxBoxSizer(wxVERTICAL);
    auto* east = new wxStaticBoxSizer(wxVERTICAL, files, _("East side"));
    const wxString eastTypes[] = {_("dxf"), _("dat")};
    m_eastType = new wxRadioBox(east->GetStaticBox(), ID_RADIOBOX1, _("File type"), wxDefaultPosition, wxDefaultSize,
                                2, eastTypes, 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX1");
    m_eastOpen = new wxButton(east->GetStaticBox(), ID_BUTTON1, _("Open file"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON1");
    m_eastFile = new wxStaticText(east->GetStaticBox(), wxNewId(), _("filename"), wxDefaultPosition, wxDefaultSize, 0,
                                  "ID_STATICTEXT1");
    m_eastFile->Disable();
    east->Add(m_eastType, 0, wxALL, 3);
    east->Add(m_eastOpen, 0, wxALL, 3);
    east->Add(m_eastFile, 0, wxALL | wxEXPAND, 3);
    fs->Add(east, 0, wxALL | wxEXPAND, 3);
    auto* west = new wxStaticBoxSizer(wxVERTICAL, files, _("West side"));
    const wxString westTypes[] = {_("none"), _("dxf"), _("dat")};
    m_westType = new wxRadioBox(west->GetStaticBox(), ID_RADIOBOX2, _("File type"), wxDefaultPosition, wxDefaultSize,
                                3, westTypes, 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX2");
    m_westType->SetToolTip(_("If \"none\" is selected, the same file as for East side was used for West side."));
    m_westOpen = new wxButton(west->GetStaticBox(), ID_BUTTON2, _("Open file"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON2");
    m_westOpen->Disable();
    m_westFile = new wxStaticText(west->GetStaticBox(), wxNewId(), _("filename"), wxDefaultPosition, wxDefaultSize, 0,
                                  "ID_STATICTEXT2");
    m_westFile->Disable();
    west->Add(m_westType, 0, wxALL, 3);
    west->Add(m_westOpen, 0, wxALL, 3);
    west->Add(m_westFile, 0, wxALL | wxEXPAND, 3);
    fs->Add(west, 0, wxALL | wxEXPAND, 3);
    files->SetSizer(fs);

    // --- "Setting sides" ---
    auto* sides = new wxPanel(m_notebook, ID_PANEL3, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* ss = new wxBoxSizer(wxVERTICAL);
    const wxString labels[4] = {_("Scale:"), _("Offset Z:"), _("Offset X:"), _("Rotation:")};
    for (int side = 0; side < 2; ++side) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, sides, side == 0 ? _("East side") : _("West side"));
        wxWindow* b = box->GetStaticBox();
        auto* g = new wxFlexGridSizer(2, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const int n = side * 4 + i;
            g->Add(new wxStaticText(b, wxNewId(), labels[i], wxDefaultPosition, wxDefaultSize, 0,
                                    Name("ID_STATICTEXT", n + 3)),
                   0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
            m_side[n] = new myTextCtrl(b, wxNewId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, Name("ID_TEXTCTRL", n + 1));
            g->Add(m_side[n], 0, wxALL, 3);
        }
        g->AddSpacer(0);
        wxCheckBox* hide = new wxCheckBox(b, side == 0 ? ID_CHECKBOX1 : ID_CHECKBOX2,
                                          side == 0 ? _("Hide east side") : _("Hide west side"), wxDefaultPosition,
                                          wxDefaultSize, 0, wxDefaultValidator, Name("ID_CHECKBOX", side + 1));
        (side == 0 ? m_hideEast : m_hideWest) = hide;
        g->Add(hide, 0, wxALL, 3);
        box->Add(g);
        ss->Add(box, 0, wxALL | wxEXPAND, 3);
    }
    sides->SetSizer(ss);

    // --- "Workpiece" ---
    auto* work = new wxPanel(m_notebook, ID_PANEL4, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* wg = new wxFlexGridSizer(2, 0, 0);
    const wxString workLabels[3] = {_("Offset from East side:"), _("Offset from North side:"), _("Workpiece length:")};
    for (int i = 0; i < 3; ++i) {
        wg->Add(new wxStaticText(work, wxNewId(), workLabels[i], wxDefaultPosition, wxDefaultSize, 0,
                                 Name("ID_STATICTEXT", i + 11)),
                0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
        m_workpiece[i] = new wxTextCtrl(work, wxNewId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, Name("ID_TEXTCTRL", i + 9));
        wg->Add(m_workpiece[i], 0, wxALL, 3);
    }
    m_workpiece[1]->SetToolTip(_("The offset from the origin of the machine, the north side."));
    m_workpiece[2]->SetToolTip(_("Length beween east side and west side. The length of the finished workpiece."));
    work->SetSizer(wg);

    m_notebook->AddPage(files, _("Files"), true);
    m_notebook->AddPage(sides, _("Setting sides"), false);
    m_notebook->AddPage(work, _("Workpiece"), false);

    grid->Add(m_notebook, 0, wxALL | wxEXPAND, 3);
    m_pane = new BasicDrawPanel(this, this);
    m_pane->SetMinSize(wxSize(600, 400));
    grid->Add(m_pane, 1, wxALL | wxEXPAND, 3);
    grid->Add(10, 400);
    grid->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 3);
    grid->Add(600, 10);
    SetSizer(grid);
    grid->SetSizeHints(this);

    m_eastOpen->Bind(wxEVT_BUTTON, &HotwireDialog::OnEastOpenFile, this);
    m_westType->Bind(wxEVT_RADIOBOX, &HotwireDialog::OnWestFileType, this);
    m_westOpen->Bind(wxEVT_BUTTON, &HotwireDialog::OnWestOpenFile, this);
}

HotwireDialog::~HotwireDialog() = default;

void HotwireDialog::DrawSegments(wxDC& dc) { DrawPostProcessor(dc, m_contours.get(), view); }

void HotwireDialog::ResetView()
{
    view.Reset();
    if (view.drawnOnce && m_pane)
        m_pane->PaintNow();
}

int HotwireDialog::ReadDxfContour(const wxString& side)
{
    m_lastRead = side + " dxf";
    return 0;
}

int HotwireDialog::ReadDatContour(const wxString& side)
{
    m_lastRead = side + " dat";
    return 0;
}

wxString HotwireDialog::ChooseFile(const wxString& wildcard)
{
    wxFileDialog dlg(this, _("Select file"), m_lastDir, wxString(), wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return wxString();
    m_lastDir = dlg.GetDirectory();
    return dlg.GetPath();
}

void HotwireDialog::OnEastOpenFile(wxCommandEvent&)
{
    m_eastFile->SetLabel(wxString());
    const bool dat = m_eastType->GetSelection() == 1;
    const wxString path = ChooseFile(dat ? "*.dat" : "*.dxf");
    if (path.empty())
        return;
    m_eastFile->SetLabel(path);
    if (dat)
        ReadDatContour("East");
    else
        ReadDxfContour("East");
}

void HotwireDialog::OnWestOpenFile(wxCommandEvent&)
{
    m_contours->PPClear();
    m_westFile->SetLabel(wxString());
    const int type = m_westType->GetSelection();
    if (type == 0)
        return;
    const wxString path = ChooseFile(type == 2 ? "*.dat" : "*.dxf");
    if (path.empty())
        return;
    m_westFile->SetLabel(path);
    if (type == 2)
        ReadDatContour("West");
    else
        ReadDxfContour("West");
}

void HotwireDialog::OnWestFileType(wxCommandEvent&)
{
    m_westOpen->Enable(m_westType->GetSelection() != 0);
    m_westFile->SetLabel(wxString());
}
