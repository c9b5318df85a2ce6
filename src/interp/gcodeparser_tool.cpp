// Tool selection with the tool variables, and the tool and work-offset
// entries written from variables (L52, L53).
#include <atomic>
#include <utility>

#include "config/configfiles.h"
#include "config/logging.h"
#include "interp/evaluator.h"
#include "interp/gcodeparser.h"
#include "interp/numconv.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"

using interp::TruncInt;

namespace {

// Moves tool data both ways between the tool table and the interpreter. Selecting a tool copies
// its record into the block's words, the parser state, the # variables 920 to 928 and 942 to 947,
// and the speed and feed replacements. PutToolOnStates writes the same variables straight onto
// both machine states instead of sending them. In the other direction a program fills those
// variables, and the store functions carry them back into the table or a work offset. The variable
// numbers are therefore shared by all these functions and must change together.
constexpr int kKnifeCutter = 3;
constexpr int kPlasmaCutter = 5;

// Null until a hook is set; atomic, so it may be exchanged while another thread selects a tool.
std::atomic<ToolOrientationHook> g_orientationHook{nullptr};

} // namespace

void SetToolOrientationHook(ToolOrientationHook hook) { g_orientationHook.store(hook); }

// The lookup comes first: for an unknown tool the result is false with no word sent and no state
// changed. The record is a local copy, so block words put into it below reach the variables but
// not the table.
bool GCodeParser::TrySetTool(int tool, int place, bool setUsedTime, bool applyBlockWords)
{
    LogMessage(0x8004, "TrySetTool() T=%d", tool);
    ToolRecord rec;
    ToolTable& table = GetToolTable();
    if (!table.GetTool(rec, tool, place))
        return false;
    const GeneralParams& gp = GetGeneralParams();
    WaitForMachine();
    SendWord('T', tool);
    // Types 13 and 14 count as knives on this machine type only; PutToolOnStates repeats the test
    // and has to agree with it.
    bool knife = gp.MachineType == kKnifeCutter && (rec.type == 13 || rec.type == 14);
    SetTangentialTool(knife);
    if (applyBlockWords) {
        if (!knife && gp.MachineType != kPlasmaCutter)
            SendWord('P', rec.place);
        // A D word in the block beats the table unless IgnoreD is set. With D6 in the block and 8
        // in the table, #923 becomes 6; with IgnoreD the table's 8 is sent as the D word. L below
        // has no such switch.
        if (IsLetterSet('D') && !gp.IgnoreD)
            rec.dia1 = GetWordValue('D');
        else
            SendWord('D', rec.dia1);
        if (IsLetterSet('L'))
            rec.len1 = GetWordValue('L');
        else
            SendWord('L', rec.len1);
    }
    if (m_parserState) {
        m_parserState->SetCurrTool(tool, rec.place, rec.len1);
        SetToolVars(rec, setUsedTime);
        m_parserState->SetToolOffset(rec.offset, rec.altZaxis);
        int trans = m_parserState->GetCurrTransNum();
        // Numbers 1 to 6 are G54 to G59; under G53 (0) the tool's offset is set but stays off.
        m_parserState->EnableToolOffset(trans >= 1 && trans <= 6);
    }
    // Loaded once, so the pointer tested is the one called even if the hook is exchanged in
    // between.
    if (ToolOrientationHook hook = g_orientationHook.load())
        hook(ToolOrientationVector(rec.toolOrient));
    m_toolMaxRpm = rec.maxRpm;
    if (m_target)
        m_target->SetMaxRpm(rec.maxRpm);
    table.MarkUsed(tool);
    m_skipTool = TargetLevel() >= 1 && table.IsSelected(tool);
    // The general replacement wins over the tool's own, and the flag is rewritten at each
    // selection, so a replacement does not outlive its tool. S below follows the same order.
    if (gp.DoReplaceF) {
        SendWord('F', gp.ReplaceFby);
        m_replaceF = true;
    } else if (table.GetOverrideF(tool)) {
        SendWord('F', rec.defaultF);
        m_replaceF = true;
    } else {
        m_replaceF = false;
    }
    m_toolDefaultS = rec.defaultS;
    if (gp.DoReplaceS) {
        SendWord('S', gp.ReplaceSby);
        m_replaceS = true;
    } else if (table.GetOverrideS(tool)) {
        SendWord('S', rec.defaultS);
        m_replaceS = true;
    } else {
        m_replaceS = false;
    }
    DebugToolVars();
    return true;
}

