// A profile read into the engine and written back is, to Little CMS 2, the profile it was: the
// same header, the same tags (each readable), the same texts and the same colours in every
// direction and rendering intent the original has, and a size in keeping with the original.
#include "LcmsOracle.h"

#include "cmm/engine/Profile.h"

#include <QBuffer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

using namespace Orvex::CMM;

namespace {

// Sends profiles through the engine's reader and writer and lets Little CMS judge the result
// against the original bytes. Original and written copy are opened side by side, their headers,
// tags and texts compared, and then both are used in the same transforms to or from Lab over a
// fixed grid of colours. worstDifference reduces such a pair of transforms to one number, with -1
// for a pair of which one could not be built. The first test walks the profiles on disk; the
// second holds the built-in CMYK profile to exact equality.
QByteArray saved(const cProfile &p)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(p.save(buffer));
    return bytes;
}

// Owns one Little CMS handle for a scope. Copying is disabled because two owners would close the
// same handle twice. h is null when the bytes are refused, so it must be tested before use.
struct Lcms {
    cmsHPROFILE h = nullptr;
    explicit Lcms(const QByteArray &b) : h(cmsOpenProfileFromMem(b.constData(), cmsUInt32Number(b.size()))) {}
    ~Lcms()
    {
        if (h)
            cmsCloseProfile(h);
    }
    Lcms(const Lcms &) = delete;
    Lcms &operator=(const Lcms &) = delete;
};

// A set forgets the directory order, so a writer that arranges the tags differently still compares
// equal.
std::set<cmsTagSignature> tagsOf(cmsHPROFILE h)
{
    std::set<cmsTagSignature> tags;
    for (cmsInt32Number i = 0; i < cmsGetTagCount(h); ++i)
        tags.insert(cmsGetTagSignature(h, cmsUInt32Number(i)));
    return tags;
}

std::string sigText(cmsUInt32Number s)
{
    std::string t(4, ' ');
    // Takes the highest byte first: 0x41324230 becomes "A2B0".
    for (int i = 0; i < 4; ++i)
        t[size_t(i)] = char(s >> (24 - 8 * i));
    return t;
}

QString info(cmsHPROFILE h, cmsInfoType what)
{
    // Zeroed because the call leaves the buffer untouched when the profile lacks the text; such a
    // text then reads as empty on both sides.
    wchar_t buf[1024] = {};
    cmsGetProfileInfo(h, what, "en", "US", buf, 1024);
    return QString::fromWCharArray(buf);
}

// device values on a grid of every channel (at most about 4096 samples)
std::vector<cmsUInt16Number> deviceGrid(int channels)
{
    // The sample count is steps to the power of channels, so steps shrink as channels grow: 9^3 =
    // 729, 6^4 = 1296, 3^7 = 2187.
    const int steps = channels <= 1 ? 33 : channels == 3 ? 9 : channels == 4 ? 6 : 3;
    int n = 1;
    for (int c = 0; c < channels; ++c)
        n *= steps;
    std::vector<cmsUInt16Number> v(size_t(n) * size_t(channels));
    for (int i = 0; i < n; ++i) {
        // Splits i into digits of base steps, one per channel. With 3 channels and 9 steps, i = 10
        // gives digits 1, 1, 0 and so 8192, 8192, 0; the last digit, 8, gives exactly 65535.
        int k = i;
        for (int c = 0; c < channels; ++c) {
            v[size_t(i * channels + c)] = cmsUInt16Number(std::lround((k % steps) * 65535.0 / (steps - 1)));
            k /= steps;
        }
    }
    return v;
}

std::vector<cmsCIELab> labGrid()
{
    // 11 x 9 x 9 = 891 colours. Some, such as L 0 with a 80, lie outside what a device can print
    // or show, so the handling of such colours is compared as well.
    std::vector<cmsCIELab> v;
    for (int l = 0; l <= 100; l += 10)
        for (int a = -80; a <= 80; a += 20)
            for (int b = -80; b <= 80; b += 20)
                v.push_back({double(l), double(a), double(b)});
    return v;
}

