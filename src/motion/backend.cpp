/*
 * Gives every machine neutral defaults: commands do nothing, digital signals read as off and
 * analog inputs as 0, so a derived machine overrides only what it supports. It also defines the
 * pointer to the current machine and, during static initialisation, registers the function through
 * which the error texts read that machine's inputs.
 */
#include "motion/backend.h"

#include "config/errors.h"

std::atomic<BackEnd*> currentBackEnd{nullptr};

bool CurrentBackEndInput(int signal)
{
    // A single load into a local, since the pointer may become null between a test and a second
    // read.
    BackEnd* be = currentBackEnd.load(std::memory_order_acquire);
    return be ? be->GetInput(signal) : false;
}

namespace {
// The error texts show which switch tripped: they read the inputs of the
// current machine.
const bool s_errorSourceInstalled = (SetErrorInputStateSource(&CurrentBackEndInput), true);
} // namespace

int BackEnd::OnProgress(int line)
{
    (void)line;
    return 0;
}

void BackEnd::Jog(int axis, bool positive, double step, double speed, bool snap)
{
    (void)axis, (void)positive, (void)step, (void)speed, (void)snap;
}

void BackEnd::JogTwoAxes(int axis1, bool positive1, int axis2, bool positive2, double step,
                         double speed, bool snap)
{
    (void)axis1, (void)positive1, (void)axis2, (void)positive2, (void)step, (void)speed,
        (void)snap;
}

void BackEnd::MoveTo(const AxisVector& target, double safeZ, double speed, bool direct)
{
    (void)target, (void)safeZ, (void)speed, (void)direct;
}

void BackEnd::SetOutput(int signal, bool on) { (void)signal, (void)on; }
void BackEnd::SetOutputImmediate(int signal, bool on) { (void)signal, (void)on; }
void BackEnd::SetAnalogOutput(int signal, double percent) { (void)signal, (void)percent; }
// With this default a condition term that expects the input off holds, and one that expects it on
// does not.
bool BackEnd::GetInput(int signal)
{
    (void)signal;
    return false;
}
double BackEnd::GetAnalogInput(int signal)
{
    (void)signal;
    return 0.0;
}
bool BackEnd::GetOutput(int signal)
{
    (void)signal;
    return false;
}
void BackEnd::InternalSetOutput(int signal, bool on, bool immediate)
{
    (void)signal, (void)on, (void)immediate;
}
void BackEnd::SetHandWheelPos(int count, int timeStamp, int timeStamp2)
{
    (void)count, (void)timeStamp, (void)timeStamp2;
}
void BackEnd::SetHandwheelJog(bool on, int axis, double stepPerCount, double speed, bool snap)
{
    (void)on, (void)axis, (void)stepPerCount, (void)speed, (void)snap;
}
