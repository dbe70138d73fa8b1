// Version 4 lutAtoB / lutBtoA tables carry Lab in the version 4 encoding, but only on a side that
// is Lab: profiles written by Little CMS 2 with identity curve tables, run at 16 bits against
// Little CMS and against the identity they describe.
#include "LcmsOracle.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/XForm.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Orvex::CMM;

namespace {

// A version 4 output profile of the given device space whose A2B0 and B2A0 are identity curves
// (lutAtoB / lutBtoA holding B curves only) on a Lab connection.
QByteArray identityTables(cmsColorSpaceSignature space, cmsProfileClassSignature cls)
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cls);
    cmsSetColorSpace(p, space);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsToneCurve *id = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *c3[3] = {id, id, id};
    for (cmsTagSignature t : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        cmsPipeline *pl = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(pl, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, c3));
        cmsWriteTag(p, t, pl);
        cmsPipelineFree(pl);
    }
    cmsFreeToneCurve(id);
    return cmmtest::savedAndClosed(p);
}

std::vector<quint16> samples()
{
    std::vector<quint16> v;
    for (int n = 0; n < 9 * 9 * 9; ++n)
        for (int k = 0, r = n; k < 3; ++k, r /= 9)
            v.push_back(quint16(std::min(65535, (r % 9) * 8192)));
    std::mt19937 rng(11);
    for (int n = 0; n < 1000 * 3; ++n)
        v.push_back(quint16(rng() & 0xFFFF));
    return v;
}

struct Side {
    const char *name;
    cmsColorSpaceSignature space;
    cmsProfileClassSignature cls;
    int ours;
    cmsUInt32Number lcms;
};
std::ostream &operator<<(std::ostream &os, const Side &s) { return os << s.name; }

class CmmLabV4Tables : public ::testing::TestWithParam<Side>
{
};

// Device values through the table to Lab and Lab through it back to device values, each compared
// with Little CMS; identity tables give back what went in, up to the 16-bit v2/v4 rounding.
TEST_P(CmmLabV4Tables, IdentityTablesKeepTheirValues)
{
    const Side &s = GetParam();
    const QByteArray bytes = identityTables(s.space, s.cls);
    cProfile::ptr_t dev(new cProfile);
    ASSERT_TRUE(dev->fromMemoryBlock(bytes.constData(), bytes.size()));
    cmsHPROFILE theirs = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    ASSERT_TRUE(theirs);
    const sxyY d50 = XYZ2xyY(kD50);
    cProfile::ptr_t lab = cProfile::createLab(&d50);
    cmsHPROFILE theirLab = cmsCreateLab4Profile(nullptr);
    const quint32 fDev = cColorFormat::make(s.ours, 3, 0, cColorFormat::Word);
    const quint32 fLab = cColorFormat::make(cColorFormat::SpaceLab, 3, 0, cColorFormat::Word);
    const std::vector<quint16> in = samples();
    const int px = int(in.size() / 3);

    struct Way {
        const cProfile *from, *to;
        quint32 fFrom, fTo;
        cmsHPROFILE lFrom, lTo;
        cmsUInt32Number tFrom, tTo;
    };
    for (const Way &w : {Way{dev.get(), lab.get(), fDev, fLab, theirs, theirLab, s.lcms, TYPE_Lab_16},
                         Way{lab.get(), dev.get(), fLab, fDev, theirLab, theirs, TYPE_Lab_16, s.lcms}}) {
        cXForm::ptr_t xf = CreateTransform(w.from, w.fFrom, w.to, w.fTo, 1, cXForm::NoPrecalc);
        ASSERT_TRUE(xf->isValid()) << s;
        std::vector<quint16> ours(in.size()), ref(in.size());
        cInternalProcessing(xf).Process(in.data(), ours.data(), px);
        cmsHTRANSFORM t = cmsCreateTransform(w.lFrom, w.tFrom, w.lTo, w.tTo, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_TRUE(t);
        cmsDoTransform(t, in.data(), ref.data(), cmsUInt32Number(px));
        cmsDeleteTransform(t);
        int worstRef = 0, worstId = 0;
        size_t at = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            // 0xFF00 of the working encoding is the largest a or b; above it Lab samples clip
            const bool labAb = (w.fTo == fLab || s.ours == cColorFormat::SpaceLab) && i % 3 != 0;
            if (labAb && in[i] > 0xFF00 * 257 / 256)
                continue;
            const int dr = std::abs(int(ours[i]) - int(ref[i])), di = std::abs(int(ours[i]) - int(in[i]));
            if (dr > worstRef)
                worstRef = dr, at = i;
            worstId = std::max(worstId, di);
        }
        EXPECT_LE(worstRef, 2) << s << (w.from == dev.get() ? " to Lab" : " from Lab") << " at sample " << at
                               << ": ours " << ours[at] << ", Little CMS " << ref[at] << ", in " << in[at];
        EXPECT_LE(worstId, 2) << s << (w.from == dev.get() ? " to Lab" : " from Lab");
    }
    cmsCloseProfile(theirLab);
    cmsCloseProfile(theirs);
}

const Side kSides[] = {
    {"RGB output", cmsSigRgbData, cmsSigOutputClass, cColorFormat::SpaceRGB, TYPE_RGB_16},
    {"Lab abstract", cmsSigLabData, cmsSigAbstractClass, cColorFormat::SpaceLab, TYPE_Lab_16},
    {"Lab output", cmsSigLabData, cmsSigOutputClass, cColorFormat::SpaceLab, TYPE_Lab_16},
};
INSTANTIATE_TEST_SUITE_P(Cases, CmmLabV4Tables, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<Side> &i) { return "side" + std::to_string(i.index); });

} // namespace
