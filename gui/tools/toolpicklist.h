// The tool pick list of the tool change and the tool selection: row 0 "no
// tool", then every tool of the tool table in table order; the current tool
// of the current machine state is preselected.  The row that the operator
// selected last is remembered in m_selectedRow (-1 none), which the owner
// keeps up to date from the list's selection events.  GUI thread only; the
// list is built once, in the constructor.
#pragma once
#include <wx/listctrl.h>

struct ToolRecord;

// Inserts row `row` for the tool: its type icon, number, place and name in
// columns 0 to 3 (the first columns of every tool list).
void InsertToolRow(wxListCtrl& list, long row, const ToolRecord& tool);
// Number and place read back from the texts of columns 1 and 2 of `row`;
// false with both untouched for a row that the list does not have.
bool ReadToolRow(const wxListCtrl& list, int row, int& number, int& place);
// Every column as wide as its heading and its longest entry, and the list's
// least width that of all its columns and a vertical scroll bar (never less
// than it was): no column is cut off or left to a scroll bar.
void FitColumnsToTexts(wxListCtrl& list);
// The list's least size: `least`, wider when its columns need it.
void SetLeastListSize(wxListCtrl& list, const wxSize& least);

class ToolPickList : public wxListCtrl {
public:
    // Column widths in dialog units, or in pixels when `pixels` is set.
    ToolPickList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                 const wxValidator& validator, const wxString& name, bool pixels);
    void FillList();
    // Number and place of the remembered row ("no tool": 0 and 0); false
    // with both untouched when no row is remembered.
    bool GetSelectedTool(int& number, int& place) const;

    int m_selectedRow = -1;

private:
    bool m_pixels;
};

// The list of the tool change dialog (widths in dialog units).
class ToolSelectCtrl : public ToolPickList {
public:
    ToolSelectCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                   const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL1")
        : ToolPickList(parent, id, pos, size, style, validator, name, false)
    {
    }
};

// The list of the tool selection dialog (widths in pixels).
class SelToolListCtrl : public ToolPickList {
public:
    SelToolListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL,
                    const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL1")
        : ToolPickList(parent, id, pos, size, style, validator, name, true)
    {
    }
};
