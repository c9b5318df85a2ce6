/*
 * Swaps in a file's new content by way of a temporary sibling file. ReplaceFileContent resolves a
 * link, creates the sibling, gives it its rights, fills it through WriteAll and renames it over
 * the target. Until that rename, a failure costs only the sibling, which is removed.
 */
#include "config/filereplace.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may accept fewer bytes than asked, so the loop goes on from there.
        done += static_cast<size_t>(w);
    }
    return true;
}

bool ReplaceFileContent(std::string path, const std::string& data, bool ownerOnly)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Write through a symbolic link to the file it names.
    if (fs::is_symlink(path, ec)) {
        fs::path target = fs::canonical(path, ec);
        if (!ec)
            path = target.string();
    }
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
        // O_EXCL makes open fail on an existing name, and the loop then tries the next counter
        // value.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        (void)fchmod(fd, st.st_mode & (ownerOnly ? 0600 : 07777)); // keep the old file's rights
    // The flush must precede the rename, or after a crash the name could lead to incomplete data.
    bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int error = errno; // the reason, not the clean-up's
        ::unlink(tmp.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    const std::string dir = fs::path(path).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)fsync(dfd);
        ::close(dfd);
    }
    return true;
}
