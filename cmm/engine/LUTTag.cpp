// Reading and writing of the lookup-table tag types lut8, lut16, lutAtoB and lutBtoA into cLUT.
#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/TagTypes.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvex::CMM {

namespace {
// The stream status carries the failure to later reads; a null msg marks it without a log line.
void corrupt(QDataStream &s, const char *msg)
{
    s.setStatus(QDataStream::ReadCorruptData);
    if (msg)
        CMM_WARN() << msg;
}

// Bytes left in the tag, negative once the position has passed its end.
qint64 remaining(const sTagReadContext &c) { return c.end() - c.stream->device()->pos(); }

// Bytes a grid would need, saturating instead of overflowing.
double gridEntries(int points, int inputs, int outputs) { return std::pow(double(points), inputs) * outputs; }

// Times 257 spreads a byte over the full word: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. A
// short read returns false and leaves marking the stream to the caller.
bool readBytesAs16(QDataStream &s, quint16 *dst, qint64 n)
{
    std::vector<quint8> buf(static_cast<size_t>(n));
    if (n && s.readRawData(reinterpret_cast<char *>(buf.data()), int(n)) != int(n))
        return false;
    for (qint64 i = 0; i < n; ++i)
        dst[i] = quint16(buf[size_t(i)] * 257);
    return true;
}

// readRawData ignores the stream's byte order, so the big-endian words are swapped here in place,
// for a little-endian host.
bool readWords(QDataStream &s, quint16 *dst, qint64 n)
{
    if (n && s.readRawData(reinterpret_cast<char *>(dst), int(n * 2)) != int(n * 2))
        return false;
    for (qint64 i = 0; i < n; ++i)
        dst[i] = quint16((dst[i] >> 8) | (dst[i] << 8));
    return true;
}

// A grid whose axes have different point counts (lutAtoB and lutBtoA allow one per input) in
// the engine's one-count-per-table form: sampled at the largest count, each node the value that
// interpolation in the original grid gives there (tetrahedral over three axes, as the grid is
// evaluated; linear along each further axis, outermost first).
class cUnevenGrid
{
public:
    // Strides count entries, last input fastest: points 2, 3, 4 with 3 outputs give 36, 12 and 3.
    cUnevenGrid(const quint8 *points, int inputs, int outputs, std::vector<quint16> entries)
        : m_points(points, points + inputs), m_outputs(outputs), m_entries(std::move(entries)),
          m_strides(size_t(inputs))
    {
        size_t stride = size_t(outputs);
        for (int i = inputs - 1; i >= 0; --i) {
            m_strides[size_t(i)] = stride;
            stride *= m_points[size_t(i)];
        }
    }

    // Fills a uniform grid of n points per axis (laid out as cLUT's grid: first input outermost).
    void resample(int n, std::vector<quint16> &grid) const { fill(0, 0, n, grid.data()); }

private:
    // Slices between axes stay in double, so rounding happens once, when a word of the final grid
    // is stored.
    static void store(double *out, size_t i, double v) { out[i] = v; }
    static void store(quint16 *out, size_t i, double v)
    {
        out[i] = quint16(std::clamp(std::lround(v), 0L, 65535L));
    }

    // A uniform node's position along axis, in the original grid's node units.
    double position(int node, int n, int axis) const { return double(node) / (n - 1) * (m_points[size_t(axis)] - 1); }

