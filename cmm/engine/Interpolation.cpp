/*
 * Blends the entries around a 16-bit input in curves and grids, and runs curves backwards. A grid
 * is a flat array of words with the last input moving fastest; setInterpParams turns its shape
 * into strides, from which the grid routines take their offsets. gridRoutineFor picks a routine by
 * input count, and counts above three are reduced to the three-input case by recursion.
 * setInterpParams has to run before a routine is used, and again when the grid changes shape.
 */
#include "cmm/engine/Interpolation.h"

#include "cmm/engine/CmmLog.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Orvex::CMM {

// Strides count words, from the last input to the first: 33 points, 3 inputs and 3 outputs give 3,
// 99 and 3267, so the first input steps by opta[2].
void setInterpParams(sInterpParams &p, int samples, int inputs, int outputs, bool tetrahedral)
{
    p.samples = samples;
    p.nInputs = inputs;
    p.nOutputs = outputs;
    p.domain = samples > 0 ? samples - 1 : 0;
    // strides only for the axes the grid has: the unused ones would overflow for large grids
    std::fill(std::begin(p.opta), std::end(p.opta), 0);
    p.opta[0] = outputs;
    for (int i = 1; i < std::min(inputs, 8); ++i)
        p.opta[i] = p.opta[i - 1] * samples;
    p.tetrahedral = tetrahedral;
}

// Bisects for the word whose curve value is y, in a variable one above the word: 1 stands for word
// 0 and 0x10000 for 0xFFFF. The halving takes the curve to be ascending.
quint16 reverseCurveValue16(int d, quint16 y, const quint16 *E)
{
    if (d <= 0)
        return y;
    // z is the first non-zero entry when the curve begins with zeros, p the number of entries at
    // 0xFFFF at its end. On such plateaus many words share one value, so they narrow the search.
    int z = 0;
    if (E[0] != 0) {
        if (y == 0)
            return 0;
    } else {
        z = d;
        for (int i = 1; i <= d; ++i)
            if (E[i] != 0) {
                z = i;
                break;
            }
    }
    int p = 0;
    if (E[d] == 0xFFFF)
        for (int i = d; i >= 0 && E[i] == 0xFFFF; --i)
            ++p;

    int low = 1, high = 0x10000, x = 1;
    bool search = true;
    if (z > 1 || p > 1) {
        if (y == 0)
            return 0;
        if (z > 1)
            low = (z * 0xFFFF - 0xFFFF) / d - 1;
        if (p > 1)
            high = int(qint64(d - p) * 0xFFFF / d + 1);
        if (low >= high)
            search = false;
    }
    if (search) {
        x = low;
        while (low < high) {
            x = (low + high) / 2;
            const int v = (x - 1 >= 0xFFFF) ? E[d] : curveValue16(d, quint16(x - 1), E);
            if (v == y)
                return quint16(x - 1);
            if (y < v)
                high = x - 1;
            else
                low = x + 1;
        }
        if (x < 1)
            x = 1;
    }
    // A steep segment steps over values: nodes 0, 1000 and 65535 climb about 1.97 per word in the
    // second half. When no tested word gave y, the line through the two nodes around the last one
    // is solved for y.
    const float c = float(x - 1) / 65535.0f * float(d);
    const int c0 = int(std::floor(c)), c1 = int(std::ceil(c));
    if (c0 == c1 || c1 > d)
        return quint16(std::min(x, 0xFFFF));
    const float x0 = c0 * 65535.0f / d, x1 = c1 * 65535.0f / d;
    const float a = (float(E[c1]) - float(E[c0])) / (x1 - x0);
    if (std::fabs(a) < 0.01f)
        return quint16(std::min(x, 0xFFFF));
    const float f = (float(y) - (float(E[c0]) - a * x0)) / a;
    const long r = std::lround(f);
    return quint16(r < 0 ? 0 : (r > 0xFFFF ? 0xFFFF : r));
}

void gridLinear1(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid)
{
    const quint32 f = toFixedDomain(quint32(in[0]) * quint32(p.domain));
    const int k0 = int(f >> 16), r = int(f & 0xFFFF);
    const int K0 = p.opta[0] * k0;
    // 0xFFFF lands exactly on the last node with no rest; a step on from there would read past the
    // grid.
    const int K1 = in[0] == 0xFFFF ? K0 : K0 + p.opta[0];
    for (int i = 0; i < p.nOutputs; ++i)
        out[i] = quint16(lerp16(grid[K0 + i], grid[K1 + i], r));
}

