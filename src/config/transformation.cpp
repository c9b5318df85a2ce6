/*
 * Maps positions between workpiece and machine coordinates through a chain of transformations
 * linked by parent. The setters edit an ordered list of elements, and Update works out the
 * matrices, flags and offset of the whole chain, which the conversions then use. Update refreshes
 * the parents but not the children, so a child follows a change in its parent only at its own next
 * Update. A process-wide surface correction can add a height in Z.
 */
#include "config/transformation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "config/errors.h"
#include "config/logging.h"
#include "config/linkedlist.h"

namespace {

constexpr int LogLevel = LOG_OFFSETS | 4;
// Zero threshold of lengths and determinants.
constexpr double ZeroThreshold = 2.220446049250313e-16;

Point3 Mul(const Matrix3& m, const Point3& p) { return p * m; }

// Not owned: the object must outlive its use here. The release store pairs with the acquire loads,
// so a thread that sees the pointer also sees the object as it was set up before.
std::atomic<SurfaceCorrection*> g_surfaceCorrection{nullptr};

double ZCorrection(double x, double y)
{
    const SurfaceCorrection* c = g_surfaceCorrection.load(std::memory_order_acquire);
    return c ? c->GetZCorrection(x, y) : 0.0;
}

} // namespace

void SetSurfaceCorrection(SurfaceCorrection* correction)
{
    g_surfaceCorrection.store(correction, std::memory_order_release);
}

SurfaceCorrection* GetSurfaceCorrection() { return g_surfaceCorrection.load(std::memory_order_acquire); }

Transformation::Transformation() = default;

Transformation::Transformation(const Transformation& other) { CopyFrom(other); }

