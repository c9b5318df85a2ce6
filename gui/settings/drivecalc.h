// The drive calculation of the axis calculator: from the mechanical data of
// one axis (screw or belt drive, optional gear, stepping or servo motor,
// moving mass) the steps per millimetre, the screw's critical speed, the
// inertia ratio, the corner speed, the pulse frequency, the maximum velocity
// and acceleration and the braking distance, with advice lines.  A rule of
// thumb for the operator's information: nothing here changes the machine.
// Units as the calculator's labels: mm, kg, Nm, A, Ohm, mH, g cm^2, V, rpm,
// W; velocities in mm/min.  Plain code, any thread.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace drivecalc {

// The input fields, by the name the calculator's window gives them.
enum class Field {
    Length,       // ID_TEXTCTRL13
    Diameter,     // ID_TEXTCTRL14
    Core,         // ID_TEXTCTRL16
    Pitch,        // ID_TEXTCTRL15
    BeltTeeth,    // ID_TEXTCTRL17
    BeltPitch,    // ID_TEXTCTRL18
    Weight,       // ID_TEXTCTRL5
    Pinion,       // ID_TEXTCTRL1
    GearWheel,    // ID_TEXTCTRL2
    Steps,        // ID_TEXTCTRL3: microsteps or encoder steps
    Motor1,       // ID_TEXTCTRL12: step angle or speed
    Motor2,       // ID_TEXTCTRL19: torque or power
    Motor3,       // ID_TEXTCTRL20: current or nominal torque
    Motor4,       // ID_TEXTCTRL21: resistance or stall torque
    Motor5,       // ID_TEXTCTRL22: inductance or (servo) inertia
    Motor6,       // ID_TEXTCTRL23: (stepping motor) inertia
    Voltage,      // ID_TEXTCTRL24
    MinBraking,   // ID_TEXTCTRL26
};

struct Inputs {
    bool stepper = true;
    bool screw = true;
    bool gear = false;
    bool braking = false;
    double driveEfficiency = 0.8;
    double gearEfficiency = 1.0;
    double criticalSpeedFactor = 220000000.0;

    double length = 0, diameter = 0, core = 0, pitch = 0; // screw drive
    int beltTeeth = 0;                                    // belt drive
    double beltPitch = 0;
    double weight = 0;
    int pinion = 0, gearWheel = 0; // gear
    int steps = 0;                 // microsteps per full step, or encoder steps per revolution
    // The motor fields 1..6 as the motor type reads them: stepping motor
    // step angle, torque, current, resistance, inductance, inertia; servo
    // motor speed, power, nominal torque, stall torque, inertia (5 unused).
    double motor[6] = {};
    double voltage = 0;
    double minBraking = 0;
};

struct WrongInput {
    Field field;
    std::string message;
};

// Each result is set only when the calculation writes it (a result it does
// not write keeps the field's previous text).
struct Results {
    std::optional<double> gearRatio;
    double stepsPerMm = 0;
    std::optional<double> criticalRpm;
    double inertiaRatio = 0;
    std::optional<double> cornerRpm;
    double pulseKHz = 0;
    double maxVelocity = 0; // mm/min
    double maxAcceleration = 0;
    std::optional<double> brakingVelocity; // mm/min
    double brakingDistance = 0;

    std::vector<WrongInput> wrong; // in test order
    std::vector<std::string> hints;
};

Results Calculate(const Inputs& in);

// The messages and hints (also the catalogue's texts), untranslated.
constexpr const char* kBiggerMotor = "Choosing a bigger motor or adding a gear box improves the acceleration.";
constexpr const char* kSmallerGear = "You can decrease the Gear ratio to get a better performance.";
constexpr const char* kSmallerMotor = "You can choose a smaller motor without loosing performance.";
constexpr const char* kHigherVoltage = "A higher supply voltage can improve the max. speed.";
constexpr const char* kPulseFrequency = "Check if your motor driver supports the pulse frequency.";

// --- catalogues ----------------------------------------------------------------
struct StepperMotorRecord {
    const char* name;
    const char* frame;
    int flange;
    double stepAngle, inertia, current, resistance, inductance, torque;
};
struct ServoMotorRecord {
    const char* name;
    double power, speed, nominalTorque, stallTorque, inertia;
};
struct BallScrewRecord {
    const char* name;
    double diameter, pitch, core;
};

extern const std::vector<StepperMotorRecord> StepperMotorCatalogue;
extern const std::vector<ServoMotorRecord> ServoMotorCatalogue;
extern const std::vector<BallScrewRecord> BallScrewCatalogue;

} // namespace drivecalc
