// Lead-screw pitch and backlash maps, one per motor channel 0..8.
//
// The operator measures, at commanded ("drive") positions, the position the
// machine really reached ("display") when approaching forward and when
// approaching backward.  A valid map holds two tables of 1001 display
// positions over its range, one per approach direction, and translates
// between drive and display positions in both directions.  The maps live in
// "SpindleMapping.txt" beside the surface map, whose keys the lead-screw
// maps leave alone.
//
// Threads: the maps are edited and built on the GUI thread while no program
// runs; the real machine's worker reads the tables during motion.
#pragma once
#include <vector>
#include <wx/string.h>

class ParaFile;

constexpr int NumSpindleMappings = 9;

class SpindleMapping {
public:
    // Check codes of points and of the whole map.
    enum CheckCode {
        CheckOk = 0,
        CheckNotIncreasing = 1,
        CheckDeviation = 2,
        CheckSlope = 3,
        CheckRange = 4,
        CheckBacklash = 5,
    };
    static constexpr int TableSize = 1001;

    SpindleMapping();
    virtual ~SpindleMapping();

    // No points, range 0..1, step 0.001, deviations and backlash 0, flags
    // off, check code 0.
    void Clear();

    // p = {drive, forward, backward}.  Inserted behind equal drive positions
    // so that the drive positions stay ascending; returns the index.  Every
    // change of the points makes the map not valid.
    int AddPoint(const double p[3]);
    // An index outside 0..count-1 is ignored (GetPoint leaves p unchanged).
    void GetPoint(int i, double p[3]) const;
    void SetPoint(int i, const double p[3]);
    void RemovePoint(int i);
    int GetPointCount() const { return static_cast<int>(m_drive.size()); }
    int GetPointCode(int i) const;

    int GetCheckCode() const { return m_checkCode; }
    double GetCheckPosition() const { return m_checkPosition; }
    bool IsMappingEnabled() const { return m_mappingEnabled; }
    void SetMappingEnabled(bool on) { m_mappingEnabled = on; }
    bool IsBacklashEnabled() const { return m_backlashEnabled; }
    void SetBacklashEnabled(bool on) { m_backlashEnabled = on; }
    bool IsValid() const { return m_valid; }
    double GetRangeStart() const { return m_rangeStart; }
    double GetRangeEnd() const { return m_rangeEnd; }
    double GetMinDeviation() const { return m_minDeviation; }
    double GetMaxDeviation() const { return m_maxDeviation; }
    double GetMaxBacklash() const { return m_maxBacklash; }
    const std::vector<double>& GetForwardTable() const { return m_forwardTable; }
    const std::vector<double>& GetBackwardTable() const { return m_backwardTable; }

    // Checks the points against the range start..end; false with the check
    // code, the failing points' codes and the check position set.
    bool Check(double start, double end);
    // Check, then the two tables from cubic splines through the points; the
    // result is kept as the valid flag.
    bool Build(double start, double end);

    // The real position reached when `drive` is commanded (not valid: drive).
    double DriveToDisplay(double drive, bool forward) const;
    // The position to command so that `display` is reached (not valid:
    // display).
    double DisplayToDrive(double display, bool forward) const;

    // The keys of channel n (0..8); Load leaves the map not valid.
    void Load(int n, ParaFile& file);
    void Save(int n, ParaFile& file) const;

    SpindleMapping(const SpindleMapping&) = delete;
    SpindleMapping& operator=(const SpindleMapping&) = delete;

private:
    void Invalidate() { m_valid = false; }
    void Fail(int point, int code);

    bool m_mappingEnabled = false;
    bool m_backlashEnabled = false;
    bool m_valid = false;
    double m_rangeStart = 0;
    double m_rangeEnd = 1;
    double m_minDeviation = 0;
    double m_maxDeviation = 0;
    double m_maxBacklash = 0;
    double m_step = 0.001;
    std::vector<double> m_drive;
    std::vector<double> m_forward;
    std::vector<double> m_backward;
    std::vector<int> m_pointCodes;
    std::vector<double> m_forwardTable;
    std::vector<double> m_backwardTable;
    int m_checkCode = 0;
    double m_checkPosition = 0;
};

// Map of motor channel n (0..8; any other n gives map 0, reported).
SpindleMapping& GetSpindleMapping(int n);

// The key of channel n from one of the templates "Axis0EnableMapping",
// "Axis0EnableBacklash", "Axis0NumPoints", "Axis0DrivePos",
// "Axis0DispPosForw", "Axis0DispPosBack": the digit 0 replaced by n.
wxString MakeAxisKey(const char* keyTemplate, int n);
// True for a key that a lead-screw map writes (any channel, any point).
bool IsSpindleMappingKey(const wxString& key);

// Over the nine maps; a channel counts when it drives a logical axis.
bool IsSpindleMappingEnabled();
void EnableSpindleMapping(bool on);
bool IsBacklashCompEnabled();
void EnableBacklashComp(bool on);
double GetMaxBacklash();
// The largest backlash of map n from its tables (0 while it is not valid or
// has no backlash).
double GetAxisBacklash(int n);
// Loads or saves the nine maps.  Saving into a find-and-replace file (the
// parameter file) first removes the keys of every lead-screw map, and only
// those, so the surface map's keys stay; an export file is appended to.
// Writing the file to disk is the caller's.
void LoadSpindleMappings(ParaFile& file);
void SaveSpindleMappings(ParaFile& file);

// Registers the "PitchCompensation" section with the parameter export and
// import (once; the maps' first use does it as well).
void RegisterPitchParaSection();
