// Horseshoe_Import: turns a horseshoe template (one hole per line) with its
// two companions beside it, the shoe's model ("stl") and its NC program
// ("din"), into one NC program (the template's path with extension "nc"):
// the companion program with its Z words renamed to W, followed by the
// program that the post-processor writes for the holes (studs, nails,
// spikes, trotter and slider holes) in horseshoe mode.  The model is shown
// in the 3-D view, moved to the positions the companion program gives.
//
// Units mm, feeds mm/min, angles degrees.  GUI thread only; one importer per
// template.  The 3-D view sits behind ExtraModelView.
#pragma once
#include <string>
#include <vector>

#include <wx/string.h>

#include "cam/postprocessor.h"

class ParaFile;

// The extra model of the main window's 3-D view.
class ExtraModelView {
public:
    virtual ~ExtraModelView() = default;
    virtual bool LoadExtraStl(const wxString& fileName, int flag) = 0;
    virtual void GetExtraStlBounds(double min[3], double max[3]) = 0;
    virtual void SetExtraStlOffset(double x, double y, double z) = 0;
    virtual void SetMarkedTool(int tool) = 0;
};

// The 56 horseshoe settings ("horse_..." keys of "GuiSettings.txt"); one
// value shared by all imports of a run, owned by the caller.
struct HorseshoeSettings {
    static constexpr int Count = 56;
    double v[Count];
    HorseshoeSettings();
    static const char* Key(int i);
    double Get(const char* key) const; // key without the "horse_" prefix
    void Set(const char* key, double value);
    void Read(ParaFile& file);
    bool Write(ParaFile& file) const;
};

class Horseshoe_Import {
public:
    Horseshoe_Import(const wxString& fileName, ExtraModelView& view, HorseshoeSettings& settings,
                     ParaFile& settingsFile);
    virtual ~Horseshoe_Import() = default;

    // 100 for a template with both companions and a writable output, else 0.
    int DetectTemplate();
    // Writes the NC file; true when it was written.
    bool RunImport();
    wxString GetNcFileName() const { return ncFileName; }
    // Why a template was refused or its program not written (empty when
    // neither).
    std::string Error() const { return probeError.empty() ? pp.writeError : probeError; }

    void ReadSettings(ParaFile& file) { settings.Read(file); }
    void WriteSettings(ParaFile& file) { settings.Write(file); }

    // The text after the first occurrence of key, leading blanks removed.
    static bool CutAfterKey(wxString& text, const wxString& key);

    void StudHole(int type, double x, double y, double height);
    void SpikeHole(int type, double x, double y, double height);
    void NailHole(int type, double x, double y, double height, double angle);
    void TrotterHole(int type, double x, double y, double height, double angle);
    void SliderHole(int type, double x, double y, double height, double angle);
    void TaperedPocket(double w, double v, double W, double V, double height, double depth);
    void MoveTo(double x, double y, double z);
    void LineTo(double x, double y, double z);

    // One template line handed to its builder; false when rejected.
    bool HandleTemplateLine(const wxString& line);
    // The companion program as it goes into the NC file (offsets from its
    // "M05" lines added to the model offset).
    std::string CopyCompanion();

    PostProcessor pp;
    double modelOffsetX = 0, modelOffsetY = 0;
    double modelHeight = 0;

private:
    double S(const char* key) const { return settings.Get(key); }
    void Skip(const char* why);
    void RectHole(const char* layer, const std::string& group, double x, double y, double height, double angle);
    void AddArc(double cx, double cy, double cz, double r, double a1, double a2);
    void SetHole(const char* layer, double x, double y, double angle);
    // A point of the hole's frame (turned by the hole angle) in the drawing.
    void Place(double& x, double& y) const;

    wxString ncFileName;
    std::string probeError;
    wxString templateFileName;
    wxString baseName;
    std::vector<wxString> templateLines;
    bool templateOpen = false;
    std::vector<wxString> companion;
    bool companionOpen = false;
    DL_LineData pen{0, 0, 0, 0, 0, 0};
    std::string layerName;
    double holeX = 0, holeY = 0, holeAngle = 0;
    double lastAngle = 0;
    bool modelLoaded = false;
    ExtraModelView& view;
    HorseshoeSettings& settings;
    ParaFile& settingsFile;
};
