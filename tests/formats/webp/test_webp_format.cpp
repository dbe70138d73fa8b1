// The WebP format as the editor uses it: every file of the suite against dwebp's decode (animated
// files as their first frame, which webpmux extracts, with the canvas size in "/STD"), damaged
// files and RIFF sizes that lie, and saves checked by webpinfo and decoded back: lossless bit for
// bit (the colour under transparent pixels too), lossy within the quality's error bound, the
// profile carried in "ICCP".
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/webp/FileFormatWebp.h"
#include "formats/webp/FileSaveOptionsWebp.h"
#include "formats/webp/detail/WebpRiff.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The initialiser is the point of this variable: it runs Install() while the program starts,
// before main() reaches the tests. The anonymous namespace lets the other test files use the same
// name without a clash.
formattest::Environment* const g_env = formattest::Environment::Install();

struct Pam
{
    int width = 0, height = 0;
    QByteArray rgba;
};

// dwebp's decode as RGBA; empty when it fails.
Pam dwebp(const QString& path)
{
    // A failed run and output without a header both return this 0 x 0 picture with no bytes.
    // Callers tell by rgba.isEmpty(), not by the exit code.
    Pam pam;
    const formattest::ToolRun r = formattest::runTool("dwebp", {"-pam", path, "-o", "-"});
    if (r.exitCode != 0)
        return pam;
    const int end = r.out.indexOf("ENDHDR\n");
    if (end < 0)
        return pam;
    // The text header is split off first, so the patterns below never search pixel bytes that
    // happen to look like text. A field that is missing becomes 0 through toInt() on an empty
    // capture.
    const QString head = QString::fromLatin1(r.out.left(end));
    pam.width = QRegularExpression("WIDTH (\\d+)").match(head).captured(1).toInt();
    pam.height = QRegularExpression("HEIGHT (\\d+)").match(head).captured(1).toInt();
    // 7 is the length of "ENDHDR\n"; the samples begin right after that newline. A wrong offset
    // would shift every channel.
    pam.rgba = r.out.mid(end + 7);
    return pam;
}

struct Decoded
{
    bool ok = false;
    QString error;
    PixelPlane plane;
    ProfilePtr profile;
    // Filled from the start, so that std() and the hint checks can be called after a failed load
    // too.
    MetaData::ptr_t metadata{new MetaData()};
    QVariant std(const char* key) const
    {
        // Without the section the result is an invalid QVariant, whose toInt() is 0. A size
        // comparison then fails as a normal expectation instead of dereferencing null.
        const MetaDataSection::ptr_t& s = metadata->GetSection("/STD");
        return s ? s->GetValue(key) : QVariant();
    }
};

Decoded decode(QIODevice* device)
{
    // Both callers pass the device unopened, so opening it is left to the format. The error text
    // is copied into the result because the format object ends with this function.
    FileFormatWebp format;
    Decoded d;
    d.ok = format.LoadPlane(device, d.plane, d.profile, d.metadata, nullptr, nullptr);
    d.error = format.GetLastError();
    return d;
}

Decoded decode(const QString& path)
{
    QFile file(path);
    return decode(&file);
}

// Taken by value because QBuffer needs a modifiable QByteArray that outlives it. Callers can
// therefore pass const data or a temporary such as good + QByteArray(9, 'x').
Decoded decodeBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    return decode(&buffer);
}