// Unlike TrySetTool it neither waits for the machine nor sends words, and the caller decides
// whether the offset is on.
void GCodeParser::PutToolOnStates(const ToolRecord& t, bool offsetOn, bool usedTime)
{
    LogMessage(0x8004, "PutToolOnStates() T=%d", t.number);
    for (MachineState* s : {m_parserState, m_targetState}) {
        if (!s)
            continue;
        s->SetToolOffset(t.offset, t.altZaxis);
        s->EnableToolOffset(offsetOn);
        s->SetCurrTool(t.number, t.place, t.len1);
        const std::pair<int, double> vars[] = {
            {920, t.number}, {921, t.place},    {922, t.type},     {923, t.dia1},     {924, t.dia2},
            {925, t.len1},   {926, t.len2},     {927, t.maxRpm},   {928, t.maxLife},  {942, t.defaultS},
            {943, t.defaultF}, {944, t.pressure}, {945, t.offset.x}, {946, t.offset.y}, {947, t.offset.z}};
        for (const auto& [number, value] : vars)
            s->SetVar(number, value);
    }
    // Only the spindle timer takes the used time here; #929 is left as it is.
    if (usedTime)
        SetSpindleTimer(t.useTime);
    SetTangentialTool(GetGeneralParams().MachineType == kKnifeCutter && (t.type == 13 || t.type == 14));
    m_toolMaxRpm = t.maxRpm;
}

void GCodeParser::SetToolVars(const ToolRecord& t, bool setUsedTime)
{
    SendVariable('#', 920, t.number);
    SendVariable('#', 921, t.place);
    SendVariable('#', 922, t.type);
    SendVariable('#', 923, t.dia1);
    SendVariable('#', 924, t.dia2);
    SendVariable('#', 925, t.len1);
    SendVariable('#', 926, t.len2);
    SendVariable('#', 927, t.maxRpm);
    SendVariable('#', 928, t.maxLife);
    // Without this flag, as when RestoreTool reselects a tool, #929 and the spindle timer keep
    // their values.
    if (setUsedTime) {
        SendVariable('#', 929, t.useTime);
        SetSpindleTimer(t.useTime);
    }
    SendVariable('#', 942, t.defaultS);
    SendVariable('#', 943, t.defaultF);
    SendVariable('#', 944, t.pressure);
    SendVariable('#', 945, t.offset.x);
    SendVariable('#', 946, t.offset.y);
    SendVariable('#', 947, t.offset.z);
    // Levels 0 and 1 leave the saved variables untouched, so a simulation run does not overwrite
    // them.
    if (TargetLevel() > 1 && m_parserState)
        m_parserState->SaveChangedVars();
}

void GCodeParser::DebugToolVars()
{
    if (!IsLogEnabled(34))
        return;
    if (m_parserState)
        LogMessage(34, "DebugToolVars view=%s #920=%d #950=%d T=%d",
                   static_cast<const char*>(m_parserState->GetName().utf8_str()),
                   TruncInt(m_parserState->GetVar(920)), TruncInt(m_parserState->GetVar(950)),
                   m_parserState->GetToolNumber());
    if (m_targetState)
        LogMessage(34, "DebugToolVars target=%s #920=%d #950=%d T=%d",
                   static_cast<const char*>(m_targetState->GetName().utf8_str()),
                   TruncInt(m_targetState->GetVar(920)), TruncInt(m_targetState->GetVar(950)),
                   m_targetState->GetToolNumber());
}