Transformation& Transformation::operator=(const Transformation& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

Transformation::~Transformation() = default;

// The copy shares the parent itself rather than duplicating it. mapping is not copied: Update
// takes it from the parent, and without a parent the target keeps its own value.
void Transformation::CopyFrom(const Transformation& other)
{
    parent = other.parent;
    elements = other.elements;
    ownOffset = other.ownOffset;
    forward = other.forward;
    tag = other.tag;
    angleZ = other.angleZ;
    Update();
}

// The parent is not owned and must outlive this object. The chain must not form a ring, because
// Update climbs it until a null parent.
void Transformation::SetParent(Transformation* p)
{
    parent = p;
    Update();
}

// ------------------------------------------------------------------ elements

double Transformation::Determinant(const Matrix3& m)
{
    const double m0 = m.GetEntry(0), m1 = m.GetEntry(1), m2 = m.GetEntry(2);
    const double m3 = m.GetEntry(3), m4 = m.GetEntry(4), m5 = m.GetEntry(5);
    const double m6 = m.GetEntry(6), m7 = m.GetEntry(7), m8 = m.GetEntry(8);
    return m0 * m4 * m8 + m1 * m5 * m6 + m2 * m3 * m7 - m2 * m4 * m6 - m0 * m5 * m7 -
           m1 * m3 * m8;
}

// A determinant can overflow even with finite entries, so it is tested too. Its sign does not
// matter: a mirror with -1 passes, while a zero scale factor gives 0 and is refused.
bool Transformation::IsInvertible(const Matrix3& m)
{
    for (int i = 0; i < 9; i++)
        if (!std::isfinite(m.GetEntry(i)))
            return false;
    const double d = Determinant(m);
    return std::isfinite(d) && std::fabs(d) > ZeroThreshold;
}

// The setters call this before they touch the element list, so a refused matrix leaves the
// transformation as it was.
void Transformation::RequireInvertible(const Matrix3& m)
{
    if (!IsInvertible(m)) {
        LogMessage(LOG_OFFSETS | 1, "Transformation refused: matrix without inverse (det=%g)",
                   Determinant(m));
        throw Error_t(ERR_NUMBER_RANGE);
    }
}

void Transformation::SetRotation(int axis, double angle, const Point3& centre)
{
    // An unknown axis is ignored without a report.
    if (axis < 0 || axis > 2)
        return;
    TransformElement e;
    e.kind = TransformElement::KindRotation;
    e.axis = axis;
    e.centre = centre;
    e.matrix = axis == 0 ? Matrix3::RotationX(angle)
                         : (axis == 1 ? Matrix3::RotationY(angle) : Matrix3::RotationZ(angle));
    e.tilt = axis != 2;
    RequireInvertible(e.matrix);
    // Each axis keeps one rotation, so angles replace each other: 30 and then 45 about Z gives 45.
    // The new one goes to the end, and order matters: X, Y and then X again leaves Y before X.
    std::erase_if(elements, [axis](const TransformElement& x) {
        return x.kind == TransformElement::KindRotation && x.axis == axis;
    });
    elements.push_back(e);
    // Only the Z angle is remembered, for the sum that MapAngle adds when a plain turn is enough.
    if (axis == 2)
        angleZ = angle;
    Update();
}

void Transformation::ClearRotation()
{
    std::erase_if(elements,
                  [](const TransformElement& x) { return x.kind == TransformElement::KindRotation; });
    angleZ = 0.0;
    Update();
}

void TransformElement::SetScalingFactors(double sx, double sy, double sz)
{
    // Factors within about 1 percent of each other count as uniform: (2, 2, 2.01) does, (2, 2, 1)
    // does not. The signs matter in this test, so the mirror (-1, 1, 1) is non-uniform.
    nonUniform = sx > 1.01 * sy || sx < 0.99 * sy || sy > 1.01 * sz || sy < 0.99 * sz || sx > 1.01 * sz ||
                 sx < 0.99 * sz;
    // A mirror keeps its lengths: the signs do not count here.
    factor = (std::fabs(sx) + std::fabs(sy) + std::fabs(sz)) / 3.0;
}

void Transformation::SetScaling(double sx, double sy, double sz, const Point3& centre)
{
    TransformElement e;
    e.kind = TransformElement::KindScaling;
    e.centre = centre;
    e.matrix = Matrix3(sx, sy, sz);
    e.SetScalingFactors(sx, sy, sz);
    RequireInvertible(e.matrix);
    // The old scaling is replaced, and the new one goes to the end, so it acts after the rotations
    // already present.
    auto it = std::find_if(elements.begin(), elements.end(), [](const TransformElement& x) {
        return x.kind == TransformElement::KindScaling;
    });
    if (it != elements.end())
        elements.erase(it);
    elements.push_back(e);
    Update();
}

void Transformation::ClearScaling()
{
    auto it = std::find_if(elements.begin(), elements.end(), [](const TransformElement& x) {
        return x.kind == TransformElement::KindScaling;
    });
    if (it != elements.end())
        elements.erase(it);
    Update();
}

// Removes the matrix element too, but leaves the own offset, the parent and the tag as they are.
void Transformation::ClearAll()
{
    elements.clear();
    angleZ = 0.0;
    Update();
}

void Transformation::SetMatrix(const Matrix3& m)
{
    RequireInvertible(m);
    // The matrix element keeps the first place, where it acts before rotations and scalings and
    // where GetMatrix looks for it.
    if (elements.empty() || elements.front().kind != TransformElement::KindMatrix) {
        TransformElement e;
        e.kind = TransformElement::KindMatrix;
        elements.insert(elements.begin(), e);
    }
    elements.front().matrix = m;
    Update();
}

Matrix3 Transformation::GetMatrix() const
{
    if (!elements.empty() && elements.front().kind == TransformElement::KindMatrix)
        return elements.front().matrix;
    return Matrix3();
}

// ------------------------------------------------------------ offset, mapping

void Transformation::SetOffset(const AxisVector& v)
{
    if (tag == 0)
        ReportAssertFailure(__FILE__, __LINE__, __func__, "tag != 0", "G53 offset modified");
    // v is the wanted sum of the offsets, so the own part is what the parents do not supply. With
    // 100 from the parent, an own offset of 10 and a centre shift of 5, the total is 115; v = 130
    // makes the own offset 30 and the total 135. The centre shift stays without a full Update.
    totalOffset -= ownOffset;
    ownOffset = v;
    if (parent)
        ownOffset -= parent->GetTotalOffset();
    totalOffset += ownOffset;
}

// Sums only the own offsets along the chain. The shift caused by element centres is left out; it
// is held in totalOffset.
AxisVector Transformation::GetTotalOffset() const
{
    AxisVector v = ownOffset;
    if (parent)
        v += parent->GetTotalOffset();
    return v;
}

void Transformation::SetMapping(bool on)
{
    if (tag == 0 && on)
        ReportAssertFailure(__FILE__, __LINE__, __func__, "!(tag == 0 && on)", "G53 Surface mapping activated");
    SurfaceCorrection* map = GetSurfaceCorrection();
    if (map)
        map->Enable(on);
    // Mapping is on only when a correction is installed and reports itself enabled, whatever was
    // asked for.
    mapping = map && map->IsEnabled();
    // The parents must get the same value, because the next Update copies mapping from the parent
    // and would undo it here.
    for (Transformation* t = parent; t; t = t->parent)
        t->mapping = mapping;
    LogMessage(LogLevel, "SetMapping tag=%d on=%d ok=%d", tag, on ? 1 : 0, mapping ? 1 : 0);
}

// ------------------------------------------------------------------- update

namespace {
// A cached value is written only when it changes: the work offsets'
// transformations are the parents of every machine state's own, so the
// interpreter's worker and the window recompute the same parents, and an
// unchanged one is then only read by both.
template <class T>
void Store(T& field, const T& value)
{
    // memcmp compares bytes, which is valid only for such types. A change from 0.0 to -0.0 counts
    // as a change, while an identical NaN does not.
    static_assert(std::is_trivially_copyable_v<T>);
    if (std::memcmp(&field, &value, sizeof(T)) != 0)
        field = value;
}
} // namespace

void Transformation::Update()
{
    // Parents go first, because mapping is read from the parent's field below.
    if (parent)
        parent->Update();
    // Everything is worked out first and stored after, so that a reader
    // never sees a half-made sum.
    bool isDistorted = false, isRotated = false, isTilted = false, isScaled = false, isActive = false;
    double factor = 1.0, angle = 0.0;
    Point3 p;
    Matrix3 m;
    for (const Transformation* t = this; t; t = t->parent) {
        for (const TransformElement& e : t->elements) {
            if (e.kind == TransformElement::KindRotation) {
                isRotated = isActive = true;
                isTilted = isTilted || e.tilt;
            } else if (e.kind == TransformElement::KindScaling) {
                isScaled = isActive = true;
                isDistorted = isDistorted || e.nonUniform;
                factor *= e.factor;
            }
            m = e.matrix * m;
            // p follows the zero point through the elements, from this object's first to the
            // topmost parent's last, and ends as the shift due to the centres. Scaling by 2 about
            // x = 10 gives (0 - 10) * 2 + 10 = -10, so x = 15 maps to 30 - 10 = 20.
            p = Mul(e.matrix, p - e.centre) + e.centre;
        }
        angle += t->angleZ;
    }
    AxisVector offset = ownOffset;
    offset[0] += p.x;
    offset[1] += p.y;
    offset[2] += p.z;
    if (parent) {
        // p has already passed through the parents' elements, so the parent's sum without centre
        // shifts is added; its totalOffset would count that shift twice.
        offset += parent->GetTotalOffset();
        Store(mapping, parent->mapping);
    }
    Store(distorted, isDistorted);
    Store(rotated, isRotated);
    Store(tilted, isTilted);
    Store(scaled, isScaled);
    Store(active, isActive);
    Store(scale, factor);
    Store(sumAngleZ, angle);
    Store(forward, m);
    Store(totalOffset, offset);
    Store(inverse, m.Inverse());
}

// -------------------------------------------------------------- conversions

AxisVector Transformation::ToMachine(const AxisVector& p) const
{
    AxisVector r = p;
    // The first three components go through the matrix; any others receive just the offset.
    const Point3 q = Mul(forward, Point3(p[0], p[1], p[2]));
    r[0] = q.x;
    r[1] = q.y;
    r[2] = q.z;
    // The correction is looked up at x and y after the matrix and before the offset. ToWorkpiece
    // removes the offset first and so looks it up at the same place, up to rounding, which lets
    // the two cancel.
    if (mapping)
        r[2] += ZCorrection(r[0], r[1]);
    r += totalOffset;
    return r;
}

AxisVector Transformation::ToWorkpiece(const AxisVector& m) const
{
    AxisVector r = m - totalOffset;
    if (mapping)
        r[2] -= ZCorrection(r[0], r[1]);
    const Point3 q = Mul(inverse, Point3(r[0], r[1], r[2]));
    r[0] = q.x;
    r[1] = q.y;
    r[2] = q.z;
    return r;
}

double Transformation::MapAngle(double a) const
{
    // A plain turn just adds up, without reduction to one circle: 350 with a sum of 20 gives 370.
    if (!DistortsArcs() && !tilted)
        return a + sumAngleZ;
    // Otherwise the unit direction goes through the matrix, without any offset, and its angle in
    // XY is read back. With X scaled by 2, 45 degrees becomes the direction (1.414, 0.707), about
    // 26.6 degrees.
    const Point3 d = Mul(forward, Point3(std::cos(a * DegToRad), std::sin(a * DegToRad), 0.0));
    double angle, radius;
    CartesianToPolar(d.x, d.y, &angle, &radius);
    return angle;
}
