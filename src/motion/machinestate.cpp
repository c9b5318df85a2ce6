/*
 * Keeps a view of the machine's modal state: the position in workpiece coordinates, the selected
 * work offset, the tool and the mode bits. currTrans selects the transformation, and
 * UpdateTransformation re-aims activeTrans at it, carrying the position across by way of machine
 * coordinates. Offsets are loaded by SetCurrOffsetFromFile, which adds the tool length, so the
 * length has to be set before it runs. A view can be copied from a parent and merged into another.
 * Offset changes nest under one recursive lock common to all views, and GetCurrentState falls back
 * to the real machine's view.
 */
#include "motion/machinestate.h"

#include <chrono>
#include <mutex>

#include "config/configfiles.h"
#include "config/errors.h"
#include "config/logging.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/offsetmapping.h"
#include "machine/paraexport.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/motionassert.h"

namespace {

constexpr int LogOffsets = LOG_OFFSETS | 4;

const char* Utf8(const wxString& s) { return s.utf8_str(); }

} // namespace

// ----------------------------------------------------------- construction

MachineState::MachineState(const wxString& name_, bool live_)
    : live(live_), activeTrans(&GetMachineParams().BaseTransformation), name(name_)
{
    ResetTransformations();
}

// The parent may be a live view: it is copied under the lock, which the
// delegating call holds until the copy's constructor has run.
MachineState::MachineState(const MachineState& parent, const wxString& suffix)
    : MachineState(parent, suffix, std::unique_lock<std::recursive_mutex>(MachineContentLock()))
{
}

// jogZoneCheck starts true whatever the parent has. activeTrans still points at the parent's
// transformation here, which the body puts right in its last step.
MachineState::MachineState(const MachineState& parent, const wxString& suffix,
                           const std::unique_lock<std::recursive_mutex>&)
    : Parameters(),
      position(parent.position),
      arcStart(parent.arcStart),
      activeTrans(parent.activeTrans),
      currTrans(parent.currTrans),
      toolPlace(parent.toolPlace),
      modifiedOffsets(parent.modifiedOffsets),
      toolLength(parent.toolLength),
      backlashSigns(parent.backlashSigns),
      name(parent.name + suffix),
      jogZoneCheck(true),
      offsetsModified(parent.offsetsModified),
      mdiMode(parent.mdiMode),
      toolOffsetEnabled(parent.toolOffsetEnabled),
      toolOffset(parent.toolOffset),
      altZAxis(parent.altZAxis),
      viewOffsetMask(parent.viewOffsetMask)
{
    for (int i = 0; i < 6; i++)
        viewOffsets[i] = parent.viewOffsets[i];
    modeWord.store(parent.GetModeWord());
    toolNumber.store(parent.GetToolNumber());
    currentLine.store(parent.GetCurrentLine());
    CopyVars(parent, 0, 100);
    CopyOwnTransformations(parent);
    // Must come last: it converts the position to machine coordinates with the parent's
    // transformation, then points activeTrans at this view's own copy, so that no pointer into the
    // parent's ownTrans remains.
    UpdateTransformation();
}

MachineState::~MachineState() = default;

AxisVector MachineState::SetPositionFromMachine(const AxisVector& machine)
{
    StateLock lock(*this);
    position = activeTrans->ToWorkpiece(machine);
    return position;
}

void MachineState::CopyOwnTransformations(const MachineState& from)
{
    for (int i = 0; i < 6; i++)
        ownTrans[i] = from.ownTrans[i];
}

