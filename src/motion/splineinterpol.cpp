/*
 * Solves narrow banded linear systems and uses them to lay a piecewise cubic curve, or straight
 * segments, through given points. The end conditions come first through SetBoundary; SetPoints
 * then checks the points, sets up a tridiagonal system for the quadratic coefficients, solves it
 * with LuSolve and derives the remaining coefficients from the result. On segment i the curve is
 * a*h^3 + b*h^2 + c*h + y, with h measured from x[i]. Evaluate only reads these stored values and
 * uses separate end coefficients outside the points.
 */
#include "motion/splineinterpol.h"

#include <algorithm>

#include "motion/motionassert.h"

BandMatrix::BandMatrix(int dim, int n_u, int n_l) { Resize(dim, n_u, n_l); }

void BandMatrix::Resize(int dim, int n_u, int n_l)
{
    // The checks do not short-circuit, so each bad argument is reported. A refused size leaves
    // both arrays empty, which makes dim() return 0.
    bool ok = QV_CHECK_MSG(dim > 0, "dim>0");
    ok = QV_CHECK_MSG(n_u >= 0, "n_u>=0") && ok;
    ok = QV_CHECK_MSG(n_l >= 0, "n_l>=0") && ok;
    if (!ok) {
        m_upper.clear();
        m_lower.clear();
        return;
    }
    // m_upper[k] holds the diagonal k places above the main one and m_lower[k] the one k places
    // below, both indexed by row.
    m_upper.assign(n_u + 1, std::vector<double>(dim, 0.0));
    m_lower.assign(n_l + 1, std::vector<double>(dim, 0.0));
}

double& BandMatrix::At(int i, int j)
{
    const int k = j - i;
    if (!QV_CHECK_MSG((i >= 0) && (i < dim()) && (j >= 0) && (j < dim()), "index out of range") ||
        !QV_CHECK_MSG((-num_lower() <= k) && (k <= num_upper()), "index outside the band")) {
        // Zeroed on each refused access, so that a value written through an earlier refused
        // reference is not read back.
        m_scratch = 0.0;
        return m_scratch;
    }
    // The main diagonal lives in m_upper[0], which leaves m_lower[0] free for SavedDiag. Entry (2,
    // 1) has k = -1 and is found in m_lower[1][2].
    return k >= 0 ? m_upper[k][i] : m_lower[-k][i];
}

double BandMatrix::At(int i, int j) const
{
    const int k = j - i;
    if (!QV_CHECK_MSG((i >= 0) && (i < dim()) && (j >= 0) && (j < dim()), "index out of range") ||
        !QV_CHECK_MSG((-num_lower() <= k) && (k <= num_upper()), "index outside the band"))
        return 0.0;
    return k >= 0 ? m_upper[k][i] : m_lower[-k][i];
}

double& BandMatrix::SavedDiag(int i)
{
    if (!QV_CHECK_MSG((i >= 0) && (i < dim()), "index out of range")) {
        m_scratch = 0.0;
        return m_scratch;
    }
    return m_lower[0][i];
}

double BandMatrix::SavedDiag(int i) const
{
    if (!QV_CHECK_MSG((i >= 0) && (i < dim()), "index out of range"))
        return 0.0;
    return m_lower[0][i];
}

bool BandMatrix::LuDecompose()
{
    const int n = dim(), u = num_upper(), l = num_lower();
    // Row scaling: every diagonal entry becomes 1.
    for (int i = 0; i < n; i++) {
        if (!QV_CHECK_MSG(At(i, i) != 0.0, "zero diagonal entry"))
            return false;
        // Kept because LSolve has to scale the right-hand side by the same factor, which the
        // scaled row no longer shows.
        SavedDiag(i) = 1.0 / At(i, i);
        const int j_min = std::max(0, i - l);
        const int j_max = std::min(n - 1, i + u);
        for (int j = j_min; j <= j_max; j++)
            At(i, j) *= SavedDiag(i);
        // Written exactly, since the product with a rounded reciprocal can miss 1 slightly.
        At(i, i) = 1.0;
    }
    // Gaussian elimination; the L factor replaces the eliminated entries.
    for (int k = 0; k < n; k++) {
        const int i_max = std::min(n - 1, k + l);
        for (int i = k + 1; i <= i_max; i++) {
            if (!QV_CHECK_MSG(At(k, k) != 0.0, "zero pivot"))
                return false;
            // For rows (2, 1) and (1, 2), scaling gives (1, 0.5) and (0.5, 1). Here x is -0.5, the
            // stored multiplier is 0.5 and the lower diagonal entry becomes 1 - 0.25 = 0.75.
            const double x = -At(i, k) / At(k, k);
            At(i, k) = -x;
            // Row k ends at column k + u and row i lies below it, so the updates stay inside the
            // band of row i and need no extra storage.
            const int j_max = std::min(n - 1, k + u);
            for (int j = k + 1; j <= j_max; j++)
                At(i, j) += x * At(k, j);
        }
    }
    return true;
}