TEST(WebpFormat, EverySuiteFileEqualsDwebpsDecode)
{
    ASSERT_TRUE(formattest::haveTool("dwebp") && formattest::haveTool("webpmux")) << "Debian package webp";
    QTemporaryDir dir;
    const QStringList files = formattest::testFiles(QStringLiteral("webp"), {QStringLiteral("*.webp")});
    int checked = 0, animated = 0;
    for (const QString& path : files) {
        if (path.contains(QLatin1String("/bad-")))
            continue;
        SCOPED_TRACE(path.toStdString());
        const formattest::ToolRun info = formattest::runTool("webpmux", {"-info", path});
        const QString text = QString::fromLatin1(info.out);
        // What dwebp is given: the file itself, or the first frame extracted from an animation.
        // Our own decoder always gets the original path, so its choice of the first frame is
        // tested too.
        QString still = path;
        if (text.contains(QLatin1String("animation"))) {
            still = dir.filePath(QStringLiteral("frame1-%1.webp").arg(++animated));
            ASSERT_EQ(formattest::runTool("webpmux", {"-get", "frame", "1", path, "-o", still}).exitCode, 0);
        }
        const Pam expected = dwebp(still);
        const Decoded d = decode(path);
        // Where dwebp refuses a file, our decoder must refuse it as well. Such files do not count
        // towards the total checked below.
        if (expected.rgba.isEmpty()) {
            EXPECT_FALSE(d.ok);
            continue;
        }
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        ASSERT_EQ(d.plane.width(), expected.width);
        ASSERT_EQ(d.plane.height(), expected.height);
        EXPECT_TRUE(formattest::rgbaBytes(d.plane) == expected.rgba);
        // The canvas comes from the original file's info, not from the extracted frame. A frame
        // may be smaller than its canvas, so the plane is compared with the frame and "/STD" with
        // the canvas.
        const QRegularExpressionMatch canvas = QRegularExpression("Canvas size: (\\d+) x (\\d+)").match(text);
        ASSERT_TRUE(canvas.hasMatch()) << text.toStdString();
        EXPECT_EQ(d.std("Width").toInt(), canvas.captured(1).toInt());
        EXPECT_EQ(d.std("Height").toInt(), canvas.captured(2).toInt());
        ++checked;
    }
    // A missing or empty suite would let the loop pass without testing anything; these totals turn
    // that into a failure.
    EXPECT_GE(checked, 120);
    EXPECT_EQ(animated, 4);
}

TEST(WebpFormat, AFileWithoutProfileGetsTheDefaultAndTheHint)
{
    const Decoded d = decode(formattest::testdata("webp/made/lossy-q75.webp"));
    ASSERT_TRUE(d.ok);
    // The plane still gets a usable profile when the file has none; the hint is what tells a
    // default from an embedded one.
    EXPECT_TRUE(d.profile);
    const MetaDataSection::ptr_t& hints = d.metadata->GetSection("/TMP/FileHints");
    ASSERT_TRUE(hints);
    EXPECT_TRUE(hints->GetValue("MissingProfile").toBool());

    const Decoded icc = decode(formattest::testdata("webp/made/lossy-icc-exif-xmp.webp"));
    ASSERT_TRUE(icc.ok);
    const MetaDataSection::ptr_t& none = icc.metadata->GetSection("/TMP/FileHints");
    EXPECT_FALSE(none && none->GetValue("MissingProfile").toBool());
}

