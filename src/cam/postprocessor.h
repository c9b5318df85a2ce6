// PostProcessor: the 2-D entity model of the drawing importers (DXF,
// SmartWOP, horseshoe) and the NC program writer over it.  Named layers with
// their machining values hold contours (segments of joined lines, arcs,
// circles and polyline pieces) and drill points; the writer plans depth
// passes with approach ramps and writes the program in our G-code dialect.
//
// Units: mm, feeds mm/min, spindle speeds 1/min, angles in degrees counter-
// clockwise from +X.  Two points are equal when every coordinate differs by
// at most `tolerance`.  NC numbers always carry a decimal point, whatever the
// process locale.
//
// Threads: GUI thread only (the importer's command); no locks.  Long work
// calls the yield hook (CamHooks) so event handlers may run in between; they
// must not touch this object.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <dl_entities.h>

#include "cam/camhooks.h"
#include "config/coordinates.h"

class AtomicFile;

enum PPElementKind { PPLine = 0, PPArc = 1, PPCircle = 2, PPPolyLine = 3, PPPolyArc = 4 };

struct PPVertex {
    double x = 0, y = 0, z = 0;
    double bulge = 0; // DXF bulge of the piece that starts here
};

struct PPExtents {
    Point3 min, max, size;
    Point3 scaledMin, scaledMax, scaledSize;
    PPExtents() { Reset(); }
    void Reset();
    void Extend(double x, double y, double z);
};

struct PPLayerSettings {
    int number = 0; // free slot, not used here
    bool enabled = true;
    int colour = 0;
    std::string name;
    double spindleSpeed = 0;
    int tool = 0;
    double depth = 0;
    double materialTop = 0;
    double safeZ = 0;
    double zFeed = 0;
    double xyFeed = 0;
    double drillDepth = 0;
    double drillRetract = 0;
    double drillDwell = 0;
    double drillPeck = 0;
    int drillCycle = 0; // 0, 81, 82, 83
    bool drillDepthFromPoint = false;
    double drillFeed = 0;
    int drillTool = 0;
    bool use3D = false;
    bool clamex = false;
    double clamexValue = 0;
    bool drillingLayer = false;
};

struct PPElement {
    int kind = PPLine;
    double startAngle = 0, endAngle = 0;
    double sweep = 0;
    double radius = 0;
    bool clockwise = false;
    PPVertex start, end;
    Point3 centre;
};

struct PPSegment {
    std::deque<PPElement> elements;
    int layer = 0;
    bool closed = false;
    double power = 0;
    double depth = 0;
    double feed = 0;
    int tool = 0;
    bool enabled = true;
    bool ownValues = false;
};

struct PPDrillPoint {
    double x = 0, y = 0, z = 0;
    int colour = 0;
};

struct PPLayer {
    PPLayerSettings settings;
    PPExtents extents;
    // A deque: segments never move while the drawing is read.
    std::deque<PPSegment> segments;
    std::vector<PPDrillPoint> drillPoints;
};

struct PPTool {
    int number = 0;
    double diameter = 0;
    double clearance = 0;
    double millInfeed = 0;
    double drillInfeed = 0;
    double rampAngle = 0;
    double xyFeed = 0;
    double zFeed = 0;
    double spindleSpeed = 0;
};

// The polyline being collected.
struct tPolyLine {
    std::vector<PPVertex> vertices;
    int colour = -1;
    int layer = -1;
    bool closed = false;
    bool started = false;
    void Init();
    void Start(bool closedFlag);
    void Add(const PPVertex& v);
    void Stopp();
};

// Memory of the last values written by the word builders.
struct PPModalState {
    double lastFeed, lastSpindleSpeed, lastM15Height, lastM14Q, lastM14P;
    double lastX, lastY, lastZ, lastI, lastK;
    int lastTool = 0;
    // The spindle was started in this writing run (kept, like lastTool, by
    // the tool change's own reset).
    bool spindleStarted = false;
    PPModalState() { Reset(); }
    void Reset();
};

// Rewrites a formatted number: a decimal comma becomes a point and the zeros
// after it are cut; a text without a comma stays as it is.
void NormaliseNumber(std::string& text);

class PostProcessor {
public:
    PostProcessor();

    void PPClear();

    // --- mode flags ---
    bool IsTangentialKnife() const { return tangentialKnife; }
    void SetTangentialKnife(bool on) { tangentialKnife = on; }
    void SetSmartWOPMode(bool on) { smartWopMode = on; }
    void SetSmartWOPMultiTool(bool on) { smartWopMultiTool = on; }
    void SetHorseShoeMode(bool on) { horseShoeMode = on; }
    bool CheckLayerValues(const PPLayerSettings&) const { return true; }
    bool HasNoLayers() const { return layers.empty(); }

    void SetHooks(const CamHooks& h) { hooks = h; }
    const CamHooks& Hooks() const { return hooks; }

