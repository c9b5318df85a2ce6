// The modal dialog "Workpiece Offsets": the six work offsets G54..G59 with
// their comments and the park position, which of the six is active, and
// "Save" into the machine parameters and "ParameterTable.txt".  Offsets and
// the park position are machine positions in mm (degrees for rotary axes);
// with the inch display setting the linear axes are shown and typed in
// inches.
//
// The working copies and their rules live in OffsetTable, a plain value
// without windows; the dialog shows and edits it.  The active row belongs to
// the current machine state (the simulated one in demo mode).
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "config/coordinates.h"

class MachineParams;
class MachineState;
class myTextCtrl;
class wxButton;
class wxListBox;
class wxStaticText;

class OffsetTable {
public:
    static constexpr int ParkRow = 6;
    static constexpr int Rows = 7;

    // The working copies of G54..G59 and the park position; the active row
    // from the state's work offset (G53: none).
    void Load(const MachineParams& params, int currTransNum);

    // The park row clamped into the axis travel (done when it is shown).
    void ClampPark(const MachineParams& params);
    // "Current Position ->": the machine position replaces the selected row.
    void TakePosition(const AxisVector& machinePosition);
    // "Current Offset ->": the stored offset of the active row (zero when
    // none is active) replaces the selected row.
    void TakeStoredOffset(const MachineParams& params);
    // "Use": the selected row 0..5 becomes the active row.
    void Use();
    // Into the parameters: G54..G59 with comments, the park position
    // clamped into the travel.
    void Store(MachineParams& params) const;
    // The work offset number of the active row: 1..6, 0 for G53.
    int ActiveTransNum() const { return active + 1; }

    AxisVector rows[Rows];
    wxString comments[Rows];
    int selected = 0; // the row the fields show (-1: none)
    int active = -1;  // 0..5, -1 none
};

// Shown value of a stored one and back: linear axes in inches with the
// inch display, everything else as stored.
double OffsetToDisplay(int axis, double value);
double OffsetFromDisplay(int axis, double value);
// The unit text of logical axis n: "^0" rotary, "inch" or "mm".
wxString OffsetUnitText(int axis);

class OffsetDialog : public wxDialog {
public:
    OffsetDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~OffsetDialog() override = default;

    // Takes the fields and stores everything: the parameters, the file and
    // the current machine state's active offset.  When the file cannot be
    // written the operator is told, and the parameters and the state keep
    // their old values; false then.
    bool SaveOffsets();

    // Handlers.
    void OnRowSelect(wxCommandEvent& event);
    void OnUse(wxCommandEvent& event);
    void OnCurrentPosition(wxCommandEvent& event);
    void OnCurrentOffset(wxCommandEvent& event);
    // Selects a row as the operator's click on the list does.
    void SelectRow(int row);

    wxListBox* GetRowList() const { return m_list; }
    myTextCtrl* GetField(int axis) const { return m_fields[axis]; }
    myTextCtrl* GetCommentField() const { return m_comment; }
    wxStaticText* GetUnitLabel(int axis) const { return m_units[axis]; }
    wxStaticText* GetAxisLabel(int axis) const { return m_axisLabels[axis]; }
    wxButton* GetUseButton() const { return m_use; }
    const OffsetTable& GetTable() const { return table; }

protected:
    virtual void ShowError(const wxString& message, const wxString& caption);

private:
    void SetupAxisRow(int axis);
    void ShowRow();
    void TakeFields();
    void MarkActiveRow(int row);

    myTextCtrl* m_comment = nullptr;
    myTextCtrl* m_fields[9] = {};
    wxButton* m_currentPos = nullptr;
    wxButton* m_currentOffset = nullptr;
    wxButton* m_use = nullptr;
    wxListBox* m_list = nullptr;
    wxStaticText* m_axisLabels[9] = {};
    wxStaticText* m_units[9] = {};
    OffsetTable table;
};
