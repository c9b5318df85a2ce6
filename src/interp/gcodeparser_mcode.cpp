// Execution of the M word and the L word of a block and of the output
// assignment #On=: modal bits, macro arguments, the commands to the stage,
// the tool change, torch height control and the surface map codes.
#include <cmath>
#include <wx/intl.h>

#include "config/logging.h"
#include "interp/evaluator.h"
#include "interp/execshared.h"
#include "interp/gcodeparser.h"
#include "interp/numconv.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/askmsgrequest.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "motion/surfacemapping.h"

using interp::TruncInt;

namespace {

constexpr int kPlasmaCutter = 5;
constexpr int kLogM = LOG_INOUT | 3;  // 0x83

// The tool of a state with the data it holds for it (the block's D and L
// of its selection included).
ToolRecord ToolOfState(const MachineState& s)
{
    ToolRecord t;
    t.number = s.GetToolNumber();
    t.place = s.GetToolPlace();
    t.type = TruncInt(s.GetVar(922));
    t.dia1 = s.GetVar(923);
    t.dia2 = s.GetVar(924);
    t.len1 = s.GetToolLength();
    t.len2 = s.GetVar(926);
    t.maxRpm = s.GetVar(927);
    t.maxLife = s.GetVar(928);
    t.useTime = s.GetVar(929);
    t.defaultS = s.GetVar(942);
    t.defaultF = s.GetVar(943);
    t.pressure = s.GetVar(944);
    t.offset = s.GetToolOffset();
    // Axis names 7 U, 8 V, 9 W: the kinds 1, 2, 3 of the alternative Z.
    t.altZaxis = 0;
    for (int kind = 1; kind <= 3; ++kind)
        if (s.GetAltZAxis() != 2 && GetAxisConfig().AxisOfName(6 + kind) == s.GetAltZAxis())
            t.altZaxis = kind;
    return t;
}

} // namespace

void GCodeParser::SendOutput(int output, bool state) { m_target->AddCmd(NcCommand('O', output, 0.0, state)); }

void GCodeParser::ExecuteMCode(int m)
{
    const GeneralParams& gp = GetGeneralParams();
    MachineState& ps = *m_parserState;
    NcCommand cmd('M', m);
    m_macroArgs.clear();
    double factor = 1.0;
    if (BackEnd* machine = TargetBackEnd())
        factor = machine->GetSpindleOverride() / 100.0;

    switch (m) {
    case 0:
    case 1:
        interp::GetRunShared().promptView.store(m_parserState);
        interp::SetPendingPrompt(new AskMsgRequest(AskMsgRequest::Confirm, wxGetTranslation("M0/M1 Breakpoint"),
                                                   wxGetTranslation("Press OK to continue or Cancel to abort.")));
        break;
    case 3:
    case 4: {
        const int on = m == 3 ? MODE_SPINDLE_CW : MODE_SPINDLE_CCW;
        const int off = m == 3 ? MODE_SPINDLE_CCW : MODE_SPINDLE_CW;
        if (!ps.TestModeBit(on))
            m_spindleSpeed = 0;  // started or reversed
        ps.SetModalFlag(on, true);
        ps.SetModalFlag(off, false);
        m_macroArgs = {m_spindleSpeed, gp.SpindleDelay, gp.SpindleRamp * factor};
        break;
    }
    case 5:
        ps.SetModalFlag(MODE_SPINDLE_CW, false);
        ps.SetModalFlag(MODE_SPINDLE_CCW, false);
        m_macroArgs = {m_spindleSpeed, gp.SpindleDelay, gp.SpindleRamp * factor};
        break;
    case 7:
    case 8:
        ps.SetModalFlag(m == 7 ? MODE_COOLANT_M7 : MODE_COOLANT_M8, true);
        ps.SetModalFlag(m == 7 ? MODE_COOLANT_M8 : MODE_COOLANT_M7, false);
        m_macroArgs = {0.0, gp.CoolantDelay};
        break;
    case 9:
        ps.SetModalFlag(MODE_COOLANT_M7, false);
        ps.SetModalFlag(MODE_COOLANT_M8, false);
        m_macroArgs = {0.0, gp.CoolantDelay};
        break;
    case 6:
    case 66:
        ExecuteToolChange(m);
        return;
    case 46:
        ps.SetModalFlag(MODE_THC_PROGRAM, true);
        cmd = BuildThcCommand(cmd);
        break;
    case 47:
        ps.SetModalFlag(MODE_THC_PROGRAM, false);
        break;
    case 50:
    case 51:
    case 53: {
        if (!IsLetterSet('P'))
            RaiseError(ERR_P_MISSING);
        cmd.flag = GetWordValue('P') == 0;
        ps.SetModalFlag(m == 50 ? MODE_FEED_LOCK : (m == 51 ? MODE_SPINDLE_LOCK : MODE_DEFERRED_STOP), cmd.flag);
        break;
    }
    case 2: case 10: case 11: case 14: case 15: case 30: case 41: case 42: case 43: case 44: case 60: case 61:
        break;
    default:
        RaiseError(ERR_UNKNOWN_M);
    }

    switch (m) {
    case 3: case 4: case 5: case 7: case 8: case 9: case 15:
        if (m == 15) {
            LogMessage(kLogM, "ExecuteM Pen up");
            ps.SetModalFlag(MODE_PEN_DOWN, false);
        }
        m_target->AddCmd(cmd);
        TryMacro('M', m);
        m_spindleSpeed = GetWordValue('S');
        if (m == 3 && gp.MachineType == kPlasmaCutter) {
            NcCommand torch = cmd;
            torch.code = 'm';
            m_target->AddCmd(torch);
        }
        break;
    case 10: case 11: case 41: case 42: case 43: case 44: case 60: case 61:
        if (!TryMacro('M', m))
            m_target->AddCmd(cmd);
        break;
    case 14:
        // The pen goes down with the next move in XY.
        m_penUp = true;
        if (IsLetterSet('Q'))
            m_penDepth = GetWordValue('Q') * m_unitFactor;
        if (IsLetterSet('F'))
            m_penFeed = GetWordValue('F');
        break;
    default:
        m_target->AddCmd(cmd);
        break;
    }
}

