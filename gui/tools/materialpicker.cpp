/*
 * Lets the user pick a palette colour from a grid of buttons and shows the current choice on a
 * preview button. The position of a button in the grid is its palette index, and m_selection holds
 * the chosen one. A caller may preset it with SetColourIndex and fetch index and colour with
 * GetColour after the dialog has closed.
 */
#include "gui/tools/materialpicker.h"

#include "gui/widgets/toolimages.h"
#include "gui/preview/gcgmaterial.h"
#include "gui/preview/gcodegrafic.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

MaterialPicker::MaterialPicker(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Color selection"))
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxGridSizer(3, 2, 2);
    // m_ids and m_grid grow in step, so entry k of both belongs to palette colour k;
    // OnColourButton relies on that order.
    for (int k = 0; k < kButtons; ++k) {
        const int buttonId = wxWindow::NewControlId();
        auto* b = new wxButton(panel, buttonId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, wxString::Format("ID_BUTTON%d", 30 + k));
        b->SetBackgroundColour(GetToolPaletteColour(k));
        b->Bind(wxEVT_BUTTON, &MaterialPicker::OnColourButton, this);
        m_ids.push_back(buttonId);
        m_grid.push_back(b);
        grid->Add(b, 0, wxALL | wxEXPAND, 1);
    }
    column->Add(grid, 1, wxALL | wxEXPAND, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(panel, wxID_ANY, _("current color:"), wxDefaultPosition, wxDefaultSize, 0,
                              "ID_STATICTEXT2"),
             0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_preview = new wxButton(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTON2");
    row->Add(m_preview, 1, wxALL | wxEXPAND, 5);
    column->Add(row, 0, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(panel, wxID_OK));
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    panel->SetSizer(column);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(top);
    Centre();
    // Has to come after m_preview is created, as it paints that button.
    SetColourIndex(0);
}

// The count follows the preview view while there is one, so it can differ between two calls.
int MaterialPicker::PaletteCount() const
{
    GCodeGrafic* view = ::GetPreview();
    return view ? view->GetColourCount() : GcgMaterial::Count;
}

void MaterialPicker::SetColourIndex(int index)
{
    // An index outside the palette falls back to the first colour.
    if (index < 0 || index >= PaletteCount())
        index = 0;
    m_selection = index;
    m_preview->SetBackgroundColour(GetToolPaletteColour(index));
    m_preview->Refresh();
}

wxColour MaterialPicker::GetColour(int* index) const
{
    // The range is checked again because the palette may have changed since the selection. A null
    // pointer means the caller wants only the colour.
    if (index)
        *index = m_selection < 0 || m_selection >= PaletteCount() ? 0 : m_selection;
    return m_preview->GetBackgroundColour();
}

void MaterialPicker::OnColourButton(wxCommandEvent& event)
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), event.GetId());
    // The distance from the start is the palette index: the third button gives 2. An unknown id
    // gives 0.
    m_selection = it == m_ids.end() ? 0 : int(it - m_ids.begin());
    // Takes the colour from the clicked button itself, so the preview matches what the user saw in
    // the grid.
    if (auto* b = dynamic_cast<wxButton*>(event.GetEventObject()))
        m_preview->SetBackgroundColour(b->GetBackgroundColour());
    else
        m_preview->SetBackgroundColour(GetToolPaletteColour(m_selection));
    m_preview->Refresh();
}
