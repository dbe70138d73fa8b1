/*
 * Factors a matrix in place with one Householder reflection per column, then solves by replaying
 * those reflections on the right-hand side and substituting backwards. After construction m_qr
 * holds the reflection vectors on and below its diagonal and R strictly above it, while R's own
 * diagonal sits in m_rDiag.
 */
#include "foundation/QRDecomposition.h"

#include <cmath>

namespace Orvex {

QRDecomposition::QRDecomposition(const MatrixDynamic<double>& a)
    : m_qr(a)
    , m_rDiag(static_cast<std::size_t>(a.columns()), 0.0)
    , m_m(a.rows())
    , m_n(a.columns())
{
    if (m_m < m_n)
        return;  // under-determined: the zero diagonal reports "not of full rank"
    MatrixDynamic<double>& qr = m_qr;
    for (int k = 0; k < m_n; ++k) {
        // Norm of column k below the diagonal, accumulated without overflow.
        double nrm = 0.0;
        for (int i = k; i < m_m; ++i) {
            const double v = qr(i, k);
            if (nrm != 0.0) {
                const double q = v / nrm;
                nrm = std::fabs(nrm) * std::sqrt(q * q + 1.0);
            } else {
                nrm = std::fabs(v);
            }
        }
        if (nrm != 0.0) {
            // Giving nrm the pivot's sign makes the scaled pivot non-negative, so adding 1 cannot
            // cancel and the later divisions by qr(k, k) are by at least 1. Column (3, 4) gives
            // nrm 5, vector (1.6, 0.8) and diagonal -5.
            if (qr(k, k) < 0)
                nrm = -nrm;
            for (int i = k; i < m_m; ++i)
                qr(i, k) /= nrm;
            qr(k, k) += 1.0;
            for (int j = k + 1; j < m_n; ++j) {
                double s = 0.0;
                for (int i = k; i < m_m; ++i)
                    s += qr(i, k) * qr(i, j);
                s = -s / qr(k, k);
                for (int i = k; i < m_m; ++i)
                    qr(i, j) += s * qr(i, k);
            }
        }
        m_rDiag[k] = -nrm;
    }
}

bool QRDecomposition::isFullRank() const
{
    for (double d : m_rDiag)
        if (d == 0.0)
            return false;
    return m_m >= m_n;
}

std::vector<double> QRDecomposition::solve(const std::vector<double>& b) const
{
    // The rank test also guards the divisions below: a zero column was never given a reflection
    // vector, so its qr(k, k) is 0.
    if (b.size() != static_cast<std::size_t>(m_m) || !isFullRank())
        return {};
    const MatrixDynamic<double>& qr = m_qr;
    std::vector<double> x = b;
    // x = Q^T b
    for (int k = 0; k < m_n; ++k) {
        double s = 0.0;
        for (int i = k; i < m_m; ++i)
            s += qr(i, k) * x[i];
        s = -s / qr(k, k);
        for (int i = k; i < m_m; ++i)
            x[i] += s * qr(i, k);
    }
    // R x = Q^T b, back substitution
    for (int k = m_n - 1; k >= 0; --k) {
        x[k] /= m_rDiag[k];
        for (int i = 0; i < k; ++i)
            x[i] -= x[k] * qr(i, k);
    }
    // Entries from n on are not part of the solution; they keep what the reflections left of b.
    return x;
}

} // namespace Orvex
