// The engine's building blocks: colorimetry, tone curves, interpolation kernels, lookup tables and
// their tags, formatters and the synthesised profiles.
#include "LcmsOracle.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Formatters.h"
#include "cmm/engine/Interpolation.h"
#include "cmm/engine/LUT.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/ToneCurve.h"

#include <QBuffer>
#include <QDataStream>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Orvex::CMM;

namespace {

// ---- colorimetry ----

TEST(CmmColorimetry, WhitePointsFromTemperaturesAndTheirNames)
{
    sxyY w;
    ASSERT_TRUE(WhitePointFromTemp(6504, w));
    EXPECT_NEAR(w.x, 0.31271, 2e-5);
    EXPECT_NEAR(w.y, 0.32912, 2e-5);
    EXPECT_EQ(whitePointName(w), "D65 (daylight)");
    // 3999 and 25001 lie just outside the daylight formula's range of 4000 K to 25000 K, and the
    // function must report failure there instead of extrapolating.
    EXPECT_FALSE(WhitePointFromTemp(3999, w));
    EXPECT_FALSE(WhitePointFromTemp(25001, w));
    EXPECT_EQ(whitePointName({0.3457f, 0.3585f, 1}), "D50");
    // (0.28, 0.29) lies within 0.000005 of the 10100 K daylight point, so it takes that name
    EXPECT_EQ(whitePointName({0.28f, 0.29f, 1}), "D101");
    const sxyY off{0.30f, 0.27f, 1};
    const float t = temperatureFromWhitePoint(off);
    ASSERT_GT(t, 0);
    // This point is too far from the daylight points to take a name, so the name falls back to the
    // rounded temperature followed by K.
    EXPECT_EQ(whitePointName(off), QStringLiteral("%1K").arg(qRound(t)));
    EXPECT_NEAR(temperatureFromWhitePoint([] { sxyY v; WhitePointFromTemp(5000, v); return v; }()), 5000, 60);
}

TEST(CmmColorimetry, ConversionsMatrixAndAdaptation)
{
    // An a of 250 is out of range, so the result is the fixed value 65536 and not the plain
    // distance of 250.
    EXPECT_FLOAT_EQ(deltaE({50, 250, 0}, {50, 0, 0}), 65536.0f);
    sMat3 inv;
    // The middle column is all zero, so the determinant is 0 and no inverse exists.
    EXPECT_FALSE(invert3({1, 0, 2, 3, 0, 4, 5, 0, 6}, inv));
    sMat3 b;
    ASSERT_TRUE(bradfordMatrix(kD50, kD50, b));
    // Adapting a white to itself must give the identity. In a row-major 3x3 matrix the indices 0,
    // 4 and 8 are the diagonal, which i % 4 == 0 picks out.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(b[size_t(i)], i % 4 == 0 ? 1.0f : 0.0f, 1e-6f);
    // Lab <-> XYZ against the CIE formulas written out here
    for (sCIELab lab : {sCIELab{50, 20, -30}, sCIELab{90, -5, 60}, sCIELab{5, 1, 1}}) {
        const sXYZ x = Lab2XYZ(lab);
        const double fy = (lab.L + 16) / 116.0;
        // The inverse of the CIE function is a cube above 6/29 and a straight line below. L = 5
        // gives fy = 21/116 = 0.181, under the limit of 0.207, so the third colour exercises the
        // line and Y comes to about 0.0055.
        auto g = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * 36.0 / 841 * (t - 4.0 / 29); };
        EXPECT_NEAR(x.Y, g(fy), 1e-5);
        EXPECT_NEAR(x.X, 0.9642 * g(fy + lab.a / 500.0), 1e-5);
        const sCIELab back = XYZ2Lab(x);
        EXPECT_NEAR(back.L, lab.L, 1e-3);
        EXPECT_NEAR(back.a, lab.a, 1e-3);
        EXPECT_NEAR(back.b, lab.b, 1e-3);
    }
    quint16 w[3];
    // All three values are out of range and must clamp, not wrap. L stops at 0xFF00, the word for
    // 100 in the version 2 encoding, while a and b use the full range from 0 to 0xFFFF.
    floatToLab16({150, 200, -300}, w);
    EXPECT_EQ(w[0], 0xFF00);
    EXPECT_EQ(w[1], 0xFFFF);
    EXPECT_EQ(w[2], 0);
}

