// The program's spindle-on timer, in minutes (variable #929 reads it).
//
// The running part counts only while the gate says so: the machine state
// module installs a gate that reads #928 of the current view (while none is
// installed, only the stored minutes count).  The timer takes one lock of
// its own; the gate is called outside it.  Any thread.
#pragma once

void SetSpindleTimer(double minutes);
void StartSpindleTimer();
void StopSpindleTimer();
bool IsSpindleTimerRunning();
double GetSpindleTimer();

// The gate of the running part (nullptr: nothing running counts).
using SpindleTimerGate = bool (*)();
void SetSpindleTimerGate(SpindleTimerGate gate);
