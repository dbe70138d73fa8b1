// The PNG format as the editor uses it: files opened through the format manager (every valid
// PngSuite file equal to libpng's decode, damaged ones refused with the format's message, the
// profile and metadata entries), thumbnails, and saves through the manager read back by libpng,
// pngcheck and ImageMagick.
#include "format_env.h"
#include "format_test_support.h"
#include "png_oracle.h"

#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/SoftwareText.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The tests share this environment: they write colourSettings and formatSettings through it, so a
// test that changes a key has to put back a usable value for those that run after it.
formattest::Environment* const g_env = formattest::Environment::Install();

using formattest::Loaded;

Loaded load(const QString& path, QImage* preview = nullptr)
{
    return formattest::loadThroughManager(path, preview);
}

// A plane of random samples; alpha random too when asked, else absent.
PixelPlane randomPlane(unsigned colours, ChannelType type, int w, int h, bool alpha, unsigned seed)
{
    // Bit 0x2000 is the alpha channel, added to the colour bits: RGB is 0x1C, so RGB with alpha
    // becomes 0x201C, four channels.
    const unsigned mask = colours | (alpha ? 0x2000u : 0u);
    PixelPlane plane(mask, type, ISize(w, h));
    const PixelFormat f(mask, type);
    // One entry for each sample, with no padding between rows: an 8 x 8 plane with mask 0x201C
    // needs 8 * 8 * 4 = 256.
    const size_t n = size_t(w) * size_t(h) * size_t(f.count());
    // The standard fixes the sequence of mt19937, so a seed gives the same samples on each run and
    // a failure can be repeated.
    std::mt19937 rng(seed);
    // The vector's element type has to agree with the type in f, because the data is handed over
    // as a bare pointer; hence the two branches.
    if (type == ChannelU16) {
        std::vector<quint16> v(n);
        for (auto& x : v)
            x = quint16(rng());
        tSetData(plane, plane.rect(), v.data(), 0, f);
    } else {
        std::vector<quint8> v(n);
        for (auto& x : v)
            x = quint8(rng());
        tSetData(plane, plane.rect(), v.data(), 0, f);
    }
    return plane;
}

// Saves as the editor does: the manager prepares options for the path, adjust may change them,
// then the manager writes. It returns false if no options come back, and in that case error is
// left as it was.
bool save(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& metadata, QString* error = nullptr,
          const std::function<void(FileSaveOptionsPNG&)>& adjust = {})
{
    FileFormatManager manager;
    SaveOptionsPtr options = manager.PrepareSave(path, plane, metadata, QString());
    if (!options)
        return false;
    // The changes come after PrepareSave, so they override the defaults and remembered choices.
    // The test for an empty function is needed because calling an empty std::function throws.
    if (adjust)
        adjust(*OptionsAs<FileSaveOptionsPNG>(options));
    // The result is kept in a variable so that the manager's error text can be read after the
    // attempt and before the manager goes away.
    const bool ok = manager.Save(options, nullptr);
    if (error)
        *error = manager.GetLastError();
    return ok;
}

}  // namespace

// Each file is decoded twice, by libpng and through the manager, and the two results are compared
// sample by sample. The file name goes into each message because one loop covers the whole suite.
TEST(PngFormat, EveryValidFileOpensLikeLibpngThroughTheManager)
{
    int files = 0;
    for (const QString& path : pngtest::validFiles()) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        // libpng comes first: if it cannot decode a file there is nothing to compare with, and the
        // test stops there.
        const pngtest::Image oracle = pngtest::decodeWithLibpng(formattest::readFile(path));
        ASSERT_TRUE(oracle.ok) << name;
        QImage preview;
        const Loaded r = load(path, &preview);
        ASSERT_TRUE(r.ok) << name << ": " << r.error.toStdString();
        // The comparison returns a description of the first thing that differs or an empty string,
        // so a failure prints the difference itself.
        EXPECT_EQ(pngtest::differsFromLibpng(r.plane, oracle), "") << name;
        EXPECT_TRUE(r.plane.profile()) << name << ": every loaded plane carries a profile";
        EXPECT_FALSE(preview.isNull()) << name;
        // The preview's longer side may be at most 256 pixels; smaller images are free to give
        // smaller previews.
        EXPECT_LE(std::max(preview.width(), preview.height()), 256) << name;
        EXPECT_EQ(r.value("/TMP/FileHints", "FileFormat").toString(), "PNG") << name;
        EXPECT_EQ(r.value("/TMP/FileHints", "OriginalFilename").toString(), path) << name;
        EXPECT_EQ(r.value("/STD", "Width").toUInt(), unsigned(oracle.width)) << name;
        EXPECT_EQ(r.value("/STD", "Height").toUInt(), unsigned(oracle.height)) << name;
        ++files;
    }
    // A loop over an empty list would pass, so the count proves that the suite was found.
    EXPECT_GE(files, 175);
}

