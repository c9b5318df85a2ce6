/*
 * Runs the dialog that writes a firmware file into one module. The constructor builds the controls
 * with the browse and update buttons disabled; when the dialog starts, OnInit creates m_core from
 * the module description, which must therefore be set before, and fills in the proposed file.
 * After a proposal or a browse, EnableUpdate leaves it to the core whether an update may run.
 * RunUpdate asks the operator, transfers the file and, on success, ends the dialog. Messages, file
 * choice, driver and transfer go through virtual methods, so a derived class can replace them.
 */
#include "gui/driver/VantuUpdate.h"

#include "config/paths.h"
#include "driver/src/quorvdriver.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

constexpr int kInfoWidth = 150;
constexpr int kFileWidth = 200;

wxString WarningText()
{
    return _("IMPORTANT NOTE!\nProgramming an obsolete or incompatible version or loss of power or connection\n"
             "during the update process can render the hardware inoperable or can even damage\n"
             "it. So always make sure that the firmware file you select is newer that the\n"
             "currently installed version and matches the hardware module type. DO NOT SWITCH\n"
             "POWER OFF and DO NOT DISCONNECT the network plug under any circumstance while the\n"
             "update is beeing performed. Do you still want to proceed with the update?");
}

// A text written with line breaks inside its paragraphs, for a message box
// that wraps its text to its own width: each paragraph as one line (the
// box would otherwise break every written line once more).  The first
// line, a heading, stays a line of its own.
wxString OneLinePerParagraph(const wxString& text)
{
    const int heading = text.Find('\n');
    if (heading == wxNOT_FOUND)
        return text;
    // Every break after the heading becomes a space: A, B and C on three lines become A on the
    // first and "B C" on the second.
    wxString body = text.Mid(static_cast<size_t>(heading) + 1);
    body.Replace("\n", " ");
    return text.Left(static_cast<size_t>(heading) + 1) + body;
}

wxString SuccessText()
{
    return _("Please wait until the hardware module stops blinking\nwith both LEDs alternating or simply wait for "
             "10 seconds.\nThen cycle the power and wait again for at least 5\nseconds. After that, press OK.");
}

} // namespace

VantuUpdate::VantuUpdate(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    Create(parent, id, _("Firmware Update"), pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxDialogNameStr);

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);

    auto* infoLabel = new wxStaticText(m_panel, wxID_ANY, _("Info"), wxDefaultPosition, wxDefaultSize, 0,
                                       "ID_STATICTEXT3");
    grid->Add(infoLabel, 0, wxALL | wxALIGN_LEFT | wxALIGN_TOP, 5);
    m_info = new wxStaticText(m_panel, wxID_ANY, _("Name:\nHardware:\nSoftware:\nMAC No:\n"), wxDefaultPosition,
                              wxSize(kInfoWidth, -1), 0, "ID_STATICTEXT5");
    grid->Add(m_info, 1, wxALL | wxEXPAND, 5);

    auto* fileLabel = new wxStaticText(m_panel, wxID_ANY, _("File"), wxDefaultPosition, wxDefaultSize, 0,
                                       "ID_STATICTEXT4");
    grid->Add(fileLabel, 0, wxALL | wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, 5);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_file = new myTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kFileWidth, -1), 0,
                            wxDefaultValidator, "ID_TEXTCTRL1");
    fileRow->Add(m_file, 1, wxALL | wxALIGN_CENTER_VERTICAL, 0);
    m_browse = new wxButton(m_panel, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                            wxDefaultValidator, "ID_BUTTON2");
    // Browsing waits for OnInit, which takes the module's file mask from the core.
    m_browse->Disable();
    fileRow->Add(m_browse, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(fileRow, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_update = new wxButton(m_panel, wxID_ANY, _("Update"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "ID_BUTTON3");
    m_update->Disable();
    buttons->Add(m_update, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(m_panel, wxID_CANCEL), 0, wxALL, 5);

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(grid, 1, wxALL | wxEXPAND, 5);
    panelSizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    m_panel->SetSizer(panelSizer);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_panel, 1, wxEXPAND, 0);
    SetSizer(top);
    top->SetSizeHints(this);

    // Only the way to make the dialog is given here; ChooseFile sets mask and folder on each use,
    // so *.rom is just a start value.
    m_fileDialog.Define(this, [](wxWindow* owner) {
        return new wxFileDialog(owner, _("Select firmware file"), wxEmptyString, wxEmptyString, "*.rom",
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "wxFileDialog");
    });

    // wxWidgets sends this event when the dialog is about to be shown, after the caller has had
    // its chance to set the module.
    Bind(wxEVT_INIT_DIALOG, &VantuUpdate::OnInit, this);
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
    m_update->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunUpdate(); });
}

VantuUpdate::~VantuUpdate() = default;

