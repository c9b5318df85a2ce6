// The event of the pendant drivers: built on a HID reader thread and queued,
// one clone per enabled receiver, to the main window and the hot-key dialog.
// Plain values only, so a clone can cross threads.
#pragma once
#include <wx/event.h>

class RCEvent;
wxDECLARE_EVENT(EVT_RC_EVENT, RCEvent);

// Passed as the event id. A data event is read through its change mask, a status event through its
// connection state.
enum { RC_DATA_EVENT = 1, RC_STATUS_EVENT = 2 };

// Change-mask bits: which fields an RC_DATA_EVENT carries.
enum RCChange {
    // The bits combine: feed and spindle moving in one report give 0x02 | 0x04 = 0x06. RC_KEY and
    // RC_DIRKEY share the key number and the key-down flag, so one event can describe only one of
    // the two.
    RC_KEY = 0x01,
    RC_FEED = 0x02,
    RC_SPINDLE = 0x04,
    RC_JOGSPEED = 0x08,
    RC_JOGSTEP = 0x10,
    RC_DIRKEY = 0x20,
    RC_WHEEL = 0x40,
    RC_JOGAXIS = 0x80,
};

// Setters return the event itself so that calls can be chained. They do not touch the change mask;
// the sender must set the matching bits, or a receiver cannot tell a fresh value from a default.
class RCEvent : public wxThreadEvent {
public:
    RCEvent(wxEventType type = EVT_RC_EVENT, int id = RC_DATA_EVENT) : wxThreadEvent(type, id) {}
    RCEvent(const RCEvent& other);
    ~RCEvent() override = default;
    // Gives each queued delivery an object of its own, through the copy constructor that lists
    // every field.
    wxEvent* Clone() const override { return new RCEvent(*this); }

    RCEvent& SetWheelDelta(const int& v) { m_wheel = v; return *this; }
    RCEvent& SetAxis(const int& v) { m_axis = v; return *this; }
    RCEvent& SetJogMode(const int& v) { m_jogMode = v; return *this; }
    RCEvent& SetChangeMask(const int& v) { m_mask = v; return *this; }
    RCEvent& SetKey(const int& v) { m_key = v; return *this; }
    RCEvent& SetKeyDown(const bool& v) { m_keyDown = v; return *this; }
    RCEvent& SetFeedValue(const double& v) { m_feed = v; return *this; }
    RCEvent& SetSpindleValue(const double& v) { m_spindle = v; return *this; }
    RCEvent& SetJogSpeed(const double& v) { m_jogSpeed = v; return *this; }
    RCEvent& SetStep(const double& v) { m_step = v; return *this; }
    RCEvent& SetConnectionState(const unsigned char& v) { m_conn = v; return *this; }

    int GetWheelDelta() const { return m_wheel; }
    int GetAxis() const { return m_axis; }
    int GetJogMode() const { return m_jogMode; }
    int GetChangeMask() const { return m_mask; }
    int GetKey() const { return m_key; }
    bool IsKeyDown() const { return m_keyDown; }
    double GetFeedValue() const { return m_feed; }
    double GetSpindleValue() const { return m_spindle; }
    double GetJogSpeed() const { return m_jogSpeed; }
    double GetStep() const { return m_step; }
    unsigned char GetConnectionState() const { return m_conn; }

private:
    // Defaults are what a receiver sees for fields the sender did not set; axis -1 lies outside
    // the channel numbers, which start at 0.
    int m_wheel = 0;
    int m_axis = -1;
    int m_jogMode = 0;
    int m_mask = 0;
    int m_key = 0;
    bool m_keyDown = false;
    double m_feed = 100.0;
    double m_spindle = 100.0;
    double m_jogSpeed = 0.0;
    double m_step = 0.0;
    unsigned char m_conn = 0;
};
