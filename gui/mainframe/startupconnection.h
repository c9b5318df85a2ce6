// The machine connection loop of the start-up and of the hardware menu: it
// opens the configured controller modules and, when that fails, lets the
// operator retry, choose demo mode or open the hardware selection, until a
// controller answers or no hardware is configured any more.  The general
// parameter "DemoMode" carries the result: bit 0 run simulated, bit 1
// controller hardware configured.
//
// Plain logic without windows: every question and every module operation is
// a call on ConnectionSteps.  GUI thread only (the steps show dialogs).
#pragma once

// The operator's answer in "Hardware problem".
enum class HardwareAnswer { OpenDialog, Retry, DemoMode };

// Results of the network adapter check.
enum : int {
    NetworkUsable = 2,   // adapters usable (or no adapter error pending)
    NetworkDemoMode = 8, // the operator chose demo mode
    NetworkQuit = 16     // the operator chose to quit; the window is closing
};

class ConnectionSteps {
public:
    virtual ~ConnectionSteps() = default;
    // Opens the configured modules: the main module's product code (2..9),
    // 1 for a firmware older than required, 0 when it cannot be opened.
    virtual int OpenModules() = 0;
    // One of NetworkUsable, NetworkDemoMode, NetworkQuit.
    virtual int CheckNetworkAdapter() = 0;
    // "Hardware problem": Open dialog, Retry or Demo mode.
    virtual HardwareAnswer AskHardwareProblem() = 0;
    // The hardware selection (may change "DemoMode").
    virtual void OpenHardwareDialog() = 0;
    // Closes and forgets every module.
    virtual void ForgetModules() = 0;
};

enum class ConnectionOutcome {
    Hardware, // a controller answered ("DemoMode" bit 1 set)
    NoHardware, // the loop ended with bit 1 clear (demo or nothing configured)
    Quit        // the operator chose to quit in the network check
};

// Runs the loop on `demoMode` (changed in place).  `interactive` false opens
// the hardware selection first (the hardware menu).
ConnectionOutcome RunConnectionLoop(int& demoMode, bool interactive, ConnectionSteps& steps);

// What the main window's connection ended in.
enum class StartupConnectResult { RealMachine, DemoMode, Quit };
