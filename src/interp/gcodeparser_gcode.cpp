// Execution of the G codes that run after their block has been read: dwell,
// work offsets (G10, G92), park position, homing, scaling, rotation and the
// drilling cycles; the moves G0..G3 are in gcodeparser_move.cpp.
#include "config/logging.h"
#include "interp/gcodeparser.h"
#include "interp/numconv.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

using interp::TruncInt;

namespace {

constexpr int kLogOffsets = LOG_OFFSETS | 3;  // 0x1003
constexpr char kAxisLetters[] = "XYZABCUVW";

} // namespace

bool GCodeParser::ExecuteGCode(int g)
{
    // With G53 always modal a further G code is refused before it runs:
    // a refused block does not move.
    if (m_nonModalG53 && GetGeneralParams().ModalG53 == 0)
        RaiseError(ERR_G53_MODAL_EXTRA_G);
    if (g >= 0 && g <= 3)
        m_usedOffsets |= 1u << m_offsetIndex;
    bool done = false;
    if (g == 73 || g == 79 || (g >= 81 && g <= 89))
        done = TryMacro('G', g);
    if (!done) {
        switch (g) {
        case 0:
            ExecuteG0();
            break;
        case 1:
            ExecuteG1();
            break;
        case 2:
        case 3:
            if (HasAxisWord() || IsLetterSet('I') || IsLetterSet('J') || IsLetterSet('K') || IsLetterSet('R'))
                AddArc(g == 2);
            break;
        case 4:
            ExecuteDwell();
            break;
        case 10:
            SetWorkOffset();
            break;
        case 28:
            MoveToParkPos();
            break;
        case 51:
            SetScaling(true);
            break;
        case 52:
        case 74:
            ExecuteHomeAxes(IsLetterSet('R'));
            break;
        case 63:
        case 65:
        case 66:
        case 84:  // without a G84 macro file: nothing else
            CheckRadiusCompOff(false);
            break;
        case 68:
            SetRotation(true);
            break;
        case 80:
            SyncPosition();
            break;
        case 92:
            SetPosition();
            break;
        default:
            // Among them the cycles whose macro file is missing.
            RaiseError(ERR_UNKNOWN_G);
        }
    }
    if (m_nonModalG53) {
        const int mode = GetGeneralParams().ModalG53;
        if (mode == 2) {
            LogMessage(kLogOffsets, "ExecuteGCode Set prevOffset");
            SelectWorkOffset(m_prevOffsetCode);
            ReadbackPos();
            m_nonModalG53 = false;
        }
        m_g53Move = true;
    }
    return true;
}

void GCodeParser::ExecuteDwell()
{
    NcCommand cmd('G', 4);
    const bool p = IsLetterSet('P');
    const bool h = IsLetterSet('H');
    cmd.flag = p || h;
    cmd.value = p ? GetWordValue('P') : (h ? GetWordValue('H') : 0.0);
    if (!(cmd.value <= kMaxDwellSeconds))
        RaiseError(ERR_NUMBER_RANGE);
    const bool until = IsKeywordSet(KW_UNTIL);
    cmd.condition = until ? &m_condition : nullptr;
    m_target->AddCmd(cmd);
    if (until)
        WaitForMachine();
}

void GCodeParser::SetPosition()
{
    // Not in machine coordinates (neither the machine's view nor ours).
    MachineState* current = GetCurrentState();
    if ((current && current->GetCurrTransNum() == 0) || m_parserState->GetCurrTransNum() == 0)
        return;
    const AxisVector requested = m_blockTarget;
    // Where the machine stands (the block has not moved it).
    SyncPosition();
    const AxisVector here = m_blockTarget;
    const Transformation* t = m_parserState->GetActiveTransformation();
    // The new offset maps the requested coordinates onto the machine
    // position of where the tool stands.
    const AxisVector v = t->GetTotalOffset() + (t->ToMachine(here) - t->ToMachine(requested));
    m_parserState->SetCurrOffsetVec(v);
    // The machine's view moves in the same coordinates.
    if (m_targetState && m_targetState != m_parserState &&
        m_targetState->GetCurrTransNum() == m_parserState->GetCurrTransNum()) {
        WaitForMachine();
        m_targetState->SetCurrOffsetVec(v);
    }
    // Kept for the machine only by a run: the preview and the load's check
    // change nothing stored.
    if (TargetLevel() > 0) {
        GetMachineParams().WorkOffset[OffsetG92] = v;
        m_parserState->StoreStateVars();
    }
    ReadbackPos();
}

void GCodeParser::SetWorkOffset()
{
    if (!IsLetterSet('L') || TruncInt(GetWordValue('L')) != 2)
        RaiseError(ERR_UNKNOWN_L);
    const double p = GetWordValue('P');
    if (!IsLetterSet('P') || !(p >= 0 && p < 7))
        RaiseError(ERR_P_MISSING);
    int n = TruncInt(p);
    const int current = m_parserState->GetCurrTransNum();
    if (n == 0)
        n = current;
    if (n == 0)
        return;  // G53 has no offset
    // A run sets the machine's offset and keeps it in its files; the preview
    // and the load's check give it to their own views only.
    const bool stored = TargetLevel() > 0;
    AxisVector offset = stored ? GetMachineParams().WorkOffset[n - 1] : m_parserState->GetViewWorkOffset(n);
    const AxisConfig& ac = GetAxisConfig();
    for (int i = 0; i < NumAxes; ++i) {
        const char letter = kAxisLetters[i];
        if (!IsLetterSet(letter))
            continue;
        const int axis = ac.ChannelOfAxisLetter(letter);
        if (axis >= 0 && axis < NumAxes)
            SetOffsetAxis(offset, letter, axis);
    }
    LogMessage(kLogOffsets, "SetWorkOffset G%d X%1.3f Y%1.3f Z%1.3f", 53 + n, offset[0], offset[1], offset[2]);
    if (stored) {
        GetMachineParams().WorkOffset[n - 1] = offset;
    } else {
        m_parserState->SetViewWorkOffset(n, offset);
        if (m_targetState && m_targetState != m_parserState)
            m_targetState->SetViewWorkOffset(n, offset);
    }
    if (n == current) {
        m_parserState->UpdateOffset();
        SelectWorkOffset(53 + n);
    }
    if (stored)
        m_parserState->PutCurrOffsetToFile();
}

