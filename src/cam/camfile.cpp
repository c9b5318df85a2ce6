#include "cam/camfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

#include "cam/dxfparser.h"
#include "config/paths.h"

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tmp.empty())
        ::unlink(m_tmp.c_str());
}

void AtomicFile::Fail(const std::string& what)
{
    if (m_ok)
        m_error = what + ": " + std::strerror(errno);
    m_ok = false;
}

bool AtomicFile::Open(const std::string& path, bool replace, FileSync sync)
{
    m_path = path;
    m_replace = replace;
    m_sync = sync;
    m_ok = true;
    if (path.empty()) {
        m_error = "no file name";
        m_ok = false;
        return false;
    }
    std::string tmp = FolderOf(path) + "/.qvtmp-XXXXXX";
    m_fd = mkstemp(tmp.data());
    if (m_fd < 0) {
        Fail("cannot create a file in " + FolderOf(path));
        return false;
    }
    m_tmp = tmp;
    return true;
}

bool AtomicFile::Write(const char* p, size_t left)
{
    while (m_ok && left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            Fail("write failed");
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return m_ok;
}

bool AtomicFile::Commit()
{
    if (m_fd < 0)
        return false;
    if (m_ok && m_sync == FileSync::Durable && ::fsync(m_fd) != 0)
        Fail("write failed");
    if (::close(m_fd) != 0)
        Fail("write failed");
    m_fd = -1;
    if (m_ok) {
        // The temporary file was created 0600; a program gets the usual
        // permissions of the user's files.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(m_tmp.c_str(), 0666 & ~mask);
        if (m_replace) {
            if (std::rename(m_tmp.c_str(), m_path.c_str()) != 0)
                Fail("cannot replace " + m_path);
        } else if (::link(m_tmp.c_str(), m_path.c_str()) != 0) {
            // link() never replaces: an existing file is kept.
            Fail(errno == EEXIST ? m_path + " exists" : "cannot create " + m_path);
        }
    }
    ::unlink(m_tmp.c_str()); // after the rename it is gone already
    m_tmp.clear();
    return m_ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& text, bool replace, std::string* error,
                     FileSync sync)
{
    AtomicFile f;
    const bool ok = f.Open(path, replace, sync) && f.Write(text) && f.Commit();
    if (!ok && error)
        *error = f.Error();
    return ok;
}

std::string UserTempDir()
{
    const std::string base = NarrowFileName(Paths::GetTempDir());
    if (base.empty())
        return {};
    const std::string dir = base + "/quorvane2-" + std::to_string(::getuid());
    ::mkdir(base.c_str(), 0700); // the override's folder may not exist yet
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        return {};
    return dir;
}

wxString ConvertedFileName(const wxString& input)
{
    const wxFileName in(input);
    const std::string folder = NarrowFileName(in.GetPath().empty() ? wxString(".") : in.GetPath());
    const wxString leaf = in.GetName() + ".converted";
    if (::access(folder.c_str(), W_OK) == 0)
        return wxFileName(in.GetPath(), leaf).GetFullPath();
    const std::string tmp = UserTempDir();
    if (tmp.empty())
        return {};
    return wxFileName(wxString::FromUTF8(tmp), leaf).GetFullPath();
}
