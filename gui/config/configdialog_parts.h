// Helpers the configuration dialog's files share: number text, translated
// item lists, the grids and groups of the pages, the named controls of the
// first four pages, the origin pictures, the dialog's right.
#pragma once
#include "config/formatting.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <initializer_list>

namespace configdialog {

inline wxString Fmt(double v) { return FormatFixed(v, 9, true); }

inline wxArrayString Items(std::initializer_list<const char*> texts)
{
    wxArrayString a;
    for (const char* t : texts)
        a.Add(wxGetTranslation(t));
    return a;
}

inline wxFlexGridSizer* Grid(int cols)
{
    auto* g = new wxFlexGridSizer(cols, 4, 8);
    g->AddGrowableCol(1);
    return g;
}

inline wxStaticBoxSizer* Group(wxWindow* page, const wxString& title)
{
    return new wxStaticBoxSizer(wxVERTICAL, page, title);
}

// The right of "Machine...".
constexpr int kMachineConfigRight = 10020100;

constexpr int UnitResolution = 0, UnitVelocity = 1, UnitAccel = 2, UnitPosition = 3;

// Controls of the first four pages, created under their window names.
inline wxStaticText* NamedLabel(wxWindow* page, const wxString& text, const wxString& name, long style = 0)
{
    return new wxStaticText(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style, name);
}

inline wxChoice* NamedChoice(wxWindow* page, const wxString& name, const wxArrayString& items,
                      const wxSize& size = wxDefaultSize)
{
    auto* c = new wxChoice(page, wxID_ANY, wxDefaultPosition, size, items, 0, wxDefaultValidator, name);
    if (!items.empty())
        c->SetSelection(0);
    return c;
}

inline wxCheckBox* NamedCheck(wxWindow* page, const wxString& text, const wxString& name)
{
    return new wxCheckBox(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
}

inline wxButton* NamedButton(wxWindow* page, const wxString& text, const wxString& name, long style = 0)
{
    return new wxButton(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, name);
}

// The origin pictures' files, index = OrientXY (lower left, lower right,
// upper right, upper left).
inline const char* const kOriginPictures[4] = {"Origin_DL.png", "Origin_DR.png", "Origin_UR.png", "Origin_UL.png"};

} // namespace configdialog
