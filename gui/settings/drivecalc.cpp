/*
 * Turns the mechanical and motor data of one axis into step resolution, speeds, acceleration and
 * braking distance, in one pass that keeps no state. The input tests only collect messages, and
 * the figures are then worked out from whatever was entered. Screw or belt is first reduced to a
 * lead, and stepper or servo to a torque and an inertia; the later formulas build on these.
 * Constant tables of motors and ball screws follow.
 */
#include "gui/settings/drivecalc.h"

#include <cmath>

namespace drivecalc {

// Look at wrong before using the figures: they are filled in even when a test failed. The
// divisions run in double, so a zero lead or length ends in infinity or NaN and does not stop the
// program.
Results Calculate(const Inputs& in)
{
    Results r;
    const double pi = M_PI;
    auto test = [&](bool ok, Field field, const char* message) {
        if (!ok)
            r.wrong.push_back({field, message});
    };
    // Both ends count as valid; a NaN fails the comparisons and is thus reported.
    auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };

    // The inputs in their order; every wrong one is named, the run goes on.
    if (in.screw) {
        test(within(in.length, 10, 10000), Field::Length, "Wrong spindle length");
        test(within(in.diameter, 3, 100), Field::Diameter, "Wrong spindle diameter");
        test(in.core >= 3 && in.core < in.diameter, Field::Core, "Wrong spindle core diameter");
        test(within(in.pitch, 2, 50), Field::Pitch, "Wrong spindle pitch");
    } else {
        test(in.beltTeeth >= 5 && in.beltTeeth <= 500, Field::BeltTeeth, "Wrong belt pinion teeth");
        test(within(in.beltPitch, 0.5, 30), Field::BeltPitch, "Wrong belt pitch");
    }
    test(within(in.weight, 0.01, 5000), Field::Weight, "Wrong axis weight");
    // Motor turns per turn of the screw or belt pinion; without a gear it is 1 and gearRatio stays
    // empty. Pinion 20 and wheel 60 give 3.
    double i = 1;
    if (in.gear) {
        test(in.pinion >= 5 && in.pinion <= 500, Field::Pinion, "Wrong pinion teeth");
        test(in.gearWheel >= 5 && in.gearWheel <= 500, Field::GearWheel, "Wrong gear wheel");
        i = double(in.gearWheel) / double(in.pinion);
        r.gearRatio = i;
    }
    double torque = 0, inertia = 0;
    const double* mv = in.motor;
    if (in.stepper) {
        test(in.steps >= 1 && in.steps <= 100000, Field::Steps, "Wrong microsteps");
        test(within(mv[0], 0.1, 90), Field::Motor1, "Wrong step angle");
        test(within(mv[1], 0.01, 100), Field::Motor2, "Wrong torque value");
        torque = mv[1] / std::sqrt(2.0) * 0.7; // usable torque
        test(within(mv[2], 0.1, 50), Field::Motor3, "Wrong current");
        test(within(mv[3], 0.01, 100), Field::Motor4, "Wrong resistance value");
        test(within(mv[4], 0.01, 100), Field::Motor5, "Wrong induction value");
        test(within(mv[5], 0.1, 30000), Field::Motor6, "Wrong inertia");
        test(within(in.voltage, 12, 1000), Field::Voltage, "Wrong supply voltage");
        inertia = mv[5];
    } else {
        test(in.steps >= 1 && in.steps <= 20000000, Field::Steps, "Wrong encoder pulses");
        test(within(mv[0], 1, 100000), Field::Motor1, "Wrong nom rpm");
        test(within(mv[1], 5, 30000), Field::Motor2, "Wrong power value");
        test(within(mv[2], 0.01, 100), Field::Motor3, "Wrong nom torque");
        test(within(mv[3], 0.01, 1000) && mv[3] >= mv[2], Field::Motor4, "Wrong stall torque");
        test(within(mv[4], 0.1, 30000), Field::Motor5, "Wrong inertia");
        torque = mv[2];
        inertia = mv[4];
    }
    if (in.braking)
        test(in.minBraking >= 1, Field::MinBraking, "Wrong limit switch space.");

