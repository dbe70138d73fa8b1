// Damaged lookup-table and parametric-curve tags, made from profiles that Little CMS 2 writes:
// each is refused, or read and then run through a transform without reading outside its data.
#include "LcmsOracle.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/XForm.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <vector>

using namespace Orvex::CMM;

namespace {

// Builds small valid profiles in memory with Little CMS, overwrites a few bytes of one, and checks
// what the engine makes of the result. The table kDamages drives it: a row names the fixture to
// build, the function that edits its bytes and the outcome expected. The byte helpers find a tag
// through the profile's directory and patch big-endian fields inside it. The test loads the
// fixture whole, then damaged, and hands a profile that still loads to runs, which pushes pixels
// through transforms in both directions without comparing the values.
cmsInt32Number mix(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    out[0] = cmsUInt16Number((in[0] + in[1]) / 2);
    out[1] = cmsUInt16Number(in[1] / 2 + 16384);
    out[2] = cmsUInt16Number(in[2] / 2 + 16384);
    return 1;
}

// An RGB output profile whose A2B0 and B2A0 are curves, a 9-point grid and curves on a Lab
// connection: version 2 writes them as lut16, version 4 as lutAtoB / lutBtoA.
QByteArray tableProfile(double version)
{
    // One gamma curve serves the three channels on both sides of the grid. The curve stages take
    // copies, so g is freed once, after both tags are written.
    cmsToneCurve *g = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *cs[3] = {g, g, g};
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, version);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    for (cmsTagSignature t : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        cmsPipeline *pl = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage *grid = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
        // Fills the 9 x 9 x 9 nodes through mix. Its second and third outputs stay within
        // 16384..49151, around the middle of the range: an input of 65535 gives 32767 + 16384.
        cmsStageSampleCLut16bit(grid, mix, nullptr, 0);
        cmsPipelineInsertStage(pl, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, cs));
        cmsPipelineInsertStage(pl, cmsAT_END, grid);
        cmsPipelineInsertStage(pl, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, cs));
        cmsWriteTag(p, t, pl);
        // The pipeline owns the stages inserted into it and cmsWriteTag keeps a copy, so this also
        // releases grid.
        cmsPipelineFree(pl);
    }
    cmsFreeToneCurve(g);
    return cmmtest::savedAndClosed(p);
}

// A matrix-shaper with sRGB's primaries and the given curve on all three channels (the curve
// is freed).
QByteArray matrixShaper(cmsToneCurve *c, double version)
{
    // The three entries are the same pointer, and Little CMS then links the green and blue curve
    // tags to the red one. A damage aimed at one of the TRC tags therefore reaches all three
    // channels.
    cmsToneCurve *cs[3] = {c, c, c};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsCIExyY white = {0.3127, 0.3290, 1};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, cs);
    // Must come before saving: the version decides whether a parametric curve is written as such
    // or as a table.
    cmsSetProfileVersion(p, version);
    cmsFreeToneCurve(c);
    return cmmtest::savedAndClosed(p);
}

// Version 4 with parametric curves (form 4, as sRGB's).
QByteArray parametricProfile()
{
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return matrixShaper(cmsBuildParametricToneCurve(nullptr, 4, srgb), 4.3);
}

// Version 2 with curves that are tables of 256 entries ('curv').
QByteArray tableCurveProfile()
{
    cmsUInt16Number t[256];
    // Multiplying by 257 spreads 0..255 over the full 16 bits (255 * 257 = 65535), so the
    // undamaged curve is a straight ramp.
    for (int i = 0; i < 256; ++i)
        t[i] = cmsUInt16Number(i * 257);
    return matrixShaper(cmsBuildTabulatedToneCurve16(nullptr, 256, t), 2.1);
}

quint32 be32(const QByteArray &b, int at)
{
    // The casts to quint8 come first because char may be signed: a byte of 0x80 would otherwise
    // widen to 0xFFFFFF80 and spoil the higher bytes.
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}
void put32(QByteArray &b, int at, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char(v >> (24 - 8 * k));
}
void put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}
void put8(QByteArray &b, int at, quint8 v) { b[at] = char(v); }

// Where the tag's data begins (the first tag of that signature in the directory).
int tagAt(const QByteArray &b, const char (&s)[5])
{
    // The array reference of size 5 admits just a four-character literal with its terminator, so
    // the four bytes read here exist.
    const quint32 want = be32(QByteArray(s, 4), 0);
    // The tag count is at 128 and 12-byte entries follow from 132: signature, offset, size. Entry
    // 2 starts at 156 and its data offset is read from 160.
    for (quint32 i = 0, n = be32(b, 128); i < n; ++i)
        if (be32(b, int(132 + 12 * i)) == want)
            return int(be32(b, int(132 + 12 * i + 4)));
    // Callers add field offsets to the result without testing for -1, so a damage must name a tag
    // that its fixture writes.
    return -1;
}
// The grid of a lutAtoB tag (its offset field at 24 from the tag).
int clutAt(const QByteArray &b) { return tagAt(b, "A2B0") + int(be32(b, tagAt(b, "A2B0") + 24)); }

