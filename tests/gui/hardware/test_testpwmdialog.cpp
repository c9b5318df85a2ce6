// The PWM output test under the test's X server: what it sends through the
// current back end when it opens, while its slider moves and when it is
// destroyed, on engraver and other machines.  A recording back end stands in
// for the machine.
#include "gui/hardware/testpwmdialog.h"

#include "machine/generalparams.h"
#include "motion/backend.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/slider.h>

#include <memory>
#include <vector>

using gtest_machine::ModalScript;

namespace {

// One call that reached the back end.
struct Call {
    enum Kind { Output, Bias } kind;
    int signal;   // the output of Output calls
    double value; // percent of Output calls, fraction of Bias calls
    // Doubles are compared exactly, without a tolerance. An expected fraction must therefore be
    // the very value the dialog computes, such as 0.35 for a bias of 35.
    bool operator==(const Call& o) const { return kind == o.kind && signal == o.signal && value == o.value; }
};

// GoogleTest finds this operator beside Call and uses it to print a failed comparison readably,
// such as "out(5, 55)" next to "bias(0.2)".
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return c.kind == Call::Output ? os << "out(" << c.signal << ", " << c.value << ")"
                                  : os << "bias(" << c.value << ")";
}

// Signal 5 is part of each expected output, so a percentage sent to another output fails the
// comparison.
Call Out(double percent) { return {Call::Output, 5, percent}; }
// The signal of 0 has to match what RecordingBackEnd::SetPwmBias stores, because the equality test
// looks at it for bias calls too.
Call Bias(double fraction) { return {Call::Bias, 0, fraction}; }

// Keeps the calls in order of arrival. The tests compare the whole list, so an extra, missing or
// swapped call fails.
class RecordingBackEnd : public BackEnd {
public:
    void SetAnalogOutput(int signal, double percent) override { calls.push_back({Call::Output, signal, percent}); }
    void SetPwmBias(double fraction) override { calls.push_back({Call::Bias, 0, fraction}); }
    std::vector<Call> calls;
};

class PwmDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the parameters and the back end pointer are global, so they are kept here and put
        // back in TearDown. Otherwise the machine type of one test would reach the next.
        m_saved = GetGeneralParams();
        m_previous = currentBackEnd.exchange(&machine);
    }
    void TearDown() override
    {
        // This has to happen before the fixture dies, because machine is a member and the global
        // pointer would be left dangling. Dialogs local to a test body are already destroyed by
        // now.
        currentBackEnd.store(m_previous);
        GetGeneralParams() = m_saved;
    }

    RecordingBackEnd machine;

private:
    GeneralParams m_saved;
    BackEnd* m_previous = nullptr;
};

TEST_F(PwmDialogTest, EngraversHaveTheirBiasOffWhileTheDialogExists)
{
    struct Case {
        int machineType;
        // The second list is the full history, including the calls of the first, because nothing
        // is cleared between the two comparisons.
        std::vector<Call> opened, closed;
    };
    const Case cases[] = {
        {0, {Out(0)}, {Out(0), Out(0)}},                                    // milling machine
        {1, {Bias(-1), Out(0)}, {Bias(-1), Out(0), Out(0), Bias(0.2)}},     // laser engraver
        {2, {Bias(-1), Out(0)}, {Bias(-1), Out(0), Out(0), Bias(0.2)}},     // voice-coil engraver
        {5, {Out(0)}, {Out(0), Out(0)}},                                    // plasma cutter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machineType);
        GetGeneralParams().MachineType = c.machineType;
        GetGeneralParams().LaserBias = 20;
        // Drops the calls the previous case's dialog made when it was destroyed.
        machine.calls.clear();
        {
            // The inner block ends the dialog's life before the second comparison. With a bias of
            // 20, type 1 records Bias(-1), Out(0) on opening, then Out(0), Bias(0.2) on
            // destruction.
            TestPwmDialog dlg(nullptr, wxID_ANY);
            EXPECT_EQ(machine.calls, c.opened);
        }
        EXPECT_EQ(machine.calls, c.closed);
    }
}