// ---- tone curves ----

TEST(CmmToneCurve, ParametricFormsInvertAnalytically)
{
    // The order is gamma, a, b, c, d: the curve is (a*x + b)^gamma from d upwards and c*x below
    // it.
    const float srgb[5] = {2.4f, float(1 / 1.055), float(0.055 / 1.055), float(1 / 12.92), 0.04045f};
    sToneCurve c;
    ASSERT_TRUE(buildParametricCurve(c, 4096, 4, srgb));
    EXPECT_TRUE(isParametric(c));
    const sToneCurve r = reverseCurve(c);
    // A negated type marks the analytic inverse of the same formula, so the reversed curve still
    // has a formula and not only a table.
    EXPECT_EQ(r.type, -4);
    EXPECT_EQ(r.table.front(), 0);
    EXPECT_EQ(r.table.back(), 65535);
    for (int i = 1; i < 4096; i += 97) {
        const double y = i / 4095.0;
        // The two branches meet at y = 0.0031308. Of the tested indices only i = 1 (y = 0.000244)
        // falls on the line; the next, i = 98 (y = 0.0239), already takes the power.
        const double x = y < std::pow(srgb[1] * srgb[4] + srgb[2], srgb[0]) ? y / srgb[3]
                                                                             : (std::pow(y, 1 / 2.4) - srgb[2]) / srgb[1];
        EXPECT_NEAR(r.table[size_t(i)], std::clamp(x, 0.0, 1.0) * 65535, 1.0) << i;
    }
    const float five[7] = {2.2f, 2.0f, 0.1f, 0.5f, 0.2f, 0.05f, 0.0f};
    ASSERT_TRUE(buildParametricCurve(c, 1024, -5, five));
    const int i = 900;
    // The sixth parameter, 0.05, is added after the power, so the inverse subtracts it first. For
    // i = 900, y = 0.8798, which leads to x of about 0.409.
    EXPECT_NEAR(c.table[size_t(i)], ((std::pow(i / 1023.0 - 0.05, 1 / 2.2) - 0.1) / 2) * 65535, 1.0);

    // any change of the table stops the curve counting as parametric
    ASSERT_TRUE(buildParametricCurve(c, 4096, 1, five));
    // Flipping the lowest bit of a single entry must be enough, so the check cannot rest on the
    // stored type alone.
    c.table[10] ^= 1;
    EXPECT_FALSE(isParametric(c));
    // Resampling drops the formula: the type becomes 0 and the curve is its 300 table entries and
    // nothing else.
    resampleCurve(c, 300);
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.entries(), 300);
}

TEST(CmmToneCurve, CurveTagsReadAndWriteInTheirForms)
{
    // Reads a tag and writes it again for the given profile version. The result is empty when the
    // reader refuses the tag; otherwise c holds the curve that was read, for the caller to
    // inspect.
    auto roundTrip = [](const QByteArray &tag, quint32 version, sToneCurve &c) {
        QByteArray b = tag;
        QBuffer buf(&b);
        buf.open(QIODevice::ReadOnly);
        QDataStream s(&buf);
        if (!readCurveTag(s, c, b.size()))
            return QByteArray();
        QByteArray out;
        QBuffer ob(&out);
        ob.open(QIODevice::WriteOnly);
        QDataStream os(&ob);
        writeCurveTag(os, c, version);
        return out;
    };
    sToneCurve c;
    const QByteArray gamma = QByteArray::fromHex("6375727600000000000000010233");
    // In memory the gamma becomes a table of 4096 entries, yet the writer must return the short
    // 14-byte form and not the table.
    EXPECT_EQ(roundTrip(gamma, 0x02100000, c), gamma);
    EXPECT_EQ(c.entries(), 4096);
    const QByteArray none = QByteArray::fromHex("637572760000000000000000");
    roundTrip(none, 0x02100000, c);
    // A curve tag without samples means identity, held as a table with just the two end points.
    EXPECT_EQ(c.table, (std::vector<quint16>{0, 65535}));
    // 'para' function type 3 (sRGB-like): a table on version 2, 'para' again on version 4
    const QByteArray para = QByteArray::fromHex("70617261000000000003000000026666"
                                                "0000F2A700000D59000013A000000A5A");
    QByteArray v2 = roundTrip(para, 0x02100000, c);
    EXPECT_EQ(v2.left(4), "curv");
    // The table form has a 12-byte head and then 4096 words of two bytes, 8204 bytes in all.
    EXPECT_EQ(v2.size(), 12 + 4096 * 2);
    EXPECT_EQ(roundTrip(para, 0x04200000, c), para);
    // This block is 12 bytes long like the one without samples, but its count is not zero and no
    // sample follows, so the reader has to refuse it.
    const QByteArray huge = QByteArray::fromHex("637572760000000000011170");
    EXPECT_TRUE(roundTrip(huge, 0x02100000, c).isEmpty());
}

