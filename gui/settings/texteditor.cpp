#include "gui/settings/texteditor.h"

#include "gui/widgets/mytextctrl.h"
#include "machine/textfileio.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textfile.h>

namespace {
const wxWindowID kTextId = wxNewId();
const wxWindowID kPanelId = wxNewId();
} // namespace

TextEditor::TextEditor(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Text Editor"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, kPanelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    ID_TEXTCTRL1 = new myTextCtrl(m_panel, kTextId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_RICH | wxTE_RICH2 | wxTE_NOHIDESEL | wxTE_DONTWRAP,
                                  wxDefaultValidator, "ID_TEXTCTRL1");
    row->Add(ID_TEXTCTRL1, 1, wxALL | wxEXPAND, 5);
    // The two spacers give the field its least extent.
    row->Add(1, 194, 0, wxALIGN_CENTER_VERTICAL, 0);
    column->Add(row, 1, wxEXPAND, 0);
    column->Add(397, 9, 0, wxALL | wxEXPAND, 5);
    m_panel->SetSizer(column);
    column->Fit(m_panel);
    column->SetSizeHints(m_panel);
    top->Add(m_panel, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Quit")));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(top);
    // 312 x 196 unless the spacers ask for more: the field and the buttons
    // are never cut off.
    SetMinClientSize(top->GetMinSize());
    wxSize client(312, 196);
    client.IncTo(top->GetMinSize());
    SetClientSize(client);
    Layout();
}

bool TextEditor::LoadFile(const wxString& fileName)
{
    ID_TEXTCTRL1->Clear();
    m_contents.clear();
    m_fileName = fileName;
    wxString text;
    if (!ReadTextFileAuto(fileName, text))
        return false;
    for (const wxString& line : SplitLines(text)) {
        m_contents += line;
        m_contents += '\n';
    }
    ID_TEXTCTRL1->SetValue(m_contents);
    return true;
}

int TextEditor::ShowModal()
{
    if (wxDialog::ShowModal() != wxID_OK)
        return wxID_CANCEL;
    if (m_fileName.empty())
        return wxID_OK;
    m_contents = ID_TEXTCTRL1->GetValue();
    // A file that may not be written stays as it is (the rename below would
    // replace it regardless of its own rights).
    if (wxFileName::FileExists(m_fileName) && !wxFileName::IsFileWritable(m_fileName))
        return wxID_CANCEL;
    // The whole text as one piece with the platform's line end after it.
    const wxString text = m_contents + wxTextFile::GetEOL();
    return WriteFileReplacing(m_fileName, text.utf8_string()) ? wxID_OK : wxID_CANCEL;
}
