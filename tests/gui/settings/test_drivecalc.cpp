// The drive calculation without a display: both check-value sets, the range
// tests and the hints at their limits; and the calculator dialog's opening
// state and handlers under the test's X server.
#include "gui/settings/calcdrive.h"
#include "gui/settings/drivecalc.h"
#include "tests/common/screenshot.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <string>

namespace {

using drivecalc::Field;

// Turns a result into text with a fixed number of decimals, so it is compared at exactly the
// precision of the check value.
std::string F(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A complete, valid set for a stepping motor with a screw. The range tests change one value of it
// at a time, so it must give no message by itself. The slots of motor[] mean different things for
// the two motor types.
drivecalc::Inputs StepperCheck()
{
    drivecalc::Inputs in;
    in.motor[0] = 1.8;
    in.motor[1] = 2;
    in.motor[2] = 4.2;
    in.motor[3] = 0.46;
    in.motor[4] = 2.2;
    in.motor[5] = 480;
    in.steps = 10;
    in.voltage = 48;
    in.diameter = 16;
    in.pitch = 5;
    in.core = 12.7;
    in.length = 1000;
    in.weight = 50;
    return in;
}

// A valid servo set that also switches on the gear and the braking space, so the results that the
// stepper set leaves empty are filled. In motor[] the slots include the power (1), the nominal
// torque (2) and the stall torque (3).
drivecalc::Inputs ServoCheck()
{
    drivecalc::Inputs in;
    in.stepper = false;
    in.steps = 10000;
    in.motor[0] = 3000;
    in.motor[1] = 400;
    in.motor[2] = 1.27;
    in.motor[3] = 4.8;
    in.motor[4] = 410;
    in.diameter = 25;
    in.pitch = 10;
    in.core = 20.5;
    in.length = 1500;
    in.criticalSpeedFactor = 151000000;
    in.weight = 80;
    in.gear = true;
    in.pinion = 20;
    in.gearWheel = 40;
    in.gearEfficiency = 0.9;
    in.braking = true;
    in.minBraking = 20;
    return in;
}

TEST(DriveCalc, SteppingMotorCheckValues)
{
    const drivecalc::Results r = drivecalc::Calculate(StepperCheck());
    EXPECT_TRUE(r.wrong.empty());
    // A step of 1.8 degrees makes 200 steps per turn. With 10 microsteps and a pitch of 5 mm this
    // is 200 * 10 / 5 = 400.
    EXPECT_EQ(F("%.4f", r.stepsPerMm), "400.0000");
    EXPECT_EQ(F("%.0f", *r.criticalRpm), "2794");
    EXPECT_EQ(F("%.2f", r.inertiaRatio), "1.71");
    // The corner speed lies below the critical speed of 2794, so it sets the top speed: about
    // 992.2 * 5 mm = 4961 mm/min. At 400 steps per mm this is 4961 / 60 * 400 = 33.07 kHz.
    EXPECT_EQ(F("%.0f", *r.cornerRpm), "992");
    EXPECT_EQ(F("%.2f", r.pulseKHz), "33.07");
    EXPECT_EQ(F("%.0f", r.maxVelocity), "4961");
    EXPECT_EQ(F("%.0f", r.maxAcceleration), "4854");
    // Follows from v * v / (2 * a): 4961 mm/min is 82.7 mm/s, and 82.7 * 82.7 / (2 * 4854) is 0.70
    // mm.
    EXPECT_EQ(F("%.2f", r.brakingDistance), "0.70");
    // Optional results stay empty when their input group is off. Here there is neither a gear nor
    // a braking space, while the corner speed is the one a servo leaves empty.
    EXPECT_FALSE(r.gearRatio);
    EXPECT_FALSE(r.brakingVelocity);
    // The order counts, as whole lists are compared. The inertia ratio of 1.71 stays below 2 and
    // gives no motor hint, while 33.07 kHz exceeds 25 and gives the frequency hint.
    EXPECT_EQ(r.hints, (std::vector<std::string>{drivecalc::kHigherVoltage, drivecalc::kPulseFrequency}));
}

TEST(DriveCalc, ServoMotorCheckValues)
{
    const drivecalc::Results r = drivecalc::Calculate(ServoCheck());
    EXPECT_TRUE(r.wrong.empty());
    EXPECT_EQ(F("%.3f", *r.gearRatio), "2.000");
    // 10000 steps per turn times the ratio 40 / 20 = 2, divided by the pitch of 10 mm.
    EXPECT_EQ(F("%.4f", r.stepsPerMm), "2000.0000");
    // Factor times core diameter over length squared: 151000000 * 20.5 / (1500 * 1500) is 1375.8.
    EXPECT_EQ(F("%.0f", *r.criticalRpm), "1376");
    EXPECT_EQ(F("%.2f", r.inertiaRatio), "3.97");
    EXPECT_EQ(F("%.2f", r.pulseKHz), "229.30");
    EXPECT_EQ(F("%.0f", r.maxVelocity), "27516");
    EXPECT_EQ(F("%.0f", r.maxAcceleration), "3570");
    EXPECT_EQ(F("%.0f", *r.brakingVelocity), "16032");
    // 27516 mm/min is 458.6 mm/s, and 458.6 * 458.6 / (2 * 3570) is 29.46 mm. That is more than
    // the 20 entered, and a braking velocity is given as well.
    EXPECT_EQ(F("%.2f", r.brakingDistance), "29.46");
    EXPECT_FALSE(r.cornerRpm);
    EXPECT_EQ(r.hints, (std::vector<std::string>{drivecalc::kBiggerMotor, drivecalc::kPulseFrequency}));
    // The entered speed enters no result.
    drivecalc::Inputs other = ServoCheck();
    other.motor[0] = 1500;
    EXPECT_EQ(drivecalc::Calculate(other).maxVelocity, r.maxVelocity);
}

TEST(DriveCalc, RangeLimits)
{
    // Each case changes one value of a valid set. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    struct Case {
        const char* name;
        void (*change)(drivecalc::Inputs&);
        bool stepper;
        const char* message; // nullptr: accepted
    };
    // The limits differ in kind. The core must be strictly smaller than the diameter, so 16 in 16
    // fails and 15.9 passes, whereas a stall torque equal to the nominal torque and a braking
    // space of exactly 1 are still accepted.
    const Case cases[] = {
        {"coreEqualsDiameter", [](drivecalc::Inputs& in) { in.core = in.diameter; }, true,
         "Wrong spindle core diameter"},
        {"coreJustBelow", [](drivecalc::Inputs& in) { in.core = in.diameter - 0.1; }, true, nullptr},
        {"stallEqualsNominal", [](drivecalc::Inputs& in) { in.motor[3] = in.motor[2]; }, false, nullptr},
        {"stallBelowNominal", [](drivecalc::Inputs& in) { in.motor[3] = in.motor[2] - 0.01; }, false,
         "Wrong stall torque"},
        {"brakingOne", [](drivecalc::Inputs& in) { in.minBraking = 1; }, false, nullptr},
        {"brakingHalf", [](drivecalc::Inputs& in) { in.minBraking = 0.5; }, false, "Wrong limit switch space."},
        {"noMicrosteps", [](drivecalc::Inputs& in) { in.steps = 0; }, true, "Wrong microsteps"},
        {"lowVoltage", [](drivecalc::Inputs& in) { in.voltage = 11; }, true, "Wrong supply voltage"},
    };
    for (const Case& c : cases) {
        drivecalc::Inputs in = c.stepper ? StepperCheck() : ServoCheck();
        c.change(in);
        const drivecalc::Results r = drivecalc::Calculate(in);
        if (!c.message) {
            // The text after << is evaluated only when the check fails, and then the list has an
            // entry, so front() is valid.
            EXPECT_TRUE(r.wrong.empty()) << c.name << ": " << r.wrong.front().message;
        } else {
            // Must stop the test on a wrong count, since the next line reads the first entry.
            ASSERT_EQ(r.wrong.size(), 1u) << c.name;
            EXPECT_EQ(r.wrong[0].message, c.message) << c.name;
        }
    }
}

TEST(DriveCalc, HintsAtTheirLimits)
{
    // An inertia ratio of exactly 2 gives no inertia hint, a pulse
    // frequency of exactly 25 kHz no frequency hint (belt drive, servo).
    drivecalc::Inputs in;
    in.stepper = false;
    in.screw = false;
    // 20 teeth of 5 mm move the axis 100 mm per turn, the value used for the load's inertia below.
    in.beltTeeth = 20;
    in.beltPitch = 5;
    in.steps = 1000;
    in.motor[0] = 3000;
    in.motor[2] = 1.0;
    in.motor[3] = 2.0;
    // The speed comes from power over torque, so the power is worked back from 1500 rpm at 1 Nm,
    // about 157 W. The 3000 in motor[0] has no influence.
    in.motor[1] = 1500.0 / 60 * 2 * M_PI * 1.0; // ns = 1500 rpm: f = 1500 * 1000 / 60000 = 25
    // The load acts at the radius 100 / (2 * pi) = 15.92 mm. Its square is 253.3 mm^2, or 2.533
    // cm^2 after dividing by 100, so a load of about 0.79 kg gives an inertia of 2 kg cm^2.
    const double jl = std::pow(100 / (2 * M_PI), 2) / 100; // per kg of load
    in.motor[4] = 1000;                                     // Jm 1 kg cm^2
    in.weight = 2 / jl;                                     // r = Jl / Jm = 2
    const drivecalc::Results r = drivecalc::Calculate(in);
    EXPECT_NEAR(r.inertiaRatio, 2.0, 1e-9);
    EXPECT_NEAR(r.pulseKHz, 25.0, 1e-9);
    EXPECT_FALSE(r.criticalRpm) << "a belt drive writes no critical speed";
    // Other hints may appear, so just the two at their limits are ruled out.
    for (const std::string& h : r.hints)
        EXPECT_TRUE(h != drivecalc::kBiggerMotor && h != drivecalc::kPulseFrequency) << h;
}

TEST(CalcDriveDialog, OpensWithItsDefaultsAndFollowsTheSelections)
{
    CalcDrive d(nullptr);
    EXPECT_EQ(d.GetTitle(), wxString("Calculation of axis parameters"));
    EXPECT_EQ(d.Choice("ID_CHOICE2")->GetStringSelection(), wxString("HS56-0818-03"));
    EXPECT_EQ(d.Text("ID_TEXTCTRL14")->GetValue(), "6.00");
    EXPECT_EQ(d.Text("ID_TEXTCTRL16")->GetValue(), "4.70");
    // The dialog has already calculated once when it opens. Range messages come before the hints,
    // one per line, which the check on the first line further down relies on.
    EXPECT_EQ(d.Text("ID_TEXTCTRL25")->GetValue(),
              "Wrong spindle length\nWrong axis weight\nWrong microsteps\nWrong supply voltage\n"
              "You can choose a smaller motor without loosing performance.\n"
              "A higher supply voltage can improve the max. speed.\n");
    // Light red marks the field whose value was refused, here the empty spindle length.
    EXPECT_EQ(d.Text("ID_TEXTCTRL13")->GetBackgroundColour(), wxColour(255, 160, 160));
    EXPECT_EQ(d.Text("ID_TEXTCTRL9")->GetValue(), "0.00");
    qvtest::SaveScreenshot(&d, "calc_drive_opening");

    // 16.5 microsteps read as 0.
    d.Text("ID_TEXTCTRL3")->ChangeValue("16.5");
    d.Text("ID_TEXTCTRL13")->ChangeValue("1000");
    d.Text("ID_TEXTCTRL5")->ChangeValue("50");
    d.Text("ID_TEXTCTRL24")->ChangeValue("48");
    d.Calculate();
    EXPECT_EQ(d.Text("ID_TEXTCTRL25")->GetValue().BeforeFirst('\n'), "Wrong microsteps");

    // Servo motor: sixth pair hidden, voltage disabled, first servo filled in.
    d.Choice("ID_CHOICE3")->SetSelection(1);
    // An empty event serves all the handlers below, because it carries no selection and they have
    // to read the controls themselves. SetSelection sends no event, hence the direct calls.
    wxCommandEvent ev;
    d.OnMotorTypeSelect(ev);
    EXPECT_FALSE(d.Control("ID_TEXTCTRL23")->IsShown());
    EXPECT_FALSE(d.Control("ID_TEXTCTRL24")->IsEnabled());
    // The count includes the entry for custom values at index 0, so the motor filled in below
    // comes from the list after it.
    EXPECT_EQ(d.Choice("ID_CHOICE2")->GetCount(), 9u);
    EXPECT_EQ(d.Text("ID_TEXTCTRL12")->GetValue(), "2000.0");
    EXPECT_EQ(d.Text("ID_TEXTCTRL19")->GetValue(), "1500.000");
    EXPECT_EQ(d.Text("ID_TEXTCTRL20")->GetValue(), "7.20");
    EXPECT_EQ(d.Text("ID_TEXTCTRL21")->GetValue(), "20.50");
    EXPECT_EQ(d.Text("ID_TEXTCTRL22")->GetValue(), "7990.00");
    EXPECT_EQ(static_cast<wxStaticText*>(d.Control("ID_STATICTEXT6"))->GetLabel(), "effective steps/rev:");
    // Custom values: the five servo fields emptied and enabled.
    d.Choice("ID_CHOICE2")->SetSelection(0);
    d.OnMotorSelect(ev);
    EXPECT_TRUE(d.Text("ID_TEXTCTRL12")->IsEnabled());
    EXPECT_TRUE(d.Text("ID_TEXTCTRL12")->GetValue().empty());

    // Belt drive keeps the critical speed's last text.
    d.Choice("ID_CHOICE4")->SetSelection(0);
    d.OnDriveTypeSelect(ev);
    // Taken while the drive still writes a critical speed, to compare with the text after the
    // change to the belt.
    const wxString critical = d.Text("ID_TEXTCTRL8")->GetValue();
    d.Choice("ID_CHOICE4")->SetSelection(2);
    d.OnDriveTypeSelect(ev);
    EXPECT_FALSE(d.Control("ID_TEXTCTRL13")->IsEnabled());
    EXPECT_TRUE(d.Control("ID_TEXTCTRL17")->IsEnabled());
    EXPECT_EQ(d.Text("ID_TEXTCTRL8")->GetValue(), critical);

    // The worm gear's efficiency at once; off again resets the ratio.
    d.Choice("ID_CHOICE6")->SetSelection(3);
    d.Check("ID_CHECKBOX1")->SetValue(true);
    d.OnGearCheck(ev);
    EXPECT_DOUBLE_EQ(d.GetWorkingValues().gearEfficiency, 0.5);
    d.Check("ID_CHECKBOX1")->SetValue(false);
    d.OnGearCheck(ev);
    EXPECT_DOUBLE_EQ(d.GetWorkingValues().gearEfficiency, 1.0);
    EXPECT_EQ(d.Text("ID_TEXTCTRL11")->GetValue(), "1");
    qvtest::SaveScreenshot(&d, "calc_drive_servo_belt");
}

} // namespace

