// Value types of the program's arithmetic: nine-axis vectors (doubles and
// motor steps), 3-D points, 3x3 matrices and the preview's rotary-axis
// rotation, with the free geometry helpers.  Angles are in degrees at every
// interface.  All are plain fixed-size values without shared state.
#pragma once
#include <cstdint>

constexpr int NumAxes = 9; // X, Y, Z, A, B, C, U, V, W
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;
constexpr double MmPerInch = 25.4;

// floor(x + 0.5) as int: halves round towards +infinity.
int RoundToInt(double x);
// Clamps *value into [min, max].  min > max is reported through the
// assertion handler and the clamp still runs (a value below min ends at max).
void FitToLimits(double min, double* value, double max);
void PolarToCartesian(double angle, double radius, double* x, double* y);
// Angle in [0, 360) counter-clockwise from +X; radius 0 gives angle 0.
void CartesianToPolar(double x, double y, double* angle, double* radius);
double MmToInch(double length);
double VectorLength2D(double a, double b);
double VectorLength3D(double x, double y, double z);

class Point3;

class AxisVector {
public:
    AxisVector() : v{} {}

    double& operator[](int axis) { return v[axis]; }
    const double& operator[](int axis) const { return v[axis]; }

    // Axes 0..2 from the point, axes 3..8 zero.
    void FromPoint3(const Point3& p);

    AxisVector& operator+=(AxisVector o);
    AxisVector& operator-=(AxisVector o);
    AxisVector& operator*=(double f);
    // True when all nine elements compare equal (a NaN makes them unequal).
    bool operator==(const AxisVector& o) const;
    bool operator!=(const AxisVector& o) const { return !(*this == o); }

    void FitToLimits(const AxisVector& min, const AxisVector& max);
    double Length() const;

private:
    double v[NumAxes];
};

AxisVector operator+(const AxisVector& a, const AxisVector& b);
AxisVector operator-(const AxisVector& a, const AxisVector& b);
AxisVector operator*(const AxisVector& a, double f);

class AxisSteps {
public:
    AxisSteps() : v{} {}

    int32_t& operator[](int axis) { return v[axis]; }
    const int32_t& operator[](int axis) const { return v[axis]; }

    AxisSteps& operator+=(AxisSteps o);
    AxisSteps& operator-=(AxisSteps o);
    bool operator==(const AxisSteps& o) const;
    bool operator!=(const AxisSteps& o) const { return !(*this == o); }

    int32_t* Data() { return v; }
    const int32_t* Data() const { return v; }

private:
    int32_t v[NumAxes];
};

AxisSteps operator+(const AxisSteps& a, const AxisSteps& b);
AxisSteps operator-(const AxisSteps& a, const AxisSteps& b);

class Matrix3;

class Point3 {
public:
    double x = 0, y = 0, z = 0;

    Point3() = default;
    Point3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit Point3(AxisVector a) : x(a[0]), y(a[1]), z(a[2]) {}

    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const double& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    void Add(Point3 o);
    void Subtract(Point3 o);
    Point3& operator*=(double f);
    // Replaces the point by m * point.
    Point3& operator*=(const Matrix3& m);

    void FitToLimits(const Point3& min, const Point3& max);
    double Length() const;
};

Point3 operator+(const Point3& a, const Point3& b);
Point3 operator-(const Point3& a, const Point3& b);
Point3 operator*(const Point3& p, double f);
// m * p, although the point is written first.
Point3 operator*(Point3 p, const Matrix3& m);

// Row-major 3x3 matrix; entry ix = 3 * row + column.  A matrix multiplies a
// column vector.
class Matrix3 {
public:
    Point3 row[3];

    Matrix3() : Matrix3(1.0) {}
    Matrix3(double sx, double sy, double sz);
    explicit Matrix3(double s) : Matrix3(s, s, s) {}

    // Right-handed rotations of a column vector (angle in degrees).
    static Matrix3 RotationX(double angle);
    static Matrix3 RotationY(double angle);
    static Matrix3 RotationZ(double angle);

    // this = this * m
    Matrix3& operator*=(const Matrix3& m);
    // The inverse by cofactors over the determinant; a singular matrix
    // gives infinite or NaN entries (not tested).
    Matrix3 Inverse() const;

    // Index 0..8; outside it the failure is reported and 0 is read / nothing
    // is written.
    double GetEntry(int ix) const;
    void SetEntry(int ix, double v);
};

Matrix3 operator*(Matrix3 a, const Matrix3& b);

// Rotation of the preview about X (axis 0, by the negated angle) or Y (axis
// 1) for a rotary axis.
class TurnMatrix {
public:
    TurnMatrix();
    virtual ~TurnMatrix() = default;

    void SetAxis(int axis);
    // Identity on the axis's own diagonal entry, everything else 0.
    void Reset();
    void SetAngle(double degrees);
    Point3 Apply(Point3 p) const;

    double Entry(int ix) const { return m[ix]; }
    int GetAxis() const { return axis; }

private:
    double m[9];
    int axis = 0;
};
