#include "gui/preview/gcgpathstore.h"

#include <algorithm>
#include <cmath>

namespace {

void UnitNormal(const float* n, float* out)
{
    if (!n) {
        out[0] = 0, out[1] = 1, out[2] = 0;
        return;
    }
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = n[0] / len, out[1] = n[1] / len, out[2] = n[2] / len;
}

int8_t ToByte(float v) { return static_cast<int8_t>(std::lround(v * 127.0f)); }

void PushNormal(std::vector<int8_t>& to, const float* n)
{
    to.push_back(ToByte(n[0]));
    to.push_back(ToByte(n[1]));
    to.push_back(ToByte(n[2]));
    to.push_back(0);
}

bool SameNormal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Flat segments in a row after which a 3-D strip goes on as a flat one.
constexpr int kFlatRun = 8;

uint32_t FloatWord(float v) { return std::bit_cast<uint32_t>(v); }

// The nearest whole step to v, mm (v itself when floats there are coarser).
float OnStep(double v) { return static_cast<float>(std::nearbyint(v * kFlatSteps) / kFlatSteps); }

// p moved to the point its steps from `origin` draw (p lies in the window).
void Snap(const float* origin, float* p)
{
    PathBatch b;
    b.dims = 2;
    b.height = p[1];
    b.SetOrigin(origin);
    uint32_t word = 0;
    FlatWord(p[0], p[2], b.originSteps, word);
    b.Vertex(&word, 0, p);
}

// How far a new window reaches back behind the vertex it starts from, mm: the
// rest of it lies ahead in the direction of travel.
constexpr double kWindowBehind = 2.0;

} // namespace

bool PathStyle::operator==(const PathStyle& o) const
{
    if (kind != o.kind || marked != o.marked)
        return false;
    return Lit() || (colour[0] == o.colour[0] && colour[1] == o.colour[1] && colour[2] == o.colour[2]);
}

PathStore::PathStore(int chunkVertices) : capacity(chunkVertices < 4 ? 4 : chunkVertices) {}

size_t PathStore::ClientBytes() const
{
    size_t n = batches.capacity() * sizeof(PathBatch) + chunks.capacity() * sizeof(PathChunk);
    for (const PathChunk& c : chunks)
        n += c.words.capacity() * sizeof(uint32_t) + c.normals.capacity();
    return n;
}

bool PathStore::IsLast(const float* p) const
{
    return haveLast && p[0] == last[0] && p[1] == last[1] && p[2] == last[2];
}

void PathStore::StartPoint(const float* p, float* out) const
{
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    if (IsLast(p) && !batches.empty() && batches.back().dims == 2 && p[1] == batches.back().height)
        Snap(batches.back().origin, out);
}

int PathStore::OpenIndex(const PathStyle& style) const
{
    if (batches.empty())
        return -1;
    const PathBatch& b = batches.back();
    return b.open && b.style == style ? static_cast<int>(batches.size()) - 1 : -1;
}

bool PathStore::FlatOrigin(const float* old, const float* from, const float* to, float* origin)
{
    const int axis[2] = {0, 2};
    const double reach = kFlatReach / double(kFlatSteps);
    for (int k : axis)
        if (!(std::fabs(from[k]) < kFlatFar && std::fabs(to[k]) < kFlatFar))
            return false;
    for (int k = 0; k < 2; ++k) {
        const double a = from[axis[k]], b = to[axis[k]], d = b - a;
        uint32_t w;
        const float keep[2] = {old ? old[k] : 0.0f, 0.0f};
        if (old && FlatWord(float(a), 0, keep, w) && FlatWord(float(b), 0, keep, w)) {
            origin[k] = old[k];
            continue;
        }
        // the window reaches ahead in the direction of the move; a long move
        // gets one centred on it
        double o = a;
        if (d != 0 && std::abs(d) < 2 * reach - kWindowBehind - 1)
            o = a + (d > 0 ? 1 : -1) * (reach - kWindowBehind);
        else if (d != 0)
            o = (a + b) / 2;
        origin[k] = OnStep(o);
    }
    uint32_t w;
    return FlatWord(from[0], from[2], origin, w) && FlatWord(to[0], to[2], origin, w);
}

int PathStore::NewBatch(const PathStyle& style, bool strip, int dims, float height, const float* origin)
{
    if (!batches.empty())
        batches.back().open = false;
    PathBatch b;
    b.style = style;
    b.strip = strip;
    b.dims = dims;
    b.height = height;
    if (origin)
        b.SetOrigin(origin);
    b.chunk = static_cast<int>(chunks.size()) - 1;
    b.first = chunks.back().vertices;
    b.offset = chunks.back().words.size();
    batches.push_back(b);
    flatRun = 0;
    return static_cast<int>(batches.size()) - 1;
}

