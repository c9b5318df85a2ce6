// HPGL_Parser: the HPGL plot interpreter and its NC writer.  It reads the
// subset of HPGL that plotter drivers write (IN DF IP SC VS WU PW SP PU PD PA
// PR AA AR LT; label text after LB is skipped up to its terminator, which DT
// sets) into polylines of straight and arc elements per pen, with the
// pen table, the drawing extents (plotter units) and the scaling state, and
// writes an NC program from them (base + ".nc").  importhpgl is the HPGL
// entry among the drawing importers: it recognises a plot by the share of
// the file that made elements and lets the operator set the conversion in
// the HPGL import dialog (behind HpglImportDialog).
//
// Units: stored coordinates are plotter units (user units of SC are mapped
// onto P1/P2 as they are read); the writer scales them to mm (scaleX,
// scaleY: mm per plotter unit, 0.025 by the standard).  GUI thread only,
// one parser per file and import.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>
#include <wx/string.h>

#include "cam/camhooks.h"

// "Metric plotter units" when no choice is stored: the standard 0.025 mm per
// plotter unit (unchecked: 1/1000 inch).
constexpr bool HpglMetricUnitsDefault = true;

// The plotter's coordinate range, the standard's -2^30 .. 2^30 - 1 plotter
// units (26.8 km at 0.025 mm): a point beyond it refuses the plot.
constexpr double MaxPlotterUnits = 1073741823;

struct HPGL_Pen {
    bool active = true;
    double vs = 0;       // velocity shown and edited by the dialog, mm/min
    int pen = 0;
    double pw = 0;       // pen width (PW) times the unit factor
    double feed = 0;     // mm/min (VS with a pen number)
    double spindleSpeed = 0;
    int tool = 0;
    double zDepth = 0;   // Z of the pen-down plunge, mm
    bool used = false;   // selected by SP, or the default pen
    double zFeed = 0;    // mm/min
};

struct HPGL_Element {
    int kind = 0;        // 0 straight, 1 arc, 2 three-point arc (never made)
    double x = 0, y = 0; // end point of a straight move; centre of an arc
    double sweep = 0;    // |sweep| in degrees
    double endX = 0, endY = 0;
    bool clockwise = false;
};

struct HPGL_Polyline {
    std::vector<HPGL_Element> elements;
    bool penUp = true;
    int pen = 0;
};

class HPGL_Parser {
public:
    HPGL_Parser();
    virtual ~HPGL_Parser() = default;

    void Parse(const std::string& path);
    // "Import from Corel Draw": the plot's user scaling (SC) is ignored, its
    // user units taken as plotter units (Corel Draw writes SC with bounds
    // that do not fit its coordinates).  A plot read the other way is read
    // again; the pen records are kept as they are.
    void SetCorel(bool corel);
    // Whether the plot scales its drawing with SC (Corel then matters).
    bool UsesScaling() const { return usesScaling; }
    // Share of the file that made elements, percent.
    double GetProgress() const;
    int FindPen(int pen) const;
    // Writes base + ".nc"; false when it cannot be written or nothing is to
    // be written (the reason in *error when given; no file is left then).
    bool WriteGCode(const std::string& base, std::string* error = nullptr);
    // The program text that WriteGCode writes; false when there is no data.
    bool BuildProgram(const std::string& base, std::string& out);

    // Import settings (filled from the dialog before writing).
    int OffsetSel = 0;
    bool Corel = false;
    bool constVel = false;
    bool metric = HpglMetricUnitsDefault;
    bool withln = false;
    double ZG0 = 10;

    std::vector<HPGL_Pen> pens;
    std::vector<HPGL_Polyline> polylines;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double p1x = 0, p1y = 0, p2x = 0, p2y = 0;
    int scaleMode = 0;
    double scaleX = 0, scaleY = 0;
    double sc01X = 0, sc01Y = 0, sc2X = 0, sc2Y = 0;
    const char* version = "V1.0";
    long long fileSize = 0;
    long long elementTotal = 0;

