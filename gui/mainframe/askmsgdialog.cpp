// The question dialog of operator prompts.
#include "gui/mainframe/askmsgdialog.h"

#include "config/formatting.h"
#include "config/messages.h"
#include "gui/widgets/validators.h"
#include "motion/askmsgrequest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>

#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// Replaces ShowModal in PresentAskMsg when set; null means the dialog runs its own modal loop.
AskMsgRunner g_runner = nullptr;
// Parent of the question dialog. It is read anew at each prompt, so it must be null or a living
// window whenever one is presented.
wxWindow* g_parent = nullptr;
} // namespace

void SetAskMsgRunner(AskMsgRunner runner) { g_runner = runner; }
void SetAskMsgParent(wxWindow* parent) { g_parent = parent; }

// Builds one row of label and field per input and keeps the request, which later receives the
// answers. The index in m_fields equals the input's index, and the other methods rely on that to
// pair them.
AskMsgDialog::AskMsgDialog(wxWindow* parent, AskMsgRequest& request)
    : wxDialog(parent, wxID_ANY, request.DisplayCaption(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_request(request)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    // The picture: the prompt's own for several values (none without one),
    // the question mark for one number.
    const bool several = request.GetType() == AskMsgRequest::MultipleValues;
    wxBitmap picture;
    const wxString image = request.GetImage();
    // A missing or unreadable image file leaves the bitmap invalid, and the dialog then appears
    // without a picture.
    if (several && !image.empty() && wxFileName::FileExists(image)) {
        wxImage img(image);
        if (img.IsOk())
            picture = wxBitmap(img);
    } else if (!several) {
        picture = wxArtProvider::GetBitmap(wxART_HELP, wxART_OTHER);
    }
    if (picture.IsOk())
        upper->Add(new wxStaticBitmap(this, wxID_ANY, picture), 0, wxALL, 8);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    // The headline of several values above the message, in large bold type.
    if (several && !request.GetNote().empty()) {
        auto* headline = new wxStaticText(this, wxID_ANY, request.DisplayNote(), wxDefaultPosition,
                                          wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
        headline->SetFont(wxFont(wxFontInfo(14).Family(wxFONTFAMILY_SWISS).Bold()));
        texts->Add(headline, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    }
    texts->Add(new wxStaticText(this, wxID_ANY, request.DisplayMessage()), 0, wxALL, 6);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    // The core refuses an eleventh input; the dialog holds at most ten fields
    // whatever the request says.
    const int n = std::min(request.GetInputCount(), static_cast<int>(AskMsgRequest::MaxInputs));
    for (int i = 0; i < n; ++i) {
        AskInput& in = request.GetInput(i);
        grid->Add(new wxStaticText(this, wxID_ANY, request.DisplayLabel(i)), 0, wxALIGN_CENTER_VERTICAL);
        auto* field = new wxTextCtrl(this, wxID_ANY, request.FormatInputValue(i), wxDefaultPosition,
                                     wxSize(160, -1), wxTE_PROCESS_ENTER | wxTE_RIGHT);
        // Keys that cannot form a number in the input's range are refused.
        if (in.integer)
            SetIntValidator(field, static_cast<int>(std::max<double>(in.min, INT_MIN)),
                            static_cast<int>(std::min<double>(in.max, INT_MAX)), nullptr);
        else
            SetFloatValidator(field, in.min, in.max, nullptr);
        // This event arrives only because the field has wxTE_PROCESS_ENTER; without that style
        // Enter would go to the default button.
        field->Bind(wxEVT_TEXT_ENTER, &AskMsgDialog::OnFieldEnter, this);
        in.control = field;
        m_fields.push_back(field);
        grid->Add(field, 1, wxEXPAND);
    }
    texts->Add(grid, 0, wxEXPAND | wxALL, 6);
    // Stays hidden until AcceptAnswers finds a bad answer.
    m_refusal = new wxStaticText(this, wxID_ANY, wxString());
    m_refusal->SetForegroundColour(*wxRED);
    m_refusal->Hide();
    texts->Add(m_refusal, 0, wxALL, 6);
    upper->Add(texts, 1, wxEXPAND);
    top->Add(upper, 1, wxEXPAND);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, &AskMsgDialog::OnOk, this, wxID_OK);
    if (!m_fields.empty()) {
        m_fields[0]->SetFocus();
        m_fields[0]->SelectAll();
    }
    CentreOnScreen();
}

AskMsgDialog::~AskMsgDialog()
{
    // The request outlives the dialog: no input may point at a field of it.
    for (int i = 0; i < m_request.GetInputCount(); ++i)
        m_request.GetInput(i).control = nullptr;
}

// Copies the raw field texts into the request without checking them. AcceptAnswers calls it once
// every field has passed, so a cancelled dialog does not alter the stored texts through it.
void AskMsgDialog::TakeAnswers()
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_request.GetInput(static_cast<int>(i)).text = m_fields[i]->GetValue();
}

// Enter moves to the next field and selects its text; in the last field it acts like OK. With
// three fields, Enter in the second goes to the third, and Enter there closes the dialog if all
// answers are good.
void AskMsgDialog::OnFieldEnter(wxCommandEvent& event)
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i] != event.GetEventObject())
            continue;
        if (i + 1 < m_fields.size()) {
            m_fields[i + 1]->SetFocus();
            m_fields[i + 1]->SelectAll();
        } else if (AcceptAnswers()) {
            EndModal(wxID_OK);
        }
        return;
    }
}

