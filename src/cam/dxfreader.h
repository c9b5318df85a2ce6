// DxfDrawingReader: the dxflib creation adapter shared by the DXF and the
// SmartWOP filters.  It hands the entities of the model space to a
// PostProcessor in file order.  Block definitions are kept aside and placed
// where the drawing inserts them (position, rotation, uniform scale,
// arrays); paper space is left out.  Arcs, circles and 2-D polylines whose
// extrusion is -Z (mirrored geometry) are turned into the drawing plane;
// those tilted out of it are left out.  Before dxflib sees the file, the
// element counts that dxflib sizes its arrays by are bounded by what the file
// holds, and text lines too long for dxflib are split (multi-line text),
// read as empty (values the import does not use) or the drawing is refused;
// so is a drawing whose geometry holds a value that is no finite number or
// lies beyond the bound.  After the reading one message names each kind of
// entity left out and its count; a drawing with nothing left to cut is
// refused with that message.
//
// Units as in the drawing (mm).  GUI thread only, one file per reader.
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// dxflib's headers declare copy operations the old way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <dl_creationadapter.h>
#pragma GCC diagnostic pop

#include "cam/postprocessor.h"

class DxfDrawingReader : public DL_CreationAdapter {
public:
    // smartWop: the SmartWOP variant (texts, end of vertex sequences, no
    // tangential-knife test on layer names).
    DxfDrawingReader(PostProcessor& pp, bool smartWop);

    // Reads the file (path in the C library's narrow encoding) or the bytes;
    // false when it cannot be opened or read.
    bool ReadFile(const std::string& path);
    bool ReadBytes(std::string bytes);

    // The counts of LWPOLYLINE (90), SPLINE (72, 73, 74) and LEADER (76)
    // bounded by the items that follow them in the entity; negative counts
    // become 0.  Returns the bytes dxflib may safely read.
    static std::string BoundCounts(std::string bytes);

    // The longest line that dxflib reads whole (without the line feed).
    static constexpr size_t MaxLineLength = 1023;
    // The farthest a point of the drawing may lie from the origin in any
    // axis, mm: the program writers give 4 decimals, and the interpreter
    // reads a number exactly while it has at most 15 digits; 1,000 km
    // leaves room for the zero offset, and no machine is that large.
    static constexpr double MaxCoordinate = 1e9;
    // What the reader sees of a drawing before dxflib reads it.
    struct Scan {
        std::string bytes;  // to be read: long text lines split
        std::string error;  // not empty: the drawing is refused
        std::map<std::string, long long> leftOut; // entity kinds not converted
        // Not empty: the drawing is cut off or damaged; it is read up to the
        // entity where it broke off (bytes end there), and this text says
        // so and what was read.
        std::string damage;
        std::map<std::string, long long> read; // entity kinds of ENTITIES read
        std::string version, codePage;         // $ACADVER, $DWGCODEPAGE
    };
    // Refuses binary drawings, and lines longer than MaxLineLength (naming
    // the line) that the geometry needs; the text of multi-line text (MTEXT
    // groups 1 and 3) is split into chunks of 250 characters as the format
    // allows, and a long value that the import does not use (objects,
    // extended data, header values, entities left out) is read as empty.
    // Refuses a value of the geometry that is no finite number and a
    // coordinate beyond MaxCoordinate (naming the line).  Counts the entity
    // kinds of the model space and of the named blocks that the import does
    // not convert.
    static Scan Prepare(std::string bytes, bool smartWop);

    void addLayer(const DL_LayerData& data) override;
    void addBlock(const DL_BlockData& data) override;
    void endBlock() override;
    void addPoint(const DL_PointData& data) override;
    void addLine(const DL_LineData& data) override;
    void addArc(const DL_ArcData& data) override;
    void addCircle(const DL_CircleData& data) override;
    void addPolyline(const DL_PolylineData& data) override;
    void addVertex(const DL_VertexData& data) override;
    void addText(const DL_TextData& data) override;
    void addInsert(const DL_InsertData& data) override;
    void endSequence() override;
    void setVariableInt(const std::string& key, int value, int code) override;

    // Entities placed by inserts (for the tests).
    long long PlacedEntities() const { return m_placed; }
    // Entities of the model space read (paper space and blocks not counted).
    long long ModelEntities() const { return m_modelEntities; }
    // Not empty: the drawing was recognised and refused (binary, a long
    // line, a value beyond the bounds, nothing left to cut); the text shown.
    const std::string& Refusal() const { return m_refusal; }

private:
    struct Event {
        enum Kind { Point, Line, Arc, Circle, Polyline, Vertex, Text, Insert, EndSequence } kind;
        std::string layer;
        std::string linetype;
        std::string text; // Text: the text; Insert: the block name
        int colour = 0;
        int flags = 0;
        double d[12] = {};
    };
    struct Block {
        double bx = 0, by = 0, bz = 0;
        std::vector<Event> events;
    };
    // Uniform placement: p' = t + s * R(angle) * p (z: tz + sz * z).
    struct Placement {
        double s = 1, sz = 1, angle = 0, c = 1, sn = 0, tx = 0, ty = 0, tz = 0;
        void Apply(double& x, double& y, double& z) const;
    };

    // How the drawing's names are written: the $ACADVER and $DWGCODEPAGE
    // of its header.
    void SetNameEncoding(const std::string& version, const std::string& codePage);
    // A layer name of the file in UTF-8: decoded as the drawing declares,
    // UTF-8 otherwise, Windows-1252 for bytes that are no UTF-8.  The same
    // bytes always give the same name.
    const std::string& Name(const std::string& raw);

    bool Skip(); // paper-space entity
    // The entity's extrusion: 1 along +Z, -1 along -Z (mirrored in X), 0
    // tilted out of the drawing plane (counted as left out under `kind`).
    int Extrusion(const char* kind);
    // Refuses the drawing when a placed copy of an entity lies beyond the
    // bound (or is no finite number).
    bool Beyond(const Event& e, std::initializer_list<double> values);
    // The messages after the reading; nothing left to cut refuses the
    // drawing (plain filter).
    void Report();
    bool CountPlacement();
    Event Make(Event::Kind k);
    void Deliver(const Event& e, const Placement* p, int depth);
    void Place(const Event& insert, const Placement* outer, int depth);

    PostProcessor& m_pp;
    bool m_smartWop;
    std::map<std::string, Block> m_blocks;
    Block* m_inBlock = nullptr;
    long long m_placed = 0;
    long long m_budget = 0;
    bool m_budgetReported = false;
    // The current 2-D polyline's extrusion (see Extrusion), for its vertices.
    int m_polyExtrusion = 1;
    long long m_modelEntities = 0, m_paperEntities = 0;
    long long m_layers = 0; // entries of the layer table
    int m_insUnits = 0; // $INSUNITS of the header, 0 none
    std::map<std::string, long long> m_leftOut;
    long long m_cut = 0;                     // entities handed to the post-processor
    const std::string* m_placing = nullptr;  // the block being placed
    std::string m_refusal;
    std::string m_charset;     // converter of the declared code page, "" none
    bool m_windows1252 = false; // declared Windows-1252
    std::map<std::string, std::string> m_names; // file bytes -> UTF-8 name
};
