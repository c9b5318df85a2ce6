// The program run state: every setter from every flag word that occurs,
// the run button it shows, and how the end of a run is decided.
#include "gui/operation/prgexecstate.h"

#include "config/errors.h"
#include "interp/gcodeparser.h"
#include "machine/machineparams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Comparable as a whole, so one expectation checks both the button's mode and whether it is
// enabled.
struct Button {
    int mode;
    bool enabled;
    bool operator==(const Button& o) const { return mode == o.mode && enabled == o.enabled; }
};

// A state with a recorded run button, brought to `flags` the way the main
// window gets there.
struct Recorder {
    // Must stay declared before the state: the callback writes into this vector, so it has to be
    // constructed first and destroyed last.
    std::vector<Button> calls;
    // The callback captures this object's address. A copied or moved Recorder would still report
    // into the old one, so each test uses its Recorder in place.
    PrgExecState state{[this](int m, bool e) { calls.push_back({m, e}); }};

    // Reaches a flag word through the public setters alone, checks that it was reached and then
    // forgets the button calls made on the way, so a test counts just its own. The return type has
    // to be void because the fatal gtest assertions inside leave with a plain return.
    void BringTo(int flags)
    {
        switch (flags) {
        case 0x00: state.Clear(); break;
        case 0x01: state.SetReady(); break;
        case 0x02: state.SetRunning(); break;
        // 17 is a line that no setter produces by itself, so the tests can tell a kept resume line
        // from one cleared to 0.
        case 0x04: state.SetStopped(17); break;
        case 0x0C: state.SetStopped(17); state.MarkMoved(); break;
        case 0x14: state.SetStopped(17); state.SetRunFrom(); break;
        case 0x1C: state.SetStopped(17); state.SetRunFrom(); state.MarkMoved(); break;
        case 0x20: state.SetCompleted(); break;
        // The temporary run starts from the stopped word 0x04. EndTemporaryRun has to bring back
        // that word, and the setter table below relies on it.
        case 0x82: state.SetStopped(17); state.BeginTemporaryRun(); break;
        default: FAIL() << "flag word " << flags << " does not occur";
        }
        ASSERT_EQ(state.GetFlags(), flags);
        calls.clear();
    }
};

// The order is fixed: the result columns in the setter table are indexed by position in this
// array.
const int kWords[] = {0x00, 0x01, 0x02, 0x04, 0x0C, 0x14, 0x1C, 0x20, 0x82};

} // namespace

TEST(PrgExecState, ANewStateShowsStartDisabled)
{
    Recorder r;
    EXPECT_EQ(r.state.GetFlags(), 0);
    EXPECT_EQ(r.state.GetResumeLine(), 0);
    r.state.UpdateButton();
    // Exactly one call: constructing the state reports nothing, and the button is first reported
    // by UpdateButton.
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], (Button{PrgExecState::ButtonStart, false}));
    EXPECT_FALSE(r.state.CanStart());
    EXPECT_FALSE(r.state.IsRunning());
    EXPECT_FALSE(r.state.NeedsRunFromDialog());
}

TEST(PrgExecState, TheButtonOfEveryFlagWord)
{
    // The words are built from bits: 0x01 ready, 0x02 running, 0x04 stopped, 0x08 moved, 0x10
    // start line chosen, 0x20 completed, 0x80 temporary. Either 0x08 or 0x10 makes the dialog
    // necessary. With 0x10 set the button is mode 3, although the stopped bit alone would give
    // mode 4.
    struct Case {
        int flags;
        Button button;
        bool canStart, running, needsDialog;
    } cases[] = {
        {0x00, {1, false}, false, false, false}, {0x01, {1, true}, true, false, false},
        {0x02, {2, true}, false, true, false},   {0x04, {4, true}, true, false, false},
        {0x0C, {4, true}, true, false, true},    {0x14, {3, true}, true, false, true},
        {0x1C, {3, true}, true, false, true},    {0x20, {1, false}, false, false, false},
        {0x82, {2, true}, false, true, false},
    };
    for (const Case& c : cases) {
        // Mode 0 is not a result in the table, so an output that ButtonFor left unwritten would
        // fail the comparison.
        Button b{0, false};
        PrgExecState::ButtonFor(c.flags, b.mode, b.enabled);
        EXPECT_EQ(b, c.button) << std::hex << c.flags;
        Recorder r;
        r.BringTo(c.flags);
        EXPECT_EQ(r.state.CanStart(), c.canStart) << std::hex << c.flags;
        EXPECT_EQ(r.state.IsRunning(), c.running) << std::hex << c.flags;
        EXPECT_EQ(r.state.NeedsRunFromDialog(), c.needsDialog) << std::hex << c.flags;
    }
}

