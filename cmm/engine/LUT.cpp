/*
 * Runs a pixel through a fixed chain of stages: matrix, curves, matrix, curves, grid, curves,
 * matrix, curves. Bits in flags say which stages are present; allocGrid, setCurves and setMatrix
 * change a stage together with its bit and then call chooseRoutines, which stores the simplest
 * fitting routine in eval. A null eval marks a table that cannot be evaluated. allocGrid sets the
 * channel counts that setCurves relies on, so it has to come first. sample refills the grid node
 * by node, and EvalReverse searches the inputs for a wanted output.
 */
#include "cmm/engine/LUT.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Colorimetry.h"

#include <cmath>
#include <utility>

namespace Orvex::CMM {

namespace {
constexpr qint32 kIdentityFixed[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};

// Stretches 0..0xFFFF to 0..0x10000 so that full scale is exactly 1.0: words from 0x8000 up gain
// 1, lower ones stay.
inline int toFix(int w) { return w + (w + 0x7FFF) / 0xFFFF; }
// Takes the stretch back, 0x10000 to 0xFFFF, then limits what a matrix pushed out of range.
inline quint16 fromFixClamped(qint64 x)
{
    const qint64 v = x - ((x + 0x7FFF) >> 16);
    return quint16(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

// All three words are read before one is written, as each row needs them all. greyFix first lowers
// the second and third by 128, stopping at 0. The offset is added after the shift, on the scale
// where 0x10000 is full range.
inline void applyMatrix(const qint32 *m, const qint32 *off, quint16 *w, bool greyFix)
{
    int a = w[0], b = w[1], c = w[2];
    if (greyFix) {
        b = std::max(0, b - 128);
        c = std::max(0, c - 128);
    }
    const qint64 v0 = toFix(a), v1 = toFix(b), v2 = toFix(c);
    for (int r = 0; r < 3; ++r) {
        qint64 s = ((m[r * 3] * v0 + m[r * 3 + 1] * v1 + m[r * 3 + 2] * v2) + 0x8000) >> 16;
        if (off)
            s += off[r];
        w[r] = fromFixClamped(s);
    }
}

// One domain serves the whole set, so each table needs domain + 1 entries; setCurves resamples to
// keep that.
inline void applyCurves(const sCurveSet &set, quint16 *w, int n)
{
    for (int i = 0; i < n; ++i)
        w[i] = curveValue16(set.domain, w[i], set.curves[size_t(i)].table.data());
}

// Surplus inputs are dropped and surplus outputs get 0.
void evalCopy(const cLUT &lut, const quint16 *in, quint16 *out)
{
    const int n = lut.nInputs, m = lut.nOutputs;
    if (n == 1 && m >= 3) {
        out[0] = in[0];
        for (int i = 1; i < m; ++i)
            out[i] = 0;
        return;
    }
    const int k = std::min(n, m);
    for (int i = 0; i < k; ++i)
        out[i] = in[i];
    for (int i = k; i < m; ++i)
        out[i] = 0;
}

void evalGrid(const cLUT &lut, const quint16 *in, quint16 *out)
{
    lut.interp(lut.gridParams, in, out, lut.grid.data());
}

void evalCurvesGrid(const cLUT &lut, const quint16 *in, quint16 *out)
{
    quint16 w[16];
    for (int i = 0; i < lut.nInputs; ++i)
        w[i] = curveValue16(lut.inCurves.domain, in[i], lut.inCurves.curves[size_t(i)].table.data());
    lut.interp(lut.gridParams, w, out, lut.grid.data());
}

// The order serves both table directions: besides the input and output curves, a table towards the
// connection space uses the stages after the grid, its reverse those before it. Work happens in w
// and o, so out may be the same buffer as in.
void evalGeneral(const cLUT &lut, const quint16 *in, quint16 *out)
{
    const int n = lut.nInputs, m = lut.nOutputs;
    quint16 w[16];
    for (int i = 0; i < n; ++i)
        w[i] = in[i];
    const quint32 f = lut.flags;
    // The incoming Lab is in the version 2 encoding: 0xFF00 becomes 0xFFFF and 0x8000 becomes
    // 0x8080. Higher words are cut to 0xFF00 first, because the result would not fit a word.
    if (f & cLUT::InputLabV4)
        for (int i = 0; i < 3 && i < n; ++i)
            w[i] = quint16((std::min<int>(w[i], 0xFF00) * 257 + 128) >> 8);
    if ((f & cLUT::HasMatrix1) && n >= 3)
        applyMatrix(lut.matrix1, nullptr, w, lut.greyFix != 0);
    if (f & cLUT::HasInputCurves)
        applyCurves(lut.inCurves, w, n);
    if ((f & cLUT::HasMatrix2) && n >= 3)
        applyMatrix(lut.matrix2, lut.offset2, w, false);
    if (f & cLUT::HasCurves3)
        applyCurves(lut.curves3, w, n);
    quint16 o[16];
    if ((f & cLUT::HasGrid) && lut.interp) {
        lut.interp(lut.gridParams, w, o, lut.grid.data());
    } else {
        const int k = std::min(n, m);
        for (int i = 0; i < k; ++i)
            o[i] = w[i];
        for (int i = k; i < m; ++i)
            o[i] = 0;
    }
    if (f & cLUT::HasCurves4)
        applyCurves(lut.curves4, o, m);
    if ((f & cLUT::HasMatrix3) && m >= 3)
        applyMatrix(lut.matrix3, lut.offset3, o, false);
    if (f & cLUT::HasOutputCurves)
        applyCurves(lut.outCurves, o, m);
    for (int i = 0; i < m; ++i)
        out[i] = o[i];
    // The way back: 0xFFFF becomes 0xFF00 and 0x8080 becomes 0x8000.
    if (f & cLUT::OutputLabV4)
        for (int i = 0; i < 3 && i < m; ++i)
            out[i] = quint16((out[i] * 256 + 128) / 257);
}

void resetSet(sCurveSet &s)
{
    s.entries = 0;
    s.domain = 0;
    for (auto &c : s.curves)
        c = sToneCurve();
}
} // namespace

cLUT::cLUT()
{
    std::copy(kIdentityFixed, kIdentityFixed + 9, matrix1);
    std::copy(kIdentityFixed, kIdentityFixed + 9, matrix2);
    std::copy(kIdentityFixed, kIdentityFixed + 9, matrix3);
}

cLUT::cLUT(int gridPoints, int inputs, int outputs, bool tetrahedral) : cLUT()
{
    // Set before allocGrid, which picks the grid routine from it.
    gridParams.tetrahedral = tetrahedral;
    allocGrid(gridPoints, inputs, outputs);
}

void cLUT::swap(cLUT &o) noexcept
{
    std::swap(flags, o.flags);
    std::swap(greyFix, o.greyFix);
    std::swap(matrix1, o.matrix1);
    std::swap(nInputs, o.nInputs);
    std::swap(inCurves, o.inCurves);
    std::swap(gridParams, o.gridParams);
    grid.swap(o.grid);
    std::swap(interp, o.interp);
    std::swap(nOutputs, o.nOutputs);
    std::swap(outCurves, o.outCurves);
    std::swap(matrix2, o.matrix2);
    std::swap(offset2, o.offset2);
    std::swap(curves3, o.curves3);
    std::swap(matrix3, o.matrix3);
    std::swap(offset3, o.offset3);
    std::swap(curves4, o.curves4);
    std::swap(originType, o.originType);
    std::swap(precision, o.precision);
    std::swap(eval, o.eval);
}

// Sets the channel counts in either case; 0 points drops the grid, which the tag reader uses to
// prepare a table of curves and matrices. 17 points, 3 inputs and 4 outputs take 4913 * 4 = 19652
// words, all 0.
void cLUT::allocGrid(int points, int inputs, int outputs)
{
    nInputs = inputs;
    nOutputs = outputs;
    if (points > 0) {
        flags |= HasGrid;
        size_t n = size_t(outputs);
        for (int i = 0; i < inputs; ++i)
            n *= size_t(points);
        grid.assign(n, 0);
    } else {
        flags &= ~quint32(HasGrid);
        grid.clear();
    }
    setInterpParams(gridParams, points, inputs, outputs, gridParams.tetrahedral);
    chooseRoutines();
}

// Takes one curve per channel of that side, up to 16, and the first one's length for the whole
// set. The set is cleared before the source is read, so curves must not point into it. A length
// under 2 turns the stage off.
void cLUT::setCurves(int which, const sToneCurve *curves)
{
    sCurveSet *set = nullptr;
    int count = 0;
    quint32 bit = 0;
    switch (which) {
    case 1: set = &inCurves; count = nInputs; bit = HasInputCurves; break;
    case 2: set = &outCurves; count = nOutputs; bit = HasOutputCurves; break;
    case 3: set = &curves3; count = nInputs; bit = HasCurves3; break;
    case 4: set = &curves4; count = nOutputs; bit = HasCurves4; break;
    default: return;
    }
    count = std::clamp(count, 0, 16);
    resetSet(*set);
    const int entries = count > 0 ? curves[0].entries() : 0;
    for (int i = 0; i < count; ++i) {
        copyToneCurve(set->curves[size_t(i)], curves[i]);
        // every curve of a set is read with the set's domain
        if (set->curves[size_t(i)].entries() != entries)
            resampleCurve(set->curves[size_t(i)], entries);
    }
    set->entries = entries;
    set->domain = entries > 0 ? entries - 1 : 0;
    if (entries >= 2)
        flags |= bit;
    else
        flags &= ~bit;
    chooseRoutines();
}

// With a tolerance of 0.0001 an entry may be 6 units of 1/65536 off; 7 makes it a real matrix.
bool cLUT::isIdentityFixed(const qint32 *m, double tol)
{
    for (int i = 0; i < 9; ++i) {
        double v = m[i] / 65536.0;
        if (i % 4 == 0)
            v -= 1.0;
        if (std::fabs(v) > tol)
            return false;
    }
    return true;
}

bool cLUT::isIdentityFloat(const float *m, double tol)
{
    for (int i = 0; i < 9; ++i) {
        double v = m[i];
        if (i % 4 == 0)
            v -= 1.0;
        if (std::fabs(v) > tol)
            return false;
    }
    return true;
}

// A near-identity matrix, for the second and third also with zero offsets, clears its bit and is
// stored as exact identity, so chooseRoutines can pick a simpler routine. The first matrix takes
// no offset.
void cLUT::setMatrix(int which, const qint32 *m, const qint32 *off)
{
    const qint32 zero[3] = {0, 0, 0};
    if (!off)
        off = zero;
    if (which == 1) {
        if (isIdentityFixed(m, 0.0001)) {
            flags &= ~quint32(HasMatrix1);
            std::copy(kIdentityFixed, kIdentityFixed + 9, matrix1);
        } else {
            std::copy(m, m + 9, matrix1);
            flags |= HasMatrix1;
        }
    } else if (which == HasMatrix2 || which == HasMatrix3) {
        qint32 *dm = which == HasMatrix2 ? matrix2 : matrix3;
        qint32 *dv = which == HasMatrix2 ? offset2 : offset3;
        if (isIdentityFixed(m, 0.0001) && off[0] == 0 && off[1] == 0 && off[2] == 0) {
            flags &= ~quint32(which);
            std::copy(kIdentityFixed, kIdentityFixed + 9, dm);
            std::fill(dv, dv + 3, 0);
        } else {
            std::copy(m, m + 9, dm);
            std::copy(off, off + 3, dv);
            flags |= quint32(which);
        }
    }
    chooseRoutines();
}

void cLUT::setTetrahedral(bool t)
{
    if (gridParams.tetrahedral == t)
        return;
    gridParams.tetrahedral = t;
    if (flags & HasGrid)
        chooseRoutines();
}

// Must run after a direct change to flags. The tests for a bare grid and for curves plus grid
// compare the whole of flags, so a Lab bit sends such a table to evalGeneral, where the encodings
// are converted.
void cLUT::chooseRoutines()
{
    interp = nullptr;
    eval = nullptr;
    if (flags & HasGrid) {
        // a grid needs two points per axis; anything smaller cannot be interpolated safely
        if (gridParams.samples < 2)
            return;
        interp = gridRoutineFor(nInputs, gridParams.tetrahedral);
        if (!interp)
            return;
    }
    if (nInputs <= 0 || nOutputs <= 0 || nInputs > 16 || nOutputs > 16)
        return;
    const quint32 stages = flags & ~quint32(OutputLabV4 | InputLabV4);
    if (stages == 0)
        eval = evalCopy;
    else if (flags == HasGrid)
        eval = evalGrid;
    else if (flags == (HasGrid | HasInputCurves))
        eval = evalCurvesGrid;
    else
        eval = evalGeneral;
}

// With input curves the given words would not be grid positions, so such tables are left alone, as
// are words between nodes.
void cLUT::patchNode(const quint16 *in, const quint16 *values, int count)
{
    if ((flags & HasInputCurves) || !(flags & HasGrid))
        return;
    const int idx = patchNodeIndex(gridParams, in, nInputs);
    if (idx < 0 || size_t(idx) + size_t(count) > grid.size())
        return;
    for (int i = 0; i < count && i < nOutputs; ++i)
        grid[size_t(idx + i)] = values[i];
}

// Visits nodes in storage order: with 3 points and 3 inputs, node 5 has coordinates 0, 1, 2 and
// passes 0, 32768, 65535. Curve bits in sf let the sampler work outside the curves: inputs are
// taken back through the input curves, and outputs go through the output curves and return by
// their inverse before storage. A sampler returning 0 ends the run with false, and nodes already
// written stay.
bool cLUT::sample(Sampler sampler, void *cargo, quint32 sf)
{
    const int points = gridParams.samples;
    if (nInputs <= 0 || nInputs > 16 || nOutputs > 16 || points <= 0)
        return true;
    size_t nodes = 1;
    for (int i = 0; i < nInputs; ++i)
        nodes *= size_t(points);
    if (nodes < 1)
        return true;
    quint16 in[16], out[16];
    for (size_t node = 0; node < nodes; ++node) {
        size_t rest = node;
        for (int t = nInputs - 1; t >= 0; --t) {
            const int coord = int(rest % size_t(points));
            rest /= size_t(points);
            quint16 v = quint16(roundHalfAway(double(coord) * 65535.0 / (points > 1 ? points - 1 : 1)));
            if ((sf & HasInputCurves) && (flags & HasInputCurves))
                v = reverseCurveValue16(inCurves.domain, v, inCurves.curves[size_t(t)].table.data());
            in[t] = v;
        }
        quint16 *node16 = grid.data() + node * size_t(nOutputs);
        for (int o = 0; o < nOutputs; ++o) {
            out[o] = node16[o];
            if ((sf & HasOutputCurves) && (flags & HasOutputCurves))
                out[o] = curveValue16(outCurves.domain, out[o], outCurves.curves[size_t(o)].table.data());
        }
        if (!sampler(in, out, cargo))
            return false;
        if (!(sf & InspectOnly))
            for (int o = 0; o < nOutputs; ++o) {
                quint16 v = out[o];
                if ((sf & HasOutputCurves) && (flags & HasOutputCurves))
                    v = reverseCurveValue16(outCurves.domain, v, outCurves.curves[size_t(o)].table.data());
                node16[o] = v;
            }
    }
    return true;
}

// Newton search for the first three inputs that give the Lab in target; with four inputs the
// fourth is held at target[3]. It starts at 0.3 each, or at hint if hint[3] is not 0, and returns
// the colour difference reached. result needs room for four words.
float cLUT::EvalReverse(const quint16 *target, quint16 *result, const quint16 *hint) const
{
    if (!isValid()) {
        CMM_WARN() << "cLUT::EvalReverse, LUT is not valid\n";
        return 0;
    }
    const sCIELab goal = Lab16ToFloat(target);
    const quint16 K = nInputs == 4 ? target[3] : 0;
    float x[3] = {0.3f, 0.3f, 0.3f};
    if (hint && hint[3] != 0)
        for (int j = 0; j < 3; ++j)
            x[j] = hint[j] / 65535.0f;

    auto labAt = [&](const float *p) {
        quint16 in[16] = {}, out[16] = {};
        for (int j = 0; j < 3; ++j)
            in[j] = saturateWord(double(p[j]) * 65535.0);
        in[3] = K;
        evaluate(in, out);
        return Lab16ToFloat(out);
    };
    float lastError = 1e20f, error = 0;
    for (int iter = 0; iter < 30; ++iter) {
        const sCIELab fx = labAt(x);
        error = deltaE(fx, goal);
        // No improvement: result still holds the previous, better point, to which lastError
        // belongs.
        if (lastError <= error)
            return lastError;
        for (int j = 0; j < 3; ++j)
            result[j] = saturateWord(double(x[j]) * 65535.0);
        result[3] = K;

        sMat3 J;
        for (int j = 0; j < 3; ++j) {
            // The slope is measured over 0.001, about 65 words, because labAt rounds its inputs to
            // words and a tiny step could vanish.
            float xd[3] = {x[0], x[1], x[2]};
            // a backward step near the top of the range still estimates the forward slope
            const float step = x[j] < 0.999f ? 0.001f : -0.001f;
            xd[j] += step;
            const sCIELab f2 = labAt(xd);
            J[0 * 3 + j] = (f2.L - fx.L) / step;
            J[1 * 3 + j] = (f2.a - fx.a) / step;
            J[2 * 3 + j] = (f2.b - fx.b) / step;
        }
        sMat3 Ji;
        if (!invert3(J, Ji))
            break;
        const sXYZ d = mulVec3(Ji, {fx.L - goal.L, fx.a - goal.a, fx.b - goal.b});
        x[0] = std::clamp(x[0] - d.X, 0.0f, 1.0f);
        x[1] = std::clamp(x[1] - d.Y, 0.0f, 1.0f);
        x[2] = std::clamp(x[2] - d.Z, 0.0f, 1.0f);
        lastError = error;
    }
    return error;
}

} // namespace Orvex::CMM
