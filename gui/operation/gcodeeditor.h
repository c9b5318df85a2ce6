// The resizable modal dialog "GCode Editor": the styled program view in its
// editing state above "Save" and "Cancel".  The callers load the file into
// the view, run the dialog and write the text on Save; EditFile does that
// for them: a save that fails is reported and the dialog comes back with
// the edits, so nothing typed is lost.  Cancel and the close box discard the
// edits without a question.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <functional>

class RichTextDisplay;

// Writes an NC program through a temporary file that then replaces it: the
// text as UTF-8 (the interpreter reads its bytes), line ends as typed.
// False, and the old file untouched, when that fails.
bool WriteNcProgram(const wxString& path, const wxString& text);

class GCodeEditor : public wxDialog {
public:
    GCodeEditor(wxWindow* parent, bool highlight, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~GCodeEditor() override = default;

    // What a file is written with, and the log names of its kind.
    struct FileKind {
        std::function<bool(const wxString& path, const wxString& text)> write;
        const char* created;    // "Create NC_File: %s"
        const char* notCreated; // "Could not create NC_File: %s"
    };
    static FileKind NcProgram();
    static FileKind MacroFile();

    // Window ids of the stored geometry: the NC program editor and the
    // macro editor keep separate ones.
    static constexpr int NcEditorWindowId = 1;
    static constexpr int MacroEditorWindowId = 3;

    // Restores the geometry stored under `windowId`, loads the file (or a
    // new program's header), runs the dialog and writes the text on Save,
    // again and again until the write succeeds or the operator cancels;
    // then stores the geometry.  True when the file was written.
    bool EditFile(const wxString& path, bool isNew, const FileKind& kind, int windowId);

    RichTextDisplay* editor = nullptr;

protected:
    // The modal run; tests answer it.
    virtual int RunModal() { return ShowModal(); }
    virtual void ShowError(const wxString& message, const wxString& caption);
};
