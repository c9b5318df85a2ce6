/*
 * Gathers what is needed to resume an interrupted program and sets up the parser and machine state
 * for it. The dialog fills its fields from the machine parameters and the current state, and
 * ShowForState runs it, stores the confirmed values and returns the chosen way on. PrepareRunFrom
 * takes a start line, a feed and a mode, lets the interpreter work through the earlier lines
 * without motion, and leaves the approach in the state's variables. The two do not call each
 * other; they meet in the machine parameters and in F of the machine state, so the dialog's values
 * must be stored before a preparation that is to use them.
 */
#include "gui/operation/runfromdialog.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/paths.h"
#include "config/transformation.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "config/logging.h"
#include "interp/gcodeparser.h"
#include "motion/backend.h"
#include "motion/fastforward.h"
#include "motion/machinestate.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kKnifeCutter = 3;

// The highest maximum velocity of the axes (units per second); the C axis
// of a knife cutter turns the knife and does not count.
double HighestVelocity()
{
    // Starting from 0 makes the result 0 when no axis has a positive maximum. Axis index 5 is left
    // out for machine type 3 only, so a fast knife rotation cannot raise the feed limit offered in
    // the dialog.
    const MachineParams& mp = GetMachineParams();
    double v = 0;
    for (int i = 0; i < 9; ++i) {
        if (i == 5 && GetGeneralParams().MachineType == kKnifeCutter)
            continue;
        v = std::max(v, mp.Axis[i].MaxVelocity);
    }
    return v;
}

// Without the image file the returned bitmap is empty, and the dialog is still built with its
// warning texts.
wxBitmap AttentionPicture()
{
    wxBitmap bmp;
    const wxString path = Paths::GetImagesDir() + "attention.png";
    if (wxFileExists(path))
        bmp.LoadFile(path, wxBITMAP_TYPE_PNG);
    return bmp;
}

} // namespace

// A missing machine state counts as a feed of 0 and so leads to DefaultFeed, as does an F of 0 or
// below.
double GetRunFromFeed()
{
    MachineState* state = GetCurrentState();
    const double f = state ? state->GetAxisVar('F') : 0.0;
    return f > 0 ? f : GetGeneralParams().DefaultFeed;
}

// `feed` is overwritten in every case, even when the result is false. With a DefaultFeed of 500,
// the text "300" gives 300 and the text "0" gives 500; with a DefaultFeed of 0, the text "0" gives
// false.
bool ResolveApproachFeed(const wxString& text, double& feed)
{
    feed = ParseDouble(text);
    if (feed > 0)
        return true;
    feed = GetGeneralParams().DefaultFeed;
    return feed > 0;
}

// Packs both settings into one number: mode 1 gives 1 without rapid and 3 with it, mode 0 gives 0
// or 2.
int ResumeModeVariable(int mode, bool rapid) { return mode + (rapid ? 2 : 0); }

void StoreResumeApproach(Parameters& state, const ResumeApproach& a)
{
    state.SetVar(0, a.modeAfter);
    state.SetVar(1, a.modeBefore);
    state.SetVar(2, ResumeModeVariable(a.mode, a.rapid));
    // The nine axes fill #3 to #11, which is why the safe level follows at #12. The resume macro
    // reads these fixed numbers, so a change here has to be made there too.
    for (int i = 0; i < 9; ++i)
        state.SetVar(3 + i, a.position[i]);
    state.SetVar(12, a.safeZ);
}

