// Block reader: any bytes as a program, read block by block into a
// recording stage.  Every error must come out as an Error_t with a line of
// the program; nothing may crash, hang or read outside the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <wx/init.h>
#include <wx/log.h>

#include "config/configfiles.h"
#include "interp/evaluator.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/machinestate.h"
#include "tests/interp/recording_frontend.h"

namespace {

std::string g_path;
// Made once in LLVMFuzzerInitialize and kept for the whole process; each input builds its own
// MachineState from it.
MachineState* g_state = nullptr;

// Uses abort() rather than assert, so a broken rule stops the run in NDEBUG builds too and
// libFuzzer reports the input as a crash.
void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    wxLog::EnableLogging(false);
    // The process id keeps fuzz jobs running side by side out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("fuzz-interp-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    static std::string s_dir = dir.string();
    // Has to come before OpenParameterFiles, so that the parameter files belong to the temporary
    // folder.
    setenv("QUORV_HOME", s_dir.c_str(), 1);
    g_path = (dir / "prog.nc").string();
    OpenParameterFiles();
    int names[9] = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    GetAxisConfig().Build(names);
    MachineParams& mp = GetMachineParams();
    for (int i = 0; i < 9; ++i) {
        mp.Axis[i].Resolution = 1000;
        mp.Axis[i].MaxVelocity = 100;
        mp.Axis[i].MinPosition = -500;
        mp.Axis[i].MaxPosition = 500;
    }
    mp.ClampAxes();
    GetGeneralParams().MaxS = 24000;
    ToolRecord t;
    t.number = 1;
    t.place = -1;
    t.dia1 = 6;
    t.maxRpm = 18000;
    GetToolTable().AddTool(t);
    g_state = new MachineState("Fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The inner scope closes the stream, which flushes the bytes to disk before the parser
        // opens the same path.
        std::ofstream f(g_path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SetPrintDecimals(3);
    // The preview level: nothing on the machine side opens files.
    RecordingFrontEnd stage(0);
    MachineState state(*g_state, ".run");
    stage.SetMachineState(&state);
    GCodeParser parser;
    parser.NewMainFile(wxString::FromUTF8(g_path.c_str()));
    parser.SetTarget(&stage, &state);
    TextControl* text = parser.GetTextControl();
    const int lines = text->GetLineCount();
    Check(lines >= 0, "line count");
    int blocks = 0;
    // The cap ends programs that would loop forever: the body runs at most 4000 times per input.
    while (parser.GetLineNumber() > 0 && blocks++ < 4000) {
        int before = parser.GetLineNumber();
        try {
            parser.SetVariable();
        } catch (const Error_t& e) {
            Check(e.GetCode() < 0, "error code");
            int line = 0, column = 0, length = 0;
            parser.GetErrorPosition(line, column, length);
            Check(line >= 1 && line < lines, "error line");
            Check(column >= 0 && length >= 0, "error span");
        }
        // Compares across SetVariable alone, after an error as well; NextLine moves the reader
        // only afterwards.
        Check(parser.GetLineNumber() >= before, "reader went back");
        if (!parser.NextLine())
            break;
        // Bounds the memory that recorded calls take in long programs.
        if (stage.calls.size() > 100000)
            stage.Clear();
    }
    // Labels: the search ends quietly at the end of the file.
    parser.GotoLine(1);
    try {
        parser.SeekLabel("%", true);
        parser.SeekLabel("O12", true);
    } catch (const Error_t&) {
    }
    // Detaches the parser while stage and state, both locals, still exist.
    parser.SetTarget(nullptr, nullptr);
    return 0;
}
