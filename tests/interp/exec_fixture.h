// Set-up of the program execution tests: the interpreter fixture with a
// macro folder of its own, wider travel (X Y -500..500, Z -100..100), two
// work offsets, two tools, and a trace of what the recording stage received
// as compact text lines.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/parafile.h"
#include "config/paths.h"
#include "interp/execshared.h"
#include "machine/generalparams.h"
#include "motion/askmsgrequest.h"
#include "tests/common/machineenv.h"
#include "tests/interp/interp_fixture.h"

// The machine of the execution tests (also the simulated machine's corpus
// run): axes X Y Z A at 1000 steps per mm and 100 mm/s, X Y -500..500,
// Z -100..100, work offsets G54 (100 50 -20) and G55 (200 100 0), park
// position (10 20 50), tools 1 (6 mm, length 10) and 2 (3 mm, length 20),
// the macro folder `home`/macros.
inline void SetUpExecMachine(const std::filesystem::path& home)
{
    std::filesystem::create_directories(home / "macros");
    Paths::SetMacroDir(wxString::FromUTF8((home / "macros").string()));
    SetXyzaAxes();
    MachineParams& mp = GetMachineParams();
    for (int i = 0; i < 9; ++i) {
        mp.Axis[i].MinPosition = i == 2 ? -100 : (i == 3 ? -100000 : -500);
        mp.Axis[i].MaxPosition = i == 2 ? 100 : (i == 3 ? 100000 : 500);
        mp.Axis[i].HomeSwitchMode = 0;
    }
    mp.WorkOffset[0] = qvtest::Vec(100, 50, -20);
    mp.WorkOffset[1] = qvtest::Vec(200, 100, 0);
    mp.ParkPos = qvtest::Vec(10, 20, 50);
    mp.HomingOrder = 0;
    mp.DrumEngraving = false;
    mp.ClampAxes();
    SetPlainProgramParams();
    GeneralParams& gp = GetGeneralParams();
    gp.AtcHasKeepout = false;
    gp.CenterTolerance = 0.01;
    gp.CenterAbs = false;
    gp.ModalG53 = 1;
    gp.ToolChangeMode = 1;
    gp.ToolChangeInt = false;
    gp.AlwaysG79 = false;
    gp.DefaultFeed = 600;
    gp.SpindleDelay = 2;
    gp.SpindleRamp = 4;
    gp.CoolantDelay = 1;
    gp.TanStopAngle = 10;
    gp.TanSkipAngle = 45;
    gp.TangentialMode = false;
    gp.MaxStopAngle = 2;
    gp.MaxBendAngle = 5;
    gp.DefaultRotDia = 0;
    gp.RetractZ = gp.SpindleOff = gp.CoolantOff = false;
    GetToolTable().Clear();
    ToolRecord t1;
    t1.number = 1;
    t1.place = 1;
    t1.dia1 = 6;
    t1.len1 = 10;
    GetToolTable().AddTool(t1);
    ToolRecord t2;
    t2.number = 2;
    t2.place = 2;
    t2.dia1 = 3;
    t2.len1 = 20;
    GetToolTable().AddTool(t2);
    SetTangentialTool(false);
}

// A shipped parameter set (below resources/defaults) and the folder of its
// machine type's macros (below resources/macros).
struct ShippedSet {
    std::string ini;
    std::string macros;
};

// Every shipped parameter set, in name order.
inline std::vector<ShippedSet> ShippedSets()
{
    namespace fs = std::filesystem;
    std::vector<ShippedSet> sets;
    const fs::path defaults = fs::path(QV_SOURCE_DIR) / "resources/defaults";
    for (const fs::directory_entry& type : fs::directory_iterator(defaults))
        if (type.is_directory())
            for (const fs::directory_entry& e : fs::directory_iterator(type.path()))
                if (e.path().extension() == ".ini")
                    sets.push_back({fs::relative(e.path(), defaults).string(), type.path().filename().string()});
    std::sort(sets.begin(), sets.end(), [](const ShippedSet& a, const ShippedSet& b) { return a.ini < b.ini; });
    return sets;
}

