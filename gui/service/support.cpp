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

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool Support::AddFileToZip(wxZipOutputStream& zip, const wxString& path)
{
    std::ifstream in(ToPath(path), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Of a large file (a long log) the newest part is the useful one.
    const std::streamoff start = size > static_cast<std::streamoff>(kMaxEntryBytes) ? size - kMaxEntryBytes : 0;
    in.seekg(start);
    std::vector<char> bytes(static_cast<size_t>(size - start));
    if (!bytes.empty() && !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return false;
    if (!zip.PutNextEntry(wxFileName(path).GetFullName(), wxDateTime::Now()))
        return false;
    if (!bytes.empty())
        zip.Write(bytes.data(), bytes.size());
    return zip.IsOk() && zip.CloseEntry();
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

    wxString failure;
    PrivateFolder work;
    const fs::path message = work.path() / "message.txt";
    const fs::path config = work.path() / "config.ini";
    const fs::path part = ToPath(folder) / ("supportfile.zip.part" + std::to_string(::getpid()));
    if (!work.ok()) {
        failure = _("no temporary folder");
    } else {
        std::ofstream out(message, std::ios::binary);
        const std::string text = request.utf8_string();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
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
            std::vector<wxString> sources = {FromPath(message), FromPath(config),
                                             wxFileName(Paths::GetLogDir(), "log.txt").GetFullPath()};
            if (sendNc)
                sources.push_back(m_ncFile);
            for (const wxString& s : sources)
                if (failure.empty() && !AddFileToZip(zip, s))
                    failure = s;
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
    Print(_("Please send the supportfile.zip to: "));
    Print(g_mailAddress);
    return true;
}

wxFileName ShrinkLogFile(const wxString& name)
{
    wxFileName file;
    ShrinkLogFile(file, name);
    return file;
}
