// Every predefined parameter set runs its machine from a first start in demo
// mode: "Home all" drives the simulated machine onto the home switches of
// the set, and a DXF drawing of lines and arcs, an HP-GL plot and an image,
// imported with the first values of the import dialogs under the set's work
// offset G54, which the first start selects, run to their end without an
// error.  The foam cutter takes the drawing through the hot-wire dialog (east
// side the drawing, every field empty), which reads no plot and no image.
#include "cam/dxfsettings.h"
#include "config/configfiles.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/paths.h"
#include "gui/app/firststart.h"
#include "gui/cam/BMP_Import.h"
#include "gui/cam/HPGL_Import.h"
#include "gui/cam/HotwireDialog.h"
#include "gui/cam/ImportSetup.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/runfromdialog.h"
#include "motion/backend.h"
#include "gui/panels/messagelist.h"
#include "interp/simulation.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "config/transformation.h"
#include "motion/machinestate.h"
#include "tests/common/machineenv.h"
#include "tests/common/ncprogramcheck.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/firststartchoices.h"
#include "tests/gui/mainframe/programframe.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <utility>
#include <regex>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>
#include <string>

namespace {

namespace fs = std::filesystem;
using qvtest::g_boxes;

// The run-from question answered with the approach in XY at rapid feed or
// at the approach feed, as the test chooses.
class SetRunFrame : public qvtest::ProgramTestFrame {
public:
    using ProgramTestFrame::ProgramTestFrame;
    bool rapidApproach = false;

protected:
    int AskRunFrom(int line, double& feed, bool& rapid) override
    {
        const int choice = ProgramTestFrame::AskRunFrom(line, feed, rapid);
        rapid = rapidApproach;
        return choice;
    }
};

class SetRun : public qvtest::ProgramFrameTest<SetRunFrame>, public ::testing::WithParamInterface<const char*> {
protected:
    // The machine as a fresh install has it: no work offset of the test
    // machine, only what the set brings.
    void BeforeFrame() override
    {
        qvtest::SetWorkOffsets([](int) { return AxisVector(); });
        chosen = qvtest::FirstStartWithSet(GetParam());
    }
    void AfterClose() override
    {
        qvtest::ProgramFrameTest<SetRunFrame>::AfterClose();
        LoadLanguage("");
    }
    // Imports `drawing` through the main window, each dialog answered with
    // its first values ("Start Conversion"), and runs the program to its end.
    void ImportAndRun(const fs::path& drawing, const std::string& shot)
    {
        Import(drawing, shot);
        if (!HasFatalFailure())
            RunProgram(shot);
    }
    // The import alone: the program in `program`, the speeds it asks for
    // inside the set's range, and (with `loads`) it loads without an error.
    void Import(const fs::path& drawing, const std::string& shot, bool loads = true)
    {
        g_boxes.clear();
        bool answered = false;
        bool wireOk = false; // OK of the hot-wire dialog pressed once
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* d = dynamic_cast<wxDialog*>(w);
                if (!d || !d->IsModal())
                    continue;
                wxButton* start = nullptr;
                if (auto* s = dynamic_cast<ImportSetup*>(d)) {
                    start = s->m_start;
                } else if (dynamic_cast<BMP_Import*>(d)) {
                    start = dynamic_cast<wxButton*>(d->FindWindow(wxID_OK)); // "Start Conversion"
                } else if (auto* h = dynamic_cast<HPGL_Import*>(d)) {
                    start = h->m_start;
                } else if (auto* wire = dynamic_cast<HotwireDialog*>(d); wire && !wireOk) {
                    // OK once: still open after it, the dialog refused and
                    // is cancelled below, so no program is there.
                    wire->m_eastFile->SetLabel(wxString::FromUTF8(drawing.string()));
                    wire->ReadDxfContour("East");
                    start = dynamic_cast<wxButton*>(wire->FindWindow(wxID_OK));
                    wireOk = true;
                }
                qvtest::SaveScreenshot(d, shot);
                answered = start != nullptr;
                if (!start) {
                    d->EndModal(wxID_CANCEL);
                    return;
                }
                wxCommandEvent ev(wxEVT_BUTTON, start->GetId());
                ev.SetEventObject(start);
                start->GetEventHandler()->ProcessEvent(ev);
                return;
            }
        });
        poll.Start(20);
        frame->OnImportDrawing(wxString::FromUTF8(drawing.string()));
        poll.Stop();
        ASSERT_TRUE(answered) << GetParam();
        // The image import names its program after the image without its
        // extension.
        const fs::path nc = drawing.extension() == ".png" ? fs::path(drawing).replace_extension("nc")
                                                           : fs::path(drawing.string() + ".nc");
        ASSERT_TRUE(fs::exists(nc)) << GetParam();
        program = qvtest::ReadFile(nc);
        // Every speed the program asks for lies inside the set's range.
        const GeneralParams& gp = GetGeneralParams();
        const std::regex speedWord("M3 S(-?[0-9.]+)");
        int speeds = 0;
        for (auto it = std::sregex_iterator(program.begin(), program.end(), speedWord);
             it != std::sregex_iterator(); ++it, ++speeds) {
            const double s = std::stod((*it)[1].str());
            EXPECT_GE(s, gp.MinS) << GetParam() << "\n" << program;
            EXPECT_LE(s, gp.MaxS) << GetParam() << "\n" << program;
        }
        EXPECT_GT(speeds, 0) << GetParam() << "\n" << program;
        if (!loads)
            return;
        ASSERT_TRUE(frame->GetRunState().CanStart())
            << GetParam() << ": " << frame->GetParser().GetErrorText() << "\n"
            << frame->GetMessageList()->GetLines().back() << "\n" << program;
        EXPECT_TRUE(frame->GetParser().IsOk()) << GetParam() << ": " << frame->GetParser().GetErrorText();
    }
    // The program loaded by Import, run to its end.
    void RunProgram(const std::string& shot)
    {
        for (const wxString& b : Complaints({"limit"}))
            ADD_FAILURE() << GetParam() << ": " << b << "\n" << program.substr(0, 2000);
        Start();
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        ASSERT_TRUE(Standing());
        EXPECT_TRUE(frame->GetParser().IsOk()) << GetParam() << ": " << frame->GetParser().GetErrorText() << "\n"
                                               << program;
        EXPECT_TRUE(qvtest::HasLine(*frame->GetMessageList(), "Completed")) << GetParam() << "\n" << program;
        for (const wxString& b : Complaints({"limit"}))
            ADD_FAILURE() << GetParam() << ": " << b << "\n" << program;
        // What the program switched on is off at its end.
        ExpectAllOff("the end of the " + shot + " program");
        frame->GetNotebook()->SetSelection(0);
        wxTheApp->Yield(true);
        qvtest::SaveScreenshot(frame, shot + "_run");
    }
    // The spindle (torch, beam, jet, wire) and the coolant (gas, air,
    // exhaust) are off in the machine and in the window.
    void ExpectAllOff(const std::string& after)
    {
        const MachineState* s = GetCurrentState();
        EXPECT_EQ(frame->GetBackEnd()->GetActualSpindle(), 0) << GetParam() << ": the tool stays on after " << after;
        for (int bit : {MODE_SPINDLE_CW, MODE_SPINDLE_CCW, MODE_COOLANT_M7, MODE_COOLANT_M8})
            EXPECT_FALSE(s->TestModeBit(bit)) << GetParam() << ": mode bit " << bit << " on after " << after;
    }
    std::string Name() const { return qvtest::SetTestName(GetParam()); }
    bool Foam() const { return GetGeneralParams().MachineType == 4; }
    wxString chosen;
    std::string program;
};

