// A choice control bound to a set of axis names (bit k of the mask offers
// AxisNameTable[k]; name 0 shows the first label).
#pragma once
#include <wx/string.h>

class wxChoice;

class AxisNameChoice {
public:
    AxisNameChoice() = default;
    AxisNameChoice(int mask, wxChoice* choice, const wxString& firstLabel);
    ~AxisNameChoice() { choice = nullptr; }

    // Brings the items in line with the new mask; unchanged items keep
    // their place and selection.
    void SetMask(int newMask);
    int GetMask() const { return mask; }
    wxString GetSelectionText() const;
    int GetSelectedName() const;
    void SelectName(int k);

private:
    int mask = 0;
    wxChoice* choice = nullptr;
    wxString firstLabel;
};
