#include "gui/service/progupdate.h"

#include "config/configfiles.h"
#include "config/constants.h"
#include "config/messages.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/wfstream.h>

#include <memory>

ProgUpdate::ProgUpdate()
{
    ReadServiceAccount(DealerFile, m_account);
}

ProgUpdate::~ProgUpdate() { CloseFTP(); }

bool ProgUpdate::InitFTP()
{
    if (m_connected)
        return true;
    if (m_account.updateHost.empty()) {
        wxLogMessage("Couldn't connect to ftp");
        return false;
    }
    m_ftp.SetUser(m_account.updateUser);
    m_ftp.SetPassword(m_account.updatePassword);
    m_ftp.SetTimeout(20);
    if (!m_ftp.Connect(m_account.updateHost)) {
        wxLogMessage("Couldn't connect to ftp");
        return false;
    }
    m_connected = true;
    return true;
}

void ProgUpdate::CloseFTP()
{
    if (!m_connected)
        return;
    m_ftp.Close();
    m_connected = false;
}

bool ProgUpdate::GetFileList()
{
    if (!m_connected)
        return false;
    m_installers.Clear();
    // The names are filtered here: not every server expands patterns.
    wxArrayString names;
    if (!m_ftp.GetFilesList(names))
        return false;
    for (const wxString& n : names)
        if (wxMatchWild("*.exe", n, false))
            m_installers.Add(n);
    return FindNewestVersion();
}

int ProgUpdate::VersionNumber(const wxString& text)
{
    wxString digits = text;
    digits.Replace(".", "");
    if (digits.empty() || !wxIsdigit(digits[0]))
        return -1;
    long v = 0;
    size_t i = 0;
    while (i < digits.length() && wxIsdigit(digits[i]) && v < 100000000)
        v = v * 10 + (digits[i++] - '0');
    return static_cast<int>(v);
}

int ProgUpdate::InstalledVersion()
{
    const wxString& text = Constants::VersionText();
    const wxString number = text.Mid(1).BeforeFirst(' ');
    return std::max(VersionNumber(number), 0);
}

int ProgUpdate::PickNewest(const wxArrayString& names, int installed, int* version)
{
    int best = installed;
    int bestIndex = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        const wxString& name = names[i];
        if (name.BeforeFirst('_') != Constants::AppName())
            continue;
        const int v = name.Find("_V");
        const int s = name.Find("_S");
        if (v == wxNOT_FOUND || s == wxNOT_FOUND || s < v)
            continue;
        const int number = VersionNumber(name.Mid(v + 2, s - v - 2));
        if (number > best) {
            best = number;
            bestIndex = static_cast<int>(i);
        }
    }
    if (version)
        *version = best;
    return bestIndex;
}

bool ProgUpdate::FindNewestVersion()
{
    m_newestVersion = 0;
    m_newestIndex = -1;
    m_updateAvailable = false;
    m_installedVersion = InstalledVersion();
    int best = 0;
    const int index = PickNewest(m_installers, m_installedVersion, &best);
    if (index < 0)
        return false;
    m_newestVersion = best;
    m_newestIndex = index;
    m_updateAvailable = true;
    return true;
}

bool ProgUpdate::CheckForUpdate()
{
    if (!InitFTP())
        return false;
    const bool listed = GetFileList();
    CloseFTP();
    return listed && m_updateAvailable;
}

wxString ProgUpdate::GetUpdateText() const
{
    if (!m_updateAvailable)
        return wxString();
    return wxString::Format("New Update available, Version: %.2f.", m_newestVersion / 100.0);
}

bool ProgUpdate::Fail(const wxString& message)
{
    ShowMessageBox(message, wxString(), wxOK);
    CloseFTP();
    return false;
}