// A rounded rectangle of exact quarter circles and lines, and a circle.
std::string ArcDrawing()
{
    std::string t;
    auto pair = [&t](int code, const std::string& v) { t += std::to_string(code) + "\n" + v + "\n"; };
    // One entity on layer "0": its kind, then its group codes and numbers.
    auto entity = [&](const char* kind, std::initializer_list<std::pair<int, double>> values) {
        pair(0, kind);
        pair(8, "0");
        for (const auto& [code, v] : values)
            pair(code, std::to_string(v));
    };
    auto line = [&](double x1, double y1, double x2, double y2) {
        entity("LINE", {{10, x1}, {20, y1}, {30, 0}, {11, x2}, {21, y2}, {31, 0}});
    };
    auto arc = [&](double cx, double cy, double a1, double a2) {
        entity("ARC", {{10, cx}, {20, cy}, {30, 0}, {40, 10}, {50, a1}, {51, a2}});
    };
    pair(0, "SECTION");
    pair(2, "ENTITIES");
    line(10, 0, 50, 0);
    arc(50, 10, 270, 360);
    line(60, 10, 60, 30);
    arc(50, 30, 0, 90);
    line(50, 40, 10, 40);
    arc(10, 30, 90, 180);
    line(0, 30, 0, 10);
    arc(10, 10, 180, 270);
    entity("CIRCLE", {{10, 30}, {20, 20}, {30, 0}, {40, 5}});
    pair(0, "ENDSEC");
    pair(0, "EOF");
    return t;
}

} // namespace

