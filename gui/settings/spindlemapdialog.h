// "Spindle Mapping": the lead-screw pitch and backlash compensation tables
// of the motor channels, one channel at a time, in a grid with a chart of
// the deviations above it; CSV import and export of the shown channel.
// Every edit changes the global map at once (spindlemapeditor.h); whether
// the edits last is the opener's decision after the dialog: "Save" ends it
// with wxID_OK, "Cancel" and the close box with wxID_CANCEL.
//
// Positions in the axis's length unit.  GUI thread only, while the machine
// is idle.
#pragma once
#include "gui/settings/spindlemapeditor.h"

#include "gui/widgets/ownedchooser.h"

#include <wx/filedlg.h>
#include <wx/dialog.h>

#include <functional>
#include <vector>

class PlotPoints;
class PlotWindow;
class SpindleMapping;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxGrid;
class wxGridEvent;
class wxStaticText;

class SpindleMapDialog : public wxDialog {
public:
    SpindleMapDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    ~SpindleMapDialog() override;

    // The dialog has something to show: some motor channel drives an axis.
    static bool HasChannels();

    void FillAxisChoice();
    void SelectAxis();
    void UpdateCheckBoxes();
    void FillGrid();
    void UpdateCheck();

    // Handlers (public so that tests can drive the dialog).
    void OnAxisSelected(wxCommandEvent& event);
    void OnEnableMapping(wxCommandEvent& event);
    void OnEnableBacklash(wxCommandEvent& event);
    void OnEnableAllAxes(wxCommandEvent& event);
    void OnCellChanged(wxGridEvent& event);
    void OnCellSelected(wxGridEvent& event);
    void OnImportCsv(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnClearAll(wxCommandEvent& event);
    // A grid cell changed by the program as if the operator had entered it.
    void EnterCell(int row, int column, const wxString& text);

    // Tests replace the file dialogs: called with the dialog, returns its
    // result and puts the chosen file into `path`.
    std::function<int(wxFileDialog& dialog, wxString& path)> runFileDialog;

    wxChoice* GetAxisChoice() const { return m_axisChoice; }
    wxCheckBox* GetMappingBox() const { return m_mappingBox; }
    wxCheckBox* GetBacklashBox() const { return m_backlashBox; }
    wxCheckBox* GetAllAxesBox() const { return m_allAxesBox; }
    wxGrid* GetGrid() const { return m_grid; }
    wxStaticText* GetErrorLine() const { return m_errorLine; }
    wxButton* GetRemoveButton() const { return m_removeButton; }
    PlotWindow* GetChart() const { return m_chart; }
    PlotPoints* GetForwardPoints() const { return m_forwardPoints; }
    PlotPoints* GetBackwardPoints() const { return m_backwardPoints; }
    const spindlemap::Editor& GetEditor() const { return m_editor; }
    int GetChannel() const { return m_editor.GetChannel(); }
    bool IsBacklashShown() const { return m_editor.backlash; }
    bool IsValid() const { return m_valid; }
    // The curve layers' tables (null while not built).
    const SpindleMapping* GetCurveMapping(bool forward) const;

private:
    class PlotFX;
    spindlemap::Cells RowCells(int row) const;
    wxString SelectedLabel() const;
    // The chosen file; empty when the dialog was cancelled.
    wxString RunFileDialog(wxFileDialog& dialog);

    wxChoice* m_axisChoice = nullptr;
    wxCheckBox* m_mappingBox = nullptr;
    wxCheckBox* m_backlashBox = nullptr;
    wxCheckBox* m_allAxesBox = nullptr;
    PlotWindow* m_chart = nullptr;
    wxStaticText* m_errorLine = nullptr;
    wxGrid* m_grid = nullptr;
    wxButton* m_removeButton = nullptr;
    OwnedChooser<wxFileDialog> m_importDialog;
    OwnedChooser<wxFileDialog> m_exportDialog;

    std::vector<int> m_channels; // motor channel of each axis-choice entry
    spindlemap::Editor m_editor; // channel, backward columns, new row
    std::vector<double> m_plotX, m_plotY;
    PlotPoints* m_forwardPoints = nullptr;
    PlotPoints* m_backwardPoints = nullptr;
    PlotFX* m_forwardCurve = nullptr;
    PlotFX* m_backwardCurve = nullptr;
    bool m_valid = false;
    bool m_filling = false; // the program writes cells: no cell events
};
