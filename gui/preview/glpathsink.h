// GlPathSink: the tool-path store of the 3-D preview.  One record per
// stretch of the program between tool changes, each with the tool's
// material, a display list that sets the stretch's fixed state and a compact
// vertex store (PathStore) whose chunks go into OpenGL buffer objects as they
// fill; the style of each segment kind (stipples, colours, lighting) is
// applied when a batch is drawn.
//
// The drawn vertices are read back for the run trace (DrawnVertices): from
// client memory before a chunk is uploaded, from its buffer after.
//
// Threads: GUI thread, with the canvas's context current (reading back makes
// it current through `makeCurrent`).
#pragma once
#include <vector>

#include "gui/preview/gcgpathstore.h"
#include "gui/preview/gcgstage.h"

struct ToolPathList {
    unsigned list = 0; // display-list name, 0 when none could be made
    int tool = 0;
    int material = 1;
    bool visible = true;
    PathStore store;
};

class GlPathSink : public PathSink, public DrawnVertices {
public:
    void ClearLists() override;
    bool OpenList(int tool, int material, bool visible) override;
    void CloseList() override;
    bool HasValidList() const override { return openIndex >= 0 && lists[openIndex].list != 0; }
    void Line(int kind, bool marked, const float* a, const float* b, const float* normal) override;
    void BeginStrip(int kind, bool marked) override;
    void StripVertex(const float* p, const float* normal) override;
    void StripVertices(const float* xyz, const float* normals, int count) override;
    void EndStrip(int kind, bool marked) override;
    void SetEngraverGreen(float g) override { engraverColour[1] = g; }
    const DrawnVertices* Drawn() const override { return this; }
    void WatchShifts(std::function<void(long)> watch) override { shiftWatch = std::move(watch); }

    // --- DrawnVertices: every stretch's vertices, one after the other ---------
    long DrawnCount() const override { return VertexCount(); }
    bool ReadDrawn(long first, long end, const Visit& visit) const override;

    // Draws one stretch (its list, then its batches); the material is the
    // caller's.  Every attribute pushed is popped again.
    static void Draw(const ToolPathList& l);
    // Number of vertices of all stretches, and the bytes their buffers hold.
    long VertexCount() const;
    size_t BufferBytes() const;

    std::vector<ToolPathList> lists;
    int openIndex = -1;
    float engraverColour[3] = {0, 1, 0};
    float markColour[3] = {0.913f, 0.305f, 0.055f};
    // Makes the canvas's context current for reading back; false when it
    // cannot be (unset: the caller has it current).
    std::function<bool()> makeCurrent;

private:
    PathStyle StyleOf(int kind, bool marked) const;
    PathStore& Open() { return lists[openIndex].store; }
    // The normal in effect, as the fixed-function state would hold it.
    float normal[3] = {0, 1, 0};
    std::function<void(long)> shiftWatch;
};