// ---- interpolation ----

TEST(CmmInterpolation, CurvesAndGridsAtTheEdges)
{
    std::vector<quint16> ramp(4096);
    for (int i = 0; i < 4096; ++i)
        ramp[size_t(i)] = quint16(std::lround(i * 65535.0 / 4095));
    for (int w : {0, 1, 77, 32768, 65534, 65535}) {
        // The first argument is the last index of the table, not its length: 4095 for 4096
        // entries. On a straight ramp both directions must return the input word exactly, ends
        // included.
        EXPECT_EQ(curveValue16(4095, quint16(w), ramp.data()), w);
        EXPECT_EQ(reverseCurveValue16(4095, quint16(w), ramp.data()), w);
    }
    std::vector<quint16> zeros = {0, 0, 0, 100, 65535};
    // Inputs 0, 1 and 2 all map to 0, so the inverse of 0 is ambiguous; the start of the flat run
    // is expected.
    EXPECT_EQ(reverseCurveValue16(4, 0, zeros.data()), 0);

    // a 3-input grid whose nodes hold their own coordinates interpolates exactly
    cLUT t(5, 3, 3);
    // The callback receives a node's input words and fills in its outputs; returning 1 lets the
    // sampling go on.
    t.sample([](const quint16 *in, quint16 *out, void *) {
        std::copy(in, in + 3, out);
        return 1;
    }, nullptr, 0);
    // The stored map is linear, so both interpolation methods must reproduce it within one unit of
    // rounding. The third input stays at 65535, the last node, where no further node exists to
    // interpolate towards.
    for (bool tetra : {false, true}) {
        t.setTetrahedral(tetra);
        for (quint16 v : {quint16(0), quint16(1000), quint16(40000), quint16(65535)}) {
            const quint16 in[3] = {v, quint16(65535 - v), 65535};
            quint16 out[3];
            t.evaluate(in, out);
            EXPECT_NEAR(out[0], in[0], 1);
            EXPECT_NEAR(out[1], in[1], 1);
            EXPECT_EQ(out[2], 65535);
        }
    }
    const quint16 between[3] = {1000, 0, 0}, onNode[3] = {65535, 0, 65535};
    // Five points put nodes at about 0, 16384, 32768, 49151 and 65535. An input of 1000 is on none
    // of them, hence -1.
    EXPECT_EQ(patchNodeIndex(t.gridParams, between, 3), -1);
    // Strides run from the last input to the first: opta[0] = 3 belongs to the third input and
    // opta[2] = 3 * 25 = 75 to the first. The index is 4 * 75 + 4 * 3 = 312.
    EXPECT_EQ(patchNodeIndex(t.gridParams, onNode, 3), 4 * t.gridParams.opta[2] + 4 * t.gridParams.opta[0]);
    quint16 before[3];
    t.evaluate(between, before);
    const quint16 values[3] = {1, 2, 3};
    t.patchNode(between, values, 3);
    quint16 after[3];
    t.evaluate(between, after);
    EXPECT_TRUE(std::equal(before, before + 3, after)) << "a position between nodes changes nothing";
}

// ---- lookup tables ----

