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

int PathStore::NewBatch(const PathStyle& style, bool strip)
{
    if (!batches.empty())
        batches.back().open = false;
    PathBatch b;
    b.style = style;
    b.strip = strip;
    b.chunk = static_cast<int>(chunks.size()) - 1;
    b.first = chunks.back().vertices;
    batches.push_back(b);
    return static_cast<int>(batches.size()) - 1;
}

int PathStore::MakeRoom(int n, int index)
{
    if (!chunks.empty() && !chunks.back().sealed && chunks.back().vertices + n <= capacity)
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
    const PathStyle style = batches[index].style;
    const float p[3] = {last[0], last[1], last[2]};
    const float n0[3] = {lastNormal[0], lastNormal[1], lastNormal[2]};
    const int c = NewBatch(style, true);
    Append(c, p, n0);
    return c;
}

void PathStore::Append(int index, const float* p, const float* normal)
{
    PathBatch& b = batches[index];
    PathChunk& c = chunks[b.chunk];
    float n[3] = {0, 0, 0};
    if (b.style.Lit()) {
        UnitNormal(normal, n);
        if (!b.vertexNormals) {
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
    c.xyz.insert(c.xyz.end(), p, p + 3);
    if (c.hasNormals)
        PushNormal(c.normals, n);
    ++c.vertices;
    ++b.count;
    ++vertices;
    last[0] = p[0], last[1] = p[1], last[2] = p[2];
    haveLast = true;
}

int PathStore::PairToStrip(int index)
{
    PathBatch pair = batches[index];
    pair.strip = true;
    pair.first += pair.count - 2;
    pair.count = 2;
    batches[index].count -= 2;
    if (batches[index].count == 0) {
        batches[index] = pair;
        return index;
    }
    batches[index].open = false;
    batches.push_back(pair);
    return static_cast<int>(batches.size()) - 1;
}

void PathStore::Line(const PathStyle& style, const float* a, const float* b, const float* normal)
{
    int index = OpenIndex(style);
    if (index >= 0 && !style.Stippled() && IsLast(a)) {
        // a connected segment: one more vertex of the strip
        if (!batches[index].strip)
            index = PairToStrip(index);
        index = MakeRoom(1, index);
        Append(index, b, normal);
        return;
    }
    if (index >= 0 && batches[index].strip) {
        if (batches[index].count == 2)
            batches[index].strip = false; // one segment is one pair
        else
            index = -1;
    }
    index = MakeRoom(2, index);
    if (index < 0)
        index = NewBatch(style, !style.Stippled());
    Append(index, a, normal);
    Append(index, b, normal);
}

void PathStore::BeginStrip(const PathStyle& style)
{
    stripStyle = style;
    stripStarting = true;
    stripIndex = -1;
}

void PathStore::StripVertex(const float* p, const float* normal)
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
    stripIndex = MakeRoom(1, stripIndex);
    Append(stripIndex, p, normal);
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
