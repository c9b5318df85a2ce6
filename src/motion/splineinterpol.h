// One-dimensional interpolating spline through measured points, solved with a
// small band-matrix LU solver (no pivoting).  The lead-screw mapping builds
// one from drive positions to measured positions and samples it into tables.
//
// Violated preconditions are reported through the assertion handler and never
// end the program: a refused point set leaves the spline empty (it then
// evaluates to 0), a zero pivot makes the spline fall back to straight
// segments between the points.
#pragma once
#include <vector>

class BandMatrix {
public:
    BandMatrix() = default;
    BandMatrix(int dim, int n_u, int n_l);

    void Resize(int dim, int n_u, int n_l);
    int dim() const { return m_upper.empty() ? 0 : static_cast<int>(m_upper[0].size()); }
    int num_upper() const { return static_cast<int>(m_upper.size()) - 1; }
    int num_lower() const { return static_cast<int>(m_lower.size()) - 1; }

    // Entry (i, j); k = j - i must lie inside the band.  An index outside the
    // matrix or the band is reported and addresses a scratch cell.
    double& At(int i, int j);
    double At(int i, int j) const;
    // Reciprocal of row i's diagonal before the decomposition.
    double& SavedDiag(int i);
    double SavedDiag(int i) const;

    // In-place LU decomposition with row scaling.  False (reported) on a zero
    // diagonal or pivot; the matrix is then unusable.
    bool LuDecompose();
    std::vector<double> LSolve(const std::vector<double>& b) const;
    std::vector<double> RSolve(const std::vector<double>& b) const;
    // Decomposes unless `decomposed`, then solves.  An empty vector when the
    // sizes differ or the decomposition fails.
    std::vector<double> LuSolve(const std::vector<double>& b, bool decomposed = false);

private:
    std::vector<std::vector<double>> m_upper;
    std::vector<std::vector<double>> m_lower;
    double m_scratch = 0.0;
};

class SplineInterpol {
public:
    enum BoundaryKind { FirstDeriv = 1, SecondDeriv = 2 };

    SplineInterpol() = default;

    // Only before the first SetPoints.
    void SetBoundary(int leftKind, double leftValue, int rightKind, double rightValue,
                     bool linearEnds = false);
    // x strictly increasing, at least two points, sizes equal.  cubic false
    // gives straight segments.  May be called again with new points.
    // False (reported) when the points are refused.
    bool SetPoints(const std::vector<double>& x, const std::vector<double>& y, bool cubic = true);
    double Evaluate(double x) const;

    int NumPoints() const { return static_cast<int>(m_x.size()); }

private:
    std::vector<double> m_x, m_y;
    std::vector<double> m_a, m_b, m_c;
    double m_b0 = 0.0, m_c0 = 0.0;
    int m_leftKind = SecondDeriv, m_rightKind = SecondDeriv;
    double m_leftValue = 0.0, m_rightValue = 0.0;
    bool m_linearEnds = false;

    void MakeLinear(int n);
};