// Each setter from each flag word: the new word, or -1 for "nothing
// changes and the button is not touched".
TEST(PrgExecState, EverySetterFromEveryFlagWord)
{
    // The conditional rows carry the rules. MarkMoved adds 0x08 only to a word with the stopped
    // bit. SetRunFrom gives 0x14 from every word that is not running, which drops an earlier moved
    // bit. EndTemporaryRun acts only on 0x82 and returns to the 0x04 that BringTo interrupted.
    struct Op {
        const char* name;
        std::function<void(PrgExecState&)> call;
        int result[9]; // by kWords
    } ops[] = {
        {"SetReadyAtStart", [](PrgExecState& s) { s.SetReadyAtStart(); }, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"SetReady", [](PrgExecState& s) { s.SetReady(); }, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"SetRunning", [](PrgExecState& s) { s.SetRunning(); }, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"SetStopped", [](PrgExecState& s) { s.SetStopped(5); }, {4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {"MarkMoved", [](PrgExecState& s) { s.MarkMoved(); }, {-1, -1, -1, 0x0C, 0x0C, 0x1C, 0x1C, -1, -1}},
        {"SetRunFrom", [](PrgExecState& s) { s.SetRunFrom(); }, {0x14, 0x14, -1, 0x14, 0x14, 0x14, 0x14, 0x14, -1}},
        {"SetCompleted", [](PrgExecState& s) { s.SetCompleted(); }, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
        {"BeginTemporaryRun", [](PrgExecState& s) { s.BeginTemporaryRun(); }, {0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82}},
        {"EndTemporaryRun", [](PrgExecState& s) { s.EndTemporaryRun(); }, {-1, -1, -1, -1, -1, -1, -1, -1, 0x04}},
        {"Clear", [](PrgExecState& s) { s.Clear(); }, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Reset", [](PrgExecState& s) { s.Reset(); }, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Op& op : ops) {
        for (int w = 0; w < 9; ++w) {
            // A fresh state for each pair, so neither the saved word nor the resume line of one
            // step leaks into the next.
            Recorder r;
            r.BringTo(kWords[w]);
            op.call(r.state);
            const int expected = op.result[w] < 0 ? kWords[w] : op.result[w];
            EXPECT_EQ(r.state.GetFlags(), expected) << op.name << " from " << std::hex << kWords[w];
            // A setter that applies reports the button once even if the word stays the same, as
            // SetReady does from 0x01. A refused setter must not report at all.
            EXPECT_EQ(r.calls.size(), op.result[w] < 0 ? 0u : 1u) << op.name << " from " << std::hex << kWords[w];
        }
    }
}

TEST(PrgExecState, TheResumeLineIsKeptOrCleared)
{
    // Starting, completing and rewinding to the start forget the line. Clear, Reset, SetReady and
    // a temporary run keep it, so the place of an interrupted program is not lost.
    struct Case {
        const char* name;
        std::function<void(PrgExecState&)> call;
        int line;
    } cases[] = {
        {"Clear", [](PrgExecState& s) { s.Clear(); }, 17},
        {"Reset", [](PrgExecState& s) { s.Reset(); }, 17},
        {"SetReady", [](PrgExecState& s) { s.SetReady(); }, 17},
        {"MarkMoved", [](PrgExecState& s) { s.MarkMoved(); }, 17},
        {"SetRunFrom", [](PrgExecState& s) { s.SetRunFrom(); }, 17},
        {"Temporary run", [](PrgExecState& s) { s.BeginTemporaryRun(); s.EndTemporaryRun(); }, 17},
        {"SetReadyAtStart", [](PrgExecState& s) { s.SetReadyAtStart(); }, 0},
        {"SetRunning", [](PrgExecState& s) { s.SetRunning(); }, 0},
        {"SetCompleted", [](PrgExecState& s) { s.SetCompleted(); }, 0},
        {"SetStopped", [](PrgExecState& s) { s.SetStopped(42); }, 42},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.BringTo(0x04);
        c.call(r.state);
        EXPECT_EQ(r.state.GetResumeLine(), c.line) << c.name;
    }
}

TEST(PrgExecState, ATemporaryRunRestoresTheWordItInterrupted)
{
    Recorder r;
    // Started from 0x0C and not from 0x04, so the test also shows that the moved bit survives the
    // temporary run.
    r.BringTo(0x0C);
    r.state.BeginTemporaryRun();
    EXPECT_EQ(r.state.GetFlags(), 0x82);
    r.state.SetRunFrom(); // no new start line while it runs
    EXPECT_EQ(r.state.GetFlags(), 0x82);
    r.state.EndTemporaryRun();
    EXPECT_EQ(r.state.GetFlags(), 0x0C);
    r.state.EndTemporaryRun(); // a second end changes nothing
    EXPECT_EQ(r.state.GetFlags(), 0x0C);
    // Completed, a code line chosen, rewound.
    r.state.SetCompleted();
    r.state.SetRunFrom();
    // Choosing a line after completion gives 0x14, so the button changes from the disabled start
    // to an enabled run-from.
    EXPECT_EQ(r.calls.back(), (Button{PrgExecState::ButtonRunFrom, true}));
    r.state.SetReadyAtStart();
    EXPECT_EQ(r.calls.back(), (Button{PrgExecState::ButtonStart, true}));
}

TEST(RunEnd, TheTimerDecidesHowARunEnded)
{
    struct Case {
        const char* name;
        RunTick tick;
        RunEnd::Kind kind;
        int line;
        bool startLine, report;
    };
    auto Tick = [](bool busy, bool paused, bool completed, int endState, int error = 0) {
        RunTick t;
        t.busy = busy;
        t.paused = paused;
        t.completed = completed;
        t.endState = endState;
        t.cursorLine = 30;
        t.errorCode = error;
        t.errorLine = 12;
        return t;
    };
    const Case cases[] = {
        {"busy", Tick(true, false, false, 0), RunEnd::StillRunning, 0, false, false},
        {"paused", Tick(false, true, false, 0), RunEnd::StillRunning, 0, false, false},
        {"stopped", Tick(false, false, true, END_ERROR), RunEnd::Stopped, 30, false, false},
        {"M30", Tick(false, false, true, END_M30), RunEnd::Rewound, 0, false, false},
        {"EXIT", Tick(false, false, true, END_EXIT), RunEnd::Stopped, 31, true, false},
        {"end of text", Tick(false, false, true, END_OF_TEXT), RunEnd::Completed, 0, false, false},
        {"M2", Tick(false, false, true, END_M2_MAIN), RunEnd::Completed, 0, false, false},
        {"M2 in a sub", Tick(false, false, true, END_M2_SUB), RunEnd::Completed, 0, false, false},
        {"operator stop", Tick(false, false, false, 0), RunEnd::Stopped, 30, false, false},
        {"user break", Tick(false, false, false, 0, ERR_USER_BREAK), RunEnd::Stopped, 12, false, true},
        {"arc good lost", Tick(false, false, false, 0, ERR_ARC_GOOD_LOST), RunEnd::Stopped, 12, false, true},
        {"other error", Tick(false, false, false, 0, ERR_UNKNOWN_G), RunEnd::Reset, 12, false, true},
    };
    for (const Case& c : cases) {
        const RunEnd e = DecideRunEnd(c.tick);
        EXPECT_EQ(e.kind, c.kind) << c.name;
        EXPECT_EQ(e.line, c.line) << c.name;
        EXPECT_EQ(e.setStartLine, c.startLine) << c.name;
        EXPECT_EQ(e.reportError, c.report) << c.name;
    }
}

TEST(RunEnd, AnMdiLineMarksTheMachineMovedBeyondHalfAStep)
{
    MachineParams params;
    params.Axis[0].Resolution = 400;
    params.Axis[3].Resolution = 1000;
    const double tol = MdiMoveTolerance(params);
    // Half a step of the finest axis counts: 0.5 / 1000 = 0.0005, while the axis with 400 steps
    // would allow 0.00125.
    EXPECT_DOUBLE_EQ(tol, 0.0005);
    // Default parameters still give a finite tolerance, the value that a resolution of 1 would
    // yield.
    EXPECT_DOUBLE_EQ(MdiMoveTolerance(MachineParams()), 0.5);

    RunTick t;
    t.mdiRun = true;
    t.tolerance = tol;
    // A waiting MDI line takes precedence: the temporary run goes on with it and does not end
    // between two lines.
    t.mdiQueued = true;
    EXPECT_EQ(DecideRunEnd(t).kind, RunEnd::NextMdiLine);
    t.mdiQueued = false;
    // The distance is taken over the axes together: sqrt(0.0003² + 0.0003²) is 0.000424, below
    // 0.0005. Using the first and the last axis shows that both ends of the vector are counted.
    t.position[0] = 0.0003;
    t.position[8] = 0.0003; // 0.000424 over both axes: not moved
    RunEnd e = DecideRunEnd(t);
    EXPECT_EQ(e.kind, RunEnd::TemporaryEnded);
    EXPECT_FALSE(e.moved);
    // Now sqrt(0.0003² + 0.0005²) is 0.000583, above the tolerance, although neither axis alone
    // exceeds it.
    t.position[8] = 0.0005;
    e = DecideRunEnd(t);
    EXPECT_TRUE(e.moved);

    Recorder r;
    r.BringTo(0x04);
    r.state.BeginTemporaryRun();
    // The order inside matters: MarkMoved does nothing in 0x82, so the temporary run has to end
    // first. That restores 0x04, and the moved bit then makes it 0x0C.
    ApplyRunEnd(r.state, e);
    EXPECT_EQ(r.state.GetFlags(), 0x0C);
    EXPECT_EQ(r.state.GetResumeLine(), 17);
}

TEST(RunEnd, TheDecisionIsCarriedOutOnTheState)
{
    // Each kind leads to one setter's word. The two kinds that do not end the run must leave the
    // running word 0x02 as it is.
    struct Case {
        RunEnd::Kind kind;
        int flags;
    } cases[] = {{RunEnd::Stopped, 0x04}, {RunEnd::Rewound, 0x01}, {RunEnd::Completed, 0x20},
                 {RunEnd::Reset, 0x00}, {RunEnd::StillRunning, 0x02}, {RunEnd::NextMdiLine, 0x02}};
    for (const Case& c : cases) {
        Recorder r;
        r.BringTo(0x02);
        RunEnd e;
        e.kind = c.kind;
        e.line = 9;
        ApplyRunEnd(r.state, e);
        EXPECT_EQ(r.state.GetFlags(), c.flags) << c.kind;
    }
}
