// LayerDialog: "Tool Settings" of one layer of a converted drawing: cut or
// not, tool, depths, heights, spindle speed and feeds, and for layers with
// drill points the drill tool, depths and cycle.  Its controls are its only
// state: the caller fills them from a PPLayerSettings (Fill) and reads them
// back after OK (Read).  Units: mm, mm/min, 1/min.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

struct PPLayerSettings;
class myTextCtrl;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxPanel;
class wxRadioBox;
class wxStaticBoxSizer;

// The fastest feed the validators admit: 60 times the fastest axis speed
// (per second) of the machine, at least 1 mm/min.
double MaxImportFeed();
// The spindle-speed range of the machine (MinS .. MaxS, never reversed).
void SpindleRange(double& min, double& max);
// The tool pick list run modally over `parent`: the chosen tool number, or
// -1 when it was cancelled or no row was chosen.
int RunToolPickList(wxWindow* parent);

class LayerDialog : public wxDialog {
public:
    LayerDialog(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    void HideDrillSettings();
    // The controls from the layer; drill values only with `drill`.
    void Fill(const PPLayerSettings& layer, bool drill);
    // The controls into the layer (every value through its field's range).
    void Read(PPLayerSettings& layer);

    void OnSelectTool(wxCommandEvent& event);
    void OnSelectDrill(wxCommandEvent& event);
    // Runs the tool pick list; the chosen tool number, or -1 for none.
    virtual int PickTool();

    wxPanel* m_panel = nullptr;
    wxCheckBox* m_enabled = nullptr;
    wxButton* m_selectTool = nullptr;
    wxButton* m_selectDrill = nullptr;
    myTextCtrl* m_tool = nullptr;
    myTextCtrl* m_depth = nullptr;
    myTextCtrl* m_materialTop = nullptr;
    myTextCtrl* m_safeZ = nullptr;
    myTextCtrl* m_spindle = nullptr;
    myTextCtrl* m_xyFeed = nullptr;
    myTextCtrl* m_zFeed = nullptr;
    myTextCtrl* m_drillTool = nullptr;
    myTextCtrl* m_drillFeed = nullptr;
    myTextCtrl* m_drillDepth = nullptr;
    myTextCtrl* m_drillRetract = nullptr;
    myTextCtrl* m_drillPeck = nullptr;
    myTextCtrl* m_drillDwell = nullptr;
    wxRadioBox* m_cycle = nullptr;
    wxStaticBoxSizer* m_drillGroup = nullptr;
    wxBoxSizer* m_top = nullptr;
};

// Drill cycle number and radio item: 81, 82, 83, 0 as items 0..3; -1 for
// any other number.
int CycleItem(int cycle);
int CycleOfItem(int item);