void MachineState::Merge(const MachineState& from)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    LogMessage(LogOffsets, "Merge() target=%s from=%s start=(%f,%f,%f)", Utf8(name),
               Utf8(from.name), from.position[0], from.position[1], from.position[2]);
    position = from.position;
    arcStart = from.arcStart;
    currTrans = from.currTrans;
    // Taken over only for the moment: position was expressed in this transformation, and
    // UpdateTransformation below needs it to find the machine position before it selects one of
    // the target's. mdiMode is not merged, so the target's own mode decides which set that is.
    activeTrans = from.activeTrans;
    toolNumber.store(from.GetToolNumber());
    toolPlace = from.toolPlace;
    toolLength = from.toolLength;
    SetModeWord(from.GetModeWord());
    LogMessage(LOG_TRACE | 5, "Backlash Merge old %x", backlashSigns);
    if (backlashSigns != from.backlashSigns)
        LogMessage(LOG_TRACE | 5, "Backlash Merge Change!!!");
    backlashSigns = from.backlashSigns;
    LogMessage(LOG_TRACE | 5, "Backlash Merge new %x", backlashSigns);
    toolOffsetEnabled = from.toolOffsetEnabled;
    toolOffset = from.toolOffset;
    altZAxis = from.altZAxis;
    // The bits are joined, not replaced, so offsets already marked as modified in the target stay
    // marked.
    modifiedOffsets |= from.modifiedOffsets;
    offsetsModified = offsetsModified || from.offsetsModified;
    CopyVars(from, 100, 100);
    CopyOwnTransformations(from);
    viewOffsetMask = from.viewOffsetMask;
    for (int i = 0; i < 6; i++)
        viewOffsets[i] = from.viewOffsets[i];
    UpdateTransformation();
}

// ------------------------------------------------------ work offsets

void MachineState::CheckOffsetIndex(int index, const char* function)
{
    // Index 0 is G53 and 1 to 6 are G54 to G59, hence the 53 + index in the log lines. Any other
    // index is logged and raises ERR_INDEX_RANGE.
    if (index >= 0 && index <= 6)
        return;
    LogMessage(LOG_OFFSETS | 1, "%s: work offset %d refused (index >= 0 && index <= 6)", function,
               index);
    throw Error_t(ERR_INDEX_RANGE);
}

void MachineState::SetCurrTransNum(int index)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    CheckOffsetIndex(index, "SetCurrTransNum");
    // Selecting the offset already in use changes nothing, not even the position or the mode
    // flags. Code that alters mdiMode or the transformations calls UpdateTransformation itself.
    if (index == currTrans)
        return;
    currTrans = index;
    UpdateTransformation();
}

void MachineState::ResetTransformations()
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    MachineParams& mp = GetMachineParams();
    for (int i = 0; i < 6; i++) {
        ownTrans[i].ClearAll();
        // Each own transformation is cleared and chained to the machine's transformation of the
        // same offset. The tags run from 7 for G54 to 12 for G59 and show up in the log.
        ownTrans[i].SetParent(&mp.WorkTransformation[i]);
        ownTrans[i].SetTag(i + 7);
    }
}

void MachineState::UpdateTransformation()
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    // The machine does not move when the offset changes, so its machine position is the fixed
    // point: it is computed with the old transformation before activeTrans is re-aimed, and
    // converted back with the new one at the end. Swapping these steps would shift the position by
    // the difference of the offsets.
    const AxisVector machinePos = activeTrans->ToMachine(position);
    MachineParams& mp = GetMachineParams();
    if (currTrans <= 0 || currTrans > 6)
        activeTrans = &mp.BaseTransformation;
    else if (mdiMode)
        activeTrans = &mp.WorkTransformation[currTrans - 1];
    else
        activeTrans = &ownTrans[currTrans - 1];
    LogMessage(LogOffsets, "SetCurrTransNum tag=%d", activeTrans->GetTag());
    activeTrans->Update();
    // The three mode bits mirror the transformation now in force, so they are set after Update and
    // on every change of activeTrans made here.
    SetModalFlag(MODE_ROTATION, activeTrans->IsRotated());
    SetModalFlag(MODE_SCALING, activeTrans->IsScaled());
    SetModalFlag(MODE_SURFACE_MAP, activeTrans->IsMappingActive());
    position = activeTrans->ToWorkpiece(machinePos);
    SetVar(909, currTrans);
    LogMessage(LogOffsets, "SetCurrTransNum view=%s G%d MDI=%d", Utf8(name), 53 + currTrans,
               mdiMode ? 1 : 0);
}