TEST(PngFormat, DamagedFilesAreRefusedWithTheFormatsMessage)
{
    // The x* files of the suite with a broken signature are no PNG at all: every format refuses
    // them with "Bad File Format". The others are recognised and fail with PNG's own message,
    // and no further format is asked.
    int files = 0;
    for (const QString& path :
         formattest::testFiles("png", {"x*.png", "bad-*.png"})) {
        // The bare name is enough to identify a file in the messages.
        const std::string name = QFileInfo(path).fileName().toStdString();
        const Loaded r = load(path);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_FALSE(r.error.isEmpty()) << name;
        // The first eight bytes decide which message is expected. A file shorter than that gives a
        // shorter array, which does not equal the signature and so falls in the "Bad File Format"
        // branch.
        const QByteArray head = formattest::readFile(path).left(8);
        if (head == QByteArray("\x89PNG\r\n\x1a\n", 8))
            EXPECT_NE(r.error, "Bad File Format") << name << ": a PNG that fails names its fault";
        else
            EXPECT_EQ(r.error, "Bad File Format") << name;
        ++files;
    }
    // This guards against a pattern that matches nothing, which would let the loop pass without a
    // single load.
    EXPECT_GE(files, 14);
}

TEST(PngFormat, ImageDataZlibRefusesNamesItsFault)
{
    // zlib leaves its message empty for a stream that wants a preset dictionary; the editor
    // shows no box for an empty error, so such a file failed without a word.
    struct Case
    {
        const char* what;
        // The compressed data of the file's only IDAT chunk, a complete or broken zlib stream.
        QByteArray idat;
        const char* message;  // zlib's text for the fault
    };
    // The first two bytes, read as one big-endian number, must be a multiple of 31. 0x7820 is 31 *
    // 992 and has the dictionary bit set; 0x7800 leaves 30 and fails the check; 0x789C is valid,
    // and the 0x07 after it has block type bits 11. The explicit lengths keep the zero bytes, at
    // which a plain C string would end.
    const Case cases[] = {
        {"preset dictionary", QByteArray("\x78\x20\x01\x02\x03\x04\x63\x00\x00", 9), "need dictionary"},
        {"bad header", QByteArray("\x78\x00\x63\x00\x00", 5), "incorrect header check"},
        {"block type 3", QByteArray("\x78\x9c\x07\x00", 4), "invalid block type"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // The rest of the file is an ordinary 2 x 2 grey image of 8 bits, so the fault can only
        // come from the compressed data.
        const QByteArray file = pngtest::Builder().signature().ihdr(2, 2, 8, 0).chunk("IDAT", c.idat).iend().bytes();
        // The cases reuse one path, so the file is truncated on opening; otherwise the tail of a
        // longer earlier case could remain.
        const QString path = dir.filePath(QStringLiteral("z.png"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file);
        // Closing flushes the data to disk before load opens the same path.
        out.close();
        // libpng has to refuse the file too, which shows that the case is really damaged.
        EXPECT_FALSE(pngtest::decodeWithLibpng(file).ok) << c.what << ": libpng reads it";
        const Loaded r = load(path);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, QString(c.message)) << c.what;
    }
}

TEST(PngFormat, InterlacedFilesOpenLikeTheirTwins)
{
    // The basi files hold the same pictures as the basn files, stored interlaced, so the pair must
    // give equal samples.
    for (const QString& path : formattest::testFiles("png/pngsuite", {"basi*.png"})) {
        QString twin = path;
        // The fourth letter is the only difference between the names: basi0g01.png becomes
        // basn0g01.png. The last match is taken so that a directory name further left cannot be
        // hit.
        twin[twin.lastIndexOf("basi") + 3] = 'n';
        const Loaded a = load(path), b = load(twin);
        ASSERT_TRUE(a.ok && b.ok) << path.toStdString();
        EXPECT_TRUE(pngtest::samplesOf(a.plane) == pngtest::samplesOf(b.plane)) << path.toStdString();
    }
}

// Two files, one without colour information and one with a time chunk, show which metadata entries
// the loader fills in by itself.
TEST(PngFormat, ProfileHintsAndTimeEntries)
{
    // No colour chunk at all: the default profile of the model and the hint.
    const Loaded plain = load(formattest::testdata("png/pngsuite/basn2c08.png"));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.value("/TMP/FileHints", "MissingProfile").toBool(), true);
    // The argument 2 is the colour model of RGB images, the value GetImageInfo reports for such a
    // file in a later test.
    EXPECT_EQ(plain.plane.profile(), GetDefaultProfile(2));
    // A tIME chunk becomes "/TMP/IFD0" "DateTime"; the oracle's fields (universal time) name the
    // same moment.
    const QString timed = formattest::testdata("png/pngsuite/cm7n0g04.png");
    // The expected moment comes from libpng and is not written here as a constant.
    const pngtest::Ancillary a = pngtest::ancillaryWithLibpng(formattest::readFile(timed));
    ASSERT_TRUE(a.hasTime);
    const Loaded t = load(timed);
    ASSERT_TRUE(t.ok);
    const QDateTime when = t.value("/TMP/IFD0", "DateTime").toDateTime();
    // Both sides are put in universal time, so the result does not depend on the time zone of the
    // machine.
    EXPECT_EQ(when.toUTC(), QDateTime(QDate(a.year, a.month, a.day), QTime(a.hour, a.minute, a.second), Qt::UTC));
    // The file's time wins over the file system's in "/STD" "DateTime".
    EXPECT_EQ(t.value("/STD", "DateTime").toDateTime(), when);
}