// The parser is aimed at a local search stage for a while and must be aimed back at `stage` on
// both ways out. The values from before the search are taken first, because the search changes the
// state it runs on.
RunFromPreparation PrepareRunFrom(GCodeParser& parser, MachineState& state, BackEnd& machine, FrontEnd& stage,
                                  int startLine, double feed, int mode, bool rapid, CallBackHook* progress)
{
    RunFromPreparation result;
    LogMessage(0x803, "PrepareRunFrom line=%d", startLine);
    // Taken before the search, both for the macro and for the way back after an error. A double
    // holds a 32-bit word exactly, so the later cast restores the same bits.
    const double modeBefore = state.GetModeWord();
    const int offsetBefore = state.GetCurrTransNum();
    AxisVector actual;
    machine.GetActualPosition(actual);

    FastForward search(&parser);
    search.SetMachineState(&state);
    parser.SetTarget(&search, &state);
    parser.SetProgressUpdate(progress);
    parser.Rewind(); // the search always starts at the program start
    parser.ClearUsedOffsets();
    // The search starts where the machine stands (after the targeting,
    // which sets the stage to the state's position); the stage takes its
    // targets in workpiece coordinates, as the interpreter gives them.
    search.AddLine(state.GetActiveTransformation()->ToWorkpiece(actual), -1, true, nullptr, false);
    // From the first line on there is nothing to search: the approach
    // starts where the machine stands.
    const bool searched = startLine > 1;
    if (searched) {
        parser.SetRunFrom(0, startLine - 1);
        parser.ExecuteProgram("%");
    }
    parser.SetProgressUpdate(nullptr);
    // Without a search the parser has run nothing here, so its error state is not consulted.
    const bool ok = !searched || parser.IsOk();
    // Done before the result is looked at, because `search` is destroyed when this function
    // returns and the parser must not keep pointing at it.
    parser.SetTarget(&stage, &state);
    if (!ok) {
        // A refused start leaves the machine's modes (spindle, torch, jet,
        // coolant) and its work offset as they were before the search.
        state.SetModeWord(static_cast<uint32_t>(modeBefore));
        // The offset is loaded again only when the searched lines selected another one.
        if (state.GetCurrTransNum() != offsetBefore)
            state.SetCurrOffsetFromFile(offsetBefore);
        parser.SetRunFrom(0, 0);
        return result;
    }
    ResumeApproach& a = result.approach;
    AxisVector reached;
    search.GetEndPosition(reached);
    if (searched) {
        LogMessage(0x803, "PrepareRunFrom G=%f", state.GetAxisVar('G'));
        LogMessage(0x803, "PrepareRunFrom pos: X%f Y%f Z%f", reached[0], reached[1], reached[2]);
    }
    // The resume macro gets the start position in machine coordinates: it
    // approaches it whatever offset the searched lines left in force (the
    // shipped macros move there under G53 and then select the program's
    // offset again).
    a.position = reached;
    a.modeAfter = state.GetModeWord();
    a.modeBefore = modeBefore;
    a.mode = mode;
    a.rapid = rapid;
    a.safeZ = state.GetSafeZ();
    // The program's feed has to be read before the next line replaces it. If the searched lines
    // left F at 1200 and the approach feed is 300, F becomes 300 for the approach and 1200 goes to
    // the parser as the resume feed.
    result.resumeFeed = state.GetAxisVar('F');
    state.SetAxisVar('F', feed);
    StoreResumeApproach(state, a);
    parser.SetTarget(&stage, &state);
    parser.SetResumeFeed(result.resumeFeed);
    parser.SetRunFrom(startLine, 0);
    result.ok = true;
    return result;
}

