/*
 * Runs one step of the emergency-stop test as a modal dialog. The constructor builds the controls
 * and starts the poll timer; RunTest then sets the expected state, the request and the arrow, and
 * blocks in ShowModal. Timer ticks read the input through the driver and the I/O mapping, feed
 * CountPoll and end the modal loop once enough polls match. An accepted override code ends the
 * loop with the same wxID_OK, so RunTest does not tell the two ways of passing apart.
 */
#include "gui/hardware/estoptestdialog.h"

#include "config/paths.h"
#include "driver/src/quorvdriver.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// 16 x 15 arrows: '#' black outline, '.' white, ' ' transparent.
const char* const kArrowDown[15] = {
    "     ######     ", "     #....#     ", "     #....#     ", "     #....#     ", "     #....#     ",
    "     #....#     ", "  ####....####  ", "  #..........#  ", "   #........#   ", "    #......#    ",
    "     #....#     ", "      #..#      ", "       ##       ", "                ", "                ",
};

wxBitmap ArrowBitmap(bool down)
{
    wxImage img(16, 15);
    img.InitAlpha();
    for (int y = 0; y < 15; ++y) {
        const char* row = kArrowDown[down ? y : 14 - y];
        for (int x = 0; x < 16; ++x) {
            const char c = row[x];
            const unsigned char v = c == '.' ? 255 : 0;
            img.SetRGB(x, y, v, v, v);
            img.SetAlpha(x, y, c == ' ' ? 0 : 255);
        }
    }
    return wxBitmap(img);
}

} // namespace

// One mismatch puts the count back to 0. With a press expected, the bits 0, 0, 1, 0 turn a count
// of 0 into 1, 2, 0, 1.
int EstopTestDialog::CountPoll(bool expectPress, int bit, int matchCount)
{
    // The contact is open (0) while the button is pressed.
    const bool match = expectPress ? bit == 0 : bit == 1;
    return match ? matchCount + 1 : 0;
}

namespace {
constexpr int kInputEstop = 1;
} // namespace

// Pin 20 holds for PRODUCT_NETKARVO2 alone; every other code, an unknown one included, gives pin
// 11.
int EstopTestDialog::EstopPin(int productCode) { return productCode == PRODUCT_NETKARVO2 ? 20 : 11; }

EstopTestDialog::EstopTestDialog(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, _("Safety Test"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_timer(this), m_arrows(16, 15, true)
{
    // The order of adding fixes the indexes that RunTest uses: 0 points down for a press, 1 points
    // up for a release.
    m_arrows.Add(ArrowBitmap(true));
    m_arrows.Add(ArrowBitmap(false));

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    m_arrow = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(32, 30), wxBORDER_SIMPLE);
    left->Add(m_arrow, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    const wxString picture = Paths::GetImagesDir() + "Reset.png";
    // The picture is optional: when the file is missing or cannot be loaded, the dialog goes
    // without it, and wxLogNull suppresses the message about a failed load.
    if (wxFileName::FileExists(picture)) {
        wxLogNull quiet;
        wxBitmap reset(picture, wxBITMAP_TYPE_PNG);
        if (reset.IsOk())
            left->Add(new wxStaticBitmap(this, wxID_ANY, reset, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE),
                      0, wxALL, 5);
    }
    columns->Add(left, 0, wxALL, 5);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY,
                                _("To verify that the right hardware is selected and the\nsafety switch is working a "
                                  "short test is necessary.")),
               0, wxALL, 5);
    m_request = new wxStaticText(this, wxID_ANY, wxEmptyString);
    wxFont bold = m_request->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    m_request->SetFont(bold);
    right->Add(m_request, 0, wxALL | wxEXPAND, 5);
    auto* grid = new wxGridBagSizer(5, 5);
    m_redundant = new wxCheckBox(this, wxID_ANY, _("Machine has redundant safety circuit"));
    // Both override controls start disabled. RunTest enables the box when an override is possible,
    // and a click on the box enables the password field.
    m_redundant->Disable();
    grid->Add(m_redundant, wxGBPosition(0, 0), wxGBSpan(1, 2), wxALL, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Password to override test")), wxGBPosition(1, 0), wxDefaultSpan,
              wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and OnPasswordEnter
    // would not run.
    m_password = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(120, -1),
                                wxTE_PROCESS_ENTER | wxTE_PASSWORD);
    m_password->Disable();
    grid->Add(m_password, wxGBPosition(1, 1), wxDefaultSpan, wxALL, 5);
    right->Add(grid, 0, wxALL, 5);
    columns->Add(right, 1, wxALL | wxEXPAND, 5);
    top->Add(columns, 1, wxEXPAND);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxEXPAND, 5);
    SetSizerAndFit(top);
    CentreOnParent();

    Bind(wxEVT_TIMER, &EstopTestDialog::OnTimer, this);
    m_password->Bind(wxEVT_TEXT_ENTER, &EstopTestDialog::OnPasswordEnter, this);
    m_redundant->Bind(wxEVT_CHECKBOX, &EstopTestDialog::OnRedundantClick, this);
    // Polling begins before the dialog is shown, which is why OnTimer asks IsModal() before it
    // calls EndModal.
    m_timer.Start(50);
}