    // --- entity input ---
    int GetLayerIndex(const std::string& name);
    void AddLayer(const std::string& name);
    void AddBlock(const DL_BlockData& block);
    void EndBlock();
    void AddPoint(const DL_PointData& point, const std::string& layer, int colour);
    void AddLine(const DL_LineData& line, const std::string& layer);
    void AddArc(const DL_ArcData& arc, const std::string& layer, bool clockwise);
    void AddCircle(const DL_CircleData& circle, const std::string& layer);
    void GCaddPolyline(const DL_PolylineData& polyline, const std::string& layer, bool closed, int colour);
    void AddVertex(const DL_VertexData& vertex);
    void GCendSequence();
    void PPclose();
    void AddText(const DL_TextData& text, const std::string& layer);

    double Quantize(double v) const;
    bool PointsEqual(const PPVertex& a, const PPVertex& b);
    static bool PointsIdentical(const PPVertex& a, const PPVertex& b);
    // The segment of the layer that an element from start to end joins
    // (the first in segment order, as a scan of all open segments finds it).
    bool FindAttachSegment(int layer, bool& atBegin, bool& reverse, int& segment, const PPVertex& start,
                           const PPVertex& end);
    static void BulgeToArc(PPElement& e);
    void ExtendLayerExtents(int layer, double x, double y, double z);

    // --- SmartWOP layer values ---
    void PP_SmartWOP(const DL_LayerData& layer, int colour, const std::string& text);
    static bool ParseLayerValue(const std::string& text, const std::string& key, double& value);
    bool CheckSmartWOP();
    bool SelectTool(int number);

    // --- preparation ---
    void ApplyScale();
    bool MakeAnfahrt(double& depth, double& walked);
    void ComputeExtents();
    void OptimizeSegments();
    bool OptimizeSegment(int layerIndex);
    bool FindOpenSegment(int layerIndex, int& index, PPVertex& start, PPVertex& end) const;
    void ReverseSegment(int layerIndex, int segmentIndex, PPVertex& start, PPVertex& end);

    // --- writer ---
    // Writes base name + ".nc" (through a temporary file unless append);
    // false when the file cannot be written, the old file then stays.
    bool WriteGCode(const std::string& baseName, bool append, int lineCounterStart);
    // The same as appending to a file that holds `before`: the file is
    // written as a whole, `before` first.
    bool WriteGCodeAfter(const std::string& baseName, const std::string& before, int lineCounterStart);
    void WriteElement(const PPElement& e, bool& first, std::string& text, bool elementZ, double zOffset,
                      bool inPass);
    void WriteCentrePoint(const PPElement& e, std::string& text, double clamexValue);
    void WriteClamex(std::string& text, double clamexValue, double x, double y, double feed);
    void WriteToolChange(std::string& text, int layerIndex, bool drill, int segmentIndex);

    // --- word builders ---
    std::string FormatX(double x);
    std::string FormatY(double y);
    std::string FormatZ(double z, bool suppressUnchanged);
    std::string FormatI(double i);
    std::string FormatK(double k);
    std::string FormatF(double feed);
    std::string FormatS(int value);
    std::string FormatR(double height);
    std::string FormatP(double value);
    std::string FormatQ(double value);
    std::string FormatXYZ(double x, double y, double z);
    static std::string ModalWord(const char* word);
    std::string RapidXY(double x, double y);
    std::string RapidZ(double z, bool suppressUnchanged);
    std::string ArcMove(double x, double y, double cx, double cy, bool clockwise, double feed);
    std::string HelixMove(double x, double y, double cx, double cy, bool clockwise, double feed, double z);
    std::string M15Word(double height);
    std::string M14Word(double p, double q);
    std::string RotationWord(double x, double y, double angle);
    static std::string RotationOffWord() { return "G69"; }
    std::string EmitLine(const std::string& line);
    // The same line appended to text.
    void EmitLine(std::string& text, const std::string& line);
    void ResetModalState() { modal.Reset(); }

    // --- options ---
    bool circleIJAbsolute = false;
    bool constantVelocity = true;
    bool laserMode = false;
    double materialTop = 0;
    double maxMaterialTop = 0;
    double safeZ = 0;
    int laserPower = 0;
    bool lineNumbers = true;
    int offsetSelection = 0;
    bool comments = false;
    double drillInfeed = 0;
    double millInfeed = 0;
    double toolDiameter = 0;
    double xyFeed = 0;
    double zFeed = 0;
    double spindleSpeed = 0;
    double rampAngle = 0;
    double tolerance = 0.01;
    double scale = 1.0;
    std::string leadIn;
    std::string leadOut;

    // --- SmartWOP state ---
    bool smartWopGlobalsApplied = false;
    bool smartWopToolValid = false;
    bool smartWopFeedsValid = false;
    bool workpieceSet = false;
    std::vector<PPTool> tools;

    // --- extents ---
    PPExtents extents;
    bool hasDepth = false;
    bool hasDrillPoints = false;

    // --- content ---
    std::vector<PPLayer> layers;

    // --- mode flags ---
    bool smartWopMode = false;
    bool smartWopMultiTool = false;
    bool horseShoeMode = false;
    bool tangentialKnife = false;