RunFromDialog::RunFromDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Resume Program"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    const wxBitmap attention = AttentionPicture();

    wxFlexGridSizer* warnings = new wxFlexGridSizer(2, 5, 5);
    m_picture[0] = new wxStaticBitmap(this, wxID_ANY, attention);
    m_movedText = new wxStaticText(
        this, wxID_ANY,
        _("Caution! The machine has been moved since the program was\ninterrupted. Continuing bears the risk of a "
          "collision. Please make\nsure that the correct tool is inserted, workpiece offset and\nlength compensation "
          "has been set accordingly and no obstacles\nare in the way."));
    m_picture[1] = new wxStaticBitmap(this, wxID_ANY, attention);
    m_cursorText = new wxStaticText(this, wxID_ANY,
                                    _("Warning! The cursor in the NC-Program has been set to a \ndifferent line since "
                                      "the program last stopped. Are you sure that\nyou want to run from this point?"));
    warnings->Add(m_picture[0], 0, wxALIGN_CENTER | wxALL, 5);
    warnings->Add(m_movedText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    warnings->Add(m_picture[1], 0, wxALIGN_CENTER | wxALL, 5);
    warnings->Add(m_cursorText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(warnings, 0, wxALL, 5);

    top->Add(new wxStaticText(this, wxID_ANY,
                              _("If you are uncertain please choose \"Cancel\", double check position and\nsettings "
                                "and reduce the feed override to a small value before continuing.")),
             0, wxALL, 10);

    wxGridBagSizer* fields = new wxGridBagSizer(5, 5);
    m_safeZ = new myTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    m_feed = new myTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    m_rapid = new wxCheckBox(this, wxID_ANY, _("Use rapid XY feed at safe Z level"));
    wxStaticText* safeZLabel = new wxStaticText(this, wxID_ANY, _("Save Z level"));
    wxStaticText* safeZUnit = new wxStaticText(this, wxID_ANY, _("mm"));
    fields->Add(safeZLabel, wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_safeZ, wxGBPosition(0, 1));
    fields->Add(safeZUnit, wxGBPosition(0, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    // A machine without a Z axis (the hot wire) has no safe height to offer.
    if (!GetAxisConfig().IsAxisEnabled(2))
        for (wxWindow* w : {static_cast<wxWindow*>(safeZLabel), static_cast<wxWindow*>(m_safeZ),
                            static_cast<wxWindow*>(safeZUnit)})
            w->Hide();
    fields->Add(m_rapid, wxGBPosition(1, 0), wxGBSpan(1, 3));
    fields->Add(new wxStaticText(this, wxID_ANY, _("Feed rate")), wxGBPosition(2, 0), wxDefaultSpan,
                wxALIGN_CENTER_VERTICAL);
    fields->Add(m_feed, wxGBPosition(2, 1));
    fields->Add(new wxStaticText(this, wxID_ANY, _("mm/min")), wxGBPosition(2, 2), wxDefaultSpan,
                wxALIGN_CENTER_VERTICAL);
    top->Add(fields, 0, wxALIGN_CENTER | wxALL, 5);

    const wxString texts[3] = {
        _("Retract tool to save Z level, move XY to start position, then\nplunge Z to final coordinate and continue "
          "with selected line."),
        _("Start immediately from the current position and line. (warning: can\nresult in diagonal move of all axes "
          "suimultanously)"),
        _("Set the cursor back to the line where the program was stopped\nand do NOT start it immediately.")};
    wxFlexGridSizer* choices = new wxFlexGridSizer(2, 5, 5);
    for (int i = 0; i < 3; ++i) {
        // wxRB_GROUP on the first button alone starts the group, so the three buttons exclude each
        // other. Their order is what ShowForState evaluates: 0 retract, 1 immediate, 2 set back.
        m_choice[i] = new wxRadioButton(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        choices->Add(m_choice[i], 0, wxALIGN_CENTER_VERTICAL);
        choices->Add(new wxStaticText(this, wxID_ANY, texts[i]), 0, wxALIGN_CENTER_VERTICAL);
    }
    top->Add(choices, 0, wxALL, 10);

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(top);

    m_choice[0]->SetValue(true);
    m_rapid->SetValue(false);
    m_choice[0]->Bind(wxEVT_RADIOBUTTON, &RunFromDialog::OnRetractSelected, this);
    m_choice[1]->Bind(wxEVT_RADIOBUTTON, &RunFromDialog::OnImmediateSelected, this);

    const MachineParams& mp = GetMachineParams();
    // The field shows the configured safe level; the approach brings it
    // into the Z travel above the active work offset
    // (MachineState::GetSafeZ), so a level that does not fit under this
    // offset stays as configured for the others.  A height the operator
    // types lies within that travel (or up to the configured level).
    double safeMin = -999.999;
    // Start values for a state that is missing or a machine without Z. Otherwise the Z travel,
    // shifted into workpiece coordinates, narrows them: a travel of -100 to 0 with a total offset
    // of -40 gives -60 to 40. A configured level of 50 then widens the upper limit to 50.
    double safeMax = 999.999;
    const double safe = mp.SafeZLevel;
    if (const MachineState* state = GetCurrentState(); state && GetAxisConfig().IsAxisEnabled(2)) {
        const double z0 = state->GetActiveTransformation()->GetTotalOffset()[2];
        safeMin = std::max(safeMin, mp.Axis[2].MinPosition - z0);
        safeMax = std::min(safeMax, mp.Axis[2].MaxPosition - z0);
    }
    // An extreme offset can push the lower limit above the upper one, for example 1200 against
    // 999.999; both then become 1200, so the range is never inverted.
    safeMax = std::max(safeMin, safeMax);
    // An infinite level would remove a limit altogether, so only a finite one may widen the range.
    if (std::isfinite(safe)) {
        safeMin = std::min(safeMin, safe);
        safeMax = std::max(safeMax, safe);
    }
    SetFloatValidator(m_safeZ, safeMin, safeMax, nullptr);
    m_safeZ->ChangeValue(FormatFixed(safe, 9, true));
    // Read back from the control so that ShowForState compares text with text. An untouched field
    // then never writes the level rounded to 9 decimals over the configured one.
    m_shownSafeZ = m_safeZ->GetValue();
    // Velocities are per second and the field is per minute: 50 mm/s allows up to 3000 mm/min.
    SetFloatValidator(m_feed, 0, 60 * HighestVelocity(), nullptr);
    m_feed->ChangeValue(FormatFixed(GetRunFromFeed(), 9, true));
    m_rapid->SetValue(mp.RunFromRapid);
    Centre();
}

void RunFromDialog::OnRetractSelected(wxCommandEvent&)
{
    // Brings back the flag that OnImmediateSelected put aside in the machine parameters, then
    // makes the box usable again.
    m_rapid->SetValue(GetMachineParams().RunFromRapid);
    m_rapid->Enable();
}

void RunFromDialog::OnImmediateSelected(wxCommandEvent&)
{
    // The tick is saved before the box is cleared; in the other order the operator's choice would
    // be lost when switching back to retracting.
    GetMachineParams().RunFromRapid = m_rapid->GetValue();
    m_rapid->Disable();
    m_rapid->SetValue(false);
}

bool RunFromDialog::UseRapidAtSafeZ() const { return m_rapid->GetValue(); }

void RunFromDialog::ShowError(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_ERROR, this);
}

// The flag bits are tested separately, so 0x18 shows both texts. The second picture appears only
// when the cursor warning stands alone.
int RunFromDialog::ShowForState(int flags)
{
    const bool moved = (flags & 0x08) != 0;
    const bool cursor = (flags & 0x10) != 0;
    m_picture[0]->Show(moved);
    m_movedText->Show(moved);
    m_picture[1]->Show(cursor && !moved);
    m_cursorText->Show(cursor);
    // The set of visible warnings has just changed, so the window size found in the constructor no
    // longer fits.
    GetSizer()->Fit(this);
    Layout();

    double feed = 0;
    // Repeats until a feed above 0 is found or the operator cancels. Cancelling returns before any
    // of the storing below. The field's own range admits 0, so the check is needed here; an entry
    // of 0 still passes when DefaultFeed can take its place.
    for (;;) {
        if (RunModal() != wxID_OK)
            return Cancelled;
        if (ResolveApproachFeed(m_feed->GetValue(), feed))
            break;
        ShowError(_("Please enter a feed rate above 0."), _("Resume Program"));
    }
    MachineParams& mp = GetMachineParams();
    // Stored only when the operator typed a new level.
    if (m_safeZ->GetValue() != m_shownSafeZ)
        mp.SafeZLevel = ParseDouble(m_safeZ->GetValue());
    mp.RunFromRapid = m_rapid->GetValue();
    // The parameters go into the table first and the table is then written to disk, so the new
    // level and flag have to be set before this point.
    mp.WriteOffsets(ParameterTableFile);
    ParameterTableFile.Write();
    // F receives the resolved feed, which may be DefaultFeed instead of the number in the field.
    if (MachineState* state = GetCurrentState())
        state->SetAxisVar('F', feed);
    // One button of the group is always selected, so when neither of the first two is, the answer
    // is the third.
    if (m_choice[1]->GetValue())
        return Immediate;
    if (m_choice[0]->GetValue())
        return Retract;
    return SetBack;
}
