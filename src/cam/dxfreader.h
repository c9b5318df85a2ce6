// DxfDrawingReader: the dxflib creation adapter shared by the DXF and the
// SmartWOP filters.  It hands the entities of the model space to a
// PostProcessor in file order.  Block definitions are kept aside and placed
// where the drawing inserts them (position, rotation, uniform scale,
// arrays); paper space is left out.  Before dxflib sees the file, the element
// counts that dxflib sizes its arrays by are bounded by what the file holds.
//
// Units as in the drawing (mm).  GUI thread only, one file per reader.
#pragma once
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
    bool ReadBytes(const std::string& bytes);

    // The counts of LWPOLYLINE (90), SPLINE (72, 73, 74) and LEADER (76)
    // bounded by the items that follow them in the entity; negative counts
    // become 0.  Returns the bytes dxflib may safely read.
    static std::string BoundCounts(const std::string& bytes);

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

    // Entities placed by inserts (for the tests).
    long long PlacedEntities() const { return m_placed; }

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

    bool Skip(); // paper-space entity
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
};