    // The nodes of axes axis.. at n points each, from base in the original grid. Each original
    // slice across the outer axis is resampled once and kept while the positions stay in its
    // cell: resampling it again per node made small hostile tags cost seconds.
    template <typename T>
    void fill(int axis, size_t base, int n, T *out) const
    {
        // Three axes end the recursion. Fewer would never reach that case, so readAB lets uneven
        // grids through from three inputs up.
        const int left = int(m_points.size()) - axis;
        if (left == 3) {
            fillTetrahedral(axis, base, n, out);
            return;
        }
        // Entries in one slice across this axis: the nodes of the remaining axes times the
        // outputs.
        size_t slice = size_t(m_outputs);
        for (int i = 1; i < left; ++i)
            slice *= size_t(n);
        std::vector<double> a(slice), b(slice);
        // Cells whose slices a and b hold; -1 means nothing yet.
        int heldA = -1, heldB = -1;
        const int last = m_points[size_t(axis)] - 1;
        for (int p = 0; p < n; ++p) {
            // 3 original points on 5 nodes give positions 0, 0.5, 1, 1.5 and 2. The last is taken
            // as cell 1 with rest 1, since a cell 2 would need a node past the end.
            const double at = position(p, n, axis);
            const int cell = std::min(int(at), std::max(last - 1, 0));
            const double rest = at - cell;
            // Positions rise by at most one cell per node, since n is the largest count. The upper
            // slice of the old cell is then the lower slice of the new one and moves over by a
            // swap.
            if (heldA != cell && heldB == cell) {
                a.swap(b);
                std::swap(heldA, heldB);
            }
            holdSlice(axis, base, cell, n, a, heldA);
            // With rest 0 the upper slice is neither computed nor read below, so b may then hold
            // an older cell.
            if (rest > 0)
                holdSlice(axis, base, cell + 1, n, b, heldB);
            T *dst = out + size_t(p) * slice;
            for (size_t e = 0; e < slice; ++e)
                store(dst, e, rest <= 0 ? a[e] : a[e] + (b[e] - a[e]) * rest);
        }
    }

    // fill and holdSlice call each other, one axis further in each time, until three are left. buf
    // must already be one slice long.
    void holdSlice(int axis, size_t base, int cell, int n, std::vector<double> &buf, int &held) const
    {
        if (held == cell)
            return;
        fill(axis + 1, base + size_t(cell) * m_strides[size_t(axis)], n, buf.data());
        held = cell;
    }

    // The last three axes, tetrahedral as the engine evaluates its grids.
    template <typename T>
    void fillTetrahedral(int axis, size_t base, int n, T *out) const
    {
        std::vector<double> value(static_cast<size_t>(m_outputs), 0.0);
        // Nodes are counted in grid order, the first of the three axes outermost, so out is filled
        // front to back.
        size_t node = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k, ++node) {
                    const double at[3] = {position(i, n, axis), position(j, n, axis + 1), position(k, n, axis + 2)};
                    tetrahedral(at, axis, base, value.data());
                    for (int o = 0; o < m_outputs; ++o)
                        store(out, node * size_t(m_outputs) + size_t(o), value[size_t(o)]);
                }
    }

    // The weights are differences of the sorted rests and add up to 1. Rests 0.2, 0.7 and 0.5 walk
    // the second, third and first axis with weights 0.3, 0.2, 0.3 and 0.2.
    void tetrahedral(const double *at, int axis, size_t base, double *out) const
    {
        size_t c0 = base, step[3];
        double r[3];
        for (int k = 0; k < 3; ++k) {
            const int last = m_points[size_t(axis + k)] - 1;
            // The last point belongs to the cell before it, with rest 1, so the walk stays inside
            // the grid. An axis with a single point gets step 0.
            const int cell = std::min(int(at[k]), std::max(last - 1, 0));
            r[k] = last == 0 ? 0 : at[k] - cell;
            c0 += size_t(cell) * m_strides[size_t(axis + k)];
            step[k] = last == 0 ? 0 : m_strides[size_t(axis + k)];
        }
        // walk from the cell's first corner to its last along the axes by decreasing rest
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int x, int y) { return r[x] > r[y]; });
        const size_t c1 = c0 + step[order[0]], c2 = c1 + step[order[1]], c3 = c2 + step[order[2]];
        const double w0 = 1 - r[order[0]], w1 = r[order[0]] - r[order[1]], w2 = r[order[1]] - r[order[2]],
                     w3 = r[order[2]];
        for (int o = 0; o < m_outputs; ++o)
            out[o] = w0 * m_entries[c0 + size_t(o)] + w1 * m_entries[c1 + size_t(o)]
                + w2 * m_entries[c2 + size_t(o)] + w3 * m_entries[c3 + size_t(o)];
    }

    std::vector<int> m_points;
    int m_outputs;
    std::vector<quint16> m_entries;
    // Entries from one point to the next, per axis.
    std::vector<size_t> m_strides;
};