TEST(CmmInterpolation, GridStridesForEveryAxisOfLargeGrids)
{
    // a stride is outputs * samples^axis; grids as large as the tags allow must not overflow it
    struct Case { int samples, inputs, outputs; };
    for (const Case &c : {Case{255, 1, 3}, Case{255, 3, 16}, Case{255, 4, 15}, Case{9, 8, 16}, Case{2, 8, 1}}) {
        sInterpParams p;
        setInterpParams(p, c.samples, c.inputs, c.outputs, false);
        // The running product needs 64 bits. For 255 samples, 4 inputs and 15 outputs the last
        // stride is 248720625, but the loop multiplies once more and reaches 63423759375.
        qint64 stride = c.outputs;
        for (int axis = 0; axis < c.inputs; ++axis, stride *= c.samples)
            EXPECT_EQ(p.opta[axis], stride) << c.samples << " samples, " << c.inputs << " inputs, axis " << axis;
        EXPECT_EQ(p.domain, c.samples - 1);
    }
}

TEST(CmmLUT, StagesFlagsSamplingAndReverse)
{
    cLUT t;
    EXPECT_FALSE(t.isValid());
    // Zero samples per axis set the channel counts without creating a grid.
    t.allocGrid(0, 3, 3);
    EXPECT_FALSE(t.flags & cLUT::HasGrid);
    // Matrix entries are 16.16 fixed point. The extra 3 is about 0.00005, close enough to identity
    // for the stage to be left out.
    const qint32 nearId[9] = {65536 + 3, 0, 0, 0, 65536, 0, 0, 0, 65536};
    t.setMatrix(1, nearId);
    EXPECT_FALSE(t.flags & cLUT::HasMatrix1);
    const qint32 id[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536}, off[3] = {0, 100, 0};
    // The matrix is an exact identity, but the offset of 100 still changes values, so the stage
    // has to be kept.
    t.setMatrix(cLUT::HasMatrix2, id, off);
    EXPECT_TRUE(t.flags & cLUT::HasMatrix2);

    // encoding bits alone copy
    cLUT enc;
    enc.allocGrid(0, 3, 3);
    enc.flags |= cLUT::OutputLabV4 | cLUT::InputLabV4;
    // The flags were changed directly, so the evaluation routines are chosen again before
    // evaluate() runs.
    enc.chooseRoutines();
    const quint16 in[3] = {0xFFFF, 0x1234, 0};
    quint16 out[3];
    enc.evaluate(in, out);
    EXPECT_EQ(out[0], 0xFFFF);
    EXPECT_EQ(out[1], 0x1234);

    // sampling visits every node once, the first input most significant
    cLUT g(33, 3, 3);
    struct Cargo {
        int calls = 0;
        bool ordered = true;
        quint16 last[3] = {};
    } cargo;
    g.sample([](const quint16 *i, quint16 *, void *c) {
        auto *k = static_cast<Cargo *>(c);
        // The second call must have moved only the last input, by one step of 65535 / 32, which
        // rounds to 2048.
        if (k->calls == 1)
            k->ordered = i[0] == 0 && i[1] == 0 && i[2] == 2048;
        ++k->calls;
        std::copy(i, i + 3, k->last);
        return 1;
    }, &cargo, cLUT::InspectOnly);
    // 33 points on three axes give 33 * 33 * 33 = 35937 nodes.
    EXPECT_EQ(cargo.calls, 35937);
    EXPECT_TRUE(cargo.ordered);
    EXPECT_EQ(cargo.last[0], 65535);

    // reverse evaluation
    quint16 target[4] = {0x8000, 0x8000, 0x8000, 0}, result[4] = {1, 2, 3, 4};
    // A table without content cannot be searched: the error is 0 and the result keeps the values
    // it had on entry.
    EXPECT_EQ(cLUT().EvalReverse(target, result, nullptr), 0.0f);
    EXPECT_EQ(result[0], 1);
    cLUT lab(17, 3, 3);
    lab.sample([](const quint16 *i, quint16 *o, void *) {
        // device (c0,c1,c2) -> Lab words, an invertible smooth map
        o[0] = quint16(i[0] * 65280.0 / 65535);
        o[1] = quint16(0x4000 + i[1] / 2);
        o[2] = quint16(0x4000 + i[2] / 2);
        return 1;
    }, nullptr, 0);
    const quint16 goal[4] = {30000, 0x6000, 0x5000, 0};
    // The hint is far from the solution on all three channels, so an accurate result cannot come
    // from the starting point.
    const quint16 noHint[4] = {60000, 60000, 60000, 0};
    const float err = lab.EvalReverse(goal, result, noHint);
    EXPECT_LT(err, 0.05f);
    // Undoing the map by hand gives the expected device words: 30000 * 65535 / 65280 = 30117 for
    // the first, and (0x6000 - 0x4000) * 2 = 0x4000 for the second.
    EXPECT_NEAR(result[0], 30000 * 65535.0 / 65280, 40);
    EXPECT_NEAR(result[1], 0x4000, 40);
}

