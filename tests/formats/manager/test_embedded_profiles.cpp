// Files with an embedded ICC profile written by ImageMagick, in each format that embeds one: the
// profile is read, and a save through the manager that keeps it writes a profile that Little CMS
// reads as the same one (same tags, same colours), which a second open and save keeps byte for
// byte. The first save need not copy the file's bytes: the profile is written anew, its tags in
// the engine's order, tags with the same data sharing it.
// A CMYK file saved to a format that stores RGB only is converted once, from the file's own
// profile to the working RGB profile, as Little CMS converts it with the transform defaults
// (perceptual intent, black-point compensation): the saved file decoded by an outside tool
// (ImageMagick, dwebp) against Little CMS's transform of the samples and the profile that
// ImageMagick reads from the source file.
#include "format_env.h"
#include "format_test_support.h"

#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

struct Case {
    const char* name;
    const char* suffix;
    const char* make;    // ImageMagick arguments before the profile
    const char* profile; // below testdata/icc
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

const Case kCases[] = {
    {"JPEG RGB", "jpg", "gradient:red-blue", "compact-icc/DisplayP3-v4.icc"},
    {"JPEG CMYK, profile over nine APP2", "jpg", "gradient:red-blue -colorspace CMYK", "littlecms/test1.icc"},
    {"PNG RGB", "png", "gradient:red-blue", "compact-icc/DisplayP3-v4.icc"},
    {"PNG RGB 16-bit", "png", "gradient:red-blue -depth 16", "compact-icc/ProPhoto-v2-micro.icc"},
    {"PNG grey", "png", "gradient:white-black -colorspace Gray", "compact-icc/sGrey-v4.icc"},
    {"TIFF RGB", "tif", "gradient:red-blue", "colord/Bluish.icc"},
    {"TIFF CMYK", "tif", "gradient:red-blue -colorspace CMYK", "made/cmyk-fogra39-argyll-lowq-v2.icc"},
    {"PSD RGB", "psd", "gradient:red-blue", "compact-icc/Rec2020-v4.icc"},
    {"WebP RGB", "webp", "gradient:red-blue", "compact-icc/DisplayP3-v4.icc"},
    {"JPEG CMYK, shared tables", "jpg", "gradient:red-blue -colorspace CMYK", "made/cmyk-fogra39-argyll-lowq-v2.icc"},
    {"JPEG grey", "jpg", "gradient:white-black -colorspace Gray", "compact-icc/sGrey-v2-magic.icc"},
    {"TIFF grey", "tif", "gradient:white-black -colorspace Gray", "made/grey-gamma22-lcms-v2.icc"},
    {"TIFF Lab", "tif", "gradient:red-blue -colorspace Lab", "made/lab-identity-lcms-v4.icc"},
    {"PSD CMYK", "psd", "gradient:red-blue -colorspace CMYK", "made/cmyk-fogra39-argyll-lowq-v2.icc"},
    {"PNG RGB, shared curves", "png", "gradient:red-blue", "compact-icc/Rec2020-v2-magic.icc"},
    {"WebP RGB, version 2", "webp", "gradient:red-blue", "compact-icc/DisplayP3-v2-micro.icc"},
};

// The profile of the first image of a file, as ImageMagick reads it.
QByteArray embeddedProfile(const QString& path)
{
    return formattest::runTool("convert", {path + "[0]", "icc:-"}).out;
}

struct LcmsView {
    std::set<cmsTagSignature> tags;
    std::vector<quint16> colours; // a grid of device colours through the profile to Lab
};

LcmsView viewOf(const QByteArray& icc)
{
    LcmsView v;
    cmsHPROFILE h = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!h)
        return v;
    for (cmsInt32Number i = 0; i < cmsGetTagCount(h); ++i)
        v.tags.insert(cmsGetTagSignature(h, cmsUInt32Number(i)));
    const int channels = int(cmsChannelsOf(cmsGetColorSpace(h)));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const cmsUInt32Number format = COLORSPACE_SH(_cmsLCMScolorSpace(cmsGetColorSpace(h))) | CHANNELS_SH(channels)
        | BYTES_SH(2);
    cmsHTRANSFORM t = cmsCreateTransform(h, format, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (t) {
        std::vector<quint16> in;
        for (int n = 0; n < 625; ++n)
            for (int c = 0, r = n; c < channels; ++c, r /= 5)
                in.push_back(quint16((r % 5) * 65535 / 4));
        const size_t pixels = in.size() / size_t(channels);
        v.colours.resize(pixels * 3);
        cmsDoTransform(t, in.data(), v.colours.data(), cmsUInt32Number(pixels));
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(h);
    return v;
}

bool saveKeepingProfile(const QString& from, const QString& to, QString* error)
{
    const formattest::Loaded loaded = formattest::loadThroughManager(from);
    if (!loaded.ok || !loaded.plane.profile()) {
        *error = "not loaded with a profile: " + loaded.error;
        return false;
    }
    FileFormatManager manager;
    SaveOptionsPtr options = manager.PrepareSave(to, loaded.plane, loaded.metadata, from);
    if (!options)
        return false;
    options->SetUseProfile(true); // the user keeps the file's profile
    const bool ok = manager.Save(options, nullptr);
    *error = manager.GetLastError();
    return ok;
}

class EmbeddedProfile : public ::testing::TestWithParam<Case>
{
};

TEST_P(EmbeddedProfile, IsReadAndKeptOnSave)
{
    const Case& c = GetParam();
    if (!formattest::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick not installed";
    QTemporaryDir dir;
    const QString icc = formattest::testdata(QStringLiteral("icc/") + c.profile);
    const QByteArray original = formattest::readFile(icc);
    ASSERT_FALSE(original.isEmpty());
    const QString in = dir.filePath(QStringLiteral("in.") + c.suffix);
    QStringList args{"-size", "24x16"};
    args << QString::fromLatin1(c.make).split(' ') << "-profile" << icc << in;
    const formattest::ToolRun made = formattest::runTool("convert", args);
    ASSERT_TRUE(made.ran && made.exitCode == 0) << made.err.toStdString();
    ASSERT_EQ(embeddedProfile(in), original) << "ImageMagick embeds the profile as it stands";

    const formattest::Loaded loaded = formattest::loadThroughManager(in);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_TRUE(loaded.plane.profile());
    Orvex::CMM::cProfile expected;
    ASSERT_TRUE(expected.fromMemoryBlock(original.constData(), original.size()));
    EXPECT_EQ(loaded.plane.profile()->description(), expected.description());

    QString error;
    const QString once = dir.filePath(QStringLiteral("once.") + c.suffix);
    ASSERT_TRUE(saveKeepingProfile(in, once, &error)) << error.toStdString();
    const QByteArray saved = embeddedProfile(once);
    ASSERT_FALSE(saved.isEmpty()) << "no profile in the saved file";
    const LcmsView a = viewOf(original), b = viewOf(saved);
    ASSERT_FALSE(a.colours.empty());
    EXPECT_EQ(b.tags, a.tags);
    EXPECT_EQ(b.colours, a.colours);
    // tags that share their data in the file share it again, so the profile does not swell
    EXPECT_LE(saved.size(), original.size() + original.size() / 4 + 1024) << "grew from " << original.size();

    const QString twice = dir.filePath(QStringLiteral("twice.") + c.suffix);
    ASSERT_TRUE(saveKeepingProfile(once, twice, &error)) << error.toStdString();
    EXPECT_TRUE(embeddedProfile(twice) == saved) << "a second save changed the profile's bytes";
}

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedProfile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

struct ConversionCase {
    const char* source;  // below testdata, CMYK with an embedded profile
    const char* suffix;  // a format without CMYK
};

std::ostream& operator<<(std::ostream& os, const ConversionCase& c)
{
    return os << c.source << " as " << c.suffix;
}

const ConversionCase kConversionCases[] = {
    {"tiff/made/cmyk8-icc-fogra39-lzw.tif", "png"},
    {"tiff/made/cmyk8-icc-fogra39-lzw.tif", "bmp"},
    {"tiff/made/cmyk8-icc-fogra39-lzw.tif", "webp"},
    {"jpeg/made/cmyk-app14-icc-fogra39-multichunk.jpg", "png"},
    {"jpeg/made/cmyk-app14-icc-fogra39-multichunk.jpg", "webp"},
};

// Both sides sample a precalculated device link, each on its own grid, and round to 8 bits.
constexpr int kTolerance = 2;

QByteArray workingRgbProfile()
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    const ProfilePtr p = manager ? manager->profile(manager->workingProfile(2)) : ProfilePtr();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!p || !p->save(buffer))
        return QByteArray();
    return bytes;
}

// The source's CMYK samples through Little CMS to RGB.
QByteArray lcmsRgb(const QByteArray& cmyk, const QByteArray& from, const QByteArray& to)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(from.constData(), cmsUInt32Number(from.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(to.constData(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM t = in && out ? cmsCreateTransform(in, TYPE_CMYK_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_BLACKPOINTCOMPENSATION)
                                : nullptr;
    QByteArray rgb;
    if (t) {
        const int pixels = cmyk.size() / 4;
        rgb.resize(pixels * 3);
        cmsDoTransform(t, cmyk.constData(), rgb.data(), cmsUInt32Number(pixels));
        cmsDeleteTransform(t);
    }
    if (in)
        cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    return rgb;
}

QByteArray decodedRgb(const QString& path, const QString& suffix)
{
    const formattest::ToolRun r = suffix == QLatin1String("webp")
                                      ? formattest::runTool("dwebp", {"-quiet", "-ppm", path, "-o", "-"})
                                      : formattest::runTool("convert", {path, "-depth", "8", "ppm:-"});
    int width = 0, height = 0, channels = 0;
    QByteArray samples;
    if (r.exitCode != 0 || !formattest::parsePnm(r.out, width, height, channels, samples) || channels != 3)
        return QByteArray();
    return samples;
}

class ModelConversionOnSave : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(ModelConversionOnSave, MatchesLittleCmsFromTheFilesProfile)
{
    const ConversionCase& c = GetParam();
    if (!formattest::haveTool("convert") || !formattest::haveTool("dwebp"))
        GTEST_SKIP() << "ImageMagick or dwebp not installed";
    const QString source = formattest::testdata(QString::fromLatin1(c.source));
    const QByteArray cmyk = formattest::runTool("convert", {source, "-depth", "8", "cmyk:-"}).out;
    const QByteArray profile = formattest::runTool("convert", {source, "icc:-"}).out;
    ASSERT_FALSE(cmyk.isEmpty());
    ASSERT_FALSE(profile.isEmpty());
    const QByteArray expected = lcmsRgb(cmyk, profile, workingRgbProfile());
    ASSERT_EQ(expected.size(), cmyk.size() / 4 * 3);

    const formattest::Loaded loaded = formattest::loadThroughManager(source);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    g_env->formatSettings.setValue(QStringLiteral("FileOptions/Webp/Lostless"), true);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.") + c.suffix);
    FileFormatManager manager;
    manager.SetSilent(true);
    SaveOptionsPtr options = manager.PrepareSave(saved, loaded.plane, loaded.metadata, QString());
    ASSERT_TRUE(options);
    ASSERT_TRUE(manager.Save(options, nullptr)) << manager.GetLastError().toStdString();

    const QByteArray got = decodedRgb(saved, QString::fromLatin1(c.suffix));
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    for (int i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(int(quint8(got[i])) - int(quint8(expected[i]))));
    EXPECT_LE(worst, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelConversionOnSave, ::testing::ValuesIn(kConversionCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& i) { return "case" + std::to_string(i.index); });

}  // namespace
