/*
 * Builds small ICC profiles in memory with Little CMS and returns their saved bytes. The builders
 * pass their open handle to described(), which adds the description and hands it on to
 * savedAndClosed(), so a builder must not use or close it afterwards. Curves, pipelines and text
 * are freed here because the library keeps its own copies.
 */
#include "UnusableProfiles.h"

#include "LcmsOracle.h"

namespace cmmtest {

namespace {
QByteArray described(cmsHPROFILE p, const char *desc)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", desc);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return savedAndClosed(p);
}
} // namespace

QByteArray rgbDeviceLink(const char *desc)
{
    cmsToneCurve *g = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {g, g, g};
    cmsHPROFILE p = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
    cmsFreeToneCurve(g);
    return described(p, desc);
}

QByteArray rgbOutputOnly(const char *desc)
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.1); // lut16: a grid without curves
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ *>(cmsD50_XYZ()));
    // Lab to RGB through a two-point grid: only the PCS-to-device direction exists
    const cmsUInt16Number table[8 * 3] = {0, 0, 0, 0, 0, 65535, 0, 65535, 0, 0, 65535, 65535,
                                          65535, 0, 0, 65535, 0, 65535, 65535, 65535, 0, 65535, 65535, 65535};
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 3, 3);
    // Two points on three inputs make 8 nodes of 3 words. Each node holds its own coordinates,
    // such as (0, 0, 65535) for node 1, so the words pass through unchanged.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, table));
    cmsWriteTag(p, cmsSigBToA0Tag, lut);
    cmsPipelineFree(lut);
    return described(p, desc);
}

QByteArray abstractLab(const char *desc)
{
    return described(cmsCreateBCHSWabstractProfile(9, 10, 1.2, 0, 0, 6504, 6504), desc);
}

QByteArray grayGamma22(const char *desc)
{
    cmsToneCurve *g = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), g);
    cmsFreeToneCurve(g);
    return described(p, desc);
}

} // namespace cmmtest
