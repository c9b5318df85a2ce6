/*
 * Finds and starts other programs without a shell, and builds the opening of documents on that.
 * RunAndCapture keeps the caller waiting while it collects output through a pipe, whereas
 * StartDetached and StartAndWait share SpawnReaped, which leaves the waiting for the child to a
 * helper thread. OpenWithAssociatedProgram uses both ways: it first captures the answers of
 * xdg-mime, then starts xdg-open detached. Each start resolves the program through FindProgram
 * first, so a missing one is reported as ENOENT before a process is created.
 */
#include "platform/shellopen.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// The result points into the strings of `argv`, which must stay alive and unchanged until the
// spawn call has returned. The closing null marks the end of the list for posix_spawn.
std::vector<char*> MakeArgv(const std::vector<std::string>& argv)
{
    std::vector<char*> v;
    v.reserve(argv.size() + 1);
    for (const auto& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

std::string TrimLine(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

bool IsExecutableFile(const std::string& p)
{
    struct stat st {};
    // The check for a regular file is needed because directories usually pass X_OK too.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

} // namespace

std::string FindProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element stands for the current directory, as in "/usr/bin::/bin".
        const std::string cand = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (IsExecutableFile(cand))
            return cand;
    }
    return {};
}

// Reads the pipe until end of file or the deadline, then reaps the child. `output` keeps whatever
// was read, even when the answer is false.
bool RunAndCapture(const std::vector<std::string>& argv, std::string& output, int timeoutMs, int* spawnError)
{
    output.clear();
    if (spawnError)
        *spawnError = 0;
    if (argv.empty())
        return false;
    const std::string prog = FindProgram(argv[0]);
    if (prog.empty()) {
        if (spawnError)
            *spawnError = ENOENT;
        return false;
    }
    int fds[2];
    // Close-on-exec keeps the child from inheriting the two pipe descriptors themselves; the copy
    // that dup2 makes as descriptor 1 does not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (spawnError)
            *spawnError = errno;
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto cargv = MakeArgv(argv);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, cargv.data(), environ);
    // The parent's write end is closed straight after the start, whether it worked or not. While
    // it stayed open, the read below would never report end of file.
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (spawnError)
            *spawnError = rc;
        return false;
    }
    // One deadline for the whole run: a child that keeps writing small pieces does not extend its
    // time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd p { fds[0], POLLIN, 0 };
        int pr = ::poll(&p, 1, static_cast<int>(left));
        if (pr < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The time-out is decided at the top of the loop, where the remaining time is now 0 or
        // less.
        if (pr == 0)
            continue;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0)
            break;
        output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // The kill must come before waitpid, which would otherwise wait for a child that is still
    // running.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and counts as a failure, as does a time-out.
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Starts argv[0] (searched in PATH) in a session of its own with stdin on
// /dev/null; a helper thread reaps it and then calls `ended`.  0 or errno.
int SpawnReaped(const std::vector<std::string>& argv, std::function<void()> ended)
{
    if (argv.empty())
        return EINVAL;
    const std::string prog = FindProgram(argv[0]);
    if (prog.empty())
        return ENOENT;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    auto cargv = MakeArgv(argv);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return rc;
    // The thread outlives this call, so it holds its own copies of the pid and the callback.
    // Waiting for exactly this pid leaves other children to their own waiters.
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended)
            ended();
    }).detach();
    return 0;
}

} // namespace

int StartDetached(const std::vector<std::string>& argv) { return SpawnReaped(argv, nullptr); }

WaitResult StartAndWait(const std::vector<std::string>& argv, int timeoutMs, int* spawnError)
{
    // Shared with the callback, because after a time-out this function returns while the helper
    // thread still has to set the promise. The shared pointer also makes the lambda copyable,
    // which std::function requires and a promise is not.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    const int rc = SpawnReaped(argv, [done] { done->set_value(); });
    if (spawnError)
        *spawnError = rc;
    if (rc != 0)
        return WaitResult::NotStarted;
    return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready
               ? WaitResult::Ended
               : WaitResult::StillRunning;
}

OpenResult OpenWithAssociatedProgram(const std::string& given)
{
    struct stat st {};
    if (given.empty() || ::stat(given.c_str(), &st) != 0 || ::access(given.c_str(), R_OK) != 0)
        return OpenResult::NotFound;
    // An absolute path, so that a name starting with '-' is never taken for
    // an option of the tools below.
    std::string path = given;
    // path[0] exists, since an empty name was refused above.
    if (path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return OpenResult::Failed;
        path = std::string(cwd) + "/" + path;
    }

    const std::string opener = FindProgram("xdg-open");
    if (opener.empty())
        return OpenResult::NoAssociation;

    // Which program would open it?  Without the MIME tool (or when the type
    // cannot be told) the opener decides on its own.
    if (!FindProgram("xdg-mime").empty()) {
        std::string mime;
        int err = 0;
        // Each of the two queries may hold the caller for up to 5 seconds.
        if (RunAndCapture({"xdg-mime", "query", "filetype", path}, mime, 5000, &err)) {
            mime = TrimLine(mime);
            if (!mime.empty()) {
                std::string app;
                // The result is ignored on purpose: a failed query and a type without a default
                // program both count as no association when nothing was printed.
                RunAndCapture({"xdg-mime", "query", "default", mime}, app, 5000, &err);
                if (TrimLine(app).empty())
                    return OpenResult::NoAssociation;
            }
        } else if (err == ENOMEM || err == EAGAIN) {
            // `err` is set only by a failed start. A query that timed out or exited with an error
            // leaves it 0, and control goes on to the opener.
            return OpenResult::OutOfMemory;
        }
    }

    const int rc = StartDetached({opener, path});
    // Ok means that xdg-open was started; its own exit status is not looked at.
    if (rc == 0)
        return OpenResult::Ok;
    if (rc == ENOMEM || rc == EAGAIN)
        return OpenResult::OutOfMemory;
    return OpenResult::Failed;
}

} // namespace platform