// True for tables from the connection space to the device and for the gamut and preview tables,
// and for every tag when the device space is Lab. lut8LabFix asks this once it knows that the
// connection space is Lab.
bool isLabInputTable(const cProfile &p, quint32 sg)
{
    if (p.colorSpace() == sig("Lab "))
        return true;
    switch (sg) {
    case sig("B2A0"): case sig("B2A1"): case sig("B2A2"): case sig("gamt"):
    case sig("pre0"): case sig("pre1"): case sig("pre2"):
        return true;
    default: return false;
    }
}

bool isA2B(quint32 sg) { return sg == sig("A2B0") || sg == sig("A2B1") || sg == sig("A2B2"); }

// lut8 tables in a Lab-PCS profile hold Lab on 8 bits: the reader rescales and truncates them,
// the writer undoes exactly that so a read-write cycle gives the same bytes back.
struct sLut8LabFix {
    // Input side: words are multiplied by 257/256 on their way in, which takes 0xFF00 to 0xFFFF.
    bool scale = false;
    // Output side: grid words keep their high byte alone, so byte 0x80 stands for 0x8000 and not
    // 0x8080.
    bool truncate = false;
};
// Version 4 tables hold Lab in the version 4 encoding on each side that is Lab: the connection
// side when the PCS is Lab, the device side when the profile's colour space is Lab. Device values
// of any other colour space stay as they are.
void markLabV4Sides(cLUT &lut, const cProfile &p, quint32 sg, bool aToB)
{
    if (p.version() < 0x04000000u)
        return;
    const bool pcsLab = p.pcs() == sig("Lab "), deviceLab = p.colorSpace() == sig("Lab ");
    const bool shared = sg == sig("gamt") || sg == sig("pre0") || sg == sig("pre1") || sg == sig("pre2");
    const bool b2a = sg == sig("B2A0") || sg == sig("B2A1") || sg == sig("B2A2");
    // For the A2B and B2A tags the table type has to run in the tag's direction, otherwise nothing
    // is marked. The gamut and preview tags go by the connection space alone: an A-to-B type is
    // marked on its output, a B-to-A type on both sides.
    quint32 add = 0;
    if (aToB && isA2B(sg))
        add = (pcsLab ? cLUT::OutputLabV4 : 0u) | (deviceLab ? cLUT::InputLabV4 : 0u);
    else if (!aToB && b2a)
        add = (pcsLab ? cLUT::InputLabV4 : 0u) | (deviceLab ? cLUT::OutputLabV4 : 0u);
    else if (shared && pcsLab)
        add = aToB ? cLUT::OutputLabV4 : cLUT::OutputLabV4 | cLUT::InputLabV4;
    if (add) {
        lut.flags |= add;
        // flags was changed directly, and the routine chosen before may be one that skips the Lab
        // conversion.
        lut.chooseRoutines();
    }
}

// Reader and writer both ask here, so what one applies the other takes back. Without a Lab
// connection space neither step applies.
sLut8LabFix lut8LabFix(const cProfile &p, quint32 sg)
{
    sLut8LabFix f;
    if (p.pcs() != sig("Lab "))
        return f;
    f.scale = isLabInputTable(p, sg);
    f.truncate = p.colorSpace() == sig("Lab ") || isA2B(sg);
    return f;
}

// Each curve starts afresh, because the caller uses one array for the input and then the output
// curves.
bool readCurves16(QDataStream &s, int channels, int entries, sToneCurve *curves, bool eightBit)
{
    for (int i = 0; i < channels; ++i) {
        curves[i] = sToneCurve();
        curves[i].table.resize(size_t(entries));
        const bool ok = eightBit ? readBytesAs16(s, curves[i].table.data(), entries)
                                 : readWords(s, curves[i].table.data(), entries);
        if (!ok)
            return false;
        updateCheck(curves[i]);
    }
    return true;
}

