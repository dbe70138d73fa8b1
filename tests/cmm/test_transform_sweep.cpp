// Every matrix-shaper profile of the test data and of the system's colour folder, converted to
// and from sRGB at 8 bits, against Little CMS 2's unoptimised transform with the same intent and
// black point compensation. Profiles with table curves as short as 20 entries are among them.
#include "LcmsOracle.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/XForm.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

using namespace Orvex::CMM;

namespace {

struct Model {
    int ours, channels;
    cmsUInt32Number lcms;
};
const Model kRGB{cColorFormat::SpaceRGB, 3, TYPE_RGB_8};
const Model kGray{cColorFormat::SpaceGray, 1, TYPE_GRAY_8};

quint32 tagSig(const char (&s)[5])
{
    return (quint32(quint8(s[0])) << 24) | (quint32(quint8(s[1])) << 16) | (quint32(quint8(s[2])) << 8)
        | quint32(quint8(s[3]));
}

// A curve that reaches its top before the end has no single inverse there: the two engines pick
// different ends of the flat run (Little CMS the last input, the engine the first).
bool hasFlatTop(const cProfile &p)
{
    for (quint32 sig : {tagSig("rTRC"), tagSig("gTRC"), tagSig("bTRC"), tagSig("kTRC")})
        if (const sToneCurve *c = p.findCurve(sig))
            if (c->table.size() > 2 && c->table[c->table.size() - 2] == 0xFFFF)
                return true;
    return false;
}

std::vector<quint8> colours(int channels)
{
    std::vector<quint8> v;
    const int steps = channels == 1 ? 256 : 8;
    int total = 1;
    for (int i = 0; i < channels; ++i)
        total *= steps;
    for (int n = 0; n < total; ++n)
        for (int c = 0, r = n; c < channels; ++c, r /= steps)
            v.push_back(quint8((r % steps) * 255 / (steps - 1)));
    std::mt19937 rng(7);
    for (int n = 0; n < 2000 * channels; ++n)
        v.push_back(quint8(rng() & 255));
    return v;
}

struct Worst {
    int level = 0;
    std::string where;
};

Worst compare(cProfile *pi, cmsHPROFILE li, const Model &mi, cProfile *po, cmsHPROFILE lo, const Model &mo, int intent,
              bool bpc)
{
    const quint32 fi = cColorFormat::make(mi.ours, mi.channels, 0, cColorFormat::Byte);
    const quint32 fo = cColorFormat::make(mo.ours, mo.channels, 0, cColorFormat::Byte);
    cXForm::ptr_t xf = CreateTransform(pi, fi, po, fo, intent, bpc ? quint32(cXForm::BlackPointCompensation) : 0u);
    cmsHTRANSFORM lx = cmsCreateTransform(li, mi.lcms, lo, mo.lcms, cmsUInt32Number(intent),
                                          (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0) | cmsFLAGS_NOOPTIMIZE
                                              | cmsFLAGS_NOCACHE);
    Worst w;
    if (!xf->isValid() || !lx) {
        w.level = 256;
        w.where = xf->isValid() ? "Little CMS refused" : "refused";
        if (lx)
            cmsDeleteTransform(lx);
        return w;
    }
    const std::vector<quint8> in = colours(mi.channels);
    const size_t px = in.size() / size_t(mi.channels);
    std::vector<quint8> a(px * size_t(mo.channels)), b(a.size());
    cInternalProcessing(xf).Process(in.data(), a.data(), int(px));
    cmsDoTransform(lx, in.data(), b.data(), cmsUInt32Number(px));
    cmsDeleteTransform(lx);
    size_t at = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > w.level) {
            w.level = std::abs(int(a[i]) - int(b[i]));
            at = i / size_t(mo.channels);
        }
    for (int k = 0; k < mi.channels; ++k)
        w.where += std::to_string(in[at * size_t(mi.channels) + size_t(k)]) + " ";
    return w;
}

// Both engines' sRGB, the other side of every conversion.
class CmmTransformSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const cmmtest::ProfileSource srgb{"sRGB", "/usr/share/color/icc/sRGB.icc"};
        oursSrgb = cmmtest::ours(srgb);
        lcmsSrgb = cmmtest::lcms(srgb);
        ASSERT_TRUE(oursSrgb && lcmsSrgb);
    }
    void TearDown() override
    {
        if (lcmsSrgb)
            cmsCloseProfile(lcmsSrgb);
    }
    // The profile's colours to sRGB and sRGB's into the profile.
    std::pair<Worst, Worst> bothWays(cProfile *o, cmsHPROFILE l, const Model &m, int intent, bool bpc) const
    {
        return {compare(o, l, m, oursSrgb.get(), lcmsSrgb, kRGB, intent, bpc),
                compare(oursSrgb.get(), lcmsSrgb, kRGB, o, l, m, intent, bpc)};
    }
    cProfile::ptr_t oursSrgb;
    cmsHPROFILE lcmsSrgb = nullptr;
};

