// DXF_Import: the DXF import dialog.  The operator sets the global CAM
// values or individual layer values, the drilling of the drawing's points,
// the output options and whether the settings are stored.  Every change goes
// into the dialog's DxfImportSettings record and at once into the drawing's
// PostProcessor, so that the layer table and the extents show what the
// conversion produces.  Constructing it loads "GuiSettings.txt" (the file
// given) and applies it; the caller shows it only for the set-up.
//
// Units: mm, mm/min, 1/min.  GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "cam/dxfsettings.h"

class LayerListCtrl;
class LayerDialog;
class ParaFile;
class PostProcessor;
class SegmentView;
class myTextCtrl;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxRadioBox;
class wxStaticBoxSizer;
class wxStaticText;
struct DxfImportChoice;

class DXF_Import : public wxDialog {
public:
    // `segments` may be null ("Change Segments" then does nothing);
    // `settingsFile` null means "GuiSettings.txt".  `warn`: at the start a
    // layer without memory entry in individual mode shows the warning.
    DXF_Import(wxWindow* parent, PostProcessor* pp, SegmentView* segments = nullptr, ParaFile* settingsFile = nullptr,
               wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    static void ReadFromFile(DxfImportSettings& settings, ParaFile& file) { ReadDxfImportSettings(settings, file); }

    void Init();
    void SetDefaultValues();
    void UpdateControls();
    void UpdateExtents();
    void UpdateRelativeSafeZ();
    void ApplyToPostProcessor(bool warn);
    bool AssignLayer(int index, bool useGlobals) { return AssignDxfLayer(m_settings, *m_pp, index, useGlobals); }
    void StoreLayerEntry(int index) { StoreDxfLayerEntry(m_settings, *m_pp, index); }
    // The conversion options from the controls (every number through its
    // field's range).
    void ReadChoice(DxfImportChoice& choice);
    // The record into the settings file; false when it could not be written.
    bool SaveSettings();

    void OnControlChanged(wxCommandEvent& event);
    void OnDefaults(wxCommandEvent& event);
    void OnChangeSegments(wxCommandEvent& event);
    void OnLayerSelected(wxListEvent& event);
    void OnLayerDeselected(wxListEvent& event);
    void OnEditLayer(wxListEvent& event);
    // Edits the layer of the selected row in the layer dialog.
    void EditSelectedLayer();

    // Seams for the tests: the tool pick list (-1: nothing chosen) and the
    // layer dialog's modal run.
    virtual int PickTool();
    virtual int RunLayerDialog(LayerDialog& dialog);

    DxfImportSettings m_settings;
    PostProcessor* m_pp;
    SegmentView* m_segments;
    ParaFile* m_file;
    bool m_hasDrillPoints = false;
    bool m_updating = false;

    LayerListCtrl* m_layers = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxPanel* m_panel = nullptr;
    wxRadioBox* m_individual = nullptr;
    wxRadioBox* m_offset = nullptr;
    wxRadioBox* m_cycle = nullptr;
    myTextCtrl* m_zDepth = nullptr;
    myTextCtrl* m_spindle = nullptr;
    myTextCtrl* m_xyFeed = nullptr;
    myTextCtrl* m_materialTop = nullptr;
    myTextCtrl* m_safeZ = nullptr;
    myTextCtrl* m_relSafeZ = nullptr;
    myTextCtrl* m_tool = nullptr;
    myTextCtrl* m_zFeed = nullptr;
    myTextCtrl* m_drillDepth = nullptr;
    myTextCtrl* m_drillRetract = nullptr;
    myTextCtrl* m_drillDwell = nullptr;
    myTextCtrl* m_drillPeck = nullptr;
    myTextCtrl* m_drillTool = nullptr;
    myTextCtrl* m_drillFeed = nullptr;
    myTextCtrl* m_scaleValue = nullptr;
    myTextCtrl* m_laserPower = nullptr;
    myTextCtrl* m_leadIn = nullptr;
    myTextCtrl* m_leadOut = nullptr;
    myTextCtrl* m_extent[9] = {}; // X-, X+, Y-, Y+, Z-, Z+, size X, Y, Z
    wxCheckBox* m_save = nullptr;
    wxCheckBox* m_cv = nullptr;
    wxCheckBox* m_lineNumbers = nullptr;
    wxCheckBox* m_inch = nullptr;
    wxCheckBox* m_scale = nullptr;
    wxCheckBox* m_laser = nullptr;
    wxCheckBox* m_knife = nullptr;
    wxButton* m_selectTool = nullptr;
    wxButton* m_selectDrill = nullptr;
    wxButton* m_changeSegments = nullptr;
    wxButton* m_defaults = nullptr;
    wxStaticText* m_safeZLabel = nullptr;
    wxStaticText* m_relSafeZLabel = nullptr;
    wxStaticBoxSizer* m_drillGroup = nullptr;
    wxBoxSizer* m_top = nullptr;
};