// The reverse of SetToolVars, with #929 always read as the used time.
void GCodeParser::StoreToolFromVars()
{
    if (!m_parserState)
        return;
    const MachineState& s = *m_parserState;
    int number = TruncWhole(*this, s.GetVar(920));
    int place = TruncWhole(*this, s.GetVar(921));
    ToolTable& table = GetToolTable();
    // An existing record is the starting point, so fields without a variable, such as toolOrient
    // and altZaxis, survive the store; a new tool gets their defaults.
    ToolRecord rec;
    if (!table.GetTool(rec, number, place))
        rec = ToolRecord();
    rec.number = number;
    rec.place = place;
    rec.type = TruncWhole(*this, s.GetVar(922));
    rec.dia1 = s.GetVar(923);
    rec.dia2 = s.GetVar(924);
    rec.len1 = s.GetVar(925);
    rec.len2 = s.GetVar(926);
    rec.maxRpm = s.GetVar(927);
    rec.maxLife = s.GetVar(928);
    rec.useTime = s.GetVar(929);
    rec.defaultS = s.GetVar(942);
    rec.defaultF = s.GetVar(943);
    rec.pressure = s.GetVar(944);
    rec.offset = Point3(s.GetVar(945), s.GetVar(946), s.GetVar(947));
    SendWord('P', rec.place);
    SendWord('D', rec.dia1);
    SendWord('L', rec.len1);
    m_parserState->SetCurrTool(number, place, rec.len1);
    table.AddTool(rec);
    table.Save(ToolTableFile);
    if (m_target)
        m_target->AddCmd(NcCommand('M', 6));
}

// Takes the axis values from #900 upwards (X in #900, Z in #902) and the offset's number from
// #909.
void GCodeParser::SetOffsetFromVars()
{
    if (!m_parserState)
        return;
    MachineState& s = *m_parserState;
    AxisVector v;
    for (int i = 0; i < NumAxes; ++i)
        v[i] = s.GetVar(900 + i);
    double raw = s.GetVar(909);
    // NaN truncates to 0 and would pass as G53, hence the test on the raw value as well. -0.5
    // gives 0 and 6.9 gives 6, both accepted; -1 and 7 are refused.
    int n = TruncInt(raw);
    // Only the work offsets G53..G59 exist.
    if (!(raw > -1.0) || n < 0 || n > 6)
        RaiseError(ERR_INDEX_RANGE);
    s.SetCurrTransNum(n);
    // G53 is only selected, with no values stored for it.
    if (n > 0) {
        // With length compensation on, Z is stored with the tool length added: #902 = -100 and a
        // length of 30 store -70.
        if (s.TestModeBit(MODE_TOOL_LENGTH))
            v[2] += s.GetToolLength();
        s.SetCurrOffsetGlobal(v);
        s.PutCurrOffsetToFile();
    }
    SelectWorkOffset(n + 53);
}

// A maximum life of 0 in #928 turns the bookkeeping off. The tool is found by the state's own
// number and place, not by #920 and #921.
void GCodeParser::UpdateToolLife()
{
    if (!m_parserState || m_parserState->GetVar(928) == 0)
        return;
    ToolTable& table = GetToolTable();
    ToolRecord rec;
    if (!table.GetTool(rec, m_parserState->GetToolNumber(), m_parserState->GetToolPlace()))
        return;
    double used = m_parserState->GetVar(929);
    // An unchanged time returns here, which spares rewriting the table file.
    if (rec.useTime == used)
        return;
    LogMessage(19, "ToolLife=%0.2fmin used=%0.2fmin", rec.maxLife, used);
    rec.useTime = used;
    table.AddTool(rec);
    table.Save(ToolTableFile);
}