// Serialises a table as the tag with the given signature. An empty result means the writer refused
// it. The profile matters too, because its version and colour spaces influence the layout and
// scaling.
QByteArray tagBytes(const cLUT &lut, const cProfile &p, quint32 signature)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::ReadWrite);
    QDataStream s(&b);
    sTagWriteContext ctx{&p, &s, signature};
    if (!writeLUTTag(ctx, lut))
        return {};
    return out;
}

// Parses tag bytes into lut, passing the block's size as the limit for the reader, and returns
// false when the tag is refused.
bool readBack(const QByteArray &bytes, const cProfile &p, quint32 signature, cLUT &lut)
{
    QByteArray b = bytes;
    QBuffer buf(&b);
    buf.open(QIODevice::ReadOnly);
    QDataStream s(&buf);
    sTagReadContext ctx{&p, &s, signature, 0, 0, b.size()};
    return readLUTTag(ctx, lut);
}

TEST(CmmLUTTags, Lut16Lut8AndV4Layouts)
{
    cProfile p;
    // lut16 with identity input tables and two inputs: tables dropped, matrix ignored
    QByteArray l16 = QByteArray::fromHex("6d66743200000000020302") + QByteArray(1, '\0');
    // Entry 1 is 2.0 and the diagonal is 1.0, so the matrix is clearly not an identity. It must
    // still be ignored, as a 3x3 matrix cannot apply to two inputs.
    for (int i = 0; i < 9; ++i)
        l16 += QByteArray::fromHex(i == 1 ? "00020000" : (i % 4 == 0 ? "00010000" : "00000000"));
    l16 += QByteArray::fromHex("00020002");
    l16 += QByteArray::fromHex("0000ffff0000ffff");                    // identity input tables
    l16 += QByteArray(2 * 2 * 3 * 2, '\x11');                           // grid
    l16 += QByteArray::fromHex("0000ffff0000ffff0000ffff");            // identity outputs
    cLUT t;
    ASSERT_TRUE(readBack(l16, p, sig("A2B0"), t));
    EXPECT_FALSE(t.flags & cLUT::HasInputCurves);
    EXPECT_FALSE(t.flags & cLUT::HasMatrix1);
    // Bytes 12 to 47 are the nine matrix entries, which come back as an identity. The rest matches
    // the source from byte 48 on, so the writer has to supply identity input tables in place of
    // the dropped ones.
    EXPECT_EQ(tagBytes(t, p, sig("A2B0")).toHex().toStdString(), (l16.left(12) + QByteArray::fromHex(
        "000100000000000000000000000000000001000000000000000000000000000000010000") + l16.mid(48)).toHex().toStdString());

    // lut8 writing needs 256-entry curves
    cLUT w(2, 3, 3);
    w.originType = sig("mft1");
    std::vector<sToneCurve> c1024(3);
    for (auto &c : c1024) {
        c.table.resize(1024);
        for (int i = 0; i < 1024; ++i)
            c.table[size_t(i)] = quint16(std::pow(i / 1023.0, 2) * 65535);
    }
    w.setCurves(2, c1024.data());
    // The lut8 layout has room for exactly 256 entries per curve, so tables of 1024 make the
    // writer fail.
    EXPECT_TRUE(tagBytes(w, p, sig("A2B0")).isEmpty());

    // version 2 Lab-to-Lab lut8: scaling matrix and truncated grid, and the same bytes back
    cProfile labp;
    labp.setColorSpace(sig("Lab "));
    labp.setPCS(sig("Lab "));
    QByteArray l8 = QByteArray::fromHex("6d667431000000000303020000010000000000000000000000000000000100000000000000000000000000000001"
                                        "0000");
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
            l8 += char(i);
    for (int i = 0; i < 8 * 3; ++i)
        l8 += char(17 * i);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
            l8 += char(i);
    ASSERT_TRUE(readBack(l8, labp, sig("A2B0"), t));
    EXPECT_TRUE(t.flags & cLUT::HasMatrix1);
    // The factor lifts the version 2 maximum to full scale: 0xFF00 * 257 / 256 = 0xFFFF. In 16.16
    // fixed point it is 65792.
    EXPECT_EQ(t.matrix1[0], qint32(std::lround(257.0 / 256 * 65536)));
    // A grid byte v is held as v * 256, not v * 257, so 17 becomes 0x1100 and the low byte is
    // zero.
    for (quint16 v : t.grid)
        EXPECT_EQ(v & 0xFF, 0);
    EXPECT_EQ(tagBytes(t, labp, sig("A2B0")), l8);

    // lutAtoB: CLUT precision 3 is refused; stages land on multiples of four
    cProfile v4;
    v4.setVersion(0x04200000);
    cLUT ab(2, 3, 3);
    ab.originType = sig("mAB ");
    sToneCurve three[3];
    for (auto &c : three)
        c.table = {0, 30000, 65535};
    ab.setCurves(2, three);
    ab.setCurves(1, three);
    const QByteArray abBytes = tagBytes(ab, v4, sig("A2B0"));
    ASSERT_FALSE(abBytes.isEmpty());
    // The five stage offsets are big-endian words at bytes 12, 16, 20, 24 and 28 of the tag. An
    // absent stage has offset 0, which passes as well.
    for (int k = 0; k < 5; ++k) {
        const quint32 off = quint32(quint8(abBytes[12 + 4 * k])) << 24 | quint32(quint8(abBytes[13 + 4 * k])) << 16
            | quint32(quint8(abBytes[14 + 4 * k])) << 8 | quint8(abBytes[15 + 4 * k]);
        EXPECT_EQ(off % 4, 0u) << "stage " << k;
    }
    cLUT back;
    ASSERT_TRUE(readBack(abBytes, v4, sig("A2B0"), back));
    EXPECT_EQ(tagBytes(back, v4, sig("A2B0")), abBytes);
    QByteArray bad = abBytes;
    // Byte 27 is the low byte of the fourth offset, that of the grid. Reading it alone works only
    // while the offset stays below 256.
    const int clut = int(quint8(abBytes[27]));
    // Sixteen bytes of points per axis come first in the grid element, and the precision byte
    // follows. Only 1 and 2 bytes per value are valid.
    bad[clut + 16] = 3;
    EXPECT_FALSE(readBack(bad, v4, sig("A2B0"), back));

    // lutBtoA curves of different lengths are resampled to the longest
    auto be32 = [](quint32 v) {
        QByteArray x(4, '\0');
        for (int i = 0; i < 4; ++i)
            x[i] = char(v >> (24 - 8 * i));
        return x;
    };
    // The head is 32 bytes long and the first offset is 32, so the curves start right behind it.
    // The other four offsets are 0, meaning no further stages.
    QByteArray ba = be32(sig("mBA ")) + be32(0) + QByteArray::fromHex("03030000") + be32(32) + be32(0) + be32(0) +
                    be32(0) + be32(0);
    for (int n : {256, 1024, 4096}) {
        ba += be32(sig("curv")) + be32(0) + be32(quint32(n));
        for (int i = 0; i < n; ++i) {
            // Each length samples the same square root, so the curves differ in resolution and not
            // in shape.
            const quint16 v = quint16(std::lround(std::sqrt(i / double(n - 1)) * 65535));
            ba += char(v >> 8);
            ba += char(v & 0xFF);
        }
        // Every curve must start on a multiple of four. The lengths used here give 524, 2060 and
        // 8204 bytes, which need no padding.
        while (ba.size() % 4)
            ba += '\0';
    }
    ASSERT_TRUE(readBack(ba, v4, sig("B2A0"), back));
    // The three curves share one entry count, so the shorter two have to grow to 4096 as well.
    EXPECT_EQ(back.inCurves.entries, 4096);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(back.inCurves.curves[size_t(k)].entries(), 4096);
}

