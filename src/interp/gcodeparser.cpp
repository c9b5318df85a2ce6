/*
 * Keeps the state of a G-code interpreter around the text reader and carries modal codes to the
 * machine. Each interpreter works on a private copy of a machine state, m_parserState, beside the
 * borrowed m_targetState and the command target. SetTarget makes the copy, a sub-program's
 * interpreter starts from its parent's copy, and MergeChildState hands the results back. Modal
 * codes change the copy and are sent as commands; where positions or offsets are affected, the
 * machine is waited for and the position is derived anew. SyncPosition does this in fixed order:
 * wait, read the state, then the position.
 */
#include "interp/gcodeparser.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "config/logging.h"
#include "interp/evaluator.h"
#include "interp/execshared.h"
#include "interp/numconv.h"
#include "machine/axisconfig.h"
#include "motion/askmsgrequest.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "interp/radiuscomp.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"

using interp::TruncInt;

// May be called repeatedly: the cleared handle prevents a second fclose, and the failed mark is
// removed even if no file was open.
void ProgramLogFile::Close()
{
    if (file) {
        fclose(file);
        file = nullptr;
    }
    failed = false;
}

// One log file serves the whole process, so nested interpreters write to the same one; the
// destructor at nest level 0 closes it.
ProgramLogFile& GetProgramLogFile()
{
    static ProgramLogFile logFile;
    return logFile;
}

void GCodeParser::InitCommon()
{
    // Set here and not in ResetRunFlags, so the kind survives when the run flags alone are reset.
    m_rangeErrorKind = 0;
    ResetRunFlags();
}

void GCodeParser::ResetRunFlags()
{
    m_rangeErrors = 0;
    m_rangeError = false;
    m_prevRangeError = false;
    m_feedWarned = false;
    m_speedWarned = false;
    m_inToolMacro = false;
    m_inHomingMacro = false;
    m_drumWordDone = false;
}

GCodeParser::GCodeParser()
{
    InitCommon();
    SetNestLevel(0);
}

GCodeParser::GCodeParser(const wxString& text) : FileParser(text)
{
    InitCommon();
    SetNestLevel(0);
    // Has to follow SetNestLevel, whose Reset clears the flag.
    m_mdi = true;
}

GCodeParser::GCodeParser(GCodeParser* parent) : FileParser(parent)
{
    InitCommon();
    m_usedOffsets = 0;
    // Raised in the parent, so that the error points at its calling line.
    if (parent->m_nestLevel + 1 > kMaxNestLevel)
        parent->RaiseError(ERR_NESTING);
    // SetNestLevel resets the interpreter, so whatever is inherited from the parent must be
    // assigned after it.
    SetNestLevel(parent->m_nestLevel + 1);
    // The copy is made from the parent's own view, which may be ahead of the machine. SetTarget
    // also stores that view as target state and clears m_progress and m_blockWatch, so the real
    // target state and both pointers are set again below.
    SetTarget(parent->m_target, parent->m_parserState);
    m_targetState = parent->m_targetState;
    m_progress = parent->m_progress;
    m_blockWatch = parent->m_blockWatch;
    m_radiusComp = parent->m_radiusComp;  // borrowed
    m_ownsRadiusComp = false;
    m_blockTarget = parent->m_blockTarget;
    m_lastPos = parent->m_lastPos;
    m_spindleSpeed = parent->m_spindleSpeed;
    m_toolDefaultS = parent->m_toolDefaultS;
    m_toolMaxRpm = parent->m_toolMaxRpm;
    m_inToolMacro = parent->m_inToolMacro;
    m_inHomingMacro = parent->m_inHomingMacro;
    m_drumWordDone = parent->m_drumWordDone;
    m_penDepth = parent->m_penDepth;
    m_penFeed = parent->m_penFeed;
    // The child starts without a motion code: -1 is the value that ReadbackPos takes for none.
    if (m_parserState)
        m_parserState->SetAxisVar('G', -1);
}

GCodeParser::~GCodeParser()
{
    // A finished sub-program must not close the log that its callers still write to.
    if (m_nestLevel == 0 && GetProgramLogFile().IsOpen())
        GetProgramLogFile().Close();
    // A borrowed stage is merely forgotten here; the interpreter that made it deletes it.
    if (m_ownsRadiusComp)
        delete m_radiusComp;
    m_radiusComp = nullptr;
    // A prompt the program prepared and nobody has answered any more: it is
    // withdrawn before the state its answers would go to is freed (a window
    // that still shows it then drops the answer).
    interp::SetPendingPrompt(nullptr);
    delete m_parserState;
    m_parserState = nullptr;
}

