// PathStore: the compact vertex store of one tool stretch of the preview.
// The preview stage's segments arrive one by one (lines as pairs, arcs as
// strips); the store packs them into batches of one drawing style, joins
// connected segments of unstippled styles into one line strip (one vertex a
// segment), keeps one normal for a whole batch while the normal does not
// change (a flat program needs no normal array at all) and fills fixed-size
// chunks of 32-bit words that the owner hands to the graphics card as each
// one fills, so the client copy of a full chunk is freed again.  A strip that
// stays at one height for a while keeps one word a vertex: two int16 steps
// of 1/1024 mm from an origin of its batch (a window of +-32 mm around it);
// a strip that leaves the window goes on in a new batch from its last vertex.
//
// Everything here is free of OpenGL; the canvas uploads and draws the chunks.
// Vertices are in the drawing frame (X, Z, -Y), mm: three floats, or in a
// flat strip x and z as steps from the origin, each within 1/2048 mm of the
// float it came from; normals are kept as signed bytes (x, y, z, pad) of the
// unit normal.
//
// Threads: GUI thread only.
#pragma once
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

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

// Steps a millimetre of a flat strip's coordinates, and the farthest step
// from the origin (int16).
constexpr float kFlatSteps = 1024.0f;
constexpr int kFlatReach = 32767;

// A run of vertices of one style in one chunk.  A flat strip (all vertices
// at one height, drawing y) keeps only x and z of each vertex, as one word of
// two int16 steps of 1/kFlatSteps mm from `origin` (x in the low half, so
// first in memory), and its height once (dims 2); it is lit by the upward
// normal.
struct PathBatch {
    PathStyle style;
    bool strip = false;         // GL_LINE_STRIP, else GL_LINES pairs
    bool vertexNormals = false; // normals per vertex, else `normal` for all
    bool open = true;           // later segments may join it
    float normal[3] = {0, 1, 0};
    int dims = 3;               // 3 (x, y, z floats) or 2 (x, z steps)
    float height = 0;           // y of every vertex when dims is 2
    float origin[2] = {0, 0};   // x and z of step 0 when dims is 2, mm (a
                                // whole number of steps)
    int64_t originSteps[2] = {0, 0}; // origin * kFlatSteps
    int chunk = 0;              // index into the chunks
    int first = 0;              // index of its first vertex in the chunk (normals)
    size_t offset = 0;          // index of its first word in the chunk's words
    int count = 0;              // number of vertices

    // Words a vertex: three floats or one pair of steps.
    int Words() const { return dims == 2 ? 1 : 3; }
    // Sets origin and originSteps (o on whole steps, |o| < kFlatFar).
    void SetOrigin(const float* o);
    // Vertex i (x, y, z, mm) from the batch's words.
    void Vertex(const uint32_t* words, int i, float* p) const;
};

// Coordinates of a flat strip lie closer to zero than this, mm.
constexpr float kFlatFar = 1.0e8f;

// The step of coordinate v, the nearest whole one (ties to even): v scaled
// by a power of two is exact, and one rounding of it depends on v alone, so
// a vertex lands on the same point from every origin and strips stay joined
// across windows.
inline int64_t FlatStep(float v)
{
#if defined(__x86_64__)
    return _mm_cvtss_si64(_mm_set_ss(v * kFlatSteps)); // llrintf, inline
#else
    return std::llrint(v * kFlatSteps);
#endif
}

// The word of steps of (x, z) from the origin at `originSteps` (steps of x,
// z); false when it lies outside the window (or is not a number).  The point
// drawn is within half a step (1/2048 mm) of (x, z).
inline bool FlatWord(float x, float z, const int64_t* originSteps, uint32_t& word)
{
#if !defined(__x86_64__)
    if (!(std::fabs(x) < kFlatFar && std::fabs(z) < kFlatFar))
        return false;
#endif
    // steps + kFlatReach, unsigned: a coordinate out of the range of int64 or
    // not a number converts to INT64_MIN (x86-64) and lies far outside
    const uint64_t u = uint64_t(FlatStep(x)) - uint64_t(originSteps[0]) + kFlatReach;
    const uint64_t v = uint64_t(FlatStep(z)) - uint64_t(originSteps[1]) + kFlatReach;
    if ((u > 2 * kFlatReach) | (v > 2 * kFlatReach))
        return false;
    word = uint32_t(uint16_t(u - kFlatReach)) | uint32_t(uint16_t(v - kFlatReach)) << 16;
    return true;
}

