// What the main window keeps for its periphery: the attached pendant, the
// input suspension count, the input interface the hot keys and pendants
// drive, the tool change wait, the user-macro selection, the I/O list
// labels and the watched folder.  A member of the frame; GUI thread only.
#pragma once
#include "gui/mainframe/quorvane2frame.h"

#include "QuorvRC/usb_handwheel.h"
#include "gui/mainframe/filewatchrule.h"
#include "input/hotkeytarget.h"

#include <wx/fswatcher.h>
#include <wx/string.h>

#include <array>
#include <mutex>

// The frame behind the interface of the hot keys, the handset and the
// pendants: each operation forwards to the frame's own.  GUI thread, except
// GetJogParameters, GetAxisMaxVelocity and GetJogFeedLimit (also the pendants' reader
// threads: there they read the copy that the GUI thread publishes, under
// m_jogLock).
class FrameHotkeyTarget : public HotkeyTarget {
public:
    explicit FrameHotkeyTarget(Quorvane2Frame& frame) : m_frame(frame) {}
    wxEvtHandler* GetHotkeyEventHandler() override;
    void Hotkey_JogStart(int axis, bool positive, int speedSelection, int secondAxis, bool secondPositive) override;
    void Hotkey_JogStop() override;
    bool HandwheelMode(bool on) override;
    void LeaveHandwheelMode() override;
    bool CheckHoming(bool ask) override;
    bool GetJogParameters(double* step, double* speed, int axis, int range) override;
    bool GetAxisMaxVelocity(int axis, double* speed) override;
    void GetJogFeedLimit(double* maxFeed, bool* jogRapid) override;
    void JogSpeedUp() override;
    void JogSpeedDown() override;
    void SelectJogSpeed(int index) override;
    void StepJogSpeed(int index) override;
    void SelectJogStep(int index) override;
    void SetJogStep(double step) override;
    bool IsJogEnabled() override;
    void OnAbortOrFeedHold() override;
    void OnFeedResume() override;
    void ToggleSpindleOrCoolant(int type) override;
    void ToggleStartFromGui() override;
    void RewindFromGui() override;
    void FeedOverrideUp() override;
    void FeedOverrideDown() override;
    void SpindleOverrideUp() override;
    void SpindleOverrideDown() override;
    void ThirdOverrideUp() override;
    void ThirdOverrideDown() override;
    void SetFeedOverride(double percent) override;
    void SetSpindleOverride(double percent) override;
    double GetFeedOverride() override;
    double GetSpindleOverride() override;
    double GetActualFeed() override;
    double GetActualSpindle() override;
    void GetWorkPosition(AxisVector* pos) override;
    void OpenMdi() override;
    void OnStartButton() override;
    void OnStopButton() override;
    void InvokeUserMacro(int n) override;
    void ToggleThc() override;
    void SetThcEnable(bool on) override;
    int RequestDoorUnlock() override;
    void ResetAxis(int axis) override;
    void StartHoming(int axisMask) override;
    void OnMoveToZero(int axis) override;
    void OnZeroPos() override;
    void OnParkPos() override;
    void OnMoveToCamera(int toCamera) override;
    void OnSetOffsetToCamera() override;
    void OnCoordMode(int n) override;
    void ChangeOffsetTo(AxisVector offset) override;

    // GUI thread (the window's tick): the jog parameters of both ranges of
    // every axis, each axis's highest speed, the highest feed and the jog's
    // rapid switch, as the frame has them now,
    // copied for the readers when one of them changed.
    void PublishJogParameters();

private:
    struct JogSet {
        bool valid = false;
        double step = 0, speed = 0;
        bool operator==(const JogSet&) const = default;
    };
    Quorvane2Frame& m_frame;
    std::mutex m_jogLock;                            // guards m_jog, m_maxVelocity and m_feedLimit
    std::array<std::array<JogSet, 2>, NumAxes> m_jog; // [axis][range], published
    std::array<double, NumAxes> m_maxVelocity{};      // [axis], published
    struct FeedLimit {
        double maxFeed = 0;
        bool jogRapid = false;
        bool operator==(const FeedLimit&) const = default;
    };
    FeedLimit m_feedLimit; // published
    // The last published copies, GUI thread only: a tick that changes
    // nothing publishes nothing.
    std::array<std::array<JogSet, 2>, NumAxes> m_jogShown;
    std::array<double, NumAxes> m_maxVelocityShown{};
    FeedLimit m_feedLimitShown;
};

struct Quorvane2Frame::PeripheryState {
    explicit PeripheryState(Quorvane2Frame& owner) : frame(&owner), hotkeyTarget(owner) {}
    Quorvane2Frame* frame;
    FrameHotkeyTarget hotkeyTarget;
    PendantFactory pendantFactory;  // empty: the five USB drivers
    std::unique_ptr<USB_HandWheel> pendant;
    int pendantIndex = -1;          // driver found by the probe, -1 none
    int inputSuspendCount = 0;
    bool rcJogBusy = false;         // an axis change of the pendant is being handled
    int toolChangeWaitSteps = 1000; // x 10 ms

    int macroSelection = -1; // index of the last selected user macro
    int macroButtonsFor = -1; // the state the macro buttons were last enabled for
    wxImageList macroImages{64, 64, true};

    wxString alarmLabel[2]; // I/O list names of the two alarm inputs

    // Watched folder.
    std::unique_ptr<wxFileSystemWatcher> watcher;
    FileWatchRule watch;
    wxString watchedDir;
    wxString spoolFileName;       // spool mode: the folder's current first file
    bool receivedFilePending = false;
};
