// The coordinate transformation chain between workpiece and machine
// coordinates: rotations about X, Y or Z around a centre (G68), a scaling
// around a centre (G51), a general 3x3 matrix (the axis compensation), a
// nine-axis offset (the work offset) and the surface-height correction of
// the surface map.  Transformations chain through a parent link: a machine
// state's own transformation of a work offset has the global one as parent,
// so a program's rotation applies on top of the operator's.
//
// A workpiece point passes this transformation's elements in the order they
// were added, then the parent's, then the surface correction, then the
// offsets; each rotation and scaling keeps its centre fixed.
//
// Tags: -1 none (and the axis compensation), 0 the G53 one, 1..6 the global
// G54..G59 ones, 7..12 a machine state's own ones.
#pragma once
#include <vector>

#include "config/coordinates.h"

class ParaFile;

// The surface-height correction that transformations with mapping switched
// on add to Z (the surface map of the motion layer registers itself here;
// while none is registered, mapping cannot be switched on).  Called from any
// thread that converts coordinates; the correction guards its own data.
class SurfaceCorrection {
public:
    virtual ~SurfaceCorrection() = default;
    // Switches the correction on (only when it can be) or off.
    virtual void Enable(bool on) = 0;
    virtual bool IsEnabled() const = 0;
    // The Z correction at machine (x, y); 0 while switched off.
    virtual double GetZCorrection(double x, double y) const = 0;
};
void SetSurfaceCorrection(SurfaceCorrection* correction);
SurfaceCorrection* GetSurfaceCorrection();

// One step of a transformation.
struct TransformElement {
    enum Kind { KindNone = 0, KindRotation = 1, KindScaling = 2, KindMatrix = 3 };

    int kind = KindNone;
    bool tilt = false;       // a rotation about X or Y (tilts the XY plane)
    bool nonUniform = false; // a scaling whose factors differ
    int axis = 0;            // rotation: 0 about X, 1 about Y, 2 about Z
    double factor = 1.0;     // scaling: mean of the magnitudes of its three factors
    Point3 centre;           // fixed point of the rotation or scaling
    Matrix3 matrix;          // the element's linear map

    // A scaling's flags from its factors: non-uniform when two differ by more
    // than 1 %, their signs included (a mirror of one axis turns arcs the
    // other way, so they cannot stay arcs), and the length factor from their
    // magnitudes (a mirror keeps its lengths).
    void SetScalingFactors(double sx, double sy, double sz);
};

class Transformation {
public:
    Transformation();
    // Copy parent, elements, own offset, matrices and tag, then Update.
    Transformation(const Transformation& other);
    Transformation& operator=(const Transformation& other);
    virtual ~Transformation();

    // Chain and identity.
    void SetParent(Transformation* p);
    Transformation* GetParent() const { return parent; }
    int GetTag() const { return tag; }
    void SetTag(int t) { tag = t; }

    // Elements.  Each operation that changes them recomputes the chain.
    // An element whose matrix has no inverse (a zero scaling factor, a
    // singular matrix, a non-finite value) is refused before it is applied:
    // SetRotation, SetScaling and SetMatrix then throw Error_t with
    // ERR_NUMBER_RANGE and leave the transformation unchanged.
    void SetRotation(int axis, double angle, const Point3& centre);
    void ClearRotation();
    void SetScaling(double sx, double sy, double sz, const Point3& centre);
    void ClearScaling();
    void ClearAll();
    void SetMatrix(const Matrix3& m);
    Matrix3 GetMatrix() const;
    const std::vector<TransformElement>& GetElements() const { return elements; }
    bool HasElements() const { return !elements.empty(); }

    // Offsets.  SetOffset takes the wanted total offset (the parent's
    // included); the tag-0 transformation must not be offset.
    void SetOffset(const AxisVector& v);
    // Own offset plus the parent's total offset (without the translation
    // that the rotation and scaling centres add).
    AxisVector GetTotalOffset() const;
    const AxisVector& GetOwnOffset() const { return ownOffset; }
    // The translation applied after the matrix: the offsets plus what the
    // centres of the chain's rotations and scalings add.
    const AxisVector& GetAppliedOffset() const { return totalOffset; }

    // Switches the surface map on or off; the flag that results is copied
    // into every ancestor.  The tag-0 transformation must not be mapped.
    void SetMapping(bool on);

    bool IsMappingActive() const { return mapping; }
    bool DistortsArcs() const { return distorted || mapping; }
    bool IsActive() const { return active || mapping; }
    bool IsRotated() const { return rotated; }
    bool IsScaled() const { return scaled; }
    bool IsTilted() const { return tilted; }
    // Length factor from workpiece to machine (product of the scalings).
    double GetScale() const { return scale; }
    double GetAngleZ() const { return angleZ; }
    double GetSumAngleZ() const { return sumAngleZ; }
    const Matrix3& GetForward() const { return forward; }
    const Matrix3& GetInverse() const { return inverse; }

    // Conversions of nine-axis positions.
    AxisVector ToMachine(const AxisVector& p) const;
    AxisVector ToWorkpiece(const AxisVector& m) const;
    // A direction in the XY plane (degrees) seen in machine coordinates.
    double MapAngle(double a) const;

    // The keys "TransNumOps", "TransOpType", ... directly after the
    // three-character prefix ("G53".."G59").  Load drops elements that are
    // unknown, a matrix element at an index other than 0 and elements without
    // an inverse (logged).
    void Load(const char* prefix, ParaFile& file);
    void Save(const char* prefix, ParaFile& file) const;

    // Recomputes everything derived, the parent first.
    void Update();

    // True when the matrix has an inverse that is finite.
    static bool IsInvertible(const Matrix3& m);
    static double Determinant(const Matrix3& m);

private:
    Transformation* parent = nullptr;
    std::vector<TransformElement> elements;
    AxisVector totalOffset;
    AxisVector ownOffset;
    Matrix3 forward;
    Matrix3 inverse;
    double scale = 1.0;
    double angleZ = 0.0;
    double sumAngleZ = 0.0;
    bool distorted = false;
    bool rotated = false;
    bool tilted = false;
    bool scaled = false;
    bool mapping = false;
    bool active = false;
    int tag = -1;

    void CopyFrom(const Transformation& other);
    static void RequireInvertible(const Matrix3& m);
};
