#include "config/coordinates.h"

#include <cmath>
#include <limits>

#include "config/linkedlist.h"

// Beyond the int range the result is the nearest end of it, and NaN gives 0
// (a plain cast of either is undefined).
int RoundToInt(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::floor(x + 0.5);
    if (r >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

void FitToLimits(double min, double* value, double max)
{
    if (!(max >= min))
        ReportAssertFailure(__FILE__, __LINE__, "FitToLimits", "min <= max", "FitToLimits min>max");
    if (min > *value)
        *value = min;
    if (*value > max)
        *value = max;
}

void PolarToCartesian(double angle, double radius, double* x, double* y)
{
    const double a = angle * DegToRad;
    *x = radius * std::cos(a);
    *y = radius * std::sin(a);
}

void CartesianToPolar(double x, double y, double* angle, double* radius)
{
    const double r = VectorLength2D(x, y);
    *radius = r;
    if (r == 0.0) {
        *angle = 0.0;
        return;
    }
    double a;
    if (std::fabs(x) > std::fabs(y)) {
        a = std::asin(y / r) * RadToDeg;
        if (x < 0)
            a = 180.0 - a;
        else if (y < 0)
            a = a + 360.0;
        // A point a hair below +X: the sum rounds to 360, the same angle as 0.
        if (a >= 360.0)
            a -= 360.0;
    } else {
        a = std::acos(x / r) * RadToDeg;
        if (y < 0)
            a = 360.0 - a;
    }
    *angle = a;
}

double MmToInch(double length)
{
    return length / MmPerInch;
}

double VectorLength2D(double a, double b)
{
    return std::sqrt(a * a + b * b);
}

double VectorLength3D(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// --- AxisVector -------------------------------------------------------------

void AxisVector::FromPoint3(const Point3& p)
{
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
    for (int i = 3; i < NumAxes; ++i)
        v[i] = 0.0;
}

AxisVector& AxisVector::operator+=(AxisVector o)
{
    for (int i = 0; i < NumAxes; ++i)
        v[i] += o.v[i];
    return *this;
}

AxisVector& AxisVector::operator-=(AxisVector o)
{
    for (int i = 0; i < NumAxes; ++i)
        v[i] -= o.v[i];
    return *this;
}

AxisVector& AxisVector::operator*=(double f)
{
    for (double& e : v)
        e *= f;
    return *this;
}

bool AxisVector::operator==(const AxisVector& o) const
{
    for (int i = 0; i < NumAxes; ++i)
        if (!(v[i] == o.v[i]))
            return false;
    return true;
}

void AxisVector::FitToLimits(const AxisVector& min, const AxisVector& max)
{
    for (int i = 0; i < NumAxes; ++i)
        ::FitToLimits(min.v[i], &v[i], max.v[i]);
}

double AxisVector::Length() const
{
    double s = 0;
    for (double e : v)
        s += e * e;
    return std::sqrt(s);
}

AxisVector operator+(const AxisVector& a, const AxisVector& b)
{
    AxisVector r(a);
    r += b;
    return r;
}

AxisVector operator-(const AxisVector& a, const AxisVector& b)
{
    AxisVector r(a);
    r -= b;
    return r;
}

AxisVector operator*(const AxisVector& a, double f)
{
    AxisVector r(a);
    r *= f;
    return r;
}

// --- AxisSteps --------------------------------------------------------------

AxisSteps& AxisSteps::operator+=(AxisSteps o)
{
    for (int i = 0; i < NumAxes; ++i)
        v[i] += o.v[i];
    return *this;
}

AxisSteps& AxisSteps::operator-=(AxisSteps o)
{
    for (int i = 0; i < NumAxes; ++i)
        v[i] -= o.v[i];
    return *this;
}

bool AxisSteps::operator==(const AxisSteps& o) const
{
    for (int i = 0; i < NumAxes; ++i)
        if (v[i] != o.v[i])
            return false;
    return true;
}

AxisSteps operator+(const AxisSteps& a, const AxisSteps& b)
{
    AxisSteps r(a);
    r += b;
    return r;
}

AxisSteps operator-(const AxisSteps& a, const AxisSteps& b)
{
    AxisSteps r(a);
    r -= b;
    return r;
}

// --- Point3 -----------------------------------------------------------------

void Point3::Add(Point3 o)
{
    x += o.x;
    y += o.y;
    z += o.z;
}

void Point3::Subtract(Point3 o)
{
    x -= o.x;
    y -= o.y;
    z -= o.z;
}

Point3& Point3::operator*=(double f)
{
    x *= f;
    y *= f;
    z *= f;
    return *this;
}

Point3& Point3::operator*=(const Matrix3& m)
{
    const Point3 p = *this;
    x = m.row[0].x * p.x + m.row[0].y * p.y + m.row[0].z * p.z;
    y = m.row[1].x * p.x + m.row[1].y * p.y + m.row[1].z * p.z;
    z = m.row[2].x * p.x + m.row[2].y * p.y + m.row[2].z * p.z;
    return *this;
}

void Point3::FitToLimits(const Point3& min, const Point3& max)
{
    ::FitToLimits(min.x, &x, max.x);
    ::FitToLimits(min.y, &y, max.y);
    ::FitToLimits(min.z, &z, max.z);
}

double Point3::Length() const
{
    return VectorLength3D(x, y, z);
}

Point3 operator+(const Point3& a, const Point3& b)
{
    Point3 r(a);
    r.Add(b);
    return r;
}

Point3 operator-(const Point3& a, const Point3& b)
{
    Point3 r(a);
    r.Subtract(b);
    return r;
}

Point3 operator*(const Point3& p, double f)
{
    Point3 r(p);
    r *= f;
    return r;
}

Point3 operator*(Point3 p, const Matrix3& m)
{
    p *= m;
    return p;
}

// --- Matrix3 ----------------------------------------------------------------

Matrix3::Matrix3(double sx, double sy, double sz)
{
    row[0] = Point3(sx, 0, 0);
    row[1] = Point3(0, sy, 0);
    row[2] = Point3(0, 0, sz);
}

Matrix3 Matrix3::RotationX(double angle)
{
    const double a = angle * DegToRad, c = std::cos(a), s = std::sin(a);
    Matrix3 m;
    m.row[1] = Point3(0, c, -s);
    m.row[2] = Point3(0, s, c);
    return m;
}

Matrix3 Matrix3::RotationY(double angle)
{
    const double a = angle * DegToRad, c = std::cos(a), s = std::sin(a);
    Matrix3 m;
    m.row[0] = Point3(c, 0, s);
    m.row[2] = Point3(-s, 0, c);
    return m;
}

Matrix3 Matrix3::RotationZ(double angle)
{
    const double a = angle * DegToRad, c = std::cos(a), s = std::sin(a);
    Matrix3 m;
    m.row[0] = Point3(c, -s, 0);
    m.row[1] = Point3(s, c, 0);
    return m;
}

Matrix3& Matrix3::operator*=(const Matrix3& m)
{
    const Matrix3 a = *this;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            row[r][c] = a.row[r][0] * m.row[0][c] + a.row[r][1] * m.row[1][c] + a.row[r][2] * m.row[2][c];
    return *this;
}

Matrix3 operator*(Matrix3 a, const Matrix3& b)
{
    a *= b;
    return a;
}

Matrix3 Matrix3::Inverse() const
{
    const double m0 = row[0].x, m1 = row[0].y, m2 = row[0].z;
    const double m3 = row[1].x, m4 = row[1].y, m5 = row[1].z;
    const double m6 = row[2].x, m7 = row[2].y, m8 = row[2].z;
    const double d = m0 * m4 * m8 + m1 * m5 * m6 + m2 * m3 * m7 - m2 * m4 * m6 - m0 * m5 * m7 - m1 * m3 * m8;
    Matrix3 r;
    r.row[0] = Point3((m4 * m8 - m7 * m5) / d, (m7 * m2 - m1 * m8) / d, (m1 * m5 - m4 * m2) / d);
    r.row[1] = Point3((m6 * m5 - m3 * m8) / d, (m0 * m8 - m6 * m2) / d, (m3 * m2 - m0 * m5) / d);
    r.row[2] = Point3((m3 * m7 - m6 * m4) / d, (m6 * m1 - m0 * m7) / d, (m0 * m4 - m3 * m1) / d);
    return r;
}

double Matrix3::GetEntry(int ix) const
{
    if (!(ix >= 0 && ix < 9)) {
        ReportAssertFailure(__FILE__, __LINE__, "GetEntry", "ix >= 0 && ix < 9", "");
        return 0.0;
    }
    return row[ix / 3][ix % 3];
}

void Matrix3::SetEntry(int ix, double v)
{
    if (!(ix >= 0 && ix < 9)) {
        ReportAssertFailure(__FILE__, __LINE__, "SetEntry", "ix >= 0 && ix < 9", "");
        return;
    }
    row[ix / 3][ix % 3] = v;
}

// --- TurnMatrix -------------------------------------------------------------

TurnMatrix::TurnMatrix()
{
    Reset();
}

void TurnMatrix::SetAxis(int a)
{
    axis = a;
    Reset();
}

void TurnMatrix::Reset()
{
    for (double& e : m)
        e = 0.0;
    m[axis == 1 ? 4 : 0] = 1.0;
}

void TurnMatrix::SetAngle(double degrees)
{
    const double a = degrees * DegToRad;
    if (axis == 1) {
        m[0] = std::cos(a);
        m[2] = std::sin(a);
        m[6] = -std::sin(a);
        m[8] = std::cos(a);
    } else {
        const double c = std::cos(-a), s = std::sin(-a);
        m[4] = c;
        m[5] = -s;
        m[7] = s;
        m[8] = c;
    }
}

Point3 TurnMatrix::Apply(Point3 p) const
{
    return Point3(m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                  m[6] * p.x + m[7] * p.y + m[8] * p.z);
}