// The first screen after a first start: the set's work zero G54 selected in
// every offset choice and in the machine, and kept in the variable file for
// the next start; a set without work offsets (the hot wire) stays in G53.
TEST_P(SetRun, TheFirstScreenShowsTheSetsWorkOffsetSelected)
{
    ASSERT_FALSE(chosen.empty());
    const int wanted = Foam() ? 0 : 1;
    EXPECT_EQ(GetCurrentState()->GetCurrTransNum(), wanted) << GetParam();
    for (wxChoice* c : frame->GetPages().coordChoice) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetSelection(), wanted) << GetParam();
        if (wanted == 1) {
            EXPECT_TRUE(c->GetStringSelection().StartsWith("G54")) << c->GetStringSelection();
        }
    }
    wxString stored;
    if (wanted == 1) {
        double number = -1;
        EXPECT_TRUE(VariableTableFile.GetEntry("#909", stored) && stored.ToCDouble(&number) && number == 1)
            << GetParam() << ": #909 in the variable file: " << stored;
    }
    qvtest::SaveScreenshot(frame, "setrun_firstscreen_" + Name());
}

// "Home all" moves every axis with a home switch onto it at its homing
// speed, in the set's order, and the machine counts as homed.
TEST_P(SetRun, HomeAllMovesTheSimulatedMachineHome)
{
    ASSERT_FALSE(chosen.empty());
    const MachineParams& mp = GetMachineParams();
    const AxisConfig& axes = GetAxisConfig();
    // Away from home first: the middle of every axis's travel.
    AxisVector middle;
    int switches = 0;
    for (int i = 0; i < NumAxes; ++i) {
        if (!axes.IsAxisEnabled(i))
            continue;
        const AxisParams& a = mp.Axis[i];
        EXPECT_LT(a.MinPosition, a.MaxPosition) << axes.LetterOfAxis(i);
        // Knife turning axis: its index switch inside an endless travel.
        middle[i] = a.MaxPosition - a.MinPosition > 1e4 ? 90 : (a.MinPosition + a.MaxPosition) / 2;
        EXPECT_NE(a.HomeSwitchMode, 0) << GetParam() << " axis " << axes.LetterOfAxis(i) << " has no home switch";
        switches += a.HomeSwitchMode != 0;
        EXPECT_GT(a.RefVelocity, 0) << axes.LetterOfAxis(i);
        EXPECT_LE(a.RefVelocity, a.MaxVelocity) << axes.LetterOfAxis(i);
    }
    ASSERT_GT(switches, 0);
    frame->GetBackEnd()->MoveTo(middle, 0, 0, true);
    ASSERT_TRUE(Standing());
    AxisVector at;
    frame->GetBackEnd()->GetActualPosition(at);
    const long before = clock.elapsedMs;
    g_boxes.clear();
    wxCommandEvent press(wxEVT_BUTTON, MainPages::ID_BUTTON14);
    frame->ProcessWindowEvent(press);
    ASSERT_TRUE(Standing());
    AxisVector home;
    frame->GetBackEnd()->GetActualPosition(home);
    const AxisVector expected = HomedPosition(at, -1);
    for (int i = 0; i < NumAxes; ++i) {
        if (!axes.IsAxisEnabled(i))
            continue;
        EXPECT_NEAR(home[i], expected[i], 1e-6) << GetParam() << " axis " << axes.LetterOfAxis(i);
        EXPECT_GE(home[i], mp.Axis[i].MinPosition - 1e-9) << axes.LetterOfAxis(i);
        EXPECT_LE(home[i], mp.Axis[i].MaxPosition + 1e-9) << axes.LetterOfAxis(i);
    }
    // The moves took machine time (the homing speed), and the machine says so.
    EXPECT_GT(clock.elapsedMs - before, 1000) << GetParam();
    EXPECT_TRUE(qvtest::HasLine(*frame->GetMessageList(), "Homing axis")) << GetParam();
    EXPECT_TRUE(GetCurrentState()->TestModeBit(MODE_HOMED)) << GetParam();
    for (const wxString& b : Complaints({"limit"}))
        ADD_FAILURE() << GetParam() << ": " << b;
    qvtest::SaveScreenshot(frame, "setrun_homed_" + Name());
}

// The drawing import's first values fit the set: an exact arc under the
// work offset is taken, the spindle (or torch) runs before the first cut,
// speed and heights lie inside the machine's ranges.
TEST_P(SetRun, ADxfDrawingWithTheFirstValuesRunsToItsEnd)
{
    const GeneralParams& gp = GetGeneralParams();
    EXPECT_GT(gp.CenterTolerance, 0) << GetParam();
    // The set's G54 lies below the top of the Z travel (a hot wire has no
    // Z).
    const AxisVector offset = GetMachineParams().WorkOffset[0];
    if (!Foam()) {
        ASSERT_NE(offset[2], 0);
    }
    const fs::path dxf = tmp.path() / "arcs.dxf";
    qvtest::WriteFile(dxf, ArcDrawing());
    ImportAndRun(dxf, "setrun_dxf_" + Name());
    // The spindle, torch, beam or wire's heat is switched on before the
    // first cut.
    const size_t on = program.find("M3");
    const size_t cut = program.find("G1");
    ASSERT_NE(on, std::string::npos) << program;
    EXPECT_LT(on, cut) << program;
    // The wire's moves of four axes are straight.
    if (!Foam()) {
        EXPECT_NE(program.find("G3"), std::string::npos) << program;
    }
}

