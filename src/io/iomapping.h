// The I/O mapping: logical machine signals bound to module pins, logic
// nets and Modbus register bits, the module list and the stop conditions.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <wx/string.h>

#include "io/iomodules.h"
#include "io/iopins.h"
#include "io/namecache.h"

class ParaFile;
class AxisConfig;
class ControllerPort;
struct ModuleDescription;

constexpr int IO_SIGNAL_COUNT = 2048;

inline bool IsUserSignal(int n) { return n >= 100; }
// Home switches and measurement probes (inputs 4, 9 and 30..38).
bool IsHomeOrProbeInput(int number);
wxString GetOutputSignalText(const OutputSignal& signal);

// The six handset direction button names (index = signal number - 72).
const std::array<wxString, 6>& HandwheelButtonNames();

// Module texts built from a driver description.
wxString FormatModuleId(const ModuleDescription& description);
wxString ProductFamilyName(const ModuleDescription& description);
bool IsNetKarvo2V142(const ModuleDescription& description);
bool HasModuleList(ParaFile& file);

// Signal table, module list and stored assignments.  Every operation takes
// the table's lock; code that keeps signal or module pointers across calls
// (the real machine's I/O poll, the dialogs) holds `Lock()` meanwhile.
// Lock order: logic array, then I/O mapping, then the Modbus table.
class IoMapping {
public:
    IoMapping();
    virtual ~IoMapping();
    IoMapping(const IoMapping&) = delete;
    IoMapping& operator=(const IoMapping&) = delete;

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_mutex); }
    // Held by every sender of output records (a pin, a module's whole word)
    // from the change of the image it sends, or the read of it, until the
    // link has taken the records, which may wait for room: the records of
    // two changes leave in the order of the changes, whichever thread makes
    // them (the machine's worker, the window's switch-off at an emergency
    // stop).  Taken before the mapping's lock.
    std::unique_lock<std::mutex> SendLock() const { return std::unique_lock(m_sendMutex); }

    // --- signal table ---
    InputSignal* GetInputSignal(int i) const;
    OutputSignal* GetOutputSignal(int i) const;
    bool IsInputAssigned(int i) const;
    bool IsOutputAssigned(int i) const;
    bool InputsSharePin(int a, int b) const;
    int FindFreeInput() const;
    int FindFreeOutput() const;
    IoModuleBase* FindModuleOfPin(int n) const;

    bool AssignInput(int i, const IoPin& pin, bool invert, const wxString& name);
    bool AssignInputPin(int i, int pinNumber, bool invert, const wxString& name);
    bool AssignAnalogInput(int i, const IoPin& pin, double minVal, double maxVal, int minReg, int maxReg,
                           const wxString& name);
    void ReleaseInput(int i);
    bool AssignOutput(int i, const IoPin& pin, const wxString& name);
    bool AssignOutputPin(int i, int pinNumber, const wxString& name);
    bool AssignAnalogOutput(int i, const IoPin& pin, double minVal, double maxVal, int minReg, int maxReg,
                            const wxString& name);
    void RemoveOutputPin(int i, const IoPin& pin);
    void ReleaseOutputPin(const IoPin& pin);
    void ReleaseOutput(int i);
    void InitSignals();
    void ClearSignals();

    bool NextSignal(InputSignal*& signal) const;
    bool NextOutputPinSlot(OutputSignal*& signal, IoPin*& pin, int& slot) const;
    bool NextOutputPin(OutputSignal*& signal, IoPin*& pin) const;

    wxString GetSignalText(const InputSignal& signal, const AxisConfig* axes) const;

    // Logical value of input i as the machine reads it (false when missing).
    bool ReadInput(int i) const;
    double ReadAnalogInput(int i) const;

    // --- handset ---
    ZilmoModule* FindZilmoModule() const;
    bool AssignZilmoSignals();

    // --- mapping file ---
    void ReadMapping(ParaFile& file);
    void WriteToFile(ParaFile& file, bool withModules);
    void WriteSignal(ParaFile& file, int n, bool isOutput, const Signal& signal, const IoPin& pin,
                     bool invert);
    const std::vector<BackupSignal>& GetStoredInputs() const { return m_storedInputs; }
    const std::vector<BackupSignal>& GetStoredOutputs() const { return m_storedOutputs; }

    // --- module list ---
    IoModule* GetMainModule() const;
    IoModule* GetNextModule(const IoModule* entry) const;
    IoModule* GetModule(int index) const;
    int GetModuleCount() const;
    int FindModuleIndex(const MacAddress& mac) const;
    void AddModule(IoModule* entry);
    void ReadModules(ParaFile& file);
    int CheckModulesOpen();
    // What the main module's address answered with in the last
    // CheckModulesOpen when that was a kind of module the program does not
    // know (product, hardware and firmware version), once; empty otherwise.
    wxString TakeUnknownAnswer();
    void CloseModules();
    void ClearModules();
    // Handle of the main module when it is open, else 0.
    uint32_t GetMainHandle() const;

    wxString GetModuleName(const ModuleDescription& description) const;
    void SetModuleName(const ModuleDescription& description, const wxString& alias);
    wxString GetModuleText(const ModuleDescription& description) const;
    NameCache& GetNameCache() { return m_names; }

    // --- outputs and Modbus schedule ---
    // Switches the module outputs off (and, after a stop, keeps those whose
    // SafetyLevel says so), outputs on Modbus registers included.
    void AllOutputsOff(bool all);
    void CompileModbusSchedule();

    // --- controller link ---
    // The port of module search, open and close, stop conditions, all
    // outputs off and the Modbus batch: the driver's port unless another
    // is set (the real machine sets the port it was given; nullptr goes
    // back to the driver).  Any thread; the pointer is atomic.
    void SetControllerPort(ControllerPort* port);
    ControllerPort& GetControllerPort() const;

