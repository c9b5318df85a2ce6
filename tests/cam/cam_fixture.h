// Shared set-up of the CAM import tests: the execution machine of the
// interpreter tests without work offsets and with tools 1..9, a run of a
// generated NC program through our interpreter into the recording stage
// (CenterAbs off or on), a path check over the recorded moves, fakes of the
// import dialogs, the rights check and the 3-D view, and DXF text builders.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cam/dxfparser.h"
#include "cam/horseshoe.h"
#include "cam/postprocessor.h"
#include "tests/common/testutil.h"
#include "tests/interp/exec_fixture.h"

namespace camtest {

// --- DXF text -------------------------------------------------------------------

// Group code / value pairs as a DXF text.
class DxfText {
public:
    DxfText& Pair(int code, const std::string& value)
    {
        text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    DxfText& Pair(int code, double value)
    {
        char buf[64];
        snprintf(buf, sizeof buf, "%.6f", value);
        return Pair(code, std::string(buf));
    }
    DxfText& Section(const char* name) { return Pair(0, "SECTION").Pair(2, name); }
    DxfText& EndSection() { return Pair(0, "ENDSEC"); }
    DxfText& Layers(const std::vector<std::string>& names)
    {
        Section("TABLES").Pair(0, "TABLE").Pair(2, "LAYER").Pair(70, "1");
        for (const auto& n : names)
            Pair(0, "LAYER").Pair(2, n).Pair(70, "0").Pair(62, "7").Pair(6, "CONTINUOUS");
        return Pair(0, "ENDTAB").EndSection();
    }
    DxfText& Line(const std::string& layer, double x1, double y1, double x2, double y2,
                  const std::string& linetype = "")
    {
        Pair(0, "LINE").Pair(8, layer);
        if (!linetype.empty())
            Pair(6, linetype);
        return Pair(10, x1).Pair(20, y1).Pair(30, 0.0).Pair(11, x2).Pair(21, y2).Pair(31, 0.0);
    }
    DxfText& Arc(const std::string& layer, double cx, double cy, double r, double a1, double a2)
    {
        return Pair(0, "ARC").Pair(8, layer).Pair(10, cx).Pair(20, cy).Pair(30, 0.0).Pair(40, r).Pair(50, a1).Pair(51, a2);
    }
    DxfText& Circle(const std::string& layer, double cx, double cy, double r)
    {
        return Pair(0, "CIRCLE").Pair(8, layer).Pair(10, cx).Pair(20, cy).Pair(30, 0.0).Pair(40, r);
    }
    DxfText& Point(const std::string& layer, double x, double y)
    {
        return Pair(0, "POINT").Pair(8, layer).Pair(10, x).Pair(20, y).Pair(30, 0.0);
    }
    DxfText& Text(const std::string& layer, const std::string& t)
    {
        return Pair(0, "TEXT").Pair(8, layer).Pair(10, 0.0).Pair(20, 0.0).Pair(30, 0.0).Pair(40, 1.0).Pair(1, t);
    }
    // LWPOLYLINE: vertices x, y, bulge.
    DxfText& LwPolyline(const std::string& layer, const std::vector<std::array<double, 3>>& v, bool closed)
    {
        Pair(0, "LWPOLYLINE").Pair(8, layer).Pair(90, std::to_string(v.size())).Pair(70, closed ? "1" : "0");
        for (const auto& p : v) {
            Pair(10, p[0]).Pair(20, p[1]);
            if (p[2] != 0)
                Pair(42, p[2]);
        }
        return *this;
    }
    // Old-style POLYLINE with VERTEX entities and SEQEND.
    DxfText& Polyline(const std::string& layer, const std::vector<std::array<double, 3>>& v, bool closed)
    {
        Pair(0, "POLYLINE").Pair(8, layer).Pair(66, "1").Pair(70, closed ? "1" : "0");
        for (const auto& p : v) {
            Pair(0, "VERTEX").Pair(8, layer).Pair(10, p[0]).Pair(20, p[1]).Pair(30, 0.0);
            if (p[2] != 0)
                Pair(42, p[2]);
        }
        return Pair(0, "SEQEND");
    }
    DxfText& Insert(const std::string& layer, const std::string& block, double x, double y, double scale = 1,
                    double angle = 0, int cols = 1, int rows = 1, double colSp = 0, double rowSp = 0,
                    double scaleY = NAN)
    {
        Pair(0, "INSERT").Pair(8, layer).Pair(2, block).Pair(10, x).Pair(20, y).Pair(30, 0.0);
        Pair(41, scale).Pair(42, std::isnan(scaleY) ? scale : scaleY).Pair(43, 1.0).Pair(50, angle);
        if (cols != 1 || rows != 1)
            Pair(70, std::to_string(cols)).Pair(71, std::to_string(rows)).Pair(44, colSp).Pair(45, rowSp);
        return *this;
    }
    DxfText& Block(const std::string& name, double bx = 0, double by = 0)
    {
        return Pair(0, "BLOCK").Pair(8, "0").Pair(2, name).Pair(70, "0").Pair(10, bx).Pair(20, by).Pair(30, 0.0);
    }
    DxfText& EndBlock() { return Pair(0, "ENDBLK").Pair(8, "0"); }
    DxfText& End() { return Pair(0, "EOF"); }

    std::string text;
};

// --- fakes ------------------------------------------------------------------------

struct FakeRights : CamRights {
    bool granted = false;
    int asked = 0;
    bool silent = false;
    bool CheckRight(int id, bool s) override
    {
        ++asked;
        silent = s;
        return id == RightSetupDxfFilter && granted;
    }
};

struct FakeDialogs : DxfImportDialogs {
    // Start dialog: closedWithButton false means the close box.
    bool closedWithButton = true;
    bool pressSetup = false;
    bool settingsOk = true;
    DxfImportChoice choice;
    // What the saved settings set (applied on creation and on Init).
    std::function<void(PostProcessor&)> saved;
    // Seen by the fake.
    bool setupEnabled = false;
    wxString shownName;
    int shownLayers = -1;
    int created = 0, applied = 0, shown = 0, savedCount = 0, destroyed = 0;

