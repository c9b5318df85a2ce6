// The pool of state-change records, the change queues and the application
// of one command word to a machine state.
#include <cstdint>
#include <mutex>

#include "config/errors.h"
#include "config/logging.h"
#include "motion/machinestate.h"
#include "motion/motionassert.h"

namespace {

constexpr int LogPool = LOG_TRACE | 7; // one line per record: very verbose
constexpr int LogTrace = LOG_TRACE | 5;
constexpr int LogTraj = LOG_TRAJECTORY | 5;
constexpr int LogIo = LOG_INOUT | 5;

// For log text only; where unsigned long is narrower than a pointer, the upper bits are dropped.
unsigned long Addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// The fixed pool.  One recursive lock guards the free list and the links of
// every StateChangeList (Clear and ExecuteAll dispose while they hold it).
struct Pool {
    std::recursive_mutex lock;
    StateChange records[StateChange::PoolSize];
    StateChange* firstNew = nullptr;
    // Falls with each GetNew, even a failed one, and is not raised by Dispose; only Link resets
    // it. It serves the log, while freeRecords is the real number of free records.
    int countdown = StateChange::PoolSize;
    int freeRecords = StateChange::PoolSize;
    // Numbers the records as they are handed out, so that one use of a record can be followed
    // through the log. Link leaves it running.
    int serial = 0;

    Pool() { Link(); }

    // Links every record not in use into the free list, in array order.
    void Link()
    {
        // Rebuilt from nothing, so calling it again does not link a record twice. Used records are
        // skipped because their next pointer may belong to a change list.
        firstNew = nullptr;
        freeRecords = 0;
        StateChange** tail = &firstNew;
        for (StateChange& r : records) {
            if (r.isUsed)
                continue;
            r.next = nullptr;
            *tail = &r;
            // tail points at the link to be filled next, so the first record needs no special
            // case.
            tail = &r.next;
            ++freeRecords;
        }
        countdown = StateChange::PoolSize;
    }

    int CountFree() const
    {
        // Walks the whole free list, so the caller must hold the lock. Callers that only need the
        // number use freeRecords.
        int n = 0;
        for (const StateChange* r = firstNew; r; r = r->next)
            n++;
        return n;
    }
};

Pool& ThePool()
{
    // Built on first use, so static objects of other files can already use the pool while the
    // program starts.
    static Pool pool;
    return pool;
}

const char* Utf8(const wxString& s) { return s.utf8_str(); }

void Flag(MachineState& s, int bit, bool on) { s.SetModalFlag(bit, on); }

} // namespace

// ------------------------------------------------------------------ record

StateChange::StateChange()
{
    command.number = -1;
    command.value = 0.0;
    command.value2 = 0.0;
}

void StateChange::Init()
{
    // Rebuilds the free list but does not take back records in use; these return through Dispose.
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> lock(pool.lock);
    pool.Link();
    LogMessage(LogTrace, "StateChange::Init() %d", StateChange::PoolSize);
}

int StateChange::CountFree()
{
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> lock(pool.lock);
    return pool.CountFree();
}

int StateChange::FreeRecords()
{
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> lock(pool.lock);
    return pool.freeRecords;
}

StateChange* StateChange::GetNew()
{
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> lock(pool.lock);
    StateChange* r = pool.firstNew;
    if (!r) {
        pool.countdown--;
        LogMessage(LOG_ALWAYS | 1, "StateChange firstNew==0 %d free: %d count=%d", pool.countdown,
                   0, pool.serial);
        LogMessage(LOG_ALWAYS | 1, "StateChange heap exhausted");
        // Callers use the record at once: stop the run instead of handing out
        // nothing.
        throw Error_t(ERR_STATECHANGE_POOL);
    }
    // Walking the free list costs up to 10000 steps: only for the log.
    if (IsLogEnabled(LogPool))
        LogMessage(LogPool, "StateChange::GetNew() %d free: %d count=%d", pool.countdown,
                   pool.CountFree(), pool.serial);
    // The log line above is written before the counters change, so it shows the pool as it was
    // before this record was taken.
    pool.countdown--;
    pool.freeRecords--;
    // The record is taken off the front, where Dispose also puts returned records, so the one
    // disposed last is reused first.
    pool.firstNew = r->next;
    r->isUsed = true;
    r->command.code = 0;
    r->next = nullptr;
    r->serial = pool.serial++;
    return r;
}

