// General machine parameters: the machine-wide settings of
// "ParameterTable.txt" that are not per axis.
//
// Threads: changed on the GUI thread, read by the machine workers too; a
// setting the GUI thread switches while a worker runs is a SharedSetting.
// The others are changed only while no machine runs (the settings commands
// are refused then).
#pragma once
#include "config/coordinates.h"

#include <wx/string.h>

#include <atomic>

class ParaFile;

// A setting that the GUI thread switches while a machine worker reads it:
// each read and write is one atomic access; a copy of the parameters takes
// the value it has then.
class SharedSetting {
public:
    SharedSetting(int value = 0) : m_value(value) {}
    SharedSetting(const SharedSetting& other) : m_value(other.m_value.load()) {}
    SharedSetting& operator=(const SharedSetting& other)
    {
        m_value.store(other.m_value.load());
        return *this;
    }
    SharedSetting& operator=(int value)
    {
        m_value.store(value);
        return *this;
    }
    operator int() const { return m_value.load(); }
    // Sets `value` and returns the value before, in one atomic step (a value
    // taken by one thread is not seen by another).
    int Exchange(int value) { return m_value.exchange(value); }

private:
    std::atomic<int> m_value;
};

class GeneralParams {
public:
    GeneralParams() = default;
    ~GeneralParams() = default;

    // Reads every key (the controller address only when asked), then Clamp.
    void Read(ParaFile& file, bool withControllerAddress);
    // Clamp, then writes every key in the file's order; the caller saves
    // the file.
    void Write(ParaFile& file, bool withControllerAddress);
    void Clamp();

    bool IsDemoMode() const { return (DemoMode & 1) != 0; }
    bool HasControllerHardware() const { return (DemoMode & 2) != 0; }
    // The tool cuts wherever it stands as soon as it is on (laser engraver,
    // plasma and waterjet cutters): a stop switches it off whatever
    // SpindleOff says.
    bool ToolCutsWhenOn() const { return MachineType == 1 || MachineType == 5 || MachineType == 6; }
    // The tool goes off at every stop and end of a run whatever SpindleOff
    // says: those that cut as soon as they are on, and the foam cutter's hot
    // wire, which melts what it stands in.
    bool ToolOffAtStop() const { return ToolCutsWhenOn() || MachineType == 4; }

    wxString Language;
    int MachineType = 0;
    wxString MachineDescr;
    double MaxStopAngle = 0;
    double MaxBendAngle = 0;
    double CvAcceler = 0;
    double TrajectTol = 0;
    double CenterTolerance = 0;
    double MinS = 0;
    double MaxS = 0;
    double SpindleDelay = 0;
    double SpindleRamp = 0;
    double MinPwmDuty = 0;
    double MaxPwmDuty = 0;
    double MaxPwmVolt = 0;
    double SCurveTime = 0;
    double SCurveRate = 0;
    double SCurveSpeed = 0;
    double ThcDivider = 0;
    double ThcGain = 0;
    bool ThcUseLimits = false;
    double ThcMinVolt = 0;
    double ThcMaxVolt = 0;
    double ThcDeadband = 0;
    int ThcAutoMode = 0;
    double ThcJogSpeed = 0;
    double CoolantDelay = 0;
    double TanStopAngle = 0;
    double TanSkipAngle = 0;
    double FoamWireLen = 0;
    bool CenterAbs = false;
    bool Multithread = false;
    bool RemoteMode = false;
    bool EnforceSoftLimits = false;
    bool StopOnError = false;
    bool ignoreZPreview = false;
    bool DisplayF = false;
    bool DisplayOvr = false;
    bool DisplayS = false;
    bool DisplayM4 = false;
    bool DisplayM7 = false;
    bool CvAccLimited = false;
    bool InvertPwm = false;
    bool RetractZ = false;
    bool SaveZReset = false;
    bool TreatWasZ = false;
    bool SpindleOff = false;
    bool CoolantOff = false;
    bool StartupOnEsRel = false;
    bool TangentialMode = false;
    int HomeAfterStop = 0;
    int RedundantCircuit = 0;
    bool EnablePermanent = false;
    bool DefaultCv = false;
    bool IgnoreD = false;
    bool DoReplaceF = false;
    bool DoReplaceS = false;
    bool ReplacePerm = false;
    bool LoadLastJob = false;
    int ModalG53 = 0;
    int SafetyDoorMode = 0;
    int WarnHomeMode = 0;
    double BrakeDelay = 0;
    double ReducedSpeed = 0;
    double ReplaceFby = 0;
    double ReplaceSby = 0;
    double DefaultRotDia = 0;
    double DefaultFeed = 0;
    double DefaultRPM = 0;
    double PwmFreq = 0;
    double LaserBias = 0;
    wxString ControllerAdr;
    int DemoMode = 0;
    // The configured tool change mode (0 manual, 1 automatic, 2 ignore);
    // a "change number only" leaves it as it is (NumberOnlyChange).
    int ToolChangeMode = 0;
    // Not stored: 1 while a "change number only" is under way: the next M6
    // that a machine's interpreter runs ignores the tool change (mode 2)
    // and takes this back to 0 (GCodeParser::ExecuteToolChange).  Set by the
    // GUI thread while the machine is idle, just before it sends that M6;
    // taken back by the GUI thread as well once the machine is idle again
    // (should the M6 never have been interpreted).
    SharedSetting NumberOnlyChange = 0;
    bool AlwaysG79 = false;
    bool ToolChangeInt = false;
    wxString MacroDir;
    wxString IconDir;
    wxString WatchFileDir;
    int WatchFileMode = 0;
    int RestoreTransformation = 0;
    bool DisplayInch = false;
    Point3 AtcKeepoutMin;
    Point3 AtcKeepoutMax;
    bool AtcHasKeepout = false;
    int AtcKeepoutMask = 0;
    bool SaveJogSettings = false;
    // Not stored: 0 none, 1 handwheel logic, 3 encoder wheel.  Switched on
    // the GUI thread, read by the machine worker's I/O cycle and jog.
    SharedSetting HandwheelKind = 0;
    double MaintOpHours = 0;
    double MaintTotDays = 0;
    double LubeOpMins = 0;
    double LubeTotMins = 0;
    double LubeDistM = 0;
    double LubePulsSecs = 0;
    wxString MaintPdfName;
    bool MaintDsiplayPdf = false;
    int MistNozzles = 0;
};

// The one global set (built on first use).
GeneralParams& GetGeneralParams();

// The macro and icon folders kept in the general parameters.
namespace Paths {
// The stored folder as an absolute path (relative texts are taken
// relative to the parameter folder).
wxString GetMacroDir();
wxString GetIconDir();
// Stores the folder, relative to the parameter folder where possible.  The
// parameter file is not written.
void SetMacroDir(const wxString& folder);
void SetIconDir(const wxString& folder);
// Folder rights test (folderrights.cpp) of the parameter, macro, user data,
// backup and temporary folders; each failing folder appends its line to
// `report`.  True when all passed.
bool CheckFolderRights(wxString& report);
} // namespace Paths

// Machine types whose tool cuts as soon as it is switched on (1 laser
// engraver, 5 plasma cutter, 6 waterjet cutter): a program switches it off
// over every travel.
inline bool ToolCutsWhenOn(int machineType) { return machineType == 1 || machineType == 5 || machineType == 6; }
