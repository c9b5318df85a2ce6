// Geometry checks of a laid-out window, for the tests of the main window's
// pages at the display sizes it supports and of its dialogs: every shown
// control lies inside its parent, no two shown siblings overlap (a static
// box may enclose a sibling whole), texts and buttons are no smaller than
// their best size, a read-only field and a combo box show their whole
// value, a shown box holds something shown, a report list's columns fit
// its width and their headings, each status bar field holds its text.  Each
// fault is one readable line.
//
// Threads: the GUI thread of the test program.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

namespace qvtest {

inline std::string Describe(wxWindow* w)
{
    wxString text = w->GetClassInfo() ? wxString(w->GetClassInfo()->GetClassName()) : wxString("window");
    if (!w->GetName().empty())
        text += " " + w->GetName();
    if (!w->GetLabel().empty())
        text += " \"" + w->GetLabel() + "\"";
    const wxRect r = w->GetRect();
    text += wxString::Format(" at %d,%d %dx%d", r.x, r.y, r.width, r.height);
    return text.utf8_string();
}

// Controls whose whole label must show.
inline bool HasLabelToShow(wxWindow* w)
{
    if (dynamic_cast<wxBitmapButton*>(w))
        return false;
    return dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) || dynamic_cast<wxToggleButton*>(w) ||
           dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxChoice*>(w);
}

// Windows whose children are laid out by our sizers (a control's own
// parts are the toolkit's).
inline bool IsContainer(wxWindow* w)
{
    return dynamic_cast<wxPanel*>(w) || dynamic_cast<wxStaticBox*>(w);
}

// A report list: every column shows its heading whole, and all columns
// fit the list's width (a column beyond it is reached only by a scroll bar).
inline void ListColumnFaults(wxListCtrl* list, std::vector<std::string>& faults)
{
    int total = 0;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
        list->GetColumn(c, item);
        const int width = list->GetColumnWidth(c);
        total += width;
        const int need = list->GetTextExtent(item.GetText()).x + 8;
        if (width < need)
            faults.push_back(Describe(list) + wxString::Format(": column \"%s\" %d px wide, its heading needs %d",
                                                               item.GetText(), width, need)
                                                  .utf8_string());
    }
    const int have = list->GetClientSize().x;
    if (list->GetColumnCount() > 1 && total > have)
        faults.push_back(Describe(list) + wxString::Format(": its columns need %d px, %d shown", total, have)
                                              .utf8_string());
}

inline void CollectLayoutFaults(wxWindow* parent, std::vector<std::string>& faults)
{
    std::vector<wxWindow*> shown;
    for (wxWindow* c : parent->GetChildren())
        if (c->IsShown() && !c->IsTopLevel())
            shown.push_back(c);
    const wxRect area(wxPoint(0, 0), parent->GetClientSize());
    for (size_t i = 0; i < shown.size(); ++i) {
        wxWindow* w = shown[i];
        const wxRect r = w->GetRect();
        if (!area.Contains(r))
            faults.push_back(Describe(w) + ": outside its parent " + Describe(parent));
        if (HasLabelToShow(w)) {
            // A button's best size holds the toolkit's least button width;
            // its label needs its text and a little padding.
            wxSize best;
            if (dynamic_cast<wxButton*>(w) || dynamic_cast<wxToggleButton*>(w)) {
                wxCoord width = 0, height = 0;
                wxClientDC dc(w);
                dc.SetFont(w->GetFont());
                dc.GetMultiLineTextExtent(w->GetLabel(), &width, &height);
                best = wxSize(width + 8, height + 4);
            } else {
                w->InvalidateBestSize();
                best = w->GetBestSize();
            }
            if (r.width < best.x || r.height < best.y)
                faults.push_back(Describe(w) + wxString::Format(": smaller than its label needs, %dx%d", best.x, best.y)
                                                   .utf8_string());
        }
        // A field that shows a value (read-only) or a combo box's entry:
        // the whole value.
        auto* field = dynamic_cast<wxTextCtrl*>(w);
        auto* combo = dynamic_cast<wxComboBox*>(w);
        if ((field && !field->IsMultiLine() && !field->IsEditable()) || combo) {
            const wxString value = field ? field->GetValue() : combo->GetValue();
            // The text with the entry's padding and frame; a combo box
            // also has its button.
            // (the GTK entry's padding and frame, 18 px, a little more; a
            // combo box also has its button)
            const int need = w->GetTextExtent(value).x + w->FromDIP(20) + (combo ? combo->GetSize().y : 0);
            if (!value.empty() && r.width < need)
                faults.push_back(Describe(w) + wxString::Format(": \"%s\" needs %d px", value, need).utf8_string());
        }
        // A box with nothing shown in it is its header alone.
        if (auto* box = dynamic_cast<wxStaticBox*>(w)) {
            bool holds = false;
            for (wxWindow* c : box->GetChildren())
                holds = holds || c->IsShown();
            for (wxWindow* o : shown) // controls that are the box's siblings
                holds = holds || (o != w && r.Contains(o->GetRect()));
            if (!holds)
                faults.push_back(Describe(w) + ": an empty box");
        }
        if (auto* list = dynamic_cast<wxListCtrl*>(w); list && list->InReportView())
            ListColumnFaults(list, faults);
        for (size_t j = i + 1; j < shown.size(); ++j) {
            wxWindow* o = shown[j];
            const wxRect q = o->GetRect();
            if (!r.Intersects(q))
                continue;
            const wxRect common = r.Intersect(q);
            if (common.width <= 0 || common.height <= 0)
                continue;
            // A box drawn around its sibling.
            if ((dynamic_cast<wxStaticBox*>(w) && r.Contains(q)) || (dynamic_cast<wxStaticBox*>(o) && q.Contains(r)))
                continue;
            faults.push_back(Describe(w) + " overlaps " + Describe(o));
        }
        if (IsContainer(w))
            CollectLayoutFaults(w, faults);
    }
}