// The same from an origin in mm (on whole steps, |origin| < kFlatFar).
inline bool FlatWord(float x, float z, const float* origin, uint32_t& word)
{
    const int64_t steps[2] = {static_cast<int64_t>(double(origin[0]) * kFlatSteps),
                              static_cast<int64_t>(double(origin[1]) * kFlatSteps)};
    return FlatWord(x, z, steps, word);
}

inline void PathBatch::SetOrigin(const float* o)
{
    origin[0] = o[0], origin[1] = o[1];
    originSteps[0] = static_cast<int64_t>(double(o[0]) * kFlatSteps);
    originSteps[1] = static_cast<int64_t>(double(o[1]) * kFlatSteps);
}

inline void PathBatch::Vertex(const uint32_t* words, int i, float* p) const
{
    const uint32_t* w = words + offset + size_t(i) * size_t(Words());
    if (dims == 3) {
        p[0] = std::bit_cast<float>(w[0]), p[1] = std::bit_cast<float>(w[1]), p[2] = std::bit_cast<float>(w[2]);
        return;
    }
    p[0] = origin[0] + float(int16_t(uint16_t(w[0] & 0xFFFF))) / kFlatSteps;
    p[1] = height;
    p[2] = origin[1] + float(int16_t(uint16_t(w[0] >> 16))) / kFlatSteps;
}

struct PathChunk {
    std::vector<uint32_t> words;  // vertices (see PathBatch); emptied once uploaded
    std::vector<int8_t> normals;  // 4 bytes a vertex once any batch needs them
    int vertices = 0;
    unsigned buffer = 0;          // GL buffer name after upload, 0 before
    size_t vertexBytes = 0;       // bytes of words in the buffer (normals follow)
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
            uint32_t word;
            if (b.dims == 2 && p[1] == b.height && b.chunk + 1 == static_cast<int>(chunks.size()) && !c.sealed &&
                c.vertices + 3 <= capacity && !c.hasNormals && FlatWord(p[0], p[2], b.originSteps, word)) {
                c.words.push_back(word);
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

    // Reads `count` words of a chunk from `offset` on into `out` (a chunk
    // whose words are gone: from where they were uploaded); false when they
    // cannot be read.
    using Fetch = std::function<bool(const PathChunk& c, size_t offset, size_t count, uint32_t* out)>;
    // Vertex i of the store as drawn (x, y, z, mm); `start`: the first of a
    // batch or of a pair (the way to it is not drawn); `kind`: its style's.
    using Visit = std::function<void(long i, const float* p, bool start, int kind)>;
    // Visits the vertices first..end-1 (numbered over all chunks in the
    // order they were added); false when `fetch` fails.
    bool ReadVertices(long first, long end, const Fetch& fetch, const Visit& visit) const;
    // `shift` is called with the first vertex that moves one further when a
    // vertex is put in before it (a strip going on as a flat one).
    void SetOnShift(std::function<void(long)> s) { onShift = std::move(s); }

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
    int NewBatch(const PathStyle& style, bool strip, int dims = 3, float height = 0, const float* origin = nullptr);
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
    // The first vertex of a new batch at p: where the last batch drew p when
    // it ended there (a flat strip draws it on its steps), so the two meet.
    void StartPoint(const float* p, float* out) const;
    void StripVertexSlow(const float* p, const float* normal);
    // A flat strip from `from` whose next vertex is `to`: the new origin,
    // the old one kept on an axis where both fit in its window; false when
    // the two cannot share a window.
    static bool FlatOrigin(const float* old, const float* from, const float* to, float* origin);
    // Turns the last pair of a GL_LINES batch into the start of a strip.
    int PairToStrip(int index);

    Upload upload;
    std::function<void(long)> onShift;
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