int PathStore::MakeRoom(int n, int index)
{
    // one vertex to spare for Flatten, which repeats one
    if (!chunks.empty() && !chunks.back().sealed && chunks.back().vertices + n + 1 <= capacity)
        return index;
    if (!chunks.empty() && !chunks.back().sealed) {
        chunks.back().sealed = true;
        if (upload)
            upload(chunks.back());
    }
    chunks.emplace_back();
    chunks.back().words.reserve(size_t(capacity) * 3);
    if (index < 0)
        return -1;
    batches[index].open = false;
    if (!batches[index].strip)
        return -1;
    // the strip goes on in the new chunk from its last vertex
    const PathBatch old = batches[index];
    const float p[3] = {last[0], last[1], last[2]};
    const float n0[3] = {lastNormal[0], lastNormal[1], lastNormal[2]};
    const int c = NewBatch(old.style, true, old.dims, old.height, old.origin);
    Append(c, p, n0);
    return c;
}

void PathStore::Append(int index, const float* p, const float* normal)
{
    PathBatch& b = batches[index];
    PathChunk& c = chunks[b.chunk];
    float n[3] = {0, 1, 0};
    if (b.style.Lit()) {
        if (b.dims == 3)
            UnitNormal(normal, n);
        if (b.dims == 3 && !b.vertexNormals) {
            if (b.count == 0) {
                b.normal[0] = n[0], b.normal[1] = n[1], b.normal[2] = n[2];
            } else if (!SameNormal(n, b.normal)) {
                // the normal changes inside the batch: from here on every
                // vertex of the chunk has one
                if (!c.hasNormals) {
                    c.hasNormals = true;
                    c.normals.reserve(size_t(capacity) * 4);
                    c.normals.assign(size_t(c.vertices) * 4, 0);
                }
                for (int i = 0; i < b.count; ++i) {
                    int8_t* slot = &c.normals[size_t(b.first + i) * 4];
                    slot[0] = ToByte(b.normal[0]), slot[1] = ToByte(b.normal[1]), slot[2] = ToByte(b.normal[2]);
                }
                b.vertexNormals = true;
            }
        }
        lastNormal[0] = n[0], lastNormal[1] = n[1], lastNormal[2] = n[2];
    }
    if (b.dims == 2) {
        // the callers have seen that p lies in the batch's window
        uint32_t word = 0;
        FlatWord(p[0], p[2], b.originSteps, word);
        c.words.push_back(word);
    } else {
        c.words.push_back(FloatWord(p[0]));
        c.words.push_back(FloatWord(p[1]));
        c.words.push_back(FloatWord(p[2]));
    }
    if (c.hasNormals)
        PushNormal(c.normals, n);
    ++c.vertices;
    ++b.count;
    ++vertices;
    last[0] = p[0], last[1] = p[1], last[2] = p[2];
    haveLast = true;
}

int PathStore::Extend(int index, const float* p, const float* normal)
{
    index = MakeRoom(2, index);
    const PathBatch& b = batches[index];
    uint32_t word;
    if (b.dims == 2 && (p[1] != b.height || !FlatWord(p[0], p[2], b.originSteps, word))) {
        float q[3] = {last[0], last[1], last[2]};
        const float qn[3] = {0, 1, 0};
        const PathStyle style = b.style;
        const float height = b.height;
        float origin[2];
        if (p[1] == height && FlatOrigin(b.origin, q, p, origin)) {
            // the strip leaves its window: it goes on from the last vertex in
            // a window around it and the new one
            index = NewBatch(style, true, 2, height, origin);
            Append(index, q, qn);
            Append(index, p, normal);
            return index;
        }
        // the strip leaves its height (or moves too far for one window): a
        // 3-D strip goes on from the last vertex, where it was drawn
        b.Vertex(chunks[b.chunk].words.data(), b.count - 1, q);
        index = NewBatch(style, true);
        Append(index, q, qn);
        Append(index, p, normal);
        return index;
    }
    const bool flat = p[1] == last[1];
    Append(index, p, normal);
    if (batches[index].dims == 3) {
        flatRun = flat ? flatRun + 1 : 0;
        if (flatRun >= kFlatRun)
            index = Flatten(index, flatRun);
    }
    return index;
}