// The lut8 and lut16 reader does not store a set that is linear throughout, so the table can use a
// routine without curves.
bool allLinear(const sToneCurve *curves, int n)
{
    for (int i = 0; i < n; ++i)
        if (!curveIsLinear(curves[i]))
            return false;
    return true;
}

// After the header come the input curves, the grid and the output curves. 0 points or 0 entries
// mean that the part is absent; 1 is rejected, since interpolation needs two. lut8 has no length
// fields and its curves have 256 entries.
bool readLut16or8(const sTagReadContext &c, cLUT &lut, bool eightBit)
{
    QDataStream &s = *c.stream;
    quint8 in = 0, out = 0, points = 0, pad = 0;
    qint32 m[9];
    s >> in >> out >> points >> pad;
    for (qint32 &v : m)
        s >> v;
    quint16 n = 256, mm = 256;
    if (!eightBit)
        s >> n >> mm;
    if (s.status() != QDataStream::Ok)
        return false;
    in = std::min<quint8>(in, 16);
    out = std::min<quint8>(out, 16);
    if (eightBit)
        points = std::min<quint8>(points, 100);
    if (in == 0 || out == 0 || points == 1 || n == 1 || mm == 1) {
        corrupt(s, "Invalid LUT structure\n");
        return false;
    }
    const double bytesPer = eightBit ? 1 : 2;
    // Compared as double, where 255 points on 16 axes cannot wrap, and before allocGrid reserves
    // memory. A lut16 with 33 points, 3 inputs, 3 outputs and 256-entry curves needs (768 + 107811
    // + 768) * 2 = 218694 bytes.
    const double need = (double(n) * in + gridEntries(points, in, out) + double(mm) * out) * bytesPer;
    if (need > double(remaining(c))) {
        corrupt(s, "LUT data runs past its tag\n");
        return false;
    }
    lut.allocGrid(points, in, out);
    sToneCurve curves[16];
    if (n) {
        if (!readCurves16(s, in, n, curves, eightBit)) {
            corrupt(s, nullptr);
            return false;
        }
        if (!allLinear(curves, in))
            lut.setCurves(1, curves);
    }
    if (!lut.grid.empty()) {
        const bool ok = eightBit ? readBytesAs16(s, lut.grid.data(), qint64(lut.grid.size()))
                                 : readWords(s, lut.grid.data(), qint64(lut.grid.size()));
        if (!ok) {
            corrupt(s, nullptr);
            return false;
        }
    }
    if (mm) {
        if (!readCurves16(s, out, mm, curves, eightBit)) {
            corrupt(s, nullptr);
            return false;
        }
        if (!allLinear(curves, out))
            lut.setCurves(2, curves);
    }
    // With other than three inputs the matrix is read and dropped.
    if (in == 3 && !cLUT::isIdentityFixed(m, 0.0001))
        lut.setMatrix(1, m);

    if (eightBit && c.profile->pcs() == sig("Lab ")) {
        const sLut8LabFix fix = lut8LabFix(*c.profile, c.signature);
        if (fix.scale) {
            // The scale goes into the first matrix, multiplied into the one from the tag or as a
            // plain diagonal of 65792, which is 65536 * 257 / 256. The members are written
            // directly, so the flag and the routine are updated by hand.
            qint32 sm[9];
            if (lut.flags & cLUT::HasMatrix1) {
                for (int i = 0; i < 9; ++i)
                    sm[i] = qint32(roundHalfAway(double(float(lut.matrix1[i] / 65536.0) * (257.0f / 256.0f)) * 65536.0));
            } else {
                const qint32 k = qint32(roundHalfAway(257.0 / 256.0 * 65536.0));
                const qint32 d[9] = {k, 0, 0, 0, k, 0, 0, 0, k};
                std::copy(d, d + 9, sm);
            }
            std::copy(sm, sm + 9, lut.matrix1);
            lut.flags |= cLUT::HasMatrix1;
            lut.chooseRoutines();
        }
        if (fix.truncate)
            for (quint16 &w : lut.grid)
                w &= 0xFF00;
        const sEndPoints ep = endPointsOfColorSpace(c.profile->colorSpace());
        // Lab white is run with and without the grey shift, and the setting that lands closer to
        // the colour space's white stays; a tie leaves it off. With the plain diagonal, 0x8000
        // becomes 0x8080, beside the neutral position, while the shifted 0x7F80 comes back as
        // 0x8000.
        if ((lut.flags & cLUT::HasMatrix1) && ep.channels > 0 && lut.isValid()) {
            const quint16 white[16] = {0xFF00, 0x8000, 0x8000};
            quint16 r0[16] = {}, r1[16] = {};
            lut.greyFix = 0;
            lut.evaluate(white, r0);
            lut.greyFix = 1;
            lut.evaluate(white, r1);
            double d0 = 0, d1 = 0;
            const int k = std::min(ep.channels, lut.nOutputs);
            for (int i = 0; i < k; ++i) {
                d0 += std::pow(double(r0[i]) - ep.white[i], 2);
                d1 += std::pow(double(r1[i]) - ep.white[i], 2);
            }
            lut.greyFix = std::sqrt(d1) < std::sqrt(d0) ? 1 : 0;
        }
    }
    return true;
}