// Makes Adobe RGB the working space, loads a tiny file with an sRGB chunk and expects an sRGB
// profile. With sRGB as the working space the test could not tell the chunk's profile from the
// default one.
TEST(PngFormat, AnSrgbChunkMeansSrgbWhateverTheWorkingSpace)
{
    // A user working in Adobe RGB opens a file that declares sRGB: its pixels are still sRGB.
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    ASSERT_TRUE(manager);
    // This ICC file belongs to the system, not to the test data, so the test needs it installed.
    const QByteArray icc = formattest::readFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ProfilePtr adobe(new Orvex::CMM::cProfile);
    ASSERT_TRUE(adobe->fromMemoryBlock(icc.constData(), icc.size()));
    // The setting below refers to the profile by this name, so the two strings must stay the same.
    manager->registerProfile(QStringLiteral("+Test Adobe RGB"), adobe);
    const QString key = QStringLiteral("Profiles/Working/ColorSpace_RGB/Key");
    g_env->colourSettings.setValue(key, QStringLiteral("+Test Adobe RGB"));
    manager->loadSettings();
    // Stops here if the working space did not change; the checks further down would then prove
    // nothing.
    ASSERT_EQ(manager->workingProfile(2), QStringLiteral("+Test Adobe RGB"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("srgb.png"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The image is 2 x 1 in 8-bit RGB, so its one row takes a filter byte and 2 * 3 samples: 7
    // bytes. The sRGB chunk holds a single byte, the rendering intent.
    out.write(pngtest::Builder().signature().ihdr(2, 1, 8, 2).chunk("sRGB", QByteArray(1, 0))
                  .chunk("IDAT", pngtest::zlibOf(QByteArray(7, 0))).iend().bytes());
    out.close();
    const Loaded loaded = load(path);
    // The working space is put back before the assertions on the loaded file, because a failed
    // ASSERT leaves the function and later tests would run with Adobe RGB.
    g_env->colourSettings.setValue(key, QStringLiteral("*sRGB"));
    manager->loadSettings();
    ASSERT_TRUE(loaded.ok);
    ASSERT_TRUE(loaded.plane.profile());
    EXPECT_TRUE(loaded.plane.profile()->description().startsWith(QLatin1String("sRGB")))
        << loaded.plane.profile()->description().toStdString();
    // An sRGB chunk counts as a profile, so the hint must not claim that one is missing.
    EXPECT_FALSE(loaded.value("/TMP/FileHints", "MissingProfile").toBool());
}

// Calls the format directly, without the manager. One device serves several calls in a row, so
// each must work wherever the previous one left the read position.
TEST(PngFormat, ThumbnailsAndImageInformation)
{
    FileFormatPNG png;
    // The file is passed unopened, so the format has to open it.
    QFile file(formattest::testdata("png/pngsuite/basn6a16.png"));
    ImageInfo info;
    ASSERT_TRUE(png.GetImageInfo(&file, &info));
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.channelCount, 4);
    EXPECT_EQ(info.colorModel, 2);
    EXPECT_EQ(png.GetThumbnailSizes(&file), QList<QSize>{QSize(32, 32)});
    QImage thumb;
    // The 8 is the wanted size in pixels: the 32 x 32 image is scaled to 8 x 8.
    ASSERT_TRUE(png.LoadThumbnail(&file, &thumb, 8, nullptr));
    EXPECT_EQ(thumb.size(), QSize(8, 8));
    QBuffer notPng;
    // Data with another signature, not an empty device, so the refusal comes from looking at the
    // bytes.
    notPng.setData("GIF89a....");
    EXPECT_FALSE(png.GetImageInfo(&notPng, &info));
    EXPECT_EQ(png.GetLastError(), "Bad File Format");
}

// Writes random planes with varied layout, interlacing and zlib level, then has libpng decode the
// files. Random samples make a lost, swapped or rounded value show.
TEST(PngFormat, SavedFilesReadBackBitForBit)
{
    QTemporaryDir dir;
    struct Case
    {
        unsigned colours;
        ChannelType type;
        bool alpha;
        bool interlaced;
        int level;
    };
    // Between them the cases use grey and RGB, both sample types, alpha on and off, Adam7 on and
    // off, and levels from 0 to 9.
    const Case cases[] = {
        {0x2, ChannelU8, false, false, 6},  {0x2, ChannelU16, true, false, 1}, {0x1C, ChannelU8, true, false, 9},
        {0x1C, ChannelU16, false, true, 6}, {0x1C, ChannelU8, true, true, 0},  {0x2, ChannelU8, true, true, 3},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The size changes with the case, from 67 x 45 to 72 x 40, which varies row lengths and
        // Adam7 pass sizes. The counter is advanced only in the next statement.
        const PixelPlane plane = randomPlane(c.colours, c.type, 67 + i, 45 - i, c.alpha, unsigned(i) + 7);
        const QString path = dir.filePath(QStringLiteral("case%1.png").arg(i++));
        ASSERT_TRUE(save(path, plane, MetaData::ptr_t(), nullptr, [&](FileSaveOptionsPNG& o) {
            o.interlaced = c.interlaced;
            o.compressionLevel = c.level;
        })) << path.toStdString();
        const pngtest::Image oracle = pngtest::decodeWithLibpng(formattest::readFile(path));
        ASSERT_TRUE(oracle.ok) << path.toStdString();
        EXPECT_EQ(oracle.depth, c.type == ChannelU16 ? 16 : 8);
        // For example, 0x2 with alpha gives 2 channels and 0x1C with alpha gives 4.
        EXPECT_EQ(oracle.channels, (c.colours == 0x2 ? 1 : 3) + (c.alpha ? 1 : 0));
        // The comparison takes planes as the reader makes them: with a transparency channel.
        PixelPlane compared = plane;
        // The added channel is filled with the maximum, fully opaque, which is what a file without
        // alpha means.
        if (!c.alpha) {
            compared.addChannel(ChannelIds::Alpha, c.type);
            compared.channelRW(ChannelIds::Alpha)->fillRectMax(compared.rect());
        }
        EXPECT_EQ(pngtest::differsFromLibpng(compared, oracle), "") << path.toStdString();
        // The outside tools are optional here; without them the libpng comparison above still
        // holds.
        if (formattest::haveTool("pngcheck")) {
            const formattest::ToolRun check = formattest::runTool("pngcheck", {path});
            EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
        }
        if (formattest::haveTool("identify")) {
            const formattest::ToolRun id = formattest::runTool("identify", {path});
            EXPECT_EQ(id.exitCode, 0);
            // identify can print a warning and still exit with 0, so its error stream has to be
            // empty as well.
            EXPECT_TRUE(id.err.isEmpty()) << id.err.toStdString();
        }
    }
}

// Loads and saves again with the loaded metadata, then lets ImageMagick judge. AE counts differing
// pixels, so the new file may be encoded differently as long as the pixels agree.
TEST(PngFormat, SuiteFilesSavedAgainCompareEqualInImageMagick)
{
    if (!formattest::haveTool("compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    int files = 0;
    for (const QString& path : formattest::testFiles("png/pngsuite", {"basn*.png", "basi*.png"})) {
        const Loaded r = load(path);
        ASSERT_TRUE(r.ok) << path.toStdString();
        const QString out = dir.filePath(QFileInfo(path).fileName());
        ASSERT_TRUE(save(out, r.plane, r.metadata)) << path.toStdString();
        // compare prints the metric on its error stream, which is why cmp.err is read below;
        // "null:" discards the difference image.
        const formattest::ToolRun cmp = formattest::runTool("compare", {"-metric", "AE", path, out, "null:"});
        EXPECT_EQ(cmp.exitCode, 0) << QFileInfo(path).fileName().toStdString() << ": " << cmp.err.toStdString();
        EXPECT_EQ(cmp.err.trimmed(), "0") << QFileInfo(path).fileName().toStdString();
        ++files;
    }
    EXPECT_GE(files, 30);
}

// Each resolution is saved as metadata and the chunks are read back with libpng.
TEST(PngFormat, WrittenChunksCarryTheResolutionSoftwareAndProfile)
{
    QTemporaryDir dir;
    const PixelPlane plane = randomPlane(0x1C, ChannelU8, 10, 10, false, 3);
    struct Case
    {
        double x, y;
        // 2 means per inch and 3 per centimetre; 0 marks the case that saves without metadata.
        int unit;
        quint32 expected;
    };
    // Resolutions that a pHYs chunk cannot hold (above 2^31 - 1 per metre, zero, negative, not a
    // number) are written as the default, not wrapped into some other resolution.
    const double nan = std::nan("");
    // pHYs counts pixels per metre: 300 / 0.0254 = 11811.02 and 118.11 * 100 both give 11811.
    // 54545454 per inch gives 2147458819, just under the limit of 2147483647. In {300, 1e12} only
    // y is out of range, yet x takes the default as well.
    const Case cases[] = {
        {300, 300, 2, 11811},      {118.11, 118.11, 3, 11811}, {0, 0, 0, 2835},
        {54545454, 300, 2, 2147458819}, {1e9, 1e9, 2, 2835},     {300, 1e12, 2, 2835},
        {-300, -300, 2, 2835},     {0, 0, 2, 2835},            {nan, nan, 3, 2835},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " unit " << c.unit);
        MetaData::ptr_t md(new MetaData());
        if (c.unit)
            SetStdImageInfo(md, c.x, c.y, c.unit, 10, 10);
        const QString path = dir.filePath(QStringLiteral("res.png"));
        ASSERT_TRUE(save(path, plane, c.unit ? md : MetaData::ptr_t()));
        const pngtest::Ancillary a = pngtest::ancillaryWithLibpng(formattest::readFile(path));
        ASSERT_TRUE(a.ok);
        EXPECT_TRUE(a.hasPhys);
        EXPECT_EQ(a.physX, c.expected);
        // Only the 54545454 case has valid axes that differ, so only there does y need a value of
        // its own.
        EXPECT_EQ(a.physY, c.x == 54545454 ? 11811u : c.expected);
        EXPECT_EQ(a.physUnit, 1);
        EXPECT_EQ(a.software, QString::fromUtf8(SoftwareText()));
        // No profile was chosen to be kept: the working RGB profile is written.
        EXPECT_FALSE(a.iccProfile.isEmpty());
    }
    // Resolution off: no pHYs.
    const QString path = dir.filePath("nores.png");
    ASSERT_TRUE(save(path, plane, MetaData::ptr_t(), nullptr, [](FileSaveOptionsPNG& o) { o.resolution = false; }));
    EXPECT_FALSE(pngtest::ancillaryWithLibpng(formattest::readFile(path)).hasPhys);
}

// The first half checks that an embedded profile survives a save and a load, the second that
// dropped transparency is blended into the colours.
TEST(PngFormat, AKeptProfileTravelsAndTheChoicesAreRemembered)
{
    QTemporaryDir dir;
    PixelPlane plane = randomPlane(0x1C, ChannelU8, 8, 8, true, 5);
    Orvex::CMM::cProfile::ptr_t wide(new Orvex::CMM::cProfile);
    ASSERT_TRUE(wide->loadFile(formattest::testdata("icc/compact-icc/DisplayP3-v4.icc")));
    // Display P3 is set on the plane itself, so the file must carry this profile and not the
    // working one.
    plane.setProfile(wide);
    const QString path = dir.filePath("p3.png");
    ASSERT_TRUE(save(path, plane, MetaData::ptr_t()));
    const Loaded back = load(path);
    ASSERT_TRUE(back.ok);
    ASSERT_TRUE(back.plane.profile());
    EXPECT_EQ(back.plane.profile()->description(), wide->description());
    // With an embedded profile the hint is absent altogether, not present and false.
    EXPECT_FALSE(back.value("/TMP/FileHints", "MissingProfile").isValid());
    // Transparency not kept: composited over white, and the choice stored for the next save.
    ASSERT_TRUE(save(dir.filePath("flat.png"), plane, MetaData::ptr_t(), nullptr,
                     [](FileSaveOptionsPNG& o) { o.SetUseAlpha(false); o.GetLostFeatures(); }));
    // Read after save has returned and released its options.
    EXPECT_EQ(g_env->formatSettings.value("FileOptions/PNG/UsedAlpha").toBool(), false);
    const pngtest::Image flat = pngtest::decodeWithLibpng(formattest::readFile(dir.filePath("flat.png")));
    ASSERT_TRUE(flat.ok);
    EXPECT_EQ(flat.channels, 3);
    std::vector<quint8> rgba(8 * 8 * 4);
    // Fetches the source samples interleaved as R, G, B and alpha, so alpha is the fourth byte of
    // each pixel.
    tGetData(plane, plane.rect(), rgba.data(), 0, PixelFormat(0x201Cu, ChannelU8));
    for (int p = 0; p < 64; ++p)
        for (int c = 0; c < 3; ++c) {
            const int a = rgba[size_t(p) * 4 + 3];
            // Blending over white with the quotient rounded down: a colour of 200 at alpha 100
            // gives 20000 / 255 = 78, plus 155, so 233. Alpha 255 leaves the colour as it is and
            // alpha 0 gives 255.
            const int expected = rgba[size_t(p) * 4 + size_t(c)] * a / 255 + 255 - a;
            ASSERT_EQ(flat.bytes[size_t(p) * 3 + size_t(c)], expected) << p;
        }
    // Later saves read this choice, and tests that expect an alpha channel would fail if it stayed
    // off.
    g_env->formatSettings.setValue("FileOptions/PNG/UsedAlpha", true);
}
