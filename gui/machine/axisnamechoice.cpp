/*
 * Keeps the items of a choice control in step with a bit mask of axis names. The items stand in
 * ascending bit order, so an item's position equals the number of set bits below its own;
 * SelectName and GetSelectedName convert between the two through the stored mask.
 */
#include "gui/machine/axisnamechoice.h"

#include "machine/axisconfig.h"

#include <wx/choice.h>

AxisNameChoice::AxisNameChoice(int newMask, wxChoice* control, const wxString& label)
    : choice(control), firstLabel(label)
{
    // The control must be empty to match the zero mask from which SetMask works out the
    // differences.
    if (choice)
        choice->Clear();
    mask = 0;
    SetMask(newMask);
}

void AxisNameChoice::SetMask(int newMask)
{
    if (choice) {
        // The position moves on past items that stay or are added, but not after a deletion, since
        // the next item slides into the gap. From mask 5 to 6: item 0 is deleted at 0, item 1
        // inserted at 0, and item 2 stays, now at 1.
        unsigned pos = 0;
        for (int k = 0; k < NumAxisNames; ++k) {
            const bool was = (mask >> k) & 1;
            const bool now = (newMask >> k) & 1;
            if (was && !now) {
                choice->Delete(pos);
            } else if (!was && now) {
                choice->Insert(k > 0 ? wxString(AxisNameTable[k]) : firstLabel, pos);
                ++pos;
            } else if (was && now) {
                ++pos;
            }
        }
    }
    mask = newMask;
}

wxString AxisNameChoice::GetSelectionText() const { return choice->GetStringSelection(); }

int AxisNameChoice::GetSelectedName() const
{
    if (!choice || choice->GetSelection() == wxNOT_FOUND)
        return 0;
    // The selection counts from 0 and the set bits from 1, hence the + 1. No selection and a
    // failed search both come back as name 0.
    int bit = FindSetBit(mask, choice->GetSelection() + 1);
    return bit < 0 ? 0 : bit;
}

void AxisNameChoice::SelectName(int k)
{
    if (!choice)
        return;
    if (k >= 0 && k < NumAxisNames)
        choice->SetSelection(CountSetBits(mask, k));
    else
        choice->SetSelection(wxNOT_FOUND);
}