    // --- writer state ---
    PPModalState modal;
    int lineCounter = 0;
    double currentXyFeed = 0;
    double currentZFeed = 0;
    double currentMaterialTop = 0;
    double currentDepth = 0;
    double stepPerPass = 0;
    int passCount = 0;
    double rampLength = 0;
    double passZ = 0;
    double currentPower = 0;
    PPSegment* currentSegment = nullptr;
    std::vector<PPElement> approach;
    Point3 originOffset;

    // --- collection state ---
    int segmentCounter = 0;
    tPolyLine polyline;

    // Why the last CheckSmartWOP returned false (empty after true).
    wxString smartWopProblem;
    // Why the last write failed, for the operator (empty after a success).
    std::string writeError;

private:
    // Index of the free ends of the open segments of one layer: a grid over
    // x and y of cells as wide as the tolerance, grouped in blocks of 16 x 16
    // cells.  Each end is one slot of 8 bytes in a flat table (open
    // addressing, linear probing, at most half full) holding a 32-bit hash of
    // its block's key and which end of which segment it is; the coordinates
    // are read from the segment, and they also tell apart the ends of blocks
    // whose keys share a hash.  Adding and removing an end allocates nothing,
    // and a look-up of a block reads a few neighbouring slots (the table of a
    // large drawing is read at random, so its size counts).  Ends too far out
    // for the grid (or not numbers) are listed apart by segment.  The
    // segments given to Candidates are those whose ends were added.
    struct EndIndex {
        static constexpr int BlockShift = 4; // 16 cells a block
        double tol = 0, cell = 0;
        std::vector<int> far;
        explicit EndIndex(double tolerance = 0.01);
        uint64_t Key(long long ix, long long iy) const;
        // Fibonacci hashing: the top bits of the product spread neighbouring
        // blocks over the table.
        static uint32_t Hash(uint64_t key) { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ULL) >> 32); }
        bool CellOf(double x, double y, long long& ix, long long& iy) const;
        bool Far(const PPVertex& p) const;
        void Add(int seg, const PPVertex& first, const PPVertex& last);
        void Remove(int seg, const PPVertex& first, const PPVertex& last);
        // The segment's ends moved from (first, last) to (newFirst,
        // newLast); an end that stays is left in place.
        void Move(int seg, const PPVertex& first, const PPVertex& last, const PPVertex& newFirst,
                  const PPVertex& newLast);
        // The segments with an end within the tolerance of a or b, and those
        // listed apart, in ascending order.
        void Candidates(const PPVertex& a, const PPVertex& b, const std::deque<PPSegment>& segs,
                        std::vector<int>& out) const;

    private:
        struct Slot {
            uint32_t hash; // of the block's key
            int end;       // 2 * segment + 0 for its first end, 1 for its last; -1 a free slot
        };
        std::vector<Slot> slots; // a power of two long (at most 2^32), or empty
        size_t used = 0;
        size_t Home(uint32_t hash) const;
        void Grow();
        void Insert(int end, const PPVertex& p);
        void Erase(int end, const PPVertex& p);
        void Near(const PPVertex& p, const std::deque<PPSegment>& segs, std::vector<int>& out) const;
    };
    struct LayerJoin {
        EndIndex ends;
        bool built = false;
    };
    void IndexSegment(int layer, int seg);
    // After an open segment grew at its ends, which were (first, last).
    void ReindexSegment(int layer, int seg, const PPVertex& first, const PPVertex& last);
    LayerJoin& JoinIndex(int layer);
    void NewSegment(int layer, bool closed, PPElement e);
    void Attach(int layer, int seg, bool atBegin, const PPElement& e, const char* what);
    std::string Arc(double x, double y, double cx, double cy, bool clockwise, double feed, const double* z);
    // Logs the segment and whether it is written (not empty, enabled).
    bool SegmentToWrite(int layerIndex, int segmentIndex);
    // The layer rules of PP_SmartWOP, without ending a pending polyline.
    void LayerRules(const DL_LayerData& layer, int colour, const std::string& text);
    void ClamexLayer(PPLayerSettings& L, double value) const;
    void ApplyGlobalsToLayer(PPLayerSettings& L) const;
    void RunPasses(std::string& body, PPSegment& seg, const PPLayerSettings& L);
    bool WriteProgram(std::string& out, const std::string& baseName, bool append);
    // Hands the text made so far to the file being written once it holds
    // SpillSize bytes or more.
    void Spill(std::string& out);
    static constexpr size_t SpillSize = 1 << 20;
    bool WriteFile(const std::string& baseName, std::string out, bool append, int lineCounterStart);

    CamHooks hooks;
    CamYield yielder;
    AtomicFile* spill = nullptr; // the program's file while WriteFile writes it
    std::vector<LayerJoin> join;
    std::unordered_map<std::string, int> layerIndex;
    std::vector<int> nearScratch;
    std::string trPlan, trPass, trFinal; // translated texts of one write

    friend class PostProcessorTestAccess;
};