namespace {
struct sCell3 {
    int X0, X1, Y0, Y1, Z0, Z1, rx, ry, rz;
};

// Word 0x8000 on 33 points: 32768 * 32 becomes 1048592 in 16.16, which is cell 16 with rest 16 of
// 65536. The offsets already include the stride.
inline sCell3 cell3(const sInterpParams &p, const quint16 *in)
{
    sCell3 c;
    const quint32 fx = toFixedDomain(quint32(in[0]) * quint32(p.domain));
    const quint32 fy = toFixedDomain(quint32(in[1]) * quint32(p.domain));
    const quint32 fz = toFixedDomain(quint32(in[2]) * quint32(p.domain));
    c.rx = int(fx & 0xFFFF);
    c.ry = int(fy & 0xFFFF);
    c.rz = int(fz & 0xFFFF);
    c.X0 = p.opta[2] * int(fx >> 16);
    c.Y0 = p.opta[1] * int(fy >> 16);
    c.Z0 = p.opta[0] * int(fz >> 16);
    c.X1 = c.X0 + (in[0] == 0xFFFF ? 0 : p.opta[2]);
    c.Y1 = c.Y0 + (in[1] == 0xFFFF ? 0 : p.opta[1]);
    c.Z1 = c.Z0 + (in[2] == 0xFFFF ? 0 : p.opta[0]);
    return c;
}

// The order of the rests selects one of six paths from base to the far corner, one axis at a time;
// c1, c2 and c3 are the steps along the first, second and third input on it. Equal rests give the
// same sum on either neighbouring path, so the order of the tests does not matter.
inline void tetra3(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid)
{
    const sCell3 c = cell3(p, in);
    const int rx = c.rx, ry = c.ry, rz = c.rz;
    const int nOut = p.nOutputs;
    // Pick the tetrahedron once; the per-output loop only reads four nodes.
    int a1, b1, a2, b2, a3, b3; // cN = D(aN) - D(bN)
    const int X0 = c.X0, X1 = c.X1, Y0 = c.Y0, Y1 = c.Y1, Z0 = c.Z0, Z1 = c.Z1;
    const int base = X0 + Y0 + Z0;
    if (rx >= ry && ry >= rz) {
        a1 = X1 + Y0 + Z0; b1 = base;
        a2 = X1 + Y1 + Z0; b2 = X1 + Y0 + Z0;
        a3 = X1 + Y1 + Z1; b3 = X1 + Y1 + Z0;
    } else if (rx >= rz && rz >= ry) {
        a1 = X1 + Y0 + Z0; b1 = base;
        a2 = X1 + Y1 + Z1; b2 = X1 + Y0 + Z1;
        a3 = X1 + Y0 + Z1; b3 = X1 + Y0 + Z0;
    } else if (rz >= rx && rx >= ry) {
        a1 = X1 + Y0 + Z1; b1 = X0 + Y0 + Z1;
        a2 = X1 + Y1 + Z1; b2 = X1 + Y0 + Z1;
        a3 = X0 + Y0 + Z1; b3 = base;
    } else if (ry >= rx && rx >= rz) {
        a1 = X1 + Y1 + Z0; b1 = X0 + Y1 + Z0;
        a2 = X0 + Y1 + Z0; b2 = base;
        a3 = X1 + Y1 + Z1; b3 = X1 + Y1 + Z0;
    } else if (ry >= rz && rz >= rx) {
        a1 = X1 + Y1 + Z1; b1 = X0 + Y1 + Z1;
        a2 = X0 + Y1 + Z0; b2 = base;
        a3 = X0 + Y1 + Z1; b3 = X0 + Y1 + Z0;
    } else {
        a1 = X1 + Y1 + Z1; b1 = X0 + Y1 + Z1;
        a2 = X0 + Y1 + Z1; b2 = X0 + Y0 + Z1;
        a3 = X0 + Y0 + Z1; b3 = base;
    }
    for (int i = 0; i < nOut; ++i) {
        const int c0 = grid[base + i];
        const int c1 = int(grid[a1 + i]) - int(grid[b1 + i]);
        const int c2 = int(grid[a2 + i]) - int(grid[b2 + i]);
        const int c3 = int(grid[a3 + i]) - int(grid[b3 + i]);
        const qint64 rest = qint64(c1) * rx + qint64(c2) * ry + qint64(c3) * rz;
        out[i] = quint16(c0 + int((rest + 0x7FFF) / 0xFFFF));
    }
}

// Splits off the first remaining input: the slices on both sides are evaluated with one input
// fewer, then blended. Each input above three doubles the work, so 8 inputs take 32 tetrahedra. A
// and B limit the outputs to 16.
void gridNested(const sInterpParams &p, int n, const quint16 *in, quint16 *out, const quint16 *grid)
{
    if (n == 3) {
        tetra3(p, in, out, grid);
        return;
    }
    const quint32 f = toFixedDomain(quint32(in[0]) * quint32(p.domain));
    const int k0 = int(f >> 16), rk = int(f & 0xFFFF);
    const int K0 = p.opta[n - 1] * k0;
    const int K1 = in[0] == 0xFFFF ? K0 : K0 + p.opta[n - 1];
    quint16 A[16], B[16];
    gridNested(p, n - 1, in + 1, A, grid + K0);
    gridNested(p, n - 1, in + 1, B, grid + K1);
    for (int i = 0; i < p.nOutputs; ++i)
        out[i] = quint16(lerp16(A[i], B[i], rk));
}

template <int N>
void gridN(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid)
{
    gridNested(p, N, in, out, grid);
}
} // namespace

