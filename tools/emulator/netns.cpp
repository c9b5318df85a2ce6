/*
 * Moves a thread into a named network namespace and tells whether a thread is outside the
 * machine's own. Namespaces are compared by inode number, with 0 for unknown. EnterNetns does not
 * judge where it leads, so InOwnNetns is asked after it, on the same thread.
 */
#include "netns.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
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
    // The path names the thread, because threads of one process can be in different namespaces;
    // /proc/self/ns would show the main thread's.
    return InodeOf("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/ns/net");
}

uint64_t InitNetnsInode() { return InodeOf("/proc/1/ns/net"); }

bool InOwnNetns()
{
    uint64_t mine = ThreadNetnsInode();
    if (mine == 0)
        return false;
    // Never the namespace of process 1 (when we may look at it), nor the one
    // the test executor started in.
    uint64_t init = InitNetnsInode();
    if (init != 0 && init == mine)
        return false;
    // The variable holds the inode in decimal. Text that is no number parses as 0, which cannot
    // match here.
    if (const char* host = std::getenv("QV_NET_HOST_NETNS"))
        if (std::strtoull(host, nullptr, 10) == mine)
            return false;
    // And it must be one that was made for the purpose (ip netns add).
    for (const char* dir : {"/run/netns", "/var/run/netns"}) {
        DIR* d = opendir(dir);
        if (!d)
            continue;
        bool found = false;
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            // Each entry made by ip netns is a mount of the namespace itself, so its inode is the
            // one to compare.
            if (InodeOf(std::string(dir) + "/" + e->d_name) == mine) {
                found = true;
                break;
            }
        }
        closedir(d);
        if (found)
            return true;
    }
    return false;
}

bool EnterNetns(const std::string& name, std::string* error)
{
    // A slash could lead the path out of the two directories below.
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
    // Saved first, as close may overwrite errno. The thread stays in the namespace without the
    // descriptor.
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