EstopTestDialog::~EstopTestDialog() { m_timer.Stop(); }

// The same object can serve both steps. The expected state must be set before ShowModal, whose
// event loop delivers the ticks that are judged by it.
bool EstopTestDialog::RunTest(bool press)
{
    m_expectPress = press;
    m_request->SetLabel(wxString::Format(_("Please %s the emergency stop button at the machine"),
                                         press ? _("PRESS") : _("RELEASE")));
    m_arrow->SetBitmap(m_arrows.GetBitmap(press ? 0 : 1));
    // The override is possible only with a redundant safety circuit and a
    // configured code.
    m_redundant->Enable(GetGeneralParams().RedundantCircuit != 0 && m_checkCode != nullptr);
    // The request is longer than the empty line the dialog was laid out
    // with: the dialog grows to show it whole.
    m_request->InvalidateBestSize();
    GetSizer()->SetSizeHints(this);
    Layout();
    CentreOnParent();
    return ShowModal() == wxID_OK;
}

void EstopTestDialog::OnTimer(wxTimerEvent&)
{
    // The e-stop input signal as the safety logic reads it: the input word
    // of the module that holds its pin, then the signal with its inversion.
    // An e-stop without a pin would read as pressed: no step passes, and the
    // dialog says why.
    IoMapping& io = GetIoMapping();
    if (!io.IsInputAssigned(kInputEstop)) {
        // Matches seen before the pin went missing must not count towards a pass once a pin is
        // assigned again.
        m_matchCount = 0;
        const wxString why = NoPinText();
        // The comparison keeps the label and the layout from being redone on each tick.
        if (m_request->GetLabel() != why) {
            m_request->SetLabel(why);
            m_request->InvalidateBestSize();
            GetSizer()->SetSizeHints(this);
            Layout();
        }
        return;
    }
    uint32_t handle = 0;
    {
        // Only the handle is copied under the lock. The lock is released before the driver waits
        // for the module, so the wait does not hold up others that need the mapping.
        auto lock = io.Lock();
        const InputSignal* estop = io.GetInputSignal(kInputEstop);
        if (estop && estop->module)
            handle = estop->module->GetHandle();
    }
    if (handle != 0) {
        QuorvDriver& driver = GetQuorvDriver();
        driver.Sync(handle, true);
        uint32_t word = 0;
        // A failed read is neither a match nor a mismatch: the count stays as it is until the next
        // tick.
        if (!driver.GetInputs(handle, &word))
            return;
        auto lock = io.Lock();
        const InputSignal* estop = io.GetInputSignal(kInputEstop);
        // The mapping may have changed while it was unlocked. The word is stored only if the
        // signal still belongs to the module it was read from.
        if (!estop || !estop->module || estop->module->GetHandle() != handle)
            return;
        estop->module->SetInputWord(word);
    }
    // The contact is open (0) while the button is pressed.
    const int contact = io.ReadInput(kInputEstop) ? 0 : 1;
    m_matchCount = CountPoll(m_expectPress, contact, m_matchCount);
    if (m_matchCount > 3 && IsModal())
        EndModal(wxID_OK);
}

wxString EstopTestDialog::NoPinText()
{
    return _("The emergency stop input has no pin: the machine stays in emergency stop.\nAssign its pin in "
             "\"Machine...\" > Input/Output.");
}

// Clearing the box again leaves the field enabled; OnPasswordEnter looks at the box itself when a
// code is entered.
void EstopTestDialog::OnRedundantClick(wxCommandEvent&) { m_password->Enable(); }

void EstopTestDialog::OnPasswordEnter(wxCommandEvent&)
{
    // The code is checked (with its delay) even with the box unchecked, so
    // that the answer tells nothing about the box.
    const bool accepted = m_checkCode && m_checkCode(m_password->GetValue());
    if (accepted && m_redundant->GetValue()) {
        if (IsModal())
            EndModal(wxID_OK);
        return;
    }
    TellRefused();
}

void EstopTestDialog::TellRefused()
{
    wxMessageBox(_("Password not accepted or safety circuit\nis not configured correctly"), _("Safety Test"),
                 wxOK | wxCENTRE, nullptr);
}