void GCodeParser::SetOffsetAxis(AxisVector& offset, char letter, int axis)
{
    if (!IsLetterSet(letter))
        return;
    if (m_incremental) {
        offset[axis] += m_increments[axis];
        return;
    }
    // The given point becomes the offset's zero.
    const AxisVector m = m_parserState->GetActiveTransformation()->ToMachine(m_blockTarget);
    double value = m[axis];
    if (axis == 2 && m_parserState->TestModeBit(MODE_TOOL_LENGTH))
        value -= m_parserState->GetToolLength();
    offset[axis] = value;
}

void GCodeParser::MoveToParkPos()
{
    CheckRadiusCompOff(false);
    LogMessage(kLogOffsets, "MoveToParkPos");
    const AxisConfig& ac = GetAxisConfig();
    const AxisVector park = m_parserState->GetActiveTransformation()->ToWorkpiece(GetMachineParams().ParkPos);
    if (HasAxisWord()) {
        // The given axes go to the park position; their values do not count.
        for (int i = 0; i < NumAxes; ++i) {
            const char letter = kAxisLetters[i];
            const int axis = ac.ChannelOfAxisLetter(letter);
            if (IsLetterSet(letter) && axis >= 0 && axis < NumAxes)
                m_blockTarget[axis] = park[axis];
        }
        AddLine(-1);
    } else {
        AxisVector all = m_blockTarget;
        for (int i = 0; i < NumAxes; ++i)
            if (ac.IsAxisEnabled(i))
                all[i] = park[i];
        const double z = m_blockTarget[2];
        if (park[2] > z) {
            // Up first, then across.
            m_blockTarget[2] = park[2];
            AddLine(-1);
            m_lastPos = m_blockTarget;
            m_blockTarget = all;
            AddLine(-1);
        } else {
            // Across at the current height, then down.
            m_blockTarget = all;
            m_blockTarget[2] = z;
            AddLine(-1);
            m_lastPos = m_blockTarget;
            m_blockTarget = all;
            AddLine(-1);
        }
    }
    SyncPosition();
}

void GCodeParser::AddAxisToMask(char letter, int axisName, int& mask)
{
    if (!IsLetterSet(letter))
        return;
    const int axis = GetAxisConfig().AxisOfName(axisName);
    if (axis >= 0 && axis < NumAxes)
        mask |= 1 << axis;
}

void GCodeParser::ExecuteHomeAxes(bool returnFlag)
{
    int mask = 0;
    for (int i = 0; i < NumAxes; ++i)
        AddAxisToMask(kAxisLetters[i], i + 1, mask);
    if (mask == 0)
        mask = -1;  // all axes
    if (m_inHomingMacro || GetMachineParams().HomingOrder != 6) {
        m_target->AddCmd(NcCommand('G', 74, mask, returnFlag));
        SyncPosition();
        FullForwardSync();
    } else {
        m_macroArgs.assign(1, static_cast<double>(mask));
        TryMacro('G', 74);
    }
}

// --- drilling cycles ----------------------------------------------------------

void GCodeParser::ReapplyDrillDepth(double depth)
{
    // The depth is an absolute length already.
    const bool incremental = m_incremental;
    m_incremental = false;
    try {
        SetAxisWord('Z', depth / m_unitFactor);
    } catch (...) {
        m_incremental = incremental;
        throw;
    }
    m_incremental = incremental;
}

void GCodeParser::RunDrillCycle(int g, bool withGWord)
{
    // The macro runs in millimetres and absolute and takes the block's axis
    // words so: its retract plane and peck too (they were kept as written),
    // the plane in G91 counted from the Z the block starts at.  They stay
    // for the cycle's later blocks.
    const int z = GetAxisConfig().ChannelOfAxisLetter('Z');
    if (IsLetterSet('R')) {
        double r = m_cycleR;
        if (m_cycleRIncremental && z >= 0 && z < NumAxes)
            r += m_lastPos[z];
        SendWord('R', r);
    }
    if (IsLetterSet('Q'))
        SendWord('Q', m_cycleQ);
    const bool zGiven = IsLetterSet('Z');
    const double depth = zGiven ? GetWordValue('Z') : m_drillZ;
    m_drillZ = depth;
    SendWord('z', depth);
    if (!withGWord && zGiven) {
        ClearWordFlag('Z');
        ReapplyDrillDepth(depth);
    }
    // The macro starts out for the block's axes at the Z the tool stands
    // at: the depth is the block's Z word only (a first move of the macro
    // without Z would else plunge to it at rapid).
    if (z >= 0 && z < NumAxes)
        m_blockTarget[z] = m_lastPos[z];
    const int modal = m_gCode;
    ExecuteGCode(g);
    if (withGWord) {
        // The block ends where the macro left the machine; the depth is
        // only its Z word (a move after it from the hole's depth would
        // plunge at rapid).
        const AxisVector at = m_blockTarget;
        ClearWordFlag('Z');
        ReapplyDrillDepth(depth);
        m_blockTarget = at;
    }
    m_gCode = modal;
}