int PathStore::Flatten(int index, int run)
{
    PathBatch& b = batches[index];
    PathChunk& c = chunks[b.chunk];
    int keep = b.count - run; // the first flat vertex is the last kept
    size_t from = b.offset + size_t(keep - 1) * 3;
    std::vector<float> flat(c.words.size() - from);
    std::transform(c.words.begin() + std::ptrdiff_t(from), c.words.end(), flat.begin(),
                   [](uint32_t w) { return std::bit_cast<float>(w); });
    const float height = flat[1];
    flatRun = 0;
    // the window of the flat strip is centred on the run; a run too wide for
    // one stays 3-D
    float lo[2] = {flat[0], flat[2]}, hi[2] = {flat[0], flat[2]};
    for (size_t i = 0; i < flat.size(); i += 3)
        for (int k = 0; k < 2; ++k) {
            const float v = flat[i + 2 * k];
            if (!(std::fabs(v) < kFlatFar))
                return index;
            lo[k] = std::min(lo[k], v), hi[k] = std::max(hi[k], v);
        }
    const float origin[2] = {OnStep((double(lo[0]) + hi[0]) / 2), OnStep((double(lo[1]) + hi[1]) / 2)};
    uint32_t word;
    if (!FlatWord(lo[0], lo[1], origin, word) || !FlatWord(hi[0], hi[1], origin, word))
        return index;
    float first[3] = {flat[0], flat[1], flat[2]};
    Snap(origin, first);
    if (keep == 1 && (first[0] != flat[0] || first[2] != flat[2])) {
        // the first vertex may be where the batch before ends (a strip going
        // on in a new chunk): it keeps its place in a short 3-D strip
        keep = 2, --run;
        from += 3;
        flat.erase(flat.begin(), flat.begin() + 3);
    }
    if (keep == 1) {
        // all of it is flat
        c.words.resize(b.offset);
        b.dims = 2;
        b.height = height;
        b.SetOrigin(origin);
        b.vertexNormals = false;
        b.normal[0] = 0, b.normal[1] = 1, b.normal[2] = 0;
        for (size_t i = 0; i < flat.size(); i += 3) {
            FlatWord(flat[i], flat[i + 2], origin, word);
            c.words.push_back(word);
        }
        return index;
    }
    // the 3-D strip ends at the first flat vertex, where the flat strip
    // draws it, and the flat strip starts there
    c.words.resize(b.offset + size_t(keep) * 3);
    float joint[3] = {flat[0], flat[1], flat[2]};
    Snap(origin, joint);
    c.words[from] = FloatWord(joint[0]);
    c.words[from + 2] = FloatWord(joint[2]);
    b.count = keep;
    c.vertices -= run;
    vertices -= run;
    if (c.hasNormals)
        c.normals.resize(size_t(c.vertices) * 4);
    const PathStyle style = b.style;
    const int f = NewBatch(style, true, 2, height, origin);
    for (size_t i = 0; i < flat.size(); i += 3)
        Append(f, &flat[i], nullptr);
    if (onShift) // the joint is there twice: what came after it moved one on
        onShift(vertices - run);
    return f;
}

int PathStore::PairToStrip(int index)
{
    PathBatch pair = batches[index];
    pair.strip = true;
    pair.first += pair.count - 2;
    pair.offset += size_t(pair.count - 2) * 3;
    pair.count = 2;
    const std::vector<uint32_t>& words = chunks[pair.chunk].words;
    const bool flat = words.size() >= pair.offset + 6 &&
                      std::bit_cast<float>(words[pair.offset + 1]) == std::bit_cast<float>(words[pair.offset + 4]);
    batches[index].count -= 2;
    if (batches[index].count == 0) {
        batches[index] = pair;
    } else {
        batches[index].open = false;
        batches.push_back(pair);
        index = static_cast<int>(batches.size()) - 1;
    }
    flatRun = flat ? 1 : 0;
    return index;
}

void PathStore::Line(const PathStyle& style, const float* a, const float* b, const float* normal)
{
    int index = OpenIndex(style);
    if (index >= 0 && !style.Stippled() && IsLast(a)) {
        // a connected segment: one more vertex of the strip
        if (!batches[index].strip)
            index = PairToStrip(index);
        Extend(index, b, normal);
        return;
    }
    if (index >= 0 && batches[index].strip) {
        if (batches[index].count == 2 && batches[index].dims == 3)
            batches[index].strip = false; // one segment is one pair
        else
            index = -1;
    }
    float start[3];
    StartPoint(a, start);
    index = MakeRoom(2, index);
    const bool fresh = index < 0;
    if (fresh)
        index = NewBatch(style, !style.Stippled());
    Append(index, start, normal);
    Append(index, b, normal);
    if (fresh)
        flatRun = a[1] == b[1] ? 1 : 0;
}

void PathStore::BeginStrip(const PathStyle& style)
{
    stripStyle = style;
    stripStarting = true;
    stripIndex = -1;
}

