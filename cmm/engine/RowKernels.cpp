/*
 * Converts rows of three-channel pixels with loops specialised at compile time for one input and
 * one output sample form. chooseRowKernel inspects the formats and the transform once, then
 * returns either a curve-matrix-curve row or a tetrahedral grid row, trying the SSE2 form first
 * when the level allows it. The constructors do the costly work by filling lookup tables, and run
 * afterwards only reads them. The portable rows keep references to the transform's shaper or link,
 * so the transform must outlive them and stay unchanged.
 */
#include "cmm/engine/RowKernels.h"
#include "cmm/engine/detail/RowKernelParts.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/XForm.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Orvex::CMM {

namespace detail {

// Fills just the tables this pairing of sample forms needs: input tables for byte rows, output
// tables for byte results or for wider results with A curves. The o8 and o16 entries point into
// this object's own vectors, so a copy would still refer to the tables of the object it came from.
sShaperTables::sShaperTables(const sMatShaper &m, bool byteInput, bool byteOutput)
    : ms(m), hasA(m.flags & sMatShaper::HasA), hasB(m.flags & sMatShaper::HasB)
{
    if (byteInput)
        for (int c = 0; c < 3; ++c) {
            // Multiplying by 257 repeats the byte in both halves of the word: 0 stays 0 and 255
            // becomes 65535.
            in8[c].resize(256);
            for (int v = 0; v < 256; ++v)
                in8[c][size_t(v)] = inFix(c, quint16(v * 257));
        }
    // channels with the same output curve share one table: a third of the cache footprint for
    // the usual profile whose three curves are one
    for (int c = 0; c < 3; ++c) {
        // Without A curves the first comparison already succeeds, so channels 1 and 2 reuse the
        // table of channel 0.
        int same = -1;
        for (int k = 0; k < c && same < 0; ++k)
            if (!hasA || ms.A[size_t(k)] == ms.A[size_t(c)])
                same = k;
        if (byteOutput) {
            if (same < 0) {
                out8[c].resize(65536);
                // Joins the curve and the rounding to a byte in one lookup. A curve result of 130
                // is the first to give 1, as (130 + 127) / 257 = 1, and 65535 gives 255.
                for (int w = 0; w < 65536; ++w)
                    out8[c][size_t(w)] = quint8((curveA(c, w) + 127u) / 257u);
            }
            // An index in same is below c, so its pointer was set on an earlier pass.
            o8[c] = same < 0 ? out8[c].data() : o8[same];
        } else if (hasA) {
            if (same < 0) {
                out16[c].resize(65536);
                for (int w = 0; w < 65536; ++w)
                    out16[c][size_t(w)] = curveA(c, w);
            }
            o16[c] = same < 0 ? out16[c].data() : o16[same];
        }
    }
}

} // namespace detail

