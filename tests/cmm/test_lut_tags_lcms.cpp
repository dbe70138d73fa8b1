// Version 4 lutAtoB / lutBtoA tables with every stage (A curves, grid, M curves, matrix with
// offsets, B curves), and version 2 lut16 / lut8 tables, written by Little CMS 2 into RGB output
// profiles with a Lab or XYZ connection space: the engine reads them and converts device colours
// to the connection space and back as Little CMS does with the same profile. Device links that
// Little CMS makes run alike too.
#include "LcmsOracle.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/XForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::CMM;

namespace {

// device RGB to a smooth, invertible-looking colour in 0..1 of the connection space's encoding
cmsInt32Number forwardSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    const double v[3] = {0.05 + 0.9 * (0.3 * r + 0.6 * g + 0.1 * b), 0.5 + 0.35 * (r - g), 0.5 + 0.3 * (g - b)};
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::lround(std::clamp(v[i], 0.0, 1.0) * 65535));
    return 1;
}

cmsInt32Number backwardSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    const double l = in[0] / 65535.0, a = in[1] / 65535.0, b = in[2] / 65535.0;
    const double v[3] = {0.9 * l + 0.2 * (a - 0.5), l - 0.25 * (a - 0.5), 0.8 * l - 0.3 * (b - 0.5) + 0.1};
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::lround(std::clamp(v[i], 0.0, 1.0) * 65535));
    return 1;
}

// Tables of 256 entries, which every table type stores as they stand.
// Or, when asked, the parametric gamma (written as 'para' in lutAtoB / lutBtoA).
cmsStage *curves(double gamma, int channels = 3, bool parametric = false)
{
    cmsUInt16Number t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = cmsUInt16Number(std::lround(std::pow(i / 255.0, gamma) * 65535));
    cmsToneCurve *c = parametric ? cmsBuildGamma(nullptr, gamma) : cmsBuildTabulatedToneCurve16(nullptr, 256, t);
    cmsToneCurve *cs[8] = {c, c, c, c, c, c, c, c};
    cmsStage *s = cmsStageAllocToneCurves(nullptr, cmsUInt32Number(channels), cs);
    cmsFreeToneCurve(c);
    return s;
}

cmsStage *grid(int points, cmsSAMPLER16 sampler)
{
    cmsStage *s = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), 3, 3, nullptr);
    cmsStageSampleCLut16bit(s, sampler, nullptr, 0);
    return s;
}

cmsStage *matrix()
{
    const cmsFloat64Number m[9] = {0.9, 0.05, 0.02, 0.03, 0.92, 0.04, 0.01, 0.06, 0.88};
    const cmsFloat64Number offset[3] = {0.02, 0.01, 0.03};
    return cmsStageAllocMatrix(nullptr, 3, 3, m, offset);
}

struct Case {
    const char *name;
    double version;
    bool lab;  // connection space Lab (else XYZ)
    bool full; // all five stages (version 4), else curves and grid only
    bool lut8 = false;
    bool parametric = false;
};
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