StateChange* StateChange::Clone(const NcCommand& cmd)
{
    // Copies the command only. For G2 and G3 the caller also has to fill in start, which Execute
    // passes on as the arc's start point.
    StateChange* r = GetNew();
    r->command = cmd;
    return r;
}

StateChange* StateChange::New(char code, double value)
{
    StateChange* r = GetNew();
    r->command.code = code;
    r->command.value = value;
    return r;
}

void StateChange::Dispose()
{
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> lock(pool.lock);
    // A second Dispose has no effect. Without this test the record would be linked into the free
    // list twice and handed out to two users.
    if (!isUsed)
        return;
    LogMessage(LogPool, "StateChange::Dispose() t=%d", serial);
    command.code = 0;
    isUsed = false;
    // This overwrites the record's link, so a record must be taken out of its change list before
    // it is disposed. Clear and ExecuteAll do that.
    next = pool.firstNew;
    pool.firstNew = this;
    pool.freeRecords++;
}

void StateChange::Execute(MachineState& state)
{
    // Held for the whole record, so the arc start and the command that belongs to it are applied
    // as one step for others who take this lock.
    StateLock lock(state);
    const bool real = &state == &RealState();
    if (real)
        LogMessage(LogTrace, "StateChange::Execute (actState) t=%d code=%c num=%d arg=%f", serial,
                   command.code ? command.code : ' ', command.number, command.value);
    else
        LogMessage(LogTrace, "StateChange::Execute (%lx) t=%d code=%c num=%d arg=%f", Addr(&state),
                   serial, command.code ? command.code : ' ', command.number, command.value);
    if (real && command.code == '#' && command.number == 920)
        LogMessage(LogTrace, "StateChange #920 !!!");
    if (command.code == 'G' && (command.number == 2 || command.number == 3)) {
        LogMessage(LogTraj, "StateChange::Execute G2/G3!!! target=%s start=(%f,%f,%f)",
                   Utf8(state.GetName()), start[0], start[1], start[2]);
        // Set before the command itself is applied below, so the start point is in place when the
        // G variable changes to 2 or 3.
        state.SetArcStart(Point3(start[0], start[1], start[2]));
    }
    if (command.code == 'b') {
        LogMessage(LogTrace, "SetBacklashOffset signs=%x", static_cast<unsigned>(command.number));
        // For code 'b' the number is a set of sign bits, not a word number, hence the cast to
        // unsigned.
        state.SetBacklashSigns(static_cast<uint32_t>(command.number));
    } else {
        ExecuteStateChange(state, command);
    }
}

// -------------------------------------------------------------------- list

StateChangeList::~StateChangeList() { Clear(); }

void StateChangeList::Add(StateChange* record)
{
    LogMessage(LogPool, "StateChange::Add list=%lx t=%d code=%c num=%d arg=%f", Addr(this),
               record ? record->serial : -1,
               record && record->command.code ? record->command.code : ' ',
               record ? record->command.number : 0, record ? record->command.value : 0.0);
    std::lock_guard<std::recursive_mutex> lock(ThePool().lock);
    // A record inside a list has a next pointer and is refused by that. The last record has none,
    // so it is compared with tail; linking it again would make it point to itself. A refused
    // record is neither linked nor disposed and stays with the caller.
    if (!QV_CHECK_MSG(record && record->next == nullptr && record->isUsed && record != tail,
                      "StateChangeList add error"))
        return;
    if (tail)
        tail->next = record;
    else
        head = record;
    tail = record;
}

