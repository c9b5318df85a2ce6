// The modal state of one view of the machine, and the pooled state changes
// that carry modal changes to the moment the controller executes them.
//
// A MachineState holds where the tool is in workpiece coordinates, the work
// offset (G53..G59) and the transformation in force, the tool with its length
// and offset, the modal flags of the mode word, the current program line and
// the numbered variables (it is a Parameters view).  Two live for the whole
// run, "Real" and "Sim"; the interpreter, the preview rebuild and the real
// machine's planner work on copies.
//
// Threads: the two live views ("Real", "Sim") are changed by a machine's
// worker while the GUI thread shows them: the mode word, the current line and
// the tool number are read and written whole (atomically).  The machine
// content (position, work offset, the transformation in force and its
// offsets, tool length and offset) is guarded by one process-wide lock
// (MachineContentLock), since the views share transformations: a copy in MDI
// mode works on the global work-offset transformations themselves, and every
// own transformation hangs below them.  Each method here that changes
// transformations or offsets takes the lock, on any view; a state change and
// a direct ExecuteStateChange on a live view hold it throughout.  Another
// thread reading a live view's content holds it too (StateLock).  The lock is
// taken before the variables' lock, never the other way round, and never
// held while waiting for another thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <wx/string.h>

#include "config/coordinates.h"
#include "config/parameters.h"
#include "config/spindletimer.h"
#include "config/transformation.h"
#include "motion/frontend.h"

// Mode word bits.
enum ModeBit {
    MODE_SPINDLE_CW = 0,      // M3
    MODE_SPINDLE_CCW = 1,     // M4
    MODE_COOLANT_M7 = 2,
    MODE_COOLANT_M8 = 3,
    MODE_RADIUS_LEFT = 4,     // G41
    MODE_RADIUS_RIGHT = 5,    // G42
    MODE_TOOL_LENGTH = 6,     // G43 (clear: G49)
    MODE_CONTINUOUS = 7,      // G64 (clear: G61)
    MODE_HOMED = 9,           // all axes homed
    MODE_PEN_DOWN = 10,       // M14 (clear: M15)
    MODE_INCH = 11,           // G20 (clear: G21)
    MODE_INCREMENTAL = 12,    // G91 (clear: G90)
    MODE_FEED_LOCK = 15,      // M50: feed override held at 100 %
    MODE_SPINDLE_LOCK = 16,   // M51: spindle override held at 100 %
    MODE_THC_PROGRAM = 17,    // torch height control requested by the program
    MODE_THC_ENABLE = 18,     // torch height control enabled by the operator
    MODE_SURFACE_MAP = 19,    // L49
    MODE_SCALING = 20,        // G51 (clear: G50)
    MODE_ROTATION = 21,       // G68 (clear: G69)
    MODE_DEFERRED_STOP = 22   // M53: stops are held back
};

class MachineState : public Parameters {
public:
    // live: a view shared between threads (RealState, SimState): its readers
    // on another thread hold StateLock.
    explicit MachineState(const wxString& name, bool live = false);
    // A copy named parent's name + suffix (".parser", ".temp").
    MachineState(const MachineState& parent, const wxString& suffix);
    ~MachineState() override;

    // Takes over the machine content of another view; keeps this view's
    // name, line, MDI flag, manual-move check and local variables.
    void Merge(const MachineState& from);
    wxString GetName() const { return name; }
    void SetName(const wxString& n) { name = n; }

    // --- position --------------------------------------------------------
    const AxisVector& GetPosition() const { return position; }
    void SetPosition(const AxisVector& p) { position = p; }
    // The position in machine coordinates through the active transformation.
    AxisVector GetMachinePosition() const { return activeTrans->ToMachine(position); }
    // Sets the position from the machine position `machine` through the
    // active transformation (under the lock on a live view) and returns it.
    AxisVector SetPositionFromMachine(const AxisVector& machine);
    const Point3& GetArcStart() const { return arcStart; }
    void SetArcStart(const Point3& p) { arcStart = p; }

