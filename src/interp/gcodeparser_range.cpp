// Word range checks and the soft limits of axis words.
#include <cfloat>
#include <cmath>
#include <wx/intl.h>

#include "config/messages.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"

namespace {

// CheckWordRange uses this to let only axis words stop at a limit under UNTIL; I, J, K and R go to
// its general case.
bool IsAxisLetter(char c)
{
    switch (c) {
    case 'A': case 'B': case 'C': case 'U': case 'V': case 'W': case 'X': case 'Y': case 'Z':
        return true;
    default:
        return false;
    }
}

} // namespace

// Marks the word as set, tests it against the closed range and stores it in the parser state.
// value is a reference because an excessive F or S, or a probing target, is clamped in place and
// the caller goes on with the clamped number. Other values out of range raise ERR_NUMBER_RANGE,
// which SetAxisWord catches for axis words.
void GCodeParser::CheckWordRange(char letter, double& value, double minimum, double maximum)
{
    if (IsLetterSet(letter))
        RaiseError(ERR_VAR_SET_TWICE);
    // Set before the range test, so a word that fails the test still counts as given in this
    // block.
    SetWordFlag(letter);
    const GeneralParams& gp = GetGeneralParams();
    bool inRange = minimum <= value && value <= maximum;
    if (!inRange && letter == 'Z' && TargetLevel() == 0 && gp.ignoreZPreview)
        inRange = true;
    if (!inRange) {
        bool above = value > maximum;
        bool report = false;
        bool fail = true;
        if (letter == 'F' || letter == 'S') {
            bool& warned = letter == 'F' ? m_feedWarned : m_speedWarned;
            // Too large a feed or speed is reported once, then clamped silently while the flag
            // stays set. One below the minimum is reported each time and still fails.
            report = !warned || !above;
            warned = true;
            if (above) {
                // Clamped to the maximum once reported.
                if (report)
                    ReportWordRange(letter, value, minimum, maximum);
                value = maximum;
                report = false;
                fail = false;
            }
        } else if (IsAxisLetter(letter) && IsKeywordSet(KW_UNTIL)) {
            // A probing move stops at the limit it runs towards.
            double current = GetWordValue(letter);
            // The clamp needs a current position strictly inside the limit. With a range of
            // 0..300, a move from 20 to -5 becomes 0, but one that starts at 0 or below fails.
            if (value < minimum && current > minimum) {
                value = minimum;
                fail = false;
            } else if (value > maximum && current < maximum) {
                value = maximum;
                fail = false;
            }
        } else {
            // Once a range error has been counted, later ones print nothing here, so a long
            // program does not flood the output.
            report = m_rangeErrors == 0;
        }
        if (report)
            ReportWordRange(letter, value, minimum, maximum);
        if (fail)
            RaiseError(ERR_NUMBER_RANGE);
    }
    // Not reached when the range test raised an error, so the state then keeps the word's previous
    // value.
    if (m_parserState)
        m_parserState->SetAxisVar(letter, value);
}

void GCodeParser::ReportWordRange(char letter, double value, double minimum, double maximum)
{
    const GeneralParams& gp = GetGeneralParams();
    bool above = value > maximum;
    double limit = above ? maximum : minimum;
    wxString text;
    // Values are held in mm here, so 254 is shown as 10.00000 for a program in inches. S is no
    // length and is left unscaled.
    if (gp.DisplayInch && m_unitFactor > 1 && letter != 'S') {
        const char* fmt = above ? "%c=%1.5f is above upper limit of %1.5f" : "%c=%1.5f is below lower limit of %1.5f";
        text = wxString::Format(wxGetTranslation(fmt), letter, value / 25.4, limit / 25.4);
    } else {
        const char* fmt = above ? "%c=%1.3f is above upper limit of %1.3f" : "%c=%1.3f is below lower limit of %1.3f";
        text = wxString::Format(wxGetTranslation(fmt), letter, value, limit);
    }
    Print(text);
}

// Arc words have no travel limits; the widest bounds leave the check for a repeated word and the
// storing of the value.
void GCodeParser::SetArcWord(char letter, double value) { CheckWordRange(letter, value, -DBL_MAX, DBL_MAX); }

