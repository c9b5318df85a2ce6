/*
 * Checks the mapping between workpiece and machine coordinates. A Transformation runs a point
 * through its elements in order (matrix, rotations, scalings), then through those of its parent,
 * adds the surface correction if mapping is on, and last the total offset; ToWorkpiece must undo
 * this. Results are compared with points worked out by hand and by mapping there and back. Saving,
 * loading and the refusal of elements that cannot be inverted are covered too. The surface map
 * used by transformations is a global object, so tests that fill it clear it at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "assertcapture.h"
#include "config/errors.h"
#include "config/parafile.h"
#include "config/transformation.h"
#include "motion/surfacemapping.h"
#include "tests/common/machineenv.h"
#include "tests/common/testutil.h"

namespace {

// The argument between a and c is fixed at 0, as no test here needs that axis.
AxisVector Vec(double x, double y, double z, double a = 0, double c = 0) { return qvtest::Vec(x, y, z, a, 0, c); }

void ExpectNear(const AxisVector& a, const AxisVector& b, double tol = 1e-9)
{
    for (int i = 0; i < NumAxes; i++)
        EXPECT_NEAR(a[i], b[i], tol) << "axis " << i;
}

// Maps to the machine and back, which fails if the inverse is out of step with the forward mapping
// after a change.
void ExpectRoundTrip(const Transformation& t, const AxisVector& p)
{
    ExpectNear(t.ToWorkpiece(t.ToMachine(p)), p, 1e-9);
}

} // namespace

TEST(Transformation, OffsetOnlyMapsBothWaysExactly)
{
    Transformation t;
    const AxisVector v = Vec(10, -20, 5, 30, 7);
    t.SetOffset(v);
    const AxisVector p = Vec(1.5, 2.5, -3.5, 4, 1);
    // Exact comparison is possible because these numbers and their sums have exact binary forms
    // and no matrix is involved. An offset alone does not make the transformation active.
    EXPECT_EQ(t.ToMachine(p), p + v);
    EXPECT_EQ(t.ToWorkpiece(p + v), p);
    EXPECT_FALSE(t.IsActive());
}

TEST(Transformation, RotationAboutZAroundACentre)
{
    Transformation t;
    t.SetOffset(Vec(100, 200, 0));
    t.SetRotation(2, 90, Point3(10, 0, 0));
    // Relative to the centre the point is (10, 0); turned by 90 degrees it is (0, 10), back at the
    // centre (10, 10), and with the offset (110, 210).
    ExpectNear(t.ToMachine(Vec(20, 0, 0)), Vec(110, 210, 0));
    EXPECT_NEAR(t.MapAngle(0), 90, 1e-12);
    EXPECT_TRUE(t.IsRotated());
    // A turn about Z keeps the XY plane level, so it counts as rotated but not as tilted.
    EXPECT_FALSE(t.IsTilted());
    EXPECT_TRUE(t.IsActive());
    ExpectRoundTrip(t, Vec(3, 4, 5, 6));

    // A second rotation about Z replaces the first.
    t.SetRotation(2, 30, Point3(0, 0, 0));
    // Replacing keeps a single element, so 10 degrees maps to 40 and not to 10 + 90 + 30.
    ASSERT_EQ(t.GetElements().size(), 1u);
    EXPECT_NEAR(t.MapAngle(10), 40, 1e-12);
    t.ClearRotation();
    EXPECT_NEAR(t.MapAngle(25), 25, 1e-12);
    EXPECT_FALSE(t.IsRotated());
    EXPECT_FALSE(t.IsActive());
}

TEST(Transformation, RotationsApplyInTheOrderAdded)
{
    Transformation t;
    t.SetRotation(0, 90, Point3());
    t.SetRotation(2, 90, Point3());
    ASSERT_EQ(t.GetElements().size(), 2u);
    EXPECT_TRUE(t.IsTilted());
    // (0, 1, 0): about X by 90 -> (0, 0, 1); about Z leaves it.
    ExpectNear(t.ToMachine(Vec(0, 1, 0)), Vec(0, 0, 1));
    // (1, 0, 0): X leaves it, Z turns it to (0, 1, 0).
    ExpectNear(t.ToMachine(Vec(1, 0, 0)), Vec(0, 1, 0));
    // A tilted chain maps angles through the matrix.
    EXPECT_NEAR(t.MapAngle(0), 90, 1e-9);
    ExpectRoundTrip(t, Vec(1, 2, 3));

    Transformation bad;
    // Axes are numbered 0 to 2; any other number must add no element.
    bad.SetRotation(3, 45, Point3());
    EXPECT_FALSE(bad.HasElements());
}

TEST(Transformation, ScalingFactorsAndUniformity)
{
    // The scale is the mean of the absolute factors, for example (1 + 1.02 + 1) / 3. Factors
    // differing by 0.005 still pass as uniform while 0.02 does not, so arcs are kept as arcs under
    // tiny differences. A negative factor counts as distorting even when the lengths agree.
    struct Case {
        double sx, sy, sz;
        bool nonUniform;
        double scale;
    } cases[] = {
        {2, 2, 2, false, 2},
        {3, 3, 3, false, 3},
        {1.0, 1.02, 1.0, true, 3.02 / 3},
        {1.0, 1.005, 1.0, false, 3.005 / 3},
        // Mirrors keep their lengths, and arcs do not stay arcs under them
        // (a mirrored axis turns them round).
        {-1, 1, 1, true, 1},
        {-1, -1, -1, true, 1},
        {-2, 2, 2, true, 2},
    };
    for (const Case& c : cases) {
        Transformation t;
        t.SetScaling(c.sx, c.sy, c.sz, Point3(1, 1, 0));
        EXPECT_EQ(t.DistortsArcs(), c.nonUniform) << c.sx << "," << c.sy;
        EXPECT_NEAR(t.GetScale(), c.scale, 1e-12);
        EXPECT_TRUE(t.IsScaled());
        ExpectRoundTrip(t, Vec(7, -3, 2));
    }
    // A mirror of every axis turns every direction half round (the knife's C).
    Transformation all;
    all.SetScaling(-1, -1, -1, Point3());
    EXPECT_NEAR(all.MapAngle(30), 210, 1e-9);
    Transformation t;
    t.SetScaling(2, 2, 2, Point3(10, 10, 0));
    // From the centre (10, 10, 0) the point lies at (1, 0, 1); doubled that is (2, 0, 2), which
    // gives (12, 10, 2).
    ExpectNear(t.ToMachine(Vec(11, 10, 1)), Vec(12, 10, 2)); // the centre stays fixed
    // A new scaling takes the place of the old one; multiplied together they would give 8.
    t.SetScaling(4, 4, 4, Point3());
    ASSERT_EQ(t.GetElements().size(), 1u); // replaced
    EXPECT_NEAR(t.GetScale(), 4, 1e-12);
    t.ClearScaling();
    EXPECT_FALSE(t.IsScaled());
    EXPECT_EQ(t.GetScale(), 1.0);
}

TEST(Transformation, SingularElementsAreRefusedBeforeTheyApply)
{
    Transformation t;
    t.SetOffset(Vec(1, 2, 3));
    t.SetRotation(2, 30, Point3());
    const AxisVector before = t.ToMachine(Vec(5, 6, 7));
    const struct {
        // Zero, NaN and infinite factors have no usable inverse. Three factors of 1e-6 are not
        // zero, but their determinant is 1e-18 and they are refused as well.
        double sx, sy, sz;
    } bad[] = {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {NAN, 1, 1}, {INFINITY, 1, 1}, {1e-6, 1e-6, 1e-6}};
    for (const auto& s : bad) {
        try {
            t.SetScaling(s.sx, s.sy, s.sz, Point3());
            ADD_FAILURE() << "scaling " << s.sx << " accepted";
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), ERR_NUMBER_RANGE);
        }
    }
    Matrix3 m;
    // A new Matrix3 is the identity with entries stored row by row, so entry 4 is the middle of
    // the diagonal; at 0 it flattens Y.
    m.SetEntry(4, 0); // rank 2
    EXPECT_THROW(t.SetMatrix(m), Error_t);
    EXPECT_THROW(t.SetRotation(2, NAN, Point3()), Error_t);
    // Nothing changed, every position is still finite and the same.
    ASSERT_EQ(t.GetElements().size(), 1u);
    EXPECT_FALSE(t.IsScaled());
    EXPECT_EQ(t.ToMachine(Vec(5, 6, 7)), before);
    ExpectRoundTrip(t, Vec(5, 6, 7));
    EXPECT_NEAR(t.MapAngle(0), 30, 1e-12);
}

// The order of the calls does not matter for the matrix: set after the rotation, it still becomes
// the first element.
TEST(Transformation, MatrixElementGoesInFront)
{
    Transformation t;
    t.SetRotation(2, 90, Point3());
    Matrix3 shear;
    shear.SetEntry(1, 0.5); // x += 0.5 y
    t.SetMatrix(shear);
    ASSERT_EQ(t.GetElements().size(), 2u);
    EXPECT_EQ(t.GetElements().front().kind, TransformElement::KindMatrix);
    // The shear first, then the rotation: (0, 2) -> (1, 2) -> (-2, 1).
    ExpectNear(t.ToMachine(Vec(0, 2, 0)), Vec(-2, 1, 0));
    EXPECT_EQ(t.GetMatrix().GetEntry(1), 0.5);
    // Setting it again changes the element in place.
    t.SetMatrix(Matrix3(2, 2, 2));
    ASSERT_EQ(t.GetElements().size(), 2u);
    EXPECT_EQ(t.GetMatrix().GetEntry(1), 0.0);
    ExpectRoundTrip(t, Vec(1, 2, 3));
    Transformation plain;
    // Without a matrix element GetMatrix answers with the identity, so the caller needs no special
    // case.
    EXPECT_EQ(plain.GetMatrix().GetEntry(0), 1.0);
}

TEST(Transformation, ChainCombinesParentAndChild)
{
    Transformation parent;
    parent.SetTag(1);
    parent.SetScaling(2, 2, 2, Point3());
    parent.SetOffset(Vec(10, 0, 0));
    Transformation child;
    child.SetTag(7);
    child.SetParent(&parent);
    child.SetScaling(1.5, 1.5, 1.5, Point3());
    // Scales multiply along the chain: 2 * 1.5 = 3.
    EXPECT_NEAR(child.GetScale(), 3, 1e-12);

    // The child's wanted total offset w: own offset w - v.
    child.SetOffset(Vec(4, 5, 0));
    // SetOffset takes the total wanted for the whole chain. The child stores what the parent does
    // not supply: 4 - 10 = -6 in X and 5 - 0 = 5 in Y.
    ExpectNear(child.GetOwnOffset(), Vec(-6, 5, 0));
    ExpectNear(child.GetTotalOffset(), Vec(4, 5, 0));
    // Both scalings act before the offset: 1 * 3 + 4 = 7 and 1 * 3 + 5 = 8. The offset itself is
    // not scaled.
    ExpectNear(child.ToMachine(Vec(1, 1, 0)), Vec(7, 8, 0));
    ExpectRoundTrip(child, Vec(1, 2, 3));

    // A rotation of the parent applies after the child's elements.
    parent.SetRotation(2, 90, Point3());
    // The child keeps results combined with its parent, so it is updated after the parent has
    // changed and before it is used again.
    child.Update();
    ExpectNear(child.ToMachine(Vec(1, 0, 0)), Vec(4, 8, 0)); // (3,0) -> (0,3) + (4,5)
    EXPECT_NEAR(child.MapAngle(0), 90, 1e-12);
    EXPECT_TRUE(child.IsRotated());

    // A copy keeps the parent link, the elements and the offsets.
    Transformation copy(child);
    EXPECT_EQ(copy.GetTag(), 7);
    EXPECT_EQ(copy.GetParent(), &parent);
    ExpectNear(copy.ToMachine(Vec(1, 0, 0)), Vec(4, 8, 0));
    Transformation assigned;
    assigned = child;
    ExpectNear(assigned.ToMachine(Vec(2, 2, 2)), child.ToMachine(Vec(2, 2, 2)));
}

TEST(Transformation, G53IsNeitherOffsetNorMapped)
{
    qvtest::AssertCapture asserts;
    Transformation g53;
    // Tag 0 marks G53, the machine's own coordinates, which must stay free of offset and mapping;
    // both attempts are reported.
    g53.SetTag(0);
    g53.SetOffset(Vec(1, 1, 1));
    EXPECT_TRUE(asserts.Contains("G53 offset modified"));
    g53.SetMapping(true);
    EXPECT_TRUE(asserts.Contains("G53 Surface mapping activated"));
    g53.SetMapping(false);
}

TEST(Transformation, SurfaceCorrectionBetweenMatrixAndOffset)
{
    SurfaceMapping& map = GetSurfaceMapping();
    // An earlier user may have left the global map switched on, so it is turned off before a new
    // grid is set.
    map.Enable(false);
    ASSERT_TRUE(map.SetBoundaries(0, 0, 100, 100, 3, 3));
    for (int ix = 0; ix < 3; ix++)
        for (int iy = 0; iy < 3; iy++)
            map.SetValue(ix, iy, (ix == 1 && iy == 1) ? 2.0 : 0.0);

    Transformation parent;
    parent.SetTag(1);
    parent.SetOffset(Vec(0, 0, -10));
    Transformation t;
    t.SetTag(7);
    t.SetParent(&parent);
    // Enables the global map along with the flag: GetZCorrection returns 2.0 below without a
    // separate call to Enable.
    t.SetMapping(true);
    EXPECT_TRUE(t.IsMappingActive());
    EXPECT_TRUE(parent.IsMappingActive()); // copied into the ancestors
    EXPECT_TRUE(t.DistortsArcs());
    EXPECT_TRUE(t.IsActive());
    EXPECT_NEAR(map.GetZCorrection(50, 50), 2.0, 1e-9);
    // Z is 1 + 2 - 10 = -7, with the correction from the grid's middle point and the offset from
    // the parent. With mapping off it is 1 - 10 = -9.
    ExpectNear(t.ToMachine(Vec(50, 50, 1)), Vec(50, 50, -7));
    ExpectRoundTrip(t, Vec(50, 50, 1));
    ExpectRoundTrip(t, Vec(30, 70, 4));

    t.SetMapping(false);
    EXPECT_FALSE(t.IsMappingActive());
    EXPECT_FALSE(parent.IsMappingActive());
    ExpectNear(t.ToMachine(Vec(50, 50, 1)), Vec(50, 50, -9));
    map.Clear();
}

TEST(Transformation, SaveAndLoadReproduceTheChain)
{
    qvtest::TempDir dir;
    ParaFile file(ParaFile::FindReplace);
    ASSERT_TRUE(file.Create(wxString::FromUTF8((dir / "t.txt").string())));

    Transformation t;
    t.SetTag(2);
    Matrix3 m;
    m.SetEntry(1, 0.25);
    t.SetMatrix(m);
    t.SetRotation(2, 33, Point3(1, 2, 3));
    t.SetRotation(0, 10, Point3(0, 5, 0));
    t.SetScaling(2, 2.5, 2, Point3(4, 5, 6));
    t.SetOffset(Vec(11, 12, 13));
    // Four elements are saved. The matrix stands first, followed by the Z rotation, the X rotation
    // and the scaling.
    t.Save("G55", file);

    wxString v;
    // Matrix entries are numbered as element * 10 + entry, so 10 opens the matrix of element 1. A
    // change to this numbering would make existing files unreadable.
    ASSERT_TRUE(file.GetEntry("G55TransOpMatrix_10", v)); // element 1, entry 0
    ASSERT_TRUE(file.GetEntry("G55TransNumOps", v));
    EXPECT_EQ(v, "4");

    Transformation back;
    back.SetTag(2);
    back.Load("G55", file);
    ASSERT_EQ(back.GetElements().size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        const TransformElement &a = t.GetElements()[i], &b = back.GetElements()[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.axis, b.axis);
        EXPECT_EQ(a.tilt, b.tilt);
        EXPECT_EQ(a.nonUniform, b.nonUniform);
        EXPECT_NEAR(a.factor, b.factor, 1e-7);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(a.centre[k], b.centre[k], 1e-7);
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(a.matrix.GetEntry(k), b.matrix.GetEntry(k), 1e-7);
    }
    ExpectNear(back.GetOwnOffset(), t.GetOwnOffset(), 1e-7);
    ExpectNear(back.GetAppliedOffset(), t.GetAppliedOffset(), 1e-7);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(back.GetForward().GetEntry(k), t.GetForward().GetEntry(k), 1e-7);
    EXPECT_NEAR(back.GetAngleZ(), 33, 1e-7);
    EXPECT_EQ(back.DistortsArcs(), t.DistortsArcs());
    EXPECT_EQ(back.IsTilted(), t.IsTilted());
    EXPECT_NEAR(back.GetScale(), t.GetScale(), 1e-12);
    ExpectNear(back.ToMachine(Vec(1, 2, 3)), t.ToMachine(Vec(1, 2, 3)), 1e-7); // 9 decimals in the file
}

TEST(Transformation, LoadDropsMisplacedUnknownAndSingularElements)
{
    qvtest::TempDir dir;
    ParaFile file(ParaFile::FindReplace);
    ASSERT_TRUE(file.Create(wxString::FromUTF8((dir / "t.txt").string())));
    // The count includes three elements that must be dropped, each for its own reason. Loading has
    // to skip them and go on, so that one bad element does not cost the rotation or the offset.
    file.WriteInt("G56TransNumOps", 4);
    file.WriteIndexedInt("G56TransOpType", 0, 1); // rotation about Z, 90 degrees
    file.WriteIndexedInt("G56TransOpAxis", 0, 2);
    // No angle is written, so the 90 degrees expected from GetAngleZ below must come from this
    // matrix.
    const double rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++)
        file.WriteIndexedDouble("G56TransOpMatrix", k, rot[k]);
    file.WriteIndexedInt("G56TransOpType", 1, 3); // matrix behind the front: dropped
    file.WriteIndexedDouble("G56TransOpMatrix", 10, 5);
    file.WriteIndexedInt("G56TransOpType", 2, 2); // scaling with a zero factor: dropped
    file.WriteIndexedDouble("G56TransOpMatrix", 20, 0);
    file.WriteIndexedInt("G56TransOpType", 3, 7); // unknown kind: dropped
    file.WriteIndexedDouble("G56TransOffs", 0, 9);

    Transformation t;
    t.SetTag(3);
    AxisVector a = Vec(0, 0, 0, 42);
    t.SetOffset(a); // axis 3 is not in the file and stays
    t.Load("G56", file);
    ASSERT_EQ(t.GetElements().size(), 1u);
    EXPECT_EQ(t.GetElements()[0].kind, TransformElement::KindRotation);
    EXPECT_NEAR(t.GetAngleZ(), 90, 1e-9);
    ExpectNear(t.GetOwnOffset(), Vec(9, 0, 0, 42));
    // The rotation takes (1, 0) to (0, 1), and the loaded X offset of 9 gives (9, 1). Axis 3 adds
    // the 42 that was set before loading.
    ExpectNear(t.ToMachine(Vec(1, 0, 0)), Vec(9, 1, 0, 42));

    // An empty file gives an empty transformation.
    Transformation e;
    e.SetRotation(2, 5, Point3());
    // The file holds no G57 entries, and loading must still remove the rotation set before;
    // otherwise old elements would survive.
    e.Load("G57", file);
    EXPECT_FALSE(e.HasElements());
    EXPECT_EQ(e.GetAngleZ(), 0.0);
}

TEST(SurfaceMapping, GridCorrectionAndFadeOut)
{
    SurfaceMapping map;
    // Each direction needs at least two points and a width above zero, or there is no cell to
    // interpolate in. A refused grid leaves the map undefined, so Enable has no effect.
    EXPECT_FALSE(map.SetBoundaries(0, 0, 100, 50, 1, 2)); // one point in X
    EXPECT_FALSE(map.SetBoundaries(0, 0, 0, 50, 2, 2));
    EXPECT_FALSE(map.IsDefined());
    map.Enable(true);
    EXPECT_FALSE(map.IsEnabled()); // nothing defined
    ASSERT_TRUE(map.SetBoundaries(0, 0, 100, 50, 2, 2));
    map.SetValue(0, 0, 1.0);
    map.SetValue(1, 0, 2.0);
    map.SetValue(0, 1, 3.0);
    map.SetValue(1, 1, 4.0);
    map.SetValue(2, 0, 99.0); // outside the grid: ignored
    EXPECT_EQ(map.GetZCorrection(0, 0), 0.0); // still off
    map.Enable(true);
    ASSERT_TRUE(map.IsEnabled());
    const double avg = map.GetAverageZ();
    EXPECT_NEAR(avg, 2.5, 1e-12);
    // Switching on shifts the grid by its average, (1 + 2 + 3 + 4) / 4 = 2.5, so the corners
    // correct by -1.5 and +1.5. The ignored 99 does not enter the average.
    EXPECT_NEAR(map.GetZCorrection(0, 0), 1.0 - avg, 1e-9);
    EXPECT_NEAR(map.GetZCorrection(100, 50), 4.0 - avg, 1e-9);
    map.Enable(true); // no change: the grid is not shifted twice
    EXPECT_NEAR(map.GetZCorrection(0, 0), 1.0 - avg, 1e-9);
    // One whole range outside: nothing; half a range: half the spline value.
    EXPECT_EQ(map.GetZCorrection(-100, 25), 0.0);
    EXPECT_EQ(map.GetZCorrection(-150, 25), 0.0);
    map.Enable(false);
    EXPECT_EQ(map.GetZCorrection(0, 0), 0.0);
}