// Padding is measured from c.base, not from the start of the tag: at 13 bytes, 3 are skipped.
bool skipToFour(const sTagReadContext &c)
{
    QIODevice *d = c.stream->device();
    const qint64 rel = d->pos() - c.base;
    const qint64 pad = (4 - rel % 4) % 4;
    return pad == 0 || d->seek(d->pos() + pad);
}

// Curves follow one another on four-byte boundaries; nothing is skipped after the last. All are
// brought to the longest length here, because setCurves would otherwise cut the set to the length
// of the first.
bool readCurveSet(const sTagReadContext &c, int channels, sToneCurve *curves)
{
    int largest = 0;
    for (int i = 0; i < channels; ++i) {
        if (!readCurveTag(*c.stream, curves[i], c.end()))
            return false;
        if (c.stream->device()->pos() > c.end()) {
            corrupt(*c.stream, "Curve runs past its tag\n");
            return false;
        }
        largest = std::max(largest, curves[i].entries());
        if (i + 1 < channels && !skipToFour(c))
            return false;
    }
    for (int i = 0; i < channels; ++i)
        if (curves[i].entries() != largest)
            resampleCurve(curves[i], largest);
    return true;
}

// Offsets count from the start of the tag, and 0 means an absent stage. From A to B the stages run
// A curves, grid, M curves, matrix, B curves, and from B to A the other way round; the slots
// chosen below put both in the order evalGeneral uses.
bool readAB(const sTagReadContext &c, cLUT &lut, bool aToB)
{
    QDataStream &s = *c.stream;
    QIODevice *d = s.device();
    quint8 in = 0, out = 0;
    quint16 pad = 0;
    quint32 off[5] = {}; // B, matrix, M, CLUT, A
    s >> in >> out >> pad;
    for (quint32 &o : off)
        s >> o;
    if (s.status() != QDataStream::Ok)
        return false;
    in = std::min<quint8>(in, 16);
    out = std::min<quint8>(out, 16);
    if (in == 0 || out == 0) {
        corrupt(s, "Invalid LUT structure\n");
        return false;
    }
    for (quint32 o : off)
        if (o != 0 && qint64(o) >= c.size) {
            corrupt(s, "Invalid LUT offsets\n");
            return false;
        }
    // Sets the channel counts without a grid: setCurves takes its number of curves from them, and
    // the B curves are read before the grid.
    lut.allocGrid(0, in, out);
    auto seekTo = [&](quint32 o) {
        if (!d->seek(c.base + c.offset + o)) {
            corrupt(s, "Invalid LUT offsets\n");
            return false;
        }
        return true;
    };
    sToneCurve curves[16];
    // One curve per channel at offset o into curve slot `slot` of the LUT.
    auto readCurvesAt = [&](quint32 o, int n, int slot) {
        if (!seekTo(o) || !readCurveSet(c, n, curves))
            return false;
        lut.setCurves(slot, curves);
        return true;
    };
    if (off[0] && !readCurvesAt(off[0], aToB ? out : in, aToB ? 2 : 1)) // B curves
        return false;
    if (off[1]) { // matrix
        if (!seekTo(off[1]))
            return false;
        qint32 m[9], v[3];
        for (qint32 &x : m)
            s >> x;
        for (qint32 &x : v)
            s >> x;
        if (s.status() != QDataStream::Ok)
            return false;
        lut.setMatrix(aToB ? cLUT::HasMatrix3 : cLUT::HasMatrix2, m, v);
    }
    if (off[2] && !readCurvesAt(off[2], aToB ? out : in, aToB ? 4 : 3)) // M curves
        return false;
    if (off[3]) { // CLUT
        if (!seekTo(off[3]))
            return false;
        quint8 gp[16];
        quint8 prec = 0, p1 = 0, p2 = 0, p3 = 0;
        if (s.readRawData(reinterpret_cast<char *>(gp), 16) != 16) {
            corrupt(s, "Invalid CLUT structure\n");
            return false;
        }
        s >> prec >> p1 >> p2 >> p3;
        if (s.status() != QDataStream::Ok) {
            corrupt(s, "Invalid CLUT structure\n");
            return false;
        }
        if (prec != 1 && prec != 2) {
            s.setStatus(QDataStream::ReadCorruptData);
            CMM_WARN() << "Unknow CLUT precission of " << int(prec);
            return false;
        }
        // points is the smallest count and has to reach 2; largest is the size of the grid that is
        // kept. entries is a double, so sixteen large counts cannot wrap before the size check.
        int points = gp[0], largest = 0;
        bool uneven = false;
        double entries = out;
        for (int i = 0; i < in; ++i) {
            points = std::min(points, int(gp[i]));
            largest = std::max(largest, int(gp[i]));
            uneven = uneven || gp[i] != gp[0];
            entries *= gp[i];
        }
        // an uneven grid grows when brought to its largest count: at most 16M entries (32 MB)
        const bool unevenFits = !uneven || (in >= 3 && in <= 8 && gridEntries(largest, in, out) <= double(1 << 24));
        // The tag's size does not limit the expanded grid: 255, 2, 2, 2 points with 3 outputs are
        // 6120 entries in the tag but 255 to the fourth power times 3, over 12 thousand million,
        // at one count. Three to eight inputs are what cUnevenGrid and the grid routines can
        // handle.
        if (points < 2 || entries * prec > double(remaining(c)) || !unevenFits) {
            corrupt(s, "Invalid CLUT structure\n");
            return false;
        }
        std::vector<quint16> read(static_cast<size_t>(entries));
        const bool ok = prec == 1 ? readBytesAs16(s, read.data(), qint64(read.size()))
                                  : readWords(s, read.data(), qint64(read.size()));
        if (!ok) {
            corrupt(s, "Invalid CLUT structure\n");
            return false;
        }
        // Keeps the curves and matrix already read. Both branches below leave the grid at the size
        // set here.
        lut.allocGrid(largest, in, out);
        // Kept so that writeAB uses the same sample width again.
        lut.precision = prec;
        if (uneven)
            cUnevenGrid(gp, in, out, std::move(read)).resample(largest, lut.grid);
        else
            lut.grid.swap(read);
    }
    if (off[4] && !readCurvesAt(off[4], aToB ? in : out, aToB ? 1 : 2)) // A curves
        return false;
    markLabV4Sides(lut, *c.profile, c.signature, aToB);
    return true;
}