// Skipping the event lets wxDialog's own OK handling end the modal loop; without the skip, the
// click stops here.
void AskMsgDialog::OnOk(wxCommandEvent& event)
{
    // A bad answer keeps the dialog open.
    if (AcceptAnswers())
        event.Skip();
}

// Returns an empty string for an acceptable answer, otherwise the reason to show. Both limits are
// inclusive: for a whole number from 1 to 5, "5" passes and "7" gives "Please enter a number from
// 1 to 5."
wxString AskMsgDialog::CheckAnswer(const AskInput& in, const wxString& text)
{
    double v = 0;
    bool number = false;
    if (in.integer) {
        int i = 0;
        number = TryParseInt(text, &i);
        v = i;
    } else {
        wxString t = text;
        // Infinity is refused here even if the input's own limit is infinite.
        number = TryParseDouble(t, &v) && std::isfinite(v);
    }
    if (number && v >= in.min && v <= in.max)
        return wxString();
    // Limits as wide as the number type say nothing useful, so the range is left out of the
    // message. Both ends must be open for that: a minimum of 0 with a maximum of INT_MAX still
    // names the range.
    const double lowest = in.integer ? static_cast<double>(INT_MIN) : -DBL_MAX;
    const double highest = in.integer ? static_cast<double>(INT_MAX) : DBL_MAX;
    if (in.min <= lowest && in.max >= highest)
        return in.integer ? _("Please enter a whole number.") : _("Please enter a number.");
    auto limit = [&in](double v) {
        return in.integer ? wxString::Format("%d", static_cast<int>(v)) : FormatFileDouble(v);
    };
    return wxString::Format(_("Please enter a number from %s to %s."), limit(in.min), limit(in.max));
}

// Checks the fields in order and stops at the first bad one, which gets the focus beside the shown
// reason. The request's texts are written only after all fields pass, so it never receives a
// partly valid set.
bool AskMsgDialog::AcceptAnswers()
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const wxString reason = CheckAnswer(m_request.GetInput(static_cast<int>(i)), m_fields[i]->GetValue());
        if (reason.empty())
            continue;
        m_refusal->SetLabel(reason);
        m_refusal->Show();
        // Makes room for the message that has just become visible.
        GetSizer()->Fit(this);
        m_fields[i]->SetFocus();
        m_fields[i]->SelectAll();
        return false;
    }
    m_refusal->SetLabel(wxString());
    m_refusal->Hide();
    TakeAnswers();
    return true;
}

wxString AskMsgDialog::GetRefusal() const { return m_refusal->GetLabel(); }

// Shows the prompt and returns the standard id of the answer. A confirmation uses a plain message
// box; other types use AskMsgDialog, whose accepted answers are in the request when wxID_OK comes
// back.
int PresentAskMsg(AskMsgRequest& request)
{
    if (request.GetType() == AskMsgRequest::Confirm) {
        long style = request.GetStyle();
        // A style that names no button gets OK and Cancel.
        if (!(style & (wxOK | wxYES | wxNO | wxCANCEL)))
            style |= wxOK | wxCANCEL;
        const int r = ShowMessageBox(request.DisplayMessage(), request.DisplayCaption(), style | wxCENTRE);
        // The message box answers with style flags such as wxYES, while callers get ids such as
        // wxID_YES. Any other result counts as Cancel.
        switch (r) {
        case wxOK:
            return wxID_OK;
        case wxYES:
            return wxID_YES;
        case wxNO:
            return wxID_NO;
        default:
            return wxID_CANCEL;
        }
    }
    int result = wxID_CANCEL;
    {
        // The inner block destroys the dialog before the return, so the inputs' control pointers
        // are already cleared when the caller reads the request.
        AskMsgDialog dialog(g_parent, request);
        // The modal loop's OK checks the answers already; a runner's OK is
        // checked here, and a refused one shows the dialog again.
        for (;;) {
            // A runner that returns wxID_OK with a bad answer is called again on the same dialog,
            // so it must correct the field or return another id for the loop to end.
            result = g_runner ? g_runner(dialog) : dialog.ShowModal();
            if (result != wxID_OK || dialog.AcceptAnswers())
                break;
        }
    }
    return result;
}
