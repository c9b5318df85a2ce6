/*
 * Keeps the numbered variables of a machine program and moves them between memory and the
 * parameter files. Numbers below MinGlobal are plain local values of a view; the higher ones are
 * fetched from VariableTableFile on first read, tracked by process-wide flags under one lock, and
 * reach the disk through SaveChangedVars or SaveVars. #929 is special: reading it asks the spindle
 * timer, so saving and loading carry its value across separately. The number of live views is
 * counted, and the last one to go closes the parameter files.
 */
#include "config/parameters.h"

#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <wx/intl.h>
#include <wx/thread.h>

#include "config/formatting.h"
#include "config/language.h"
#include "config/linkedlist.h"
#include "config/logging.h"
#include "config/messages.h"

namespace {

constexpr int NumShared = Parameters::NumVars - Parameters::MinGlobal;

// A set `defined` bit means m_values is current and the file needn't be asked; a set `changed` bit
// means SaveChangedVars still has to pass the value on. Bit 0 stands for variable MinGlobal.
struct SharedState {
    std::recursive_mutex lock;
    std::bitset<NumShared> defined;
    std::bitset<NumShared> changed;
    int openCount = 0;
};

SharedState& Shared()
{
    // Built on first use, at the latest inside a Parameters constructor, so it also outlives views
    // with static storage.
    static SharedState s;
    return s;
}

// The local variables #0..#99 belong to their view and are used by one
// thread at a time; they take no lock.  Each access is one atomic word, so a
// view read from another thread (the machine's state, copied by an
// interpreter) never sees half a value.
static_assert(std::atomic_ref<double>::required_alignment <= alignof(double));

inline double LoadLocal(const double& v)
{
    // The cast is there because atomic_ref needs a non-const object; nothing is written. Relaxed
    // order keeps each value whole but promises nothing between two variables: a reader may see a
    // new #2 beside an old #1.
    return std::atomic_ref<double>(const_cast<double&>(v)).load(std::memory_order_relaxed);
}

inline void StoreLocal(double& v, double value)
{
    std::atomic_ref<double>(v).store(value, std::memory_order_relaxed);
}

unsigned long ViewId(const void* view)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(view));
}

// The variable file could not be saved: a box on the GUI thread, the
// message list elsewhere (a worker thread may not open windows).
std::atomic<int> g_quietWriteReports{0};

void ReportWriteFailure(const ParaFile& file)
{
    // The file and the system's reason, so that the operator can act.
    const wxString what = TranslateAnyThread("Could not write Parameterfile.") + "\n" + file.GetName() + ": " +
                          file.GetWriteError();
    LogMessage(0x16, "#PARAMETERS Parameterfile could not be written: %s",
               static_cast<const char*>((file.GetName() + ": " + file.GetWriteError()).utf8_str()));
    // Checked after logging, so a silenced failure still leaves its log line.
    if (g_quietWriteReports.load() > 0)
        return;
    if (wxThread::IsMain())
        ShowMessageBox(what, _("System error!"), wxOK | wxCENTRE);
    else
        Print(TranslateAnyThread("System error!") + " " + what);
}

} // namespace

// A counter rather than a flag, so these objects may nest or overlap; while one lives, reports
// from all threads are silenced.
QuietVariableWriteReports::QuietVariableWriteReports() { ++g_quietWriteReports; }
QuietVariableWriteReports::~QuietVariableWriteReports() { --g_quietWriteReports; }

// 'A' gives 30, 'X' 53 and 'Z' 55; 'z' gets 66, just past the P words at 56..65. The letter isn't
// checked, so callers must pass only 'A'..'Z' or 'z'.
int VarIndexOfAxisLetter(char letter)
{
    if (letter == 'z')
        return 66;
    return (letter - 'A') + 30;
}

int VarIndexOfWord(char word, int number)
{
    if (word == 'P')
        return (number >= 0 && number <= 9) ? 56 + number : -1;
    // 30..99 is refused because letter and P words have slots there: #53 would otherwise reach the
    // slot of 'X'.
    if (word == '#')
        return ((number >= 0 && number <= 29) || (number >= 100 && number <= 999)) ? number : -1;
    return -1;
}

Parameters::Parameters()
{
    for (double& v : m_values)
        v = 0.0;
    // Slot 36 belongs to 'G' (30 + 6); it starts at -1 because 0 is itself a valid G number.
    m_values[36] = -1.0;
    std::lock_guard<std::recursive_mutex> g(Shared().lock);
    ++Shared().openCount;
}

// Delegating to the default constructor counts the new view, which its destructor will count down
// again.
Parameters::Parameters(const Parameters& other) : Parameters()
{
    CopyVars(other, 0, MinGlobal);
}

Parameters& Parameters::operator=(const Parameters& other)
{
    if (this != &other)
        CopyVars(other, 0, MinGlobal);
    return *this;
}

Parameters::~Parameters()
{
    int count;
    {
        std::lock_guard<std::recursive_mutex> g(Shared().lock);
        // The count is taken under the lock and used after it, so logging and closing the files
        // don't hold up other threads.
        count = --Shared().openCount;
    }
    LogMessage(0x16, "#PARAMETERS OpenCount on Close is %d.", count);
    if (count == 0) {
        LogMessage(0x16, "#PARAMETERS Last Close, OpenCount is 0");
        CloseParameterFiles();
    }
}

int Parameters::GetOpenCount()
{
    std::lock_guard<std::recursive_mutex> g(Shared().lock);
    return Shared().openCount;
}