double GCodeParser::ReadVariable()
{
    // The index is read even without a state, so the cursor moves past the reference and parsing
    // can continue with the value 0.
    int n = ReadVariableIndex(*this);
    double v = m_parserState ? m_parserState->GetVar(n) : 0.0;
    if (IsLogEnabled(36))
        LogMessage(36, "ReadVariable() view=%s val=%f",
                   m_parserState ? static_cast<const char*>(m_parserState->GetName().utf8_str()) : "", v);
    return v;
}

// Replaces the reader's Reset without calling it, so the error record survives as well. The nest
// level, the target and the state copy are also left untouched.
void GCodeParser::Reset()
{
    // The reader's position stays: Rewind goes to line 1 afterwards, and a
    // text interpreter is already on its line.
    m_letters = 0;
    m_keywords = 0;
    m_modalGroups = 0;
    m_gCode = -1;
    m_resumeArc = false;
    m_mdi = false;
    m_penUp = false;
    m_motionEndedBy = {};
    m_penDepth = std::numeric_limits<double>::quiet_NaN();
    m_penFeed = 0.0;
    m_incremental = false;
    m_skipTool = false;
    m_replaceS = false;
    m_replaceF = false;
    m_nonModalG53 = false;
    m_unitFactor = 1.0;
    // The stage is let go; an own stage that is not spliced in is deleted so
    // that it does not leak, one that still is stays with its interpreter.
    if (!(m_ownsRadiusComp && m_radiusComp && m_radiusComp->IsActive())) {
        if (m_ownsRadiusComp)
            delete m_radiusComp;
        m_radiusComp = nullptr;
        m_ownsRadiusComp = false;
    }
    m_endState = 0;
    m_repeatLine = 0;
    m_repeatCount = 0;
    m_runFromLine = 0;
    m_runToLine = 0;
    m_resumeArg = 0;
    m_plane = 0;
    m_printToLog = 0;
    m_resumeFeed = 0.0;
    m_spindleSpeed = 0.0;
    m_toolDefaultS = 0.0;
    m_toolMaxRpm = 0.0;
    m_offsetIndex = 15;
}

// Takes ownership of the new copy but not of target or state, which must outlive their use here.
// The state passed in must not be this interpreter's own m_parserState, because that is deleted
// before the copy is made.
void GCodeParser::SetTarget(FrontEnd* target, MachineState* state)
{
    m_target = target;
    delete m_parserState;
    m_parserState = state ? new MachineState(*state, ".parser") : nullptr;
    m_targetState = state;
    m_progress = nullptr;
    m_blockWatch = nullptr;
    if (m_parserState) {
        // The tool and its place come from variables 920 and 921 of the fresh copy, so the
        // interpreter's tool follows the new state.
        int tool = TruncInt(m_parserState->GetVar(920));
        int place = TruncInt(m_parserState->GetVar(921));
        TrySetTool(tool, place, false, false);
    }
}

void GCodeParser::NewMainFile(const wxString& fileName)
{
    // Comes first so that the level is 0 before the load. The Rewind inside the base method runs
    // this class's Reset again, which does not touch the level.
    SetNestLevel(0);
    FileParser::NewMainFile(fileName);
    m_programName = "Main";
}

void GCodeParser::SetNestLevel(int level)
{
    // The reset happens before the check, so a level that is too high raises with the state
    // already cleared but the old level kept.
    Reset();
    if (level > kMaxNestLevel)
        RaiseError(ERR_NESTING);
    m_nestLevel = level;
}

