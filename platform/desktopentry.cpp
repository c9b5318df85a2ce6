/*
 * Turns a DesktopEntry into launcher text and puts it on disk. The command line goes through two
 * layers of escaping, first for each argument and then for the key file as a whole, and a reader
 * undoes them in the opposite order. The text is written to a temporary neighbour that takes the
 * target's name only after every earlier step has succeeded.
 */
#include "platform/desktopentry.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string QuoteExecArgument(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        switch (c) {
        case '"':
        case '`':
        case '$':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '%':
            out += "%%";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string EscapeDesktopValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // Readers skip blanks after the '=', so only the first character needs this: " a b"
            // becomes "\sa b".
            out += (i == 0) ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string BuildDesktopEntry(const DesktopEntry& entry)
{
    std::string exec;
    for (const auto& a : entry.exec) {
        if (!exec.empty())
            exec += ' ';
        exec += QuoteExecArgument(a);
    }
    std::string t = "[Desktop Entry]\n";
    t += "Version=1.0\n";
    t += "Type=Application\n";
    t += "Name=" + EscapeDesktopValue(entry.name) + "\n";
    if (!entry.comment.empty())
        t += "Comment=" + EscapeDesktopValue(entry.comment) + "\n";
    // The order matters: an argument a$b is quoted to "a\$b" here, and the key file escape then
    // doubles the backslash to "a\\$b".
    t += "Exec=" + EscapeDesktopValue(exec) + "\n";
    if (!entry.workingDir.empty())
        t += "Path=" + EscapeDesktopValue(entry.workingDir) + "\n";
    t += "Terminal=false\n";
    return t;
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry)
{
    if (entry.exec.empty())
        return false;
    const std::string text = BuildDesktopEntry(entry);
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The mode given to open is cut by the umask and has no effect on a leftover temporary file,
    // so it is set again explicitly.
    if (ok && ::fchmod(fd, 0755) != 0)
        ok = false;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

} // namespace platform