void writeFixed(QDataStream &s, const qint32 *m, int n)
{
    for (int i = 0; i < n; ++i)
        s << m[i];
}

// Absent parts are written as neutral ones, which the reader drops again: an identity matrix, and
// linear curves of 256 bytes or two words. A lut8 has no field for curve lengths, hence the fixed
// 256, and its limit of 100 points matches the reader's.
bool writeLut16or8(const sTagWriteContext &c, const cLUT &lut, bool eightBit)
{
    QDataStream &s = *c.stream;
    const int in = lut.nInputs, out = lut.nOutputs;
    const int points = (lut.flags & cLUT::HasGrid) ? lut.gridParams.samples : 0;
    const bool hasIn = lut.flags & cLUT::HasInputCurves, hasOut = lut.flags & cLUT::HasOutputCurves;
    if (eightBit && hasIn && lut.inCurves.entries != 256) {
        CMM_WARN() << "LUT8 needs 256 entries on prelinearization\n";
        return false;
    }
    if (eightBit && hasOut && lut.outCurves.entries != 256) {
        CMM_WARN() << "LUT8 needs 256 entries on postlinearization\n";
        return false;
    }
    if (points > 255 || (eightBit && points > 100)) {
        CMM_WARN() << "LUT grid too large for its tag type\n";
        return false;
    }
    sLut8LabFix fix;
    if (eightBit)
        fix = lut8LabFix(*c.profile, c.signature);
    s << quint8(in) << quint8(out) << quint8(points) << quint8(0);
    static const qint32 ident[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    if (lut.flags & cLUT::HasMatrix1) {
        qint32 m[9];
        std::copy(lut.matrix1, lut.matrix1 + 9, m);
        // Undoes the reader's scale: a diagonal of 65792 comes out as 65536. What is then within
        // rounding of identity is written as exact identity.
        if (fix.scale)
            for (qint32 &v : m)
                v = qint32(roundHalfAway(double(float(v / 65536.0) * (256.0f / 257.0f)) * 65536.0));
        if (fix.scale && cLUT::isIdentityFixed(m, 0.0001))
            writeFixed(s, ident, 9);
        else
            writeFixed(s, m, 9);
    } else {
        writeFixed(s, ident, 9);
    }
    if (!eightBit)
        s << quint16(hasIn ? lut.inCurves.entries : 2) << quint16(hasOut ? lut.outCurves.entries : 2);
    // A truncated word gives back its high byte: 0x8000 becomes 128, where the rounded division
    // would give 32895 / 257 = 127. Full-range words need that division, which takes 0x8080 back
    // to 128.
    auto put = [&](quint16 v, bool truncated) {
        if (eightBit)
            s << quint8(truncated ? (v >> 8) : (v + 127) / 257);
        else
            s << v;
    };
    auto putCurves = [&](const sCurveSet &set, bool present, int n) {
        for (int i = 0; i < n; ++i) {
            if (present) {
                for (quint16 v : set.curves[size_t(i)].table)
                    put(v, false);
            } else if (eightBit) {
                for (int k = 0; k < 256; ++k)
                    s << quint8(k);
            } else {
                s << quint16(0) << quint16(65535);
            }
        }
    };
    putCurves(lut.inCurves, hasIn, in);
    if (points)
        for (quint16 v : lut.grid)
            put(v, fix.truncate);
    putCurves(lut.outCurves, hasOut, out);
    return s.status() == QDataStream::Ok;
}

// Adds up to three zero bytes, counting from the start of the device.
bool padToFour(QDataStream &s)
{
    const qint64 pos = s.device()->pos();
    for (qint64 i = pos; i % 4; ++i)
        s << quint8(0);
    return s.status() == QDataStream::Ok;
}

bool writeCurveSet(const sTagWriteContext &c, const sCurveSet &set, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!writeCurveTag(*c.stream, set.curves[size_t(i)], c.profile->version()))
            return false;
        padToFour(*c.stream);
    }
    return true;
}

