// "Text Editor": one multi-line text field with "Save" (wxID_OK) and "Quit"
// (wxID_CANCEL).  As a file editor it loads a text file and, when the
// operator saves, writes the field back into it (through a temporary file
// that replaces the old one, so a failed write leaves the old file whole);
// without a file it is a plain text input whose caller reads the field.
// GUI thread only.
#pragma once
#include <wx/dialog.h>

class myTextCtrl;
class wxPanel;

class TextEditor : public wxDialog {
public:
    // The position and size are not used: the dialog takes its own.
    TextEditor(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

    // Empties the field, remembers `fileName` as the file that Save writes
    // and shows the file's text (encoding detected: byte-order mark, else
    // UTF-8, else Latin-1), every line ending in a line feed.  False when
    // the file cannot be read; the field then stays empty and the name is
    // kept, so a later Save creates the file.
    bool LoadFile(const wxString& fileName);

    // The modal run.  wxID_OK only when the operator pressed "Save" and,
    // with a file name set, the field's text was written to the file (UTF-8,
    // followed by one line end); every other ending gives wxID_CANCEL.
    int ShowModal() override;

    const wxString& GetFileName() const { return m_fileName; }

    // The editing field; callers read its value after the modal run.
    myTextCtrl* ID_TEXTCTRL1 = nullptr;

private:
    wxPanel* m_panel = nullptr;
    wxString m_contents; // the text last loaded into or saved from the field
    wxString m_fileName; // empty: the dialog edits no file
};