void ProgUpdate::ProceedUpdate(const wxString& givenTarget, wxFileDialog* dialog)
{
    if (!m_updateAvailable)
        return;
    if (!InitFTP()) {
        ShowMessageBox(_("No connection to the server could be established."), wxString(), wxOK);
        return;
    }
    const wxString name = m_installers[m_newestIndex];
    const int size = m_ftp.GetFileSize(name);
    if (size < 0) {
        wxLogMessage("Couldn't get the file size for \"%s\"", name);
        Fail(_("An error occurred while retrieving the file."));
        return;
    }
    const wxString question = wxString::Format(
        _("Your installed version is: %.2f\nThe current version is:    %.2f\nThe size of the file is %.2f MB\n\nDo you "
          "want to continue?"),
        m_installedVersion / 100.0, m_newestVersion / 100.0, static_cast<double>(size / 1048576));
    if (ShowMessageBox(question, _("Proceed Update"), wxYES_NO) != wxYES) {
        CloseFTP();
        return;
    }
    wxString target = givenTarget;
    if (dialog) {
        // Only the file name of the server's entry is offered.
        dialog->SetFilename(wxFileName(name).GetFullName());
        if (dialog->ShowModal() != wxID_OK) {
            CloseFTP();
            return;
        }
        target = dialog->GetPath();
    }
    if (target.empty()) {
        CloseFTP();
        return;
    }

    wxProgressDialog progress(_("Download Update"), name, std::max(size, 1), nullptr,
                              wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    std::unique_ptr<wxInputStream> in(m_ftp.GetInputStream(name));
    if (!in) {
        wxLogMessage("Couldn't get the file");
        Fail(_("An error occurred while retrieving the file."));
        return;
    }
    m_readRequests.clear();
    bool ok = true;
    wxString problem;
    {
        wxFFileOutputStream out(target, "wb");
        if (!out.IsOk()) {
            ok = false;
            problem = _("The downloaded file could not be created:\n") + target;
        }
        const size_t total = static_cast<size_t>(size);
        size_t chunk = total / 10;
        std::vector<char> buffer(total / 10 + total % 10 + 1);
        size_t received = 0;
        int chunks = 0;
        while (ok && !in->Eof()) {
            m_readRequests.push_back(chunk);
            in->Read(buffer.data(), chunk);
            const size_t got = in->LastRead();
            if (got == 0 && m_ftp.GetError() != wxPROTO_NOERR) {
                wxLogMessage("FTP Read error: %d", static_cast<int>(m_ftp.GetError()));
                ok = false;
                problem = _("An error occurred while reading the file. Bad internet connection?");
                break;
            }
            if (got > 0 && !out.WriteAll(buffer.data(), got)) {
                ok = false;
                problem = _("The downloaded file could not be written:\n") + target;
                break;
            }
            received += got;
            progress.Update(static_cast<int>(std::min(received, total)), wxEmptyString);
            if (received >= total)
                break;
            if (++chunks == 9)
                chunk = total / 10 + total % 10;
            if (got == 0 && in->Eof())
                break;
        }
        if (ok && received != total) {
            wxLogMessage("FTP transfer ended after %lu of %d bytes", static_cast<unsigned long>(received), size);
            ok = false;
            problem = _("An error occurred while reading the file. Bad internet connection?");
        }
        if (!out.Close() && ok) {
            ok = false;
            problem = _("The downloaded file could not be written:\n") + target;
        }
    }
    in.reset();
    CloseFTP();
    if (!ok) {
        // A broken or unwritable download is never left for execution.
        if (wxFileName::FileExists(target))
            wxRemoveFile(target);
        ShowMessageBox(problem, wxString(), wxOK);
        return;
    }
    m_installerPath = target;
    AskToInstall();
}

void ProgUpdate::AskToInstall()
{
    const wxString warning =
        _("'Never change a running system!'\nPlease only perform updates if the software or the support team tells "
          "you\nto do so or if you are sure the update fixes a problem you encountered.\nMake sure you've made a "
          "backup of the whole system including all\nparameter settings so you could restore the original version "
          "in the case\nsomething goes wrong or if the update doesn't behave as expected.\nDo you still want to "
          "proceed with the update?");
    if (ShowMessageBox(warning, _("Update - Warning"), wxYES_NO) != wxYES)
        return;
    ShowMessageBox(wxString::Format(_("Please close the application and execute this file:\n%s"), m_installerPath),
                   _("Software Update"), wxOK);
}