void MachineState::SetCurrTransLevel(bool mdi, bool reset)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    mdiMode = mdi;
    LogZ("### SetCurrTransLevel 1");
    if (reset)
        ResetTransformations();
    LogZ("### SetCurrTransLevel 2");
    // Needed even when the offset number stays the same, because mdiMode decides between the
    // machine's transformations and the view's own.
    UpdateTransformation();
    LogZ("### SetCurrTransLevel 3");
    // In MDI mode the offset values are also reloaded, and these then come from the machine's
    // table instead of the view's offsets.
    if (mdi)
        SetCurrOffsetFromFile(currTrans);
    LogZ("### SetCurrTransLevel 4");
}

void MachineState::SetCurrOffsetFromFile(int index)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    CheckOffsetIndex(index, "SetCurrOffsetFromFile");
    // Selects the transformation first, since the offset, the tool length and the mapping below
    // are all written to activeTrans.
    SetCurrTransNum(index);
    AxisVector v;
    if (index >= 1)
        v = mdiMode ? GetMachineParams().WorkOffset[index - 1] : GetViewWorkOffset(index);
    // #900 and up receive the offset without the tool length, so this runs before the length is
    // added. With a Z offset of -50 and a tool length of 30, #902 reads -50 while the
    // transformation gets -20.
    for (int i = 0; i < NumAxes; i++)
        SetVar(900 + i, v[i]);
    const bool active = this == GetCurrentState();
    LogMessage(LogOffsets, "SetCurrOffsetFromFile G%d act=%d X%1.3f Y%1.3f Z%1.3f", 53 + index,
               active ? 1 : 0, v[0], v[1], v[2]);
    if (index >= 1) {
        if (TestModeBit(MODE_TOOL_LENGTH)) {
            v[2] += toolLength;
            LogMessage(LogOffsets, "  +G43 offset len=%1.3f Z=%1.3f", toolLength, v[2]);
        }
        SetCurrOffsetVec(v);
    }
    // The tool offset applies with G54 to G59 only; selecting G53 turns it off, which also returns
    // the axis limits to their plain values.
    EnableToolOffset(index >= 1);
    LogMessage(LogOffsets, "SetCurrOffsetFromFile trans tag=%d act=%d", activeTrans->GetTag(),
               active ? 1 : 0);
    const bool wanted = index >= 1 && GetOffsetSurfaceMapping(index);
    activeTrans->SetMapping(wanted);
    // The flag follows what the transformation reports, not what was asked for; the log line below
    // shows both, as they can differ.
    SetModalFlag(MODE_SURFACE_MAP, activeTrans->IsMappingActive());
    LogMessage(LogOffsets, "  Mapping mapIsEnable=%d flag=%d", wanted ? 1 : 0,
               activeTrans->IsMappingActive() ? 1 : 0);
}

void MachineState::SetViewWorkOffset(int index, const AxisVector& v)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    if (index < 1 || index > 6)
        return;
    viewOffsets[index - 1] = v;
    // Bit index - 1 marks the offset as set in this view, so G54 is bit 0. modifiedOffsets counts
    // differently: there G54 is bit 1.
    viewOffsetMask |= 1u << (index - 1);
    LogMessage(LogOffsets, "SetViewWorkOffset view=%s G%d X%1.3f Y%1.3f Z%1.3f", Utf8(name), 53 + index,
               v[0], v[1], v[2]);
}

AxisVector MachineState::GetViewWorkOffset(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    if (index < 1 || index > 6)
        return AxisVector();
    if ((viewOffsetMask >> (index - 1)) & 1u)
        return viewOffsets[index - 1];
    // An offset the view has not set itself is read from the machine's table, so later changes to
    // that table still show through.
    return GetMachineParams().WorkOffset[index - 1];
}