    // --- work offsets and transformations ----------------------------------
    // The work offset 0..6 (0 = G53, 1..6 = G54..G59).  A number outside
    // 0..6 is refused with Error_t ERR_INDEX_RANGE and nothing changes.
    int GetCurrTransNum() const { return currTrans; }
    void SetCurrTransNum(int index);
    // Re-selects the active transformation, keeping the machine position.
    void UpdateTransformation();
    void SetCurrTransLevel(bool mdi, bool reset);
    bool GetMdiMode() const { return mdiMode; }
    // The own transformations lose their elements and hang below the global
    // ones again.
    void ResetTransformations();
    // Selects the work offset `index` with the machine's offset (or this
    // view's own one, see SetViewWorkOffset).
    void SetCurrOffsetFromFile(int index);
    // A work offset 1..6 (G54..G59) that holds for this view only: the
    // preview and the load's check apply a program's G10 so, the machine's
    // offsets and their files stay.  Taken by SetCurrOffsetFromFile while
    // the view works on its own transformations (not in MDI mode); copies
    // and Merge carry it.  A number outside 1..6 is ignored.
    void SetViewWorkOffset(int index, const AxisVector& v);
    // The work offset 1..6 as this view sees it (its own one or the
    // machine's); 0 for any other number.
    AxisVector GetViewWorkOffset(int index) const;
    // v: the wanted total offset (tool length included).  Not on G53.
    void SetCurrOffsetVec(const AxisVector& v);
    void SetCurrOffsetGlobal(AxisVector v);
    double GetCurrAxisOffset(int axis) const;
    void UpdateOffset();
    void PutCurrOffsetToFile();
    void SetSurfaceMapping(bool on);
    bool TransformationIsActive() const { return activeTrans->IsActive(); }
    Transformation* GetActiveTransformation() const { return activeTrans; }
    Transformation& GetOwnTransformation(int i) { return ownTrans[i]; }
    const Transformation& GetOwnTransformation(int i) const { return ownTrans[i]; }
    uint32_t GetModifiedOffsets() const { return modifiedOffsets; }
    void ClearModifiedOffsets()
    {
        modifiedOffsets = 0;
        offsetsModified = false;
    }
    void SetOffsetsModified() { offsetsModified = true; }
    bool AreOffsetsModified() const { return offsetsModified; }

    // --- tools -------------------------------------------------------------
    void SetCurrTool(int tool, int place, double length);
    int GetToolNumber() const { return toolNumber.load(std::memory_order_relaxed); }
    int GetToolPlace() const { return toolPlace; }
    double GetToolLength() const { return toolLength; }
    void UpdateToolOffset();
    void EnableToolOffset(bool on);
    bool IsToolOffsetEnabled() const { return toolOffsetEnabled; }
    // kind: 1 U, 2 V, 3 W takes the part of Z (when the machine has that axis).
    void SetToolOffset(const Point3& offset, int kind);
    const Point3& GetToolOffset() const { return toolOffset; }
    int GetAltZAxis() const { return altZAxis; }
    void ToAltZAxis(AxisVector& v) const;
    void SwapAltZAxis(AxisVector& v) const;
    void FromAltZAxis(AxisVector& v) const;

    // --- limits --------------------------------------------------------------
    double GetAxisMin(int axis) const;
    double GetAxisMax(int axis) const;
    void ClampToAxisLimits(int axis, double& value) const;
    double GetSafeZ() const;

    // --- modal flags, line, manual-move check, backlash ------------------------
    void SetModalFlag(int bit, bool on);
    void ClearModalFlag(int bit);
    bool TestModeBit(int bit) const { return (GetModeWord() >> bit) & 1u; }
    uint32_t GetModeWord() const { return modeWord.load(std::memory_order_relaxed); }
    void SetModeWord(uint32_t word) { modeWord.store(word, std::memory_order_relaxed); }
    int GetCurrentLine() const { return currentLine.load(std::memory_order_relaxed); }
    void SetCurrentLine(int l) { currentLine.store(l, std::memory_order_relaxed); }
    bool GetJogZoneCheck() const { return jogZoneCheck; }
    void SetJogZoneCheck(bool on) { jogZoneCheck = on; }
    bool GetBacklashSign(int axis) const { return (backlashSigns >> axis) & 1u; }
    uint32_t GetBacklashSigns() const { return backlashSigns; }
    void SetBacklashSigns(uint32_t signs) { backlashSigns = signs; }

    // --- persistence in the variable file ---------------------------------------
    void SaveStateToVarFile();
    void StoreStateVars();
    void LoadStateFromVarFile();
    // A tool number or place variable (#920, #921) as an int: its whole
    // part; a value no int holds (a damaged file) is 0, no tool.
    static int ToolVarAsInt(double v);

    MachineState& operator=(const MachineState&) = delete;