// The largest colour difference of two profiles used the same way (input: device to Lab, dE;
// output: Lab to device, in 16-bit steps of a channel).
double worstDifference(cmsHPROFILE a, cmsHPROFILE b, cmsUInt32Number intent, bool input)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The format comes from a and is used for b too. If their colour spaces differed, b's
    // transform would fail and the result would be -1.
    const cmsUInt32Number devFmt = cmsFormatterForColorspaceOfProfile(a, 2, FALSE);
    const int channels = int(cmsChannelsOf(cmsGetColorSpace(a)));
    // Without optimisation Little CMS evaluates the tables as they were read, so its own
    // resampling cannot hide or add a difference.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    cmsHTRANSFORM ta = input ? cmsCreateTransform(a, devFmt, lab, TYPE_Lab_DBL, intent, flags)
                             : cmsCreateTransform(lab, TYPE_Lab_DBL, a, devFmt, intent, flags);
    cmsHTRANSFORM tb = input ? cmsCreateTransform(b, devFmt, lab, TYPE_Lab_DBL, intent, flags)
                             : cmsCreateTransform(lab, TYPE_Lab_DBL, b, devFmt, intent, flags);
    // The transforms keep what they need of the Lab profile, so it can be closed before they run.
    cmsCloseProfile(lab);
    // Stays -1 when just one transform exists; callers reject it with a lower bound or an exact
    // comparison.
    double worst = -1;
    if (ta && tb) {
        worst = 0;
        if (input) {
            const std::vector<cmsUInt16Number> dev = deviceGrid(channels);
            const size_t n = dev.size() / size_t(channels);
            std::vector<cmsCIELab> la(n), lb(n);
            cmsDoTransform(ta, dev.data(), la.data(), cmsUInt32Number(n));
            cmsDoTransform(tb, dev.data(), lb.data(), cmsUInt32Number(n));
            for (size_t i = 0; i < n; ++i)
                worst = std::max(worst, cmsDeltaE(&la[i], &lb[i]));
        } else {
            const std::vector<cmsCIELab> lab = labGrid();
            std::vector<cmsUInt16Number> da(lab.size() * size_t(channels)), db(da.size());
            cmsDoTransform(ta, lab.data(), da.data(), cmsUInt32Number(lab.size()));
            cmsDoTransform(tb, lab.data(), db.data(), cmsUInt32Number(lab.size()));
            for (size_t i = 0; i < da.size(); ++i)
                worst = std::max(worst, std::abs(double(da[i]) - double(db[i])));
        }
    } else if (!ta && !tb) {
        // When neither profile can be used this way, they agree.
        worst = 0;
    }
    if (ta)
        cmsDeleteTransform(ta);
    if (tb)
        cmsDeleteTransform(tb);
    return worst;
}