namespace {
using namespace detail;

// Takes a value where 65536 stands for one to a word where 65535 does, then clamps. The subtracted
// term is 0 for 0 to 32768 and 1 for 32769 to 98304, so 65536 gives 65535; negative values end at
// 0.
inline int F(qint64 x)
{
    const qint64 v = x - ((x + 0x7FFF) >> 16);
    return int(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

// ---- joined matrix-shaper: curves B, matrix, curves A ----
template <int IM, int OM>
struct sShaperRow final : sRowState {
    const sMatShaper &ms;
    const sShaperTables tables;
    const bool hasM;

    explicit sShaperRow(const sMatShaper &m)
        : ms(m), tables(m, IM == In8, OM == Out8), hasM(m.flags & sMatShaper::HasMatrix)
    {
    }
    void run(const quint8 *src, quint8 *dst, unsigned count) const override
    {
        const qint32 *m = ms.matrix;
        for (unsigned i = 0; i < count; ++i, src += 3 * inBytes<IM>(), dst += 3 * outBytes<OM>()) {
            // 64 bits wide so that the matrix products are too: a coefficient of 1.0 on a full
            // value is 65536 * 65536, already past 32 bits.
            qint64 v[3];
            for (int c = 0; c < 3; ++c) {
                if constexpr (IM == In8)
                    v[c] = tables.in8[c][src[c]];
                else
                    v[c] = tables.inFix(c, inputWord<IM>(src + c * inBytes<IM>()));
            }
            int w[3];
            if (hasM) {
                // Adding 0x8000 before the shift rounds to nearest: a coefficient of 0.5 (32768)
                // on 65536 gives 32768.
                for (int r = 0; r < 3; ++r)
                    w[r] = F((m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2] + 0x8000) >> 16);
            } else {
                // Without a matrix the values already have the scale F takes, so there is nothing
                // to shift back.
                for (int r = 0; r < 3; ++r)
                    w[r] = F(v[r]);
            }
            for (int c = 0; c < 3; ++c) {
                // The byte table already includes curve A and the rounding; wider forms look up
                // the curve as a word and leave the format to storeWord.
                if constexpr (OM == Out8)
                    dst[c] = tables.o8[c][size_t(w[c])];
                else
                    storeWord<OM>(dst + c * outBytes<OM>(), c, tables.outWord16(c, w[c]));
            }
        }
    }
};

// ---- precalculated link: optional input curves, then a tetrahedral 3-input grid ----
struct sAxis {
    // Offsets of the lower and upper node, counted in grid words; the SSE2 rows count bytes
    // instead.
    qint32 off0, off1;
    // Position between the two nodes, 0 to 0xFFFF.
    qint32 rest;
};

// For each comparison pattern (rx>=ry, ry>=rz, rx>=rz) the corners of c1, c2, c3 (a - b each),
// as the tetrahedral kernel picks them; patterns that cannot occur repeat a neighbour.
constexpr quint8 kXYZ = 7, kX = 4, kY = 2, kZ = 1, kXY = 6, kXZ = 5, kYZ = 3, kO = 0;
// The columns are a1, b1, a2, b2, a3, b3. Each row walks from the lower corner to the upper,
// largest rest first: row 100 goes O, Z, XZ, XYZ, so c3 is Z - O, c1 is XZ - Z and c2 is XYZ - XZ.
// The branches in run must describe the same walks, or byte rows and wider rows would disagree.
constexpr quint8 kTetraCorners[8][6] = {
    /* 000: rx<ry, ry<rz, rx<rz -> rz>=ry>=rx */ {kXYZ, kYZ, kYZ, kZ, kZ, kO},
    /* 001: impossible, as 000 */ {kXYZ, kYZ, kYZ, kZ, kZ, kO},
    /* 010: rx<ry, ry>=rz, rx<rz -> ry>=rz>=rx */ {kXYZ, kYZ, kY, kO, kYZ, kY},
    /* 011: rx<ry, ry>=rz, rx>=rz -> ry>=rx>=rz */ {kXY, kY, kY, kO, kXYZ, kXY},
    /* 100: rx>=ry, ry<rz, rx<rz -> rz>=rx>=ry */ {kXZ, kZ, kXYZ, kXZ, kZ, kO},
    /* 101: rx>=ry, ry<rz, rx>=rz -> rx>=rz>=ry */ {kX, kO, kXYZ, kXZ, kXZ, kX},
    /* 110: impossible, as 111 */ {kX, kO, kXY, kX, kXYZ, kXY},
    /* 111: rx>=ry>=rz */ {kX, kO, kXY, kX, kXYZ, kXY},
};

template <int IM, int OM, int NOUT>
struct sLinkRow final : sRowState {
    // 8-bit rows pick the tetrahedron from a table (measured faster there), wider rows branch
    static constexpr bool Branchless = IM == In8;
    const cLUT &lut;
    bool curves;
    std::vector<sAxis> axis8[3];

    explicit sLinkRow(const cLUT &l) : lut(l)
    {
        curves = lut.flags & cLUT::HasInputCurves;
        if constexpr (IM == In8)
            for (int c = 0; c < 3; ++c) {
                axis8[c].resize(256);
                for (int v = 0; v < 256; ++v)
                    axis8[c][size_t(v)] = axisOf(c, quint16(v * 257));
            }
    }
    // Places a word on its axis: the optional curve, then scaling to 16.16 cells, whose high half
    // picks the node and low half is the rest. With a domain of 32, 0x8000 gives cell 16 and rest
    // 16. For wider input run repeats these steps inline, so both places must change together.
    sAxis axisOf(int c, quint16 w) const
    {
        if (curves)
            w = curveValue16(lut.inCurves.domain, w, lut.inCurves.curves[size_t(c)].table.data());
        const sInterpParams &p = lut.gridParams;
        const quint32 f = toFixedDomain(quint32(w) * quint32(p.domain));
        // The first input varies slowest in the grid and opta begins with the fastest stride,
        // hence 2 - c.
        const int stride = p.opta[2 - c];
        sAxis a;
        a.off0 = stride * int(f >> 16);
        // 0xFFFF lands exactly on the last node with a rest of 0; one more stride would leave the
        // axis.
        a.off1 = a.off0 + (w == 0xFFFF ? 0 : stride);
        a.rest = qint32(f & 0xFFFF);
        return a;
    }
    void run(const quint8 *src, quint8 *dst, unsigned count) const override
    {
        // locals, so that stores through the byte pointer cannot force reloads
        const quint16 *const grid = lut.grid.data();
        // These tables are filled for byte input only; wider input does not read through the
        // pointers.
        const sAxis *const t0 = axis8[0].data(), *const t1 = axis8[1].data(), *const t2 = axis8[2].data();
        const quint32 domain = quint32(lut.gridParams.domain);
        const int stride[3] = {lut.gridParams.opta[2], lut.gridParams.opta[1], lut.gridParams.opta[0]};
        const int curveDomain = lut.inCurves.domain;
        const quint16 *const curveTable[3] = {lut.inCurves.curves[0].table.data(), lut.inCurves.curves[1].table.data(),
                                              lut.inCurves.curves[2].table.data()};
        for (unsigned i = 0; i < count; ++i, src += 3 * inBytes<IM>(), dst += NOUT * outBytes<OM>()) {
            sAxis ax[3];
            if constexpr (IM == In8) {
                ax[0] = t0[src[0]];
                ax[1] = t1[src[1]];
                ax[2] = t2[src[2]];
            } else {
                for (int c = 0; c < 3; ++c) {
                    quint16 w = inputWord<IM>(src + c * inBytes<IM>());
                    if (curves)
                        w = curveValue16(curveDomain, w, curveTable[c]);
                    const quint32 f = toFixedDomain(quint32(w) * domain);
                    ax[c].off0 = stride[c] * int(f >> 16);
                    ax[c].off1 = ax[c].off0 + (w == 0xFFFF ? 0 : stride[c]);
                    ax[c].rest = qint32(f & 0xFFFF);
                }
            }
            // The tetrahedron from the order of the rests, without branches: random pixels make
            // the six-way choice unpredictable. Corner codes are x<<2 | y<<1 | z.
            const int rx = ax[0].rest, ry = ax[1].rest, rz = ax[2].rest;
            // Rests of 5, 9 and 2 pass the second and third tests, giving 3, the row for ry >= rx
            // >= rz.
            const int idx = (rx >= ry ? 4 : 0) | (ry >= rz ? 2 : 0) | (rx >= rz ? 1 : 0);
            Q_UNUSED(idx);
            int base, a1, b1, a2, b2, a3, b3;
            if constexpr (Branchless) {
                const quint8 *k = kTetraCorners[idx];
                const int X[2] = {ax[0].off0, ax[0].off1}, Y[2] = {ax[1].off0, ax[1].off1}, Z[2] = {ax[2].off0, ax[2].off1};
                auto corner = [&](int code) { return X[code >> 2] + Y[(code >> 1) & 1] + Z[code & 1]; };
                base = X[0] + Y[0] + Z[0];
                a1 = corner(k[0]), b1 = corner(k[1]), a2 = corner(k[2]), b2 = corner(k[3]), a3 = corner(k[4]);
                b3 = corner(k[5]);
            } else {
                const int X0 = ax[0].off0, X1 = ax[0].off1, Y0 = ax[1].off0, Y1 = ax[1].off1, Z0 = ax[2].off0,
                          Z1 = ax[2].off1;
                base = X0 + Y0 + Z0;
                // nested like the generic kernel's order of cases, so ties pick the same case
                if (rx >= ry) {
                    // In each case a later b is the previous a of the walk, so the order of the
                    // assignments matters.
                    if (ry >= rz) {
                        a1 = X1 + Y0 + Z0; b1 = base; a2 = X1 + Y1 + Z0; b2 = a1; a3 = X1 + Y1 + Z1; b3 = a2;
                    } else if (rx >= rz) {
                        a1 = X1 + Y0 + Z0; b1 = base; a3 = X1 + Y0 + Z1; b3 = a1; a2 = X1 + Y1 + Z1; b2 = a3;
                    } else {
                        a3 = X0 + Y0 + Z1; b3 = base; a1 = X1 + Y0 + Z1; b1 = a3; a2 = X1 + Y1 + Z1; b2 = a1;
                    }
                } else if (rx >= rz) {
                    a2 = X0 + Y1 + Z0; b2 = base; a1 = X1 + Y1 + Z0; b1 = a2; a3 = X1 + Y1 + Z1; b3 = a1;
                } else if (ry >= rz) {
                    a2 = X0 + Y1 + Z0; b2 = base; a3 = X0 + Y1 + Z1; b3 = a2; a1 = X1 + Y1 + Z1; b1 = a3;
                } else {
                    a3 = X0 + Y0 + Z1; b3 = base; a2 = X0 + Y1 + Z1; b2 = a3; a1 = X1 + Y1 + Z1; b1 = a2;
                }
            }
            quint16 out[NOUT];
            for (int o = 0; o < NOUT; ++o) {
                const int c0 = grid[base + o];
                const int c1 = int(grid[a1 + o]) - int(grid[b1 + o]);
                const int c2 = int(grid[a2 + o]) - int(grid[b2 + o]);
                const int c3 = int(grid[a3 + o]) - int(grid[b3 + o]);
                // One product can reach 65535 * 65535, too large for int.
                const qint64 rest = qint64(c1) * rx + qint64(c2) * ry + qint64(c3) * rz;
                // The division truncates toward zero: at a rest of 0x8000 a difference of 100 adds
                // 50, but one of -100 takes away 49. divideTetra reproduces this, so the two must
                // stay in step.
                out[o] = quint16(c0 + int((rest + 0x7FFF) / 0xFFFF));
            }
            // The channel number goes along because float Lab scales its first channel unlike the
            // other two.
            for (int o = 0; o < NOUT; ++o)
                storeWord<OM>(dst + o * outBytes<OM>(), o, out[o]);
        }
    }
};

template <int IM, int OM>
std::unique_ptr<sRowState> linkFor(const cLUT &lut, int nOut)
{
    if (nOut == 3)
        return std::make_unique<sLinkRow<IM, OM, 3>>(lut);
    if (nOut == 4)
        return std::make_unique<sLinkRow<IM, OM, 4>>(lut);
    return nullptr;
}

// Turns the run-time output mode into a template argument. The shaper has no Lab forms and yields
// null for them; in the link switch the default stands for OutLabF.
template <int IM>
std::unique_ptr<sRowState> byOutput(const cXForm &xf, int om, bool shaper, int nOut)
{
    if (shaper) {
        switch (om) {
        case Out8: return std::make_unique<sShaperRow<IM, Out8>>(xf.smeltMatShaper);
        case Out16: return std::make_unique<sShaperRow<IM, Out16>>(xf.smeltMatShaper);
        case OutF: return std::make_unique<sShaperRow<IM, OutF>>(xf.smeltMatShaper);
        default: return nullptr;
        }
    }
    switch (om) {
    case Out8: return linkFor<IM, Out8>(xf.deviceLink, nOut);
    case Out16: return linkFor<IM, Out16>(xf.deviceLink, nOut);
    case OutF: return linkFor<IM, OutF>(xf.deviceLink, nOut);
    case OutLab8: return linkFor<IM, OutLab8>(xf.deviceLink, nOut);
    case OutLab16: return linkFor<IM, OutLab16>(xf.deviceLink, nOut);
    default: return linkFor<IM, OutLabF>(xf.deviceLink, nOut);
    }
}
} // namespace

std::unique_ptr<sRowState> chooseRowKernel(const cXForm &xf, quint32 inFormat, quint32 outFormat, int simdLevel)
{
    const cColorFormat fi(inFormat), fo(outFormat);
    // The rows read three adjacent samples and write channels in plain order, so a format with any
    // other layout is refused here.
    if (fi.reverse() || fi.swapFirst() || fo.reverse() || fo.swapFirst() || fi.extraChannels() || fo.extraChannels()
        || fi.colorChannels() != 3 || fi.sampleType() > 2 || fo.sampleType() > 2
        || fi.colorSpace() == cColorFormat::SpaceLab)
        return nullptr;
    const bool lab = fo.colorSpace() == cColorFormat::SpaceLab;
    const int nOut = fo.colorChannels();
    const bool shaper = xf.pixelRoutine == cXForm::SmeltedPixel && nOut == 3 && !lab;
    const cLUT &L = xf.deviceLink;
    // The flags are compared for equality because the row runs only input curves and grid; a link
    // with any further stage would lose it. Lab output needs exactly three channels.
    const bool link = (xf.pixelRoutine == cXForm::LinkTetrahedralPixel
                       || (xf.pixelRoutine == cXForm::LinkPixel && L.flags == (cLUT::HasGrid | cLUT::HasInputCurves)
                           && L.gridParams.tetrahedral && L.interp == gridTetrahedral3))
        && L.nInputs == 3 && L.nOutputs == nOut && (nOut == 3 || nOut == 4) && (!lab || nOut == 3);
    if (!shaper && !link)
        return nullptr;
    const int st = fo.sampleType();
    const int om = lab ? (st == 1 ? OutLab8 : (st == 2 ? OutLab16 : OutLabF)) : (st == 1 ? Out8 : (st == 2 ? Out16 : OutF));
    const int im = fi.sampleType() == 1 ? In8 : (fi.sampleType() == 2 ? In16 : InF);
    // The SSE2 maker returns null in builds without SSE2, and for a matrix with a row whose
    // absolute coefficients add up to 8192.0 or more. The portable row below then takes over.
    if (simdLevel >= 1) {
        std::unique_ptr<sRowState> vector = shaper ? shaperRowSSE2(xf.smeltMatShaper, im, om) : linkRowSSE2(L, im, om, nOut);
        if (vector)
            return vector;
    }
    // Type 1 is bytes and 2 is words; larger values were refused above, so the default is float.
    switch (fi.sampleType()) {
    case 1: return byOutput<In8>(xf, om, shaper, nOut);
    case 2: return byOutput<In16>(xf, om, shaper, nOut);
    default: return byOutput<InF>(xf, om, shaper, nOut);
    }
}

} // namespace Orvex::CMM
