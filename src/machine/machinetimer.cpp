/*
 * Counts the machine's busy seconds and travelled distance and tells when lubrication or
 * maintenance is due. Tick drives it: its first call loads the stored counters, later ones add
 * seconds and save about every 21 counted seconds. The check methods do not load anything
 * themselves, so they need a Tick before them to see stored values. The run timer is held twice,
 * in the storage file and in the machine-wide store, and RestoreRunTimer reconciles both copies
 * during loading.
 */
#include "machine/machinetimer.h"

#include "config/logging.h"
#include "config/configfiles.h"
#include "machine/generalparams.h"

#include <wx/intl.h>

#include <chrono>
#include <cmath>
#include <limits>

// Nothing is read here; the first Tick does that. The storage object stays the caller's and must
// outlive the timer.
MachineTimer::MachineTimer(Clock clock, ParaFile* storage) : m_clock(std::move(clock)), m_storage(storage) {}

ParaFile& MachineTimer::File() const { return m_storage ? *m_storage : StorageFile; }

int MachineTimer::Now() const
{
    // A default-constructed std::function tests false, which selects the system clock below.
    if (m_clock)
        return static_cast<int>(m_clock());
    using namespace std::chrono;
    return static_cast<int>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

void MachineTimer::Tick(bool running)
{
    if (!loaded)
        Load();
    // A second counts only when this tick and the one before were both busy, so five busy ticks in
    // a row add four seconds.
    if (wasRunning && running) {
        runTimer += 1;
        userRunTimer += 1;
        saveCounter += 1;
    }
    // The 21st counted second triggers the save. The two values are put into the file object
    // before StoreRunTimer because that call ends with the Write and SyncFile that cover them too.
    if (saveCounter > 20) {
        ParaFile& f = File();
        f.WriteDouble("RunTime", userRunTimer);
        f.WriteDouble("TravelDistance", travel);
        StoreRunTimer(static_cast<int>(runTimer));
        saveCounter = 0;
    }
    wasRunning = running;
}

namespace {

// Reads counter `name` into `value`; a value that is no finite number counts
// as missing (the field keeps its 0) and is logged, so that no damaged
// counter switches a lubrication or maintenance check off for good.
bool ReadCounter(ParaFile& f, const char* name, double* value)
{
    double v = 0;
    if (!f.ReadDouble(name, &v))
        return false;
    if (!std::isfinite(v)) {
        LogMessage(LOG_ALWAYS | 2, "storage: %s is no finite number and counts as missing", name);
        return false;
    }
    *value = v;
    return true;
}

} // namespace

void MachineTimer::Load()
{
    ParaFile& f = File();
    ReadCounter(f, "TravelDistance", &travel);
    ReadCounter(f, "LastLubeRunTime", &lastLubeRunTime);
    ReadCounter(f, "LastLubeAbsTime", &lastLubeAbsTime);
    ReadCounter(f, "LastMaintRunTime", &lastMaintRunTime);
    ReadCounter(f, "LastMaintAbsTime", &lastMaintAbsTime);
    if (!ReadCounter(f, "RunTime", &userRunTimer)) {
        // The missing key is created with 0 and written at once.
        ClearUserRunTimer();
        f.Write();
        ParaFile::SyncFile();
    }
    runTimer = RestoreRunTimer();
    // Zero means neither copy gave a usable count. The user timer then seeds both copies, which is
    // why RunTime has to be read before this point.
    if (runTimer == 0) {
        StoreRunTimer(static_cast<int>(userRunTimer));
        runTimer = userRunTimer;
        LogMessage(0x12, "Runtimer newly initialised");
    }
    loaded = true;
}

// Limits of 0 switch off their own test, and the comparisons are strict: with LubeOpMins 60,
// lubrication falls due after more than 3600 busy seconds. A due result restarts all intervals
// through ClearLubeTimer, so the caller gets true once per interval and must act on it then.
bool MachineTimer::CheckLubeRequired()
{
    const GeneralParams& gp = GetGeneralParams();
    bool due = false;
    const double now = Now();
    if (firstLubeCheck) {
        // A lubrication dated after the clock, or after the run timer's own
        // reading (a run timer restarted from the user timer), would hold
        // its interval off for that long: it counts as due.
        due = lastLubeAbsTime > now || lastLubeRunTime > runTimer;
        // Only the first check after the start measures the operating interval against the clock
        // as well. With LubeOpMins 60, a machine last lubricated two hours ago is due at once,
        // however little it ran since.
        if (gp.LubeOpMins > 0)
            due |= now - lastLubeAbsTime > gp.LubeOpMins * 60;
        firstLubeCheck = false;
    }
    if (gp.LubeOpMins > 0)
        due |= runTimer - lastLubeRunTime > gp.LubeOpMins * 60;
    if (gp.LubeTotMins > 0)
        due |= now - lastLubeAbsTime > gp.LubeTotMins * 60;
    if (gp.LubeDistM > 0)
        due |= travel > gp.LubeDistM * 1000;
    LogMessage(0x16, "CheckLubeRequired travel=%f", travel);
    if (due)
        ClearLubeTimer();
    return due;
}

void MachineTimer::ClearLubeTimer()
{
    lastLubeRunTime = runTimer;
    lastLubeAbsTime = Now();
    travel = 0;
    ParaFile& f = File();
    f.WriteDouble("LastLubeRunTime", lastLubeRunTime);
    f.WriteDouble("LastLubeAbsTime", lastLubeAbsTime);
    LogMessage(0x13, "Lubrication timer cleared");
    // Any value above 20 makes the next Tick save, even an idle one. That Tick also stores the
    // zeroed travel, which is not written here.
    saveCounter = 100;
}

// Unlike the lubrication check this resets nothing: it keeps returning true until
// ClearMaintenanceTimer is called. Each call also saves the travel.
bool MachineTimer::CheckMaintenance()
{
    const GeneralParams& gp = GetGeneralParams();
    bool required = false;
    if (gp.MaintOpHours > 0)
        required |= HoursSinceMaintenance() > gp.MaintOpHours;
    if (gp.MaintTotDays > 0)
        required |= DaysSinceMaintenance() > gp.MaintTotDays;
    ParaFile& f = File();
    f.WriteDouble("TravelDistance", travel);
    f.Write();
    LogMessage(0x13, "Maintenance timer check, required=%d", required ? 1 : 0);
    return required;
}

double MachineTimer::HoursSinceMaintenance() const { return (runTimer - lastMaintRunTime) / 3600; }

// The stored time is a double, so fractions of a day survive the division. Without a stored
// maintenance the subtrahend is 0 and the days run from 1970.
double MachineTimer::DaysSinceMaintenance() const { return (Now() - lastMaintAbsTime) / 86400; }

// Meant for use after CheckMaintenance returned true: when the hours limit is not exceeded, the
// days text is returned without testing that limit again.
wxString MachineTimer::GetMaintenanceText() const
{
    const GeneralParams& gp = GetGeneralParams();
    const double hours = HoursSinceMaintenance();
    if (gp.MaintOpHours > 0 && hours > gp.MaintOpHours)
        return wxString::Format(wxGetTranslation("The machine has been operated for more than %d hours\n"
                                                 "since the last maintenance. Please schedule a machine\n"
                                                 "maintenance as soon as possible."),
                                static_cast<int>(std::floor(hours + 0.5)));
    // Adding 0.5 before floor rounds to the nearest whole number: 100.4 gives 100, 100.5 gives
    // 101.
    return wxString::Format(wxGetTranslation("The last maintenance was more than %d days ago\n"
                                             "Please schedule a machine maintenance as soon\n"
                                             "as possible."),
                            static_cast<int>(std::floor(DaysSinceMaintenance() + 0.5)));
}

void MachineTimer::ClearMaintenanceTimer()
{
    lastMaintRunTime = runTimer;
    lastMaintAbsTime = Now();
    ParaFile& f = File();
    f.WriteDouble("LastMaintRunTime", lastMaintRunTime);
    f.WriteDouble("LastMaintAbsTime", lastMaintAbsTime);
    f.WriteDouble("TravelDistance", travel);
    LogMessage(0x13, "Maintenance timer cleared");
    f.Write();
}

wxString MachineTimer::GetRunTimeText() const { return FormatTime(static_cast<int>(runTimer)); }

wxString MachineTimer::GetUserRunTimeText() const { return FormatTime(static_cast<int>(userRunTimer)); }

// Resets the user's counter only; the machine run timer goes on. The zero reaches the file object
// here, and the caller or the next periodic save has to write it out.
void MachineTimer::ClearUserRunTimer()
{
    userRunTimer = 0;
    File().WriteDouble("RunTime", 0.0);
    LogMessage(0x12, "User Runtimer cleared");
}

// 93784 seconds give "001-02:03:04" plus two trailing blanks. Above 999 days the first field
// simply widens, which ParseTime tolerates because it locates the dash.
wxString MachineTimer::FormatTime(int seconds)
{
    if (seconds == 0)
        return "000-00:00:00  ";
    int days = seconds / 86400;
    int hours = seconds % 86400 / 3600;
    int minutes = seconds % 3600 / 60;
    int secs = seconds % 60;
    return wxString::Format("%03d-%02d:%02d:%02d  ", days, hours, minutes, secs);
}

int MachineTimer::ParseTime(const wxString& text)
{
    int dash = text.Find('-');
    if (dash == wxNOT_FOUND)
        return 0;
    long days = 0;
    if (!text.Left(dash).ToLong(&days))
        days = 0;
    // Offsets count from the dash: hours at 1, minutes at 4, seconds at 7. A field that does not
    // parse counts as 0.
    auto field = [&](int offset) {
        long v = 0;
        if (!text.Mid(dash + offset, 2).ToLong(&v))
            v = 0;
        return static_cast<long long>(v);
    };
    // A total no int holds (or below zero) is no count this program wrote:
    // it is taken as missing, as a damaged text is.
    if (days < 0 || days > std::numeric_limits<int>::max() / 86400 + 1)
        return 0;
    const long long total = days * 86400LL + field(1) * 3600 + field(4) * 60 + field(7);
    if (total < 0 || total > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(total);
}

// Both copies receive the same scrambled text, so the next start finds them equal.
void MachineTimer::StoreRunTimer(int seconds)
{
    const wxString scrambled = Encrypt(FormatTime(seconds));
    WriteRunTimer(scrambled);
    ParaFile& f = File();
    f.WriteText("SysHiRooT", scrambled);
    f.Write();
    ParaFile::SyncFile();
}

int MachineTimer::RestoreRunTimer()
{
    wxString stored;
    File().ReadText("SysHiRooT", &stored);
    const wxString storedText = Decrypt(stored);
    // An undecodable copy counts as 0 and therefore loses against any positive count in the other.
    const int storedSecs = storedText.Contains("Error") ? 0 : ParseTime(storedText);

    wxString reg;
    ReadRunTimer(reg);
    const wxString regText = Decrypt(reg);
    const int regSecs = regText.Contains("Error") ? 0 : ParseTime(regText);

    if (storedSecs == regSecs)
        return storedSecs;
    // The smaller copy is overwritten from the larger: with 7200 in the file and 3600 in the
    // store, the store is set to 7200 and 7200 is returned.
    if (storedSecs > regSecs) {
        WriteRunTimer(Encrypt(FormatTime(storedSecs)));
        LogMessage(0x12, "Warning: Restore RunTimer 1");
        return storedSecs;
    }
    // Only the file object is updated here; the text goes to disk with the next Write.
    File().WriteText("SysHiRooT", Encrypt(regText));
    LogMessage(0x12, "Warning: Restore RunTimer 2");
    return regSecs;
}