enum Fixture { Lut16, LutAtoB, Parametric, TableCurves };
// Read: the data is sound ICC; Either: damaged, but reading it as it stands is acceptable too.
enum Outcome { Refused, Read, Either };
struct Damage {
    const char *name;
    Fixture fixture;
    Outcome outcome;
    // A plain function pointer, so the lambdas in the table cannot capture. It edits the bytes in
    // place and leaves the length as it was.
    void (*apply)(QByteArray &b);
};
std::ostream &operator<<(std::ostream &os, const Damage &d) { return os << d.name; }

// Offsets count from the start of the tag's data, or of its grid where clutAt is used. The
// position of a row becomes its test name, so inserting one renumbers those after it.
const Damage kDamages[] = {
    {"lut16 of 0 grid points", Lut16, Either, [](QByteArray &b) { put8(b, tagAt(b, "A2B0") + 10, 0); }},
    {"lut16 of 1 grid point", Lut16, Refused, [](QByteArray &b) { put8(b, tagAt(b, "A2B0") + 10, 1); }},
    {"lut16 of 255 grid points", Lut16, Refused, [](QByteArray &b) { put8(b, tagAt(b, "A2B0") + 10, 255); }},
    {"lut16 of 15 inputs", Lut16, Refused, [](QByteArray &b) { put8(b, tagAt(b, "A2B0") + 8, 15); }},
    {"lut16 of no outputs", Lut16, Refused, [](QByteArray &b) { put8(b, tagAt(b, "A2B0") + 9, 0); }},
    {"lut16 input curves of 65535 entries", Lut16, Refused, [](QByteArray &b) { put16(b, tagAt(b, "A2B0") + 48, 65535); }},
    {"lut16 output curves of 65535 entries", Lut16, Refused,
     [](QByteArray &b) { put16(b, tagAt(b, "B2A0") + 50, 65535); }},
    {"lut16 curves of 1 entry", Lut16, Refused, [](QByteArray &b) { put16(b, tagAt(b, "A2B0") + 48, 1); }},
    {"lutAtoB grid past the end", LutAtoB, Refused, [](QByteArray &b) { put32(b, tagAt(b, "A2B0") + 24, 0x7FFFFFF0u); }},
    {"lutAtoB of 0 grid points", LutAtoB, Refused, [](QByteArray &b) { put8(b, clutAt(b), 0); }},
    {"lutAtoB of 255 grid points", LutAtoB, Refused, [](QByteArray &b) { put8(b, clutAt(b) + 1, 255); }},
    {"lutAtoB uneven grid of 2 points on one axis", LutAtoB, Read, [](QByteArray &b) { put8(b, clutAt(b) + 2, 2); }},
    {"lutAtoB grid precision 3", LutAtoB, Refused, [](QByteArray &b) { put8(b, clutAt(b) + 16, 3); }},
    {"lutAtoB A curves past the end", LutAtoB, Refused,
     [](QByteArray &b) { put32(b, tagAt(b, "A2B0") + 28, 0xFFFFFFF0u); }},
    {"lutAtoB B curves inside the header", LutAtoB, Refused, [](QByteArray &b) { put32(b, tagAt(b, "A2B0") + 12, 2); }},
    {"lutAtoB of 16 inputs", LutAtoB, Refused, [](QByteArray &b) { put8(b, tagAt(b, "A2B0") + 8, 16); }},
    {"parametric form 5", Parametric, Refused, [](QByteArray &b) { put16(b, tagAt(b, "rTRC") + 8, 5); }},
    {"parametric form 65535", Parametric, Refused, [](QByteArray &b) { put16(b, tagAt(b, "gTRC") + 8, 65535); }},
    {"parametric slope 0 and gamma -32768", Parametric, Either,
     [](QByteArray &b) {
         // With a = 0 the power segment is b to the power -32768. As b stays about 0.052, the
         // result is far beyond what a double holds, while c = 0 makes the linear segment flat.
         const int at = tagAt(b, "rTRC");
         put32(b, at + 12, 0x80000000u); // gamma
         put32(b, at + 16, 0);          // a
         put32(b, at + 24, 0);          // c
     }},
    {"curve of 0 entries", TableCurves, Read, [](QByteArray &b) { put32(b, tagAt(b, "rTRC") + 8, 0); }},
    {"curve of gamma 0", TableCurves, Read,
     [](QByteArray &b) {
         // A count of 1 turns the single entry into a gamma in 8.8 fixed point: 0 here, and 0xFFFF
         // / 256 = 255.996 in the next case.
         put32(b, tagAt(b, "gTRC") + 8, 1);
         put16(b, tagAt(b, "gTRC") + 12, 0);
     }},
    {"curve of gamma 255.996", TableCurves, Read,
     [](QByteArray &b) {
         put32(b, tagAt(b, "bTRC") + 8, 1);
         put16(b, tagAt(b, "bTRC") + 12, 0xFFFF);
     }},
    {"curve of 2 entries falling", TableCurves, Read,
     [](QByteArray &b) {
         // The entries 65535 and 0 make a descending line, so a search for the inverse cannot
         // assume rising values.
         const int at = tagAt(b, "rTRC");
         put32(b, at + 8, 2);
         put16(b, at + 12, 0xFFFF);
         put16(b, at + 14, 0);
     }},
    {"flat curve of 256 entries", TableCurves, Read,
     [](QByteArray &b) {
         // The fixture's table has exactly 256 entries from offset 12, so the loop stays inside
         // it. A constant curve has no unique inverse, which the direction towards this profile
         // has to cope with.
         const int at = tagAt(b, "gTRC");
         for (int i = 0; i < 256; ++i)
             put16(b, at + 12 + 2 * i, 0x8000);
     }},
    {"parametric break point beyond 1", Parametric, Read,
     [](QByteArray &b) { put32(b, tagAt(b, "bTRC") + 28, 0x7FFFFFFFu); }},
};