TEST_F(CmmTransformSweep, EveryMatrixShaperProfileToAndFromSRGBWithinOneLevel)
{
    const QStringList files = cmmtest::allProfiles();
    int checked = 0, overall = 0;
    for (const QString &path : files) {
        if (QFileInfo(path).fileName().startsWith("bad-"))
            continue;
        const cmmtest::ProfileSource src{path, path};
        cProfile::ptr_t o = cmmtest::ours(src);
        if (!o || o->hasTag(tagSig("A2B0")) || hasFlatTop(*o))
            continue;
        const bool grey = o->colorSpace() == tagSig("GRAY");
        if (!grey && o->colorSpace() != tagSig("RGB "))
            continue;
        cmsHPROFILE l = cmmtest::lcms(src);
        ASSERT_TRUE(l) << path.toStdString();
        const Model &m = grey ? kGray : kRGB;
        ++checked;
        int worst = 0;
        for (int intent : {0, 1, 2})
            for (bool bpc : {false, true}) {
                const auto [from, to] = bothWays(o.get(), l, m, intent, bpc);
                EXPECT_LE(from.level, 1) << path.toStdString() << " to sRGB, intent " << intent << " bpc " << bpc
                                         << " at " << from.where;
                EXPECT_LE(to.level, 1) << path.toStdString() << " from sRGB, intent " << intent << " bpc " << bpc
                                       << " at " << to.where;
                worst = std::max({worst, from.level, to.level});
            }
        overall = std::max(overall, worst);
        cmsCloseProfile(l);
    }
    std::printf("[cmm-accuracy] %d matrix-shaper profiles, worst 8-bit difference %d\n", checked, overall);
    EXPECT_GT(checked, 50);
}

// Profiles made by Little CMS with one parametric curve form each, written as version 4 ('para')
// and version 2 (sampled 'curv'), RGB and grey. Relative (with and without black point
// compensation) and, for version 4, absolute with the observer adaptation at 0, the engine's. A
// version 2 profile keeps its 'wtpt' as read, so the D50 white and 'chad' that Little CMS writes
// there do not make an absolute white of its own.
struct ParaCase {
    const char *name;
    int type; // Little CMS numbering: ICC.1 function type + 1
    double params[7];
    bool flatBlack; // the curve starts above 0, or stays at 0 for a while
};
const ParaCase kParaCases[] = {
    {"gamma 2.2", 1, {2.2}, false},
    {"CIE 122", 2, {2.4, 1.1, -0.1}, true},
    {"IEC 61966-3", 3, {2.2, 1.05, -0.05, 0.02}, true},
    {"sRGB", 4, {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}, false},
    {"sRGB with offsets", 5, {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045, 0.01, 0.01}, true},
};

QByteArray lcmsProfileBytes(const ParaCase &c, bool grey, double version)
{
    cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, c.type, c.params);
    cmsHPROFILE h;
    if (grey) {
        h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    } else {
        cmsCIExyY d65;
        cmsWhitePointFromTemp(&d65, 6504);
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
        cmsToneCurve *curves[3] = {curve, curve, curve};
        h = cmsCreateRGBProfile(&d65, &primaries, curves);
    }
    cmsSetProfileVersion(h, version);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray bytes(int(size), 0);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    cmsFreeToneCurve(curve);
    return bytes;
}

TEST_F(CmmTransformSweep, ParametricCurvesOfEveryFormMatchLittleCms)
{
    cmsSetAdaptationState(0);
    int overall = 0;
    for (const ParaCase &c : kParaCases)
        for (bool grey : {false, true})
            for (double version : {4.3, 2.1}) {
                const QByteArray bytes = lcmsProfileBytes(c, grey, version);
                cProfile::ptr_t o(new cProfile);
                ASSERT_TRUE(o->fromMemoryBlock(bytes.constData(), bytes.size())) << c.name;
                cmsHPROFILE l = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
                ASSERT_TRUE(l);
                const Model &m = grey ? kGray : kRGB;
                for (int intent : {1, 3})
                    for (bool bpc : {false, true}) {
                        if (intent == 3 && version < 4)
                            continue;
                        const auto [from, to] = bothWays(o.get(), l, m, intent, bpc);
                        const std::string what = std::string(c.name) + (grey ? " grey" : " RGB") + " v"
                            + std::to_string(int(version)) + " intent " + std::to_string(intent) + " bpc "
                            + std::to_string(bpc);
                        // with a PCS stage (absolute, compensation) colours travel between the two
                        // sides as 1.15 XYZ words, which the output's inverse gamma magnifies near
                        // black: up to 4 levels there
                        const int bound = intent == 3 || bpc ? 4 : 1;
                        EXPECT_LE(from.level, bound) << what << " to sRGB at " << from.where;
                        overall = std::max(overall, from.level);
                        // Inverting a sampled curve at a black it never reaches or reaches over
                        // a run of inputs, the engine answers 0, Little CMS the run's far end.
                        if (c.flatBlack && version < 4)
                            continue;
                        EXPECT_LE(to.level, bound) << what << " from sRGB at " << to.where;
                        overall = std::max(overall, to.level);
                    }
                cmsCloseProfile(l);
            }
    std::printf("[cmm-accuracy] parametric curve profiles, worst 8-bit difference %d\n", overall);
}

} // namespace