std::vector<double> BandMatrix::LSolve(const std::vector<double>& b) const
{
    if (!QV_CHECK_MSG(dim() == static_cast<int>(b.size()), "size mismatch"))
        return {};
    const int n = dim(), l = num_lower();
    std::vector<double> x(n);
    for (int i = 0; i < n; i++) {
        double sum = 0.0;
        for (int j = std::max(0, i - l); j < i; j++)
            sum += At(i, j) * x[j];
        // Forward substitution. The diagonal of L is 1 and is not stored, so nothing is divided
        // here.
        x[i] = b[i] * SavedDiag(i) - sum;
    }
    return x;
}

std::vector<double> BandMatrix::RSolve(const std::vector<double>& b) const
{
    if (!QV_CHECK_MSG(dim() == static_cast<int>(b.size()), "size mismatch"))
        return {};
    const int n = dim(), u = num_upper();
    std::vector<double> x(n);
    // Backward substitution runs from the last row up, because each row needs the unknowns to its
    // right.
    for (int i = n - 1; i >= 0; i--) {
        double sum = 0.0;
        const int j_max = std::min(n - 1, i + u);
        for (int j = i + 1; j <= j_max; j++)
            sum += At(i, j) * x[j];
        x[i] = (b[i] - sum) / At(i, i);
    }
    return x;
}

std::vector<double> BandMatrix::LuSolve(const std::vector<double>& b, bool decomposed)
{
    if (!QV_CHECK_MSG(dim() == static_cast<int>(b.size()), "size mismatch"))
        return {};
    // The decomposition overwrites the matrix with its factors, so another solve with the same
    // matrix must pass decomposed = true.
    if (!decomposed && !LuDecompose())
        return {};
    return RSolve(LSolve(b));
}

void SplineInterpol::SetBoundary(int leftKind, double leftValue, int rightKind, double rightValue,
                                 bool linearEnds)
{
    // A refused SetPoints empties m_x, so the boundary can be set again after it. The kinds are
    // checked in SetPoints, not here.
    if (!QV_CHECK_MSG(m_x.size() == 0, "boundary set after the points"))
        return;
    m_leftKind = leftKind;
    m_leftValue = leftValue;
    m_rightKind = rightKind;
    m_rightValue = rightValue;
    m_linearEnds = linearEnds;
}

void SplineInterpol::MakeLinear(int n)
{
    // Reads m_x and m_y, so these must be stored first. The last point has no segment; SetPoints
    // fills in its coefficients.
    for (int i = 0; i < n - 1; i++) {
        m_a[i] = m_b[i] = 0.0;
        m_c[i] = (m_y[i + 1] - m_y[i]) / (m_x[i + 1] - m_x[i]);
    }
}