QByteArray makeProfile(const Case &c)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, c.version);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, c.lab ? cmsSigLabData : cmsSigXYZData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline *a2b = cmsPipelineAlloc(nullptr, 3, 3), *b2a = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(a2b, cmsAT_END, curves(1.8, 3, c.parametric));
    cmsPipelineInsertStage(a2b, cmsAT_END, grid(c.full ? 9 : 17, forwardSampler));
    cmsPipelineInsertStage(b2a, cmsAT_END, curves(c.full ? 1.1 : 1.0, 3, c.parametric));
    if (c.full) {
        cmsPipelineInsertStage(a2b, cmsAT_END, curves(1.2, 3, c.parametric));
        cmsPipelineInsertStage(a2b, cmsAT_END, matrix());
        cmsPipelineInsertStage(a2b, cmsAT_END, curves(0.9, 3, c.parametric));
        cmsPipelineInsertStage(b2a, cmsAT_END, matrix());
        cmsPipelineInsertStage(b2a, cmsAT_END, curves(0.95, 3, c.parametric));
    } else {
        cmsPipelineInsertStage(a2b, cmsAT_END, curves(1.0));
    }
    cmsPipelineInsertStage(b2a, cmsAT_END, grid(c.full ? 9 : 17, backwardSampler));
    cmsPipelineInsertStage(b2a, cmsAT_END, curves(1.0 / 1.8, 3, c.parametric));
    if (c.lut8) {
        cmsPipelineSetSaveAs8bitsFlag(a2b, TRUE);
        cmsPipelineSetSaveAs8bitsFlag(b2a, TRUE);
    }
    for (cmsTagSignature s : {cmsSigAToB0Tag, cmsSigAToB1Tag})
        cmsWriteTag(h, s, a2b);
    for (cmsTagSignature s : {cmsSigBToA0Tag, cmsSigBToA1Tag})
        cmsWriteTag(h, s, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray bytes(int(size), 0);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

class CmmLutTagsVsLcms : public ::testing::TestWithParam<Case>
{
};

// One side of a conversion in both engines (three channels, 8-bit).
struct Side {
    const cProfile *ours;
    quint32 format;
    cmsHPROFILE lcms;
    cmsUInt32Number lcmsFormat;
};

struct Difference {
    int worst = 0;
    size_t pixel = 0;
    int channels = 3; // of the input
    std::string where(const std::vector<quint8> &in) const
    {
        std::string w;
        for (int k = 0; k < channels; ++k)
            w += std::to_string(in[pixel * size_t(channels) + size_t(k)]) + " ";
        return w;
    }
};

// Converts in with both engines (exact, no precalculation); Little CMS's result goes to lcmsOut.
Difference run(const Side &from, const Side &to, int intent, const std::vector<quint8> &in,
               std::vector<quint8> &lcmsOut)
{
    const int ci = cColorFormat(from.format).colorChannels(), co = cColorFormat(to.format).colorChannels();
    const int pixels = int(in.size()) / ci;
    std::vector<quint8> a(size_t(pixels) * size_t(co));
    lcmsOut.assign(a.size(), 0);
    cXForm::ptr_t xf = CreateTransform(from.ours, from.format, to.ours, to.format, intent, cXForm::NoPrecalc);
    Difference d;
    d.channels = ci;
    if (!xf->isValid()) {
        d.worst = 256;
        return d;
    }
    cInternalProcessing(xf).Process(in.data(), a.data(), pixels);
    cmsHTRANSFORM t = cmsCreateTransform(from.lcms, from.lcmsFormat, to.lcms, to.lcmsFormat, cmsUInt32Number(intent),
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!t) {
        d.worst = 256;
        return d;
    }
    cmsDoTransform(t, in.data(), lcmsOut.data(), cmsUInt32Number(pixels));
    cmsDeleteTransform(t);
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int(a[i]) - int(lcmsOut[i])) > d.worst) {
            d.worst = std::abs(int(a[i]) - int(lcmsOut[i]));
            d.pixel = i / size_t(co);
        }
    return d;
}

TEST_P(CmmLutTagsVsLcms, DeviceToLabAndBack)
{
    const Case &c = GetParam();
    const QByteArray bytes = makeProfile(c);
    cProfile::ptr_t ours(new cProfile);
    ASSERT_TRUE(ours->fromMemoryBlock(bytes.constData(), bytes.size()));
    cmsHPROFILE theirs = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    ASSERT_TRUE(theirs);
    const sxyY d50 = XYZ2xyY(kD50);
    cProfile::ptr_t oursLab = cProfile::createLab(&d50);
    // Version 2, like the engine's own. Perceptual conversions that involve a version 4 profile get
    // black point compensation in both engines, from black points each finds its own way, so
    // version 4 tables are compared relative colorimetric only.
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);

    std::vector<quint8> rgb;
    for (int n = 0; n < 9 * 9 * 9; ++n)
        for (int k = 0, r = n; k < 3; ++k, r /= 9)
            rgb.push_back(quint8((r % 9) * 255 / 8));
    std::mt19937 rng(5);
    for (int n = 0; n < 3000 * 3; ++n)
        rgb.push_back(quint8(rng() & 255));
    const quint32 rgb8 = cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, cColorFormat::Byte);
    const quint32 lab8 = cColorFormat::make(cColorFormat::SpaceLab, 3, 0, cColorFormat::Byte);

    for (int intent : {0, 1}) {
        if (intent == 0 && c.version >= 4)
            continue;
        // device to Lab, then back from the Lab values Little CMS found
        std::vector<quint8> labIn;
        const Difference to = run({ours.get(), rgb8, theirs, TYPE_RGB_8}, {oursLab.get(), lab8, lab, TYPE_Lab_8},
                                  intent, rgb, labIn);
        EXPECT_LE(to.worst, 1) << c << " intent " << intent << " to Lab at " << to.where(rgb);
        std::vector<quint8> rgbBack;
        const Difference back = run({oursLab.get(), lab8, lab, TYPE_Lab_8}, {ours.get(), rgb8, theirs, TYPE_RGB_8},
                                    intent, labIn, rgbBack);
        EXPECT_LE(back.worst, 1) << c << " intent " << intent << " from Lab at " << back.where(labIn);
        const int worst = to.worst, worstBack = back.worst;
        std::printf("[cmm-accuracy] %-28s intent %d: to Lab worst %d, from Lab worst %d (8-bit codes)\n", c.name,
                    intent, worst, worstBack);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(theirs);
}