void MachineState::SetCurrOffsetVec(const AxisVector& v)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    // G53 has no offset of its own to change: the call is refused and the position stays as it is.
    if (!QV_CHECK_MSG(currTrans > 0, "G53 must not be altered"))
        return;
    LogMessage(LogOffsets, "SetCurrOffsetVec view=%s G%d X%1.3f Y%1.3f Z%1.3f", Utf8(name),
               53 + currTrans, v[0], v[1], v[2]);
    // As in UpdateTransformation, the machine position is held while the offset changes. With a
    // pure offset, machine X 100 and an X offset going from 0 to 20, the workpiece position goes
    // from 100 to 80.
    const AxisVector machinePos = activeTrans->ToMachine(position);
    LogMessage(LogOffsets, "SetCurrOffsetVec currPos= X%1.3f Y%1.3f Z%1.3f", position[0],
               position[1], position[2]);
    activeTrans->SetOffset(v);
    position = activeTrans->ToWorkpiece(machinePos);
    LogMessage(LogOffsets, "SetCurrOffsetVec newPos= X%1.3f Y%1.3f Z%1.3f", position[0],
               position[1], position[2]);
    if (this == GetCurrentState()) {
        LogMessage(LogOffsets, "SetCurrOffsetVec ###ActToolLen=%1.3f", toolLength);
        LogMessage(LogOffsets, "SetCurrOffsetVec ###OffsetZ=%1.3f", activeTrans->GetTotalOffset()[2]);
    }
}

void MachineState::SetCurrOffsetGlobal(AxisVector v)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    SetCurrOffsetVec(v);
    if (currTrans > 0) {
        // The caller's vector includes the tool length while that mode is on. The transformation
        // has taken it as it is; the variables get it without the length, as SetCurrOffsetFromFile
        // writes them.
        if (TestModeBit(MODE_TOOL_LENGTH))
            v[2] -= toolLength;
        // Bit currTrans, not currTrans - 1: G54 sets bit 1, and bit 0 stays unused because G53
        // does not get here.
        modifiedOffsets |= 1u << currTrans;
        for (int i = 0; i < NumAxes; i++)
            SetVar(900 + i, v[i]);
    }
    LogMessage(LogOffsets, "SetCurrOffsetGlobal G%d X%1.3f Y%1.3f Z%1.3f", 53 + currTrans, v[0],
               v[1], v[2]);
}

double MachineState::GetCurrAxisOffset(int axis) const
{
    QV_CHECK_MSG(!TransformationIsActive(), "!TransformationIsActive ()");
    if (axis < 0 || axis >= NumAxes)
        return 0.0;
    return activeTrans->GetTotalOffset()[axis];
}

void MachineState::UpdateOffset()
{
    LogMessage(LogOffsets, "MachineState::UpdateOffset()");
    SetCurrOffsetFromFile(currTrans);
}

void MachineState::PutCurrOffsetToFile()
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    LogMessage(LogOffsets, "PutCurrOffsetToFile G%d", 53 + currTrans);
    MachineParams& mp = GetMachineParams();
    if (currTrans != 0) {
        AxisVector v = activeTrans->GetTotalOffset();
        // Undoes the addition made in SetCurrOffsetFromFile: a total Z of -20 with a tool length
        // of 30 is stored as -50. Without this the length would be added again at each save and
        // reload.
        if (TestModeBit(MODE_TOOL_LENGTH))
            v[2] -= toolLength;
        mp.WorkOffset[currTrans - 1] = v;
        SaveStateToVarFile();
    }
    // The parameter table is written in G53 too, although no offset is taken over from the view
    // then.
    mp.WriteOffsets(ParameterTableFile);
    ParameterTableFile.Write();
}

