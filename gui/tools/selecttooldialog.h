// "Select Tool": the import dialogs' way to take a tool number from the
// tool table.  The opener runs it modally and, after "Use selected", reads
// the tool of the remembered row (SelToolListCtrl::GetSelectedTool; tool 0
// when none).  GUI thread only.
#pragma once
#include "gui/tools/toolpicklist.h"

#include <wx/dialog.h>

#include <memory>

class wxImageList;

class SelectToolDialog : public wxDialog {
public:
    SelectToolDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    ~SelectToolDialog() override;

    // The chosen tool number: 0 for "no tool" or no row.
    int GetToolNumber() const;

    void OnToolSelected(wxListEvent& event);
    void OnToolDeselected(wxListEvent& event);

    SelToolListCtrl* list = nullptr;

private:
    std::unique_ptr<wxImageList> m_images;
};
