// Collects tool-path segments per stretch, keeps them in compact vertex stores and draws or reads
// them back through OpenGL. OpenList starts a record and must come before Line or a strip call,
// since these write to the store at openIndex. A store hands its chunks to UploadChunk, which
// moves them into a buffer object where it can. Draw and ReadDrawn then work from the chunks,
// whether or not they were uploaded. The normal in effect is shared state that carries over from
// one call to the next.
#define GL_GLEXT_PROTOTYPES 1
#include "gui/preview/glpathsink.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <bit>

// A flat strip's word is read as two GL_SHORT, x first.
static_assert(std::endian::native == std::endian::little);

namespace {

// Normals follow the vertices in the same buffer, 4 bytes each: 100 vertices of three floats take
// 1200 + 400 = 1600 bytes. vertexBytes is filled in by UploadChunk, so the sum holds only from
// there on.
size_t ChunkBytes(const PathChunk& c) { return c.vertexBytes + (c.hasNormals ? size_t(c.vertices) * 4 : 0); }

// A full chunk goes into a buffer object and leaves client memory; when no
// buffer can be made it stays and is drawn from client memory.
void UploadChunk(PathChunk& c)
{
    if (c.vertices == 0)
        return;
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (name == 0)
        return;
    // Errors left by earlier calls are drained, so that the check below speaks for this upload
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Draw uses this also as the offset at which the normals start.
    c.vertexBytes = c.words.size() * sizeof(uint32_t);
    const GLsizeiptr vertexBytes = GLsizeiptr(c.vertexBytes);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ChunkBytes(c)), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, c.words.data());
    if (c.hasNormals)
        glBufferSubData(GL_ARRAY_BUFFER, vertexBytes, GLsizeiptr(c.vertices) * 4, c.normals.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // On failure, such as lack of video memory, the client copy is still whole and c.buffer is not
    // set.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &name);
        return;
    }
    c.buffer = name;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint32_t>().swap(c.words);
    std::vector<int8_t>().swap(c.normals);
}

} // namespace

PathStyle GlPathSink::StyleOf(int kind, bool marked) const
{
    PathStyle s;
    s.kind = kind;
    s.marked = marked;
    // A mark wins over the kind's colour. A kind without a colour here leaves c null and
    // PathStyle's own default in place.
    const float* c = nullptr;
    static const float red[3] = {1, 0, 0}, grey[3] = {0.5f, 0.5f, 0.5f};
    if (marked)
        c = markColour;
    else if (kind == KindRapid)
        c = red;
    else if (kind == KindEngraver)
        c = engraverColour;
    else if (kind == KindProgrammed)
        c = grey;
    if (c)
        s.colour[0] = c[0], s.colour[1] = c[1], s.colour[2] = c[2];
    return s;
}

void GlPathSink::ClearLists()
{
    for (ToolPathList& l : lists) {
        if (l.list)
            glDeleteLists(l.list, 1);
        for (PathChunk& c : l.store.Chunks())
            if (c.buffer)
                glDeleteBuffers(1, &c.buffer);
        l.visible = false;
    }
    lists.clear();
    // No stretch is open from here on, so the next segment needs an OpenList first.
    openIndex = -1;
}

bool GlPathSink::OpenList(int tool, int material, bool visible)
{
    // Without a name an open stretch simply goes on receiving segments. If none is open, a record
    // with list 0 is still made, so segments have a store although the result is false.
    const unsigned name = glGenLists(1);
    if (name == 0 && openIndex >= 0)
        return false;
    // This works on openIndex and so must run before the new record takes that place.
    CloseList();
    lists.emplace_back();
    ToolPathList& rec = lists.back();
    rec.list = name;
    rec.tool = tool;
    rec.material = material;
    rec.visible = visible;
    rec.store.SetUpload(UploadChunk);
    // the stretches before this one are finished: its vertices follow theirs
    const long before = VertexCount();
    // The callback holds the sink and a number, not the record, because records move when the
    // vector grows. With 800 vertices in earlier stretches, a shift at 10 is reported as 810.
    rec.store.SetOnShift([this, before](long at) {
        if (shiftWatch)
            shiftWatch(before + at);
    });
    openIndex = static_cast<int>(lists.size()) - 1;
    normal[0] = 0, normal[1] = 1, normal[2] = 0;
    if (name == 0)
        return false;
    // Only GL_NORMALIZE goes into the list; it brings normals back to unit length after the
    // matrices have scaled them.
    glNewList(name, GL_COMPILE);
    glEnable(GL_NORMALIZE);
    glEndList();
    return true;
}

void GlPathSink::CloseList()
{
    if (openIndex < 0 || lists[openIndex].list == 0)
        return;
    Open().Finish();
}

void GlPathSink::Line(int kind, bool marked, const float* a, const float* b, const float* n)
{
    // A null normal keeps the last one, as leaving out glNormal would.
    if (n)
        normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
    Open().Line(StyleOf(kind, marked), a, b, normal);
}

void GlPathSink::BeginStrip(int kind, bool marked)
{
    const PathStyle s = StyleOf(kind, marked);
    // a lit strip carries a normal from its first vertex on
    if (s.Lit())
        normal[0] = 0, normal[1] = 1, normal[2] = 0;
    Open().BeginStrip(s);
}

void GlPathSink::StripVertex(const float* p, const float* n)
{
    if (n)
        normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
    Open().StripVertex(p, normal);
}

