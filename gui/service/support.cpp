#include "gui/service/support.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "config/serviceaccount.h"
#include "machine/paraexport.h"

#include <wx/dirdlg.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

wxString g_mailAddress;

fs::path ToPath(const wxString& s) { return fs::path(s.utf8_string()); }
wxString FromPath(const fs::path& p) { return wxString::FromUTF8(p.string()); }

// A folder only this process uses, removed with everything in it.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "quorv-support-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    bool ok() const { return !m_path.empty(); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

Support::Support()
{
    ServiceAccount account;
    ReadServiceAccount(DealerFile, account);
    SetMailAddress(account.supportMail);
}

Support::~Support() = default;

void Support::SetMailAddress(const wxString& address) { g_mailAddress = address; }
wxString Support::GetMailAddress() { return g_mailAddress; }

wxString Support::ChooseFolder(wxWindow* parent)
{
    wxDirDialog dlg(parent);
    if (dlg.ShowModal() != wxID_OK)
        return wxString();
    return dlg.GetPath();
}

namespace {

// The newest kMaxEntryBytes of a file; false with the system's reason when
// it cannot be read.
bool ReadNewest(const wxString& path, std::vector<char>& bytes, wxString* reason)
{
    bytes.clear();
    auto fail = [reason](int error) {
        if (reason)
            *reason = wxString::FromUTF8(std::generic_category().message(error));
        return false;
    };
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.fn_str(), "rb"), &std::fclose);
    if (!in)
        return fail(errno);
    struct stat st {};
    if (::fstat(::fileno(in.get()), &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    const off_t size = st.st_size;
    // Of a large file (a long log) the newest part is the useful one.
    const off_t start = size > static_cast<off_t>(Support::kMaxEntryBytes) ? size - Support::kMaxEntryBytes : 0;
    if (start > 0 && ::fseeko(in.get(), start, SEEK_SET) != 0)
        return fail(errno);
    bytes.resize(static_cast<size_t>(size - start));
    errno = 0;
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size())
        return fail(errno ? errno : EIO);
    return true;
}

bool AddEntry(wxZipOutputStream& zip, const wxString& name, const std::vector<char>& bytes)
{
    if (!zip.PutNextEntry(name, wxDateTime::Now()))
        return false;
    if (!bytes.empty())
        zip.Write(bytes.data(), bytes.size());
    return zip.IsOk() && zip.CloseEntry();
}

} // namespace

bool Support::AddFileToZip(wxZipOutputStream& zip, const wxString& path)
{
    std::vector<char> bytes;
    return ReadNewest(path, bytes, nullptr) && AddEntry(zip, wxFileName(path).GetFullName(), bytes);
}

bool Support::CreateSupportFile(const wxString& request, wxWindow* parent)
{
    if (!parent)
        return false;
    bool sendNc = false;
    if (!m_ncFile.empty() && wxFileName::FileExists(m_ncFile))
        sendNc = ShowMessageBox(_("Do you want to send the actual loaded NC-file for debugging purpose?"),
                                _("Send G-Code File"), wxYES_NO | wxCENTRE) == wxYES;
    ShowMessageBox(wxString::Format(_("Please choose a folder on a local drive to save\nthe supportfile.zip. You have "
                                      "to send this file as attachment to the\nfollowing email address: %s"),
                                    g_mailAddress),
                   wxString(), wxOK | wxCENTRE);
    const wxString folder = ChooseFolder(parent);
    if (folder.empty())
        return false;

    const fs::path target = ToPath(folder) / "supportfile.zip";
    std::error_code ec;
    if (fs::exists(target, ec) &&
        ShowMessageBox(_("The folder holds a supportfile.zip already. Do you want to replace it?"),
                       _("Send Request"), wxYES_NO | wxNO_DEFAULT | wxCENTRE) != wxYES)
        return false;

    // The log goes in when it can be read; a log that cannot (removed, or
    // not readable for this user) is what the support needs to hear of, so
    // the package is written without it and its message says why.
    const wxString logPath = wxFileName(Paths::GetLogDir(), "log.txt").GetFullPath();
    std::vector<char> logBytes;
    wxString logProblem;
    const bool logRead = ReadNewest(logPath, logBytes, &logProblem);
    wxString text = request;
    if (!logRead) {
        wxLogMessage("Support file: log not readable: %s", logProblem);
        text << "\n\n" << wxString::Format(_("The log file %s could not be read (%s)."), logPath, logProblem);
    }

    wxString failure;
    PrivateFolder work;
    const fs::path message = work.path() / "message.txt";
    const fs::path config = work.path() / "config.ini";
    const fs::path part = ToPath(folder) / ("supportfile.zip.part" + std::to_string(::getpid()));
    if (!work.ok()) {
        failure = _("no temporary folder");
    } else {
        std::ofstream out(message, std::ios::binary);
        const std::string bytes = text.utf8_string();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            failure = "message.txt";
    }
    if (failure.empty() && !ExportParameters(FromPath(config), 0x7FFF))
        failure = "config.ini";
    if (failure.empty()) {
        wxFFileOutputStream file(FromPath(part));
        if (!file.IsOk()) {
            failure = FromPath(target);
        } else {
            wxZipOutputStream zip(file);
            for (const wxString& s : {FromPath(message), FromPath(config)})
                if (failure.empty() && !AddFileToZip(zip, s))
                    failure = s;
            if (failure.empty() && logRead && !AddEntry(zip, "log.txt", logBytes))
                failure = FromPath(target);
            if (failure.empty() && sendNc && !AddFileToZip(zip, m_ncFile))
                failure = m_ncFile;
            if (!zip.Close() && failure.empty())
                failure = FromPath(target);
            if (!file.Close() && failure.empty())
                failure = FromPath(target);
        }
        if (failure.empty()) {
            fs::rename(part, target, ec);
            if (ec)
                failure = FromPath(target);
        }
        if (!failure.empty())
            fs::remove(part, ec);
    }

    // The temporary files go at once; a folder that keeps them is reported.
    for (const fs::path& p : {message, config})
        if (work.ok() && fs::exists(p, ec) && (!fs::remove(p, ec) || ec) && failure.empty())
            failure = FromPath(p);

    if (!failure.empty()) {
        wxLogMessage("Support file not written: %s", failure);
        ShowMessageBox(wxString::Format(_("The support file could not be written (%s)."), failure), wxString(),
                       wxOK | wxCENTRE);
        return false;
    }
    Print(_("All information stored successfully."));
    // What the package lacks is said with it.
    if (!logRead)
        Print(wxString::Format(_("The log file %s could not be read (%s)."), logPath, logProblem));
    if (g_mailAddress.empty()) {
        Print(_("No support address is set (\"Support_mail\" in dealer.txt): please send the supportfile.zip to "
                "your dealer."));
    } else {
        Print(_("Please send the supportfile.zip to: "));
        Print(g_mailAddress);
    }
    return true;
}

wxFileName ShrinkLogFile(const wxString& name)
{
    wxFileName file;
    ShrinkLogFile(file, name);
    return file;
}
