// The operator prompt of a running program: confirm to go on (M0/M1, the
// ASKBOOL keyword), enter one number (ASKINT, ASKFLT) or fill in up to ten
// values with an optional picture and an explanatory text (ASKMULTI with
// ASKVAL).
//
// The interpreter builds the prompt on the machine's worker thread,
// publishes it in `pendingPrompt` and pauses the machine.  The main window's
// timer, seeing the machine paused and not busy, shows it on the GUI thread
// (ShowModal), the interpreter's prompt handling copies the answers into
// program variables and withdraws it, and the program is continued
// (answered) or stopped (cancelled).  While the prompt is pending the worker
// does not touch it; a run that ends on the worker (an e-stop, a limit)
// withdraws it, and the window, which shares the prompt while it shows it,
// then drops the answer (interp/execshared.h).
//
// The windows belong to the user interface: ShowModal hands the prompt to the
// presenter that the main window installs (SetAskMsgPresenter).  The
// presenter shows a message box (type 0) or the prompt dialog (types 1..3)
// with the texts Display...() gives, fills each input's `text` from its field
// and returns the standard id of the button that closed it.
#pragma once
#include <atomic>
#include <vector>
#include <wx/string.h>

class AskMsgDialog;
class wxTextCtrl;

struct AskInput {
    wxString label;
    wxTextCtrl* control = nullptr; // the dialog's field while shown
    double value = 0.0;            // start value and answer
    double min = 0.0;
    double max = 0.0;
    bool integer = false;
    wxString text; // the field's text when the dialog closed
};

class AskMsgRequest {
public:
    enum Type { Confirm = 0, EnterInteger = 1, EnterReal = 2, MultipleValues = 3 };
    // The prompt dialog holds fields for ten inputs.
    static constexpr int MaxInputs = 10;

    // Types 1 and 2 get one input with an empty label.
    AskMsgRequest(int type, const wxString& caption, const wxString& message);
    virtual ~AskMsgRequest();

    // Message-box flags (wxOK, wxYES, wxNO, wxCANCEL); centred is added.
    void SetButtons(unsigned flags);
    // Appends an input with the default limits of its kind; its index, or -1
    // (nothing added) when the prompt holds MaxInputs already.
    int AddInput(const wxString& label, bool integer);
    void SetInputMin(double value, int index);
    void SetInputMax(double value, int index);
    void SetInputValue(double value, int index);
    // The second text of a several-values prompt.
    void SetText(const wxString& text) { note = text; }
    // A relative name is taken relative to the icon folder; the full path is
    // kept when the file exists, otherwise (and for an empty name) no picture.
    void SetImage(const wxString& name);

    int GetType() const { return type; }
    unsigned GetStyle() const { return style; }
    int GetInputCount() const { return static_cast<int>(inputs.size()); }
    AskInput& GetInput(int index) { return inputs[index]; }
    const AskInput& GetInput(int index) const { return inputs[index]; }
    const wxString& GetImage() const { return image; }
    const wxString& GetMessage() const { return message; }
    const wxString& GetCaption() const { return caption; }
    const wxString& GetNote() const { return note; }
    int GetAnswer() const { return answer; }

    // The texts as the operator sees them (through the translation catalogue).
    wxString DisplayMessage() const;
    wxString DisplayCaption() const;
    wxString DisplayNote() const;
    wxString DisplayLabel(int index) const;
    // The start text of an input's field: the integer as a decimal number, or
    // the real value with 9 decimals and trailing zeros cut.
    wxString FormatInputValue(int index) const;

    // GUI thread only: shows the prompt and waits for the operator; false
    // means cancelled (also without an installed presenter).
    bool ShowModal();
    // Applies the button that closed the prompt (a standard id) and, when it
    // was OK or Yes, reads the inputs back from their `text`; the result of
    // ShowModal.
    bool ApplyResult(int id);

    // The value of input index; the yes/no answer for any other index.
    double GetValue(int index) const;

    // While shown: the dialog (the presenter sets and clears it).
    AskMsgDialog* dialog = nullptr;

    AskMsgRequest(const AskMsgRequest&) = delete;
    AskMsgRequest& operator=(const AskMsgRequest&) = delete;

private:
    unsigned style;
    int type;
    wxString message;
    wxString caption;
    wxString note;
    wxString image;
    std::vector<AskInput> inputs;
    int answer = 0;

    bool ValidIndex(int index) const { return index >= 0 && index < GetInputCount(); }
};

// Shows the prompt modally and returns the standard id (wxID_OK, wxID_YES,
// wxID_NO, wxID_CANCEL) of the button that closed it, with every input's
// `text` filled from its field.
using AskMsgPresenter = int (*)(AskMsgRequest& request);
void SetAskMsgPresenter(AskMsgPresenter presenter);
AskMsgPresenter GetAskMsgPresenter();

// The one pending prompt of the process: published by the interpreter before
// it pauses the machine, cleared when the window has answered it or the run
// withdraws it.  Owned by the interpreter's prompt handling
// (interp::SetPendingPrompt), which stores it here under its lock; readers
// only test it or, on the worker, fill the prompt before the pause.
extern std::atomic<AskMsgRequest*> pendingPrompt;
