/*
 * Looks for a newer installer on an FTP server, downloads it and tells the user to run it.
 * CheckForUpdate connects, lists the names, picks the newest version and disconnects;
 * ProceedUpdate relies on that result and opens a session of its own. The download is driven by a
 * timer inside a modal window, which keeps the GUI alive. m_connected records whether a session is
 * open, so code that drops the connection must clear it as well.
 */
#include "gui/service/progupdate.h"

#include "config/configfiles.h"
#include "config/constants.h"
#include "config/messages.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <chrono>
#include <memory>

// Fetches the bare names over a data connection. True needs both the listing and the server's
// closing reply.
bool UpdateFtp::ListNames(wxArrayString& names)
{
    names.Clear();
    // The data connection has to be arranged before the command, since the server uses it as soon
    // as it accepts NLST.
    std::unique_ptr<wxSocketBase> sock(GetPort());
    if (!sock) {
        m_bEncounteredError = true;
        return false;
    }
    // A reply starting with 1 announces the transfer; the final one follows after the data.
    if (!CheckCommand("NLST", '1'))
        return false;
    // Ownership is handed over, because in active mode the listening socket is replaced by the
    // accepted one.
    sock.reset(AcceptIfActive(sock.release()));
    if (!sock) {
        m_bEncounteredError = true;
        return false;
    }
    std::string data;
    char buf[4096];
    // Readable with nothing to read: the server has closed the connection.
    while (sock->WaitForRead(20)) {
        sock->Read(buf, sizeof buf);
        const size_t n = sock->LastCount();
        if (n == 0)
            break;
        data.append(buf, n);
    }
    // The data connection is closed before the final reply is awaited on the control connection.
    sock.reset();
    // The escape character '\0' switches off wxSplit's backslash handling, so names arrive
    // unchanged. Trim then takes off the '\r' of each line.
    for (const wxString& line : wxSplit(wxString::FromUTF8(data), '\n', '\0')) {
        wxString name = line;
        name.Trim();
        if (!name.empty())
            names.Add(name);
    }
    return CheckResult('2');
}

// The caller owns the returned socket. The server's final reply is still to come, and
// TransferReply must read it after the data.
wxSocketBase* UpdateFtp::OpenDownload(const wxString& name)
{
    std::unique_ptr<wxSocketBase> sock(GetPort());
    if (!sock) {
        m_bEncounteredError = true;
        return nullptr;
    }
    if (!CheckCommand("RETR " + name, '1'))
        return nullptr;
    sock.reset(AcceptIfActive(sock.release()));
    if (!sock) {
        m_bEncounteredError = true;
        return nullptr;
    }
    // A read takes what has come (it is made once the socket is readable),
    // and no wait dispatches events.
    sock->SetFlags(wxSOCKET_BLOCK);
    return sock.release();
}

bool UpdateFtp::TransferReply(int seconds)
{
    if (!IsConnected() || !WaitForRead(seconds))
        return false;
    // Readable with nothing to read: the server has closed the connection,
    // and the toolkit's reply reading would wait on it for ever.
    char c = 0;
    // Peek leaves the byte in the socket, so GetResult still sees the whole reply.
    Peek(&c, 1);
    if (LastCount() == 0)
        return false;
    return GetResult() == '2';
}

// Closes the socket directly; wxFTP's own Close would first send QUIT and wait for the answer.
void UpdateFtp::Drop() { wxSocketClient::Close(); }

namespace {

// The waits of an exchange look at the clock this often.
constexpr int64_t kSliceMs = 100;

// The last line of a complete FTP reply in `data` ("ddd text" after any
// "ddd-" lines), or false while it is not all there.
bool LastReplyLine(const std::string& data, std::string& last)
{
    // Only lines ended by '\n' count. "213-a\r\n213 1024\r\n" yields "213 1024", while "213 10"
    // without its line break stays incomplete.
    size_t start = 0;
    for (size_t end; (end = data.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 4 && isdigit(static_cast<unsigned char>(line[0])) &&
            isdigit(static_cast<unsigned char>(line[1])) && isdigit(static_cast<unsigned char>(line[2])) &&
            line[3] == ' ') {
            last = line;
            return true;
        }
    }
    return false;
}

} // namespace