void GCodeParser::ExecuteToolChange(int m)
{
    GeneralParams& gp = GetGeneralParams();
    // The M6 of a "change number only" is the next one a machine runs after
    // the window asked for it: it takes the request, so that no later M6
    // ignores its change.  The preview and the search of a run from a line
    // (no machine behind them) leave it alone.
    const bool numberOnly = m == 6 && TargetBackEnd() != nullptr && gp.NumberOnlyChange.Exchange(0) != 0;
    const int mode = numberOnly ? 2 : gp.ToolChangeMode;
    m_toolChangeMode = mode;
    const int code = (m == 6 && mode == 0) ? 66 : m;
    const NcCommand cmd('M', code);
    CheckRadiusCompOff(false);
    const int tool = TruncInt(GetWordValue('T'));
    if (tool != m_parserState->GetToolNumber())
        UpdateToolLife();
    // The new tool is the states' from here on, for the macro to read; a
    // stop or an error in a wait before the macro has run (none changed the
    // tool) or after it leaves them the tool in the spindle: the old one,
    // or the one the macro left.
    const ToolRecord before = ToolOfState(*m_parserState);
    const bool offsetBefore = m_parserState->IsToolOffsetEnabled();
    m_macroToolKnown = false;
    try {
        const bool found = TrySetTool(tool, -1, true, true);
        if (!found && mode != 2)
            RaiseError(ERR_TOOL_NOT_FOUND);
        if (mode == 2) {
            SendVariable('#', 950, m_parserState->GetToolNumber());
            m_target->AddCmd(cmd);
            return;
        }
        SendWord('T', m_parserState->GetToolNumber());
        if (m_skipTool)
            return;
        m_target->AddCmd(cmd);
        TryMacro('M', code);
        // The tool the macro left in #920 is the machine's tool.
        TrySetTool(TruncWhole(*this, m_parserState->GetVar(920)), -1, true, true);
        m_target->AddCmd(cmd);
    } catch (...) {
        if (!m_macroToolKnown) {
            PutToolOnStates(before, offsetBefore, true);
        } else {
            ToolRecord left;
            if (GetToolTable().GetTool(left, m_macroTool, -1)) {
                if (IsLetterSet('D') && !GetGeneralParams().IgnoreD)
                    left.dia1 = GetWordValue('D');
                if (IsLetterSet('L'))
                    left.len1 = GetWordValue('L');
                const int trans = m_parserState->GetCurrTransNum();
                PutToolOnStates(left, trans >= 1 && trans <= 6, m_macroToolUsedTime);
            }
        }
        m_macroToolKnown = false;
        throw;
    }
}