TEST(WebpFormat, DamagedFilesAndLyingRiffSizesAreRefused)
{
    for (const QString& path : formattest::testFiles(QStringLiteral("webp"), {QStringLiteral("bad-*.webp")})) {
        SCOPED_TRACE(path.toStdString());
        const Decoded d = decode(path);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, QStringLiteral("Damaged file!"));
    }
    const QByteArray good = formattest::readFile(formattest::testdata("webp/made/lossless.webp"));
    // The untouched file has to load first, or the refusals below would prove nothing about the
    // changed sizes.
    ASSERT_TRUE(decodeBytes(good).ok);
    // Offsets in the container: "RIFF" at 0, its size at 4, "WEBP" at 8, the first chunk's name at
    // 12 and that chunk's size at 16. Both sizes are little-endian and leave out their own 8-byte
    // header.
    const quint32 riff = qFromLittleEndian<quint32>(good.constData() + 4);
    const quint32 chunk = qFromLittleEndian<quint32>(good.constData() + 16);
    // The 4 GB values also catch sums done in 32 bits: data starting at 20 plus 0xFFFFFFF0 wraps
    // to 4, which would look as if it lay inside the file.
    struct Case
    {
        const char* what;
        int offset;
        quint32 value;
    } cases[] = {
        {"RIFF size beyond the file", 4, riff + 2},
        {"RIFF size 0", 4, 0},
        {"RIFF size of the header only", 4, 4},
        {"RIFF size that cuts the chunk", 4, riff - 10},
        {"RIFF size 4 GB", 4, 0xFFFFFFFFu},
        {"chunk beyond the RIFF size", 16, chunk + 4},
        {"chunk size 4 GB", 16, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one wrong size is tested at a time. The write
        // replaces four bytes in place and leaves the length alone.
        QByteArray bad = good;
        qToLittleEndian(c.value, bad.data() + c.offset);
        EXPECT_FALSE(WebpRiff::Walk(bad.constData(), bad.size()));
        const Decoded d = decodeBytes(bad);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, QStringLiteral("Damaged file!"));
    }
    // A lossless header that declares 16383 x 16383 pixels on 20 bytes of data.
    QByteArray huge("\x2f\xfe\xbf\xff\x0f", 5);
    huge += QByteArray(15, char(0x5A));
    QByteArray riffFile = QByteArray("RIFF") + QByteArray(4, 0) + "WEBPVP8L" + QByteArray(4, 0) + huge;
    // Both sizes are true here: the data is 5 + 15 = 20 bytes and the file 40, so the RIFF size is
    // 32. The container is sound, and the refusal must come from the picture data.
    qToLittleEndian(quint32(huge.size()), riffFile.data() + 16);
    qToLittleEndian(quint32(riffFile.size() - 8), riffFile.data() + 4);
    const Decoded d = decodeBytes(riffFile);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, QStringLiteral("Damaged file!"));
    // Data after the RIFF size is ignored, as libwebp ignores it.
    EXPECT_TRUE(decodeBytes(good + QByteArray(9, 'x')).ok);
    // A truncated file passes the probe but does not load.
    FileFormatWebp format;
    QByteArray cut = good.left(40);
    QBuffer buffer(&cut);
    EXPECT_TRUE(format.CheckFormat(&buffer));
    EXPECT_FALSE(decodeBytes(cut).ok);
}

// ---- Saving.

PixelPlane gradientPlane(int w, int h)
{
    PixelPlane plane(0x201Cu, ChannelU8, ISize(w, h));
    std::vector<quint8> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            quint8* p = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            // The divisors need w and h of at least 2. With w = 160 the ramp runs from 0 at x = 0
            // through 128 at x = 80 to 255 at x = 159.
            p[0] = quint8(x * 255 / (w - 1));
            p[1] = quint8(y * 255 / (h - 1));
            // The sine keeps this between 28 and 228, so the conversion to a byte cannot overflow.
            p[2] = quint8(128 + 100 * std::sin(x * 0.05 + y * 0.03));
            // Fully transparent corners whose colour a lossless file must keep.
            p[3] = x < 10 && y < 10 ? 0 : quint8(255 - x % 64);
        }
    // By now alpha is 0 in the top left 10 x 10 block and elsewhere runs from 255 down to 192,
    // starting again every 64 columns.
    tSetData(plane, plane.rect(), rgba.data(), 0, PixelFormat(0x201Cu, ChannelU8));
    return plane;
}

QByteArray save(const PixelPlane& plane, bool lossless, int quality, bool profile, const QString& path)
{
    FileFormatWebp format;
    SaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), Feature::Transparency | Feature::Profile, 0, QString());
    auto* webp = OptionsAs<FileSaveOptionsWebp>(options);
    // EXPECT and not ASSERT, here and below: gtest's fatal macros return without a value, which
    // this function's return type does not allow.
    EXPECT_TRUE(webp);
    webp->lossless = lossless;
    webp->quality = quint32(quality);
    webp->SetUseProfile(profile);
    webp->plane = plane;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    webp->device = &out;
    EXPECT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();
    // Closed before reading back, so that buffered bytes have reached the file.
    out.close();
    return formattest::readFile(path);
}

