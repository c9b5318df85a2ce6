// WizPlanen: the facing wizard "Wizard Planen".  A picture of the job beside
// its inputs: the overlap A between passes (percent of the tool diameter),
// the tool (one of the tool list, taken with the tool pick list, or an own
// tool of diameter D), G43 tool-length compensation with its offset number,
// the workpiece's length L and width B, the distances X1 and X2 before and
// beyond its edges, and the work offset.  "Create Code" checks the fields
// (one message names every field that is empty or out of range), writes the
// facing program (cam/facingjob.h) as "planen.nc" in the user data folder
// and hands it to the opener to load; OK does the same when the fields
// describe another program than the one written last, Cancel writes
// nothing.  Feed and spindle speed are the chosen tool's, else the general
// defaults DefaultFeed and DefaultRPM.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <functional>
#include <string>

struct FacingJob;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxRadioButton;
class wxStaticBitmap;
class wxTextCtrl;

class WizPlanen : public wxDialog {
public:
    WizPlanen(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

    // The picture beside the fields, relative to the working folder.
    static const char* PicturePath();
    // Where the program is written.
    static wxString ProgramPath();

    // The job the fields describe; false with the problems, one line per
    // bad field, in `problems`.
    bool ReadJob(FacingJob& job, wxString& problems) const;
    // Checks, writes and hands the program to `loadProgram`; a bad field or
    // a failed write is shown and gives false.  With `onlyWhenChanged` a
    // program that equals the one written last is neither written nor
    // loaded again.
    bool CreateCode(bool onlyWhenChanged = false);
    // The main window's load of a written program.
    std::function<void(const wxString& path)> loadProgram;

    void OnToolSource(wxCommandEvent& event);
    void OnSelectTool(wxCommandEvent& event);
    void OnToolText(wxCommandEvent& event);
    void OnUseG43(wxCommandEvent& event);
    void OnCreateCode(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    // Runs the tool pick list; the chosen tool number, or -1 for none.
    virtual int PickTool();

    wxPanel* m_panel = nullptr;
    wxStaticBitmap* m_picture = nullptr;
    wxTextCtrl* m_overlap = nullptr;
    wxRadioButton* m_fromList = nullptr;
    wxTextCtrl* m_tool = nullptr;
    wxButton* m_selectTool = nullptr;
    wxRadioButton* m_ownTool = nullptr;
    wxTextCtrl* m_diameter = nullptr;
    wxCheckBox* m_useG43 = nullptr;
    wxTextCtrl* m_lengthOffset = nullptr;
    wxTextCtrl* m_length = nullptr;
    wxTextCtrl* m_width = nullptr;
    wxTextCtrl* m_x1 = nullptr;
    wxTextCtrl* m_x2 = nullptr;
    wxChoice* m_offset = nullptr;
    wxButton* m_createCode = nullptr;

private:
    void EnableToolFields();
    // The diameter of the tool in the tool field into the diameter field.
    void TakeToolDiameter();

    std::string m_written; // the program written last
};