// Turns an axis word into an absolute target in m_blockTarget: drum conversion first, then units,
// increment and soft limits. The order matters, as the limits must be compared with the final
// absolute value of the axis that really moves.
void GCodeParser::SetAxisWord(char letter, double value)
{
    const MachineParams& mp = GetMachineParams();
    const GeneralParams& gp = GetGeneralParams();
    const AxisConfig& ac = GetAxisConfig();
    if (mp.DrumEngraving && !m_inToolMacro && !m_inHomingMacro) {
        // A length on the drum's surface becomes degrees of its rotary axis.
        char linear = mp.DrumAxis == 0 ? 'Y' : (mp.DrumAxis == 1 ? 'X' : 0);
        if (linear && letter == linear) {
            letter = mp.DrumAxis == 0 ? 'A' : 'B';
            // One turn is the circumference: at a diameter of 100, a length of 157.08 gives 180
            // degrees. The unit factor applied further down also holds for this result, because
            // the conversion is linear.
            if (gp.DefaultRotDia > 0)
                value *= 360.0 / (gp.DefaultRotDia * M_PI);
            // The linear axis itself gets target 0 and counts as set, once until the flag is
            // cleared. The rotary letter then takes the rest of the path through this method.
            if (!m_drumWordDone) {
                int lin = ac.ChannelOfAxisLetter(linear);
                if (lin >= 0)
                    m_blockTarget[lin] = 0;
                SetWordFlag(linear);
                if (m_parserState)
                    m_parserState->SetAxisVar(linear, 0);
                m_drumWordDone = true;
            }
        }
    }
    int axis = ac.ChannelOfAxisLetter(letter);
    if (axis < 0 || axis >= NumAxes)
        RaiseError(ERR_AXIS_NOT_SUPPORTED);
    value *= m_unitFactor;
    if (m_incremental) {
        // The bare increment is kept apart, while the target becomes absolute: 5 on a target of 10
        // gives 15, and 15 is what the limits see.
        m_increments[axis] = value;
        value += m_blockTarget[axis];
    }
    // Under a transformation a program axis need not run along a machine axis, so limits per word
    // would mean nothing. AddLine and AddArc check the transformed path instead.
    if (!m_parserState || m_parserState->TransformationIsActive()) {
        CheckWordRange(letter, value, -DBL_MAX, DBL_MAX);
    } else {
        double offset = m_parserState->GetCurrAxisOffset(axis);
        // Limits are moved into program coordinates: travel 0..300 with an offset of 50 allows
        // -50..250.
        double lo = m_parserState->GetAxisMin(axis) - offset;
        double hi = m_parserState->GetAxisMax(axis) - offset;
        try {
            CheckWordRange(letter, value, lo, hi);
        } catch (const Error_t& e) {
            // Other errors, such as a word given twice, pass on unchanged.
            if (e.GetCode() != ERR_NUMBER_RANGE)
                throw;
            ReportAxisRangeError(letter, axis, value, offset, e);
        }
    }
    // Also reached after a range error that ReportAxisRangeError did not rethrow; the target then
    // lies outside the limits and the program carries on.
    m_blockTarget[axis] = value;
}

// Records a soft limit error and either rethrows it or returns so that interpretation can
// continue. It returns only at target level 0 with StopOnError off. Only the first error is
// described in full and kept for ShowRangeErrors; later ones are just counted.
void GCodeParser::ReportAxisRangeError(char letter, int axis, double value, double offset, const Error_t& error)
{
    const GeneralParams& gp = GetGeneralParams();
    m_rangeError = true;
    if (TargetLevel() == 0 && !m_prevRangeError && m_target)
        m_target->SetLimitMark(true);
    ++m_rangeErrors;
    if (m_rangeErrors == 1) {
        double hiLimit = m_parserState->GetAxisMax(axis);
        double loLimit = m_parserState->GetAxisMin(axis);
        bool above = value > hiLimit - offset;
        double limit = above ? hiLimit : loLimit;
        char sign = above ? '>' : '<';
        // The side is a high bit and the axis the low byte: channel 2 below its lower limit gives
        // 512 + 2 = 514, which ShowRangeErrors takes apart again.
        m_rangeErrorKind = (above ? 256 : 512) + axis;
        bool zWithLength = axis == 2 && m_parserState->TestModeBit(MODE_TOOL_LENGTH);
        double length = zWithLength ? m_parserState->GetToolLength() : 0.0;
        double div = (gp.DisplayInch && m_unitFactor > 1) ? m_unitFactor : 1.0;
        wxString offsetText;
        int trans = m_parserState->GetCurrTransNum();
        // The offset already contains the tool length, so the length is taken out here and shown
        // as its own term. An offset of 50 with a length of 20 reads as 30 + 20, and the printed
        // sum still agrees.
        if (trans > 0)
            offsetText = wxString::Format("+ offset (G%d) %1.3f ", 53 + trans, (offset - length) / div);
        wxString text;
        if (zWithLength)
            text = wxString::Format(wxGetTranslation("%c=%1.3f %s+ tool length %1.3f = %1.3f %c axis limit %1.3f"),
                                    letter, value / div, offsetText, length / div, (value + offset) / div, sign,
                                    limit / div);
        else
            text = wxString::Format(wxGetTranslation("%c=%1.3f %s= %1.3f %c axis limit %1.3f"), letter,
                                    value / div, offsetText, (value + offset) / div, sign, limit / div);
        Print(text);
        if (TargetLevel() > 0 || gp.StopOnError)
            throw error;
        ShowError(error);
        return;
    }
    if (TargetLevel() > 0 || gp.StopOnError)
        throw error;
}

void GCodeParser::ShowError(const Error_t& error)
{
    SetError(error.GetCode());
    int first = 1, last = 0;
    m_text->GetFileRange(m_lineNumber, first, last);
    m_errorLine = m_lineNumber - first + 1;
    m_errorText = wxString::Format("%s line %d column %d", error.GetText(), m_errorLine.load(), m_errorStart.load());
}

// Returns true if the program may run: at once when no range error was counted, otherwise only if
// the user answers Yes.
bool GCodeParser::ShowRangeErrors()
{
    if (m_rangeErrors == 0)
        return true;
    wxString cause;
    // Tested first because a keepout collision has no axis or side to name.
    if (m_rangeErrorKind & 0x400) {
        cause = wxGetTranslation("The toolpath collides with the ATC keepout area.\n");
    } else {
        wxString side = wxGetTranslation((m_rangeErrorKind & 0x200) ? "lower(1)" : "upper(1)");
        wxString axis = GetAxisConfig().AxisLetterOfChannel(m_rangeErrorKind & 0xFF);
        cause = wxString::Format(wxGetTranslation("The toolpath was outside the %s limit of axis %s.\n"), side, axis);
    }
    wxString text = wxString::Format(
        wxGetTranslation("During the last preview one or more errors occured.\n%sIt is recommended to adjust the "
                         "workpiece offset\nso that the toolpath fits within the limits.\nDo you wish to continue "
                         "regardless of the error?"),
        cause);
    return ShowMessageBox(text, wxGetTranslation("Range Error"), wxYES_NO | wxCENTRE) == wxYES;
}
