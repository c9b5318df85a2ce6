// LayerListCtrl: the layer table of the DXF import dialog, one row per
// layer of the post-processor that holds contours, with the values its
// contours and holes will get (16 columns).  GUI thread only.
#pragma once
#include <wx/listctrl.h>

class PostProcessor;

class LayerListCtrl : public wxListCtrl {
public:
    LayerListCtrl(wxWindow* parent, wxWindowID id, PostProcessor* pp, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL");

    void FillRows();
    // width 0: the title's width plus 10 dialog units; else dialog units.
    void AddColumn(int column, const wxString& title, int width);
    // The layer name of the selected row; false without a valid selection.
    bool GetSelectedLayerName(wxString* name) const;

    int m_selectedRow = -1;
    PostProcessor* m_pp;
};