void MachineState::SetSurfaceMapping(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    LogMessage(LogOffsets, "SetSurfaceMapping G%d on=%d", 53 + currTrans, on ? 1 : 0);
    // Records the setting for the selected offset; SetCurrOffsetFromFile reads it back and applies
    // it to the transformation. In G53 there is nothing to record.
    if (currTrans > 0)
        SetOffsetSurfaceMapping(currTrans, on);
}

// -------------------------------------------------------------- tools

void MachineState::SetCurrTool(int tool, int place, double length)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    LogMessage(LogOffsets, "SetCurrTool view=%s T=%d", Utf8(name), tool);
    toolNumber.store(tool);
    toolPlace = place;
    toolLength = length;
    // Comes after toolLength is set, because reloading the offset adds the new length when the
    // tool length mode is on.
    UpdateOffset();
}

void MachineState::UpdateToolOffset()
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    ToolRecord rec;
    // If the lookup fails, the previous tool offset and its enable state are kept.
    if (!GetToolTable().GetTool(rec, GetToolNumber(), toolPlace))
        return;
    SetToolOffset(rec.offset, rec.altZaxis);
    EnableToolOffset(currTrans > 0);
}

void MachineState::EnableToolOffset(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    toolOffsetEnabled = on;
    LogMessage(LogOffsets, "EnableToolOffset ena=%d", on ? 1 : 0);
}

void MachineState::SetToolOffset(const Point3& offset, int kind)
{
    std::lock_guard<std::recursive_mutex> lock(MachineContentLock());
    toolOffset = offset;
    // Axis 2 means that Z is its own alternative, which turns the swaps below into no-ops. It
    // remains for a kind outside 1 to 3 and for an axis name that the configuration does not map
    // to a valid channel.
    altZAxis = 2;
    if (kind >= 1 && kind <= 3) {
        // Axis names: 7 U, 8 V, 9 W.
        const int axis = GetAxisConfig().AxisOfName(6 + kind);
        if (axis >= 0 && axis < NumAxes)
            altZAxis = axis;
    }
}

void MachineState::SwapAltZAxis(AxisVector& v) const
{
    if (!toolOffsetEnabled)
        return;
    // The exchange is its own inverse, so a second call restores the vector as long as the tool
    // offset state has not changed.
    std::swap(v[2], v[altZAxis]);
}

void MachineState::ToAltZAxis(AxisVector& v) const
{
    if (!toolOffsetEnabled)
        return;
    // The offset belongs to X, Y and Z as programmed, so it is taken off before the exchange. With
    // a Z offset of 5 and alternative axis 4, Z 20 becomes 15 and then moves to axis 4.
    for (int i = 0; i < 3; i++)
        v[i] -= toolOffset[i];
    std::swap(v[2], v[altZAxis]);
}

void MachineState::FromAltZAxis(AxisVector& v) const
{
    if (!toolOffsetEnabled)
        return;
    // Exact reverse of ToAltZAxis: exchange first, then add the offset. The 15 on axis 4 returns
    // to Z and becomes 20 again.
    std::swap(v[2], v[altZAxis]);
    for (int i = 0; i < 3; i++)
        v[i] += toolOffset[i];
}

// ------------------------------------------------------------- limits

namespace {
// The axis whose limits `axis` reads: Z and the alternative Z axis exchange
// theirs while the tool offset is in force.
int LimitAxis(int axis, bool enabled, int altZ)
{
    if (!enabled)
        return axis;
    if (axis == 2)
        return altZ;
    if (axis == altZ)
        return 2;
    return axis;
}
} // namespace

