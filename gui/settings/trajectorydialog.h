// "Trajectory Settings": CV mode and its corner tolerance, the global
// replacement of F and S (permanently or for this job), drum engraving with
// the drum's size, and per tool whether it takes part in the job and its own
// F and S overrides (ToolOvrFSDialog).  ShowModal loads the settings, runs
// the dialog and stores them: "ParameterTable.txt" on every close,
// "ToolTable.txt" on OK.  Lengths in millimetres.  GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <functional>
#include <vector>

class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxNotebook;
class wxStaticText;
class myTextCtrl;
struct ToolRecord;

// Right ids of the trajectory settings.
enum TrajectoryRight {
    RightTrajectory = 11040000,
    RightTrajectoryDrum = 11040100,
    RightTrajectoryCV = 11040200,
    RightTrajectoryReplaceF = 11040300,
    RightTrajectoryReplaceS = 11040400,
    RightTrajectoryToolAssign = 11040500,
};

// The tool list's item text: "T%d %s %s %s" with number, name, "F=%1.0f"
// when the F flag is set and "S=%1.0f" when the S flag is set.
wxString FormatToolItem(const ToolRecord& tool, bool overrideF, bool overrideS);

class TrajectoryDialog : public wxDialog {
public:
    // Answers silently whether the current user holds a right.
    using RightCheck = std::function<bool(int rightId)>;
    // Shows or hides the preview's paths of one tool.
    using PathVisibility = std::function<void(int tool, bool visible)>;

    // With the rights of the user who is logged in.
    explicit TrajectoryDialog(wxWindow* parent);
    TrajectoryDialog(wxWindow* parent, RightCheck hasRight, wxWindowID id = wxID_ANY,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    int ShowModal() override;
    bool WasChanged() const { return m_changed; }
    void ApplyToolSelection(const PathVisibility& setVisible) const;
    void UpdateDrumNote();

    // The loading and storing steps of ShowModal (public for the tests).
    void LoadValues();
    void StoreValues(bool ok);

    void OnDrumEngraving(wxCommandEvent& event);
    void OnDiameterText(wxCommandEvent& event);
    void OnRadiusText(wxCommandEvent& event);
    void OnCircumferenceText(wxCommandEvent& event);
    void OnToolChecked(wxCommandEvent& event);
    void OnToolDoubleClick(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

    wxCheckBox* cvBox = nullptr;
    myTextCtrl* tolerance = nullptr;
    wxCheckBox* replaceFBox = nullptr;
    myTextCtrl* replaceF = nullptr;
    wxCheckBox* replaceSBox = nullptr;
    myTextCtrl* replaceS = nullptr;
    wxChoice* replaceMode = nullptr;
    wxCheckBox* drumBox = nullptr;
    wxStaticText* drumNote = nullptr;
    myTextCtrl* diameter = nullptr;
    myTextCtrl* radius = nullptr;
    myTextCtrl* circumference = nullptr;
    wxCheckListBox* toolList = nullptr;
    wxCheckBox* selectAll = nullptr;
    wxNotebook* notebook = nullptr;
    std::vector<bool> itemOverrideF, itemOverrideS;

protected:
    // Runs the per-tool dialog; overridable by tests.  True on OK.
    virtual bool RunToolOverride(class ToolOvrFSDialog& dialog);

private:
    void ConvertDrum(myTextCtrl* source, double toDiameter);

    RightCheck m_hasRight;
    bool m_changed = false;
};