// The machine values, offsets and tool table of the shipped set `ini` (below
// resources/defaults) in force; false when the file does not open.
inline bool LoadShippedValues(const std::string& ini)
{
    const std::filesystem::path path = std::filesystem::path(QV_SOURCE_DIR) / "resources/defaults" / ini;
    ParaFile file(ParaFile::ReadOnly);
    if (!file.OpenPath(wxString::FromUTF8(path.string())))
        return false;
    for (wxString section = file.NextSection(); !section.empty(); section = file.NextSection()) {
        if (section == "MachineParameters") {
            GetAxisConfig().Load(file);
            GetMachineParams().ReadAxes(file);
            GetGeneralParams().Read(file, false);
        } else if (section == "Offsets") {
            GetMachineParams().ReadOffsets(file);
        } else if (section == "ToolList") {
            GetToolTable().Load(file);
        }
    }
    file.Close();
    return true;
}

// The set's machine values, offsets and tool table in force, its type's
// macros in the macro folder `home`/macros (alone); the number of the set's
// first tool (0 without one).
inline int UseShippedSet(const ShippedSet& set, const std::filesystem::path& home)
{
    namespace fs = std::filesystem;
    const fs::path res = fs::path(QV_SOURCE_DIR) / "resources";
    GetToolTable().Clear();
    // What a set without these keys leaves (a new instance's values).
    const GeneralParams fresh;
    GeneralParams& gp = GetGeneralParams();
    gp.ModalG53 = fresh.ModalG53;
    gp.RetractZ = fresh.RetractZ;
    gp.SpindleOff = fresh.SpindleOff;
    gp.CoolantOff = fresh.CoolantOff;
    EXPECT_TRUE(LoadShippedValues(set.ini)) << set.ini;
    fs::remove_all(home / "macros");
    fs::create_directories(home / "macros");
    for (const fs::directory_entry& e : fs::directory_iterator(res / "macros" / set.macros))
        fs::copy_file(e.path(), home / "macros" / e.path().filename());
    const std::vector<ToolRecord> tools = GetToolTable().GetAll();
    return tools.empty() ? 0 : tools.front().number;
}

