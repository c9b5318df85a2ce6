// Preview rebuild: an NC program runs through the interpreter into the 3-D
// preview (display lists compiled) and the first frame is drawn, as the main
// window's rebuild does, with the cut-off showing every line.  Needs an X
// display (Xvfb is enough).
//
//   bench_preview [file.nc]            the file (default: a generated program
//                                      of one million G1/G2 blocks)
//   bench_preview --generate file [n]  writes the program of n blocks
//
// The last line of the output is
// "rebuild_s=<n> segments=<n> peak_rss_mb=<m>".
#include <wx/frame.h>
#include <wx/wx.h>

#include <GL/gl.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/common/benchmachine.h"
#include "bench/common/programgen.h"
#include "config/configfiles.h"
#include "gui/preview/gcodegrafic.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"

namespace fs = std::filesystem;

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

double PeakRssMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}


int CountLines(const std::string& file)
{
    std::ifstream f(file, std::ios::binary);
    int n = 0;
    char buf[1 << 16];
    while (f.read(buf, sizeof buf) || f.gcount() > 0)
        for (std::streamsize i = 0; i < f.gcount(); ++i)
            n += buf[i] == '\n';
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--generate") {
        const long n = argc >= 4 ? std::atol(argv[3]) : 1000000;
        return qvbench::GenerateProgram(argv[2], n) ? 0 : 1;
    }
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the wx application (is DISPLAY set?)\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::SetLogLevel(wxLOG_Warning); // the model loading lines are not figures
    const fs::path home = fs::temp_directory_path() / ("qvbench-preview-" + std::to_string(getpid()));
    fs::create_directories(home);
    fs::create_directory_symlink(fs::path(QV_SOURCE_DIR) / "resources", home / "resources");
    setenv("QUORV_HOME", home.c_str(), 1);
    std::string file;
    if (argc >= 2) {
        file = argv[1];
    } else {
        file = (home / "million.nc").string();
        if (!qvbench::GenerateProgram(file, 1000000)) {
            fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    int rc = 0;
    {
        OpenParameterFiles();
        qvbench::SetUpMachine();
        GetGeneralParams().DefaultFeed = 20;
        GetGeneralParams().StopOnError = false;
        PreviewSettings settings;
        settings.previewMaxLines = INT_MAX; // every line drawn
        MachineState state("Bench");
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench_preview", wxDefaultPosition, wxSize(800, 600));
        auto* grafic = new GCodeGrafic(frame, wxID_ANY, settings, wxDefaultPosition, wxSize(800, 600));
        frame->Show();
        for (int i = 0; i < 100 && !grafic->IsShownOnScreen(); ++i)
            wxYield();
        grafic->SetMachineState(&state);
        GCodeGrafic::EnableRendering();
        int64_t fake = 0;
        grafic->SetClock([&fake] { return fake; });
        for (int i = 0; i < 3; ++i) { // start-up frames: shapes, logo
            fake += 10000;
            grafic->OnIdleRefresh();
        }

        const auto t0 = std::chrono::steady_clock::now();
        grafic->AutoLineResolution(wxString::FromUTF8(file.c_str()));
        GCodeParser parser;
        parser.NewMainFile(wxString::FromUTF8(file.c_str()));
        parser.SetTarget(grafic, &state);
        grafic->ClearToolPaths();
        grafic->SetProgramLineCount(CountLines(file));
        parser.ExecuteProgram("%");
        const auto t1 = std::chrono::steady_clock::now();
        fake += 10000;
        grafic->OnIdleRefresh();
        grafic->MakeCurrent();
        glFinish();
        const auto t2 = std::chrono::steady_clock::now();
        if (!parser.IsOk()) {
            fprintf(stderr, "run ended with error: %s\n", static_cast<const char*>(parser.GetErrorText().utf8_str()));
            rc = 1;
        }
        const double interp = std::chrono::duration<double>(t1 - t0).count();
        const double draw = std::chrono::duration<double>(t2 - t1).count();
        printf("file=%s lines=%d opt_dist=%.3f interpret_and_compile_s=%.3f first_frame_s=%.3f lists=%zu "
               "vertices=%ld buffer_mb=%.1f estimate_s=%.0f gl_errors=%d\n",
               file.c_str(), CountLines(file), settings.optDist, interp, draw, grafic->GetPathLists().size(),
               grafic->GetPathSink().VertexCount(), grafic->GetPathSink().BufferBytes() / 1048576.0,
               grafic->GetTotalTime(), grafic->GetGlErrorCount());
        printf("rebuild_s=%.3f segments=%ld peak_rss_mb=%.0f\n", interp + draw, grafic->GetSegmentCount(),
               PeakRssMb());
        GCodeGrafic::DisableRendering();
        frame->Destroy();
        wxYield();
        CloseParameterFiles();
    }
    fs::remove_all(home);
    wxEntryCleanup();
    return rc;
}