// The deadline is in milliseconds of the same clock as now. True means only that a complete reply
// came, be it a refusal or not; on false, reply is left as it was.
bool UpdateFtp::Exchange(const wxString& command, wxString& reply, int64_t deadline, const Clock& now)
{
    if (!IsConnected())
        return false;
    // The loops below end through ok and not by returning, so the saved flags are put back in
    // every case.
    const wxSocketFlags flags = GetFlags();
    // No wait dispatches events; a read or write is made once the socket is
    // ready and takes what it can: the waits are the bounded ones below.
    SetFlags(wxSOCKET_BLOCK);
    const std::string out = (command + "\r\n").utf8_string();
    size_t sent = 0;
    bool ok = true;
    while (ok && sent < out.size()) {
        const int64_t left = deadline - now();
        ok = left > 0;
        // Short slices let the clock be checked between waits: with 250 ms left they last at most
        // 100, 100 and 50 ms.
        if (ok && WaitForWrite(0, static_cast<long>(std::min<int64_t>(left, kSliceMs)))) {
            Write(out.data() + sent, static_cast<wxUint32>(out.size() - sent));
            // A write may take only part of the command, and the next round sends the rest.
            // Nothing written without an error is simply tried again.
            sent += LastCount();
            ok = LastCount() > 0 || !Error();
        }
    }
    // The reply may come in pieces and is gathered until its last line is there. The size limit in
    // the loop ends an exchange whose reply never does.
    std::string data, last;
    while (ok && !LastReplyLine(data, last)) {
        const int64_t left = deadline - now();
        ok = left > 0;
        if (!ok || !WaitForRead(0, static_cast<long>(std::min<int64_t>(left, kSliceMs))))
            continue;
        char buf[512];
        Read(buf, sizeof buf);
        const size_t n = LastCount();
        // Readable with nothing to read: the server has closed the connection.
        ok = n > 0 && data.size() < 65536;
        data.append(buf, n);
    }
    SetFlags(flags);
    if (ok)
        reply = wxString::FromUTF8(last);
    return ok;
}

// One deadline covers both commands. Any failure gives -1, but the session is dropped only when an
// exchange broke off: a late reply would otherwise be taken as the answer to the next command.
long long UpdateFtp::AskFileSize(const wxString& name, int seconds, const Clock& now)
{
    const int64_t deadline = now() + static_cast<int64_t>(seconds) * 1000;
    wxString reply;
    // Binary mode comes first because the size can depend on the transfer type. It also stays in
    // effect for the download, as OpenDownload sets no type itself.
    if (!Exchange("TYPE I", reply, deadline, now)) {
        Drop();
        return -1;
    }
    if (!reply.StartsWith("2"))
        return -1;
    if (!Exchange("SIZE " + name, reply, deadline, now)) {
        Drop();
        return -1;
    }
    long long size = -1;
    // "213 1024" gives 1024. Anything after the number other than trailing blanks makes the
    // conversion fail.
    if (!reply.StartsWith("213 ") || !reply.Mid(4).Trim().ToLongLong(&size) || size < 0)
        return -1;
    return size;
}

namespace {

// The modal progress window of a download: the installer's name, a gauge and
// Cancel (Escape and the close box cancel too).  `step` is called every few
// milliseconds inside the window's loop; it moves the gauge and ends the
// loop itself once the download has ended.
class DownloadWindow : public wxDialog {
public:
    DownloadWindow(const wxString& name, int range, std::function<void(DownloadWindow&)> step)
        : wxDialog(nullptr, wxID_ANY, _("Download Update")), m_step(std::move(step)), m_timer(this)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, name), 0, wxALL, 10);
        // A gauge needs a positive range, hence the minimum of 1.
        m_gauge = new wxGauge(this, wxID_ANY, std::max(range, 1), wxDefaultPosition, wxSize(360, -1));
        sizer->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
        sizer->Add(CreateButtonSizer(wxCANCEL), 0, wxALIGN_CENTER | wxALL, 10);
        SetSizerAndFit(sizer);
        Centre();
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            // The timer already runs before ShowModal. Ticks outside the modal loop are ignored,
            // as the step may call EndModal, which needs that loop.
            if (IsModal())
                m_step(*this);
        });
        m_timer.Start(10);
    }
    // The value is capped because a gauge accepts none beyond its range.
    void SetPosition(int value) { m_gauge->SetValue(std::min(value, m_gauge->GetRange())); }

private:
    std::function<void(DownloadWindow&)> m_step;
    wxTimer m_timer;
    wxGauge* m_gauge = nullptr;
};

} // namespace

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
    // Seconds, for connecting and for the replies that the toolkit itself waits for.
    m_ftp.SetTimeout(20);
    if (!m_ftp.Connect(m_account.updateHost)) {
        wxLogMessage("Couldn't connect to ftp");
        return false;
    }
    m_connected = true;
    return true;
}

// Goes by m_connected and not by the socket, so it does nothing once the flag has been cleared
// after a drop.
void ProgUpdate::CloseFTP()
{
    if (!m_connected)
        return;
    m_ftp.Close();
    m_connected = false;
}

