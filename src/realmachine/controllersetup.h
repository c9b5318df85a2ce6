// The controller set-up of the real machine: opening the module list and
// finding the main controller and the handset, reading what the main
// controller is (product, position words, Modbus, buffer size), the output
// routing of the start-up (PWM pin and period, charge pump, the product's
// own records) through PinRouting, and the torch height control words.
//
// The part owns what it learnt of the controller (ControllerInfo).  The
// owner gives it the port, the link, the I/O mapping, the axis assignment
// and the output stage (the counts of Z), answers the ControllerSetupHost
// calls, and passes the parameters in force as a Settings value.
//
// Units: THC limits in machine units in, controller counts out; velocity
// and acceleration of Z in counts per second (squared); voltages in volts
// before the controller's divider.
//
// Threads: the thread that connects the machine (its worker is idle
// meanwhile) and, for the THC words, the worker; every host call comes on
// the calling thread.
#pragma once
#include <cstdint>

#include "machine/machineparams.h"
#include "realmachine/pinrouting.h"

class AxisConfig;
class ControllerPort;
class IoMapping;
class IoModuleBase;
class OutputStage;
struct ControllerLink;

// What the main controller reported at connect.
struct ControllerInfo {
    int product = 0;           // PRODUCT_* of its firmware
    int channels = 4;          // position words read back and sent
    bool modbus = false;       // it runs the Modbus batch
    int bufferHighWater = 400; // positions kept in its buffer at most
};

// What the set-up asks of the machine; every call comes on the thread that
// called the set-up (the connecting thread, or the worker for the THC words).
class ControllerSetupHost {
public:
    virtual ~ControllerSetupHost() = default;
    // The link failed: report it and close it.
    virtual void HandleDriverError() = 0;
    // A buffered output through the output command path.
    virtual void SetOutputDirect(int signal, bool on) = 0;
    // The PWM duty straight to the controller, numbered in the stream.
    virtual void SendPwmDuty(double percent) = 0;
};

class ControllerSetup {
public:
    // The parameters the set-up works with, given by its owner.
    struct Settings {
        bool invertPwm = false;
        double pwmFrequency = 0; // kHz
        double thcGain = 0;
        double thcDivider = 0; // 0: none
        double thcDeadband = 0;
        AxisParams z; // resolution, velocity, acceleration, direction of Z
        // From the machine's and the general parameters in force.
        static Settings FromParameters();
    };

    // The modules found by OpenModules.
    struct Modules {
        uint32_t handle = 0;            // the main controller's (0: none open)
        IoModuleBase* main = nullptr;   // its module
        IoModuleBase* handset = nullptr;
    };

    // The torch height control as the machine wants it.
    struct Thc {
        bool on = false;
        bool automatic = false;   // the controller keeps the voltage it finds
        bool takeVoltage = false; // off: the voltage the controller held is read back
        double nominalVolt = 0;
        double zMin = 0, zMax = 0; // travel of Z under control
    };

    // All references outlive the part.
    ControllerSetup(ControllerPort& port, ControllerLink& link, IoMapping& io, const AxisConfig& axes,
                    const OutputStage& output, ControllerSetupHost& host);

    // Opens the module list; the handset's signals are assigned when there
    // is one.
    Modules OpenModules();
    // Reads the main controller's description into Info(); false when the
    // link failed (handled).
    bool ReadDescription();
    const ControllerInfo& Info() const { return m_info; }
    // The output routing of the start-up for the controller of Info(); false
    // when a send failed (the last failure is handled).
    bool RouteOutputs(const Settings& settings);
    // The THC words; true when the voltage the controller held was read
    // back into `voltage`.
    bool SendThc(const Thc& thc, const Settings& settings, double& voltage);

private:
    PinRouting Routing();

    ControllerPort& m_port;
    ControllerLink& m_link;
    IoMapping& m_io;
    const AxisConfig& m_axes;
    const OutputStage& m_output;
    ControllerSetupHost& m_host;
    ControllerInfo m_info;
};