// Called when a sub-program has ended. Results flow back to the parent, while the child's motion
// code, unit factor and incremental flag are not taken directly. The child loses its state and
// target and must not go on interpreting.
void GCodeParser::MergeChildState(GCodeParser* child)
{
    if (m_parserState && child->m_parserState)
        m_parserState->Merge(*child->m_parserState);
    delete child->m_parserState;
    // Cleared because the child's destructor would otherwise delete the copy a second time.
    child->m_parserState = nullptr;
    child->m_targetState = nullptr;
    child->m_target = nullptr;
    child->m_progress = nullptr;
    child->m_blockWatch = nullptr;
    // A stage that the child created itself stays with it and goes when the child is destroyed.
    if (!child->m_ownsRadiusComp)
        child->m_radiusComp = nullptr;
    m_blockTarget = child->m_blockTarget;
    m_lastPos = child->m_lastPos;
    m_spindleSpeed = child->m_spindleSpeed;
    m_toolDefaultS = child->m_toolDefaultS;
    m_toolMaxRpm = child->m_toolMaxRpm;
    m_usedOffsets |= child->m_usedOffsets;
    // Combined by or, because a child starts with the flag cleared instead of inheriting it; a
    // plain copy would lose the parent's mark. Pen depth and feed were inherited, so they are
    // simply taken over.
    m_penUp = m_penUp || child->m_penUp;
    m_penDepth = child->m_penDepth;
    m_penFeed = child->m_penFeed;
}

void GCodeParser::CheckRadiusCompOff(bool resume)
{
    // Mode bits and stage are both asked, since either one being on is enough to refuse. The
    // resume argument merely selects the error code.
    bool on = m_parserState &&
              (m_parserState->TestModeBit(MODE_RADIUS_LEFT) || m_parserState->TestModeBit(MODE_RADIUS_RIGHT));
    if (on || (m_radiusComp && m_radiusComp->IsActive()))
        RaiseError(resume ? ERR_RC_RESUME : ERR_RC_MUST_BE_OFF);
}

double GCodeParser::GetWordValue(char letter) const
{
    // Reads the letter's variable whether or not the block contains the word, so callers that
    // depend on the word test IsLetterSet first.
    return m_parserState ? m_parserState->GetAxisVar(letter) : 0.0;
}

int GCodeParser::TargetLevel() const { return m_target ? m_target->GetLevel() : 0; }

// --- synchronisation ---------------------------------------------------------

void GCodeParser::WaitForMachine()
{
    LogMessage(0x804, "WaitForMachine() start");
    if (m_target)
        m_target->WaitStop();
    LogMessage(0x804, "WaitForMachine() end");
}

// Brings the machine's position and state into the interpreter's copy. The position goes into the
// target state before the merge, so that the merge works with the current one. Call WaitForMachine
// first, or the position may be read while the axes still move.
void GCodeParser::ReadbackState()
{
    if (!m_target || !m_targetState || !m_parserState)
        return;
    AxisVector pos;
    m_target->GetPosition(pos);
    m_targetState->SetPositionFromMachine(pos);
    m_parserState->Merge(*m_targetState);
    // The machine's G variable is only the image of the codes sent to it
    // (a work offset or modal switch leaves its own number there); during a
    // run the modal motion code stays the interpreter's.
    const double ownG = m_parserState->GetAxisVar('G');
    m_parserState->CopyVars(*m_targetState, 30, 100);
    if (!m_takeMachineModalG)
        m_parserState->SetAxisVar('G', ownG);
    // Both members repeat mode bits for quick use and must be derived again whenever the bits may
    // have changed through a merge.
    m_incremental = m_parserState->TestModeBit(MODE_INCREMENTAL);
    m_unitFactor = m_parserState->TestModeBit(MODE_INCH) ? 25.4 : 1.0;
}

