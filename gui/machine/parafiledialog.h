// The dialog of the parameter export and import: choose the categories and
// the file, restore a backup or load a predefined set, and (export) create a
// desktop launcher for a configuration of its own.
#pragma once
#include "machine/paraexport.h"

#include <wx/dialog.h>

#include <vector>

class wxButton;
class wxCheckBox;
class wxFileDialog;
class wxSizer;
class wxStaticBoxSizer;
class wxTextCtrl;

// The path last confirmed with OK in this dialog (export or import).
extern wxString LastParaFilePath;
// Set by an export with every category box ticked; never cleared.
extern bool FullParameterExportDone;

class ParaFileDialog : public wxDialog, private ParaImportQuestions {
public:
    ParaFileDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
    ~ParaFileDialog() override;

    void RunExport(int mask);
    void RunImport();

    int GetMask() const;
    void SetMask(int mask);

    bool ImportedMachineParameters() const { return (importedMask & (PARA_MACHINE | PARA_IOMAPPING)) != 0; }
    bool ImportedToolList() const { return (importedMask & PARA_TOOLS) != 0; }
    bool ImportedOffsets() const { return (importedMask & PARA_OFFSETS) != 0; }
    bool ImportedVariables() const { return (importedMask & PARA_VARIABLES) != 0; }
    bool ImportedModuleAddresses() const { return (importedMask & PARA_MODULES) != 0; }
    bool ImportedMacros() const { return (importedMask & PARA_MACROS) != 0; }
    int GetImportedMask() const { return importedMask; }
    wxString GetFileName() const { return fileName; }

    bool ImportFile(const wxString& path, int mask);
    void ImportAll(const wxString& path);
    bool ImportDefaults();

    // Enables OK when the file field names a usable file (import: ticks the
    // categories the file holds).
    void CheckFile();
    void UpdateSelectAll();

    // Handlers (public so that tests can drive the dialog).
    void OnCategoryClicked(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnFileEnter(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnRestore(wxCommandEvent& event);
    void OnDefaultsButton(wxCommandEvent& event);
    void OnCreateIcon(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    // Controls, for the tests.
    wxTextCtrl* GetFileField() const { return m_fileField; }
    wxTextCtrl* GetIconNameField() const { return m_iconName; }
    wxCheckBox* GetSelectAllBox() const { return m_selectAll; }
    wxCheckBox* GetCategoryBox(int index) const { return m_boxes[index].box; }
    int GetCategoryCount() const { return static_cast<int>(m_boxes.size()); }
    wxButton* GetOkButton() const { return m_ok; }
    wxButton* GetDefaultsButton() const { return m_defaults; }
    wxButton* GetRestoreButton() const { return m_restore; }
    bool IsExportMode() const { return exportMode; }

protected:
    // Message boxes and file choosers, overridable by tests.  Ask returns
    // the standard id of the answer (wxID_YES, wxID_NO, wxID_OK ...).
    virtual int Ask(const wxString& message, const wxString& caption, long style);
    virtual void Tell(const wxString& message, const wxString& caption);
    // Shows the export or import file chooser, opened at `folder` (when not
    // empty) with `path` preselected (when not empty); true and the chosen
    // path when confirmed.
    virtual bool ChooseFile(bool exportChooser, const wxString& folder, const wxString& path, wxString& chosen);
    // The predefined set to import at a first start; empty when none.
    virtual wxString ChooseDefaultsFile();

private:
    bool ConfirmModuleAddresses() override;
    bool ConfirmForeignFolder(const wxString& what, const wxString& folder) override;

    struct CategoryBox {
        wxCheckBox* box;
        int bits;
    };

    bool exportMode = false;
    int importedMask = 0;
    wxString fileName;
    // Path for which the export chooser already asked about overwriting.
    wxString m_confirmedOverwrite;

    std::vector<CategoryBox> m_boxes;
    wxCheckBox* m_selectAll = nullptr;
    wxTextCtrl* m_fileField = nullptr;
    wxButton* m_browse = nullptr;
    wxButton* m_restore = nullptr;
    wxButton* m_defaults = nullptr;
    wxStaticBoxSizer* m_iconGroup = nullptr;
    wxTextCtrl* m_iconName = nullptr;
    wxButton* m_createIcon = nullptr;
    wxButton* m_ok = nullptr;
    // The two choosers' start folder and preselected path (the native
    // dialogs are made when shown).
    wxString m_chooserDir[2];
    wxString m_chooserPath[2];
};
