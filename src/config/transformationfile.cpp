// Loading and saving a transformation in a parameter file.
#include <cmath>
#include <string>

#include "config/logging.h"
#include "config/parafile.h"
#include "config/transformation.h"

namespace {

// The three-character prefix followed directly by the key name.
std::string Key(const char* prefix, const char* name)
{
    // Cuts a longer prefix to its first three characters, so "G54" and a longer string that begins
    // with it lead to the same keys, such as "G54TransScale".
    return std::string(prefix).substr(0, 3) + name;
}

} // namespace

void Transformation::Save(const char* prefix, ParaFile& file) const
{
    const std::string type = Key(prefix, "TransOpType"), axisKey = Key(prefix, "TransOpAxis");
    const std::string fix = Key(prefix, "TransOpFix"), mat = Key(prefix, "TransOpMatrix");
    // Counts only the elements written, not the loop position, so a skipped one leaves no gap in
    // the indices and the count stored at the end matches the records.
    int a = 0;
    for (const TransformElement& e : elements) {
        if (e.kind < TransformElement::KindRotation || e.kind > TransformElement::KindMatrix)
            continue;
        file.WriteIndexedInt(type.c_str(), a, e.kind);
        file.WriteIndexedInt(axisKey.c_str(), a, e.axis);
        // Indices are spaced ten per element, which leaves room for the nine matrix entries:
        // element 2 has its centre at 20 to 22 and its matrix at 20 to 28.
        for (int k = 0; k < 3; k++)
            file.WriteIndexedDouble(fix.c_str(), 10 * a + k, e.centre[k]);
        for (int k = 0; k < 9; k++)
            file.WriteIndexedDouble(mat.c_str(), 10 * a + k, e.matrix.GetEntry(k));
        a++;
    }
    file.WriteInt(Key(prefix, "TransNumOps").c_str(), a);
    file.WriteBool(Key(prefix, "TransDistorted").c_str(), distorted);
    file.WriteBool(Key(prefix, "TransRotated").c_str(), rotated);
    file.WriteBool(Key(prefix, "TransTilted").c_str(), tilted);
    file.WriteBool(Key(prefix, "TransScaled").c_str(), scaled);
    file.WriteDouble(Key(prefix, "TransScale").c_str(), scale);
    // The own offset is stored, not the total: the parent's share joins through the chain, and
    // saving it here would count it twice after loading.
    const std::string offs = Key(prefix, "TransOffs");
    for (int k = 0; k < 3; k++)
        file.WriteIndexedDouble(offs.c_str(), k, ownOffset[k]);
}

void Transformation::Load(const char* prefix, ParaFile& file)
{
    ClearAll();
    int count = 0;
    file.ReadCount(Key(prefix, "TransNumOps").c_str(), &count);
    // The stored flags and scale are read for completeness; Update derives
    // them from the elements again.
    file.ReadBool(Key(prefix, "TransDistorted").c_str(), &distorted);
    file.ReadBool(Key(prefix, "TransRotated").c_str(), &rotated);
    file.ReadBool(Key(prefix, "TransTilted").c_str(), &tilted);
    file.ReadBool(Key(prefix, "TransScaled").c_str(), &scaled);
    file.ReadDouble(Key(prefix, "TransScale").c_str(), &scale);

    const std::string type = Key(prefix, "TransOpType"), axisKey = Key(prefix, "TransOpAxis");
    const std::string fix = Key(prefix, "TransOpFix"), mat = Key(prefix, "TransOpMatrix");
    for (int r = 0; r < count; r++) {
        TransformElement e;
        file.ReadIndexedInt(type.c_str(), r, &e.kind);
        if (e.kind < TransformElement::KindRotation || e.kind > TransformElement::KindMatrix) {
            LogMessage(LOG_OFFSETS | 2, "Transformation %s: element %d of unknown kind %d dropped",
                       prefix, r, e.kind);
            continue;
        }
        // r is the place in the file, not in elements: a matrix at record 1 is refused even when
        // record 0 was dropped.
        if (e.kind == TransformElement::KindMatrix && r != 0)
            continue; // a matrix element only counts in front of the chain
        file.ReadIndexedInt(axisKey.c_str(), r, &e.axis);
        for (int k = 0; k < 3; k++)
            file.ReadIndexedDouble(fix.c_str(), 10 * r + k, &e.centre[k]);
        for (int k = 0; k < 9; k++) {
            double v;
            // v starts uninitialised, so it may be used only after a successful read; otherwise
            // the entry keeps its value from the default matrix.
            if (file.ReadIndexedDouble(mat.c_str(), 10 * r + k, &v))
                e.matrix.SetEntry(k, v);
        }
        // A record without an inverse costs only itself here, whereas the setters throw; the rest
        // of the chain still loads.
        if (!IsInvertible(e.matrix)) {
            LogMessage(LOG_OFFSETS | 1,
                       "Transformation %s: element %d without inverse dropped (det=%g)", prefix, r,
                       Determinant(e.matrix));
            continue;
        }
        // The records carry no tilt, uniformity and factor: derived again by
        // the rules of SetRotation and SetScaling.
        if (e.kind == TransformElement::KindRotation) {
            if (e.axis < 0 || e.axis > 2) {
                LogMessage(LOG_OFFSETS | 2, "Transformation %s: rotation %d about axis %d dropped",
                           prefix, r, e.axis);
                continue;
            }
            e.tilt = e.axis != 2;
            if (e.axis == 2) {
                // The file holds the matrix but no angle, so the angle is taken from the direction
                // into which the matrix turns the X axis. With several rotations about Z, the last
                // one loaded sets angleZ here.
                const Point3 d = Point3(1, 0, 0) * e.matrix;
                double angle, radius;
                CartesianToPolar(d.x, d.y, &angle, &radius);
                angleZ = angle;
            }
        } else if (e.kind == TransformElement::KindScaling) {
            // Entries 0, 4 and 8 are the diagonal, which holds the three factors. Factors 2, 2 and
            // 1 make the scaling non-uniform with a length factor of 5/3.
            const double sx = e.matrix.GetEntry(0), sy = e.matrix.GetEntry(4),
                         sz = e.matrix.GetEntry(8);
            e.SetScalingFactors(sx, sy, sz);
        }
        elements.push_back(e);
    }
    const std::string offs = Key(prefix, "TransOffs");
    for (int k = 0; k < 3; k++)
        file.ReadIndexedDouble(offs.c_str(), k, &ownOffset[k]);
    // Must come last: the matrices and flags follow from the elements and the offset filled in
    // above.
    Update();
}
