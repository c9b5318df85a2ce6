// The press-and-hold Z jog of the camera display window's focus buttons,
// as a state machine without a window: it is told what happened to the
// buttons and the window, and answers whether the caller must start or stop
// the main window's jog.  A jog never outlives the held button: a release,
// the pointer leaving the button (or lying on neither button), the loss of
// the mouse capture, the loss of the focus, a disabled button, the window
// hidden, closed or destroyed all end it.
//
// The start may ask the operator first ("Homing recommended"): the question
// runs a nested event loop, in which the buttons are disabled and events of
// the hold may arrive.  The caller brackets its start call with
// StartReturned: a hold ended meanwhile, or a question after which the
// button is no longer held, makes it stop at once what the start began.
//
// GUI thread only; a plain value, no clock.
#pragma once

class CamJogHold {
public:
    // What happened.  Press, Release and Leave are the mouse events of a Z
    // button; the others end a hold whatever the pointer does.
    enum class Event {
        Press,       // left button pressed on a Z button
        Release,     // left button released
        Leave,       // the pointer left a Z button
        CaptureLost, // the mouse capture went to another window
        FocusLost,   // the button or the window lost the focus
        Disabled,    // the Z buttons were disabled
        Hidden,      // the window was hidden
        Closed,      // the window's close box
        Destroyed,   // the window goes
    };
    // What the caller does with the main window's jog.
    enum class Command {
        None,
        Start, // start the Z jog (upwards when IsUp), then call StartReturned
        Stop,  // stop the jog
    };

    // One event.  `pointerOnButton`: the pointer lies on one of the two Z
    // buttons (only asked for the mouse events).  `up`: the pressed button
    // is the Z-up button.
    Command Handle(Event event, bool pointerOnButton = true, bool up = false);

    // The start call has returned.  `stillHeld`: the left button is down
    // with the pointer on the pressed Z button now; it is asked only when
    // the start was interrupted (a question disabled the buttons).
    Command StartReturned(bool stillHeld);

    // The jog flag: a jog started here runs (from the press to its end).
    bool IsJogging() const { return m_jogging; }
    // Between the Start command and StartReturned.
    bool IsStarting() const { return m_starting; }
    bool IsUp() const { return m_up; }

private:
    bool m_jogging = false;
    bool m_starting = false;
    bool m_interrupted = false; // the buttons were disabled during the start
    bool m_up = false;
};
