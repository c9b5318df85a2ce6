// The pure models of the operation dialogs: the MDI history, the remaining
// time estimate, the work offset rows, the rotation steps and the resume
// variables of a run from a line.
#include "gui/operation/mdidialog.h"
#include "gui/operation/offsetdialog.h"
#include "gui/operation/progressdialog.h"
#include "gui/operation/rotatedialog.h"
#include "gui/operation/runfromdialog.h"

#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the history from index 0, the newest line, to the oldest, so a test can compare the whole
// order in one expectation.
std::vector<wxString> Entries(const MdiHistory& h)
{
    std::vector<wxString> out;
    for (size_t i = 0; i < h.Size(); ++i)
        out.push_back(h.At(i));
    return out;
}

} // namespace

TEST(MdiHistory, KeepsTheLastTwentyDifferentLinesNewestFirst)
{
    MdiHistory h;
    h.Add("A");
    h.Add("B");
    h.Add("B"); // same as the newest: one entry
    // A new line is compared with the newest entry and not with older ones. A comes back after B,
    // so it is stored a second time and the list reads A, B, A.
    h.Add("A");
    EXPECT_EQ(Entries(h), (std::vector<wxString>{"A", "B", "A"}));
    MdiHistory full;
    // One line more than the history holds. X1 is the oldest and drops out, which leaves X21 at
    // index 0 and X2 at index 19.
    for (int i = 1; i <= 21; ++i)
        full.Add(wxString::Format("G0 X%d", i));
    ASSERT_EQ(full.Size(), 20u);
    EXPECT_EQ(full.At(0), "G0 X21");
    EXPECT_EQ(full.At(19), "G0 X2");
    // The history holds three entries here. The first empty line is stored like other text and the
    // second is dropped as a repeat of the newest, which makes four.
    h.Add("");
    h.Add("");
    EXPECT_EQ(h.Size(), 4u);
}

TEST(MdiHistory, UpWalksToOlderLinesAndDownBackToAnEmptyLine)
{
    MdiHistory h;
    wxString line = "unchanged";
    // With nothing to show, Up reports false and must leave the caller's text alone, so a
    // half-typed line is not wiped.
    EXPECT_FALSE(h.Up(line)); // an empty history
    EXPECT_EQ(line, "unchanged");
    h.Add("A");
    h.Add("B");
    h.Add("C");
    // Both ends of the walk hold: a further Up at the oldest line shows A again, and a further
    // Down below the newest shows the empty line again. The last Up then starts over at C, the
    // newest.
    const std::vector<std::pair<char, wxString>> walk = {
        {'U', "C"}, {'U', "B"}, {'U', "A"}, {'U', "A"}, {'D', "B"}, {'D', "C"}, {'D', ""}, {'D', ""}, {'U', "C"}};
    wxString shown;
    for (const auto& [key, expected] : walk) {
        if (key == 'U')
            h.Up(shown);
        else
            shown = h.Down();
        EXPECT_EQ(shown, expected) << key;
    }
    h.Add("D"); // a new line starts the walk at the newest again
    EXPECT_EQ(h.GetPosition(), 0);
}