namespace {

TEST(CalcDriveDialog, WholeNumberFieldsTakeOnlyWholeDecimalNumbers)
{
    // A whole-number field reads its text as a whole decimal number: an
    // exponent, a fraction or a number beyond the int range reads as 0.
    CalcDrive d(nullptr);
    d.Text("ID_TEXTCTRL13")->ChangeValue("1000");
    d.Text("ID_TEXTCTRL5")->ChangeValue("50");
    d.Text("ID_TEXTCTRL24")->ChangeValue("48");
    struct Case {
        const char* text;
        bool wrong;
    };
    // "1e3" and "16.5" would be fine as floating-point numbers but are refused here. 2147483648 is
    // 2 to the power of 31, one more than a 32-bit int can hold. Zero microsteps are out of range,
    // which makes the misreading visible as a message.
    const Case cases[] = {{"16", false}, {"1e3", true}, {"16.5", true}, {"2147483648", true}, {"1e300", true}};
    for (const Case& c : cases) {
        d.Text("ID_TEXTCTRL3")->ChangeValue(c.text);
        d.Calculate();
        EXPECT_EQ(d.Text("ID_TEXTCTRL25")->GetValue().Contains("Wrong microsteps"), c.wrong) << c.text;
    }
    // The gear's teeth likewise.
    d.Text("ID_TEXTCTRL3")->ChangeValue("10");
    d.Check("ID_CHECKBOX1")->SetValue(true);
    wxCommandEvent ev;
    d.OnGearCheck(ev);
    // Read as a floating-point number this would be 20, a valid pinion, so the message proves that
    // the exponent is refused.
    d.Text("ID_TEXTCTRL1")->ChangeValue("2e1");
    d.Text("ID_TEXTCTRL2")->ChangeValue("1e300");
    d.Calculate();
    EXPECT_TRUE(d.Text("ID_TEXTCTRL25")->GetValue().Contains("Wrong pinion teeth"));
    EXPECT_TRUE(d.Text("ID_TEXTCTRL25")->GetValue().Contains("Wrong gear wheel"));
}

} // namespace
