/*
 * Builds the palette once, in the constructor, from a constant table of 40 rows, and afterwards
 * answers lookups from it. One scratch record passes through the AddMaterial calls in number
 * order, so a field that AddMaterial leaves alone, such as the diffuse alpha, carries over from
 * one material to the next. Lookups take either a position from 0 or a material number from 1, and
 * fall back on the first record when out of range.
 */
#include "gui/preview/gcgmaterial.h"

#include "gui/widgets/toolimages.h"

namespace {

// Ambient, diffuse and specular as red, green and blue, then the shininess as a fraction. There is
// no alpha here; the constructor sets it.
struct Row {
    float a[3], d[3], s[3], shin;
};

// Materials 1..40; 41..60 repeat 1..20.
const Row kRows[40] = {
    {{0.0215f, 0.1745f, 0.0215f}, {0.07568f, 0.61424f, 0.07568f}, {0.633f, 0.727811f, 0.633f}, 0.6f},
    {{0.135f, 0.2225f, 0.1575f}, {0.54f, 0.89f, 0.63f}, {0.316228f, 0.316228f, 0.316228f}, 0.1f},
    {{0.117f, 0.117f, 0.117f}, {0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f}, 0.2f},
    {{0.25f, 0.20725f, 0.20725f}, {1.f, 0.829f, 0.829f}, {0.296648f, 0.296648f, 0.296648f}, 0.088f},
    {{0.1745f, 0.01175f, 0.01175f}, {0.61424f, 0.04136f, 0.04136f}, {0.727811f, 0.626959f, 0.626959f}, 0.6f},
    {{0.1f, 0.18725f, 0.1745f}, {0.396f, 0.74151f, 0.69102f}, {0.297254f, 0.30829f, 0.306678f}, 0.1f},
    {{0.329412f, 0.223529f, 0.027451f}, {0.780392f, 0.568627f, 0.113725f}, {0.992157f, 0.941176f, 0.807843f}, 0.217949f},
    {{0.2125f, 0.1275f, 0.054f}, {0.714f, 0.4284f, 0.18144f}, {0.393548f, 0.271906f, 0.166721f}, 0.2f},
    {{0.25f, 0.25f, 0.25f}, {0.4f, 0.4f, 0.4f}, {0.774597f, 0.774597f, 0.774597f}, 0.6f},
    {{0.19125f, 0.0735f, 0.0225f}, {0.7038f, 0.27048f, 0.0828f}, {0.256777f, 0.137622f, 0.086014f}, 0.1f},
    {{0.24725f, 0.1995f, 0.0745f}, {0.75164f, 0.60648f, 0.22648f}, {0.628281f, 0.555802f, 0.366065f}, 0.4f},
    {{0.19225f, 0.19225f, 0.19225f}, {0.50754f, 0.50754f, 0.50754f}, {0.508273f, 0.508273f, 0.508273f}, 0.4f},
    {{0, 0, 0}, {0.01f, 0.01f, 0.01f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0.1f, 0.06f}, {0, 0.509804f, 0.509804f}, {0.501961f, 0.501961f, 0.501961f}, 0.25f},
    {{0, 0, 0}, {0.1f, 0.35f, 0.1f}, {0.45f, 0.55f, 0.45f}, 0.25f},
    {{0, 0, 0}, {0.5f, 0, 0}, {0.7f, 0.6f, 0.6f}, 0.25f},
    {{0, 0, 0}, {0.55f, 0.55f, 0.55f}, {0.7f, 0.7f, 0.7f}, 0.25f},
    {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.6f, 0.6f, 0.5f}, 0.25f},
    {{0.02f, 0.02f, 0.02f}, {0.01f, 0.01f, 0.01f}, {0.4f, 0.4f, 0.4f}, 0.078125f},
    {{0, 0.05f, 0.05f}, {0.4f, 0.5f, 0.5f}, {0.04f, 0.7f, 0.7f}, 0.078125f},
    {{0, 0.05f, 0}, {0.4f, 0.5f, 0.4f}, {0.04f, 0.7f, 0.04f}, 0.078125f},
    {{0.05f, 0, 0}, {0.5f, 0.4f, 0.4f}, {0.7f, 0.04f, 0.04f}, 0.078125f},
    {{0.05f, 0.05f, 0.05f}, {0.5f, 0.5f, 0.5f}, {0.7f, 0.7f, 0.7f}, 0.078125f},
    {{0, 0, 0.4f}, {0.2f, 0.2f, 0.7f}, {0.99f, 0.99f, 0.99f}, 0.9f},
    {{0.2f, 0, 0}, {0.75f, 0, 0}, {0.75f, 0, 0}, 0.8f},
    {{0, 0, 0.2f}, {0, 0, 0.75f}, {0, 0, 0.75f}, 0.8f},
    {{0, 0.2f, 0}, {0, 0.75f, 0}, {0, 0.75f, 0}, 0.8f},
    {{0.25f, 0.25f, 0.25f}, {0.4f, 0.4f, 0.4f}, {0.774597f, 0.774597f, 0.774597f}, 0.6f},
    {{0.2f, 0.2f, 0.3f}, {0.75f, 0.75f, 0.75f}, {0.4f, 0.1f, 0.1f}, 0.8f},
    {{0.3f, 0.2f, 0}, {0.75f, 0.75f, 0}, {0.4f, 0.1f, 0}, 0.8f},
    {{0, 0, 0}, {0, 0.7f, 0}, {0.45f, 0.55f, 0.45f}, 0.25f},
    {{0, 0, 0}, {0, 0, 0.8f}, {0.5f, 0.5f, 0.55f}, 0.25f},
    {{0, 0, 0}, {0.65f, 0, 0.55f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0, 0}, {0.35f, 0.35f, 0}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0, 0}, {0.3f, 0.3f, 0.3f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0, 0}, {0.35f, 0.8f, 0.2f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0, 0}, {0.4f, 0.4f, 0.9f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0, 0}, {0.9f, 0.3f, 0.2f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0, 0, 0}, {0.9f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f},
};