TEST_P(SetRun, AnHpglPlotWithTheFirstValuesRunsToItsEnd)
{
    if (Foam())
        GTEST_SKIP() << "a hot wire cutter takes drawings through the hot-wire dialog, which reads DXF and DAT files only";
    const fs::path plt = tmp.path() / "plot.plt";
    qvtest::WriteFile(plt, "IN;SP1;PU0,0;PD400,0,400,400,0,400,0,0;PU;PU800,0;PD;AA800,400,-180;PU;SP0;");
    ImportAndRun(plt, "setrun_hpgl_" + Name());
}

// An image imported with the first values of the bitmap dialog gives a
// program the set takes: every S inside MinS..MaxS, every X and Y inside
// the travel even in machine coordinates (the run-ups and turning loops
// before the picture included), and it runs to its end.
TEST_P(SetRun, AnImageWithTheFirstValuesRunsToItsEnd)
{
    if (Foam())
        GTEST_SKIP() << "a hot wire cutter takes drawings through the hot-wire dialog, which reads no images";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers(); // as the application does at start
    // A strip of a drawing: strokes and a grey ramp (150 x 9 mm at the
    // dialog's first width).
    wxImage img(400, 24);
    img.SetRGB(wxRect(0, 0, 400, 24), 255, 255, 255);
    for (int x = 0; x < 400; ++x)
        img.SetRGB(wxRect(x, 16, 1, 8), static_cast<unsigned char>(x * 255 / 399), static_cast<unsigned char>(x * 255 / 399),
                   static_cast<unsigned char>(x * 255 / 399));
    for (int k = 0; k < 8; ++k)
        img.SetRGB(wxRect(10 + 48 * k, 2, 4, 12), 0, 0, 0);
    const fs::path png = tmp.path() / "strip.png";
    ASSERT_TRUE(img.SaveFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG));
    wxString stored;
    EXPECT_FALSE(GuiSettingsFile.GetEntry("BMP_workFeed", stored)) << GetParam() << ": the dialog's own first values";
    Import(png, "setrun_image_" + Name(), false);
    if (HasFatalFailure())
        return;
    // The picture burns at its origin, the run-ups and turning loops before
    // it: the laser set's work offset leaves room for them, so nothing is
    // said there and the program runs; on a set whose G54 lies at the corner
    // of the travel the import says how far they leave it, and the program
    // is refused at its load.
    const bool said = qvtest::BoxShown("leave the travel");
    if (getenv("QV_SHOW_PROGRAM"))
        printf("PROGRAM %s\n%s\n%s\n", GetParam(), said ? g_boxes.back().utf8_str().data() : "",
               program.substr(0, 600).c_str());
    if (std::string(GetParam()).rfind("Laser/", 0) == 0) {
        EXPECT_FALSE(said) << GetParam() << ": " << (g_boxes.empty() ? wxString() : g_boxes.back());
    }
    if (said) {
        EXPECT_TRUE(qvtest::BoxShown("mm below the travel")) << GetParam() << ": " << g_boxes.back();
        EXPECT_FALSE(frame->GetRunState().CanStart()) << GetParam();
        return;
    }
    ASSERT_TRUE(frame->GetRunState().CanStart()) << GetParam() << ": " << frame->GetParser().GetErrorText();
    RunProgram("setrun_image_" + Name());
    const MachineParams& mp = GetMachineParams();
    const GeneralParams& gp = GetGeneralParams();
    // The program's X and Y in machine coordinates: under the set's G54.
    const AxisVector offset = GetCurrentState()->GetActiveTransformation()->GetTotalOffset();
    const struct {
        char letter;
        double lo, hi;
    } ranges[] = {{'X', mp.Axis[0].MinPosition - offset[0], mp.Axis[0].MaxPosition - offset[0]},
                  {'Y', mp.Axis[1].MinPosition - offset[1], mp.Axis[1].MaxPosition - offset[1]},
                  {'S', gp.MinS, gp.MaxS}};
    for (const auto& r : ranges) {
        int words = 0;
        for (size_t at = program.find(std::string(" ") + r.letter); at != std::string::npos;
             at = program.find(std::string(" ") + r.letter, at + 2), ++words) {
            const double v = std::stod(program.substr(at + 2));
            EXPECT_GE(v, r.lo) << GetParam() << ": " << r.letter << v;
            EXPECT_LE(v, r.hi) << GetParam() << ": " << r.letter << v;
        }
        EXPECT_GT(words, 0) << r.letter;
    }
}