// ---- formatters ----

TEST(CmmFormatters, OrdersGreyAlphaAndFloatLab)
{
    quint16 wp[16] = {};
    quint8 out[8] = {};
    const quint16 white[4] = {0xFFFF, 0, 0, 0};
    outputFormatter(0x50009)(white, out, 1);
    EXPECT_EQ(out[0], 255);
    const quint16 half[4] = {0x7F80, 0, 0, 0};
    outputFormatter(0x50009)(half, out, 1);
    // 0x7F80 is 32640, and 32640 / 257 = 127.004, so the byte is 127. Rounding the high byte by
    // the low one would give 128.
    EXPECT_EQ(out[0], 127);
    const quint16 ga[4] = {1000, 0, 0, 0x8080};
    outputFormatter(0x50089)(ga, out, 2);
    // Alpha sits in the fourth word even when the pixel has only two channels, and lands in the
    // second byte.
    EXPECT_EQ(out[1], 128);

    const quint8 bgra[4] = {10, 20, 30, 40};
    inputFormatter(0x60C99)(bgra, wp, 4);
    // Bytes arrive as blue, green, red, alpha, while the words are in red, green, blue order. The
    // factor 257 maps 255 to 65535 exactly.
    EXPECT_EQ(wp[0], 30 * 257);
    EXPECT_EQ(wp[2], 10 * 257);
    EXPECT_EQ(wp[3], 40 * 257);
    outputFormatter(0x60099)(wp, out, 4);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{30, 20, 10, 40}));

    const quint8 grey[2] = {7, 200};
    inputFormatter(0x50089)(grey, wp, 2);
    // Grey is spread over all three colour words, and alpha again goes to the fourth.
    EXPECT_EQ(wp[0], 7 * 257);
    EXPECT_EQ(wp[2], 7 * 257);
    EXPECT_EQ(wp[3], 200 * 257);

    float lab[4] = {150, 200, -300, 1.5f};
    inputFormatter(0x40098)(reinterpret_cast<const quint8 *>(lab), wp, 4);
    EXPECT_EQ(wp[0], 0xFF00);
    EXPECT_EQ(wp[1], 65535);
    EXPECT_EQ(wp[2], 0);
    EXPECT_EQ(wp[3], 0xFFFF);
    float rgb[3] = {-0.5f, 1.5f, 0.5f};
    inputFormatter(0x60018)(reinterpret_cast<const quint8 *>(rgb), wp, 3);
    EXPECT_EQ(wp[0], 0);
    EXPECT_EQ(wp[1], 0xFFFF);
    // An unsupported format yields a null function pointer, so a caller has to check it before the
    // call.
    EXPECT_EQ(inputFormatter(0x60013), nullptr);

    // beyond the range of an integer rounding: still the nearest end, never wrapped to black
    const float inf = std::numeric_limits<float>::infinity();
    float far[3] = {inf, 1e30f, -inf};
    inputFormatter(0x60018)(reinterpret_cast<const quint8 *>(far), wp, 3);
    EXPECT_EQ(std::vector<int>(wp, wp + 3), (std::vector<int>{0xFFFF, 0xFFFF, 0}));
    float labFar[4] = {50, 0, 0, 1e30f};
    inputFormatter(0x40098)(reinterpret_cast<const quint8 *>(labFar), wp, 4);
    EXPECT_EQ(wp[3], 0xFFFF);
    // the exact product decides the rounding: 0.5 / 65535 in single precision lies just above a half
    const float nearHalf[3] = {0.5f / 65535.0f, std::nextafter(0.5f / 65535.0f, 0.0f), 1.0f};
    inputFormatter(0x60018)(reinterpret_cast<const quint8 *>(nearHalf), wp, 3);
    EXPECT_EQ(wp[0], double(nearHalf[0]) * 65535.0 >= 0.5 ? 1 : 0);
    EXPECT_EQ(wp[1], double(nearHalf[1]) * 65535.0 >= 0.5 ? 1 : 0);
}

