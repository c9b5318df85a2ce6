// A virtual X server started through tests/common/xserver.sh, for the test
// programs and benchmarks that need one of their own whose display other
// processes reach through its socket file (the programs they start in network
// namespaces of their own).  The script picks the display so that no server
// takes another one's socket file, whichever network namespace either runs
// in; the server ends when this process ends, at the latest.
//
// Threads: any one thread.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace qvtest {

class ScriptXServer {
public:
    ScriptXServer() = default;
    ScriptXServer(const ScriptXServer&) = delete;
    ScriptXServer& operator=(const ScriptXServer&) = delete;
    ~ScriptXServer() { Stop(); }

    // Starts a server with `screen` ("<width>x<height>x<depth>") and the
    // further server arguments `extra`, the script run under `launcher` (a
    // command that ends in running its arguments in its own place, such as
    // "unshare -n"); false when none came up.
    bool Start(const std::string& script, const std::string& screen, const std::vector<std::string>& extra = {},
               const std::vector<std::string>& launcher = {})
    {
        Stop();
        char dir[] = "/tmp/qv-xserver-XXXXXX";
        if (!mkdtemp(dir))
            return false;
        m_dir = dir;
        m_state = m_dir + "/state";
        std::vector<std::string> args = launcher;
        for (const std::string& a : {std::string("bash"), script, std::string("start"), m_state, screen})
            args.push_back(a);
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid) {
            Stop();
            return false;
        }
        std::ifstream in(m_state);
        std::string display;
        long server = 0;
        if (!(in >> display >> server) || display.empty() || server <= 0) {
            Stop();
            return false;
        }
        m_display = ":" + display;
        m_pid = static_cast<pid_t>(server);
        return true;
    }

    // Ends the server (not waited for: it is the script's child).
    void Stop()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
        m_pid = -1;
        m_display.clear();
        if (!m_dir.empty()) {
            std::remove(m_state.c_str());
            rmdir(m_dir.c_str());
            m_dir.clear();
        }
    }

    // ":<number>", empty when no server runs.
    const std::string& Display() const { return m_display; }
    pid_t Pid() const { return m_pid; }

private:
    std::string m_dir, m_state, m_display;
    pid_t m_pid = -1;
};

} // namespace qvtest
