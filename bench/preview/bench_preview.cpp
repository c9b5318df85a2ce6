// Preview rebuild: an NC program runs through the interpreter into the 3-D
// preview (display lists compiled) and the first frame is drawn, as the main
// window's rebuild does, with the cut-off showing every line.  Needs an X
// display (Xvfb is enough).
//
//   bench_preview [file.nc]            the file (default: a generated program
//                                      of one million G1/G2 blocks)
//   bench_preview --generate file [n]  writes the program of n blocks
//   bench_preview --checksum [file.nc] also prints "checksum=<hex>", a hash
//                                      of every drawn batch and vertex
//   bench_preview --loop [seconds]     a program that never ends (the four
//                                      lines "%", "G90 G1 X1 F1000", "G1 X0",
//                                      "REWIND") previewed up to the main
//                                      window's bound, as the window does:
//                                      the memory it takes, the window
//                                      thread's CPU while it is shown (idle
//                                      passes every 40 ms, as the window's
//                                      timer gives them; 10 s by default),
//                                      and the memory left once the program
//                                      is closed
//
// Before its last line it says where the memory goes ("memory: window_mb=
// (before_canvas_mb= canvas_and_first_frames_mb=) text_and_index_mb=
// (file_mb= index_mb=) trace_mb= buffer_mb= line_positions_mb=
// rss_end_mb= (anon_mb= mapped_files_mb= of which libllvm_mb= dri_mb=)":
// at the end, where the peak lies, the anonymous memory and the pages of
// the program and its shared libraries, the GL driver's among them); the last
// line of the output is
// "rebuild_s=<n> segments=<n> peak_rss_mb=<m>", with --loop
// "loop_segments=<n> rss_start_mb=<m> rss_shown_mb=<m> rss_closed_mb=<m>
// idle_cpu_percent=<p>".
#include <wx/frame.h>
#include <wx/wx.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "bench/common/benchapp.h"
#include "bench/common/peakrss.h"
#include "bench/common/benchmachine.h"
#include "bench/common/programgen.h"
#include "config/configfiles.h"
#include "config/errors.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/preview/gcodegrafic.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"

namespace fs = std::filesystem;

