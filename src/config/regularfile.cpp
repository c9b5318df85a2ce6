/*
 * Opens files by name without waiting on pipes or devices, and hands back a descriptor, a stream
 * or the whole contents. Open does the work and the type check; OpenForReading and ReadWhole build
 * on it and pass its errno and notRegular on.
 */
#include "config/regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>

namespace RegularFile {

wxString NotRegularText(const wxString& name) { return wxString::Format(_("%s is not a regular file"), name); }

bool IsOtherThanRegular(const wxString& path)
{
    struct stat st;
    // A name that stat cannot reach, such as a missing file, also gives false, so false does not
    // prove a regular file.
    return ::stat(path.fn_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

int Open(const std::string& path, int flags, mode_t mode, bool* notRegular)
{
    bool other = false, folder = false;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    // ENXIO: a named pipe opened for writing with no reader; EISDIR: a
    // folder opened for writing.
    if (fd < 0 && (errno == ENXIO || errno == EISDIR)) {
        folder = errno == EISDIR;
        other = true;
    }
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            // close may overwrite errno, so the error of fstat is kept across it.
            const int err = errno;
            ::close(fd);
            errno = err;
            fd = -1;
        } else if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            fd = -1;
            other = true;
            folder = S_ISDIR(st.st_mode);
        }
    }
    // Set after the close calls, which could change it: a pipe opened for reading ends here with
    // EINVAL.
    if (other)
        errno = folder ? EISDIR : EINVAL;
    if (notRegular)
        *notRegular = other;
    // A caller that asked for O_NONBLOCK itself keeps it.
    if (fd >= 0 && (flags & O_NONBLOCK) == 0) {
        const int fl = fcntl(fd, F_GETFL);
        if (fl != -1)
            fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

std::FILE* OpenForReading(const wxString& path, bool* notRegular)
{
    const int fd = Open(std::string(path.fn_str()), O_RDONLY, 0644, notRegular);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only a failure
    // leaves it to be closed here.
    if (!f)
        ::close(fd);
    return f;
}

bool ReadWhole(const std::string& path, std::string& out, bool* notRegular)
{
    const int fd = Open(path, O_RDONLY, 0644, notRegular);
    if (fd < 0)
        return false;
    // A failed open leaves the old text in out; a later read error leaves the part read so far.
    out.clear();
    // The size is only a hint for the reservation. The loop reads until the end, so a file that
    // grows meanwhile is still taken in.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        if (r == 0)
            break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return true;
}

} // namespace RegularFile
