// HPGL_Import: the HPGL import dialog.  The operator chooses where each
// pen's Z depth, feeds and tool come from (its own values, the global ones
// or the file's), edits single pens, sets the global values and the zero
// offset and starts the conversion.  It works on the parser's pen records;
// its choices and the pens' values persist under the "HPGL_" keys of
// "GuiSettings.txt" (LoadConfig, SaveConfig).
//
// HpglImportWindows is the importer's dialog interface on top of it.
// Units: mm, mm/min, 1/min.  GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "cam/hpglparser.h"
#include "cam/hpglpens.h"

class PenListCtrl;
class ParaFile;
class StiftDialog;
class myTextCtrl;
class wxButton;
class wxCheckBox;
class wxListEvent;
class wxRadioBox;

class HPGL_Import : public wxDialog {
public:
    HPGL_Import(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // `file` null: "GuiSettings.txt".
    void Init(HPGL_Parser* parser, ParaFile* file = nullptr);
    void SetDefaults();
    void UpdateExtents(wxCommandEvent& event);
    HpglGlobals Globals();
    bool CheckPens(wxString& messages);
    bool NeedsPenCheck();
    // False when "Save parameters" is off or the file could not be written.
    bool SaveConfig(ParaFile* file);
    void LoadConfig(ParaFile* file);
    // The choices the importer copies after "Start Conversion".
    HpglImportChoice Choice();
    // Edits the pen of the remembered row in the pen dialog.
    void EditSelectedPen();

    void OnPenSelected(wxListEvent& event);
    void OnPenDeselected(wxListEvent& event);
    void OnPenRightClick(wxListEvent& event);
    void OnSelectTool(wxCommandEvent& event);
    void OnResetDefaults(wxCommandEvent& event);
    void OnStartConversion(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    // Seams for tests: the pen dialog's modal run and the tool pick list
    // (-1: nothing chosen).
    virtual int RunPenDialog(StiftDialog& dialog);
    virtual int PickTool();

    HPGL_Parser* m_parser = nullptr;
    ParaFile* m_file = nullptr;
    PenListCtrl* m_pens = nullptr;
    wxRadioBox* m_zChoice = nullptr;
    wxRadioBox* m_feedChoice = nullptr;
    wxRadioBox* m_toolChoice = nullptr;
    wxRadioBox* m_offset = nullptr;
    wxCheckBox* m_corel = nullptr;
    wxCheckBox* m_save = nullptr;
    wxCheckBox* m_cv = nullptr;
    wxCheckBox* m_lineNumbers = nullptr;
    wxCheckBox* m_metric = nullptr;
    myTextCtrl* m_zDepth = nullptr;
    myTextCtrl* m_spindle = nullptr;
    myTextCtrl* m_xyFeed = nullptr;
    myTextCtrl* m_tool = nullptr;
    myTextCtrl* m_zFeed = nullptr;
    myTextCtrl* m_materialTop = nullptr;
    myTextCtrl* m_safeZ = nullptr;
    myTextCtrl* m_extent[6] = {}; // X-, X+, Y-, Y+, size X, size Y
    wxButton* m_selectTool = nullptr;
    wxButton* m_reset = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_cancel = nullptr;
};

class HpglImportWindows : public HpglImportDialog {
public:
    explicit HpglImportWindows(wxWindow* parent, ParaFile* settingsFile = nullptr)
        : m_parent(parent), m_file(settingsFile)
    {
    }
    ~HpglImportWindows() override;
    bool Show(HPGL_Parser& parser, HpglImportChoice& choice) override;
    void SaveConfig() override;

private:
    wxWindow* m_parent;
    ParaFile* m_file;
    HPGL_Import* m_dialog = nullptr;
};