TEST_F(PwmDialogTest, TheWindowHoldsASliderOfZeroToHundredAndClose)
{
    TestPwmDialog dlg(nullptr, 4711, wxPoint(3, 3), wxSize(900, 900));
    EXPECT_EQ(dlg.GetTitle(), "Test PWM output");
    wxSlider* slider = dlg.GetSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 100);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_TRUE(slider->HasFlag(wxSL_LABELS));
    EXPECT_TRUE(slider->HasFlag(wxSL_AUTOTICKS));
    // The cast gives null for a missing window as well as for one that is no button, so the
    // assertion below covers both.
    auto* close = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_CANCEL));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetLabel(), "Close");
    // The id and the size asked for are not taken.
    EXPECT_NE(dlg.GetId(), 4711);
    EXPECT_LT(dlg.GetSize().GetWidth(), 900);
}

TEST_F(PwmDialogTest, EverySliderEventSendsTheSlidersValue)
{
    TestPwmDialog dlg(nullptr, wxID_ANY);
    wxSlider* slider = dlg.GetSlider();
    const wxEventType kinds[] = {wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,      wxEVT_SCROLL_LINEUP,
                                 wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,      wxEVT_SCROLL_PAGEDOWN,
                                 wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
    int value = 3;
    for (const wxEventType kind : kinds) {
        // Runs from 10 to 66 over the nine kinds: inside the slider's range and different each
        // time, so a value left from the previous round would show.
        value += 7;
        slider->SetValue(value);
        // Cleared after SetValue, so that only calls caused by the event are counted.
        machine.calls.clear();
        wxScrollEvent e(kind, slider->GetId(), value, wxHORIZONTAL);
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
        EXPECT_EQ(machine.calls, std::vector<Call>{Out(value)}) << kind;
    }
    // The value-changed event that follows a movement sends it once more.
    slider->SetValue(55);
    machine.calls.clear();
    wxCommandEvent changed(wxEVT_SLIDER, slider->GetId());
    changed.SetInt(55);
    changed.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(machine.calls, std::vector<Call>{Out(55)});
}

TEST_F(PwmDialogTest, TheOutputFollowsTheSliderWhileOpenAndIsZeroAfterClose)
{
    GetGeneralParams().MachineType = 1;
    GetGeneralParams().LaserBias = 35;
    struct Case {
        const char* how;
        std::function<void(TestPwmDialog&)> end;
    };
    const Case cases[] = {
        {"Close",
         [](TestPwmDialog& d) {
             wxWindow* close = d.FindWindow(wxID_CANCEL);
             wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
             click.SetEventObject(close);
             close->GetEventHandler()->ProcessEvent(click);
         }},
        {"close box", [](TestPwmDialog& d) { d.Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        machine.calls.clear();
        // Held by pointer so that the end of the modal loop and the destruction can be checked
        // separately.
        auto dlg = std::make_unique<TestPwmDialog>(nullptr, wxID_ANY);
        bool whileOpen = false;
        // ShowModal blocks, so the steps that need an open dialog run from this script. The result
        // leaves through whileOpen and is checked after the loop has ended.
        ModalScript script({[&] {
            wxSlider* slider = dlg->GetSlider();
            slider->SetValue(55);
            wxScrollEvent e(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), 55, wxHORIZONTAL);
            e.SetEventObject(slider);
            slider->GetEventHandler()->ProcessEvent(e);
            whileOpen = machine.calls.back() == Out(55);
            qvtest::SaveScreenshot(dlg.get(), std::string("test_pwm_output_") + c.how);
            c.end(*dlg);
        }});
        EXPECT_EQ(dlg->ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(script.TimedOut());
        EXPECT_TRUE(whileOpen);
        // Closing alone neither changes the output nor the bias.
        EXPECT_EQ(machine.calls.back(), Out(55));
        dlg.reset();
        // Bias(-1) and Out(0) come from opening, Out(55) from the scroll event, Out(0) and
        // Bias(0.35) from destruction. The output is at zero before the bias returns.
        EXPECT_EQ(machine.calls, (std::vector<Call>{Bias(-1), Out(0), Out(55), Out(0), Bias(0.35)}));
    }
}

TEST_F(PwmDialogTest, WithoutAMachineNothingIsSent)
{
    // The recorder still exists but can't be reached through the global pointer. An engraver type
    // is set so that the bias calls are covered as well as the output.
    currentBackEnd.store(nullptr);
    GetGeneralParams().MachineType = 1;
    TestPwmDialog dlg(nullptr, wxID_ANY);
    wxCommandEvent changed(wxEVT_SLIDER, dlg.GetSlider()->GetId());
    dlg.GetSlider()->GetEventHandler()->ProcessEvent(changed);
    EXPECT_TRUE(machine.calls.empty());
}

} // namespace