class CmmDamagedTables : public ::testing::TestWithParam<Damage>
{
protected:
    // The rule applies to the whole process and is not restored afterwards, so tests that run
    // later also have this category silenced.
    static void SetUpTestSuite() { QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm=false")); }
};

QByteArray fixture(Fixture f)
{
    switch (f) {
    case Lut16: return tableProfile(2.1);
    case LutAtoB: return tableProfile(4.3);
    case Parametric: return parametricProfile();
    case TableCurves: return tableCurveProfile();
    }
    return {};
}

// A profile that is read must convert to and from sRGB.
void runs(const cProfile &p)
{
    const cmmtest::ProfileSource s{"sRGB", "/usr/share/color/icc/sRGB.icc"};
    cProfile::ptr_t srgb = cmmtest::ours(s);
    ASSERT_TRUE(srgb);
    const quint32 f = cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, cColorFormat::Word);
    std::vector<quint16> in, out;
    // Reads n as three base-5 digits, one per channel: n = 7 gives 2, 1, 0, that is 32768, 16384,
    // 0. Digit 4 would give 65536, hence the limit at 65535.
    for (int n = 0; n < 5 * 5 * 5; ++n)
        for (int k = 0, r = n; k < 3; ++k, r /= 5)
            in.push_back(quint16(std::min(65535, (r % 5) * 16384)));
    out.resize(in.size());
    // Covers both the precalculated link and the stage-by-stage chain, since they read the damaged
    // tables at different times. An invalid transform is accepted and skipped.
    for (quint32 flags : {0u, quint32(cXForm::NoPrecalc)})
        for (int intent = 0; intent < 4; ++intent) {
            for (cXForm::ptr_t x : {CreateTransform(&p, f, srgb.get(), f, intent, flags),
                                    CreateTransform(srgb.get(), f, &p, f, intent, flags)})
                if (x->isValid())
                    cInternalProcessing(x).Process(in.data(), out.data(), int(in.size() / 3));
        }
}

TEST_P(CmmDamagedTables, AreRefusedOrRunSafely)
{
    const Damage &d = GetParam();
    QByteArray b = fixture(d.fixture);
    cProfile::ptr_t whole(new cProfile);
    // Without this check a broken fixture would be refused too and pass as a detected damage.
    ASSERT_TRUE(whole->fromMemoryBlock(b.constData(), b.size())) << "the undamaged fixture must load";
    d.apply(b);
    cProfile::ptr_t p(new cProfile);
    const bool read = p->fromMemoryBlock(b.constData(), b.size());
    // Either leaves the verdict open, but a profile that was read still has to go through runs.
    if (d.outcome != Either)
        EXPECT_EQ(read, d.outcome == Read) << d;
    if (read)
        runs(*p);
}

// Test names may hold only letters, digits and underscores, so the index is used; the readable
// name appears in failure messages through operator<<.
INSTANTIATE_TEST_SUITE_P(Cases, CmmDamagedTables, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage> &i) { return "damage" + std::to_string(i.index); });

} // namespace