// Writes the stages present in flags in the order of the offset table, which is not the order of
// evaluation. A grid read with uneven counts goes out with one count on all axes.
bool writeAB(const sTagWriteContext &c, const cLUT &lut, bool aToB)
{
    QDataStream &s = *c.stream;
    QIODevice *d = s.device();
    const qint64 start = d->pos() - 8; // offsets count from the tag's type signature
    const int in = lut.nInputs, out = lut.nOutputs;
    s << quint8(in) << quint8(out) << quint16(0);
    // Positions are known once the stages are written, so five zeros hold the place and are
    // overwritten at the end. A stage that is not written keeps its 0, which readAB takes as
    // absent.
    const qint64 offPos = d->pos();
    for (int i = 0; i < 5; ++i)
        s << quint32(0);
    quint32 off[5] = {};
    const quint32 f = lut.flags;
    auto mark = [&](int idx) { off[idx] = quint32(d->pos() - start); };
    // B curves
    if (aToB ? (f & cLUT::HasOutputCurves) : (f & cLUT::HasInputCurves)) {
        mark(0);
        if (!writeCurveSet(c, aToB ? lut.outCurves : lut.inCurves, aToB ? out : in))
            return false;
    }
    const quint32 mbit = aToB ? cLUT::HasMatrix3 : cLUT::HasMatrix2;
    if (f & mbit) {
        mark(1);
        writeFixed(s, aToB ? lut.matrix3 : lut.matrix2, 9);
        writeFixed(s, aToB ? lut.offset3 : lut.offset2, 3);
    }
    if (aToB ? (f & cLUT::HasCurves4) : (f & cLUT::HasCurves3)) {
        mark(2);
        if (!writeCurveSet(c, aToB ? lut.curves4 : lut.curves3, aToB ? out : in))
            return false;
    }
    if (f & cLUT::HasGrid) {
        mark(3);
        for (int i = 0; i < 16; ++i)
            s << quint8(i < in ? lut.gridParams.samples : 0);
        const int prec = lut.precision == 1 ? 1 : 2;
        s << quint8(prec) << quint8(0) << quint8(0) << quint8(0);
        for (quint16 v : lut.grid) {
            if (prec == 1)
                s << quint8((v + 127) / 257);
            else
                s << v;
        }
        padToFour(s);
    }
    if (aToB ? (f & cLUT::HasInputCurves) : (f & cLUT::HasOutputCurves)) {
        mark(4);
        if (!writeCurveSet(c, aToB ? lut.inCurves : lut.outCurves, aToB ? in : out))
            return false;
    }
    const qint64 end = d->pos();
    if (!d->seek(offPos))
        return false;
    for (quint32 o : off)
        s << o;
    // Back to the end, so that what is written next follows the tag.
    if (!d->seek(end))
        return false;
    return s.status() == QDataStream::Ok;
}
} // namespace