    bool ShowStart(const wxString& name, int layers, bool enabled, bool& setup) override
    {
        shownName = name;
        shownLayers = layers;
        setupEnabled = enabled;
        setup = pressSetup && enabled;
        return closedWithButton;
    }
    void CreateSettings(PostProcessor& pp) override
    {
        ++created;
        if (saved)
            saved(pp);
    }
    void ApplySavedSettings(PostProcessor& pp) override
    {
        ++applied;
        if (saved)
            saved(pp);
    }
    bool ShowSettings(PostProcessor&, DxfImportChoice& c) override
    {
        ++shown;
        c = choice;
        return settingsOk;
    }
    void SaveSettings() override { ++savedCount; }
    void DestroySettings() override { ++destroyed; }
};

struct FakeView : ExtraModelView {
    bool loads = true;
    double lo[3] = {-5, -7, 0}, hi[3] = {95, 113, 12};
    wxString loaded;
    double offset[3] = {0, 0, 0};
    int marked = -1;
    bool LoadExtraStl(const wxString& f, int) override
    {
        loaded = f;
        return loads;
    }
    void GetExtraStlBounds(double mn[3], double mx[3]) override
    {
        for (int i = 0; i < 3; ++i) {
            mn[i] = lo[i];
            mx[i] = hi[i];
        }
    }
    void SetExtraStlOffset(double x, double y, double z) override
    {
        offset[0] = x;
        offset[1] = y;
        offset[2] = z;
    }
    void SetMarkedTool(int t) override { marked = t; }
};

// --- text helpers ------------------------------------------------------------------

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        v.push_back(l);
    return v;
}

inline bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

inline int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// --- goldens -------------------------------------------------------------------------

// The reviewed program of a mode: tests/cam/golden/<mode>.nc.  QV_BLESS=1
// in the environment rewrites the goldens (review the difference before
// committing it).
inline std::filesystem::path GoldenPath(const std::string& mode)
{
    return qvtest::SourceTestsDir() / "cam" / "golden" / (mode + ".nc");
}

inline bool Blessing()
{
    const char* b = std::getenv("QV_BLESS");
    return b && *b == '1';
}

// The text with every occurrence of dir replaced by "<dir>".
inline std::string Portable(std::string text, const std::string& dir)
{
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir))
        text.replace(at, dir.size(), "<dir>");
    return text;
}