// The faults of `page` and everything it holds; a page smaller than its
// sizer's least size is one too.
inline std::vector<std::string> LayoutFaults(wxWindow* page)
{
    std::vector<std::string> faults;
    if (wxSizer* s = page->GetSizer()) {
        const wxSize need = s->GetMinSize();
        const wxSize have = page->GetClientSize();
        if (have.x < need.x || have.y < need.y)
            faults.push_back(Describe(page) + wxString::Format(": needs %dx%d", need.x, need.y).utf8_string());
    }
    CollectLayoutFaults(page, faults);
    return faults;
}

// The fields of a status bar whose text is wider than the field.  The
// fields in `freeText` (a file name, a message) may be longer when the bar
// shortens its texts with an ellipsis.
inline std::vector<std::string> StatusBarFaults(wxStatusBar* bar, int margin, const std::vector<int>& freeText)
{
    std::vector<std::string> faults;
    if (!bar)
        return faults;
    const bool ellipsizes = bar->HasFlag(wxSTB_ELLIPSIZE_START | wxSTB_ELLIPSIZE_MIDDLE | wxSTB_ELLIPSIZE_END);
    for (int i = 0; i < bar->GetFieldsCount(); ++i) {
        const wxString text = bar->GetStatusText(i);
        wxRect r;
        if (text.empty() || !bar->GetFieldRect(i, r))
            continue;
        if (ellipsizes && std::find(freeText.begin(), freeText.end(), i) != freeText.end())
            continue;
        const int need = bar->GetTextExtent(text).x + margin;
        if (need > r.width)
            faults.push_back(wxString::Format("status field %d \"%s\": %d px wide, its text needs %d", i, text,
                                              r.width, need)
                                 .utf8_string());
    }
    return faults;
}

} // namespace qvtest

namespace qvtest {
// The least sizes of a sizer tree, indented, to stderr (to find what makes
// a page wide).
inline void DumpSizer(wxSizer* s, int depth = 0, int maxDepth = 3)
{
    if (!s || depth > maxDepth)
        return;
    for (wxSizerItem* item : s->GetChildren()) {
        if (!item->IsShown())
            continue;
        const wxSize m = item->GetMinSizeWithBorder();
        wxString what = item->IsSizer() ? wxString("sizer") : item->IsWindow() ? Describe(item->GetWindow()) : "spacer";
        fprintf(stderr, "%*s%dx%d %s\n", depth * 2, "", m.x, m.y, static_cast<const char*>(what.utf8_str()));
        if (item->IsSizer())
            DumpSizer(item->GetSizer(), depth + 1, maxDepth);
        else if (item->IsWindow() && item->GetWindow()->GetSizer() && depth < maxDepth)
            DumpSizer(item->GetWindow()->GetSizer(), depth + 1, maxDepth);
    }
}
} // namespace qvtest
