/*
 * Lays out a grid of caption, input and extra cell, with Save and Cancel below it. The two lambdas
 * append to the grid, so the order of the calls is the order on the screen. The controls are kept
 * in no member and can be told apart only by their window names.
 */
#include "gui/settings/materialdialog.h"

#include "gui/widgets/mytextctrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <initializer_list>
#include <vector>

MaterialDialog::MaterialDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Material definition"))
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    // The sizer fills its cells from left to right, three to a row, and only the middle column
    // grows with the dialog.
    auto* grid = new wxFlexGridSizer(3, 5, 5);
    grid->AddGrowableCol(1);
    auto label = [&](const wxString& text, const wxString& name) {
        grid->Add(new wxStaticText(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, name), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    auto choice = [&](const char* name, std::initializer_list<wxString> items) {
        // wxChoice wants a count and a pointer to an array; it copies the strings, so the local
        // list may end with the call.
        const std::vector<wxString> list(items);
        auto* c = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(list.size()), list.data(), 0,
                               wxDefaultValidator, name);
        c->SetSelection(0);
        grid->Add(c, 1, wxALL | wxEXPAND, 5);
    };
    label(_("material shape"), "ID_STATICTEXT8");
    choice("ID_CHOICE2", {_("rectangular sheet/box"), _("load from STL file")});
    auto* file = new wxButton(panel, wxID_ANY, _("File..."), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "ID_BUTTON1");
    file->SetMinSize(ConvertDialogToPixels(wxSize(50, 20)));
    file->Disable();
    grid->Add(file, 0, wxALL, 5);
    label(_("material rendering"), "ID_STATICTEXT7");
    choice("ID_CHOICE1", {_("wire frame"), _("transparent"), _("solid opaque")});
    // Fills the third cell of the row. Without it the next caption would land there and all
    // following rows would be shifted by one.
    grid->AddSpacer(0);
    const wxString fields[6] = {_("X coordinate of left edge"),  _("Y coordinate of front edge"),
                                _("Z coordinate of lower face"), _("length in X direction"),
                                _("width in Y direction"),       _("height in Z direction")};
    for (int i = 0; i < 6; ++i) {
        // The names count from 1: i = 0 gives ID_STATICTEXT1 and ID_TEXTCTRL1. ID_STATICTEXT7 to 9
        // belong to the choices' captions, so a seventh field would clash with them.
        label(fields[i], wxString::Format("ID_STATICTEXT%d", i + 1));
        grid->Add(new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                 wxDefaultValidator, wxString::Format("ID_TEXTCTRL%d", i + 1)),
                  1, wxALL | wxEXPAND, 5);
        grid->AddSpacer(0);
    }
    label(_("used offset"), "ID_STATICTEXT9");
    choice("ID_CHOICE3", {_("G53 (none)"), _("G54"), _("G55"), _("G56"), _("G57"), _("G58"), _("G59"),
                                       _("Temporary offset")});
    panel->SetSizer(grid);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Puts the buttons into the platform's usual order, so it has to follow the last AddButton.
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    // Fits the window to its contents and makes that the minimum size, which is why it comes after
    // all controls are in place.
    SetSizerAndFit(top);
}