// True means that a newer installer was found, not merely that the listing worked.
bool ProgUpdate::GetFileList()
{
    if (!m_connected)
        return false;
    m_installers.Clear();
    // The names are filtered here: not every server expands patterns.
    wxArrayString names;
    if (!m_ftp.ListNames(names))
        return false;
    // The false lets the star match a leading dot too.
    for (const wxString& n : names)
        if (wxMatchWild("*.exe", n, false))
            m_installers.Add(n);
    return FindNewestVersion();
}

// Joins the digits without their dots: "4.25" gives 425, and "4.25b" does too, as reading stops at
// the first other character. Versions compare correctly only when written with the same number of
// decimals. Text that does not start with a digit gives -1.
int ProgUpdate::VersionNumber(const wxString& text)
{
    wxString digits = text;
    digits.Replace(".", "");
    if (digits.empty() || !wxIsdigit(digits[0]))
        return -1;
    long v = 0;
    size_t i = 0;
    // The limit allows nine digits at most, 999999999, which still fits an int; further digits are
    // ignored.
    while (i < digits.length() && wxIsdigit(digits[i]) && v < 100000000)
        v = v * 10 + (digits[i++] - '0');
    return static_cast<int>(v);
}

int ProgUpdate::InstalledVersion()
{
    const wxString& text = Constants::VersionText();
    // Drops the first character and everything from the first blank on: "V4.25 x" gives "4.25". An
    // unreadable text ends up as 0, so that any higher number counts as newer.
    const wxString number = text.Mid(1).BeforeFirst(' ');
    return std::max(VersionNumber(number), 0);
}

// Returns the index into names, or -1 when none is above installed; version then receives
// installed itself. The comparison is strict, so an equal version is no update and the first of
// several equal names wins.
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
        // Takes what stands between the two marks: in "X_V425_S1" v is 1 and s is 6, so three
        // characters from position 3 give "425".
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
    // The results are reset first, so that a search without a hit leaves nothing from an earlier
    // one. The index counts in m_installers and is valid only for that list.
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
    // The session ends whether or not the listing worked, so none stays open while the user
    // decides.
    CloseFTP();
    return listed && m_updateAvailable;
}

wxString ProgUpdate::GetUpdateText() const
{
    if (!m_updateAvailable)
        return wxString();
    // The version is kept in hundredths: 425 is shown as 4.25.
    return wxString::Format("New Update available, Version: %.2f.", m_newestVersion / 100.0);
}

bool ProgUpdate::Fail(const wxString& message)
{
    ShowMessageBox(message, wxString(), wxOK);
    CloseFTP();
    return false;
}