void VantuUpdate::OnInit(wxInitDialogEvent& event)
{
    // A dialog started without a module shows an empty description with
    // no handle, so the update stays disabled.
    const ModuleDescription module = m_desc ? *m_desc : ModuleDescription();
    // Driver() is virtual and is called here rather than in the constructor, where an override
    // would not yet be reached.
    m_core = std::make_unique<FirmwareUpdate>(Driver(), module);

    m_info->SetLabel(m_core->InfoText());
    // A cached size would belong to the old label; without this the width below could be measured
    // from it.
    m_info->InvalidateBestSize();
    m_info->SetMinSize(wxSize(std::max(kInfoWidth, m_info->GetBestSize().x), -1));
    // The chooser takes the mask as its wildcard when "..." opens it.
    m_mask = m_core->FileMask();
    m_browse->Enable();

    const wxString proposed = m_core->ProposeFile();
    if (!proposed.empty()) {
        m_file->ChangeValue(proposed);
        m_fileChosen = true;
    }
    EnableUpdate();
    FitFileField();
    event.Skip();
}

void VantuUpdate::FitFileField()
{
    // The whole path, its file name with the version at its end: the field
    // as wide as the path, within two thirds of the screen; a longer path
    // shows its end.
    const wxString value = m_file->GetValue();
    const int screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_X, this);
    // On a screen 1920 wide the limit is 1280: a need of 924 is used as it is, 1500 is cut to 1280
    // and 100 is raised to kFileWidth. Without a known screen width the limit is 1000.
    const int most = screen > 0 ? screen * 2 / 3 : 1000;
    const int need = m_file->GetTextExtent(value).x + m_file->FromDIP(24);
    m_file->SetMinSize(wxSize(std::min(std::max(kFileWidth, need), std::max(kFileWidth, most)), -1));
    m_file->SetInsertionPointEnd();
    GetSizer()->SetSizeHints(this);
    Layout();
}

void VantuUpdate::EnableUpdate()
{
    // m_core is null until OnInit has run. m_fileChosen is set by a proposal or by Browse, not by
    // typing in the field.
    m_update->Enable(m_core && m_core->CanUpdate(m_fileChosen));
}

void VantuUpdate::Browse()
{
    wxString path;
    if (ChooseFile(Paths::GetUpdateDir(), path)) {
        m_file->ChangeValue(path);
        m_fileChosen = true;
        FitFileField();
    }
    EnableUpdate();
}

void VantuUpdate::RunUpdate()
{
    // Checked again because this method can be called without the button, whose disabled state
    // would otherwise be the only guard.
    if (!m_core || !m_core->CanUpdate(m_fileChosen))
        return;
    if (ShowMessage(OneLinePerParagraph(WarningText()), _("Update - Warning"), wxYES_NO | wxICON_WARNING) != wxYES)
        return;

    // Read from the field, so an edit made after choosing the file takes effect.
    const wxString path = m_file->GetValue();
    // The progress window appears with the first block and goes when the
    // transfer is over, whatever its outcome.
    std::unique_ptr<wxProgressDialog> progress;
    // The callback refers to locals of this method, so it must not be kept and called after the
    // return.
    auto onBlock = [&](int address) {
        if (!progress)
            progress = std::make_unique<wxProgressDialog>(_("Firmware Update"), _("Performing update..."),
                                                          kFirmwareImageSize, this,
                                                          wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        // wxProgressDialog does not accept a value above its maximum, hence the limit. No
        // wxPD_CAN_ABORT is given, so the window offers no button to stop halfway.
        progress->Update(std::min(address, kFirmwareImageSize));
    };
    const bool ok = PerformUpdate(*m_core, path, onBlock);
    progress.reset();

    if (ok) {
        // The box stays up while the operator restarts the module, so the caller gets kUpdateDone
        // only after it is closed.
        ShowMessage(SuccessText(), _("Update successful"), wxOK | wxICON_INFORMATION);
        // EndModal sets the code itself; this call serves a dialog shown modeless, whose caller
        // can read GetReturnCode.
        SetReturnCode(kUpdateDone);
        if (IsModal())
            EndModal(kUpdateDone);
        else
            Hide();
        return;
    }
    // The dialog stays open after a failure, with file and core kept for another attempt.
    ShowMessage(m_core->GetMessage(), _("Update failed"), wxOK | wxICON_ERROR);
}

int VantuUpdate::ShowMessage(const wxString& text, const wxString& caption, long style)
{
    return wxMessageBox(text, caption, style, this);
}

bool VantuUpdate::ChooseFile(const wxString& folder, wxString& path)
{
    wxFileDialog& chooser = m_fileDialog.Get();
    // Mask and folder are set on every call, because the chooser is kept and could otherwise open
    // where it was used last.
    chooser.SetWildcard(m_mask);
    chooser.SetDirectory(folder);
    if (chooser.ShowModal() == wxID_CANCEL)
        return false;
    path = chooser.GetPath();
    return true;
}

QuorvDriver* VantuUpdate::Driver()
{
    return &GetQuorvDriver();
}

bool VantuUpdate::PerformUpdate(FirmwareUpdate& core, const wxString& path, const std::function<void(int)>& progress)
{
    return core.RunUpdate(path, progress);
}