    // Interpreter state.
    bool penUp = true;
    bool newPolyline = false;
    double unitFactor = 1;
    int currentPen = 0;
    double curX = 0, curY = 0;
    bool absolute = true;
    HPGL_Polyline current;

protected:
    void Reset();
    void ExecuteCommand(const char* mnemonic, size_t n);
    void EnsureDefaultPen();
    // The parameters as points (kind 0) or one arc (kind 1, centre and
    // sweep); relative: steps from the current position.
    void AddPoints(size_t n, int kind, bool relative);
    // Refuses the plot (naming the line and command) when a value lies
    // beyond MaxPlotterUnits or is no number.
    bool OutOfRange(std::initializer_list<double> values);
    HPGL_Pen& PenFor(double p);
    void SetInitialState();

    std::vector<double> params;
    long lineNo = 0;              // the line being read
    char command[3] = {0, 0, 0}; // the command being executed

public:
    // Not empty: the plot cannot be converted at its true size, or it goes
    // beyond the plotter's range (the reason, naming the line).
    std::string refusal;
    // Commands left out of the plot, "LB 3, CI 2"; empty when none.
    std::string leftOut;
    // Messages to the operator (the left-out commands, a refusal).
    CamHooks hooks;

private:
    // A point of the current user units (SC) in plotter units; relative: a
    // step.
    void ToPlotter(double& x, double& y, bool relative) const;
    // User scaling of SC: off, or type 0/1 (bounds) or 2 (factors).
    bool scOn = false;
    bool usesScaling = false; // an SC with user scaling was read
    bool parsedCorel = false; // Corel as the plot was read
    std::string parsedPath;
    int scType = 0;
    double scX1 = 0, scX2 = 0, scY1 = 0, scY2 = 0, scLeft = 50, scBottom = 50;
    // The label terminator (DT), ETX by default.
    char labelEnd = 3;

    // Writer.
    std::string LinePrefix();
    std::string FeedWord(double f);
    std::string XWord(double x, bool force);
    std::string YWord(double y, bool force);
    std::string ArcLine(double ex, double ey, double cx, double cy, bool clockwise, double feed);
    double OutX(double v) const { return (v + offX) * scaleX; }
    double OutY(double v) const { return (v + offY) * scaleY; }

    bool centreAbs = false;
    int lineNumber = 0;
    double lastFeed = 0, curSpindle = 0, lastX = 0, lastY = 0;
    int curTool = -1, curPenOut = 0;
    bool penOut = false; // curPenOut holds the pen of the last tool change
    double xyFeed = 0;
    double offX = 0, offY = 0;
    bool atSafeZ = false, firstMove = false;
    bool scaled = false;
};

// What the HPGL import dialog hands back after "Start Conversion".
struct HpglImportChoice {
    int offsetSelection = 0;
    bool corel = false;
    bool metric = HpglMetricUnitsDefault;
    bool lineNumbers = false;
    wxString safeZ = "10";
    bool constantVelocity = false;
};

// The HPGL import dialog: lists the used pens of the parser, loads the saved
// settings into the pen records and, on confirming, completes the pen values
// in the parser.  Created, shown and destroyed by the implementation.
class HpglImportDialog {
public:
    virtual ~HpglImportDialog() = default;
    // Init + ShowModal; true for "Start Conversion".
    virtual bool Show(HPGL_Parser& parser, HpglImportChoice& choice) = 0;
    // Stores the dialog's settings in "GuiSettings.txt".
    virtual void SaveConfig() = 0;
};

class importhpgl : public HPGL_Parser {
public:
    explicit importhpgl(const wxString& fileName);
    // 100 when more than 2 percent of the file made elements, else 0.
    int Analyse();
    bool RunImport(HpglImportDialog& dialog, std::string* error = nullptr);
    wxString GetFileName() const { return fileName; }

private:
    wxString fileName;
    bool recognised = false;
};
