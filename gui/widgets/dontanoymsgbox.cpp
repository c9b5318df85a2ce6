/*
 * Builds a message box in two stages and runs it modally. The constructor lays out the text and
 * the check box, CreateDontAnoyBox adds the buttons and fits the result, and ShowDontAnoyMessage
 * asks guiParameters first whether to show it at all.
 */
#include "gui/widgets/dontanoymsgbox.h"

#include "gui/state/guiparameters.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

const wxWindowID kPanelId = wxNewId();
const wxWindowID kMessageId = wxNewId();
const wxWindowID kCheckBoxId = wxNewId();

} // namespace

DontAnoyMsgBox::DontAnoyMsgBox(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, "", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    outerSizer = new wxBoxSizer(wxVERTICAL);
    panel = new wxPanel(this, kPanelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    innerSizer = new wxBoxSizer(wxVERTICAL);
    message = new wxStaticText(panel, kMessageId, "");
    innerSizer->Add(message, 1, wxEXPAND | wxALL, 5);
    checkBox = new wxCheckBox(panel, kCheckBoxId, _("Don't display this message again"));
    checkBox->SetValue(false);
    innerSizer->Add(checkBox, 0, wxALIGN_CENTER | wxALL, 5);
    panel->SetSizer(innerSizer);
    innerSizer->Fit(panel);
    innerSizer->SetSizeHints(panel);
    outerSizer->Add(panel, 1, wxEXPAND | wxALL, 5);
    // Stays outside the layout until CreateDontAnoyBox has filled it and added it to outerSizer.
    buttons = new wxStdDialogButtonSizer();
    SetSizer(outerSizer);
    outerSizer->Fit(this);
    outerSizer->SetSizeHints(this);
    Centre(wxBOTH);
}

DontAnoyMsgBox* CreateDontAnoyBox(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    DontAnoyMsgBox* box = new DontAnoyMsgBox(parent, wxID_ANY);
    box->SetTitle(caption);
    auto* ok = new wxButton(box, wxID_OK);
    box->buttons->AddButton(ok);
    if (style & wxCANCEL)
        box->buttons->AddButton(new wxButton(box, wxID_CANCEL));
    box->message->SetLabel(text);
    box->buttons->Realize();
    box->outerSizer->Add(box->buttons, 0, wxALIGN_CENTER | wxALL, 5);
    // The constructor fitted an empty text, so the sizes are taken again, the panel first because
    // the dialog's size depends on it.
    box->innerSizer->Fit(box->panel);
    box->innerSizer->SetSizeHints(box->panel);
    box->outerSizer->Fit(box);
    box->outerSizer->SetSizeHints(box);
    ok->SetDefault();
    ok->SetFocus();
    return box;
}

int ShowDontAnoyMessage(const wxString& text, const wxString& caption, int id, long style, wxWindow* parent)
{
    // Decided before any window is made; the answer is wxID_OK even when the style asks for
    // Cancel.
    if (guiParameters.GetDontAnoyFlag(id))
        return wxID_OK;
    DontAnoyMsgBox* box = CreateDontAnoyBox(text, caption, style, parent);
    const int result = box->ShowModal();
    // Read while the box still exists, and whichever button closed it.
    if (box->checkBox->GetValue())
        guiParameters.SetDontAnoyFlag(id, true);
    // ShowModal only hides the dialog, so it has to be destroyed explicitly.
    box->Destroy();
    return result;
}
