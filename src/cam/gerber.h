// Gerber_RS274X: reads a printed-circuit-board layer in Gerber RS-274X and
// writes a paste-dispenser program: the machine travels to every pad,
// lowers the needle and drives the dispenser axis A by a fixed amount per
// dot, in a grid of dots that covers the pad.  Pads come from flashes (D03)
// and from drawn lines (D01), which are merged into rectangular pads.  Only
// circle and rectangle apertures are known: a flash of another one is left
// out and reported.  A layer of drawn lines without any flash (an outline,
// a copper layer of tracks) is no paste layer and is refused.
//
// Units: mm (inch files are converted), feeds in the machine's units.  GUI
// thread only; one object per file.  The options dialog sits behind
// GerberDialog, messages go through CamHooks.
#pragma once
#include <string>
#include <vector>
#include <wx/string.h>

#include "cam/camhooks.h"

struct GerberAperture {
    int code = 0;
    double width = 0, height = 0;
};

struct GerberFlash {
    double x = 0, y = 0;
    int aperture = -1; // index into the apertures, -1 none
};

struct GerberTrack {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// The most dots that one pad may get.
constexpr long long MaxDotsPerPad = 10000;

struct GerberSettings {
    double needleDiameter = 0.3;
    double zDispense = 0.3 * 0.7;
    double zTravel = 2.0;
    int dotSize = 20;
    int dotRetract = 0;
    int approach = 100;
    int retract = 0;
    double pcbHeight = 1.6;
    int dotSpeed = 3000;
};

// The dialog "Gerber Dispenser Import": shows the settings, true on OK with
// the edited values (as typed; the importer adds the board height).
class GerberDialog {
public:
    virtual ~GerberDialog() = default;
    virtual bool Show(GerberSettings& settings) = 0;
};

class Gerber_RS274X {
public:
    explicit Gerber_RS274X(const wxString& fileName, CamHooks hooks = {});
    virtual ~Gerber_RS274X() = default;

    // 100 when the file holds at least one aperture and one pad, else 0.
    int Detect();
    bool RunImport(GerberDialog& dialog);
    wxString GetFileName() const { return m_fileName; }
    const std::string& GetError() const { return m_error; }

    bool Parse(const wxString& fileName);
    // The program text of the current lists and settings.
    std::string BuildProgram();

    std::vector<GerberAperture> m_apertures;
    std::vector<GerberFlash> m_flashes;
    std::vector<GerberTrack> m_tracks;
    GerberSettings settings;

private:
    void Block(const std::string& b);
    void Coordinate(const std::string& b);
    void Flash(double x, double y);
    void MergeTracks();
    void WritePad(std::string& out, int aperture);
    void SetDirection(std::string& out, bool forward);
    void MoveA(int amount);

    wxString m_fileName;
    CamHooks m_hooks;
    bool m_detected = false;
    std::string m_error;
    double m_unitFactor = 25.4;
    double m_curX = 0, m_curY = 0;
    int m_xInt = 0, m_xDec = 0, m_yInt = 0, m_yDec = 0;
    int m_aperture = -1;
    int m_dCode = 2;
    int m_aPosition = 0;
    bool m_forward = true;
    // Blocks skipped, reported once after the parse.
    int m_badD = 0, m_noAperture = 0, m_unclosed = 0;
    int m_oversize = 0; // pads skipped by BuildProgram for too many dots
    int m_unknownFlash = 0; // flashes of apertures that are not known
    long long m_realFlashes = 0; // flashes of the file (not merged lines)
    bool m_trailingZeros = false; // FS: trailing zeros omitted
};