    bool IsLive() const { return live; }

private:
    MachineState(const MachineState& parent, const wxString& suffix, const std::unique_lock<std::recursive_mutex>& held);
    const bool live = false;
    AxisVector position;
    Point3 arcStart;
    Transformation* activeTrans;
    std::atomic<uint32_t> modeWord{0};
    int currTrans = 0;
    std::atomic<int> toolNumber{0};
    int toolPlace = 0;
    uint32_t modifiedOffsets = 0;
    double toolLength = 0.0;
    std::atomic<int> currentLine{0};
    uint32_t backlashSigns = 0;
    wxString name;
    bool jogZoneCheck = true;
    bool offsetsModified = false;
    bool mdiMode = true;
    bool toolOffsetEnabled = false;
    Point3 toolOffset;
    int altZAxis = 2;
    Transformation ownTrans[6];
    AxisVector viewOffsets[6];   // SetViewWorkOffset, bit i-1 of viewOffsetMask
    uint32_t viewOffsetMask = 0;

    void CopyOwnTransformations(const MachineState& from);
    static void CheckOffsetIndex(int index, const char* function);
};

// The lock of the views' machine content and of the work-offset
// transformations (recursive: a change calls on into the view).
std::recursive_mutex& MachineContentLock();

// Holds MachineContentLock for a scope while it works on a live view;
// nothing for a working copy, which one thread owns.
class StateLock {
public:
    explicit StateLock(const MachineState& state) : held(state.IsLive())
    {
        if (held)
            MachineContentLock().lock();
    }
    ~StateLock()
    {
        if (held)
            MachineContentLock().unlock();
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    bool held;
};

// The two views that live for the whole run (built on first use, after the
// machine parameters whose global transformations they hang below).
MachineState& RealState();
MachineState& SimState();
// The view the user interface works with: "Real" until it is set otherwise.
MachineState* GetCurrentState();
void SetCurrentState(MachineState* state);

// The program's spindle-on timer (config/spindletimer.h) counts while #928
// of the current view is set.

// The tangential-tool flag of the interpreter's tool selection.
void SetTangentialTool(bool on);
bool IsTangentialTool();

// Diagnostic line: the actual Z of the current machine in workpiece
// coordinates of the current state, always written.
void LogZ(const char* label);

// ---------------------------------------------------------------------------
// State changes

// One modal change from the fixed pool, queued with the controller reference
// at which it takes effect.
class StateChange {
public:
    static constexpr int PoolSize = 10000;

    StateChange();

    // Links the pool's free list anew; once, before any record is taken.
    static void Init();
    // A record from the pool.  An exhausted pool is a system error: it throws
    // Error_t ERR_STATECHANGE_POOL (the run stops cleanly), it never returns
    // no record.
    static StateChange* GetNew();
    static StateChange* Clone(const NcCommand& command);
    // code and value set; the caller sets `number` (the other fields keep
    // what the record held).
    static StateChange* New(char code, double value);
    // Records left in the free list (for tests and diagnostics; walks it).
    static int CountFree();
    // The same, kept as records are taken and given back (constant time).
    static int FreeRecords();

    // Back to the pool; a record not in use is left alone.
    void Dispose();
    // Applies the change to `state`.
    void Execute(MachineState& state);

    NcCommand command;
    AxisVector start; // start point of the arc of 'G' 2 and 'G' 3
    int serial = 0;
    StateChange* next = nullptr;
    bool isUsed = false;
};

// A queue of state changes.  Its links are guarded by the pool lock.  A list
// is never copied.
class StateChangeList {
public:
    StateChangeList() = default;
    virtual ~StateChangeList();

    // The record must be in use and unlinked.
    void Add(StateChange* record);
    // Moves every record of `from` behind this list's tail (constant time).
    void Transfer(StateChangeList& from);
    // Disposes of every record.
    void Clear();
    // Executes and disposes of the records in order; true when one of them
    // had the code 'G'.
    bool ExecuteAll(MachineState& state);
    bool IsEmpty() const;
    int Count() const;
    StateChange* GetHead() const { return head; }

    StateChangeList(const StateChangeList&) = delete;
    StateChangeList& operator=(const StateChangeList&) = delete;

private:
    StateChange* head = nullptr;
    StateChange* tail = nullptr;
};

// Applies one command word to a state.
void ExecuteStateChange(MachineState& state, const NcCommand& command);


// A coolant output switched directly (mist 7, flood 8) changes its mode bit
// too, so the state follows a toggle made during a run.  The machine's
// worker calls it when it switches the output.  Other outputs: nothing.
void FollowCoolantOutput(MachineState& state, int signal, bool on);