// Compares the program with the mode's golden, or writes the golden when
// blessing (the test is then skipped).
#define EXPECT_GOLDEN(mode, text)                                                                       \
    do {                                                                                                \
        if (camtest::Blessing()) {                                                                      \
            std::filesystem::create_directories(camtest::GoldenPath(mode).parent_path());               \
            qvtest::WriteFile(camtest::GoldenPath(mode), text);                                         \
            GTEST_SKIP() << "golden written";                                                           \
        }                                                                                               \
        const std::string golden_ = qvtest::ReadFile(camtest::GoldenPath(mode));                       \
        ASSERT_FALSE(golden_.empty()) << "no golden for " << (mode) << " (QV_BLESS=1 writes it)";      \
        EXPECT_EQ(text, golden_);                                                                       \
    } while (0)

// --- path check ---------------------------------------------------------------------

// Machine Z of work Z 0 in the interpreter runs.
constexpr double WorkZ = -50;

// Limits of the path check, in work coordinates.
struct PathRules {
    double materialTop = 0;
    double maxStep = 1e9;           // largest plunge into material at one point
    std::vector<Point3> drillPoints; // plunges allowed at these XY
    double tolerance = 0.02;
};

// Problems of a recorded path: a rapid below the material top that is not a
// lift (moves within the tolerance in XY, for a closed contour's lift), or a
// straight plunge that drops more than one pass step below what the tool has
// cut at that point before.
inline std::vector<std::string> CheckPath(const std::vector<StageCall>& calls, const PathRules& r)
{
    std::vector<std::string> problems;
    std::vector<Point3> cut; // lowest points reached by feed moves
    Point3 at(0, 0, 1e9);
    bool known = false;
    char buf[200];
    auto levelAt = [&](double x, double y) {
        double level = r.materialTop;
        for (const Point3& p : cut)
            if (std::fabs(p.x - x) <= r.tolerance && std::fabs(p.y - y) <= r.tolerance)
                level = std::min(level, p.z);
        return level;
    };
    for (const StageCall& c : calls) {
        if (c.kind != StageCall::AddLine && c.kind != StageCall::AddArc)
            continue;
        const Point3 to(c.target[0], c.target[1], c.target[2] - WorkZ);
        if (known) {
            const double dxy = std::hypot(to.x - at.x, to.y - at.y);
            if (c.kind == StageCall::AddLine && c.rapid) {
                const bool below = std::min(at.z, to.z) < r.materialTop - 1e-6;
                const bool lift = dxy <= r.tolerance;
                if (below && !lift) {
                    snprintf(buf, sizeof buf, "rapid below top from %.3f %.3f %.3f to %.3f %.3f %.3f", at.x, at.y, at.z,
                             to.x, to.y, to.z);
                    problems.push_back(buf);
                }
            } else if (c.kind == StageCall::AddLine && dxy <= 1e-6 && to.z < at.z) {
                bool drill = false;
                for (const Point3& d : r.drillPoints)
                    drill = drill || (std::fabs(d.x - to.x) <= r.tolerance && std::fabs(d.y - to.y) <= r.tolerance);
                const double drop = levelAt(to.x, to.y) - to.z;
                if (!drill && drop > r.maxStep + 1e-6) {
                    snprintf(buf, sizeof buf, "plunge of %.3f at %.3f %.3f to %.3f", drop, to.x, to.y, to.z);
                    problems.push_back(buf);
                }
            }
        }
        if (!(c.kind == StageCall::AddLine && c.rapid))
            cut.push_back(to);
        at = to;
        known = true;
    }
    return problems;
}

} // namespace camtest