double MachineState::GetAxisMin(int axis) const
{
    if (axis < 0 || axis >= NumAxes)
        return 0.0;
    // The offset goes by the axis asked for, the limits by the exchanged one, which matches
    // FromAltZAxis. With a Z offset of 5, alternative axis 4 and limits of -100 to 0 on that axis,
    // Z may run from -95 to 5, while axis 4 gets Z's limits without an offset.
    const double e = (toolOffsetEnabled && axis <= 2) ? toolOffset[axis] : 0.0;
    return GetMachineParams().Axis[LimitAxis(axis, toolOffsetEnabled, altZAxis)].MinPosition + e;
}

double MachineState::GetAxisMax(int axis) const
{
    if (axis < 0 || axis >= NumAxes)
        return 0.0;
    const double e = (toolOffsetEnabled && axis <= 2) ? toolOffset[axis] : 0.0;
    return GetMachineParams().Axis[LimitAxis(axis, toolOffsetEnabled, altZAxis)].MaxPosition + e;
}

void MachineState::ClampToAxisLimits(int axis, double& value) const
{
    FitToLimits(GetAxisMin(axis), &value, GetAxisMax(axis));
}

double MachineState::GetSafeZ() const
{
    // SafeZLevel counts from the workpiece zero but the limits are machine values, so the level is
    // shifted by the Z offset, clamped and shifted back. With an offset of -50, a level of 60 and
    // an upper limit of 0, machine Z 10 is cut to 0 and the result is 50.
    const double z0 = activeTrans->GetTotalOffset()[2];
    double m = z0 + GetMachineParams().SafeZLevel;
    ClampToAxisLimits(2, m);
    return m - z0;
}

// -------------------------------------------------------- modal flags

void MachineState::SetModalFlag(int bit, bool on)
{
    if (bit < 0 || bit > 31)
        return;
    const uint32_t mask = 1u << bit;
    // Other threads may change other bits of the same word. When the exchange fails, w is reloaded
    // with the current word and the new value is formed from that, so no concurrent change is
    // lost.
    uint32_t w = modeWord.load(std::memory_order_relaxed);
    while (!modeWord.compare_exchange_weak(w, on ? (w | mask) : (w & ~mask),
                                           std::memory_order_relaxed)) {
    }
}

void MachineState::ClearModalFlag(int bit)
{
    if (bit == MODE_SURFACE_MAP)
        LogMessage(LogOffsets, "Clear L49!!!");
    SetModalFlag(bit, false);
}

// ------------------------------------------------------- variable file

void MachineState::SaveStateToVarFile()
{
    LogMessage(LogOffsets, "SaveStateToVarFile G%d T%d", 53 + currTrans, GetToolNumber());
    const AxisVector& g92 = GetMachineParams().WorkOffset[OffsetG92];
    for (int i = 0; i < NumAxes; i++)
        SetVar(910 + i, g92[i]);
    SaveChangedVars();
}

void MachineState::StoreStateVars()
{
    // The variables are set first because SaveStateToVarFile ends by saving the changed ones.
    SetVar(909, currTrans);
    SetVar(920, GetToolNumber());
    SetVar(921, toolPlace);
    SaveStateToVarFile();
}

int MachineState::ToolVarAsInt(double v)
{
    // Range test before the cast, since converting a double that does not fit an int is undefined.
    // The bounds are open because the cast truncates: 2147483647.9 still gives 2147483647. A NaN
    // fails both comparisons and gives 0.
    return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
}

