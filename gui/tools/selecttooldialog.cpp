/*
 * Runs a small picker around a SelToolListCtrl. The select and deselect events keep the list's
 * m_selectedRow current, and GetToolNumber has the list turn that remembered row into a tool
 * number. The icons belong to the dialog, which lends them to the list and takes them back in its
 * destructor.
 */
#include "gui/tools/selecttooldialog.h"

#include "gui/widgets/dialogbuttons.h"
#include "gui/widgets/toolimages.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

SelectToolDialog::SelectToolDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Select Tool"), pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    list = new SelToolListCtrl(panel, wxID_ANY);
    SetLeastListSize(*list, wxSize(400, 200));
    row->Add(list, 1, wxALL | wxEXPAND, panel->ConvertDialogToPixels(wxSize(5, 0)).x);
    panel->SetSizer(row);
    const int border = ConvertDialogToPixels(wxSize(5, 0)).x;
    top->Add(panel, 1, wxALL | wxALIGN_CENTER, border);
    auto* buttons = MakeOkCancelButtons(this, _("Use selected"));
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    list->Bind(wxEVT_LIST_ITEM_SELECTED, &SelectToolDialog::OnToolSelected, this);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, &SelectToolDialog::OnToolDeselected, this);
    m_images.reset(CreateToolImageList());
    list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
}

// SetImageList leaves ownership with m_images, which is destroyed before the base class destroys
// the child windows. Clearing the pointer first keeps the list from holding freed images.
SelectToolDialog::~SelectToolDialog() { list->SetImageList(nullptr, wxIMAGE_LIST_SMALL); }

void SelectToolDialog::OnToolSelected(wxListEvent& event) { list->m_selectedRow = int(event.GetIndex()); }
void SelectToolDialog::OnToolDeselected(wxListEvent&) { list->m_selectedRow = -1; }

int SelectToolDialog::GetToolNumber() const
{
    // GetSelectedTool reports number and place together; only the number is passed on.
    int number = 0, place = 0;
    list->GetSelectedTool(number, place);
    return number;
}