// The interpreter's machine for the generated programs.
class CamExecTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        MachineParams& mp = GetMachineParams();
        // Work Z 0 lies 50 below machine Z 0, so that the machine-coordinate
        // moves (G53 Z0, G28) stay above the material.
        for (int i = 0; i < 7; ++i) {
            mp.WorkOffset[i] = AxisVector();
            mp.WorkOffset[i][2] = camtest::WorkZ;
        }
        mp.ParkPos = qvtest::Vec(0, 0, 90);
        for (int i = 0; i < 9; ++i) {
            mp.Axis[i].MinPosition = i == 3 ? -100000 : -1000;
            mp.Axis[i].MaxPosition = i == 3 ? 100000 : 1000;
        }
        mp.ClampAxes();
        // Drilling cycles as the machines' macros do them: to the hole, down
        // to its depth, back up.
        for (const char* m : {"G81.txt", "G82.txt", "G83.txt"})
            Macro(m, "%\nM99\nSimulation\nG0 Z50\nG0 X=#53 Y=#54\nG1 Z=#66 F300\nG0 Z50\nM99\n");
        // The tool length measurement exists only as the machine's macro:
        // up to the clearance height and back (no sensor in the simulation).
        Macro("G79.txt", "%\nM99\nSimulation\nG0 Z50\nM99\n");
        for (int t = 3; t <= 9; ++t) {
            ToolRecord r;
            r.number = t;
            r.place = t;
            r.dia1 = 2;
            r.len1 = 0;
            GetToolTable().AddTool(r);
        }
    }

    struct RunResult {
        bool ok = false;
        std::string error;
        std::vector<StageCall> calls;
    };

    // The program file through the interpreter at the given circle mode.
    RunResult RunNc(const std::string& path, bool centerAbs)
    {
        GetGeneralParams().CenterAbs = centerAbs;
        RunResult r;
        stage.SetPosition(AxisVector());
        stage.SetLevel(1);
        parser.reset();
        stage.SetMachineState(nullptr);
        state = std::make_unique<MachineState>("Test");
        stage.SetMachineState(state.get());
        SetCurrentState(state.get());
        parser = std::make_unique<GCodeParser>();
        parser->NewMainFile(wxString::FromUTF8(path));
        parser->SetTarget(&stage, state.get());
        stage.Clear();
        messages.Clear();
        parser->ExecuteProgram("%");
        r.ok = parser->IsOk();
        if (!r.ok) {
            int line = 0, column = 0, length = 0;
            parser->GetErrorPosition(line, column, length);
            r.error = std::string(parser->GetErrorText().utf8_str()) + " at line " + std::to_string(line);
        }
        r.calls = stage.calls;
        return r;
    }

    // With CenterAbs off and on: the program that `write` writes (its path)
    // runs without error and passes the path check.
    void ExpectRunsClean(const std::function<std::string()>& write, const camtest::PathRules& rules)
    {
        for (bool abs : {false, true}) {
            SCOPED_TRACE(abs ? "CenterAbs on" : "CenterAbs off");
            GetGeneralParams().CenterAbs = abs;
            const std::string path = write();
            const RunResult r = RunNc(path, abs);
            EXPECT_TRUE(r.ok) << r.error;
            const auto problems = camtest::CheckPath(r.calls, rules);
            EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front()) << " (" << problems.size()
                                          << " problems)";
            EXPECT_FALSE(r.calls.empty());
        }
    }
};
