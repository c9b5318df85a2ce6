// Fetching a newer installer of the program from the update server: log in
// over FTP, list the "*.exe" installers, pick the highest version above the
// installed one, ask, download it with a progress window (ten chunks) to a
// path the operator chooses, and tell the operator how to install it.  The
// program never runs the downloaded file.
//
// Host, user name and password are settings ("UpdateHost", "UpdateUser",
// "UpdatePassword" of "dealer.txt"); there are no built-in values and the
// password is never logged.  A download that cannot be written, that ends
// before the announced size, that brings no data for kStallSeconds or that
// the operator cancels is reported as a failure (a cancel without a box) and
// its partial file removed.  Versions are integers in hundredths (343 =
// 3.43).
// GUI thread only.  The download runs in the modal progress window's loop
// ("Download Update", with Cancel): a program end that ends the innermost
// modal window ends the download too.  Times through a clock seam
// (milliseconds, a steady clock by default).
#pragma once
#include "config/serviceaccount.h"

#include <wx/arrstr.h>
#include <wx/protocol/ftp.h>

#include <cstdint>
#include <functional>
#include <vector>

class wxFileDialog;

// The FTP client with a name listing that ends when the server closes the
// data connection (the toolkit's own listing can spin at that point), and a
// size question that needs no listing and waits a bounded time.
class UpdateFtp : public wxFTP {
public:
    // Milliseconds since some fixed moment.
    using Clock = std::function<int64_t()>;
    // The size in bytes of `name` in binary transfer (TYPE I, then SIZE),
    // the server's replies awaited for `seconds` at most in all on `now`;
    // -1 when it refuses, does not answer in time or the connection has
    // gone (then it is dropped).
    long long AskFileSize(const wxString& name, int seconds, const Clock& now);
    // The names of the current folder (NLST); false when the server refused.
    bool ListNames(wxArrayString& names);
    // The data connection of a download of `name` (RETR), not waiting for
    // data (a read takes what has come); null when the server refused.
    wxSocketBase* OpenDownload(const wxString& name);
    // After a download: the server's reply within `seconds`; false when it
    // is not "2xx", does not come or the connection has gone.
    bool TransferReply(int seconds);
    // Ends the connection without the closing exchange, which a server that
    // stalls or has gone would never answer.
    void Drop();

private:
    // Sends `command` and reads its complete reply (the last line "ddd
    // text") until `deadline` on `now`; false when it does not come.
    bool Exchange(const wxString& command, wxString& reply, int64_t deadline, const Clock& now);
};

class ProgUpdate {
public:
    // A download that brings no data for this long has stalled.
    static constexpr int kStallSeconds = 20;
    // The size question's replies come within this many seconds.
    static constexpr int kReplySeconds = 20;
    // Milliseconds since some fixed moment.
    using Clock = std::function<int64_t()>;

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
    // The time base of the stall check (tests pass their own).
    void SetClock(Clock clock) { m_clock = std::move(clock); }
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

    UpdateFtp m_ftp;
    bool m_connected = false;
    wxArrayString m_installers;
    wxString m_installerPath;
    int m_newestVersion = 0;
    int m_installedVersion = 0;
    int m_newestIndex = -1;
    bool m_updateAvailable = false;
    ServiceAccount m_account;
    std::vector<size_t> m_readRequests;
    Clock m_clock;
};
