#include "netns.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace emu {

static uint64_t InodeOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return uint64_t(st.st_ino);
}

uint64_t ThreadNetnsInode()
{
    return InodeOf("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/ns/net");
}

uint64_t InitNetnsInode() { return InodeOf("/proc/1/ns/net"); }

bool InOwnNetns()
{
    uint64_t mine = ThreadNetnsInode(), init = InitNetnsInode();
    return mine != 0 && init != 0 && mine != init;
}

bool EnterNetns(const std::string& name, std::string* error)
{
    if (name.empty() || name.find('/') != std::string::npos) {
        if (error)
            *error = "bad namespace name";
        return false;
    }
    int fd = -1;
    for (const char* dir : {"/run/netns/", "/var/run/netns/"}) {
        fd = open((std::string(dir) + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = "namespace " + name + " not found";
        return false;
    }
    int rc = setns(fd, CLONE_NEWNET);
    int err = errno;
    close(fd);
    if (rc != 0) {
        if (error)
            *error = std::string("setns: ") + strerror(err);
        return false;
    }
    return true;
}

} // namespace emu