// Every set's imported drawing, plot and image, with the first values of
// their dialogs: no rapid at or below the top of the material (0, as every
// set ships it) and no plunge at a place the program has not reached; the
// holes of the drawing are joined above the material, the plot's first
// stroke (pen-down from the start) is reached at the safe height, and on a
// set whose MinS is above 0 the image's beam is off over every travel.
TEST_P(SetRun, ImportedProgramsTravelAboveTheMaterialAndPlungeWhereTheyHaveBeen)
{
    if (Foam())
        GTEST_SKIP() << "a hot wire cutter takes drawings through the hot-wire dialog, which has no Z";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    std::string dxf;
    auto pair = [&dxf](int code, const std::string& v) { dxf += std::to_string(code) + "\n" + v + "\n"; };
    pair(0, "SECTION");
    pair(2, "ENTITIES");
    for (const char* x : {"10", "30"}) {
        pair(0, "POINT");
        pair(8, "0");
        pair(10, x);
        pair(20, "10");
        pair(30, "0");
    }
    pair(0, "LINE");
    pair(8, "0");
    const std::pair<int, const char*> line[] = {{10, "0"}, {20, "0"}, {30, "0"}, {11, "40"}, {21, "0"}, {31, "0"}};
    for (const auto& [code, v] : line)
        pair(code, v);
    pair(0, "ENDSEC");
    pair(0, "EOF");
    wxImage img(200, 20);
    img.SetRGB(wxRect(0, 0, 200, 20), 255, 255, 255);
    for (int k = 0; k < 4; ++k)
        img.SetRGB(wxRect(20 + 40 * k, 2, 6, 16), 40 * k, 40 * k, 40 * k);
    const fs::path png = tmp.path() / "marks.png";
    ASSERT_TRUE(img.SaveFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG));
    const struct {
        const char* file;
        std::string text;
        const char* has; // a word the program needs: the holes, the stroke
    } drawings[] = {
        {"holes.dxf", dxf, "X40.0000"},
        {"stroke.plt", "IN;SP1;PD400,0,400,400;PU;", "G1 X10"},
        {"marks.png", "", "G1"},
    };
    // The lowest Z a program names (the top of the Z travel without one).
    auto lowestZ = [](const std::string& text) {
        const std::regex zWord("Z(-?[0-9.]+)");
        double lowest = 1e9;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), zWord); it != std::sregex_iterator(); ++it)
            lowest = std::min(lowest, std::stod((*it)[1].str()));
        return lowest;
    };
    double dxfLowest = 0;
    for (const auto& d : drawings) {
        SCOPED_TRACE(d.file);
        const fs::path path = tmp.path() / d.file;
        if (!d.text.empty())
            qvtest::WriteFile(path, d.text);
        Import(path, "setrun_travel_" + Name());
        if (HasFatalFailure())
            return;
        // On a set whose tool cuts as soon as it is on (beam, torch, jet)
        // the plot keeps the head at the cutting height as the drawing
        // does, above the material.
        if (path.extension() == ".dxf")
            dxfLowest = lowestZ(program);
        if (path.extension() == ".plt" && GetGeneralParams().ToolCutsWhenOn()) {
            EXPECT_DOUBLE_EQ(lowestZ(program), dxfLowest) << GetParam() << "\n" << program;
            EXPECT_GT(lowestZ(program), 0.0) << GetParam() << "\n" << program;
        }
        EXPECT_TRUE(program.find(d.has) != std::string::npos) << GetParam() << "\n" << program;
        // The sets of a beam or a jet cut the drawing in laser mode, which
        // drills no holes; the others drill both.
        if (path.extension() == ".dxf" && !GetGeneralParams().ToolCutsWhenOn()) {
            EXPECT_TRUE(program.find("X30.0000") != std::string::npos) << GetParam() << "\n" << program;
        }
        const std::vector<std::string> problems = qvtest::TravelProblems(program, 0.0);
        EXPECT_TRUE(problems.empty()) << GetParam() << ": " << problems.size() << " problems, the first: "
                                      << problems.front() << "\n" << program;
        if (path.extension() == ".png") {
            int burns = 0;
            const std::vector<std::string> on = qvtest::BeamOnOverTravels(program, GetGeneralParams().MinS, &burns);
            EXPECT_TRUE(on.empty()) << GetParam() << ": " << on.size() << " travels with the beam on, the first: "
                                    << on.front() << "\n" << program;
            EXPECT_GT(burns, 0) << program;
        }
    }
}

