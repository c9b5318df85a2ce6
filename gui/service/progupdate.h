// Fetching a newer installer of the program from the update server: log in
// over FTP, list the "*.exe" installers, pick the highest version above the
// installed one, ask, download it with a progress window (ten chunks) to a
// path the operator chooses, and tell the operator how to install it.  The
// program never runs the downloaded file.
//
// Host, user name and password are settings ("UpdateHost", "UpdateUser",
// "UpdatePassword" of "dealer.txt"); there are no built-in values and the
// password is never logged.  A download that cannot be written or that ends
// before the announced size is reported as a failure and its partial file
// removed.  Versions are integers in hundredths (343 = 3.43).
// GUI thread only; the download blocks it, the progress window keeps the
// screen alive.
#pragma once
#include "config/serviceaccount.h"

#include <wx/arrstr.h>
#include <wx/protocol/ftp.h>

#include <vector>

class wxFileDialog;

class ProgUpdate {
public:
    ProgUpdate();
    virtual ~ProgUpdate();

    bool InitFTP();
    void CloseFTP();
    bool GetFileList();
    bool FindNewestVersion();
    bool CheckForUpdate();
    wxString GetUpdateText() const;
    // Downloads the newest installer to `target`, or to the path chosen in
    // `dialog` when one is given.
    void ProceedUpdate(const wxString& target, wxFileDialog* dialog);
    void AskToInstall();

    // The account; read from "dealer.txt" at construction.
    void SetAccount(const ServiceAccount& account) { m_account = account; }
    // The number of a version text: points deleted, leading digits read;
    // -1 when it does not start with a digit.
    static int VersionNumber(const wxString& text);
    // The installed version from the program's version text ("V3.42 ...").
    static int InstalledVersion();
    // Position of the newest installer above `installed` among `names`
    // (application name before the first "_", "_V" version "_S"); -1 when
    // none.  `version` receives its number.
    static int PickNewest(const wxArrayString& names, int installed, int* version);

    bool IsUpdateAvailable() const { return m_updateAvailable; }
    int GetNewestVersion() const { return m_newestVersion; }
    const wxArrayString& GetInstallerList() const { return m_installers; }
    const wxString& GetInstallerPath() const { return m_installerPath; }
    bool IsConnected() const { return m_connected; }
    // The read sizes asked for during the last download (for tests).
    const std::vector<size_t>& GetReadRequests() const { return m_readRequests; }

private:
    bool Fail(const wxString& message);

    wxFTP m_ftp;
    bool m_connected = false;
    wxArrayString m_installers;
    wxString m_installerPath;
    int m_newestVersion = 0;
    int m_installedVersion = 0;
    int m_newestIndex = -1;
    bool m_updateAvailable = false;
    ServiceAccount m_account;
    std::vector<size_t> m_readRequests;
};