void GCodeParser::ExecuteM14()
{
    LogMessage(kLogM, "ExecuteM14 PenDown");
    m_penUp = false;
    m_parserState->SetModalFlag(MODE_PEN_DOWN, true);
    SendWord('Z', m_blockTarget[2]);
    // This run's depth and plunge feed, in millimetres as the macro runs;
    // without a depth given yet the knife stays at its height.
    SendWord('Q', std::isnan(m_penDepth) ? m_lastPos[2] : m_penDepth);
    SendWord('P', m_penFeed);
    m_target->AddCmd(NcCommand('M', 14));
    TryMacro('M', 14);
}

NcCommand GCodeParser::BuildThcCommand(const NcCommand& command)
{
    NcCommand cmd = command;
    const MachineState& ts = *m_targetState;
    cmd.value = m_thcVoltageGiven ? GetWordValue('V') : ts.GetVar(981);
    double lower = ts.GetAxisMin(2);
    double upper = ts.GetAxisMax(2);
    if (IsLetterSet('I')) {
        const double i = GetWordValue('I');
        if (lower < i && i < upper)
            lower = i;
    }
    if (IsLetterSet('J')) {
        const double j = GetWordValue('J');
        if (lower < j && j < upper)
            upper = j;
    }
    cmd.value2 = lower;
    cmd.value3 = upper;
    return cmd;
}

// An M word in a block without a G word.
void GCodeParser::ExecuteMWord()
{
    const GeneralParams& gp = GetGeneralParams();
    const int m = m_mCode;
    switch (m) {
    case 2:
        m_endState = m_nestLevel == 0 ? END_M2_MAIN : END_M2_SUB;
        break;
    case 3:
    case 4:
    case 5:
        ExecuteMCode(m);
        ExecuteMMacro(m);
        break;
    case 30:
        m_endState = END_M30;
        break;
    case 98: {
        if (!IsLetterSet('P'))
            RaiseError(ERR_P_MISSING);
        const wxString label = "O" + wxString::Format("%g", GetWordValue('P'));
        m_childModes = ChildModes::Caller;
        ExecuteSubPrg(m_fileName, wxString(), label, false);
        break;
    }
    case 99:
        if (m_nestLevel == 0)
            RaiseError(ERR_RETURN_IN_MAIN);
        m_endState = END_M2_MAIN;
        break;
    default:
        ExecuteMCode(m);
        // The measuring follows the mode the change itself took.
        if (m == 6 && m_toolChangeMode == 0 && gp.AlwaysG79)
            ExecuteGCode(79);
        break;
    }
}

void GCodeParser::ExecuteLCode()
{
    // The machine codes; in the preview only the tool reselection.
    if (TargetLevel() < 1 && m_lCode != 51)
        return;
    NcCommand cmd('L', m_lCode);
    const MachineState& ps = *m_parserState;
    switch (m_lCode) {
    case 47:
        // A grid the map cannot hold (no area, fewer than 2 or more than
        // 1000 points a side) is an error, not a map left undefined.
        if (!GetSurfaceMapping().SetBoundaries(ps.GetVarByWord('P', 0), ps.GetVarByWord('P', 1),
                                               ps.GetVarByWord('P', 2), ps.GetVarByWord('P', 3),
                                               TruncWhole(*this, ps.GetVarByWord('P', 4)),
                                               TruncWhole(*this, ps.GetVarByWord('P', 5))))
            RaiseError(ERR_NUMBER_RANGE);
        break;
    case 48: {
        // A height for a point outside the grid (or without one) is an
        // error, not a measurement dropped.
        SurfaceMapping& map = GetSurfaceMapping();
        const int ix = TruncWhole(*this, GetWordValue('I'));
        const int iy = TruncWhole(*this, GetWordValue('J'));
        if (!map.IsDefined() || ix < 0 || ix >= map.GetDimX() || iy < 0 || iy >= map.GetDimY())
            RaiseError(ERR_INDEX_RANGE);
        map.SetValue(ix, iy, GetWordValue('Z'));
        break;
    }
    case 49:
        cmd.flag = GetWordValue('K') != 0;
        m_target->AddCmd(cmd);
        m_targetState->SetOffsetsModified();
        m_parserState->SetOffsetsModified();
        SyncPosition();
        break;
    case 51: {
        // The block's L word is this code, not a length for the tool.
        ClearWordFlag('L');
        const int tool = m_parserState->GetToolNumber();
        if (!TrySetTool(tool, m_parserState->GetToolPlace(), false, true) && !TrySetTool(tool, -1, false, true))
            RaiseError(ERR_TOOL_NOT_FOUND);
        break;
    }
    case 52:
        StoreToolFromVars();
        break;
    case 53:
        SetOffsetFromVars();
        break;
    default:
        break;
    }
}
