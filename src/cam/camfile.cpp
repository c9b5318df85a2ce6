/*
 * Writes files so that they take their name only when complete, and remembers which programs the
 * importers wrote. An AtomicFile goes through Open, Write and Commit in that order; the first
 * failure sticks, and the steps after it keep its reason. WriteFileAtomic wraps this sequence and
 * also writes the record, which NoteOwnProgram updates and IsOwnProgramAsWritten compares with the
 * file's present digest. KeepForeignProgram relies on that comparison to decide whether an
 * existing file needs a second name before it is replaced.
 */
#include "cam/camfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <vector>
#include <wx/filename.h>
#include <wx/intl.h>

#include "cam/dxfparser.h"
#include "config/logging.h"
#include "config/paths.h"

namespace {

// "a/b.nc" gives "a", "/b.nc" gives "/" and "b.nc" gives ".". The temporary file has to be in the
// target's own folder, because rename and link do not work across file systems.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The record of the importers' programs: one line per program, "<digest>
// <size> <path>", the newest last.
constexpr size_t RecordLimit = 1000;

std::string RecordPath()
{
    return NarrowFileName(wxFileName(Paths::GetLogDir(), "ImportedPrograms.txt").GetFullPath());
}

// FNV-1a over the content; the size is kept beside it.
bool Digest(const std::string& path, std::string& digest)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    uint64_t h = 1469598103934665603ull;
    uint64_t size = 0;
    char buf[65536];
    // The last block is usually short: read then reports failure although gcount still holds
    // bytes, so both are tested.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            // Without the cast a byte from 0x80 up could be sign-extended and change the upper
            // bits of the hash as well.
            h ^= static_cast<unsigned char>(buf[i]);
            h *= 1099511628211ull;
        }
        size += static_cast<uint64_t>(n);
    }
    // End of file sets only eofbit and failbit; badbit means a real read error, and a digest of
    // half a file must not count.
    if (in.bad())
        return false;
    char text[48];
    // 16 hex digits, a space and at most 20 digits for the size make 37 characters, so the buffer
    // of 48 is enough.
    std::snprintf(text, sizeof text, "%016llx %llu", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(size));
    digest = text;
    return true;
}

// The record's entries as (path, "<digest> <size>").
std::vector<std::pair<std::string, std::string>> ReadRecord()
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::ifstream in(RecordPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first two spaces split the line, so a path with spaces stays whole. A line with
        // fewer than two is ignored.
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            continue;
        entries.emplace_back(line.substr(second + 1), line.substr(0, second));
    }
    return entries;
}

// Gives the key of the record, so that a program is found again whether it was named by a relative
// or a full path.
std::string Absolute(const std::string& path)
{
    wxFileName f(wxString(path.c_str(), *wxConvFileName));
    f.MakeAbsolute();
    return NarrowFileName(f.GetFullPath());
}

bool CopyBytes(const std::string& from, const std::string& to, std::string* error)
{
    std::ifstream in(from, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf())) {
        if (error)
            *error = std::string("cannot read ") + from + ": " + std::strerror(errno);
        return false;
    }
    // Without replacing: a file that took the name in the meantime is kept, and the copy fails
    // instead.
    return WriteFileAtomic(to, bytes.str(), false, error);
}

// The hidden temporaries of writes into `folder` that ended before their
// rename (a killed import): ours, regular, untouched for an hour before
// `fresh` (the new temporary, whose time is the file system's now) was made.
void SweepOldTemporaries(const std::string& folder, const struct stat& fresh)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    constexpr time_t kAge = 3600;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // The prefix has 7 characters and mkstemp fills in 6 more, which makes 13.
        if (name.size() != 13 || name.compare(0, 7, ".qvtmp-") != 0)
            continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        // A temporary stamped exactly 3600 seconds before the new one stays, one of 3601 seconds
        // goes. lstat looks at a symbolic link itself, so links fail the test for a regular file.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            st.st_mtime + kAge < fresh.st_mtime)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace

// After Commit the descriptor is -1 and the temporary name empty, so nothing is left to do here;
// otherwise the unfinished file goes.
AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tmp.empty())
        ::unlink(m_tmp.c_str());
}

// Call it directly after the failed call, while errno is still that call's. Later failures do not
// overwrite the first reason.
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
    // mkstemp writes the chosen name over the X characters in place.
    m_fd = mkstemp(tmp.data());
    if (m_fd < 0) {
        Fail("cannot create a file in " + FolderOf(path));
        return false;
    }
    // Set only once the file exists, so the destructor never unlinks a name that this object did
    // not create.
    m_tmp = tmp;
    struct stat fresh {};
    if (::fstat(m_fd, &fresh) == 0)
        SweepOldTemporaries(FolderOf(path), fresh);
    return true;
}