TEST(ProgressEstimate, RemainingTimeFromThePositionReached)
{
    // The estimate scales the elapsed time by the part still to go: elapsed * (range - position) /
    // position. For the third row that is 1000 * (3000 - 1000) / 1000 = 2000 ms. A position of
    // zero or below gives -1, as there is nothing to divide by.
    struct Case {
        int64_t range, elapsed, position, remaining;
    } cases[] = {
        {2000, 10000, 1000, 10000}, // half-way after 10 s
        {2000, 10000, 2000, 0},     // done
        {3000, 1000, 1000, 2000},
        {1000, 5000, 0, -1},        // no estimate at position 0
        {1000, 5000, -5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingMs(c.range, c.elapsed, c.position), c.remaining) << c.range << " " << c.position;
    EXPECT_EQ(FormatRemaining(10000), "Remaining time: 00:00:10");
    // 3723 s is 3600 + 120 + 3, so each of the three fields gets a different value and a swapped
    // field would show.
    EXPECT_EQ(FormatRemaining(3723000), "Remaining time: 01:02:03");
    // The -1 that RemainingMs returns for "no estimate" must come out as dashes and not as a
    // negative time.
    EXPECT_EQ(FormatRemaining(-1), "Remaining time: --:--:--");
}

TEST(RotationSteps, StepsWrapOnceIntoTheCircle)
{
    // The sum is moved by one full turn when it leaves 0 to below 360: 0 - 15 = -15 gives 345, and
    // 345 + 90 = 435 gives 75. Exactly 360 becomes 0. Start angles outside the circle work as long
    // as one turn is enough, as in 700 + 15 = 715, which gives 355.
    struct Case {
        double from, step, to;
    } cases[] = {{0, -15, 345}, {345, 90, 75}, {30, 15, 45}, {270, 90, 0}, {-30, 15, 345}, {-30, -90, 240},
                 {700, 15, 355}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RotationStep(c.from, c.step), c.to) << c.from << " " << c.step;
    EXPECT_EQ(RotationCommand(45), "G17 G68 R45.0");
    EXPECT_EQ(RotationCommand(345), "G17 G68 R345.0");
    EXPECT_EQ(RotationCommand(12.5), "G17 G68 R12.5");
    // An angle of 0.01 degrees or less, in either direction, counts as no rotation and gives G69,
    // which cancels it. 0.02 is already commanded as a real rotation.
    EXPECT_EQ(RotationCommand(0.01), "G69");
    EXPECT_EQ(RotationCommand(-0.005), "G69");
    EXPECT_EQ(RotationCommand(0.02), "G17 G68 R0.02");
}

TEST(ResumeApproach, TheVariablesOfTheResumeMacro)
{
    EXPECT_EQ(ResumeModeVariable(0, false), 0);
    EXPECT_EQ(ResumeModeVariable(1, false), 1);
    // The rapid flag adds 2 to the mode, so mode 1 with rapid becomes 3.
    EXPECT_EQ(ResumeModeVariable(1, true), 3);
    MachineState state("ResumeTest");
    ResumeApproach a;
    // The two modal words differ, so a swap of variables 0 and 1 would be noticed.
    a.modeAfter = 0x81;
    a.modeBefore = 0x1;
    a.mode = 1;
    a.rapid = true;
    // Every axis gets its own value, 10.5 to 90.5. A shifted index would show, and the half would
    // reveal a position cut to a whole number.
    for (int i = 0; i < 9; ++i)
        a.position[i] = 10 * (i + 1) + 0.5;
    a.safeZ = 25;
    StoreResumeApproach(state, a);
    EXPECT_EQ(state.GetVar(0), 0x81);
    EXPECT_EQ(state.GetVar(1), 0x1);
    EXPECT_EQ(state.GetVar(2), 3);
    // The nine axes take variables 3 to 11, which puts the safe height in variable 12. The resume
    // macro reads by these numbers, so the layout must not move.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(state.GetVar(3 + i), 10 * (i + 1) + 0.5) << i;
    EXPECT_EQ(state.GetVar(12), 25);
}

TEST(ResumeApproach, AnEmptyOrZeroFeedNeverBecomesFeedZero)
{
    GeneralParams& gp = GetGeneralParams();
    // The general parameters are shared by the whole process. The old default feed is put back at
    // the end, or later tests would run with this one.
    const double saved = gp.DefaultFeed;
    gp.DefaultFeed = 800;
    struct Case {
        const char* text;
        bool ok;
        double feed;
    } cases[] = {{"1200", true, 1200}, {"0", true, 800}, {"", true, 800}, {"abc", true, 800}, {"-5", true, 800}};
    for (const Case& c : cases) {
        // The -1 start value shows whether the call wrote a feed at all.
        double f = -1;
        EXPECT_EQ(ResolveApproachFeed(c.text, f), c.ok) << c.text;
        EXPECT_EQ(f, c.feed) << c.text;
    }
    // Without a usable default there is nothing to fall back on, so an empty text must fail. A
    // typed positive feed still works, even one below 1.
    gp.DefaultFeed = 0;
    double f = -1;
    EXPECT_FALSE(ResolveApproachFeed("", f));
    EXPECT_TRUE(ResolveApproachFeed("0.5", f));
    EXPECT_EQ(f, 0.5);
    gp.DefaultFeed = saved;
}

TEST(OffsetTable, RowsAndTheActiveOffset)
{
    MachineParams mp;
    // Each row gets its own value, 100 to 105, so a wrong row is recognised by its number.
    for (int i = 0; i < 6; ++i) {
        mp.WorkOffset[i][0] = 100 + i;
        mp.OffsetComment[i] = wxString::Format("fixture %d", i);
    }
    for (int a = 0; a < 9; ++a) {
        mp.Axis[a].MinPosition = -10;
        mp.Axis[a].MaxPosition = 50;
    }
    mp.ParkPos[0] = 80; // outside the travel
    mp.ParkPos[1] = -20;

    OffsetTable t;
    t.Load(mp, 0); // G53: nothing active, the fields show G54
    EXPECT_EQ(t.active, -1);
    EXPECT_EQ(t.selected, 0);
    EXPECT_EQ(t.ActiveTransNum(), 0);
    // The selected row held 100 from the parameters. With no active offset, taking the stored one
    // overwrites it with zeros.
    t.TakeStoredOffset(mp);
    EXPECT_EQ(t.rows[0][0], 0); // zeros without an active row

    // The offset number counts from 1 and the rows from 0, so number 3 is row 2. ActiveTransNum
    // adds the 1 back, and row -1 thus gives number 0.
    t.Load(mp, 3); // G56
    EXPECT_EQ(t.active, 2);
    EXPECT_EQ(t.selected, 2);
    EXPECT_EQ(t.comments[2], "fixture 2");
    t.rows[2][0] = 7;
    t.TakeStoredOffset(mp); // the stored value, not the working copy
    EXPECT_EQ(t.rows[2][0], 102);
    t.selected = 4;
    t.Use();
    EXPECT_EQ(t.ActiveTransNum(), 5);
    t.selected = OffsetTable::ParkRow;
    t.Use(); // the park row is never active
    EXPECT_EQ(t.active, 4);
    AxisVector pos;
    pos[1] = 33;
    // The position goes into the selected row, which is still the park row after the refused Use.
    t.TakePosition(pos);
    EXPECT_EQ(t.rows[OffsetTable::ParkRow][1], 33);

    // Axis 1 of the park row was just overwritten with 33, so values outside the travel of -10 to
    // 50 are set again. Store must pull 80 down to 50 and -20 up to -10.
    t.rows[OffsetTable::ParkRow][0] = 80;
    t.rows[OffsetTable::ParkRow][1] = -20;
    MachineParams out = mp;
    t.comments[OffsetTable::ParkRow] = "never saved";
    t.rows[1][2] = -4.25;
    t.Store(out);
    EXPECT_EQ(out.ParkPos[0], 50);
    EXPECT_EQ(out.ParkPos[1], -10);
    EXPECT_EQ(out.WorkOffset[1][2], -4.25);
    EXPECT_EQ(out.OffsetComment[4], "fixture 4");
    // Storing the table must leave the G92 entry as it was.
    EXPECT_EQ(out.WorkOffset[OffsetG92], mp.WorkOffset[OffsetG92]);
}

TEST(OffsetTable, InchDisplayConvertsTheLinearAxesOnly)
{
    GeneralParams& gp = GetGeneralParams();
    AxisConfig& ac = GetAxisConfig();
    // Build changes the shared axis configuration, so a full copy is kept and written back on the
    // last line.
    const AxisConfig savedAxes = ac;
    const int names[9] = {1, 2, 3, 4, 0, 0, 0, 0, 0}; // X Y Z A
    ac.Build(names);
    gp.DisplayInch = true;
    EXPECT_DOUBLE_EQ(OffsetToDisplay(0, 25.4), 1.0);
    EXPECT_DOUBLE_EQ(OffsetFromDisplay(2, 2.0), 50.8);
    // The index is looked up by name code 4, the A axis. It is asserted first because it serves as
    // an axis index below.
    const int a = ac.AxisOfName(4);
    ASSERT_GE(a, 0);
    // A rotary axis is in degrees, so 90 stays 90 even with inch display on.
    EXPECT_DOUBLE_EQ(OffsetToDisplay(a, 90), 90);
    EXPECT_EQ(OffsetUnitText(0), "inch");
    EXPECT_EQ(OffsetUnitText(a), "^0");
    gp.DisplayInch = false;
    EXPECT_DOUBLE_EQ(OffsetToDisplay(0, 25.4), 25.4);
    EXPECT_EQ(OffsetUnitText(1), "mm");
    ac = savedAxes;
}