void StateChangeList::Transfer(StateChangeList& from)
{
    // Appending a list to itself would close it into a ring and then drop its head.
    if (&from == this)
        return;
    std::lock_guard<std::recursive_mutex> lock(ThePool().lock);
    if (!from.head)
        return;
    LogMessage(LogPool, "StateChange::Transfer %d..%d from=%lx to=%lx", from.head->serial,
               from.tail->serial, Addr(&from), Addr(this));
    // Moves the whole chain by its ends, whatever its length. The order is kept: a list 1, 2 that
    // receives 3, 4 becomes 1, 2, 3, 4.
    if (tail)
        tail->next = from.head;
    else
        head = from.head;
    tail = from.tail;
    from.head = from.tail = nullptr;
}

void StateChangeList::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(ThePool().lock);
    StateChange* r = head;
    head = tail = nullptr;
    while (r) {
        // Read before Dispose, which reuses the link for the free list.
        StateChange* next = r->next;
        r->next = nullptr;
        r->Dispose();
        r = next;
    }
}

bool StateChangeList::ExecuteAll(MachineState& state)
{
    // The pool lock is taken before Execute takes the state lock. Code that needs both has to keep
    // this order, or two threads can block each other.
    std::lock_guard<std::recursive_mutex> lock(ThePool().lock);
    bool anyG = false;
    while (StateChange* r = head) {
        // The record is unlinked before it runs. If Execute throws, the list still holds just the
        // records that have not run yet.
        head = r->next;
        // Without this, tail would keep pointing to a record about to be disposed, and the next
        // Add would link to it.
        if (!head)
            tail = nullptr;
        r->next = nullptr;
        anyG = anyG || r->command.code == 'G';
        try {
            r->Execute(state);
        } catch (...) {
            // The failing record is already out of the list, so nobody else would give it back to
            // the pool.
            r->Dispose();
            throw;
        }
        r->Dispose();
    }
    return anyG;
}

bool StateChangeList::IsEmpty() const
{
    std::lock_guard<std::recursive_mutex> lock(ThePool().lock);
    return head == nullptr;
}

int StateChangeList::Count() const
{
    std::lock_guard<std::recursive_mutex> lock(ThePool().lock);
    // Counts by walking the list, so the cost grows with its length; IsEmpty only looks at the
    // head.
    int n = 0;
    for (const StateChange* r = head; r; r = r->next)
        n++;
    return n;
}

// ---------------------------------------------------------------- execute

