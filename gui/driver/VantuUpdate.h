// The firmware update dialog of one controller module: shows the module's
// description, proposes the newest matching firmware file of the update
// folder (or lets the operator pick one) and, after a warning, writes it
// into the module.  Ends with the result 4 after a successful update, so
// that the caller scans the network again.
//
// The checks and the transfer itself are FirmwareUpdate's; this is only the
// window around it.
#pragma once

#include "driver/src/drivertypes.h"
#include "driver/src/firmwareupdate.h"
#include "gui/widgets/ownedchooser.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>

#include <functional>
#include <memory>

class QuorvDriver;
class myTextCtrl;
class wxButton;
class wxPanel;
class wxStaticText;

class VantuUpdate : public wxDialog {
public:
    // The modal result after a successful update.
    static constexpr int kUpdateDone = 4;

    VantuUpdate(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~VantuUpdate() override;

    // The module to update (the caller's record, not owned); set before the
    // dialog is shown.
    void SetModuleDescription(ModuleDescription* desc) { m_desc = desc; }
    ModuleDescription* GetModuleDescription() const { return m_desc; }

    wxStaticText* GetInfoText() const { return m_info; }
    myTextCtrl* GetFileField() const { return m_file; }
    wxButton* GetBrowseButton() const { return m_browse; }
    wxButton* GetUpdateButton() const { return m_update; }
    // The wildcard "..." gives the file chooser.
    wxString GetFileMask() const { return m_mask; }
    // The file chooser once "..." has made it (nullptr before).
    wxFileDialog* GetFileDialog() const { return m_fileDialog.Made(); }
    bool IsFileChosen() const { return m_fileChosen; }
    // The message of the last failed attempt.
    wxString GetFailureMessage() const { return m_core ? m_core->GetMessage() : wxString(); }

    // The operator's buttons, also callable directly.
    void Browse();
    void RunUpdate();

protected:
    // A message box with the given buttons (wxYES_NO, wxOK, ...); returns
    // wxYES, wxNO, wxOK or wxCANCEL as wxMessageBox does.
    virtual int ShowMessage(const wxString& text, const wxString& caption, long style);
    // Shows the file dialog in `folder`; true with its path unless it was
    // cancelled.
    virtual bool ChooseFile(const wxString& folder, wxString& path);
    // The driver the update goes through.
    virtual QuorvDriver* Driver();
    // The transfer: checks the file, writes it and reports each block's
    // address to `progress`.
    virtual bool PerformUpdate(FirmwareUpdate& core, const wxString& path, const std::function<void(int)>& progress);

private:
    void OnInit(wxInitDialogEvent& event);
    void EnableUpdate();
    // The file field as wide as its path (within the screen), and the window
    // fitted to it.
    void FitFileField();

    ModuleDescription* m_desc = nullptr;
    std::unique_ptr<FirmwareUpdate> m_core;
    bool m_fileChosen = false;
    wxString m_mask = "*.rom"; // the module's once the dialog has started

    wxPanel* m_panel = nullptr;
    wxStaticText* m_info = nullptr;
    myTextCtrl* m_file = nullptr;
    wxButton* m_browse = nullptr;
    wxButton* m_update = nullptr;
    OwnedChooser<wxFileDialog> m_fileDialog;
};
