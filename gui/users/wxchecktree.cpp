/*
 * The check boxes are state images drawn in code, and the state number holds both facts about an
 * item: below or from Checked for the tick, and the remainder by 4 for the look. Mouse and
 * keyboard input both end in ToggleCheck, the one place that sends the event. The other setters
 * change the state silently, so an event handler can update parents and children through Check
 * without starting another round of events.
 */
#include "gui/users/wxchecktree.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>

wxDEFINE_EVENT(wxEVT_CHECKTREE_CHOICE, wxTreeEvent);

wxCheckTree::wxCheckTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style)
{
    BuildImages();
    Bind(wxEVT_LEFT_DOWN, &wxCheckTree::OnLeftDown, this);
    Bind(wxEVT_TREE_KEY_DOWN, &wxCheckTree::OnKeyDown, this);
}

wxCheckTree::~wxCheckTree() = default;

void wxCheckTree::BuildImages()
{
    const int s = FromDIP(16);
    wxImageList* images = new wxImageList(s, s, true, 8);
    for (int state = 0; state < 8; ++state) {
        const bool checked = state >= Checked;
        // State 7, for example, is checked and has look 3, so it shows a tick in the disabled
        // colours.
        const int look = state % 4; // normal, hot, pressed, disabled
        wxBitmap bmp(s, s);
        {
            // The inner block ends the life of the DC and so releases the bitmap before it is
            // added to the list.
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            const wxColour frame = look == 3 ? wxColour(170, 170, 170) : wxColour(60, 60, 60);
            const wxColour fill = look == 1 ? wxColour(225, 238, 255) : look == 2 ? wxColour(200, 200, 200)
                                  : look == 3 ? wxColour(235, 235, 235) : *wxWHITE;
            dc.SetPen(wxPen(frame, 1));
            dc.SetBrush(wxBrush(fill));
            dc.DrawRectangle(1, 1, s - 2, s - 2);
            if (checked) {
                dc.SetPen(wxPen(look == 3 ? wxColour(150, 150, 150) : wxColour(0, 0, 0), std::max(2, s / 8)));
                dc.DrawLine(s / 4, s / 2, s * 7 / 16, s * 3 / 4);
                dc.DrawLine(s * 7 / 16, s * 3 / 4, s * 3 / 4, s / 4);
            }
        }
        images->Add(bmp);
    }
    // Assign, unlike Set, gives the list to the control, which deletes it.
    AssignStateImageList(images);
}

void wxCheckTree::MakeCheckable(const wxTreeItemId& item, bool checked)
{
    if (item.IsOk())
        SetItemState(item, checked ? Checked : Unchecked);
}

bool wxCheckTree::IsItemEnabled(const wxTreeItemId& item) const
{
    // An item without a box has a state that matches neither disabled value and so counts as
    // enabled; ToggleCheck therefore tests for the missing box itself.
    const int st = item.IsOk() ? GetItemState(item) : wxTREE_ITEMSTATE_NONE;
    return st != UncheckedDisabled && st != CheckedDisabled;
}

bool wxCheckTree::IsChecked(const wxTreeItemId& item) const
{
    return item.IsOk() && GetItemState(item) >= Checked;
}

void wxCheckTree::Check(const wxTreeItemId& item, bool checked, bool partial)
{
    if (!item.IsOk())
        return;
    const bool on = checked || partial;
    // Read first, because the next call overwrites the state this is derived from.
    const bool enabled = IsItemEnabled(item);
    SetItemState(item, on ? (enabled ? Checked : CheckedDisabled) : (enabled ? Unchecked : UncheckedDisabled));
    SetItemTextColour(item, partial ? wxColour(255, 0, 0) : wxColour(0, 0, 0));
}

void wxCheckTree::DisableItem(const wxTreeItemId& item)
{
    if (item.IsOk())
        SetItemState(item, IsChecked(item) ? CheckedDisabled : UncheckedDisabled);
}

void wxCheckTree::EnableItem(const wxTreeItemId& item)
{
    if (item.IsOk())
        SetItemState(item, IsChecked(item) ? Checked : Unchecked);
}

bool wxCheckTree::ToggleCheck(const wxTreeItemId& item)
{
    if (!item.IsOk() || GetItemState(item) == wxTREE_ITEMSTATE_NONE || !IsItemEnabled(item))
        return false;
    SetItemState(item, IsChecked(item) ? Unchecked : Checked);
    // Sent after the state change and handled before the return, so a handler already reads the
    // new state.
    wxTreeEvent ev(wxEVT_CHECKTREE_CHOICE, this, item);
    GetEventHandler()->ProcessEvent(ev);
    return true;
}

void wxCheckTree::OnLeftDown(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMSTATEICON | wxTREE_HITTEST_ONITEMLABEL)))
        ToggleCheck(item);
    // Lets the tree go on with its own click handling, such as selection.
    event.Skip();
}

void wxCheckTree::OnKeyDown(wxTreeEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE) {
        ToggleCheck(GetFocusedItem());
        return;
    }
    event.Skip();
}