void gridTetrahedral3(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid)
{
    tetra3(p, in, out, grid);
}

// Four blends along the first input, two along the second and one along the third, each rounded to
// a word.
void gridTrilinear3(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid)
{
    const sCell3 c = cell3(p, in);
    for (int i = 0; i < p.nOutputs; ++i) {
        auto D = [&](int x, int y, int z) { return int(grid[x + y + z + i]); };
        const int d00 = lerp16(D(c.X0, c.Y0, c.Z0), D(c.X1, c.Y0, c.Z0), c.rx) & 0xFFFF;
        const int d01 = lerp16(D(c.X0, c.Y0, c.Z1), D(c.X1, c.Y0, c.Z1), c.rx) & 0xFFFF;
        const int d10 = lerp16(D(c.X0, c.Y1, c.Z0), D(c.X1, c.Y1, c.Z0), c.rx) & 0xFFFF;
        const int d11 = lerp16(D(c.X0, c.Y1, c.Z1), D(c.X1, c.Y1, c.Z1), c.rx) & 0xFFFF;
        const int e0 = lerp16(d00, d10, c.ry) & 0xFFFF;
        const int e1 = lerp16(d01, d11, c.ry) & 0xFFFF;
        out[i] = quint16(lerp16(e0, e1, c.rz));
    }
}

// Two inputs, or more than eight, have no routine. The flag matters for three inputs alone; above
// that the innermost three axes are tetrahedral either way.
GridRoutine gridRoutineFor(int inputs, bool tetrahedral)
{
    switch (inputs) {
    case 1: return gridLinear1;
    case 3: return tetrahedral ? gridTetrahedral3 : gridTrilinear3;
    case 4: return gridN<4>;
    case 5: return gridN<5>;
    case 6: return gridN<6>;
    case 7: return gridN<7>;
    case 8: return gridN<8>;
    default:
        CMM_WARN() << QStringLiteral("Unsupported restoration (%1 channels)").arg(inputs);
        return nullptr;
    }
}

// A word hits a node if word * domain / 65535 is whole. With 18 points the nodes sit at multiples
// of 3855, so 7710 is node 2; with 33 points no words but 0 and 0xFFFF hit one.
int patchNodeIndex(const sInterpParams &p, const quint16 *w, int k)
{
    const float s = float(p.domain) * (1.0f / 65535.0f);
    int c[4] = {};
    const int used = k == 1 ? 1 : (k == 3 ? 3 : (k == 4 ? 4 : 0));
    if (!used) {
        CMM_CRIT() << "(internal) " << k << " Channels are not supported on PatchLUT";
        return -1;
    }
    for (int j = 0; j < used; ++j) {
        const float pj = float(w[j]) * s;
        c[j] = int(pj);
        if (pj != float(c[j]))
            return -1;
    }
    switch (k) {
    case 1: return c[0] * p.opta[0];
    case 3: return c[0] * p.opta[2] + c[1] * p.opta[1] + c[2] * p.opta[0];
    default: return c[0] * p.opta[3] + c[1] * p.opta[2] + c[2] * p.opta[1] + c[3] * p.opta[0];
    }
}

} // namespace Orvex::CMM
