#pragma once

#include "foundation/MatrixDynamic.h"

#include <vector>

// Householder QR factorisation of an m x n matrix (m >= n) with a least-squares solver.
// A matrix with fewer rows than columns is taken as not of full rank. Immutable after
// construction, so solve() may run on several threads at once.

namespace Orvex {

class QRDecomposition
{
public:
    explicit QRDecomposition(const MatrixDynamic<double>& a);

    // False when a diagonal element of R is exactly 0.
    bool isFullRank() const;
    // x (m elements) whose first n entries minimise |A x - b|; empty when b has not m elements
    // or the matrix is not of full rank.
    std::vector<double> solve(const std::vector<double>& b) const;

    int m() const { return m_m; }
    int n() const { return m_n; }

private:
    MatrixDynamic<double> m_qr;
    std::vector<double> m_rDiag;
    int m_m;
    int m_n;
};

} // namespace Orvex