// Does nothing unless a check has found an update. With a dialog, the path chosen there replaces
// givenTarget; without one, givenTarget is used directly.
void ProgUpdate::ProceedUpdate(const wxString& givenTarget, wxFileDialog* dialog)
{
    if (!m_updateAvailable)
        return;
    if (!InitFTP()) {
        ShowMessageBox(_("No connection to the server could be established."), wxString(), wxOK);
        return;
    }
    const wxString name = m_installers[m_newestIndex];
    // A steady clock keeps the deadline and the stall check independent of changes to the system
    // time; m_clock takes its place when set.
    const Clock now = m_clock ? m_clock : [] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    };
    const long long asked = m_ftp.AskFileSize(name, kReplySeconds, now);
    // The download's buffer and gauge take an int.
    const int size = asked <= INT_MAX ? static_cast<int>(asked) : -1;
    if (size < 0) {
        // AskFileSize may have dropped the session. Clearing the flag keeps the CloseFTP in Fail
        // from working on a dead connection.
        if (!m_ftp.IsConnected())
            m_connected = false;
        wxLogMessage("Couldn't get the file size for \"%s\"", name);
        Fail(_("An error occurred while retrieving the file."));
        return;
    }
    const wxString question = wxString::Format(
        _("Your installed version is: %.2f\nThe current version is:    %.2f\nThe size of the file is %.2f MB\n\nDo you "
          "want to continue?"),
        m_installedVersion / 100.0, m_newestVersion / 100.0, size / 1048576.0);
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

    std::unique_ptr<wxSocketBase> in(m_ftp.OpenDownload(name));
    if (!in) {
        wxLogMessage("Couldn't get the file");
        Fail(_("An error occurred while retrieving the file."));
        return;
    }
    // Keeps the chunk sizes of the latest download, one entry for each chunk begun.
    m_readRequests.clear();
    enum class End { Running, Complete, Failed, Cancelled };
    End end = End::Running;
    wxString problem;
    const wxString readProblem = _("An error occurred while reading the file. Bad internet connection?");
    {
        // Opening with "wb" empties an existing file at once. The block ends the stream's life
        // before the file may be deleted below.
        wxFFileOutputStream out(target, "wb");
        if (!out.IsOk()) {
            end = End::Failed;
            problem = _("The downloaded file could not be created:\n") + target;
        }
        const size_t total = static_cast<size_t>(size);
        // Nine chunks of a tenth and a last one with the remainder: 1005 bytes make nine of 100
        // and one of 105. Below ten bytes chunk is 0, and the minimum of 1 in want reads byte by
        // byte.
        size_t chunk = total / 10;
        std::vector<char> buffer(total / 10 + total % 10 + 1);
        size_t filled = 0; // of the current chunk
        size_t received = 0;
        int chunks = 0;
        int64_t lastData = now();
        auto fail = [&](const wxString& text) {
            end = End::Failed;
            problem = text;
        };
        // One chunk after the other, each filled from what has come; a chunk
        // is written once full, or at the end of the data.
        auto step = [&](DownloadWindow& window) {
            if (m_readRequests.empty())
                m_readRequests.push_back(chunk);
            bool ended = false;
            // The wait of zero only polls, so a tick takes what has arrived and returns to the
            // event loop.
            while (end == End::Running && !ended && in->WaitForRead(0, 0)) {
                const size_t want = std::max<size_t>(chunk - filled, 1);
                in->Read(buffer.data() + filled, want);
                const size_t got = in->LastCount();
                if (got == 0) {
                    ended = true; // closed by the server
                    break;
                }
                lastData = now();
                filled += got;
                // A chunk not yet full waits for more data, unless the announced size has been
                // reached.
                if (filled < chunk && received + filled < total)
                    continue;
                if (!out.WriteAll(buffer.data(), filled)) {
                    fail(_("The downloaded file could not be written:\n") + target);
                    break;
                }
                received += filled;
                filled = 0;
                window.SetPosition(static_cast<int>(std::min(received, total)));
                if (received >= total) {
                    end = End::Complete;
                    break;
                }
                if (++chunks == 9)
                    chunk = total / 10 + total % 10;
                m_readRequests.push_back(chunk);
            }
            if (end == End::Running && ended) {
                // The rest is written so that the count in the log is right; the download still
                // fails, since the announced size was not reached.
                if (filled > 0 && out.WriteAll(buffer.data(), filled))
                    received += filled;
                wxLogMessage("FTP transfer ended after %lu of %d bytes", static_cast<unsigned long>(received),
                             size);
                fail(readProblem);
            }
            // Every read that brought data restarts this span, so a slow transfer goes on and only
            // a silent one is given up.
            if (end == End::Running && now() - lastData >= kStallSeconds * 1000) {
                wxLogMessage("FTP transfer stalled after %lu of %d bytes",
                             static_cast<unsigned long>(received + filled), size);
                fail(readProblem);
            }
            if (end != End::Running)
                window.EndModal(end == End::Complete ? wxID_OK : wxID_ABORT);
        };
        // An empty file is complete as soon as it has been created, and no window is shown.
        if (end == End::Running && total == 0)
            end = End::Complete;
        if (end == End::Running) {
            DownloadWindow window(name, size, step);
            // The step ends the window with wxID_OK or wxID_ABORT after setting end, so
            // wxID_CANCEL while still running can only come from outside it.
            if (window.ShowModal() == wxID_CANCEL && end == End::Running) {
                // Cancel, Escape, the close box, or the end of the program.
                wxLogMessage("FTP transfer cancelled after %lu of %d bytes",
                             static_cast<unsigned long>(received + filled), size);
                end = End::Cancelled;
            }
        }
        // Closing flushes buffered data, so a full disk may show only here; a download counted as
        // complete then turns into a failure.
        if (!out.Close() && end == End::Complete)
            fail(_("The downloaded file could not be written:\n") + target);
    }
    // The data connection goes first, as the final reply is read from the control connection.
    in.reset();
    // A complete file with the server's confirmation ends the session in
    // order; any other end drops it, as the server may not answer.
    if (end == End::Complete && m_ftp.TransferReply(5)) {
        CloseFTP();
    } else {
        m_ftp.Drop();
        m_connected = false;
    }
    // The byte count decides: a file of full size is kept even when the server's closing reply did
    // not come.
    if (end != End::Complete) {
        // A broken, cancelled or unwritable download is never left for
        // execution.
        if (wxFileName::FileExists(target))
            wxRemoveFile(target);
        // A cancelled download ends without a message, since the user asked for it.
        if (end == End::Failed)
            ShowMessageBox(problem, wxString(), wxOK);
        return;
    }
    m_installerPath = target;
    AskToInstall();
}

// Only shows where the installer lies; nothing is started from here, and declining leaves the file
// in place.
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