namespace {

// What the simulated machine did while a test watched it: each tick of
// machine time with the tool's state and the machine position.
struct ToolWatch {
    struct Sample {
        AxisVector at;  // machine coordinates
        bool toolOn = false;
    };
    std::mutex lock;
    std::vector<Sample> samples; // guarded by lock
    // Worker thread: one tick.
    void Record(BackEnd* be)
    {
        Sample s;
        be->GetActualPosition(s.at);
        s.toolOn = be->GetActualSpindle() != 0;
        std::lock_guard<std::mutex> g(lock);
        samples.push_back(s);
    }
    std::vector<Sample> Take()
    {
        std::lock_guard<std::mutex> g(lock);
        return std::exchange(samples, {});
    }
};

} // namespace

// A drawing imported with the first values runs to its end, is stopped in a
// cut, resumed, and run from a later line with the retract and the approach:
// a machine whose tool cuts as soon as it is on stands with it off after the
// stop, no travel above the material runs with it on, every run ends at the
// program's end, and the cut goes on with the tool on where the program has it,
// at the program's depth: from a line in a cut and from a travel, with the
// approach at rapid feed and at the approach feed.
TEST_P(SetRun, ADxfDrawingIsStoppedResumedAndRunFromALaterLineWithTheToolOffOverEveryTravel)
{
    const GeneralParams& gp = GetGeneralParams();
    const fs::path dxf = tmp.path() / "arcs.dxf";
    qvtest::WriteFile(dxf, ArcDrawing());
    BackEnd* be = frame->GetBackEnd();
    const AxisConfig& axes = GetAxisConfig();
    const int z = axes.AxisOfLetter('Z');
    // The top of the material in machine coordinates: the work offset's Z.
    const AxisVector offset = GetCurrentState()->GetActiveTransformation()->GetTotalOffset();
    const double top = offset[2];
    ToolWatch watch;
    std::atomic<long> working{0}; // ticks with the tool on or in the material
    std::atomic<bool> stopping{false}; // the machine slows down for the stop
    // The watch goes before the locals it uses, whatever way the test ends.
    struct Unwatch {
        simtest::TestClock& c;
        ~Unwatch()
        {
            c.onSleep = nullptr;
            c.realUs = 0;
        }
    } unwatch{clock};
    clock.onSleep = [&](long, int) {
        watch.Record(be);
        AxisVector at;
        be->GetActualPosition(at);
        if (be->GetActualSpindle() != 0 || (z >= 0 && at[z] < top - 0.01))
            ++working;
        // Once it cuts, the machine waits for the stop (20 ms each tick).
        if (stopping.load() && working.load() > 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // Where the tool may work: on the drawing's contours (workpiece XY),
    // and for a milling tool anywhere above the top of the material.
    auto offDrawing = [&](const AxisVector& m) {
        const double x = m[0] - offset[0];
        const double y = m[1] - offset[1];
        // The rounded rectangle (0..60 x 0..40, corner radius 10), the circle.
        const double qx = std::fabs(x - 30) - 20;
        const double qy = std::fabs(y - 20) - 10;
        const double box = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - 10;
        const double circle = std::hypot(x - 30, y - 20) - 5;
        return std::min(std::fabs(box), std::fabs(circle)) > 0.05;
    };
    // Returns the deepest machine Z of the run (the top of the Z travel
    // without a Z axis).
    auto checkTravels = [&](const char* what) {
        const std::vector<ToolWatch::Sample> ticks = watch.Take();
        EXPECT_FALSE(ticks.empty()) << what;
        int offPath = 0;
        int on = 0;
        std::string first;
        double deepest = z >= 0 ? GetMachineParams().Axis[z].MaxPosition : 0.0;
        for (const ToolWatch::Sample& t : ticks) {
            on += t.toolOn;
            if (z >= 0)
                deepest = std::min(deepest, t.at[z]);
            const bool inMaterial = z >= 0 && t.at[z] < top - 0.01;
            const bool counts = gp.ToolCutsWhenOn() ? t.toolOn : (inMaterial && !Foam());
            if (counts && offDrawing(t.at) && offPath++ == 0)
                first = wxString::Format("X%.3f Y%.3f Z%.3f", t.at[0] - offset[0], t.at[1] - offset[1],
                                         z >= 0 ? t.at[z] - top : 0.0)
                            .ToStdString();
        }
        EXPECT_EQ(offPath, 0) << GetParam() << " " << what << ": ticks cutting off the drawing, first at " << first
                              << "\n" << program;
        if (gp.MachineType != 3) { // the knife has no spindle
            EXPECT_GT(on, 0) << GetParam() << " " << what << ": the tool never came on";
        }
        return deepest;
    };

    // The resume macro of a machine whose tool cuts as soon as it is on
    // switches it off before the retract and the approach and on again at
    // the start point, in both its parts (the controller's and demo mode's).
    if (gp.ToolCutsWhenOn()) {
        const std::string macro =
            qvtest::ReadFile(fs::path(Paths::GetMacroDir().utf8_string()) / "PrgResume.txt");
        const size_t sim = macro.find("Simulation");
        ASSERT_NE(sim, std::string::npos);
        for (const std::string& part : {macro.substr(0, sim), macro.substr(sim)}) {
            const size_t off = part.find("M5");
            const size_t retract = part.find("G0 Z=#12");
            const size_t plunge = part.find("G1 Z=#5");
            const size_t on = part.rfind("M3");
            ASSERT_NE(retract, std::string::npos) << part;
            ASSERT_NE(plunge, std::string::npos) << part;
            EXPECT_LT(off, retract) << GetParam() << ": no M5 before the retract\n" << part;
            EXPECT_TRUE(on != std::string::npos && on > plunge) << GetParam() << ": no M3 after the plunge\n" << part;
        }
    }
    // The run-from question offers the configured safe level, which the
    // approach uses inside the Z travel, and none on a machine without Z.
    {
        RunFromDialog d(frame, wxID_ANY);
        EXPECT_EQ(d.GetSafeZField()->IsShown(), !Foam()) << GetParam();
        if (!Foam()) {
            double offered = 0;
            ASSERT_TRUE(d.GetSafeZField()->GetValue().ToCDouble(&offered)) << d.GetSafeZField()->GetValue();
            EXPECT_NEAR(offered, GetMachineParams().SafeZLevel, 1e-9) << GetParam();
            EXPECT_LE(top + GetCurrentState()->GetSafeZ(), GetMachineParams().Axis[z].MaxPosition + 1e-9)
                << GetParam() << ": the approach stays inside the travel";
        }
        d.Destroy();
    }
    ImportAndRun(dxf, "setrun_resume_" + Name());
    if (HasFatalFailure())
        return;
    if (getenv("QV_SHOW_PROGRAM"))
        printf("PROGRAM %s\n%s\n", GetParam(), program.c_str());
    const double programDepth = checkTravels("the program");
    // Every rapid of Z (between the contours) goes above the top of the
    // material, none to its surface.
    if (!Foam()) {
        const std::regex rapidZ("G0 Z(-?[0-9.]+)");
        int rapids = 0;
        for (auto it = std::sregex_iterator(program.begin(), program.end(), rapidZ); it != std::sregex_iterator();
             ++it, ++rapids)
            EXPECT_GT(std::stod((*it)[1].str()), 0.0) << GetParam() << ": " << (*it)[0].str();
        EXPECT_GT(rapids, 0) << GetParam();
    }

    // Stopped in the middle of a cut.
    Command(Quorvane2Frame::ID_REWIND, wxEVT_BUTTON);
    watch.Take();
    // Slowed down (3 ms for each 10 ms tick), so that the stop comes while
    // the machine cuts.
    clock.realUs = 3000;
    working = 0;
    stopping = true;
    Start();
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return working.load() > 50; })) << GetParam();
    Start(); // the toggle, now "Stop"
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return !frame->GetRunState().IsRunning(); }));
    ASSERT_TRUE(Standing());
    EXPECT_TRUE(frame->GetRunState().GetFlags() & PrgExecState::Stopped) << GetParam();
    // Every set switches its tool and what it switched on with it off at a
    // stop.
    ExpectAllOff("Stop");
    // A set that retracts at a stop stands at the safe height; the
    // engraver's needle must come out of the material.
    if ((gp.RetractZ || gp.MachineType == 2) && z >= 0) {
        AxisVector at;
        be->GetActualPosition(at);
        EXPECT_NEAR(at[z], top + GetCurrentState()->GetSafeZ(), 0.01) << GetParam() << ": Z after the Stop";
    }
    watch.Take();

    // Resumed where it stopped: to the program's end with the tool on again.
    clock.realUs = 0;
    stopping = false;
    Start();
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
    ASSERT_TRUE(Standing());
    EXPECT_TRUE(frame->GetParser().IsOk()) << GetParam() << ": " << frame->GetParser().GetErrorText();
    // No deeper than the program goes.
    EXPECT_GE(checkTravels("resume"), programDepth - 0.01) << GetParam() << ": the resumed run cuts deeper";

    // From a later line (the second contour's first cut) with the retract
    // and the approach.
    std::vector<std::string> lines;
    {
        std::istringstream in(program);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
    }
    int later = 0;
    int cuts = 0;
    for (size_t i = 0; i < lines.size() && !later; ++i)
        if (lines[i].find("G2") != std::string::npos || lines[i].find("G3") != std::string::npos ||
            lines[i].find("G1 X") != std::string::npos)
            if (++cuts > 6)
                later = static_cast<int>(i) + 1;
    ASSERT_GT(later, 0) << program;
    // And from the travel to the last contour: the rapid in XY before its
    // plunge.
    int travel = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("G0 X") != std::string::npos || lines[i].find("G0 Y") != std::string::npos)
            travel = static_cast<int>(i) + 1;
    std::vector<int> starts{later};
    if (z >= 0) {
        EXPECT_GT(travel, later) << program;
        starts.push_back(travel);
    }
    frame->runFromChoice = 2;
    for (const int start : starts) {
        for (const bool rapid : {false, true}) {
            frame->rapidApproach = rapid;
            frame->SelectStartLine(start);
            Start();
            ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
            ASSERT_TRUE(Standing());
            EXPECT_TRUE(frame->GetParser().IsOk()) << GetParam() << " line " << start << ": "
                                                   << frame->GetParser().GetErrorText() << "\n" << program;
            // At the program's own depth, in whatever offset the program
            // runs: the approach works in machine coordinates, the cut in
            // the program's.
            const double fromDepth = checkTravels(rapid ? "run from a line, rapid approach" : "run from a line");
            if (z >= 0) {
                EXPECT_NEAR(fromDepth, programDepth, 0.01)
                    << GetParam() << " line " << start << (rapid ? " (rapid approach)" : "")
                    << ": the run from a line cuts at machine Z " << fromDepth << ", the program at "
                    << programDepth << "\n" << program;
            }
        }
    }
    EXPECT_TRUE(qvtest::HasLine(*frame->GetMessageList(), "Completed")) << GetParam();
    for (const wxString& b : Complaints({"limit"}))
        ADD_FAILURE() << GetParam() << ": " << b << "\n" << program;
}

