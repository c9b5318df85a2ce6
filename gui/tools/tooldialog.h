// "Tool Data" (on plasma and waterjet cutters "Material properties"): the
// modal editor of one tool record.  It works on its own copy; the opener
// takes the edited record back with GetTool after wxID_OK.  While
// "automatic" is ticked the name follows the one-line summary.  Lengths in
// millimetres, feeds in mm/min.  GUI thread only.
#pragma once
#include "machine/tooltable.h"

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <memory>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxImageList;
class wxStaticText;
class myTextCtrl;

// The list of the 20 tool types (item index = type number) with their icons.
class ToolTypeList : public wxListCtrl {
public:
    ToolTypeList(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxLC_SMALL_ICON | wxLC_SINGLE_SEL,
                 const wxValidator& validator = wxDefaultValidator, const wxString& name = "ToolTypeList");
};

class ToolDialog : public wxDialog {
public:
    ToolDialog(wxWindow* parent, const ToolRecord& tool);
    ~ToolDialog() override;

    void GetTool(ToolRecord& out);
    wxString GetSummary() const;
    void UpdateAutoName();
    int GetLabelSet() const { return m_labelSet; }

    void OnTypeSelected(wxListEvent& event);
    void OnNameText(wxCommandEvent& event);
    void OnAutoNameClick(wxCommandEvent& event);
    void OnPropertyText(wxCommandEvent& event);
    void OnPathColour(wxCommandEvent& event);

    ToolTypeList* typeList = nullptr;
    myTextCtrl* name = nullptr;
    wxCheckBox* autoName = nullptr;
    myTextCtrl* number = nullptr;
    myTextCtrl* place = nullptr;
    myTextCtrl* property[10] = {};
    wxStaticText* propertyLabel[10] = {};
    wxButton* colourButton = nullptr;
    myTextCtrl* offset[3] = {};
    wxChoice* altZ = nullptr;
    wxChoice* spindle = nullptr;
    wxChoice* orientation = nullptr;
    myTextCtrl* smartWop[6] = {};

protected:
    // Picks the path colour index in the colour picker (true when one was
    // chosen with OK).
    virtual bool PickColour(int& index);

private:
    void SelectType(int type);

    ToolRecord m_tool;
    int m_labelSet = 0;
    std::unique_ptr<wxImageList> m_images;
};
