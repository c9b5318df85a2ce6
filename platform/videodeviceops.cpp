/*
 * Drives the devices with the Linux calls themselves: nodes are found by scanning /dev, their
 * names are read from sysfs, and the other methods each forward to one system call. The class
 * keeps no state, so return values and errno reach the caller as the system left them. One shared
 * instance, built on first use, serves every caller.
 */
#include "platform/videodeviceops.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

class SystemOps : public VideoDeviceOps {
public:
    std::vector<std::string> DeviceNodes() override
    {
        std::vector<std::pair<int, std::string>> found;
        if (DIR* dir = opendir("/dev")) {
            while (dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                // A bare "video" is skipped too, so the digits below are never empty, which
                // std::stoi could not convert.
                if (name.size() <= 5 || name.compare(0, 5, "video") != 0)
                    continue;
                const std::string digits = name.substr(5);
                // Four digits at most keep std::stoi within the range of int.
                if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })
                    || digits.size() > 4)
                    continue;
                found.emplace_back(std::stoi(digits), "/dev/" + name);
            }
            closedir(dir);
        }
        // Pairs compare by number first, so video2 comes before video10; sorted as text they would
        // stand the other way round.
        std::sort(found.begin(), found.end());
        std::vector<std::string> nodes;
        for (auto& f : found)
            nodes.push_back(f.second);
        return nodes;
    }

    std::string NodeName(const std::string& node) override
    {
        const auto slash = node.find_last_of('/');
        const std::string base = slash == std::string::npos ? node : node.substr(slash + 1);
        std::ifstream in("/sys/class/video4linux/" + base + "/name");
        std::string name;
        // Without a readable name file getline fails and the name stays empty.
        std::getline(in, name);
        return name;
    }

    int Open(const std::string& node, int flags) override { return ::open(node.c_str(), flags | O_CLOEXEC); }
    int Close(int fd) override { return ::close(fd); }
    int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int Munmap(void* address, size_t length) override { return ::munmap(address, length); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
};

} // namespace

std::shared_ptr<VideoDeviceOps> SystemVideoDeviceOps()
{
    static const std::shared_ptr<VideoDeviceOps> ops = std::make_shared<SystemOps>();
    return ops;
}

} // namespace platform