class ExecTest : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        SetUpExecMachine(home.path());
        for (const char* m : {"PrgStart.txt", "PrgEnd.txt", "PrgStop.txt", "PrgResume.txt"})
            Macro(m, "%\nM99\nSimulation\nM99\n");
    }
    void TearDown() override
    {
        SetAskMsgPresenter(nullptr);
        SetCurrentState(&RealState());
        SetTangentialTool(false);
        InterpTest::TearDown();
    }

    static AxisVector Vec(double x, double y, double z, double a = 0) { return qvtest::Vec(x, y, z, a); }

    // The interpreter fixture's Load, with the fresh state as the state the
    // user interface works with.
    GCodeParser& Load(const std::string& program, int level = 0, bool keepState = false)
    {
        GCodeParser& p = InterpTest::Load(program, level, keepState);
        SetCurrentState(state.get());
        return p;
    }

    void Macro(const std::string& name, const std::string& text) { qvtest::WriteFile(home / "macros" / name, text); }

    // Loads the program at the level and runs it from "%"; the end state.
    int Run(const std::string& program, int level = 1, const wxString& label = "%")
    {
        stage.SetPosition(AxisVector());
        Load(program, level);
        messages.Clear();
        SetCurrentState(state.get());
        return parser->ExecuteProgram(label);
    }
    int ErrorCode() const { return parser->GetErrorCode(); }
    int ErrorLine() const
    {
        int line = 0, column = 0, length = 0;
        parser->GetErrorPosition(line, column, length);
        return line;
    }
    int ErrorColumn() const
    {
        int line = 0, column = 0, length = 0;
        parser->GetErrorPosition(line, column, length);
        return column;
    }

    // The moves and the commands that show a block's effect, one text line
    // each: "L x y z F|rapid", "A x y z c(x,y,z) n cw|ccw F", "M3", "O5+",
    // "S1000", "T1", "L49+", "G4 1.5", "G74 7", "mark+", in call order.
    std::vector<std::string> Trace() const { return TraceOf(stage.calls); }
    static std::vector<std::string> TraceOf(const std::vector<StageCall>& calls)
    {
        std::vector<std::string> out;
        char buf[200];
        // Values that print as zero print without a sign.
        auto N = [](double v) { return std::fabs(v) < 0.0005 ? 0.0 : v; };
        auto axes = [&buf, &N](const AxisVector& t) {
            int n = snprintf(buf, sizeof buf, "%.3f %.3f %.3f", N(t[0]), N(t[1]), N(t[2]));
            for (int i = 3; i < NumAxes; ++i)
                if (N(t[i]) != 0)
                    n += snprintf(buf + n, sizeof buf - n, " %c%.3f", "XYZABCUVW"[i], t[i]);
            return std::string(buf);
        };
        for (const StageCall& c : calls) {
            switch (c.kind) {
            case StageCall::AddLine: {
                std::string s = "L " + axes(c.target);
                snprintf(buf, sizeof buf, c.rapid ? " rapid" : " F%.3f", c.feed);
                out.push_back(s + buf + (c.condition ? " until" : ""));
                break;
            }
            case StageCall::AddArc: {
                std::string s = "A " + axes(c.target);
                snprintf(buf, sizeof buf, " c(%.3f,%.3f,%.3f) n%d %s F%.3f", N(c.centre.x), N(c.centre.y), N(c.centre.z),
                         c.plane, c.flag ? "cw" : "ccw", c.feed);
                out.push_back(s + buf);
                break;
            }
            case StageCall::SetLimitMark:
                out.push_back(c.flag ? "mark+" : "mark-");
                break;
            case StageCall::AddCmd: {
                const NcCommand& k = c.cmd;
                switch (k.code) {
                case 'M':
                case 'm':
                    snprintf(buf, sizeof buf, "%c%d%s", k.code, k.number,
                             (k.number == 50 || k.number == 51 || k.number == 53) ? (k.flag ? "+" : "-") : "");
                    out.push_back(buf);
                    break;
                case 'O':
                    snprintf(buf, sizeof buf, "O%d%s", k.number, k.flag ? "+" : "-");
                    out.push_back(buf);
                    break;
                case 'S':
                case 'T':
                    snprintf(buf, sizeof buf, "%c%g", k.code, k.value);
                    out.push_back(buf);
                    break;
                case 'L':
                    if (k.number < 0)
                        break;  // the plain L word (tool length)
                    snprintf(buf, sizeof buf, "L%d%s", k.number, k.flag ? "+" : "-");
                    out.push_back(buf);
                    break;
                case 'G':
                    if (k.number == 4 || k.number == 74 || (k.number >= 40 && k.number <= 42)) {
                        snprintf(buf, sizeof buf, "G%d %g", k.number, k.value);
                        out.push_back(buf);
                    }
                    break;
                default:
                    break;
                }
                break;
            }
            default:
                break;
            }
        }
        return out;
    }
    std::vector<std::string> MovesOnly() const
    {
        std::vector<std::string> v;
        for (const std::string& s : Trace())
            if (s[0] == 'L' && s[1] == ' ')
                v.push_back(s);
            else if (s[0] == 'A' && s[1] == ' ')
                v.push_back(s);
        return v;
    }
    int Count(StageCall::Kind kind) const { return static_cast<int>(stage.Of(kind).size()); }
    bool HasCommand(const std::string& text) const
    {
        for (const std::string& s : stage.Commands())
            if (s == text)
                return true;
        return false;
    }
};