// Cuts off instead of rounding: 0.5 gives 127. The values must lie in 0..1 to fit a byte.
unsigned char Byte(float v) { return static_cast<unsigned char>(static_cast<int>(v * 255)); }

} // namespace

GcgMaterial::GcgMaterial()
{
    records.reserve(Count);
    MaterialRecord scratch;
    for (int i = 1; i <= 27; ++i)
        AddMaterial(scratch, i);
    // The alpha must be set before the call that copies the record: material 28 gets 0.5, 29 gets
    // 0.25 and 30 gets 0.33, while 1 to 27 keep the default 1.
    scratch.diffuse[3] = 0.5f;
    AddMaterial(scratch, 28);
    scratch.diffuse[3] = 0.25f;
    AddMaterial(scratch, 29);
    scratch.diffuse[3] = 0.33f;
    AddMaterial(scratch, 30);
    // Without this, materials 31 to 60 would take over the 0.33 of material 30.
    scratch.diffuse[3] = 1.0f;
    for (int i = 31; i <= Count; ++i)
        AddMaterial(scratch, i);
}

void GcgMaterial::AddMaterial(MaterialRecord& r, int number)
{
    // Number 41 reads row 0 and number 60 reads row 19; a number above 80 would run past the
    // table.
    const Row& row = kRows[number <= 40 ? number - 1 : number - 41];
    r.index = number;
    // Three components only: the fourth keeps what the scratch record holds, which is how the
    // constructor's alpha gets through.
    for (int k = 0; k < 3; ++k) {
        r.ambient[k] = row.a[k];
        r.diffuse[k] = row.d[k];
        r.specular[k] = row.s[k];
    }
    r.shininess = row.shin;
    // Opaque even for materials 28 to 30, whose diffuse alpha is below 1.
    r.colour = wxColour(Byte(r.diffuse[0]), Byte(r.diffuse[1]), Byte(r.diffuse[2]), 255);
    // Stores a copy, so later changes to the scratch record leave this one as it is. The order of
    // the calls matters: material n must land at position n - 1.
    records.push_back(r);
}

wxColour GcgMaterial::GetColour(int position) const
{
    if (position < 0 || position >= GetCount())
        position = 0;
    return records[position].colour;
}

// The reference points into `records`, which does not grow after the constructor, so it holds as
// long as the palette object is neither destroyed nor assigned to.
const MaterialRecord& GcgMaterial::Get(int number) const
{
    if (number < 1 || number > GetCount())
        number = 1;
    return records[number - 1];
}

// The palette entry counts from 0 and material numbers from 1. Tool colour 1 gives material 32,
// which GetColour knows as position 31; pass the result to Get, not to GetColour.
int ToolColourMaterial(int colour) { return ToolColourPaletteEntry(colour) + 1; }
