// Program import filters: they recognise an NC program of another system
// among the files that the operator opens and convert it into our dialect
// before it is loaded.  ImportDinIso converts ConstruCAM-3D DIN/ISO output
// (F and S words after the operator's choice); NCP_Filter checks isel NCP
// programs statement by statement and writes a list of the failed ones.
// The output is <base>.converted beside the input (or in the user's private
// temporary folder when the input's folder is not writable); it is written
// through a temporary file, so a failed conversion leaves no output.
//
// GUI thread only; one filter object per load.
#pragma once
#include <string>
#include <wx/string.h>

#include "interp/fileparser.h"

class wxWindow;

class ImportFilter {
public:
    explicit ImportFilter(const wxString& fileName) : m_fileName(fileName) {}
    virtual ~ImportFilter() = default;
    // 0: not of this format; positive: recognised.
    virtual int Detect() = 0;
    // Performs what the detection prepared; false when it failed (the
    // reason in GetError()).
    virtual bool Convert(wxWindow* parent) = 0;
    virtual wxString GetOutputFileName() const { return m_fileName; }
    const std::string& GetError() const { return m_error; }

    // The text and one newline appended to `out`.
    static void WriteLine(std::string& out, const char* text);

protected:
    wxString m_fileName;
    std::string m_error;
};

// The choices of the ConstruCAM options dialog.
struct ConstruCamChoice {
    bool replaceFeedMmPerS = false; // "Replace F in mm/s by mm/min"
    bool constantFeed = false;      // "Ignore F, set constant feed"
    wxString feedText;              // field in "mm/min"
    bool constantSpeed = false;     // "Ignore S, set constant speed"
    wxString speedText;             // field in "1/min"
};

// The dialog "ConstruCam Import Filter" (created, shown modally and
// destroyed by the implementation); it shows DefaultFeed and DefaultRPM.
class ConstruCamDialog {
public:
    virtual ~ConstruCamDialog() = default;
    virtual bool Show(wxWindow* parent, ConstruCamChoice& choice) = 0;
};

class ImportDinIso : public ImportFilter {
public:
    ImportDinIso(const wxString& fileName, ConstruCamDialog* dialog);
    int Detect() override;
    bool Convert(wxWindow* parent) override;
    wxString GetOutputFileName() const override { return m_outputName; }
    bool IsConstruCam() const { return m_isConstruCam; }

    // The line with its first `letter` word outside comments rewritten to
    // `value` (the whole word's number replaced); unchanged without one.
    // `old` receives the number that stood there (0 when none or invalid).
    static bool RewriteWord(std::string& line, char letter, bool useOld, double factor, double value,
                            double* old = nullptr);

private:
    wxString m_outputName;
    ConstruCamDialog* m_dialog;
    bool m_isConstruCam = false;
    bool m_rewriteFeed = false;
    bool m_constantFeed = false;
    bool m_constantSpindle = false;
    double m_feedValue = 0;
    double m_spindleValue = 0;
};

class NCP_Filter : public ImportFilter, public FileParser {
public:
    explicit NCP_Filter(const wxString& fileName);
    int Detect() override;
    bool Convert(wxWindow* parent) override;
    wxString GetOutputFileName() const override { return m_outputName; }
    double ReadVariable() override { return 0.0; }

    void ReadStatement();
    bool ReadWord(char& letter, double& value);

private:
    void SetLetter(char c) { m_letters |= 1u << (c - 'A'); }
    bool HasLetter(char c) const { return (m_letters & (1u << (c - 'A'))) != 0; }
    void SetGroup(int n);

    wxString m_outputName;
    bool m_detected = false;
    int m_percentLine = -1;
    bool m_percentSeen = false;
    uint32_t m_letters = 0;
    uint32_t m_groups = 0;
};

// The program filters in their order on a file that is being opened: the
// file to load, or a refusal with its reason.
struct ProgramLoad {
    bool ok = true;
    wxString fileToLoad;
    std::string reason;
};
ProgramLoad FilterProgram(const wxString& fileName, ConstruCamDialog& dialog, wxWindow* parent = nullptr);