bool AtomicFile::Write(const char* p, size_t left)
{
    // write may take only a part: if 60 of 100 bytes are written, p moves on by 60 and 40 are left
    // for the next round.
    while (m_ok && left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so one is supplied; otherwise the message would carry
            // an unrelated older error.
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

// Can succeed only once per Open, as the descriptor is gone afterwards. After an earlier failure
// it gives the file no name but still closes and removes the temporary.
bool AtomicFile::Commit()
{
    if (m_fd < 0)
        return false;
    // This has to come before the rename: after a power failure the name could otherwise stand for
    // a file whose data never reached the disk.
    if (m_ok && m_sync == FileSync::Durable && ::fsync(m_fd) != 0)
        Fail("write failed");
    // Some file systems report a delayed write error only on close, so its result decides too
    // whether the file gets its name.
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
    // The chain stops at the first failure; if Commit is not reached, the destructor of f removes
    // the temporary.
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
    // An existing entry is accepted only for the moment; the lstat below decides whether it is the
    // user's own private folder. Mode 0755 leaves 0055 after the mask and is refused, 0700 leaves
    // 0.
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
    // GetName drops the extension, so "part.dxf" becomes "part.converted".
    const wxString leaf = in.GetName() + ".converted";
    if (::access(folder.c_str(), W_OK) == 0)
        return wxFileName(in.GetPath(), leaf).GetFullPath();
    const std::string tmp = UserTempDir();
    if (tmp.empty())
        return {};
    return wxFileName(wxString::FromUTF8(tmp), leaf).GetFullPath();
}

std::string ProgramNotWrittenText(const std::string& path, const std::string& reason)
{
    return wxString::Format(_("The NC program %s could not be written: %s."), wxString(path.c_str(), *wxConvFileName),
                            wxString::FromUTF8(reason))
        .utf8_string();
}

bool IsOwnProgramAsWritten(const std::string& path)
{
    std::string digest;
    if (!Digest(path, digest))
        return false;
    const std::string key = Absolute(path);
    const auto entries = ReadRecord();
    // Searched from the newest entry back; the first one with this path decides, even if its
    // digest differs.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->first == key)
            return it->second == digest;
    return false;
}

bool NoteOwnProgram(const std::string& path, std::string* error)
{
    std::string digest;
    if (!Digest(path, digest)) {
        if (error)
            *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string key = Absolute(path);
    auto entries = ReadRecord();
    // The older entry goes first, so each program noted here stands once and moves to the newest
    // end.
    std::erase_if(entries, [&key](const auto& e) { return e.first == key; });
    entries.emplace_back(key, digest);
    // With 1001 entries the first, and so the oldest, is dropped.
    if (entries.size() > RecordLimit)
        entries.erase(entries.begin(), entries.begin() + static_cast<long>(entries.size() - RecordLimit));
    std::string text;
    for (const auto& [name, sum] : entries)
        text += sum + " " + name + "\n";
    // Without the record the next import keeps a copy: never worse.
    const wxFileName record(wxString(RecordPath().c_str(), *wxConvFileName));
    if (!record.DirExists())
        wxFileName::Mkdir(record.GetPath(), 0700, wxPATH_MKDIR_FULL);
    std::string why;
    if (!WriteFileAtomic(RecordPath(), text, true, &why, FileSync::Skip)) {
        LogMessage(LOG_IMPORT | 2, "record of the imported programs not written: %s", why.c_str());
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// Needs a valid copy pointer, while error may be null. A path that is missing, is no regular file
// or still matches the record returns true with an empty name.
bool KeepForeignProgram(const std::string& path, std::string* copy, std::string* error)
{
    copy->clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || IsOwnProgramAsWritten(path))
        return true;
    for (int n = 1; n < 1000; ++n) {
        // The names run from ".bak" over ".bak2" to ".bak999".
        const std::string name = path + ".bak" + (n > 1 ? std::to_string(n) : std::string());
        struct stat taken {};
        if (::lstat(name.c_str(), &taken) == 0)
            continue;
        // A second name of the same file: the import's rename gives the
        // program's name a new file, and the copy keeps the old one.
        if (::link(path.c_str(), name.c_str()) != 0) {
            // Another process took the name after the lstat above, so the next number is tried.
            if (errno == EEXIST)
                continue;
            // (no second names on this file system)
            if (!CopyBytes(path, name, error))
                return false;
        }
        *copy = name;
        return true;
    }
    if (error)
        *error = "no free name for a copy of " + path;
    return false;
}
