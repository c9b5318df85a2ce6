/*
 * Builds the axis calibration window in one pass through the constructor. Two arrow pictures are
 * drawn in memory and put into an image list first, because the bitmap buttons take their faces
 * from that list. The controls then go into a grid of three columns on a panel, and the panel and
 * the button row are stacked in the sizer that sets the dialog's size.
 */
#include "gui/settings/calibaxisdialog.h"

#include "gui/widgets/mytextctrl.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// An arrow of 32 x 32 pixels pointing left (-1) or right (+1) with its sign.
wxBitmap ArrowPicture(int direction)
{
    // The tip is at x = 2 or 29 and the shaft is a 12 x 8 rectangle that joins the head at its
    // base, so both pictures stay inside the 32 x 32 square that the image list expects.
    wxBitmap bitmap(32, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(wxBrush(wxColour(0, 0, 160)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    const int tip = direction < 0 ? 2 : 29, base = direction < 0 ? 16 : 15;
    const wxPoint head[3] = {wxPoint(tip, 16), wxPoint(base, 4), wxPoint(base, 28)};
    dc.DrawPolygon(3, head);
    dc.DrawRectangle(direction < 0 ? 16 : 4, 12, 12, 8);
    dc.SetPen(wxPen(*wxWHITE, 2));
    const int cx = direction < 0 ? 22 : 9;
    dc.DrawLine(cx - 3, 16, cx + 4, 16);
    // Both pictures get the horizontal stroke; the vertical one is added only for the right arrow,
    // which turns its minus into a plus.
    if (direction > 0)
        dc.DrawLine(cx, 13, cx, 20);
    // The bitmap must be released from the memory DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

CalibAxisDialog::CalibAxisDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, wxID_ANY, wxEmptyString), m_pictures(32, 32, false)
{
    // The order of the two calls fixes the indices: 0 is the minus arrow and 1 the plus arrow, as
    // GetBitmap below and GetPictures rely on.
    m_pictures.Add(ArrowPicture(-1));
    m_pictures.Add(ArrowPicture(+1));

    auto* panel = new wxPanel(this);
    auto* grid = new wxGridBagSizer(5, 5);
    auto text = [&](const wxString& label, int row, int col) {
        grid->Add(new wxStaticText(panel, wxID_ANY, label), wxGBPosition(row, col), wxDefaultSpan,
                  wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    auto field = [&](int row) {
        grid->Add(new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT),
                  wxGBPosition(row, 1), wxDefaultSpan, wxALL | wxEXPAND, 5);
    };
    // A slider takes a whole row across the three columns, under the row of the value it belongs
    // to.
    auto slider = [&](int row) {
        grid->Add(new wxSlider(panel, wxID_ANY, 0, 0, 100), wxGBPosition(row, 0), wxGBSpan(1, 3), wxALL | wxEXPAND, 5);
    };

    text(_("Axis"), 0, 0);
    const wxString axes[] = {_("X"), _("Y"), _("Z")};
    auto* axis = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, axes);
    // A wxChoice starts with nothing selected, so the first entry is chosen explicitly.
    axis->SetSelection(0);
    grid->Add(axis, wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxEXPAND, 5);

    grid->Add(new wxBitmapButton(panel, wxID_ANY, m_pictures.GetBitmap(0)), wxGBPosition(1, 0), wxDefaultSpan,
              wxALL | wxALIGN_CENTER, 5);
    auto* position = new wxTextCtrl(panel, wxID_ANY, _("0"), wxDefaultPosition, wxDefaultSize,
                                    wxTE_READONLY | wxTE_RIGHT);
    position->SetForegroundColour(wxColour(255, 255, 128));
    position->SetBackgroundColour(wxColour(0, 0, 160));
    // Fontconfig substitutes a heavy sans face where the family is missing.
    position->SetFont(wxFontInfo(22).Family(wxFONTFAMILY_SWISS).FaceName("Arial Black").Bold());
    grid->Add(position, wxGBPosition(1, 1), wxDefaultSpan, wxALL | wxEXPAND, 5);
    grid->Add(new wxBitmapButton(panel, wxID_ANY, m_pictures.GetBitmap(1)), wxGBPosition(1, 2), wxDefaultSpan,
              wxALL | wxALIGN_CENTER, 5);

    text(_("Operation"), 2, 0);
    const wxString operations[] = {_("Pitch calibration"), _("Backlash calibration"), _("Servo tuning")};
    auto* operation = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, operations);
    operation->SetSelection(0);
    grid->Add(operation, wxGBPosition(2, 1), wxDefaultSpan, wxALL | wxEXPAND, 5);
    grid->Add(new wxButton(panel, wxID_ANY, _("Start")), wxGBPosition(2, 2), wxDefaultSpan, wxALL, 5);

    text(_("Velocity"), 3, 0);
    field(3);
    text(_("mm/min"), 3, 2);
    slider(4);
    text(_("Acceleration"), 5, 0);
    field(5);
    text(_("mm/s^2"), 5, 2);
    slider(6);
    text(_("Distance"), 7, 0);
    field(7);
    text(_("mm"), 7, 2);
    // The panel needs its sizer before SetSizerAndFit below, which works out the dialog's size
    // from the panel's best size.
    panel->SetSizer(grid);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Realize puts the added buttons into the platform's usual order; it must follow the last
    // AddButton.
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);
}