void MachineState::LoadStateFromVarFile()
{
    MachineParams& mp = GetMachineParams();
    const AxisConfig& ac = GetAxisConfig();
    for (int i = 0; i < NumAxes; i++)
        if (ac.IsAxisEnabled(i))
            mp.WorkOffset[OffsetG92][i] = GetVar(910 + i);
    // Reports a stored value that ends up as tool 0 without being 0 itself, be it out of range or
    // a fraction such as 0.5.
    for (int var : {920, 921})
        if (ToolVarAsInt(GetVar(var)) == 0 && GetVar(var) != 0)
            LogMessage(LOG_OFFSETS | 1, "LoadStateFromVarFile #%d=%g is no tool number: none taken", var,
                       GetVar(var));
    toolNumber.store(ToolVarAsInt(GetVar(920)));
    toolPlace = ToolVarAsInt(GetVar(921));
    // Has to be known before SetCurrOffsetFromFile below, which adds it to the Z offset when the
    // tool length mode is on.
    toolLength = GetVar(925);
    const double stored = GetVar(909);
    int n = static_cast<int>(stored);
    if (!(stored >= 0 && stored <= 6)) {
        SetVar(909, 0);
        n = 0;
    }
    SetCurrOffsetFromFile(n);
    // Follows the offset selection because it enables the tool offset only when currTrans is above
    // 0.
    UpdateToolOffset();
    SetAxisVar('T', GetToolNumber());
    LogMessage(LOG_OFFSETS | 3, "LoadStateFromVarFile G%d T%d", 53 + n, GetToolNumber());
}

// ------------------------------------------------------ global views

std::recursive_mutex& MachineContentLock()
{
    // Recursive because the methods call each other while holding it: SetCurrOffsetFromFile calls
    // SetCurrTransNum, which calls UpdateTransformation. As a function-local static it exists from
    // the first call on, even during static initialization.
    static std::recursive_mutex lock;
    return lock;
}

MachineState& RealState()
{
    static MachineState real("Real", true);
    return real;
}

namespace {
// Parameter exports carry the shared variables of the real machine's view.
Parameters& ExportedVariables() { return RealState(); }
// The comma expression performs the registration during static initialization. It passes the
// function, not the object, so this line does not itself construct the real machine's state.
const bool s_paraVariablesView = (SetParaVariablesView(&ExportedVariables), true);
} // namespace

MachineState& SimState()
{
    static MachineState sim("Sim", true);
    return sim;
}

namespace {
std::atomic<MachineState*> g_currentState{nullptr};
} // namespace

MachineState* GetCurrentState()
{
    MachineState* s = g_currentState.load(std::memory_order_acquire);
    // Until a view is set, or after null is set, the real machine's view is the current one, so
    // callers get a valid pointer in either case. The pointer is not owned.
    return s ? s : &RealState();
}

void SetCurrentState(MachineState* state) { g_currentState.store(state, std::memory_order_release); }

// ------------------------------------------------- spindle timer, tool flag

namespace {

std::atomic<bool> g_tangentialTool{false};

// The spindle timer counts while #928 of the current view is set.
bool SpindleTimerCounting() { return GetCurrentState()->GetVar(928) != 0.0; }
const bool s_spindleTimerGate = (SetSpindleTimerGate(&SpindleTimerCounting), true);
} // namespace

void SetTangentialTool(bool on) { g_tangentialTool.store(on); }
bool IsTangentialTool() { return g_tangentialTool.load(); }

void LogZ(const char* label)
{
    constexpr int level = LOG_ALWAYS | 4;
    AxisVector machinePos;
    // Without a machine interface the position keeps its initial value, and the logged Z is
    // computed from that.
    if (BackEnd* be = currentBackEnd.load(std::memory_order_acquire))
        be->GetActualPosition(machinePos);
    // Logs the current view, which need not be the one whose method is calling.
    MachineState* state = GetCurrentState();
    StateLock lock(*state);
    const AxisVector wp = state->GetActiveTransformation()->ToWorkpiece(machinePos);
    LogMessage(level, "LogZ %s %f", label, wp[2]);
    LogMessage(level, "LogZ ###OffsetZ=%1.3f", state->GetActiveTransformation()->GetTotalOffset()[2]);
}

void FollowCoolantOutput(MachineState& state, int signal, bool on)
{
    // Only signals 7 and 8 have a mode bit here; any other output number leaves the state
    // unchanged.
    if (signal == 7)
        state.SetModalFlag(MODE_COOLANT_M7, on);
    else if (signal == 8)
        state.SetModalFlag(MODE_COOLANT_M8, on);
}