const Case kCases[] = {
    {"v4 mAB/mBA, Lab", 4.3, true, true},
    {"v4 mAB/mBA, XYZ", 4.3, false, true},
    {"v4 mAB/mBA 'para' curves, Lab", 4.3, true, true, false, true},
    {"v4 mAB/mBA curves+grid, Lab", 4.3, true, false},
    {"v2 lut16, Lab", 2.1, true, false},
    {"v2 lut16, XYZ", 2.1, false, false},
    {"v2 lut8, Lab", 2.1, true, false, true},
    {"v2 lut8, XYZ", 2.1, false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, CmmLutTagsVsLcms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return "case" + std::to_string(i.index); });

} // namespace

namespace {

// Device links that Little CMS makes from two of its own profiles (sRGB to a gamma 1.8 wide-gamut
// RGB, and sRGB to Lab), version 4 (lutAtoB) and version 2 (lut16): the engine runs the link as
// Little CMS runs it.
struct LinkCase {
    const char *name;
    double version;
    bool toLab;
};
std::ostream &operator<<(std::ostream &os, const LinkCase &c) { return os << c.name; }

class CmmDeviceLinkVsLcms : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(CmmDeviceLinkVsLcms, RunsLikeLittleCms)
{
    const LinkCase &c = GetParam();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsCIExyY d50;
    cmsXYZ2xyY(&d50, cmsD50_XYZ());
    const cmsCIExyYTRIPLE wide{{0.7347, 0.2653, 1}, {0.1152, 0.8264, 1}, {0.1566, 0.0177, 1}};
    cmsToneCurve *g = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *gs[3] = {g, g, g};
    cmsHPROFILE out = c.toLab ? cmsCreateLab4Profile(nullptr) : cmsCreateRGBProfile(&d50, &wide, gs);
    cmsFreeToneCurve(g);
    const cmsUInt32Number outFormat = c.toLab ? TYPE_Lab_8 : TYPE_RGB_8;
    cmsHTRANSFORM made = cmsCreateTransform(srgb, TYPE_RGB_8, out, outFormat, INTENT_PERCEPTUAL, 0);
    ASSERT_TRUE(made);
    cmsHPROFILE link = cmsTransform2DeviceLink(made, c.version, 0);
    cmsDeleteTransform(made);
    ASSERT_TRUE(link);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(link, nullptr, &size);
    QByteArray bytes(int(size), 0);
    ASSERT_TRUE(cmsSaveProfileToMem(link, bytes.data(), &size));
    cmsCloseProfile(link);
    cmsCloseProfile(out);
    cmsCloseProfile(srgb);

    cProfile::ptr_t ours(new cProfile);
    ASSERT_TRUE(ours->fromMemoryBlock(bytes.constData(), bytes.size())) << c;
    cmsHPROFILE theirs = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    ASSERT_TRUE(theirs);
    std::vector<quint8> rgb;
    for (int n = 0; n < 17 * 17 * 17; ++n)
        for (int k = 0, r = n; k < 3; ++k, r /= 17)
            rgb.push_back(quint8(std::min(255, (r % 17) * 16)));
    const int pixels = int(rgb.size() / 3);
    const quint32 rgb8 = cColorFormat::make(cColorFormat::SpaceRGB, 3, 0, cColorFormat::Byte);
    const quint32 o8 = c.toLab ? cColorFormat::make(cColorFormat::SpaceLab, 3, 0, cColorFormat::Byte) : rgb8;
    cXForm::ptr_t xf = CreateTransform(ours.get(), rgb8, nullptr, o8, INTENT_PERCEPTUAL, cXForm::NoPrecalc);
    ASSERT_TRUE(xf->isValid()) << c;
    std::vector<quint8> a(rgb.size()), b(rgb.size());
    cInternalProcessing(xf).Process(rgb.data(), a.data(), pixels);
    cmsHTRANSFORM t = cmsCreateTransform(theirs, TYPE_RGB_8, nullptr, outFormat, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(t);
    cmsDoTransform(t, rgb.data(), b.data(), cmsUInt32Number(pixels));
    cmsDeleteTransform(t);
    cmsCloseProfile(theirs);
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > worst) {
            worst = std::abs(int(a[i]) - int(b[i]));
            at = i / 3;
        }
    std::printf("[cmm-accuracy] device link %-14s worst %d (8-bit codes)\n", c.name, worst);
    EXPECT_LE(worst, 1) << c << " at " << int(rgb[at * 3]) << " " << int(rgb[at * 3 + 1]) << " " << int(rgb[at * 3 + 2]);
}

const LinkCase kLinks[] = {
    {"v4 RGB to RGB", 4.3, false},
    {"v2 RGB to RGB", 2.1, false},
    {"v4 RGB to Lab", 4.3, true},
    {"v2 RGB to Lab", 2.1, true},
};
INSTANTIATE_TEST_SUITE_P(Links, CmmDeviceLinkVsLcms, ::testing::ValuesIn(kLinks),
                         [](const ::testing::TestParamInfo<LinkCase> &i) { return "link" + std::to_string(i.index); });

} // namespace
namespace {

// Sampler of the grids of four inputs or more (the first four count): darker with more ink.
cmsInt32Number inkSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double v[3] = {0.95 - 0.5 * k - 0.2 * (c + m + y) / 3, 0.5 - 0.3 * c + 0.35 * m, 0.5 - 0.1 * m + 0.35 * y};
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::lround(std::clamp(v[i], 0.0, 1.0) * 65535));
    return 1;
}