namespace {

// CPU seconds of the whole process (all threads, the renderer's too).
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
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

// The resident memory of this process now, MB.
double RssMb()
{
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The main window's bound of a preview: so many blocks or path elements,
// looked at every 256 blocks.
class PreviewBound : public BlockWatch {
public:
    explicit PreviewBound(const GcgStage& stage) : stage(stage) {}
    int OnBlock() override
    {
        if (++blocks % 256 != 0)
            return 0;
        if (blocks >= Quorvane2Frame::DefaultPreviewBlockLimit() ||
            stage.GetSegmentCount() >= Quorvane2Frame::DefaultPreviewSegmentLimit())
            return ERR_USER_BREAK;
        return 0;
    }
    const GcgStage& stage;
    long long blocks = 0;
};

int RunLoop(GCodeGrafic* grafic, MachineState& state, const std::filesystem::path& home, double seconds)
{
    const std::string file = (home / "loop.nc").string();
    std::ofstream(file) << "%\nG90 G1 X1 F1000\nG1 X0\nREWIND\n";
    const double rssStart = RssMb();
    const auto t0 = std::chrono::steady_clock::now();
    GCodeParser parser;
    parser.NewMainFile(wxString::FromUTF8(file.c_str()));
    parser.SetTarget(grafic, &state);
    grafic->ClearToolPaths();
    grafic->SetProgramLineCount(4);
    PreviewBound bound(*grafic);
    parser.SetBlockWatch(&bound);
    try {
        parser.ExecuteProgram("%");
    } catch (const Error_t& e) {
        parser.SetError(e.GetCode());
    }
    parser.SetBlockWatch(nullptr);
    const double rebuild = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // shown: the first frame, then idle passes as the window gives them
    grafic->SetClock([] {
        using namespace std::chrono;
        return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    });
    const auto f0 = std::chrono::steady_clock::now();
    grafic->OnIdleRefresh();
    grafic->MakeCurrent();
    glFinish();
    const double firstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count();
    const double rssShown = RssMb();
    const double c0 = ThreadCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    const AxisVector here = grafic->GetLivePosition();
    long frames = grafic->GetFramesDrawn();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count() < seconds) {
        grafic->SetToolPosition(here, true);
        while (grafic->OnIdleRefresh()) {
        }
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = ThreadCpuSeconds() - c0;
    frames = grafic->GetFramesDrawn() - frames;
    const long segments = grafic->GetSegmentCount(), vertices = grafic->GetPathSink().VertexCount();
    const double bufferMb = grafic->GetPathSink().BufferBytes() / 1048576.0;
    // closed, as "Close NC-File" empties the preview
    grafic->ClearToolPaths();
    grafic->StartProgram(wxString());
    grafic->EndProgram();
#ifdef __GLIBC__
    malloc_trim(0); // as the window's close of a program does
#endif
    const double rssClosed = RssMb();
    printf("rebuild_s=%.3f first_frame_s=%.3f idle_frames=%ld last_frame_ms=%lld vertices=%ld buffer_mb=%.1f\n",
           rebuild, firstFrame, frames, static_cast<long long>(grafic->GetLastRenderTime()), vertices, bufferMb);
    printf("loop_segments=%ld rss_start_mb=%.0f rss_shown_mb=%.0f rss_closed_mb=%.0f idle_cpu_percent=%.1f\n",
           segments, rssStart, rssShown, rssClosed, 100.0 * cpu / wall);
    return 0;
}

} // namespace

// FNV-1a over every batch (its style, kind and count) and the bytes of its
// vertices and normals read back from the buffers: the same figure before
// and after a change means the same drawing.
uint64_t PathChecksum(const std::vector<ToolPathList>& lists)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    std::vector<char> data;
    for (const ToolPathList& l : lists) {
        const std::vector<PathChunk>& chunks = l.store.Chunks();
        for (const PathBatch& b : l.store.Batches()) {
            if (b.count == 0)
                continue;
            const int head[5] = {b.style.kind, b.style.marked, b.strip, b.dims, b.count};
            mix(head, sizeof head);
            mix(b.style.colour, sizeof b.style.colour);
            if (b.dims == 2) {
                mix(&b.height, sizeof b.height);
                mix(b.origin, sizeof b.origin);
            }
            const bool lit = b.style.Lit() && b.dims == 3;
            if (lit && !b.vertexNormals)
                mix(b.normal, sizeof b.normal);
            const PathChunk& c = chunks[b.chunk];
            const size_t bytes = size_t(b.count) * b.Words() * sizeof(uint32_t);
            const size_t normalBytes = lit && b.vertexNormals ? size_t(b.count) * 4 : 0;
            data.resize(bytes + normalBytes);
            if (c.buffer) {
                glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
                glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(b.offset * sizeof(uint32_t)), GLsizeiptr(bytes), data.data());
                if (normalBytes)
                    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(c.vertexBytes + size_t(b.first) * 4),
                                       GLsizeiptr(normalBytes), data.data() + bytes);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
            } else {
                memcpy(data.data(), c.words.data() + b.offset, bytes);
                if (normalBytes)
                    memcpy(data.data() + bytes, c.normals.data() + size_t(b.first) * 4, normalBytes);
            }
            mix(data.data(), data.size());
        }
    }
    return h;
}