void GlPathSink::StripVertices(const float* xyz, const float* normals, int count)
{
    // This also protects the access to the last normal below, which needs at least one vertex.
    if (count <= 0)
        return;
    if (!normals) {
        // every vertex takes the normal in effect
        PathStore& store = Open();
        for (int i = 0; i < count; ++i)
            store.StripVertex(xyz + 3 * i, normal);
        return;
    }
    Open().StripVertices(xyz, normals, count);
    // The last vertex's normal stays in effect, just as after single StripVertex calls.
    const float* n = normals + 3 * (count - 1);
    normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
}

void GlPathSink::EndStrip(int, bool) { Open().EndStrip(); }

long GlPathSink::VertexCount() const
{
    long n = 0;
    for (const ToolPathList& l : lists)
        n += l.store.VertexCount();
    return n;
}

size_t GlPathSink::BufferBytes() const
{
    size_t n = 0;
    for (const ToolPathList& l : lists)
        for (const PathChunk& c : l.store.Chunks())
            if (c.buffer)
                n += ChunkBytes(c);
    return n;
}

void GlPathSink::Draw(const ToolPathList& l)
{
    if (l.list)
        glCallList(l.list);
    const std::vector<PathChunk>& chunks = l.store.Chunks();
    if (l.store.Batches().empty())
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    // Batches that share a chunk keep its buffer bound; only a change of chunk binds again.
    int bound = -1;
    const char* base = nullptr;
    const char* normals = nullptr;
    for (const PathBatch& b : l.store.Batches()) {
        if (b.count == 0)
            continue;
        const PathChunk& c = chunks[b.chunk];
        if (b.chunk != bound) {
            bound = b.chunk;
            glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
            if (c.buffer) {
                // With a buffer bound, OpenGL takes the pointers as byte offsets into it, so they
                // count from null.
                base = nullptr;
                normals = base + c.vertexBytes;
            } else {
                base = reinterpret_cast<const char*>(c.words.data());
                normals = reinterpret_cast<const char*>(c.normals.data());
            }
        }
        // Offsets count 32-bit words: a flat vertex takes one, a spatial vertex three.
        const char* at = base + b.offset * sizeof(uint32_t);
        if (b.dims == 2)
            glVertexPointer(2, GL_SHORT, 0, at);
        else
            glVertexPointer(3, GL_FLOAT, 0, at);
        if (b.dims == 2) {
            // the steps (u, v) of a flat strip to (x, height, z) =
            // (origin x + u / steps, height, origin z + v / steps); the
            // normal goes through the same swap of y and z, unscaled
            const float s = 1 / kFlatSteps;
            // OpenGL reads the matrix by columns: the images of u, v and the normal axis, then the
            // origin. The flat normal (0, 0, 1) set below thus becomes (0, 1, 0), pointing up.
            const float m[16] = {s, 0, 0, 0, 0, 0, s, 0, 0, 1, 0, 0, b.origin[0], b.height, b.origin[1], 1};
            glPushMatrix();
            glMultMatrixf(m);
        }
        const PathStyle& s = b.style;
        // Only unlit batches change lighting, colour and stipple, so only they pay for saving the
        // attributes.
        const bool pushed = !s.Lit();
        if (pushed) {
            glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT);
            glDisable(GL_LIGHTING);
            if (s.kind == KindRapid) {
                glEnable(GL_LINE_STIPPLE);
                // The pattern alternates single bits and the factor stretches each to four pixels;
                // programmed paths get two.
                glLineStipple(4, 0xAAAA);
            } else if (s.kind == KindProgrammed) {
                glEnable(GL_LINE_STIPPLE);
                glLineStipple(2, 0xAAAA);
            }
            glColor3fv(s.colour);
        } else if (b.dims == 2) {
            glNormal3f(0, 0, 1);
        } else if (b.vertexNormals) {
            glEnableClientState(GL_NORMAL_ARRAY);
            // The stride of 4 steps over a padding byte after the three components.
            glNormalPointer(GL_BYTE, 4, normals + size_t(b.first) * 4);
        } else {
            glNormal3fv(b.normal);
        }
        // The pointers already stand at the batch's start, hence first vertex 0.
        glDrawArrays(b.strip ? GL_LINE_STRIP : GL_LINES, 0, b.count);
        if (pushed) {
            glDisable(GL_LINE_STIPPLE);
            glPopAttrib();
        } else if (b.vertexNormals && b.dims == 3) {
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        if (b.dims == 2)
            glPopMatrix();
    }
    // With a buffer left bound, client pointers set by later drawing code would be read as
    // offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The range runs from first up to but without end, counted over all stretches. On false, visit may
// already have received part of it.
bool GlPathSink::ReadDrawn(long first, long end, const Visit& visit) const
{
    // The context is made current at most once per call, and only when a chunk has to be fetched.
    bool current = false;
    const PathStore::Fetch fetch = [&](const PathChunk& c, size_t offset, size_t count, uint32_t* out) {
        if (!current && makeCurrent && !makeCurrent())
            return false;
        current = true;
        while (glGetError() != GL_NO_ERROR) {
        }
        glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset * sizeof(uint32_t)), GLsizeiptr(count * sizeof(uint32_t)),
                           out);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return glGetError() == GL_NO_ERROR;
    };
    long at = 0;
    for (const ToolPathList& l : lists) {
        const long n = l.store.VertexCount();
        // Each overlapping stretch gets the range in its own count. With stretches of 100 and 50
        // vertices and a range of 90 to 120, the second is asked for -10 to 20.
        if (at + n > first && at < end) {
            const bool read = l.store.ReadVertices(first - at, end - at, fetch,
                                                   [&](long i, const float* p, bool start, int kind) {
                                                       visit(at + i, p, start, kind != KindFoam && kind != KindProgrammed);
                                                   });
            if (!read)
                return false;
        }
        at += n;
        if (at >= end)
            break;
    }
    return true;
}
