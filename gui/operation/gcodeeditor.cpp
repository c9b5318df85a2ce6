/*
 * Lets the operator edit one text file in a modal dialog and writes it back on Save. EditFile
 * refuses anything but a regular file, restores the geometry, loads the text, then alternates
 * between dialog and write until one ends the loop. The FileKind supplies the writer and the log
 * texts, so the same loop serves NC programs and macros.
 */
#include "gui/operation/gcodeeditor.h"

#include "config/logging.h"
#include "config/regularfile.h"
#include "gui/widgets/richtextdisplay.h"
#include "machine/macros.h"
#include "gui/state/guiparameters.h"
#include "machine/textfileio.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <cerrno>
#include <cstring>

namespace {
const wxWindowID kEditorId = wxNewId();
}

bool WriteNcProgram(const wxString& path, const wxString& text)
{
    return WriteFileReplacing(path, text.utf8_string());
}

GCodeEditor::FileKind GCodeEditor::NcProgram()
{
    // Both texts are used as log formats with the path as the sole argument, so each needs exactly
    // one %s.
    return {WriteNcProgram, "Create NC_File: %s", "Could not create NC_File: %s"};
}

GCodeEditor::FileKind GCodeEditor::MacroFile()
{
    return {WriteMacroFile, "Create Macro_File: %s", "Could not create Macro_File: %s"};
}

GCodeEditor::GCodeEditor(wxWindow* parent, bool highlight, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("GCode Editor"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    SetClientSize(parent ? parent->ConvertDialogToPixels(wxSize(200, 200)) : ConvertDialogToPixels(wxSize(200, 200)));
    Move(wxDefaultPosition);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    editor = new RichTextDisplay(this, kEditorId, wxDefaultPosition, wxDefaultSize, "RichTextDisplay", highlight);
    row->Add(editor, 1, wxEXPAND | wxALL, ConvertDialogToPixels(wxSize(10, 0)).x);
    top->Add(row, 1, wxEXPAND);
    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    buttons->Realize();
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizer(top);
    Layout();
    Centre();
    // An explicit size or position comes after Centre, which would otherwise move the window away
    // from it.
    if (size != wxDefaultSize)
        SetSize(size);
    if (pos != wxDefaultPosition)
        Move(pos);
}

void GCodeEditor::ShowError(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_ERROR, this);
}

bool GCodeEditor::EditFile(const wxString& path, bool isNew, const FileKind& kind, int windowId)
{
    // A named pipe, a device or a folder is neither read nor replaced.
    if (RegularFile::IsOtherThanRegular(path)) {
        ShowError(RegularFile::NotRegularText(path), _("GCode Editor"));
        return false;
    }
    guiParameters.LoadWindowPosAndSize(this, windowId);
    editor->LoadFile(path, isNew);
    // Kept for the whole loop, because the log calls use a pointer into this buffer.
    const wxScopedCharBuffer name = path.utf8_str();
    bool written = false;
    // The test of written comes first, so a successful save does not open the dialog again.
    while (!written && RunModal() == wxID_OK) {
        // Cleared so that an error left by an earlier call is not shown as the reason.
        errno = 0;
        written = kind.write(path, editor->GetText());
        // Copied at once, since logging and formatting may change errno.
        const int error = errno;
        if (written) {
            LogMessage(0x13, kind.created, name.data());
        } else {
            LogMessage(0x11, kind.notCreated, name.data());
            // With the system's reason (a folder that may not be written, a
            // full disk).
            wxString text = wxString::Format(_("The file could not be saved:\n%s"), path);
            if (error != 0)
                text << "\n" << wxString::FromUTF8(std::strerror(error));
            ShowError(text, _("GCode Editor"));
        }
    }
    // Reached after Save and Cancel alike, so the geometry is kept even when the edits are
    // dropped.
    guiParameters.SaveWindowPosAndSize(this, windowId);
    return written;
}
