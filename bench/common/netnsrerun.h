// The start of a benchmark that works on a veth pair: started plainly, the
// program runs itself again through tests/net/netns_run.sh, so that it only
// ever works inside network namespaces it made for the purpose, never on the
// machine's interfaces.  QV_SOURCE_DIR must name the source tree.  Main
// thread.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvbench {

// Replaces this process by netns_run.sh running this program with the same
// arguments; returns only on failure (1, the reason on stderr after `name`).
inline int RunInNamespaces(int argc, char** argv, const char* name)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        fprintf(stderr, "%s: cannot find itself\n", name);
        return 1;
    }
    self[n] = '\0';
    std::string script = std::string(QV_SOURCE_DIR) + "/tests/net/netns_run.sh";
    std::vector<char*> args;
    args.push_back(script.data());
    args.push_back(self);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(script.c_str(), args.data());
    perror((std::string(name) + ": netns_run.sh").c_str());
    return 1;
}

} // namespace qvbench
