#include "gui/preview/gcgpathstore.h"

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
        n += c.xyz.capacity() * sizeof(float) + c.normals.capacity();
    return n;
}

bool PathStore::IsLast(const float* p) const
{
    return haveLast && p[0] == last[0] && p[1] == last[1] && p[2] == last[2];
}

int PathStore::OpenIndex(const PathStyle& style) const
{
    if (batches.empty())
        return -1;
    const PathBatch& b = batches.back();
    return b.open && b.style == style ? static_cast<int>(batches.size()) - 1 : -1;
}

int PathStore::NewBatch(const PathStyle& style, bool strip, int dims, float height)
{
    if (!batches.empty())
        batches.back().open = false;
    PathBatch b;
    b.style = style;
    b.strip = strip;
    b.dims = dims;
    b.height = height;
    b.chunk = static_cast<int>(chunks.size()) - 1;
    b.first = chunks.back().vertices;
    b.offset = chunks.back().xyz.size();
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
    chunks.back().xyz.reserve(size_t(capacity) * 3);
    if (index < 0)
        return -1;
    batches[index].open = false;
    if (!batches[index].strip)
        return -1;
    // the strip goes on in the new chunk from its last vertex
    const PathBatch old = batches[index];
    const float p[3] = {last[0], last[1], last[2]};
    const float n0[3] = {lastNormal[0], lastNormal[1], lastNormal[2]};
    const int c = NewBatch(old.style, true, old.dims, old.height);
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
        c.xyz.push_back(p[0]);
        c.xyz.push_back(p[2]);
    } else {
        c.xyz.insert(c.xyz.end(), p, p + 3);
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
    if (batches[index].dims == 2 && p[1] != batches[index].height) {
        // the strip leaves its height: a 3-D strip goes on from the last vertex
        const float q[3] = {last[0], last[1], last[2]};
        const float qn[3] = {0, 1, 0};
        const PathStyle style = batches[index].style;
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
    const int keep = b.count - run; // the first flat vertex is the last kept
    const size_t from = b.offset + size_t(keep - 1) * 3;
    const std::vector<float> flat(c.xyz.begin() + std::ptrdiff_t(from), c.xyz.end());
    const float height = flat[1];
    flatRun = 0;
    if (keep == 1) {
        // all of it is flat
        c.xyz.resize(b.offset);
        for (size_t i = 0; i < flat.size(); i += 3) {
            c.xyz.push_back(flat[i]);
            c.xyz.push_back(flat[i + 2]);
        }
        b.dims = 2;
        b.height = height;
        b.vertexNormals = false;
        b.normal[0] = 0, b.normal[1] = 1, b.normal[2] = 0;
        return index;
    }
    // the 3-D strip ends at the first flat vertex, a flat strip starts there
    c.xyz.resize(b.offset + size_t(keep) * 3);
    b.count = keep;
    c.vertices -= run;
    vertices -= run;
    if (c.hasNormals)
        c.normals.resize(size_t(c.vertices) * 4);
    const PathStyle style = b.style;
    const int f = NewBatch(style, true, 2, height);
    for (size_t i = 0; i < flat.size(); i += 3)
        Append(f, &flat[i], nullptr);
    return f;
}

int PathStore::PairToStrip(int index)
{
    PathBatch pair = batches[index];
    pair.strip = true;
    pair.first += pair.count - 2;
    pair.offset += size_t(pair.count - 2) * 3;
    pair.count = 2;
    const std::vector<float>& xyz = chunks[pair.chunk].xyz;
    const bool flat = xyz.size() >= pair.offset + 6 && xyz[pair.offset + 1] == xyz[pair.offset + 4];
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
    index = MakeRoom(2, index);
    const bool fresh = index < 0;
    if (fresh)
        index = NewBatch(style, !style.Stippled());
    Append(index, a, normal);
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
        MakeRoom(1, -1);
        stripIndex = NewBatch(stripStyle, true);
        Append(stripIndex, p, normal);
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
                const int room = capacity - 2 - c.vertices;
                int k = 0;
                while (k < room && i + k < count && xyz[size_t(i + k) * 3 + 1] == b.height)
                    ++k;
                if (k > 0) {
                    const size_t at = c.xyz.size();
                    c.xyz.resize(at + size_t(k) * 2);
                    float* out = c.xyz.data() + at;
                    const float* in = xyz + size_t(i) * 3;
                    for (int j = 0; j < k; ++j, in += 3, out += 2)
                        out[0] = in[0], out[1] = in[2];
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
    haveLast = false;
    if (!chunks.empty() && !chunks.back().sealed) {
        chunks.back().sealed = true;
        if (upload)
            upload(chunks.back());
    }
}
