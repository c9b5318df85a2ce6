/*
 * Builds the input dialog as a panel holding a prompt, a text field and the OK and Cancel buttons
 * in one column, sized to its contents. Enter in the field is routed to OnTextEnter, which closes
 * a modal dialog with the OK result.
 */
#include "gui/widgets/singleline.h"

#include "gui/widgets/dialogbuttons.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

SingleLine::SingleLine(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Text input"), pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    ID_PANEL1 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    ID_STATICTEXT1 = new wxStaticText(ID_PANEL1, wxID_ANY, _("Label"), wxDefaultPosition, wxDefaultSize, 0,
                                      "ID_STATICTEXT1");
    column->Add(ID_STATICTEXT1, 0, wxALL, 5);
    // Without wxTE_PROCESS_ENTER the field would send no enter event, and the binding below would
    // never fire.
    ID_TEXTCTRL1 = new myTextCtrl(ID_PANEL1, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(416, 21),
                                  wxTE_PROCESS_ENTER, wxDefaultValidator, "ID_TEXTCTRL1");
    column->Add(ID_TEXTCTRL1, 1, wxALL | wxEXPAND, 5);
    column->Add(-1, -1, 1, wxALL, 5);
    auto* buttons = MakeOkCancelButtons(ID_PANEL1);
    column->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    ID_PANEL1->SetSizer(column);
    column->Fit(ID_PANEL1);
    column->SetSizeHints(ID_PANEL1);
    top->Add(ID_PANEL1, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    SetSizer(top);
    // Replaces the size passed to the constructor; centring follows because it needs the final
    // size.
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();
    ID_TEXTCTRL1->Bind(wxEVT_TEXT_ENTER, &SingleLine::OnTextEnter, this);
}

void SingleLine::OnTextEnter(wxCommandEvent&)
{
    // EndModal is valid only inside a modal loop; otherwise just the result is recorded and the
    // dialog stays open.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}