// Derives block target, last position and axis letters from the interpreter's copy without asking
// the machine; ReadbackState must run first if the machine's position is wanted.
void GCodeParser::ReadbackPos()
{
    if (!m_parserState)
        return;
    m_blockTarget = m_parserState->GetPosition();
    static const char kLetters[] = "XYZABCUVW";
    const AxisConfig& ac = GetAxisConfig();
    // The index selects both the axis and its letter, so NumAxes must not exceed the nine letters.
    // Variables hold program units: a position of 50.8 in inch mode is stored as 50.8 / 25.4 = 2.
    for (int i = 0; i < NumAxes; ++i)
        if (ac.IsAxisEnabled(i))
            m_parserState->SetAxisVar(kLetters[i], m_blockTarget[i] / m_unitFactor);
    if (!m_takeMachineModalG) {
        // Within a run: the position is where the machine stands; a resumed
        // arc of the current line keeps its start.
        if (!m_resumeArc)
            m_lastPos = m_blockTarget;
        LogMessage(0x1004, "ReadbackPos = (%f,%f,%f) G=%d", m_blockTarget[0], m_blockTarget[1], m_blockTarget[2],
                   m_gCode);
        m_drillZ = m_parserState->GetAxisVar('z');
        return;
    }
    m_gCode = TruncInt(m_parserState->GetAxisVar('G'));
    // A read-back that finds a motion code ends the record of the block that
    // had ended the motion; one that finds none (a macro's sync after an
    // M-only block) keeps it for the refusal.
    if (m_gCode != -1)
        m_motionEndedBy = {};
    m_resumeArc = (m_gCode == 2 || m_gCode == 3);
    // An arc has to be continued from its original start rather than from where the machine
    // stopped, so the last position is taken from the stored arc start.
    if (m_resumeArc) {
        m_lastPos = AxisVector();
        m_lastPos.FromPoint3(m_parserState->GetArcStart());
        LogMessage(0x1004, "ReadbackPos ResumeArc lastPos=(%f,%f,%f)", m_lastPos[0], m_lastPos[1], m_lastPos[2]);
    } else {
        m_lastPos = m_blockTarget;
        LogMessage(0x1004, "ReadbackPos = (%f,%f,%f) G=%d", m_lastPos[0], m_lastPos[1], m_lastPos[2], m_gCode);
    }
    m_drillZ = m_parserState->GetAxisVar('z');
}

void GCodeParser::SyncPosition()
{
    WaitForMachine();
    ReadbackState();
    ReadbackPos();
}

// --- modal codes applied while a block is read --------------------------------

void GCodeParser::SetModalG(int bit, bool on, int g)
{
    // Switching off sends the same code with a false flag instead of the opposite code: leaving
    // inch mode sends 20 with false, not 21.
    if (m_parserState)
        m_parserState->SetModalFlag(bit, on);
    if (m_target)
        m_target->AddCmd(NcCommand('G', g, 0.0, on));
}

void GCodeParser::SetInchMode(bool inch)
{
    // The factor turns program units into millimetres, so 2 in inch mode means 50.8.
    m_unitFactor = inch ? 25.4 : 1.0;
    SetModalG(MODE_INCH, inch, 20);
}

void GCodeParser::SetAbsoluteMode(bool incremental)
{
    // Despite the method's name, true selects incremental mode.
    m_incremental = incremental;
    SetModalG(MODE_INCREMENTAL, incremental, 91);
}

void GCodeParser::SetToolLengthComp(bool on)
{
    // Motion still running belongs to the old length offset, so it has to finish first. After
    // UpdateOffset the axis letters and the last position are derived again from the changed copy.
    WaitForMachine();
    SetModalG(MODE_TOOL_LENGTH, on, 43);
    if (m_parserState)
        m_parserState->UpdateOffset();
    ReadbackPos();
}

void GCodeParser::SetPathMode(bool continuous) { SetModalG(MODE_CONTINUOUS, continuous, 62); }

void GCodeParser::SelectWorkOffset(int g)
{
    // Codes 53 to 59 map to the offsets 0 to 6, so 54 selects offset 1. The range is checked
    // before anything is changed.
    if (g < 53 || g > 59)
        RaiseError(ERR_INDEX_RANGE);
    if (m_parserState)
        m_parserState->SetCurrOffsetFromFile(g - 53);
    if (m_target)
        m_target->AddCmd(NcCommand('G', g, g));
    SyncPosition();
}