private:
    static bool InRange(int i) { return i >= 0 && i < IO_SIGNAL_COUNT; }
    // A pin that can take the signal: its module exists (then in `module`)
    // or its register exists in the right direction.
    bool CheckPin(const IoPin& pin, bool output, IoModuleBase*& module) const;
    void ReadInputEntry(ParaFile& file, int j);
    void ReadOutputEntry(ParaFile& file, int k);
    static void ReportMappingError(const wxString& text);
    static void StoreControllerAddress(const wxString& mac);

    mutable std::recursive_mutex m_mutex;
    mutable std::mutex m_sendMutex; // SendLock(); guards no member, orders the sends
    wxString m_unknownAnswer; // TakeUnknownAnswer; guarded by m_mutex
    // Before the modules, which close themselves through it.
    std::atomic<ControllerPort*> m_port{nullptr};
    std::vector<std::unique_ptr<IoModule>> m_modules; // guarded by m_mutex
    // The tables below are guarded by m_mutex (see Lock()).
    std::array<std::unique_ptr<InputSignal>, IO_SIGNAL_COUNT> m_inputs;
    std::array<std::unique_ptr<OutputSignal>, IO_SIGNAL_COUNT> m_outputs;
    int32_t m_nextFreePin = 0;
    std::vector<BackupSignal> m_storedInputs;
    std::vector<BackupSignal> m_storedOutputs;
    NameCache m_names;
};

// The one I/O mapping of the program.
IoMapping& GetIoMapping();

// Sets or clears the bit of an output pin on a Modbus register: the register
// is written with the next Modbus exchange.  False when the pin's register is
// not in the Modbus table.  Takes the Modbus table's lock (after the
// mapping's, when the caller holds that).
bool SwitchModbusOutputPin(const IoPin& pin, bool on);

// Inputs that stop motion when they leave their allowed level: masks for
// the main controller (sent to it) and for extension modules (watched by
// the PC in the I/O poll).
class StopConditions {
public:
    StopConditions();
    StopConditions(int signal, bool eStop, int level);
    StopConditions(int signal1, int signal2, bool eStop, int level1, int level2);
    ~StopConditions();

    void Reset();
    int FindModule(const IoModuleBase* module) const;
    int AddModule(IoModuleBase* module);
    void SetSignalCondition(int signal, bool eStop, int level);
    void ClearSignalCondition(int signal);
    // 0 nothing fires, 1 a stop input fires, 2 an e-stop input fires.
    int CheckStopInputs(bool readExtensions);
    void SetStopCondition();
    static void ClearStopCondition();

    int GetModuleCount() const { return int(m_modules.size()); }
    uint32_t GetSelectMask(int k) const { return m_select[k]; }
    uint32_t GetEStopMask(int k) const { return m_eStopSelect[k]; }
    uint32_t GetStateMask(int k) const { return m_state[k]; }
    IoModuleBase* GetModule(int k) const { return m_modules[k]; }

private:
    IoModuleBase* m_main = nullptr; // the main module when the set was built
    std::vector<uint32_t> m_select;
    std::vector<uint32_t> m_eStopSelect;
    std::vector<uint32_t> m_state;
    std::vector<IoModuleBase*> m_modules;
};

// The set that the PC watches itself, or none.  Use the two functions below:
// a set cleared or destroyed stops being active before it goes away.
StopConditions* GetActiveStopConditions();
// Runs CheckStopInputs(true) on the active set under its guard; 0 when none.
int CheckActiveStopConditions();