// Sampler of the grids of five inputs or more: every input bends every output.
cmsInt32Number manyInkSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const int inputs = *static_cast<const int *>(cargo);
    for (int o = 0; o < 3; ++o) {
        double phase = 0;
        for (int i = 0; i < inputs; ++i)
            phase += (i + 1 + o) * in[i] / 65535.0;
        out[o] = cmsUInt16Number(std::lround((0.5 + 0.45 * std::sin(phase)) * 65535));
    }
    return 1;
}

// A version 4 output profile whose A2B1 is A curves, a grid with these axis counts, B curves.
QByteArray unevenGridProfile(std::vector<cmsUInt32Number> points)
{
    const int in = int(points.size());
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    const cmsColorSpaceSignature inks[] = {cmsSig5colorData, cmsSig6colorData, cmsSig7colorData, cmsSig8colorData};
    cmsSetColorSpace(h, in == 4 ? cmsSigCmykData : (in == 3 ? cmsSigRgbData : inks[std::clamp(in, 5, 8) - 5]));
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline *a2b = cmsPipelineAlloc(nullptr, cmsUInt32Number(in), 3);
    cmsPipelineInsertStage(a2b, cmsAT_END, curves(1.0, in));
    cmsStage *grid = cmsStageAllocCLut16bitGranular(nullptr, points.data(), cmsUInt32Number(in), 3, nullptr);
    int inputs = in;
    cmsStageSampleCLut16bit(grid, in == 3 ? forwardSampler : (in == 4 ? inkSampler : manyInkSampler), &inputs, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, grid);
    cmsPipelineInsertStage(a2b, cmsAT_END, curves(1.0));
    cmsWriteTag(h, cmsSigAToB1Tag, a2b);
    cmsPipelineFree(a2b);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray bytes(int(size), 0);
    if (!size || !cmsSaveProfileToMem(h, bytes.data(), &size))
        bytes.clear();
    cmsCloseProfile(h);
    return bytes;
}