    // Travel in mm per turn of the screw or belt pinion. With 1.8 degrees, 8 microsteps, pitch 5
    // and no gear the result is 200 * 8 / 5 = 320 steps per mm.
    const double lead = in.screw ? in.pitch : in.beltTeeth * in.beltPitch;
    const double stepsPerRev = in.stepper ? (360.0 / mv[0]) * in.steps : double(in.steps);
    r.stepsPerMm = stepsPerRev * i / lead;

    // Length enters squared: core 16.7 over 1000 mm gives 3674 rpm with the default factor, half
    // the length four times that.
    const double ncrit = in.screw ? in.criticalSpeedFactor * in.core / (in.length * in.length) : 0.0;
    if (in.screw)
        r.criticalRpm = ncrit;

    double js = 0;
    if (in.screw) {
        const double radius = in.diameter / 20; // cm
        // The screw counts as a solid cylinder, mass in kg: 20 mm by 1000 mm gives 2.45 kg and js
        // = 1.23 kg cm^2.
        const double ms = pi * radius * radius * (in.length / 10) * 7.8 / 1000;
        js = 0.5 * ms * radius * radius;
    }
    // Both sides are brought to kg cm^2. With js 1.23, 50 kg on lead 5 (0.32) and a motor of 1600
    // g cm^2 the ratio is 1.55 / 1.6 = 0.97, which gives no hint.
    const double jl = in.weight * std::pow(lead / (2 * pi), 2) / 100;
    r.inertiaRatio = (js + jl) / (i * i) / (inertia / 1000);
    if (r.inertiaRatio > 2)
        r.hints.push_back(kBiggerMotor);
    else if (r.inertiaRatio < 0.8)
        r.hints.push_back(i != 1 ? kSmallerGear : kSmallerMotor);

    double nc = 0;
    if (in.stepper) {
        nc = in.voltage / (2 * pi * mv[2] * mv[4]) * 1200;
        r.cornerRpm = nc;
        if (ncrit > nc)
            r.hints.push_back(kHigherVoltage);
    }

    // Rotating parts count as extra moving mass: on lead 5 without gear a motor of 1600 g cm^2
    // adds 158 * 1.6 = 253 kg. The screw's share below has no i * i because the screw turns behind
    // the gear.
    double mass = in.weight + i * i * std::pow(20 * pi / lead, 2) * inertia / 1000;
    if (in.screw)
        mass += std::pow(20 * pi / in.pitch, 2) * js;
    const double force = torque * 2000 * pi / lead * in.driveEfficiency * in.gearEfficiency * i;

    double v = 0, f = 0;
    if (in.stepper) {
        const double perRev = 360.0 / mv[0];
        if (in.screw && nc * i > ncrit) {
            v = ncrit / i * in.pitch;
            f = perRev * ncrit * in.steps / 60000;
        } else {
            v = nc * i * lead;
            f = perRev * nc * in.steps / 60000;
        }
    } else {
        // The speed follows from power and torque, not from the rpm in mv[0]: 750 W at 2.39 Nm
        // give about 2997 rpm.
        const double ns = mv[1] / (2 * pi * mv[2]) * 60;
        const double vs = ns * i * lead;
        if (in.screw && vs > ncrit * i * in.pitch) {
            v = ncrit * i * in.pitch;
            f = in.steps * ncrit / 60000;
        } else {
            v = vs;
            f = ns * in.steps / 60000;
        }
    }
    r.pulseKHz = f;
    r.maxVelocity = v;
    if (f > 25)
        r.hints.push_back(kPulseFrequency);
    r.maxAcceleration = force / mass * 1000;
    if (in.braking)
        r.brakingVelocity = std::sqrt(r.maxAcceleration * in.minBraking) * 60;
    // v is taken to m/s and the result back to mm: 6000 mm/min at 2000 mm/s^2 needs 0.5 * 0.01 / 2
    // * 1000 = 2.5 mm.
    r.brakingDistance = 0.5 * std::pow(v / 60000, 2) / (r.maxAcceleration / 1000) * 1000;
    return r;
}