// Starts from an empty table, so nothing of the old content mixes with the tag. After a failure
// lut may hold part of the tag.
bool readLUTTag(const sTagReadContext &c, cLUT &lut)
{
    QDataStream &s = *c.stream;
    quint32 type = 0;
    if (!readTagType(s, type))
        return false;
    lut = cLUT();
    lut.originType = type;
    bool ok;
    switch (type) {
    case sig("mAB "): ok = readAB(c, lut, true); break;
    case sig("mBA "): ok = readAB(c, lut, false); break;
    case sig("mft1"): ok = readLut16or8(c, lut, true); break;
    case sig("mft2"): ok = readLut16or8(c, lut, false); break;
    default: reportBadType(s, type); return false;
    }
    if (!ok)
        return false;
    lut.originType = type;
    lut.chooseRoutines();
    return s.status() == QDataStream::Ok;
}

// originType, kept from reading or mft2 by default, selects the format. mft1 and mft2 take the
// first matrix, the input and output curves and the grid. The type goes into the stream before the
// table is checked, so a false return can leave a started tag behind.
bool writeLUTTag(const sTagWriteContext &c, const cLUT &lut)
{
    QDataStream &s = *c.stream;
    switch (lut.originType) {
    case sig("mAB "): writeTagType(s, lut.originType); return writeAB(c, lut, true);
    case sig("mBA "): writeTagType(s, lut.originType); return writeAB(c, lut, false);
    case sig("mft1"): writeTagType(s, lut.originType); return writeLut16or8(c, lut, true);
    case sig("mft2"): writeTagType(s, lut.originType); return writeLut16or8(c, lut, false);
    default:
        CMM_WARN() << QStringLiteral("Bad tag signature %1 found\n").arg(lut.originType, 0, 16);
        return false;
    }
}

} // namespace Orvex::CMM