void ExecuteStateChange(MachineState& state, const NcCommand& cmd)
{
    // StateChange::Execute already holds this lock when it calls here, so StateLock has to allow
    // nesting on one thread.
    StateLock lock(state);
    const bool flag = cmd.flag;
    const double value = cmd.value;
    switch (cmd.code) {
    case '#':
        state.SetVarByWord('#', cmd.number, value);
        if (cmd.number >= 901 && cmd.number <= 950)
            LogMessage(LogTrace, "ExecuteStateChange target=%s #=%d val=%f", Utf8(state.GetName()),
                       cmd.number, value);
        break;

    case 'G': {
        const int g = cmd.number;
        if (g == -1 || g == 2 || g == 3) {
            // With number -1 the G code is in value; for arcs it is the number itself. Number -1
            // with value 1 stores 1, number 3 stores 3. No mode flag changes on this path.
            const double gv = g == -1 ? value : static_cast<double>(g);
            LogMessage(LogTraj, "ExecuteStateChange target=%s %lX G=%d a=%f",
                       Utf8(state.GetName()), static_cast<unsigned long>(state.GetModeWord()), g, gv);
            state.SetAxisVar('G', gv);
            break;
        }
        switch (g) {
        case 20:
            Flag(state, MODE_INCH, flag);
            break;
        case 43:
            Flag(state, MODE_TOOL_LENGTH, flag);
            // Called after the flag is set, so that it works with the new setting.
            state.UpdateOffset();
            break;
        case 51:
            Flag(state, MODE_SCALING, flag);
            break;
        case 53: case 54: case 55: case 56: case 57: case 58: case 59:
            // Maps 53 to index 0, 54 to 1 and so on up to 59, which gives 6.
            state.SetCurrOffsetFromFile(g - 53);
            break;
        case 62:
            Flag(state, MODE_CONTINUOUS, flag);
            break;
        case 68:
            Flag(state, MODE_ROTATION, flag);
            break;
        case 69:
            state.SetCurrTransLevel(flag, false);
            return; // nothing else
        case 91:
            Flag(state, MODE_INCREMENTAL, flag);
            break;
        default:
            // A G number without a case changes no mode, but it does replace the stored G value by
            // -1.
            state.SetAxisVar('G', -1);
            return;
        }
        // Stores value, not cmd.number, so the sender has to fill in both. Number 20 with flag
        // false and value 21 clears MODE_INCH and stores 21.
        state.SetAxisVar('G', value);
        break;
    }

    case 'L':
        if (cmd.number == 49) {
            const int n = state.GetCurrTransNum();
            Transformation* t = state.GetActiveTransformation();
            // Mapping can be switched on only while the current transformation number is 1 to 6;
            // otherwise it is switched off even if the flag is set.
            t->SetMapping(flag && n >= 1 && n <= 6);
            // The result is read back from the transformation, so the mode flag and the state
            // follow what is really active and not what was asked for.
            const bool mapped = t->IsMappingActive();
            Flag(state, MODE_SURFACE_MAP, mapped);
            state.SetSurfaceMapping(mapped);
            state.SetOffsetsModified();
        }
        break;

    case 'M':
        LogMessage(LogIo, "Execute MCode %d", cmd.number);
        switch (cmd.number) {
        case 3:
            // The two direction flags exclude each other, so each of M3 and M4 clears the other's
            // flag.
            Flag(state, MODE_SPINDLE_CW, true);
            Flag(state, MODE_SPINDLE_CCW, false);
            break;
        case 4:
            Flag(state, MODE_SPINDLE_CCW, true);
            Flag(state, MODE_SPINDLE_CW, false);
            break;
        case 5:
            Flag(state, MODE_SPINDLE_CW, false);
            Flag(state, MODE_SPINDLE_CCW, false);
            break;
        case 7:
            // M7 and M8 are independent and can both be on; M9 clears both.
            Flag(state, MODE_COOLANT_M7, true);
            break;
        case 8:
            Flag(state, MODE_COOLANT_M8, true);
            break;
        case 9:
            Flag(state, MODE_COOLANT_M7, false);
            Flag(state, MODE_COOLANT_M8, false);
            break;
        case 14:
            Flag(state, MODE_PEN_DOWN, true);
            break;
        case 15:
            Flag(state, MODE_PEN_DOWN, false);
            break;
        case 6:
        case 66:
            // The tool data comes from variables 920, 921 and 925, not from the command. Changes
            // to them must therefore be queued ahead of the M6 or M66 record.
            state.SetCurrTool(MachineState::ToolVarAsInt(state.GetVar(920)),
                              MachineState::ToolVarAsInt(state.GetVar(921)), state.GetVar(925));
            state.UpdateToolOffset();
            break;
        case 50:
            Flag(state, MODE_FEED_LOCK, flag);
            break;
        case 51:
            Flag(state, MODE_SPINDLE_LOCK, flag);
            break;
        case 53:
            Flag(state, MODE_DEFERRED_STOP, flag);
            break;
        default:
            break;
        }
        break;

    case 'P':
        // Numbers 0 to 9 go to variables 56 to 65, so P3 is variable 59. A negative number means
        // the plain P word, and numbers above 9 are ignored.
        if (cmd.number >= 0 && cmd.number <= 9)
            state.SetVar(56 + cmd.number, value);
        else if (cmd.number < 0)
            state.SetAxisVar('P', value);
        break;

    case 'T':
        state.SetAxisVar('T', value);
        LogMessage(LogTrace, "ExecuteStateChange target=%s T=%f", Utf8(state.GetName()), value);
        break;

    case 'b':
        // Backlash directions (queued by the real machine): never a variable.
        state.SetBacklashSigns(static_cast<uint32_t>(cmd.number));
        break;

    default:
        // Any other letter is stored as the variable of that name.
        state.SetAxisVar(cmd.code, value);
        break;
    }
}
