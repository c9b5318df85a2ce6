// A tree control whose items carry check boxes (wx has no check tree on
// GTK): a wxTreeCtrl with eight state images, 0..3 unchecked (normal, hot,
// pressed, disabled) and 4..7 the same checked.  A click on an enabled
// item's box or label, or the space key on the current item, toggles it
// and then sends wxEVT_CHECKTREE_CHOICE with the item; a disabled item does
// not change.  A partial item (some, not all children checked) shows
// checked with a red label.  GUI thread only.
#pragma once
#include <wx/treectrl.h>

wxDECLARE_EVENT(wxEVT_CHECKTREE_CHOICE, wxTreeEvent);

class wxCheckTree : public wxTreeCtrl {
public:
    enum State { Unchecked = 0, UncheckedHot, UncheckedPressed, UncheckedDisabled, Checked, CheckedHot, CheckedPressed,
                 CheckedDisabled };

    wxCheckTree(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
    ~wxCheckTree() override;

    // Gives the item a check box in the checked or unchecked state.
    void MakeCheckable(const wxTreeItemId& item, bool checked);
    // Shows the item checked when `checked` or `partial`, keeps a disabled
    // item disabled; red label when partial, black otherwise.
    void Check(const wxTreeItemId& item, bool checked, bool partial = false);
    void DisableItem(const wxTreeItemId& item);
    void EnableItem(const wxTreeItemId& item);
    bool IsChecked(const wxTreeItemId& item) const;
    bool IsItemEnabled(const wxTreeItemId& item) const;
    // Toggles an enabled item and sends the check event; false for a
    // disabled or uncheckable item.
    bool ToggleCheck(const wxTreeItemId& item);

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxTreeEvent& event);
    void BuildImages();
};