// A Stop under a feed hold (F% at 0) on a set that retracts at a stop: the
// tool (spindle, needle, torch...) and the coolant go off at once, whatever
// the override; the retract waits for the override and comes with it.
TEST_P(SetRun, AStopUnderAFeedHoldSwitchesTheToolAndCoolantOffAtOnce)
{
    const GeneralParams& gp = GetGeneralParams();
    if (!gp.RetractZ)
        GTEST_SKIP() << "the set does not retract at a stop";
    BackEnd* be = frame->GetBackEnd();
    const int z = GetAxisConfig().AxisOfLetter('Z');
    ASSERT_GE(z, 0);
    const double top = GetCurrentState()->GetActiveTransformation()->GetTotalOffset()[2];
    const std::string speed = std::to_string(static_cast<int>(std::max(gp.MinS, gp.MaxS / 2)));
    Open(Program("hold.nc", "%\nG0 X10 Y10\nM3 S" + speed + "\nM8\nG1 Z-0.5 F300\nG1 X100 F300\nM30\n"));
    ASSERT_TRUE(frame->GetRunState().CanStart()) << frame->GetParser().GetErrorText();
    // Slowed down, so that the hold comes in the cut.
    struct Unslow {
        simtest::TestClock& c;
        ~Unslow() { c.realUs = 0; }
    } unslow{clock};
    clock.realUs = 3000;
    auto inCut = [&] {
        AxisVector at;
        be->GetActualPosition(at);
        return at[z] < top - 0.4 && at[0] > 12;
    };
    Start();
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, inCut)) << GetParam();
    frame->SetFeedOverride(0);
    ASSERT_NEAR(be->GetFeedOverride(), 0, 1e-9);
    AxisVector held;
    be->GetActualPosition(held);
    EXPECT_NE(be->GetActualSpindle(), 0);
    EXPECT_TRUE(GetCurrentState()->TestModeBit(MODE_COOLANT_M8));
    Start(); // the toggle, now "Stop"
    // Off at once, with the needle still where the hold left it.
    EXPECT_TRUE(qvtest::TickFrameUntil(frame, [&] {
        return be->GetActualSpindle() == 0 && !GetCurrentState()->TestModeBit(MODE_COOLANT_M8) &&
               !GetCurrentState()->TestModeBit(MODE_SPINDLE_CW);
    })) << GetParam() << ": the tool or the coolant stays on under the feed hold";
    AxisVector at;
    be->GetActualPosition(at);
    EXPECT_NEAR(at[z], held[z], 0.01) << GetParam() << ": the retract ran at F% 0";
    // The override back: the retract to the safe height, the run's end.
    frame->SetFeedOverride(100);
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return !frame->GetRunState().IsRunning(); })) << GetParam();
    ASSERT_TRUE(Standing());
    be->GetActualPosition(at);
    EXPECT_NEAR(at[z], top + GetCurrentState()->GetSafeZ(), 0.01) << GetParam() << ": Z after the Stop";
    ExpectAllOff("a Stop under a feed hold");
}

INSTANTIATE_TEST_SUITE_P(Sets, SetRun, ::testing::ValuesIn(qvtest::PredefinedSetFiles),
                         [](const ::testing::TestParamInfo<const char*>& i) { return qvtest::SetTestName(i.param); });
