/*
 * Shows the layers of a post-processor as a text table that is rebuilt whole by each FillRows. The
 * constructor fills it once; after a change to the layers FillRows must run again, as nothing here
 * follows them. The post-processor is held by a plain pointer, so it must still exist at each
 * refill.
 */
#include "gui/cam/LayerListCtrl.h"

#include "cam/postprocessor.h"
#include "config/formatting.h"

LayerListCtrl::LayerListCtrl(wxWindow* parent, wxWindowID id, PostProcessor* pp, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name), m_pp(pp)
{
    FillRows();
}

void LayerListCtrl::AddColumn(int column, const wxString& title, int width)
{
    int pixels = 0;
    if (width == 0) {
        int w = 0, h = 0;
        GetTextExtent(title, &w, &h);
        pixels = w + ConvertDialogToPixels(wxSize(10, 0)).x;
    } else {
        pixels = ConvertDialogToPixels(wxSize(width, 0)).x;
    }
    InsertColumn(column, title, wxLIST_FORMAT_LEFT, pixels);
}

void LayerListCtrl::FillRows()
{
    // This removes the columns as well as the rows, so the headings are added again below. Without
    // a post-processor the table shows headings only.
    ClearAll();
    const wxString titles[] = {_("used"),          _("Layername"),       _("Spindle speed"),
                               _("Tool no."),      _("Mat. Top"),        _("Safe Z"),
                               _("Z-depth (mm)"),  _("Z-Feed (mm/min)"), _("XY-Feed (mm/min)"),
                               _("Drill Cycle"),   _("Drill depth"),     _("Drill retract"),
                               _("Drill peck"),    _("Drill Dwell"),     _("Drill Feed"),
                               _("Drill Tool")};
    for (int c = 0; c < 16; ++c)
        AddColumn(c, titles[c], c == 1 ? 80 : 0);
    if (!m_pp)
        return;
    auto num = [](double v) { return FormatFixed(v, 9, true); };
    long row = 0;
    // row counts only the layers shown: if layer 0 is empty and layer 1 has segments, layer 1
    // stands in row 0. A row number is therefore no index into layers.
    for (const PPLayer& layer : m_pp->layers) {
        if (layer.segments.empty())
            continue;
        const PPLayerSettings& L = layer.settings;
        InsertItem(row, L.enabled ? "1" : "0");
        const wxString cells[] = {wxString::FromUTF8(L.name), num(L.spindleSpeed), IntToString(L.tool),
                                  num(L.materialTop),        num(L.safeZ),        num(L.depth),
                                  num(L.zFeed),              num(L.xyFeed),       IntToString(L.drillCycle),
                                  num(L.drillDepth),         num(L.drillRetract), num(L.drillPeck),
                                  num(L.drillDwell),         num(L.drillFeed),    IntToString(L.drillTool)};
        // InsertItem has set column 0, so cells[0] goes to column 1 and cells[14] to column 15.
        for (int c = 0; c < 15; ++c)
            SetItem(row, c + 1, cells[c]);
        ++row;
    }
}

// On failure the name is left untouched. The upper test catches a row number left over from a
// longer list.
bool LayerListCtrl::GetSelectedLayerName(wxString* name) const
{
    if (m_selectedRow < 0 || m_selectedRow >= GetItemCount())
        return false;
    *name = GetItemText(m_selectedRow, 1);
    return true;
}
