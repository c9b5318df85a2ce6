// PenListCtrl: the pen table of the HPGL import dialog, one row per pen the
// drawing uses, with the values the program gets for it (9 columns).  The
// pen number in column 0 names the pen record.  GUI thread only.
#pragma once
#include <wx/listctrl.h>

class HPGL_Parser;

class PenListCtrl : public wxListCtrl {
public:
    PenListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL1");

    void SetParser(HPGL_Parser* parser);
    void RebuildList();
    bool GetSelectedPen(int& pen) const;
    // width above 0: dialog units; else the title's width plus 10 dialog units.
    void AddColumn(int column, const wxString& title, int width);

    int m_selectedRow = -1;
    HPGL_Parser* m_parser = nullptr;
};
