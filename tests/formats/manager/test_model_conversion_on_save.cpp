// A CMYK file saved to a format that stores RGB only is converted once, from the file's own
// profile to the working RGB profile, as Little CMS converts it with the transform defaults
// (perceptual intent, black-point compensation). The saved file is decoded by an outside tool
// (ImageMagick, dwebp) and compared with Little CMS's transform of the samples and the profile
// that ImageMagick reads from the source file.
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

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

struct Case {
    const char* source;  // below testdata, CMYK with an embedded profile
    const char* suffix;  // a format without CMYK
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.source << " as " << c.suffix;
}

const Case kCases[] = {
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

class ModelConversionOnSave : public ::testing::TestWithParam<Case>
{
};

TEST_P(ModelConversionOnSave, MatchesLittleCmsFromTheFilesProfile)
{
    const Case& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Cases, ModelConversionOnSave, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

}  // namespace
