// The event by which a controller input runs a hot-key function: the
// controller-input poll queues it to the main window, whose handler hands it
// back to Hotkeys::ExecuteFunction.  Plain value, safe to queue.
#pragma once
#include <wx/event.h>

class HardKeyEvent;
// An input switched off / on.
wxDECLARE_EVENT(EVT_HARDKEY_UP, HardKeyEvent);
wxDECLARE_EVENT(EVT_HARDKEY_DOWN, HardKeyEvent);

class HardKeyEvent : public wxEvent {
public:
    HardKeyEvent(wxEventType type, int functionIndex) : wxEvent(0, type), m_function(functionIndex) {}
    HardKeyEvent(const HardKeyEvent& other) = default;
    wxEvent* Clone() const override { return new HardKeyEvent(*this); }
    int GetFunctionIndex() const { return m_function; }

private:
    int m_function;
};
