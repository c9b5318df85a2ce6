// Fakes of the input tests: a main window that records what the hot keys,
// the handset and the pendants ask of it, and a back end with settable
// inputs and handset values that records outputs, jogs and display texts.
#pragma once
#include <wx/event.h>

#include <map>
#include <string>
#include <vector>

#include "input/hotkeytarget.h"
#include "motion/backend.h"

namespace qvtest {

// Stands in for both sides of the input code, so that a test can play the operator and read back
// the result. The code under test calls the window fake, which adds a text to calls for each
// recorded call, in order, and answers from plain fields the test can change. On the back-end fake
// the test sets inputs and values, and what the code sends lands in outputs, log and the display
// fields. CurrentBackEndScope puts such a back end into the global currentBackEnd. Events posted
// to the window stay queued until Deliver runs them.
class RecordingTarget : public wxEvtHandler, public HotkeyTarget {
public:
    std::vector<std::string> calls;
    double feed = 100, spindle = 100;
    bool homingOk = true, handwheelModeOk = true, jogEnabled = true;
    bool inHandwheelMode = false;
    AxisVector workPos;

    // Runs what was queued to this handler.
    void Deliver()
    {
        // The number of rounds is bounded, so a handler that keeps posting new events cannot hang
        // the test.
        for (int i = 0; i < 1000 && HasQueuedEvents(); ++i)
            ProcessPendingEvents();
    }
    // The queue is filled by the reader threads: looked at under its lock.
    bool HasQueuedEvents()
    {
        wxCriticalSectionLocker lock(m_pendingEventsLock);
        // wxEvtHandler creates this list with the first queued event, so a null pointer means that
        // nothing was queued yet.
        return m_pendingEvents && !m_pendingEvents->IsEmpty();
    }
    std::string Last() const { return calls.empty() ? "" : calls.back(); }
    bool Has(const std::string& c) const
    {
        for (const auto& x : calls)
            if (x == c)
                return true;
        return false;
    }
    void Rec(const std::string& s) { calls.push_back(s); }
    // Flags go through here as well and come out as 1 or 0, so HandwheelMode(true) is recorded as
    // HandwheelMode(1).
    static std::string I(int v) { return std::to_string(v); }

    wxEvtHandler* GetHotkeyEventHandler() override { return this; }
    void Hotkey_JogStart(int a, bool p, int s, int a2, bool p2) override
    {
        Rec("JogStart(" + I(a) + "," + I(p) + "," + I(s) + "," + I(a2) + "," + I(p2) + ")");
    }
    void Hotkey_JogStop() override { Rec("JogStop"); }
    // Records each request, but answers true only for a real change: asking for the state already
    // held, or any request while handwheelModeOk is false, gives false and leaves inHandwheelMode
    // alone.
    bool HandwheelMode(bool on) override
    {
        Rec("HandwheelMode(" + I(on) + ")");
        if (!handwheelModeOk || inHandwheelMode == on)
            return false;
        inHandwheelMode = on;
        return true;
    }
    void LeaveHandwheelMode() override { Rec("LeaveHandwheelMode"); }
    bool CheckHoming(bool) override { Rec("CheckHoming"); return homingOk; }
    // Knows ranges 0 and 1 only. Range 1 gives step 0.1 and speed 20; another range returns false
    // and leaves both outputs unwritten.
    bool GetJogParameters(double* step, double* speed, int axis, int range) override
    {
        Rec("GetJogParameters(" + I(axis) + "," + I(range) + ")");
        if (range != 0 && range != 1)
            return false;
        *step = range == 0 ? 0.01 : 0.1;
        *speed = range == 0 ? 5 : 20;
        return true;
    }
    // Each of the nine axes gets its own speed, 10 for axis 0 up to 90 for axis 8, so a mixed-up
    // axis shows in the result.
    bool GetAxisMaxVelocity(int axis, double* speed) override
    {
        Rec("GetAxisMaxVelocity(" + I(axis) + ")");
        if (axis < 0 || axis >= 9)
            return false;
        *speed = 10.0 * (axis + 1);
        return true;
    }
    void GetJogFeedLimit(double* maxFeed, bool* jogRapid) override
    {
        Rec("GetJogFeedLimit");
        *maxFeed = 300;
        *jogRapid = false;
    }
    void JogSpeedUp() override { Rec("JogSpeedUp"); }
    void JogSpeedDown() override { Rec("JogSpeedDown"); }
    void SelectJogSpeed(int i) override { Rec("SelectJogSpeed(" + I(i) + ")"); }
    void StepJogSpeed(int i) override { Rec("StepJogSpeed(" + I(i) + ")"); }
    void SelectJogStep(int i) override { Rec("SelectJogStep(" + I(i) + ")"); }
    void SetJogStep(double) override { Rec("SetJogStep"); }
    bool IsJogEnabled() override { return jogEnabled; }
    void OnAbortOrFeedHold() override { Rec("FeedHold"); }
    void OnFeedResume() override { Rec("FeedResume"); }
    void ToggleSpindleOrCoolant(int t) override { Rec("Toggle(" + I(t) + ")"); }
    void ToggleStartFromGui() override { Rec("ToggleStart"); }
    void RewindFromGui() override { Rec("Rewind"); }
    void FeedOverrideUp() override { Rec("FeedUp"); }
    void FeedOverrideDown() override { Rec("FeedDown"); }
    void SpindleOverrideUp() override { Rec("SpindleUp"); }
    void SpindleOverrideDown() override { Rec("SpindleDown"); }
    void ThirdOverrideUp() override { Rec("ThirdUp"); }
    void ThirdOverrideDown() override { Rec("ThirdDown"); }
    // Clamps to 0 to 150 and records only a change. Setting 180 on a feed of 100 stores 150 and
    // records SetFeed(150); setting 180 again records nothing. The text drops decimals, while feed
    // keeps them.
    void SetFeedOverride(double p) override
    {
        p = std::min(std::max(p, 0.0), 150.0);
        if (p != feed)
            Rec("SetFeed(" + I(int(p)) + ")");
        feed = p;
    }
    void SetSpindleOverride(double p) override
    {
        p = std::min(std::max(p, 0.0), 150.0);
        if (p != spindle)
            Rec("SetSpindle(" + I(int(p)) + ")");
        spindle = p;
    }
    double GetFeedOverride() override { return feed; }
    double GetSpindleOverride() override { return spindle; }
    double GetActualFeed() override { return 1500; }
    double GetActualSpindle() override { return 12000; }
    void GetWorkPosition(AxisVector* p) override { *p = workPos; }
    void OpenMdi() override { Rec("OpenMdi"); }
    void OnStartButton() override { Rec("StartButton"); }
    void OnStopButton() override { Rec("StopButton"); }
    void InvokeUserMacro(int n) override { Rec("UserMacro(" + I(n) + ")"); }
    void ToggleThc() override { Rec("ToggleThc"); }
    void SetThcEnable(bool on) override { Rec("Thc(" + I(on) + ")"); }
    int RequestDoorUnlock() override { Rec("DoorUnlock"); return 0; }
    void ResetAxis(int a) override { Rec("ResetAxis(" + I(a) + ")"); }
    void StartHoming(int m) override { Rec("Homing(" + I(m) + ")"); }
    void OnMoveToZero(int a) override { Rec("MoveToZero(" + I(a) + ")"); }
    void OnZeroPos() override { Rec("ZeroPos"); }
    void OnParkPos() override { Rec("ParkPos"); }
    void OnMoveToCamera(int c) override { Rec("Camera(" + I(c) + ")"); }
    void OnSetOffsetToCamera() override { Rec("OffsetToCamera"); }
    void OnCoordMode(int n) override { Rec("CoordMode(" + I(n) + ")"); }
    void ChangeOffsetTo(AxisVector p) override
    {
        Rec("ChangeOffsetTo(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + ")");
    }
};

// A back end whose inputs and handset values the test sets.
class FakeBackEnd : public BackEnd {
public:
    std::map<int, bool> inputs;
    int values[6] = {};
    std::map<int, bool> outputs;
    std::vector<std::string> log;
    wxString display;
    int displayMode = -1;
    // Counts every send, also of an unchanged text, so a test can tell a repeated page from one
    // that was held back.
    int displaySends = 0;
    AxisVector position;
    int wheelCount = 0, wheelCalls = 0;
    bool busy = false;

