// HotwireDialog: "Hotwire cutting cam", the set-up of a foam cutter's hot
// wire: a contour file (DXF or DAT) for the east and the west side, the
// placement of each side, the workpiece's position and length, and the
// contour model in a pan-and-zoom pane (BasicDrawPanel).  No cutting file
// format or program is defined for it: the contour readers are hooks that
// read nothing, and nothing reads the fields; OK and Cancel only close it.
//
// GUI thread only.
#pragma once
#include <memory>
#include <wx/dialog.h>

#include "gui/cam/BasicDrawPane.h"

class PostProcessor;
class myTextCtrl;
class wxButton;
class wxCheckBox;
class wxNotebook;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

// The contour pane of the hot-wire dialog: the pane of the segment view.
class BasicDrawPanel : public BasicDrawPane {
public:
    BasicDrawPanel(wxWindow* parent, DrawPaneOwner* owner) : BasicDrawPane(parent, owner) {}
};

class HotwireDialog : public wxDialog, public DrawPaneOwner {
public:
    HotwireDialog(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~HotwireDialog() override;

    void DrawSegments(wxDC& dc) override;
    void ResetView() override;
    // The contour readers of a side ("East", "West"): 0, nothing read.
    int ReadDxfContour(const wxString& side);
    int ReadDatContour(const wxString& side);

    void OnEastOpenFile(wxCommandEvent& event);
    void OnWestOpenFile(wxCommandEvent& event);
    void OnWestFileType(wxCommandEvent& event);
    // Seam for tests: the file dialog with this wildcard (empty: cancelled).
    virtual wxString ChooseFile(const wxString& wildcard);

    std::unique_ptr<PostProcessor> m_contours;
    BasicDrawPanel* m_pane = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxRadioBox* m_eastType = nullptr;
    wxRadioBox* m_westType = nullptr;
    wxButton* m_eastOpen = nullptr;
    wxButton* m_westOpen = nullptr;
    wxStaticText* m_eastFile = nullptr;
    wxStaticText* m_westFile = nullptr;
    myTextCtrl* m_side[8] = {};      // east scale, offset Z, offset X, rotation; the same for west
    wxCheckBox* m_hideEast = nullptr;
    wxCheckBox* m_hideWest = nullptr;
    wxTextCtrl* m_workpiece[3] = {}; // offset from east, offset from north, length
    wxString m_lastDir;
    wxString m_lastRead; // side and type of the last reader call, for the log
};
