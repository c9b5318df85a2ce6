// The update server of the tests: tools/ftpserver/update_server.py (Debian's
// pyftpdlib) serving one folder read-only to one account on 127.0.0.1:21,
// as a child process.  Only for tests that run inside a network namespace
// of their own (tests/net/netns_run.sh).  GUI thread of the test program.
#pragma once
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

// The FTP server as a child process; stopped by the destructor.
class FtpServer {
public:
    FtpServer(const std::filesystem::path& folder, const std::string& user, const std::string& password)
    {
        int pipefd[2];
        if (pipe(pipefd) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(pipefd[1], 1);
            close(pipefd[0]);
            const std::string script = std::string(QV_SOURCE_DIR) + "/tools/ftpserver/update_server.py";
            // Debian's interpreter, which has the packaged pyftpdlib.
            execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(), user.c_str(), password.c_str(), "21",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipefd[1]);
        FILE* in = fdopen(pipefd[0], "r");
        char line[64] = {};
        m_ready = in && fgets(line, sizeof line, in) && std::string(line).rfind("READY", 0) == 0;
        if (in)
            fclose(in);
    }
    ~FtpServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

} // namespace qvtest
