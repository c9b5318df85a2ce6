// The support package: "supportfile.zip" in a folder the operator chooses,
// holding the request text ("message.txt"), the parameter export of every
// category ("config.ini"), the log file and, on request, the loaded NC
// program; and the trimming of the log file at start-up.
//
// The two temporary files are built in a private temporary folder, never in
// the operator's folder; the archive is written beside its target and
// renamed over it only when complete, and an existing "supportfile.zip" is
// replaced only after a question.  Every step is checked: a failure is
// reported to the operator instead of the success messages.  A log that
// cannot be read is no failure: the package goes without it, and its
// "message.txt" names the log and the reason.
// GUI thread only.
#pragma once
#include "config/encryptions.h"

#include <wx/filename.h>
#include <wx/string.h>

class wxWindow;
class wxZipOutputStream;

class Support : private encryptions {
public:
    // Largest part of a file that goes into the archive; of a larger file
    // the newest (last) bytes are kept.
    static constexpr size_t kMaxEntryBytes = 1000000;

    // Reads the support address ("Support_mail" of "dealer.txt").
    Support();
    virtual ~Support();

    static void SetMailAddress(const wxString& address);
    static wxString GetMailAddress();
    void SetNcFile(const wxString& path) { m_ncFile = path; }
    const wxString& GetNcFile() const { return m_ncFile; }

    // Builds the package after the questions; true when it was written.
    // Does nothing without a parent window.
    bool CreateSupportFile(const wxString& request, wxWindow* parent);
    // One entry named after the file's name; false when the file cannot be
    // read or the entry not written.
    static bool AddFileToZip(wxZipOutputStream& zip, const wxString& path);

protected:
    // The operator's folder for the package; empty when none was chosen.
    // Tests answer it without a dialog.
    virtual wxString ChooseFolder(wxWindow* parent);

private:
    wxString m_ncFile;
};

// Trims the log file `name` of the log folder to its newest 100,000 bytes
// (the foundation's trim) and returns its full name.
wxFileName ShrinkLogFile(const wxString& name);
