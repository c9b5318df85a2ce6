// The PWM output calibration under the test's X server with a recording back
// end in place of the machine: the calibration line and its rules, what the
// dialog sends while it is open, and what it leaves on every way out.
#include "gui/settings/calibpwmdialog.h"

#include "config/configfiles.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cmath>
#include <vector>

namespace {

// Repair replaces limits that cannot form a line, while AdjustMaxima and AdjustMinima move one
// limit by the least step that keeps minimum below maximum. At then maps the two slider positions
// onto the line between the limits.
TEST(PwmLimits, RepairAndRules)
{
    // The values stand in the order minS, maxS, minPwm, maxPwm, maxV. Each group is broken in its
    // own way: equal speeds, a minimum duty above the maximum, and a voltage of 0.5. Repair has to
    // put back a usable value for all five, not just for the one that is out of line.
    PwmLimits l{5000, 5000, 100, 20, 0.5};
    l.Repair();
    EXPECT_EQ(l.minS, 0);
    EXPECT_EQ(l.maxS, 24000);
    EXPECT_EQ(l.minPwm, 0);
    EXPECT_EQ(l.maxPwm, 100);
    EXPECT_EQ(l.maxV, 10);

    struct Case {
        PwmLimits in;
        bool maxima; // AdjustMaxima, else AdjustMinima
        PwmLimits out;
    };
    // Speeds keep a gap of at least 1 and duties a gap of at least 0.1. A minimum of 30000 pushes
    // the maximum to 30001, but at 100000 the maximum cannot go higher, so the minimum drops to
    // 99999. In the same way 99.95 against 100 becomes 99.9, and a minimum of 37.5 lifts a maximum
    // of 30 to 37.6.
    const Case cases[] = {
        {{30000, 24000, 0, 100, 10}, true, {30000, 30001, 0, 100, 10}},
        {{100000, 24000, 0, 100, 10}, true, {99999, 100000, 0, 100, 10}},
        {{0, 0.5, 0, 100, 10}, false, {0, 1, 0, 100, 10}},
        {{0, 24000, 0, 0.05, 10}, false, {0, 24000, 0, 0.1, 10}},
        {{0, 24000, 99.95, 100, 10}, true, {0, 24000, 99.9, 100, 10}},
        {{0, 24000, 37.5, 30, 10}, true, {0, 24000, 37.5, 37.6, 10}},
    };
    for (const Case& c : cases) {
        PwmLimits l2 = c.in;
        // Each row holds limits that need a change, and the call has to report this by returning
        // true.
        EXPECT_TRUE(c.maxima ? l2.AdjustMaxima() : l2.AdjustMinima());
        EXPECT_DOUBLE_EQ(l2.minS, c.out.minS);
        EXPECT_DOUBLE_EQ(l2.maxS, c.out.maxS);
        // Steps of 0.1 have no exact binary form, so the duties are compared with a tolerance.
        EXPECT_NEAR(l2.minPwm, c.out.minPwm, 1e-9);
        EXPECT_NEAR(l2.maxPwm, c.out.maxPwm, 1e-9);
    }
    const PwmLimits line{0, 24000, 0, 100, 10};
    // The coarse position counts in thousandths of the line: 500 gives 0.5, hence 50 % duty, 0.5 *
    // 24000 = 12000 for the speed and 0.5 * 10 = 5 for the voltage. The fine position is added to
    // it, and the sum is held within 0..1.
    EXPECT_DOUBLE_EQ(line.At(500, 0).duty, 50);
    EXPECT_DOUBLE_EQ(line.At(500, 0).speed, 12000);
    EXPECT_DOUBLE_EQ(line.At(500, 0).voltage, 5);
    EXPECT_DOUBLE_EQ(line.At(1000, 100).duty, 100) << "held at 1";
    EXPECT_DOUBLE_EQ(line.At(0, -100).duty, 0) << "held at 0";
}

// One recorded call. The meaning of value depends on kind: percent for Analog, 1 or 0 for Output,
// a fraction for Bias, where signal is just filled with 0.
struct Call {
    enum Kind { Analog, Output, Bias } kind;
    int signal;
    double value;
};

// Keeps the calls in the order they arrive, across all three kinds, so a test can check what was
// sent last as well as how often.
class RecordingBackEnd : public BackEnd {
public:
    void SetAnalogOutput(int signal, double percent) override { calls.push_back({Call::Analog, signal, percent}); }
    void SetOutput(int signal, bool on) override { calls.push_back({Call::Output, signal, on ? 1.0 : 0.0}); }
    void SetPwmBias(double fraction) override { calls.push_back({Call::Bias, 0, fraction}); }
    std::vector<Call> calls;
    // Searches from the newest call backwards and skips outputs and bias calls, which may follow
    // the duty. Without any analog call it returns -1, which cannot be mistaken for a duty of 0.
    // The signal number is not looked at.
    double LastDuty() const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->kind == Call::Analog)
                return it->value;
        return -1;
    }
};

class CalibPwmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gtest_machine::OpenConfiguration();
        // The recorder must be in place before a dialog is built, because the constructor already
        // sends a duty.
        previous = currentBackEnd.exchange(&machine);
        GeneralParams& gp = GetGeneralParams();
        gp.MinS = 0;
        gp.MaxS = 24000;
        gp.MinPwmDuty = 0;
        gp.MaxPwmDuty = 100;
        gp.MaxPwmVolt = 10;
        gp.InvertPwm = false;
        // This state is global and outlives a test, so the bit that the M3 box sets is cleared
        // before and after each one.
        RealState().SetModalFlag(0, false);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and dies with it, so the global pointer must be
        // set back first or it would dangle.
        currentBackEnd.store(previous);
        RealState().SetModalFlag(0, false);
        gtest_machine::CloseConfiguration();
    }
    // SetValue on a wxSlider sends no event, so the handler is called by hand after the position
    // is set.
    void Slide(CalibPwmDialog& d, int coarse)
    {
        d.GetCoarse()->SetValue(coarse);
        wxCommandEvent ev(wxEVT_SLIDER, d.GetCoarse()->GetId());
        d.OnCoarseSlider(ev);
    }
    // Like Slide, but the handler is passed in, because the inversion box and the M3 box each have
    // their own.
    void Tick(CalibPwmDialog& d, wxCheckBox* box, bool on, void (CalibPwmDialog::*handler)(wxCommandEvent&))
    {
        box->SetValue(on);
        wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
        (d.*handler)(ev);
    }
    qvtest::TempDir dir;
    RecordingBackEnd machine;
    BackEnd* previous = nullptr;
};

TEST_F(CalibPwmTest, DrivesTheOutputAndSavesTheSixKeys)
{
    CalibPwmDialog d(nullptr);
    EXPECT_EQ(machine.LastDuty(), 0) << "opening sends the minimum duty";
    Slide(d, 500);
    EXPECT_EQ(machine.LastDuty(), 50);
    EXPECT_EQ(d.GetField("ID_TEXTCTRL7")->GetValue(), "12000.0");
    EXPECT_EQ(d.GetField("ID_TEXTCTRL9")->GetValue(), "50.0");
    EXPECT_EQ(d.GetField("ID_TEXTCTRL8")->GetValue(), "5.0");
    // Dragging the coarse slider resets the fine one; the arrows do not.
    d.GetFine()->SetValue(40);
    Slide(d, 500);
    EXPECT_EQ(d.GetFine()->GetValue(), 0);
    // The inversion is the machine's: the dialog hands it the same duty.
    Tick(d, d.GetInvertBox(), true, &CalibPwmDialog::OnInvertCheck);
    // The inversion reaches the global parameters as soon as the box is ticked, before anything is
    // saved. That is why Cancel has to restore it.
    EXPECT_TRUE(GetGeneralParams().InvertPwm);
    Tick(d, d.GetM3Box(), true, &CalibPwmDialog::OnM3Check);
    EXPECT_TRUE(RealState().TestModeBit(0));
    // ChangeValue sends no text event, so the new limits are known to the dialog only once
    // SaveCalibration reads the fields.
    d.GetField("ID_TEXTCTRL3")->ChangeValue("18000");
    d.GetField("ID_TEXTCTRL2")->ChangeValue("12.5");
    qvtest::SaveScreenshot(&d, "calib_pwm");
    ASSERT_TRUE(d.SaveCalibration());
    // SaveCalibration stores the values, and Finish then shuts the output down. The argument tells
    // whether the changes stay (true) or the inversion is put back (false).
    d.Finish(true);
    const GeneralParams& gp = GetGeneralParams();
    EXPECT_EQ(gp.MaxS, 18000);
    EXPECT_EQ(gp.MinPwmDuty, 12.5);
    EXPECT_TRUE(gp.InvertPwm);
    // Every way out: spindle and its bit off, PWM at 0 %.
    EXPECT_FALSE(RealState().TestModeBit(0));
    // The duty ends at 0 although the saved minimum is now 12.5, so the shutdown does not go
    // through the calibration line.
    EXPECT_EQ(machine.LastDuty(), 0);
    // Reads the table again through a separate object, so the check sees what reached the disk and
    // not the values in memory.
    ParaFile stored(ParaFile::FindReplace);
    ASSERT_TRUE(stored.Open(ParameterTableFile.GetName()));
    for (const char* key : {"MinS", "MaxS", "MinPwmDuty", "MaxPwmDuty", "MaxPwmVolt", "InvertPwm"}) {
        wxString v;
        EXPECT_TRUE(stored.GetEntry(key, v)) << key;
    }
    wxString maxS;
    stored.GetEntry("MaxS", maxS);
    // The field held "18000", but the file gets the number formatted with one decimal.
    EXPECT_EQ(maxS, "18000.0");
}