bool SplineInterpol::SetPoints(const std::vector<double>& x, const std::vector<double>& y,
                               bool cubic)
{
    bool ok = QV_CHECK_MSG(x.size() == y.size(), "x and y differ in size");
    ok = ok && QV_CHECK_MSG(x.size() >= 2, "fewer than two points");
    // The loop stops at the first failure, and unequal sizes or too few points keep it from
    // starting. A NaN in x fails the comparison and is refused too.
    for (size_t i = 0; ok && i + 1 < x.size(); i++)
        ok = QV_CHECK_MSG(x[i] < x[i + 1], "x not strictly increasing");
    bool kindsOk = QV_CHECK_MSG(m_leftKind == FirstDeriv || m_leftKind == SecondDeriv,
                                "unknown left boundary kind");
    kindsOk = QV_CHECK_MSG(m_rightKind == FirstDeriv || m_rightKind == SecondDeriv,
                           "unknown right boundary kind") && kindsOk;
    // An unknown boundary kind is reported in either mode but refuses the points only for a cubic
    // spline, since straight segments do not use it.
    if (!ok || (cubic && !kindsOk)) {
        m_x.clear();
        m_y.clear();
        m_a.clear();
        m_b.clear();
        m_c.clear();
        m_b0 = m_c0 = 0.0;
        return false;
    }

    m_x = x;
    m_y = y;
    const int n = static_cast<int>(x.size());
    m_a.assign(n, 0.0);
    m_b.assign(n, 0.0);
    m_c.assign(n, 0.0);

    if (cubic) {
        BandMatrix A(n, 1, 1);
        std::vector<double> r(n, 0.0);
        // Each inner row demands equal slopes on both sides of point i. For (0,0), (1,1), (2,0)
        // the row is 1/3, 4/3, 1/3 with r = -2; with zero second derivatives at the ends, b[1]
        // becomes -1.5. The diagonal outweighs its neighbours, which suits a solver without
        // pivoting.
        for (int i = 1; i < n - 1; i++) {
            A.At(i, i - 1) = (x[i] - x[i - 1]) / 3.0;
            A.At(i, i) = 2.0 * (x[i + 1] - x[i - 1]) / 3.0;
            A.At(i, i + 1) = (x[i + 1] - x[i]) / 3.0;
            r[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        }
        // The second derivative at a point is 2*b, hence the 2 on the diagonal.
        if (m_leftKind == SecondDeriv) {
            A.At(0, 0) = 2.0;
            A.At(0, 1) = 0.0;
            r[0] = m_leftValue;
        } else {
            // The prescribed slope is c[0]; putting it into the formula for m_c below and
            // multiplying by 3 gives this row.
            A.At(0, 0) = 2.0 * (x[1] - x[0]);
            A.At(0, 1) = x[1] - x[0];
            r[0] = 3.0 * ((y[1] - y[0]) / (x[1] - x[0]) - m_leftValue);
        }
        if (m_rightKind == SecondDeriv) {
            A.At(n - 1, n - 1) = 2.0;
            A.At(n - 1, n - 2) = 0.0;
            r[n - 1] = m_rightValue;
        } else {
            A.At(n - 1, n - 1) = 2.0 * (x[n - 1] - x[n - 2]);
            A.At(n - 1, n - 2) = x[n - 1] - x[n - 2];
            r[n - 1] = 3.0 * (m_rightValue - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
        }
        std::vector<double> b = A.LuSolve(r, false);
        if (static_cast<int>(b.size()) == n) {
            m_b = b;
            for (int i = 0; i < n - 1; i++) {
                const double h = x[i + 1] - x[i];
                // In the example above, a[0] = -1.5 / 3 = -0.5 and c[0] = 1 + 1.5 / 3 = 1.5, so
                // the segment reaches -0.5 + 1.5 = 1 at h = 1.
                m_a[i] = (m_b[i + 1] - m_b[i]) / 3.0 / h;
                m_c[i] = (y[i + 1] - y[i]) / h - (2.0 * m_b[i] + m_b[i + 1]) * h / 3.0;
            }
        } else {
            m_b.assign(n, 0.0);
            MakeLinear(n);
        }
    } else {
        MakeLinear(n);
    }

    m_b0 = m_linearEnds ? 0.0 : m_b[0];
    m_c0 = m_c[0];
    const double h = x[n - 1] - x[n - 2];
    m_a[n - 1] = 0.0;
    // Slope of the last segment at its right end, so that the curve continues past the last point
    // without a kink.
    m_c[n - 1] = 3.0 * m_a[n - 2] * h * h + 2.0 * m_b[n - 2] * h + m_c[n - 2];
    if (m_linearEnds)
        m_b[n - 1] = 0.0;
    return true;
}

double SplineInterpol::Evaluate(double x) const
{
    const int n = static_cast<int>(m_x.size());
    if (n == 0)
        return 0.0;
    // Index of the first point not less than x, minus one.
    const auto it = std::lower_bound(m_x.begin(), m_x.end(), x);
    // A point itself belongs to the segment on its left: for x = 1 in {0, 1, 2} the index is 0 and
    // h is 1. The lower limit 0 covers values up to and including the first point.
    const int i = std::max(static_cast<int>(it - m_x.begin()) - 1, 0);
    const double h = x - m_x[i];
    if (x < m_x[0])
        return (m_b0 * h + m_c0) * h + m_y[0];
    if (x > m_x[n - 1])
        return (m_b[n - 1] * h + m_c[n - 1]) * h + m_y[n - 1];
    return ((m_a[i] * h + m_b[i]) * h + m_c[i]) * h + m_y[i];
}