int main(int argc, char** argv)
{
    bool checksum = false;
    double loopSeconds = -1;
    if (argc >= 2 && std::string(argv[1]) == "--loop") {
        loopSeconds = argc >= 3 ? std::atof(argv[2]) : 10;
        argc = 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "--checksum") {
        checksum = true;
        argv[1] = argv[0]; // the program name stays first
        --argc, ++argv;
    }
    if (argc >= 3 && std::string(argv[1]) == "--generate") {
        const long n = argc >= 4 ? std::atol(argv[3]) : 1000000;
        return qvbench::GenerateProgram(argv[2], n) ? 0 : 1;
    }
    const fs::path home = qvbench::StartBenchApp(argv, "preview");
    if (home.empty())
        return 2;
    const std::string file =
        loopSeconds >= 0 ? std::string() : qvbench::BenchProgram(argc, argv, home, "million.nc", 1000000);
    if (file.empty() && loopSeconds < 0)
        return 1;
    int rc = 0;
    {
        OpenParameterFiles();
        qvbench::SetUpMachine();
        GetGeneralParams().DefaultFeed = 20;
        GetGeneralParams().StopOnError = false;
        PreviewSettings settings;
        settings.previewMaxLines = INT_MAX; // every line drawn
        MachineState state("Bench");
        const double rssBase = RssMb();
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

        if (loopSeconds >= 0) {
            settings.previewMaxLines = 100000; // the window's default cut-off
            rc = RunLoop(grafic, state, home, loopSeconds);
            GCodeGrafic::DisableRendering();
            frame->Destroy();
            wxYield();
            CloseParameterFiles();
            fs::remove_all(home);
            wxEntryCleanup();
            return rc;
        }
        // the main window has the line count from its program list already
        const int lines = CountLines(file);
        const double rssWindow = RssMb();
        const double c0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        grafic->AutoLineResolution(wxString::FromUTF8(file.c_str()));
        GCodeParser parser;
        parser.NewMainFile(wxString::FromUTF8(file.c_str()));
        const double rssText = RssMb();
        parser.SetTarget(grafic, &state);
        grafic->ClearToolPaths();
        grafic->SetProgramLineCount(lines);
        parser.ExecuteProgram("%");
        const auto t1 = std::chrono::steady_clock::now();
        fake += 10000;
        grafic->OnIdleRefresh();
        grafic->MakeCurrent();
        glFinish();
        const auto t2 = std::chrono::steady_clock::now();
        const double cpu = ProcessCpuSeconds() - c0;
        if (!parser.IsOk()) {
            fprintf(stderr, "run ended with error: %s\n", static_cast<const char*>(parser.GetErrorText().utf8_str()));
            rc = 1;
        }
        const double interp = std::chrono::duration<double>(t1 - t0).count();
        const double draw = std::chrono::duration<double>(t2 - t1).count();
        printf("file=%s lines=%d opt_dist=%.3f interpret_and_compile_s=%.3f first_frame_s=%.3f lists=%zu "
               "vertices=%ld buffer_mb=%.1f estimate_s=%.0f gl_errors=%d rebuild_cpu_s=%.3f\n",
               file.c_str(), lines, settings.optDist, interp, draw, grafic->GetPathLists().size(),
               grafic->GetPathSink().VertexCount(), grafic->GetPathSink().BufferBytes() / 1048576.0,
               grafic->GetTotalTime(), grafic->GetGlErrorCount(), cpu);
        // Where the memory goes: the process before the canvas (libraries,
        // toolkit, parameters), the canvas with its GL context and first
        // frames, the text with its index, the run trace (line starts; its
        // vertices are read back from the paths' buffers), the paths'
        // buffers (held by the GL driver, in this process with a software
        // renderer), the first point of each line.
        // The pages of the program and its shared libraries count as well:
        // with the software renderer the GL driver and its code generator
        // (libLLVM) are the largest.
        const qvbench::ResidentMemory resident = qvbench::ResidentNow();
        printf("memory: window_mb=%.0f (before_canvas_mb=%.0f canvas_and_first_frames_mb=%.0f) "
               "text_and_index_mb=%.0f (file_mb=%.1f index_mb=%.1f) trace_mb=%.1f buffer_mb=%.1f "
               "line_positions_mb=%.1f rss_end_mb=%.0f (anon_mb=%.0f mapped_files_mb=%.0f of which "
               "libllvm_mb=%.0f dri_mb=%.0f)\n",
               rssWindow, rssBase, rssWindow - rssBase, rssText - rssWindow, fs::file_size(file) / 1048576.0,
               parser.GetTextControl()->Bytes() / 1048576.0, grafic->GetProgramTrace().Bytes() / 1048576.0,
               grafic->GetPathSink().BufferBytes() / 1048576.0,
               grafic->LinePositionBytes() / 1048576.0, RssMb(), resident.anonMb, resident.fileMb,
               qvbench::MappedFileRssMb("libLLVM"), qvbench::MappedFileRssMb("/dri/"));
        printf("rebuild_s=%.3f segments=%ld peak_rss_mb=%.0f\n", interp + draw, grafic->GetSegmentCount(),
               qvbench::PeakRssMb());
        if (checksum)
            printf("checksum=%016llx\n", static_cast<unsigned long long>(PathChecksum(grafic->GetPathLists())));
        GCodeGrafic::DisableRendering();
        frame->Destroy();
        wxYield();
        CloseParameterFiles();
    }
    fs::remove_all(home);
    wxEntryCleanup();
    return rc;
}
