/*
 * Carries one operator prompt from its building to its answer. Texts, limits and start values are
 * put in first; ShowModal then hands the object to the installed presenter, and ApplyResult turns
 * the returned button id and the field texts into numbers that GetValue reads. The stored texts
 * stay untranslated, since the Display methods look them up at each call. The presenter is a
 * process-wide atomic pointer that must be set before a prompt can be shown.
 */
#include "motion/askmsgrequest.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <wx/defs.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "config/formatting.h"
#include "config/logging.h"
#include "machine/generalparams.h"

std::atomic<AskMsgRequest*> pendingPrompt{nullptr};

namespace {
std::atomic<AskMsgPresenter> g_presenter{nullptr};
} // namespace

void SetAskMsgPresenter(AskMsgPresenter presenter) { g_presenter.store(presenter); }
AskMsgPresenter GetAskMsgPresenter() { return g_presenter.load(); }

AskMsgRequest::AskMsgRequest(int type_, const wxString& caption_, const wxString& message_)
    : style(wxOK | wxCANCEL | wxCENTRE), type(type_), message(message_), caption(caption_)
{
    if (type == EnterInteger)
        AddInput(wxString(), true);
    else if (type == EnterReal)
        AddInput(wxString(), false);
}

AskMsgRequest::~AskMsgRequest() = default;

// The assignment replaces the whole style, the constructor's default included, so wxCENTRE has to
// be added again here.
void AskMsgRequest::SetButtons(unsigned flags) { style = flags | wxCENTRE; }

int AskMsgRequest::AddInput(const wxString& label, bool integer)
{
    if (GetInputCount() >= MaxInputs)
        return -1;
    AskInput in;
    in.label = label;
    in.integer = integer;
    if (integer) {
        in.min = static_cast<double>(INT_MIN);
        in.max = static_cast<double>(INT_MAX);
    } else {
        // The lower limit is -DBL_MAX because DBL_MIN is the smallest positive normal number, not
        // the most negative one.
        in.min = -DBL_MAX;
        in.max = DBL_MAX;
    }
    inputs.push_back(in);
    return GetInputCount() - 1;
}

void AskMsgRequest::SetInputMin(double value, int index)
{
    // An index outside the list changes nothing, so the -1 from a refused AddInput can be passed
    // on here.
    if (ValidIndex(index))
        inputs[index].min = value;
}

void AskMsgRequest::SetInputMax(double value, int index)
{
    if (ValidIndex(index))
        inputs[index].max = value;
}

void AskMsgRequest::SetInputValue(double value, int index)
{
    if (ValidIndex(index))
        inputs[index].value = value;
}

void AskMsgRequest::SetImage(const wxString& name)
{
    // Cleared first, so that a name that is empty or not found does not leave the previous picture
    // in place.
    image.clear();
    if (name.empty())
        return;
    wxFileName fn(name);
    if (!fn.IsAbsolute())
        fn.MakeAbsolute(Paths::GetIconDir());
    if (fn.FileExists())
        image = fn.GetFullPath();
    else
        LogMessage(LOG_USER | 3, "AskMsgRequest picture %s not found",
                   (const char*)fn.GetFullPath().utf8_str());
}

wxString AskMsgRequest::DisplayMessage() const { return wxGetTranslation(message); }
wxString AskMsgRequest::DisplayCaption() const { return wxGetTranslation(caption); }
// An empty note skips the lookup because gettext catalogues keep their header entry under the
// empty key.
wxString AskMsgRequest::DisplayNote() const { return note.empty() ? note : wxGetTranslation(note); }
wxString AskMsgRequest::DisplayLabel(int index) const
{
    if (!ValidIndex(index) || inputs[index].label.empty())
        return wxString();
    return wxGetTranslation(inputs[index].label);
}

wxString AskMsgRequest::FormatInputValue(int index) const
{
    if (!ValidIndex(index))
        return wxString();
    const AskInput& in = inputs[index];
    if (in.integer) {
        // Only a whole number an int holds shows: any other start value (a
        // fraction, one beyond an int, no number) leaves the field empty
        // rather than offer a different number for OK to take.
        if (in.value == std::trunc(in.value) && in.value >= INT_MIN && in.value <= INT_MAX)
            return IntToString(static_cast<int>(in.value));
        return wxString();
    }
    return FormatFixed(in.value, 9, true);
}

bool AskMsgRequest::ApplyResult(int id)
{
    const bool accepted = id == wxID_OK || id == wxID_YES;
    // No counts as an answer, not as a cancel: wxID_NO gives answer 0 and true, while wxID_CANCEL
    // gives answer 0 and false.
    if (type == Confirm) {
        answer = accepted ? 1 : 0;
        return accepted || id == wxID_NO;
    }
    if (accepted) {
        for (AskInput& in : inputs)
            in.value = in.integer ? static_cast<double>(ParseInt(in.text)) : ParseDouble(in.text);
        if (type == MultipleValues)
            answer = 1;
        return true;
    }
    if (type == MultipleValues)
        answer = 0;
    // No returns true for the input types too, but the inputs keep their earlier values, as only
    // OK and Yes read the text back.
    return id == wxID_NO;
}

bool AskMsgRequest::ShowModal()
{
    // Loaded once, so that the pointer tested is also the one called if another is installed
    // meanwhile.
    AskMsgPresenter presenter = g_presenter.load();
    if (!presenter) {
        LogMessage(LOG_USER | 1, "AskMsgRequest: no prompt presenter, counted as cancelled");
        answer = 0;
        return false;
    }
    const int id = presenter(*this);
    // The window pointers count only while the presenter runs. ApplyResult needs none of them, as
    // it works from the copied `text`.
    dialog = nullptr;
    for (AskInput& in : inputs)
        in.control = nullptr;
    return ApplyResult(id);
}

double AskMsgRequest::GetValue(int index) const
{
    if (ValidIndex(index))
        return inputs[index].value;
    return answer;
}