TEST(CmmProfileWriteLcms, EveryProfileKeepsItsHeaderTagsTextsAndColours)
{
    int compared = 0;
    for (const QString &path : cmmtest::allProfiles()) {
        if (QFileInfo(path).fileName().startsWith("bad-"))
            continue;
        const QByteArray original = cmmtest::readAll(path);
        cProfile::ptr_t p(new cProfile);
        Lcms a(original);
        // A file that either engine cannot read says nothing about writing, so it is passed over
        // and not counted.
        if (!a.h || !p->fromMemoryBlock(original.constData(), original.size()))
            continue;
        SCOPED_TRACE(path.toStdString());
        const QByteArray written = saved(*p);
        Lcms b(written);
        // Fatal, unlike the checks below: it ends the whole test, since the comparisons need a
        // valid handle.
        ASSERT_TRUE(b.h) << "Little CMS refuses the written profile";
        ++compared;
        cProfile again;
        EXPECT_TRUE(again.fromMemoryBlock(written.constData(), written.size())) << "the engine refuses it";

        EXPECT_EQ(cmsGetEncodedICCversion(b.h), cmsGetEncodedICCversion(a.h));
        EXPECT_EQ(cmsGetDeviceClass(b.h), cmsGetDeviceClass(a.h));
        EXPECT_EQ(cmsGetColorSpace(b.h), cmsGetColorSpace(a.h));
        EXPECT_EQ(cmsGetPCS(b.h), cmsGetPCS(a.h));
        EXPECT_EQ(cmsGetHeaderRenderingIntent(b.h), cmsGetHeaderRenderingIntent(a.h));
        EXPECT_EQ(cmsGetHeaderFlags(b.h), cmsGetHeaderFlags(a.h));
        EXPECT_EQ(cmsGetHeaderCreator(b.h), cmsGetHeaderCreator(a.h));
        EXPECT_EQ(cmsGetHeaderManufacturer(b.h), cmsGetHeaderManufacturer(a.h));
        EXPECT_EQ(cmsGetHeaderModel(b.h), cmsGetHeaderModel(a.h));

        // Looks for lost tags; a tag present only in the written profile is not reported.
        const std::set<cmsTagSignature> had = tagsOf(a.h), has = tagsOf(b.h);
        for (cmsTagSignature t : had)
            if (!has.count(t))
                ADD_FAILURE() << "tag " << sigText(t) << " dropped";
        // Readability is demanded just where Little CMS can read the original's tag. The returned
        // pointers belong to the profiles and are not freed.
        for (cmsTagSignature t : had)
            if (cmsReadTag(a.h, t)) {
                EXPECT_TRUE(cmsReadTag(b.h, t) != nullptr) << "tag " << sigText(t) << " unreadable";
            }
        for (cmsInfoType what : {cmsInfoDescription, cmsInfoManufacturer, cmsInfoModel, cmsInfoCopyright})
            EXPECT_EQ(info(b.h, what), info(a.h, what)) << "info " << int(what);

        const cmsProfileClassSignature cls = cmsGetDeviceClass(a.h);
        // These classes do not describe a device with a way to and from Lab. The continue also
        // skips the size check that ends the loop body.
        if (cls == cmsSigLinkClass || cls == cmsSigAbstractClass || cls == cmsSigNamedColorClass)
            continue;
        for (cmsUInt32Number intent = 0; intent < 4; ++intent)
            for (bool input : {true, false}) {
                const int dir = input ? LCMS_USED_AS_INPUT : LCMS_USED_AS_OUTPUT;
                if (!cmsIsIntentSupported(a.h, intent, cmsUInt32Number(dir)))
                    continue;
                const double worst = worstDifference(a.h, b.h, intent, input);
                EXPECT_GE(worst, 0) << "only one of the two makes a transform";
                // The output limit is 514 of 65535, two steps of an 8-bit channel, as one such
                // step is 257.
                EXPECT_LE(worst, input ? 0.5 : 2 * 257.0) << "intent " << intent << (input ? " in" : " out");
            }
        // tags that share their data in the original share it again
        EXPECT_LE(written.size(), original.size() + original.size() / 4 + 1024) << "grew from " << original.size();
    }
    // Guards against a run that finds hardly any profiles and would pass without having compared
    // much.
    EXPECT_GT(compared, 40);
}

// A CMYK document without a profile of its own is saved with the built-in one.
TEST(CmmProfileWriteLcms, BuiltInCmykIsWrittenAtItsOwnSizeAndColours)
{
    const QByteArray resource = cmmtest::readAll(QStringLiteral(":/profiles/cmyk.icc"));
    const cProfile::ptr_t p = cProfile::loadBuiltinCMYK();
    ASSERT_TRUE(p);
    const QByteArray written = saved(*p);
    // Allows a quarter more plus 1024 bytes: a resource of 400000 bytes may grow to 501024.
    EXPECT_LE(written.size(), resource.size() + resource.size() / 4 + 1024) << "grew from " << resource.size();
    Lcms a(resource), b(written);
    ASSERT_TRUE(a.h && b.h);
    for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
        // Exact equality is asked for here, not a tolerance, and the -1 of a one-sided failure
        // does not pass either.
        EXPECT_EQ(worstDifference(a.h, b.h, intent, true), 0.0);
        EXPECT_EQ(worstDifference(a.h, b.h, intent, false), 0.0);
    }
}

} // namespace
