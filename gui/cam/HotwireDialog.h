// HotwireDialog: "Hotwire cutting cam", the set-up of a foam cutter's hot
// wire: a contour file (DXF or DAT) for the east and the west side (the west
// side may take the east side's contour), the placement of each side, the
// workpiece's position and length, and the contours read in a pan-and-zoom
// pane (BasicDrawPanel).  OK with an east contour writes the hot-wire
// program beside the east file (<east file>.nc, see cam/hotwirejob.h) for
// the main window to load; a wrong field, a cut beyond the machine's travel
// or a failed write keeps the dialog open with a message.  Without an east
// contour OK, like Cancel, writes nothing.
//
// GUI thread only.
#pragma once
#include <memory>
#include <vector>
#include <wx/dialog.h>

#include "cam/hotwirejob.h"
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
    // The contour readers of a side ("East", "West"): read the file its label
    // names into the side's contours and show them; the number of contours
    // read, or 0 with a message naming the file and the reason.
    int ReadDxfContour(const wxString& side);
    int ReadDatContour(const wxString& side);
    // The program written by OK; empty unless OK wrote one.
    wxString NcFile() const { return m_ncFile; }
    // The east side's file, the drawing the program was made from.
    wxString EastFile() const { return m_read[0].file; }

    void OnEastOpenFile(wxCommandEvent& event);
    void OnWestOpenFile(wxCommandEvent& event);
    void OnWestFileType(wxCommandEvent& event);
    void OnHideSide(wxCommandEvent& event);
    // Seam for tests: the file dialog with this wildcard (empty: cancelled).
    virtual wxString ChooseFile(const wxString& wildcard);

    // What a side's reader read: the file and its contours (none: nothing
    // read).  East 0, west 1.
    struct SideContours {
        wxString file;
        std::vector<HotwireContour> contours;
    };
    SideContours m_read[2];
    // The west side's contours: its own, or the east side's with "none".
    const std::vector<HotwireContour>& WestContours() const;
    // Builds the contour model again from the sides (layers "East" and
    // "West", each hidden by its check box) and redraws the pane.
    void ShowContours();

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
    wxString m_lastRead; // side and type of the last reader call ("East dxf")

    // OK: writes the program when an east contour is loaded; false keeps the
    // dialog open.
    bool TransferDataFromWindow() override;

private:
    int ReadContour(int side, bool dat);
    // The job from the fields; false with the message naming every bad one.
    bool ReadJob(HotwireJob& job, wxString& problems) const;
    wxString m_ncFile;
};
