// The I/O cycle of the real machine: each pass reads the controller's
// buffer gauge and status, the actual position (turned back into machine
// coordinates by the output stage) and the input word of every open module,
// then lets the owner's supervisor look at them and runs the soft logic,
// the Modbus batch, the lubrication pulse, the mist nozzles and the
// handset (handwheel counts in, display text out).  It owns what it reads:
// the gauge, status, reference number and position read back, and the
// handwheel values; the owner hands it the link (module handle, position
// channels, driver state), the port and the I/O mapping, and answers the
// IoCycleHost calls.
//
// Units: positions in machine units (mm, degrees for rotary axes), raw
// positions in controller counts; one lubrication count per pass (25 a
// second at the main window's 40 ms poll).
//
// Threads: one thread runs the cycle (the machine's worker, or the one
// thread of a test).  The buffer gauge, status and connection flag are
// atomics read by the operator's thread; the position for other threads is
// a copy under its own lock; the handwheel values from the USB reader
// arrive under the handwheel lock (m_hwMutex), which nothing is taken in.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <wx/string.h>

#include "config/coordinates.h"
#include "realmachine/handsetdisplay.h"
#include "realmachine/lubrication.h"
#include "realmachine/mistnozzles.h"

class ControllerPort;
class IoMapping;
class IoModuleBase;
class LogicSignals;
class OutputStage;

// The machine's link to its main controller: written while the machine
// connects (module, channels) and by every driver call (ok); read and
// written on the thread that drives the machine only.
struct ControllerLink {
    uint32_t module = 0; // the main controller's handle
    int channels = 4;    // position words read back and sent
    bool ok = true;      // the last driver call succeeded
};

// What the cycle asks of its owner; every call comes on the thread that
// runs the cycle.
class IoCycleHost {
public:
    virtual ~IoCycleHost() = default;
    // The supervisor holds the link up (the cycle reads nothing otherwise).
    virtual bool LinkUp() = 0;
    // After a driver call: when the link failed, report it and close it.
    virtual void CheckLink() = 0;
    // The controller has executed the stream up to reference number `ref`:
    // the changes due there take effect (before the position read with it
    // is converted: the backlash directions among them).
    virtual void ReferenceReached(int ref) = 0;
    // The position read back, in machine coordinates.
    virtual void PositionRead(const AxisVector& machinePos) = 0;
    // The controller's gauge, status and main module inputs of this pass,
    // for the safety supervisor.
    virtual void Supervise(int gauge, int status, uint32_t mainInputs) = 0;
    // A handwheel jog runs (the handset is served even without a module).
    virtual bool HandwheelJogActive() = 0;
    // Mist coolant (M7) is on.
    virtual bool MistCoolantOn() = 0;
    // Switches a machine output at once (lubrication, mist nozzles).
    virtual void SwitchOutput(int signal, bool on) = 0;
    // A pass with the link good: output changes the link refused before go
    // out now.
    virtual void ResendRefusedOutputs() = 0;
};

class IoCycle {
public:
    static constexpr int LubeOutput = 19;

    // All references outlive the cycle.  `signals`: what the soft logic
    // reads and writes.
    IoCycle(ControllerPort& port, ControllerLink& link, IoMapping& io, OutputStage& output, IoCycleHost& host,
            LogicSignals& signals);

    // --- the cycle ------------------------------------------------------------
    // One pass; `sync`: synchronise with the modules first.  False when the
    // link is down (nothing read); true when the pass ran, failed or not.
    bool Poll(bool sync);
    // When the last pass began (the epoch before the first one).
    std::chrono::steady_clock::time_point GetLastPass() const { return m_lastPass; }
    // Reads the actual position back (the driver state goes to the link).
    void ReadPosition();
    // Counts a stream record since the last pass; returns the count.
    int CountWithoutPoll() { return ++m_withoutPoll; }

