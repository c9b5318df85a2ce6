// PathStore: the compact vertex store of one tool stretch of the preview.
// The preview stage's segments arrive one by one (lines as pairs, arcs as
// strips); the store packs them into batches of one drawing style, joins
// connected segments of unstippled styles into one line strip (one vertex a
// segment), keeps one normal for a whole batch while the normal does not
// change (a flat program needs no normal array at all) and fills fixed-size
// chunks of float xyz that the owner hands to the graphics card as each one
// fills, so the client copy of a full chunk is freed again.  A strip that
// stays at one height for a while keeps two floats a vertex.
//
// Everything here is free of OpenGL; the canvas uploads and draws the chunks.
// Vertices are floats in the drawing frame (X, Z, -Y), mm; normals are kept
// as signed bytes (x, y, z, pad) of the unit normal.
//
// Threads: GUI thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Drawing style of a batch: the segment kind (see GcgKind), the mark and the
// colour an unlit kind is drawn in.
struct PathStyle {
    int kind = 0;
    bool marked = false;
    float colour[3] = {0, 0, 0};

    // Lit by the stretch's material (cutting and foam moves, unmarked).
    bool Lit() const { return (kind == 0 || kind == 4) && !marked; }
    // Rapid and programmed paths are stippled per segment, so they are never
    // joined into strips.
    bool Stippled() const { return kind == 1 || kind == 3; }
    bool operator==(const PathStyle& o) const;
};

// A run of vertices of one style in one chunk.  A flat strip (all vertices
// at one height, drawing y) keeps only x and z of each vertex and its height
// once (dims 2); it is lit by the upward normal.
struct PathBatch {
    PathStyle style;
    bool strip = false;         // GL_LINE_STRIP, else GL_LINES pairs
    bool vertexNormals = false; // normals per vertex, else `normal` for all
    bool open = true;           // later segments may join it
    float normal[3] = {0, 1, 0};
    int dims = 3;               // floats a vertex: 3 (x, y, z) or 2 (x, z)
    float height = 0;           // y of every vertex when dims is 2
    int chunk = 0;              // index into the chunks
    int first = 0;              // index of its first vertex in the chunk (normals)
    size_t offset = 0;          // index of its first float in the chunk's xyz
    int count = 0;              // number of vertices
};

struct PathChunk {
    std::vector<float> xyz;       // 3 or 2 floats a vertex; emptied once uploaded
    std::vector<int8_t> normals;  // 4 bytes a vertex once any batch needs them
    int vertices = 0;
    unsigned buffer = 0;          // GL buffer name after upload, 0 before
    size_t xyzBytes = 0;          // bytes of xyz in the buffer (normals follow)
    bool hasNormals = false;      // a normal array exists (also after upload)
    bool sealed = false;          // full or finished: nothing more is added
};

class PathStore {
public:
    // Called with each chunk once it is full and at Finish; it may upload the
    // data, set `buffer` and free the vectors.
    using Upload = std::function<void(PathChunk&)>;

    explicit PathStore(int chunkVertices = 1 << 17);

    void SetUpload(Upload u) { upload = std::move(u); }
    // One segment; `normal` is the normal in effect (lit styles), any length.
    void Line(const PathStyle& style, const float* a, const float* b, const float* normal);
    // A strip of an arc: StripVertex for every point, EndStrip at its end.
    void BeginStrip(const PathStyle& style);
    void StripVertex(const float* p, const float* normal)
    {
        // the common case inline: one more vertex of a flat strip at its
        // height with room in its chunk
        if (stripIndex >= 0 && !stripStarting) {
            PathBatch& b = batches[static_cast<size_t>(stripIndex)];
            PathChunk& c = chunks.back();
            if (b.dims == 2 && p[1] == b.height && b.chunk + 1 == static_cast<int>(chunks.size()) && !c.sealed &&
                c.vertices + 3 <= capacity && !c.hasNormals) {
                c.xyz.push_back(p[0]);
                c.xyz.push_back(p[2]);
                ++c.vertices;
                ++b.count;
                ++vertices;
                last[0] = p[0], last[1] = p[1], last[2] = p[2];
                if (b.style.Lit())
                    lastNormal[0] = 0, lastNormal[1] = 1, lastNormal[2] = 0;
                return;
            }
        }
        StripVertexSlow(p, normal);
    }
    // StripVertex for `count` vertices (xyz each; normals xyz each, or null
    // for none).
    void StripVertices(const float* xyz, const float* normals, int count);
    void EndStrip();
    // Hands the last chunk to the upload.
    void Finish();

    const std::vector<PathBatch>& Batches() const { return batches; }
    std::vector<PathChunk>& Chunks() { return chunks; }
    const std::vector<PathChunk>& Chunks() const { return chunks; }
    long VertexCount() const { return vertices; }
    // Bytes held by the store's own vectors (uploaded chunks not counted).
    size_t ClientBytes() const;

private:
    // Batches are named by index (the vector grows); -1 is none.
    // The last batch when it is open and has this style.
    int OpenIndex(const PathStyle& style) const;
    int NewBatch(const PathStyle& style, bool strip, int dims = 3, float height = 0);
    // One more vertex at the end of strip `index` (which may move on to a
    // new batch: the index returned).
    int Extend(int index, const float* p, const float* normal);
    // The last `run` segments of 3-D strip `index` are flat: they move into
    // a flat strip (the whole batch when it is all flat).
    int Flatten(int index, int run);
    // Room for n more vertices in the current chunk for batch `index`; a
    // strip that goes on across a full chunk continues in the next one from
    // its last vertex (the index returned), a batch of pairs ends (-1).
    int MakeRoom(int n, int index);
    void Append(int index, const float* p, const float* normal);
    bool IsLast(const float* p) const;
    void StripVertexSlow(const float* p, const float* normal);
    // Turns the last pair of a GL_LINES batch into the start of a strip.
    int PairToStrip(int index);

    Upload upload;
    int capacity;
    std::vector<PathChunk> chunks;
    std::vector<PathBatch> batches;
    float last[3] = {0, 0, 0};
    float lastNormal[3] = {0, 1, 0};
    bool haveLast = false;
    PathStyle stripStyle;
    bool stripStarting = false;
    int stripIndex = -1;
    int flatRun = 0; // trailing flat segments of the last 3-D strip
    long vertices = 0;
};