void GCodeParser::SetRadiusComp(int g)
{
    // Switching off with no active stage does nothing and sends no command.
    if (g == 40) {
        if (m_radiusComp && m_radiusComp->IsActive()) {
            m_radiusComp->SetMode(this, RadiusComp::MODE_OFF, &m_target, 0, false);
            if (m_target)
                m_target->AddCmd(NcCommand('G', 40, 40));
        }
        return;
    }
    // Changing sides directly is refused; compensation must be ended with 40 before 41 or 42 can
    // start it again.
    CheckRadiusCompOff(false);
    // The D word gives a diameter and is halved; without it, half of variable 923 is used.
    double radius = IsLetterSet('D') ? GetWordValue('D') / 2 : (m_parserState ? m_parserState->GetVar(923) / 2 : 0);
    if (!(std::fabs(radius) >= PositionTolerance()))
        return;  // below the smallest compensation radius (or not a number)
    int side = g == 41 ? RadiusComp::MODE_LEFT : RadiusComp::MODE_RIGHT;
    // A negative radius means the other side: 41 with D-6 gives -3, which becomes radius 3 on the
    // right.
    if (radius < 0) {
        radius = -radius;
        side = side == RadiusComp::MODE_LEFT ? RadiusComp::MODE_RIGHT : RadiusComp::MODE_LEFT;
    }
    // The stage is created at first use and then kept for later switches; whoever creates it owns
    // it.
    if (!m_radiusComp) {
        m_radiusComp = new RadiusComp;
        m_ownsRadiusComp = true;
    }
    // The stage receives the address of m_target and can thus exchange the pointer, so the command
    // below goes to whichever target is in place after this call.
    m_radiusComp->SetMode(this, side, &m_target, radius, false);
    if (m_target)
        m_target->AddCmd(NcCommand('G', g, g));
}

void GCodeParser::SetScaling(bool on)
{
    // The target state's transformation is changed directly below, so earlier moves must be
    // finished before they could be converted with the new scale.
    WaitForMachine();
    if (m_targetState) {
        Transformation* t = m_targetState->GetActiveTransformation();
        Transformation* own = m_parserState ? m_parserState->GetActiveTransformation() : nullptr;
        if (on) {
            Point3 centre(GetWordValue('X'), GetWordValue('Y'), GetWordValue('Z'));
            double sx, sy, sz;
            // P gives one factor for three axes; without it I, J and K must all be present, as a
            // partial set raises.
            if (IsLetterSet('P')) {
                sx = sy = sz = GetWordValue('P');
            } else if (IsLetterSet('I') && IsLetterSet('J') && IsLetterSet('K')) {
                sx = GetWordValue('I');
                sy = GetWordValue('J');
                sz = GetWordValue('K');
            } else {
                RaiseError(ERR_SCALE_ARGS);
            }
            // A factor of 0 defines no scale (the transformation would have
            // no inverse).
            if (!(sx != 0 && sy != 0 && sz != 0))
                RaiseError(ERR_SCALE_ARGS);
            try {
                t->SetScaling(sx, sy, sz, centre);
                // The interpreter's own view converts and tests its moves
                // with the same scaling.
                if (own && own != t)
                    own->SetScaling(sx, sy, sz, centre);
            } catch (const Error_t& e) {
                ThrowError(e);  // a factor without inverse, with the program position
            }
        } else {
            t->ClearScaling();
            if (own && own != t)
                own->ClearScaling();
        }
    }
    // Reached after the factors were accepted, so a refused scaling leaves the mode bit as it was
    // and sends no command.
    SetModalG(MODE_SCALING, on, 51);
    if (m_parserState)
        m_parserState->SetOffsetsModified();
    if (m_targetState)
        m_targetState->SetOffsetsModified();
    ReadbackPos();
}

void GCodeParser::SetRotation(bool on)
{
    WaitForMachine();
    if (m_targetState) {
        Transformation* t = m_targetState->GetActiveTransformation();
        if (on) {
            if (!IsLetterSet('R'))
                RaiseError(ERR_ROTATION_ARGS);
            Point3 centre(GetWordValue('X'), GetWordValue('Y'), GetWordValue('Z'));
            // The rotation axis stands perpendicular to the plane: plane 0 turns about axis 2 (Z),
            // plane 1 about axis 1 (Y), any other about axis 0 (X).
            int axis = m_plane == 0 ? 2 : (m_plane == 1 ? 1 : 0);
            try {
                t->SetRotation(axis, GetWordValue('R'), centre);
            } catch (const Error_t& e) {
                // Thrown again through ThrowError so that the error record gets the line and
                // column of the program.
                ThrowError(e);
            }
        } else {
            t->ClearRotation();
        }
    }
    SetModalG(MODE_ROTATION, on, 68);
    if (m_parserState)
        m_parserState->SetOffsetsModified();
    if (m_targetState)
        m_targetState->SetOffsetsModified();
    // Scaling writes both transformations itself, but the rotation went into the target state
    // alone, so a full synchronisation follows that merges this state into the interpreter's copy.
    SyncPosition();
}
