// The gate's table walked source by source against every state: what the
// operator sends, what the machine, the folder and the timer bring, each in
// every state of the window and the machine.
#include "gui/mainframe/machinegate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr int kSources = static_cast<int>(GateSource::Count);
constexpr int kStates = static_cast<int>(GateState::Count);

bool IsOperator(GateSource s)
{
    return s == GateSource::Menu || s == GateSource::HotKey || s == GateSource::Pendant ||
           s == GateSource::ControllerInput || s == GateSource::Handset;
}
bool IsMachineWork(GateState t)
{
    return t == GateState::Running || t == GateState::Paused || t == GateState::Unwinding ||
           t == GateState::ManualMotion;
}
bool IsWaitOfTheWindow(GateState t)
{
    return t == GateState::PreviewBuilding || t == GateState::RunFromPreparing || t == GateState::Loading ||
           t == GateState::NestedLoop;
}

} // namespace

TEST(MachineGate, EverySourceAgainstEveryState)
{
    std::set<std::string> sourceNames, stateNames;
    for (int t = 0; t < kStates; ++t)
        stateNames.insert(GateStateName(static_cast<GateState>(t)));
    for (int s = 0; s < kSources; ++s) {
        const auto source = static_cast<GateSource>(s);
        sourceNames.insert(GateSourceName(source));
        for (int t = 0; t < kStates; ++t) {
            const auto state = static_cast<GateState>(t);
            SCOPED_TRACE(std::string(GateSourceName(source)) + " while " + GateStateName(state));
            const GateAnswer a = GateDecide(source, state);
            // A held-back command is said when it runs, not now.
            if (a.verdict != GateVerdict::Refuse) {
                EXPECT_EQ(a.message, nullptr);
            }
            if (state == GateState::Idle) {
                EXPECT_EQ(a.verdict, GateVerdict::Run);
            } else if (state == GateState::Closing) {
                // Only the close's own step goes on.
                EXPECT_EQ(a.verdict, source == GateSource::TimerClose ? GateVerdict::Run : GateVerdict::Refuse);
            } else if (IsMachineWork(state)) {
                // No command of the operator or the folder reaches the
                // working machine, and each refusal says why; the machine's
                // and the timer's own actions wait for it.
                if (IsOperator(source) || source == GateSource::FolderWatcher) {
                    EXPECT_EQ(a.verdict, GateVerdict::Refuse);
                    EXPECT_STREQ(a.message, "Please stop the machine, first.");
                } else {
                    EXPECT_EQ(a.verdict, GateVerdict::Defer);
                }
            } else if (IsWaitOfTheWindow(state)) {
                // Inside the window's waits only a modal dialog's own
                // controls act (the window under it takes no click); keys
                // and devices are refused without a box over the wait, the
                // rest waits for it to end.
                if (source == GateSource::Menu) {
                    EXPECT_EQ(a.verdict, state == GateState::NestedLoop ? GateVerdict::Run : GateVerdict::Refuse);
                    if (a.verdict == GateVerdict::Refuse) {
                        EXPECT_STREQ(a.message, "Please wait until the current operation has ended.");
                    }
                } else if (IsOperator(source)) {
                    EXPECT_EQ(a.verdict, GateVerdict::Refuse);
                    EXPECT_EQ(a.message, nullptr);
                } else {
                    EXPECT_EQ(a.verdict, GateVerdict::Defer);
                }
            } else {
                ASSERT_EQ(state, GateState::Estop);
                // The commands meet their own checks of the stop state; the
                // start-up macro is the release's and waits for it.
                EXPECT_EQ(a.verdict, source == GateSource::EstopStartup ? GateVerdict::Defer : GateVerdict::Run);
            }
        }
    }
    EXPECT_EQ(sourceNames.size(), static_cast<size_t>(kSources));
    EXPECT_EQ(stateNames.size(), static_cast<size_t>(kStates));
    EXPECT_EQ(sourceNames.count("?"), 0u);
    EXPECT_EQ(stateNames.count("?"), 0u);
    // Outside the table: refused.
    EXPECT_EQ(GateDecide(GateSource::Count, GateState::Idle).verdict, GateVerdict::Refuse);
    EXPECT_EQ(GateDecide(GateSource::Menu, GateState::Count).verdict, GateVerdict::Refuse);
}