double Parameters::GetVar(int n) const
{
    if (n < 0 || n >= NumVars)
        return 0.0;
    if (n < MinGlobal)
        return LoadLocal(m_values[n]);
    if (n == 929)
        return GetSpindleTimer(); // outside the lock: the timer reads #928
    SharedState& s = Shared();
    double result;
    {
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (s.defined.test(n - MinGlobal)) {
            result = m_values[n];
        } else {
            // First read since start or LoadVars: a missing entry counts as 0, and the bit is set
            // either way, so the file is searched only once per variable.
            wxString text;
            result = VariableTableFile.GetEntry(VarKey(n), text) ? ParseDouble(text) : 0.0;
            const_cast<Parameters*>(this)->m_values[n] = result;
            s.defined.set(n - MinGlobal);
        }
    }
    if (n >= 901 && n <= 950)
        LogMessage(0x26, "GetVar view=%lX #=%d val=%f", ViewId(this), n, result);
    return result;
}

void Parameters::SetVar(int n, double value)
{
    if (n < 0 || n >= NumVars)
        return;
    if (n < MinGlobal) {
        StoreLocal(m_values[n], value);
        return;
    }
    {
        SharedState& s = Shared();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        m_values[n] = value;
        s.defined.set(n - MinGlobal);
        s.changed.set(n - MinGlobal);
    }
    if (n >= 901 && n <= 950)
        LogMessage(0x24, "SetVar view=%lX #=%d val=%f", ViewId(this), n, value);
}

// `start`..`end` (end excluded) selects local variables only; those from MinGlobal up are copied
// whatever the range, even an empty one. The shared flags stay as they are.
void Parameters::CopyVars(const Parameters& other, int start, int end)
{
    if (!(start >= 0 && start <= end && end <= MinGlobal)) {
        ReportAssertFailure(__FILE__, __LINE__, "CopyVars", "start >= 0 && start <= end && end <= MinGlobal", "");
        return;
    }
    std::lock_guard<std::recursive_mutex> g(Shared().lock);
    for (int i = start; i < end; ++i)
        StoreLocal(m_values[i], LoadLocal(other.m_values[i]));
    for (int i = MinGlobal; i < NumVars; ++i)
        m_values[i] = other.m_values[i];
}

void Parameters::SaveChangedVars()
{
    if (GetVar(928) != 0.0) {
        const double t = GetSpindleTimer();
        double stored;
        {
            std::lock_guard<std::recursive_mutex> g(Shared().lock);
            // Read directly, since GetVar(929) would return the timer again and the comparison
            // would never find a difference. SetVar then marks #929 as changed for the loop below.
            stored = m_values[929];
        }
        if (t != stored || std::isnan(t) || std::isnan(stored))
            SetVar(929, t);
    }
    bool any = false;
    {
        SharedState& s = Shared();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        // Shared lock first, then the file's, the same order as in GetVar, where GetEntry locks
        // the file inside the shared lock. Taking them the other way round could deadlock.
        auto fileLock = VariableTableFile.Lock();
        for (int n = MinGlobal; n < NumVars; ++n) {
            if (s.changed.test(n - MinGlobal)) {
                VariableTableFile.SetEntry(VarKey(n), FormatFileDouble(m_values[n]));
                any = true;
            }
        }
        // Cleared also when the write fails: the entries stay in the dirty
        // buffer and reach the disk with the next successful write.
        s.changed.reset();
    }
    // Writing and reporting come after both locks are released, so a slow disk or an open message
    // box doesn't block variable access.
    if (any && !VariableTableFile.Write())
        ReportWriteFailure(VariableTableFile);
}

void Parameters::SaveVars(ParaFile& target)
{
    {
        SharedState& s = Shared();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        auto fileLock = target.Lock();
        // Variables neither read, set nor loaded so far have no `defined` bit and are left out.
        for (int n = MinGlobal; n < NumVars; ++n)
            if (s.defined.test(n - MinGlobal))
                target.SetEntry(VarKey(n), FormatFileDouble(m_values[n]));
    }
    // This writes VariableTableFile; if `target` is another file, its new entries are only in its
    // buffer until it is written itself.
    if (!VariableTableFile.Write())
        ReportWriteFailure(VariableTableFile);
    ParaFile::SyncFile();
}

void Parameters::LoadVars(ParaFile& source)
{
    const bool fromVariableFile = &source == &VariableTableFile;
    const bool startupDone = IsParaFileStartupDone();
    bool timerFound = false;
    double timer = 0.0;
    {
        SharedState& s = Shared();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        auto fileLock = source.Lock();
        // Changes not yet saved are dropped. Loaded values get only the `defined` bit, so
        // SaveChangedVars doesn't write them, while SaveVars does.
        s.changed.reset();
        s.defined.reset();
        wxString text;
        for (int n = MinGlobal; n < NumVars; ++n) {
            // With the `defined` bit cleared above, the next GetVar fetches a skipped variable
            // from VariableTableFile.
            if (!fromVariableFile && startupDone && n >= 900 && n <= 950)
                continue; // keeps the value saved in the variable file
            if (source.GetEntry(VarKey(n), text)) {
                m_values[n] = ParseDouble(text);
                s.defined.set(n - MinGlobal);
                if (n == 929) {
                    timerFound = true;
                    timer = m_values[n];
                }
            } else {
                // The bit stays clear, so a variable missing from an import is looked up in
                // VariableTableFile on its next read.
                m_values[n] = 0.0;
            }
        }
    }
    // The timer is what GetVar(929) reports, so the loaded value must be handed to it; without an
    // entry, or when #929 was skipped, it is left alone.
    if (timerFound)
        SetSpindleTimer(timer);
}

void Parameters::SetStartupDone()
{
    SetParaFileStartupDone(true);
}
