// Operating-hours, lubrication and maintenance counters of the main window,
// kept in "storage.txt"; the machine run timer has a second, scrambled copy
// in the machine-wide store, and at start the larger copy wins.
#pragma once
#include "config/encryptions.h"
#include "platform/storeregistry.h"

#include <wx/string.h>

#include <functional>

class ParaFile;

class MachineTimer : private encryptions, private StoreRegistry {
public:
    // Seconds since 1970 (UTC); the default is the system clock.
    using Clock = std::function<long long()>;

    // `storage` defaults to the global "storage.txt" file object.
    explicit MachineTimer(Clock clock = Clock(), ParaFile* storage = nullptr);
    ~MachineTimer() override = default;

    // The once-a-second step; `running` = the back end reports busy.
    void Tick(bool running);
    void AddTravel(double distance) { travel += distance; }
    bool CheckLubeRequired();
    void ClearLubeTimer();
    bool CheckMaintenance();
    double HoursSinceMaintenance() const;
    double DaysSinceMaintenance() const;
    wxString GetMaintenanceText() const;
    void ClearMaintenanceTimer();
    wxString GetRunTimeText() const;
    wxString GetUserRunTimeText() const;
    void ClearUserRunTimer();

    static wxString FormatTime(int seconds);
    // The seconds of a text of FormatTime; 0 for a text without a count or
    // one whose total no int holds.
    static int ParseTime(const wxString& text);
    void StoreRunTimer(int seconds);
    int RestoreRunTimer();
    int Now() const;

    // Read-only views for the main window's pages and the tests.
    double GetRunTimer() const { return runTimer; }
    double GetUserRunTimer() const { return userRunTimer; }
    double GetTravel() const { return travel; }
    bool IsLoaded() const { return loaded; }

private:
    void Load();
    ParaFile& File() const;

    Clock m_clock;
    ParaFile* m_storage;

    bool wasRunning = false;
    bool loaded = false;
    bool firstLubeCheck = true;
    double runTimer = 0;
    double userRunTimer = 0;
    double travel = 0;
    double lastLubeRunTime = 0;
    double lastMaintRunTime = 0;
    double lastLubeAbsTime = 0;
    double lastMaintAbsTime = 0;
    int saveCounter = 0;
};