// ---- built-in profiles ----

TEST(CmmBuiltinProfiles, SynthesisedProfilesHoldWhatTheyPromise)
{
    cProfile::ptr_t s = cProfile::createSRGB();
    ASSERT_TRUE(s);
    const sXYZ *r = s->findXYZ(sig("rXYZ")), *g = s->findXYZ(sig("gXYZ")), *b = s->findXYZ(sig("bXYZ"));
    // Red, green and blue at full strength make white, so the adapted colorants must add up to the
    // D50 white of the connection space.
    EXPECT_NEAR(r->X + g->X + b->X, 0.9642, 2e-3);
    EXPECT_NEAR(r->Y + g->Y + b->Y, 1.0, 2e-3);
    EXPECT_NEAR(r->Z + g->Z + b->Z, 0.8249, 2e-3);
    EXPECT_EQ(s->description(), "sRGB IEC61966-2.1");
    QByteArray bytes;
    QBuffer buf(&bytes);
    ASSERT_TRUE(s->save(buf));
    cProfile::ptr_t back(new cProfile);
    ASSERT_TRUE(back->fromMemoryBlock(bytes.constData(), bytes.size()));
    EXPECT_EQ(back->findCurve(sig("rTRC"))->entries(), 1024);
    // the synthesised sRGB carries the colorants and curve of the sRGB that Little CMS builds
    cmsHPROFILE ref = cmsCreate_sRGBProfile();
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const sXYZ *mine[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        // The pointer belongs to the reference profile, which therefore stays open until the last
        // comparison.
        const auto *x = static_cast<const cmsCIEXYZ *>(cmsReadTag(ref, tags[k]));
        ASSERT_TRUE(x);
        EXPECT_NEAR(mine[k]->X, x->X, 1e-3);
        EXPECT_NEAR(mine[k]->Y, x->Y, 1e-3);
        EXPECT_NEAR(mine[k]->Z, x->Z, 1e-3);
    }
    const auto *trc = static_cast<const cmsToneCurve *>(cmsReadTag(ref, cmsSigRedTRCTag));
    const sToneCurve *ours = back->findCurve(sig("rTRC"));
    // Since 1023 = 31 * 33, the steps include both ends of the curve.
    for (int i = 0; i < 1024; i += 31)
        EXPECT_NEAR(ours->table[size_t(i)], cmsEvalToneCurveFloat(trc, float(i / 1023.0)) * 65535, 1.0) << i;
    cmsCloseProfile(ref);

    const sxyY same[3] = {{0.3f, 0.3f, 1}, {0.3f, 0.3f, 1}, {0.3f, 0.3f, 1}};
    const sxyY d65{0.3127f, 0.3290f, 1};
    // Three identical primaries span no gamut and their matrix has no inverse, so no profile is
    // created.
    EXPECT_FALSE(cProfile::createRGB(&d65, same, nullptr));
    cProfile::ptr_t bare = cProfile::createRGB(nullptr, nullptr, nullptr);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->findXYZ(sig("wtpt")));
    EXPECT_EQ(*bare->findText(sig("desc")), "RGB virtual profile");
    const sxyY d50 = XYZ2xyY(kD50);
    cProfile::ptr_t lab = cProfile::createLab(&d50);
    ASSERT_TRUE(lab);
    EXPECT_EQ(*lab->findText(sig("desc")), "Lab D50 identity");
    EXPECT_EQ(*cProfile::createGray(&d65, nullptr)->findText(sig("desc")), "Gray D65 (daylight) virtual profile");

    cProfile::ptr_t cmyk = cProfile::loadBuiltinCMYK();
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->colorSpace(), sig("CMYK"));
    EXPECT_EQ(cmyk->deviceClass(), sig("prtr"));
    EXPECT_EQ(cmyk->pcs(), sig("Lab "));
    // sig() takes a reference to a five-character array, which is lost once the names are held as
    // pointers. The cast restores it and is valid because each name is four characters and a
    // terminator.
    for (const char *t : {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt"})
        EXPECT_TRUE(cmyk->findLUT(sig(*reinterpret_cast<const char(*)[5]>(t)))) << t;
    EXPECT_FALSE(cmyk->description().isEmpty());
}

} // namespace