double psnr(const QByteArray& a, const QByteArray& b)
{
    double sum = 0;
    for (int i = 0; i < a.size(); ++i) {
        // char may be signed, and a sample of 200 would then read as -56; the casts restore 0 to
        // 255.
        const double d = double(quint8(a[i])) - double(quint8(b[i]));
        sum += d * d;
    }
    const double mse = sum / std::max(1, a.size());
    // Higher is closer: an error of 1 in every sample gives 48.1 dB. Equal arrays would divide by
    // zero, so they count as 99.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(WebpFormat, SavedFilesPassWebpinfoAndDecodeBack)
{
    ASSERT_TRUE(formattest::haveTool("webpinfo")) << "Debian package webp";
    QTemporaryDir dir;
    const PixelPlane plane = gradientPlane(160, 96);
    const QByteArray original = formattest::rgbaBytes(plane);
    // The bounds fall with the quality: 38 dB allows a mean squared error of about 10, 28 dB about
    // 103. The lossless row has a low quality on purpose of the check: it must still come back bit
    // for bit.
    struct Case
    {
        bool lossless;
        int quality;
        double minPsnr;  // of the RGBA samples; lossless: identical
    } cases[] = {{true, 10, 99}, {false, 95, 38}, {false, 75, 33}, {false, 30, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        const QString path = dir.filePath(QStringLiteral("saved-%1-%2.webp").arg(c.lossless).arg(c.quality));
        save(plane, c.lossless, c.quality, false, path);
        const formattest::ToolRun info = formattest::runTool("webpinfo", {path});
        EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
        EXPECT_TRUE(info.out.contains(c.lossless ? "Format: Lossless" : "Format: Lossy")) << info.out.toStdString();
        const Pam pam = dwebp(path);
        const Decoded d = decode(path);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        const QByteArray back = formattest::rgbaBytes(d.plane);
        // Both decoders must agree first, so the comparison with the original measures the loss of
        // the encode alone.
        EXPECT_TRUE(back == pam.rgba);
        if (c.lossless)
            EXPECT_TRUE(back == original);
        else
            EXPECT_GE(psnr(back, original), c.minPsnr);
    }
}

TEST(WebpFormat, TheProfileTravelsInTheIccpChunkWhenChosen)
{
    QTemporaryDir dir;
    Orvex::DataStorage::cManagerCMM_Profile* manager = Orvex::DataStorage::cManagerCMM_Profile::instance();
    ASSERT_TRUE(manager);
    PixelPlane plane = gradientPlane(32, 32);
    plane.setProfile(manager->profile(manager->workingProfile(2)));
    // Without a profile on the plane neither pass could write a chunk, and the pass with the
    // choice off would prove nothing.
    ASSERT_TRUE(plane.profile());
    for (bool chosen : {true, false}) {
        SCOPED_TRACE(chosen);
        const QString path = dir.filePath(QStringLiteral("icc%1.webp").arg(chosen));
        const QByteArray file = save(plane, true, 75, chosen, path);
        EXPECT_EQ(file.contains("ICCP"), chosen);
        EXPECT_EQ(formattest::runTool("webpinfo", {path}).exitCode, 0);
        const Decoded d = decode(path);
        ASSERT_TRUE(d.ok);
        const MetaDataSection::ptr_t& hints = d.metadata->GetSection("/TMP/FileHints");
        // The reader's hint must be the reverse of the choice: a saved profile leaves it unset, an
        // omitted one sets it. A missing section counts as unset.
        EXPECT_EQ(hints && hints->GetValue("MissingProfile").toBool(), !chosen);
    }
}

}  // namespace