TEST_F(CalibPwmTest, CancelAndTheCloseBoxLeaveTheMachineAsItWas)
{
    GetGeneralParams().MachineType = 1; // laser engraver: its bias is off while open
    GetGeneralParams().LaserBias = 20;
    // The second pass also depends on the first having cleaned up, since both work on the same
    // global parameters.
    for (bool closeBox : {false, true}) {
        // Emptied for each pass, so that the bias calls counted below belong to this dialog alone.
        machine.calls.clear();
        // Created on the heap because Destroy deletes the dialog itself, which must not happen to
        // an object on the stack.
        auto* d = new CalibPwmDialog(nullptr);
        ASSERT_FALSE(machine.calls.empty());
        EXPECT_EQ(machine.calls.back().kind, Call::Bias);
        EXPECT_EQ(machine.calls.back().value, -1.0);
        Tick(*d, d->GetInvertBox(), true, &CalibPwmDialog::OnInvertCheck);
        Tick(*d, d->GetM3Box(), true, &CalibPwmDialog::OnM3Check);
        Slide(*d, 700);
        // ShowModal blocks until the dialog ends, so the step that ends it has to be prepared
        // beforehand.
        gtest_machine::ModalScript script({[&] {
            if (closeBox)
                d->Close();
            else
                d->EndModal(wxID_CANCEL);
        }});
        EXPECT_EQ(d->ShowModal(), wxID_CANCEL);
        d->Finish(false);
        d->Destroy();
        EXPECT_FALSE(GetGeneralParams().InvertPwm) << "Cancel restores the inversion";
        EXPECT_FALSE(RealState().TestModeBit(0));
        EXPECT_EQ(machine.LastDuty(), 0);
        const Call& last = machine.calls.back();
        EXPECT_EQ(last.kind, Call::Bias);
        // The parameter is a percentage and the back end takes a fraction: 20 becomes 0.2.
        EXPECT_DOUBLE_EQ(last.value, 0.2);
        int biasCalls = 0;
        for (const Call& c : machine.calls)
            biasCalls += c.kind == Call::Bias;
        EXPECT_EQ(biasCalls, 2) << "off at opening, back once at the end";
    }
    // SetUp does not set the machine type, so a later test would otherwise still run as a laser
    // engraver.
    GetGeneralParams().MachineType = 0;
}

TEST_F(CalibPwmTest, PastedLimitsOutsideTheirFieldsNeverReachTheOutput)
{
    // Text pasted into a limit field and taken with Enter (before the field
    // loses the focus) counts as the field's clamp would count it: no duty
    // beyond 0..100 % and no "nan" ever goes to the output or the file.
    CalibPwmDialog d(nullptr);
    struct Case {
        const char* field;
        const char* text;
        bool maximum; // Enter in a maximum field, else in a minimum field
        int coarse;
        double duty;
    };
    // Coarse is the end of the line where the changed limit shows: 1000 for a maximum, 0 for a
    // minimum. "500" is held at 100. "nan" counts as 0, which is not above the minimum of 0, so
    // the maximum rises to 0.1.
    const Case cases[] = {
        {"ID_TEXTCTRL4", "500", true, 1000, 100},  // max. PWM
        {"ID_TEXTCTRL4", "nan", true, 1000, 0.1},  // no number: 0, then the minimum rule
        {"ID_TEXTCTRL2", "-50", false, 0, 0},      // min. PWM
        {"ID_TEXTCTRL2", "inf", false, 0, 0},      // no number either: 0
    };
    for (const Case& c : cases) {
        // Starts each row from the full range again, because the row before has left its corrected
        // limits in the fields.
        d.GetField("ID_TEXTCTRL2")->ChangeValue("0.0");
        d.GetField("ID_TEXTCTRL4")->ChangeValue("100.0");
        d.GetField(c.field)->ChangeValue(c.text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, d.GetField(c.field)->GetId());
        if (c.maximum)
            d.OnMaximumEnter(enter);
        else
            d.OnMinimumEnter(enter);
        Slide(d, c.coarse);
        EXPECT_NEAR(machine.LastDuty(), c.duty, 1e-9) << c.field << " " << c.text;
        EXPECT_FALSE(d.GetField("ID_TEXTCTRL9")->GetValue().Contains("N")) << c.text;
    }
    // No Enter follows here, so SaveCalibration itself has to turn unreadable text into finite
    // limits.
    d.GetField("ID_TEXTCTRL1")->ChangeValue("nan");
    d.GetField("ID_TEXTCTRL6")->ChangeValue("nan");
    ASSERT_TRUE(d.SaveCalibration());
    const GeneralParams& gp = GetGeneralParams();
    for (double v : {gp.MinS, gp.MaxS, gp.MinPwmDuty, gp.MaxPwmDuty, gp.MaxPwmVolt})
        EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_EQ(gp.MinS, 0);
    EXPECT_GE(gp.MaxPwmVolt, 1);
    d.Finish(true);
}

} // namespace
