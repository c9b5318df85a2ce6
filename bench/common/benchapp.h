// The set-up of a benchmark that shows windows: a wx application without
// start-up on the X display, the log on stderr (warnings only: loading lines
// are not figures), and a program folder of its own below the temporary
// folder with the tree's resources linked in (QUORV_HOME points there).
// QV_SOURCE_DIR must name the source tree.  Main thread.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <wx/app.h>
#include <wx/log.h>

#include "bench/common/programgen.h"

namespace qvbench {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Starts the application and makes the folder "qvbench-<tag>-<pid>"; an
// empty path (with the reason on stderr) when there is no display.
inline std::filesystem::path StartBenchApp(char** argv, const std::string& tag)
{
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the wx application (is DISPLAY set?)\n");
        return {};
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::SetLogLevel(wxLOG_Warning);
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("qvbench-" + tag + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    std::filesystem::create_directory_symlink(std::filesystem::path(QV_SOURCE_DIR) / "resources", home / "resources");
    setenv("QUORV_HOME", home.c_str(), 1);
    return home;
}

// The program to measure: the file named first on the command line, else
// one of `blocks` generated blocks written as `name` into `home`; empty
// (with the reason on stderr) when it cannot be written.
inline std::string BenchProgram(int argc, char** argv, const std::filesystem::path& home, const std::string& name,
                                long blocks)
{
    if (argc >= 2)
        return argv[1];
    const std::string file = (home / name).string();
    if (!GenerateProgram(file, blocks)) {
        fprintf(stderr, "cannot write %s\n", file.c_str());
        return {};
    }
    return file;
}

} // namespace qvbench