// lutAtoB grids may give each input axis its own point count; the engine's tables have one, so
// such a grid is read at the largest count. Before, the first axis's count was taken for all:
// 3 x 9 x 17 read 27 of its 459 nodes (colours off by up to 199 levels) and 17 x 3 x 5 was
// refused.
TEST(CmmLutTagsVsLcms, GridsWhoseAxesDifferInSize)
{
    struct Grid {
        std::vector<cmsUInt32Number> points;
    };
    for (const Grid &g : {Grid{{17, 3, 5}}, Grid{{3, 9, 17}}, Grid{{5, 9, 3, 7}}}) {
        const int in = int(g.points.size());
        std::string name;
        for (cmsUInt32Number p : g.points)
            name += std::to_string(p) + " ";
        const QByteArray bytes = unevenGridProfile(g.points);
        ASSERT_FALSE(bytes.isEmpty()) << name;
        cProfile::ptr_t ours(new cProfile);
        const bool read = ours->fromMemoryBlock(bytes.constData(), bytes.size());
        EXPECT_TRUE(read) << "grid " << name;
        if (!read)
            continue;
        cmsHPROFILE theirs = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        const sxyY d50 = XYZ2xyY(kD50);
        cProfile::ptr_t oursLab = cProfile::createLab(&d50);
        cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
        std::vector<quint8> device;
        const int steps = in == 4 ? 7 : 13, total = int(std::pow(steps, in));
        for (int n = 0; n < total; ++n)
            for (int k = 0, r = n; k < in; ++k, r /= steps)
                device.push_back(quint8((r % steps) * 255 / (steps - 1)));
        const quint32 dev8 = cColorFormat::make(in == 4 ? cColorFormat::SpaceCMYK : cColorFormat::SpaceRGB, in, 0,
                                                cColorFormat::Byte);
        const quint32 lab8 = cColorFormat::make(cColorFormat::SpaceLab, 3, 0, cColorFormat::Byte);
        std::vector<quint8> labOut;
        const Difference d = run({ours.get(), dev8, theirs, in == 4 ? cmsUInt32Number(TYPE_CMYK_8) : TYPE_RGB_8},
                                 {oursLab.get(), lab8, lab, TYPE_Lab_8}, 1, device, labOut);
        EXPECT_LE(d.worst, 1) << "grid " << name << "at " << d.where(device);
        cmsCloseProfile(lab);
        cmsCloseProfile(theirs);
    }
    // brought to its largest count this one would need 255^8 nodes: refused, not allocated
    const QByteArray huge = unevenGridProfile({255, 2, 2, 2, 2, 2, 2, 2});
    ASSERT_FALSE(huge.isEmpty());
    cProfile::ptr_t refused(new cProfile);
    EXPECT_FALSE(refused->fromMemoryBlock(huge.constData(), huge.size()));
}

// The grid that manyInkSampler fills, in float: Little CMS interpolates it in float, without the
// rounding of its 16-bit path at every axis.
cmsInt32Number manyInkSamplerFloat(const cmsFloat32Number in[], cmsFloat32Number out[], void *cargo)
{
    cmsUInt16Number in16[16], out16[3];
    const int inputs = *static_cast<const int *>(cargo);
    for (int i = 0; i < inputs; ++i)
        in16[i] = cmsUInt16Number(std::lround(in[i] * 65535.0));
    manyInkSampler(in16, out16, cargo);
    for (int o = 0; o < 3; ++o)
        out[o] = cmsFloat32Number(out16[o] / 65535.0);
    return 1;
}

// Grids of five inputs or more are linear along each axis above the last three, as Little CMS
// evaluates them: every node of the grid read at the largest count is Little CMS's float
// evaluation of the same grid at that node.
TEST(CmmLutTagsVsLcms, NodesOfUnevenGridsOfManyInputsAreLcmsValues)
{
    const std::vector<std::vector<cmsUInt32Number>> grids = {
        {3, 5, 2, 4, 3}, {2, 3, 2, 4, 2, 3}, {4, 2, 3, 2, 2, 2, 3}, {4, 2, 2, 2, 3, 2, 2, 2}};
    for (const std::vector<cmsUInt32Number> &points : grids) {
        int in = int(points.size());
        const int n = int(*std::max_element(points.begin(), points.end()));
        SCOPED_TRACE(in);
        const QByteArray bytes = unevenGridProfile(points);
        ASSERT_FALSE(bytes.isEmpty());
        cProfile::ptr_t ours(new cProfile);
        ASSERT_TRUE(ours->fromMemoryBlock(bytes.constData(), bytes.size()));
        const cLUT *lut = ours->findLUT(cmsSigAToB1Tag);
        ASSERT_TRUE(lut);
        size_t nodes = 1;
        for (int i = 0; i < in; ++i)
            nodes *= size_t(n);
        ASSERT_EQ(lut->grid.size(), nodes * 3);
        cmsPipeline *theirs = cmsPipelineAlloc(nullptr, cmsUInt32Number(in), 3);
        cmsStage *grid = cmsStageAllocCLutFloatGranular(nullptr, points.data(), cmsUInt32Number(in), 3, nullptr);
        cmsStageSampleCLutFloat(grid, manyInkSamplerFloat, &in, 0);
        cmsPipelineInsertStage(theirs, cmsAT_END, grid);
        int worst = 0;
        for (size_t node = 0; node < nodes; ++node) {
            float at[16], value[3];
            for (int i = in - 1, r = int(node); i >= 0; --i, r /= n)
                at[i] = float(r % n) / float(n - 1);
            cmsPipelineEvalFloat(at, value, theirs);
            for (int o = 0; o < 3; ++o)
                worst = std::max(worst, std::abs(int(lut->grid[node * 3 + size_t(o)]) - int(std::lround(value[o] * 65535.0))));
        }
        EXPECT_LE(worst, 1);
        cmsPipelineFree(theirs);
    }
}

} // namespace