    // --- what was read ----------------------------------------------------------
    int GetBufferLevel() const { return m_bufLevel.load(); }
    // The gauge reported by a position just sent.
    void SetBufferLevel(int gauge) { m_bufLevel = gauge; }
    int GetStatus() const { return m_status.load(); }
    // The bad-link flag of the passes: set by a pass that met a bad link
    // or a failed read, it stays while the link is down, until it is back
    // or given up.
    bool IsConnectionBad() const { return m_connectionBad.load(); }
    // The flag, or the driver's judgement of the main controller's link
    // right now (any thread): the window's notice need not wait for the
    // next pass.
    bool IsLinkReportedBad() const;
    void SetConnectionBad(bool bad) { m_connectionBad = bad; }
    int GetLastReference() const { return m_lastRef; }
    // The stream starts again at reference `ref` with the gauge `gauge`.
    void StreamStarted(int ref, int gauge)
    {
        m_lastRef = ref;
        m_bufLevel = gauge;
    }
    const AxisSteps& GetRawPosition() const { return m_rawPos; }
    // The actual position in machine coordinates (the cycle's thread).
    const AxisVector& GetPosition() const { return m_pos; }
    // The same for any thread.
    void CopyPosition(AxisVector& pos);
    // The machine's position before the first read-back.
    void SetPosition(const AxisVector& pos);

    // --- Modbus -----------------------------------------------------------------
    void SetModbusActive(bool on) { m_modbusActive = on; }
    bool IsModbusActive() const { return m_modbusActive; }

    // --- lubrication and mist nozzles ----------------------------------------
    Lubrication& GetLubrication() { return m_lube; }
    // The nozzle layout of the "MistNozzles" setting.
    void SetMistLayout(int mistNozzles) { m_nozzles.SetLayout(mistNozzles); }
    // The machine moved by `d`: the nozzle towards it on.
    void SelectMistNozzle(const AxisVector& d);
    int GetNozzleOutput() const { return m_nozzles.GetOutput(); }
    double GetNozzleOffset() const { return m_nozzles.GetOffset(); }

    // --- handset and handwheel --------------------------------------------------
    // The handset module found at start-up (null: none).
    void SetHandsetModule(IoModuleBase* module) { m_handsetModule = module; }
    bool HasHandsetModule() const { return m_handsetModule != nullptr; }
    // One reading of the handwheel, taken and handed on whole: count (0),
    // first (1) and second (2) time stamp, and the handset module's further
    // values (3..5: potentiometers and selector).
    struct HandwheelSample {
        int32_t value[6] = {};
    };
    // The last reading (any thread): a count never comes with the time
    // stamps of another reading.
    HandwheelSample GetHandwheelSample() const
    {
        std::lock_guard lock(m_hwMutex);
        return m_hw;
    }
    int GetHandwheelValue(int index) const { return index >= 0 && index < 6 ? GetHandwheelSample().value[index] : 0; }
    // The USB handwheel's reading (its reader thread).
    void SetUsbHandwheel(int count, int timeStamp, int elapsed);
    // Reads the handwheel of the kind in force; on every second pass with a
    // changed text the display is written instead of a plain keep-alive.
    void ServeHandset();
    HandsetDisplay& GetDisplay() { return m_display; }
    // Sends the display text to the handset module when it changed.
    void UpdateDisplay();

private:
    ControllerPort& m_port;
    ControllerLink& m_link;
    IoMapping& m_io;
    OutputStage& m_output;
    IoCycleHost& m_host;
    LogicSignals& m_signals;

    std::atomic<int> m_bufLevel{0};
    std::atomic<int> m_status{0};
    std::atomic<bool> m_connectionBad{false};
    std::atomic<uint32_t> m_watched{0}; // the main controller of the last pass
    int m_lastRef = 0;
    int m_withoutPoll = 0;
    std::chrono::steady_clock::time_point m_lastPass{};
    AxisSteps m_rawPos;
    AxisVector m_pos;
    AxisVector m_posShared; // guarded by m_posMutex
    std::mutex m_posMutex;
    bool m_modbusActive = false;

    Lubrication m_lube;
    MistNozzles m_nozzles;
    HandsetDisplay m_display;

    IoModuleBase* m_handsetModule = nullptr;
    mutable std::mutex m_hwMutex;
    HandwheelSample m_hw;    // guarded by m_hwMutex: the reading in force
    HandwheelSample m_usbHw; // guarded by m_hwMutex: the USB reader's last reading
    int m_usbHwCount = 0;
};