// Filled by position: inertia follows the step angle and torque comes last. Inputs::motor has
// another order, so copy field by field.
const std::vector<StepperMotorRecord> StepperMotorCatalogue = {
    {"HS56-0818-03", "NEMA23", 56, 1.8, 300, 1.8, 1.8, 5.5, 1.1},
    {"HS56-1442-03", "NEMA23", 56, 1.8, 480, 4.2, 0.46, 2.2, 2.0},
    {"H7823-1741 Sanyo Denki", "60mm", 60, 1.8, 840, 4.0, 0.65, 2.4, 4.0},
    {"HS60-2150-03", "60mm", 60, 1.8, 840, 5.0, 0.52, 2.0, 3.0},
    {"HS86-3263-03", "NEMA32", 86, 1.8, 1600, 6.3, 0.36, 2.2, 4.5},
    {"SM2862-5255 Sanyo Denki", "NEMA32", 86, 1.8, 3000, 6.0, 0.36, 2.8, 7.0},
    {"SM2863-5255 Sanyo Denki", "NEMA32", 86, 1.8, 4500, 6.0, 0.46, 3.8, 9.2},
    {"HS86-5880-03", "NEMA32", 86, 1.8, 3200, 8.0, 0.42, 3.7, 8.2},
    {"SY42STH47", "NEMA17", 42, 1.8, 68, 1.68, 1.65, 2.8, 0.43},
    {"SY60STH86", "NEMA32", 86, 1.8, 840, 4.2, 0.65, 3.2, 3.0},
};

// Power stands before speed here, while Inputs::motor takes a servo's speed first.
const std::vector<ServoMotorRecord> ServoMotorCatalogue = {
    {"Q2AA10150", 1500, 2000, 7.2, 20.5, 7990},     {"R2AA06020FX", 200, 3000, 0.637, 2.2, 220},
    {"R2AA06020FC", 200, 3000, 0.637, 2.2, 220},    {"R2AA06040FX", 400, 3000, 1.27, 4.8, 410},
    {"R2AA06040FC", 400, 3000, 1.27, 4.8, 410},     {"R2AA08075FX", 750, 3000, 2.39, 8.5, 1800},
    {"R2AA08075FC", 750, 3000, 2.39, 8.5, 1800},    {"G403-534 MOOG", 950, 6300, 1.65, 3.0, 390},
};

// Diameter, pitch and core, so the core is the last number although it is the smaller diameter.
const std::vector<BallScrewRecord> BallScrewCatalogue = {
    {"6x2", 6, 2, 4.7},       {"8x2,5", 8, 2.5, 6.3},   {"10x2", 10, 2, 8.3},     {"10x3", 10, 3, 7.9},
    {"10x4", 10, 4, 7.4},     {"12x2", 12, 2, 9.9},     {"12x4", 12, 4, 9.4},     {"12x5", 12, 5, 9.3},
    {"14x4", 14, 4, 11.9},    {"16x2", 16, 2, 14.3},    {"16x4", 16, 4, 13.8},    {"16x5", 16, 5, 12.7},
    {"16x10", 16, 10, 12.6},  {"20x5", 20, 5, 16.7},    {"25x5", 25, 5, 21.7},    {"25x10", 25, 10, 20.5},
    {"25x20", 25, 20, 21.7},  {"25x25", 25, 25, 21.5},  {"32x5", 32, 5, 28.7},    {"32x10", 32, 10, 27.8},
    {"32x20", 32, 20, 27.5},  {"32x32", 32, 32, 28.4},  {"32x40", 32, 40, 26.9},  {"40x5", 40, 5, 36.7},
    {"40x10", 40, 10, 34},    {"40x20", 40, 20, 35.2},  {"40x40", 40, 40, 34.2},  {"50x10", 50, 10, 44},
    {"50x50", 50, 50, 43.5},  {"63x10", 63, 10, 57},
};

} // namespace drivecalc