void PathStore::StripVertexSlow(const float* p, const float* normal)
{
    if (stripStarting) {
        stripStarting = false;
        int index = OpenIndex(stripStyle);
        if (index >= 0 && !stripStyle.Stippled() && IsLast(p)) {
            // the strip starts where the last segment ended: it goes on
            stripIndex = batches[index].strip ? index : PairToStrip(index);
            return;
        }
        float start[3];
        StartPoint(p, start);
        MakeRoom(1, -1);
        stripIndex = NewBatch(stripStyle, true);
        Append(stripIndex, start, normal);
        last[0] = p[0], last[2] = p[2]; // later segments join at p itself
        return;
    }
    stripIndex = Extend(stripIndex, p, normal);
}

void PathStore::StripVertices(const float* xyz, const float* normals, int count)
{
    int i = 0;
    while (i < count) {
        if (stripIndex >= 0 && !stripStarting) {
            // a run of vertices at the height of a flat strip, with room in
            // its chunk, goes in at once
            PathBatch& b = batches[static_cast<size_t>(stripIndex)];
            PathChunk& c = chunks.back();
            if (b.dims == 2 && b.chunk + 1 == static_cast<int>(chunks.size()) && !c.sealed && !c.hasNormals) {
                const int n = std::min(capacity - 2 - c.vertices, count - i);
                int k = 0;
                const float* in = xyz + size_t(i) * 3;
                const float height = b.height;
                const int64_t origin[2] = {b.originSteps[0], b.originSteps[1]};
                const size_t at = c.words.size();
                c.words.resize(at + size_t(std::max(n, 0)));
                uint32_t* out = c.words.data() + at;
                while (k < n && in[1] == height && FlatWord(in[0], in[2], origin, out[k]))
                    ++k, in += 3;
                c.words.resize(at + size_t(k));
                if (k > 0) {
                    c.vertices += k;
                    b.count += k;
                    vertices += k;
                    in -= 3;
                    last[0] = in[0], last[1] = in[1], last[2] = in[2];
                    if (b.style.Lit())
                        lastNormal[0] = 0, lastNormal[1] = 1, lastNormal[2] = 0;
                    i += k;
                    continue;
                }
            }
        }
        StripVertex(xyz + size_t(i) * 3, normals ? normals + size_t(i) * 3 : nullptr);
        ++i;
    }
}

void PathStore::EndStrip()
{
    // a stippled strip keeps its own pattern
    if (stripIndex >= 0 && stripStyle.Stippled())
        batches[stripIndex].open = false;
    stripIndex = -1;
}

void PathStore::Finish()
{
    if (!batches.empty())
        batches.back().open = false;
    batches.shrink_to_fit(); // grown by doubling; nothing more comes
    haveLast = false;
    if (!chunks.empty() && !chunks.back().sealed) {
        chunks.back().sealed = true;
        if (upload)
            upload(chunks.back());
    }
}

bool PathStore::ReadVertices(long first, long end, const Fetch& fetch, const Visit& visit) const
{
    if (first < 0)
        first = 0;
    end = std::min(end, vertices);
    if (first >= end)
        return true;
    // the chunk and batch of `first`
    long chunkStart = 0;
    size_t chunk = 0;
    while (chunk + 1 < chunks.size() && chunkStart + chunks[chunk].vertices <= first)
        chunkStart += chunks[chunk++].vertices;
    auto b = std::partition_point(batches.begin(), batches.end(), [&](const PathBatch& x) {
        return size_t(x.chunk) < chunk || (size_t(x.chunk) == chunk && chunkStart + x.first + x.count <= first);
    });
    std::vector<uint32_t> words;
    long i = first;
    for (; b != batches.end() && i < end; ++b) {
        if (b->count == 0)
            continue;
        while (size_t(b->chunk) > chunk)
            chunkStart += chunks[chunk++].vertices;
        const PathChunk& c = chunks[chunk];
        const long batchStart = chunkStart + b->first;
        const int from = int(i - batchStart), to = int(std::min<long>(end - batchStart, b->count));
        // in pieces, so that reading a long batch needs little room
        constexpr int kPiece = 4096;
        for (int k = from; k < to; k += kPiece) {
            const int n = std::min(kPiece, to - k);
            const size_t wordsAt = b->offset + size_t(k) * size_t(b->Words());
            const size_t count = size_t(n) * size_t(b->Words());
            const uint32_t* w;
            if (!c.buffer) {
                w = c.words.data() + wordsAt;
            } else {
                words.resize(count);
                if (!fetch || !fetch(c, wordsAt, count, words.data()))
                    return false;
                w = words.data();
            }
            // the batch's vertices k..k+n-1 read from w as its 0..n-1
            PathBatch piece = *b;
            piece.offset = 0;
            float p[3];
            for (int v = 0; v < n; ++v) {
                piece.Vertex(w, v, p);
                const int at = k + v;
                visit(batchStart + at, p, at == 0 || (!b->strip && at % 2 == 0), b->style.kind);
            }
        }
        i = batchStart + b->count;
    }
    return true;
}