    // The count check comes first because inputs[s] alone would add an entry for a signal the test
    // never set.
    bool GetInput(int s) override { return inputs.count(s) && inputs[s]; }
    int GetHandwheelValue(int i) override { return i >= 0 && i < 6 ? values[i] : 0; }
    void SetOutputImmediate(int s, bool on) override { outputs[s] = on; }
    // lateJog: a handwheel jog switched on or off takes effect at the next
    // Tick, as on a machine whose worker carries the command out later.
    bool lateJog = false;
    // The request waiting for Tick: 1 for on, 0 for off, -1 for none. A later request replaces an
    // earlier one that Tick has not yet carried out.
    int pendingJog = -1;
    void SetHandwheelJog(bool on, int axis, double, double, bool) override
    {
        log.push_back("HandwheelJog(" + std::to_string(on) + "," + std::to_string(axis) + ")");
        pendingJog = on;
        if (!lateJog)
            Tick();
    }
    void Tick()
    {
        if (pendingJog == 1)
            SetStateBits(stateHandwheel);
        else if (pendingJog == 0)
            ClearStateBits(stateHandwheel);
        // Each request is used up once, so a further Tick cannot bring back a jog that
        // EndJogFromOutside has ended.
        pendingJog = -1;
    }
    void EndJogFromOutside() { ClearStateBits(stateHandwheel); }
    void SetDisplayText(const wxString& t) override
    {
        display = t;
        ++displaySends;
    }
    void SetDisplayMode(int m) override { displayMode = m; }
    void StopMotion() override { log.push_back("StopMotion"); }
    bool IsBusy() override { return busy; }
    void GetActualPosition(AxisVector& p) override { p = position; }
    void SetHandWheelPos(int count, int, int) override
    {
        wheelCount = count;
        ++wheelCalls;
    }
};

// Makes a back end current for the life of the object.
class CurrentBackEndScope {
public:
    // exchange stores the new pointer and hands back the old one for the destructor. Neither back
    // end is owned, and nested scopes must end in reverse order to restore the right one.
    explicit CurrentBackEndScope(BackEnd* be) : m_old(currentBackEnd.exchange(be)) {}
    ~CurrentBackEndScope() { currentBackEnd = m_old; }

private:
    BackEnd* m_old;
};

} // namespace qvtest
