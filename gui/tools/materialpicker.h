// "Color selection": the operator picks the colour of a tool's paths from
// the 3-D view's material palette.  Button k of the grid (k = 0..29) stands
// for tool colour index k and shows that index's colour (ToolColourPaletteEntry,
// the mapping the 3-D view and the tool dialog use too); the preview shows
// the chosen colour.  GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <functional>
#include <vector>

class wxButton;

class MaterialPicker : public wxDialog {
public:
    static constexpr int kButtons = 30;

    // The palette is the published 3-D view's (GetPreview).
    MaterialPicker(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // An index below 0 or not below the palette size selects 0.
    void SetColourIndex(int index);
    // The preview's colour; the selection into *index (0 when out of range).
    wxColour GetColour(int* index) const;
    void OnColourButton(wxCommandEvent& event);

    wxButton* GetGridButton(int k) const { return m_grid[size_t(k)]; }
    wxButton* GetPreviewButton() const { return m_preview; }

private:
    int PaletteCount() const;

    int m_selection = 0;
    std::vector<int> m_ids;
    std::vector<wxButton*> m_grid;
    wxButton* m_preview = nullptr;
};
