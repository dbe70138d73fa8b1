// The JPEG stream over libjpeg: decoded pixels equal libjpeg-turbo's own decoder (djpeg) at every
// scale, CMYK equals ImageMagick's ink values, EXIF orientations show upright, the metadata
// markers are kept as exiftool reads them, the crafted marker cases of the marker readers, data
// inside another stream, cancel, the declared-size guard and the compressor wrappers; the EXIF
// thumbnail in the catalogue of the tag directories, sized by the JPEG header reader.
#include "format_test_support.h"

#include "formats/framework/ExifOrientation.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/jpeg/JpegFileStruct.h"
#include "storage/PlaneTransfer.h"

#include "foundation/ProgressData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QSize>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;
using formattest::errorOf;

namespace {

// The plane's colour channels as interleaved 8-bit samples.
QByteArray samplesOf(const PixelPlane& plane, unsigned mask = ChannelMasks::Color)
{
    // The format is built from the plane's own channel types, and the buffer has no row padding,
    // just as PNM pixel data has none. That is why the tests can compare whole arrays instead of
    // going row by row.
    const PixelFormat f = plane.pixelFormat(mask);
    QByteArray out(plane.width() * plane.height() * f.pixelSize(), 0);
    tGetData(plane, plane.rect(), out.data(), 0, f);
    return out;
}

// error is the text errorOf returns, "(no error)" on success. A caller has to check it before it
// trusts the plane, which may be empty or half filled after a failure.
struct Decode
{
    QString error;
    PixelPlane plane;
};

// Runs one full decode from memory and turns a failure into text, so that tests can compare
// refusals as well as pixels. The orientation is the caller's argument; nothing here takes it from
// the EXIF data of the bytes.
Decode decodeBytes(const QByteArray& bytes, int denominator = 1, bool alpha = false, quint16 orientation = 1)
{
    Decode d;
    // QBuffer works on a pointer to a non-const array, so it gets a copy of its own. The copy is
    // declared before the device and therefore outlives it.
    QByteArray data = bytes;
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    d.error = errorOf([&] {
        JpegFileStruct jpeg(&dev, 0);
        // The header and the metadata markers are read first; the decode then goes on from the
        // same stream position.
        jpeg.SaveMarkers(true, true);
        jpeg.DecodeImage(d.plane, denominator, alpha, orientation, nullptr);
    });
    return d;
}

// The picture as djpeg wrote it: 1 channel for grey, 3 for colour. ok stays false when the tool
// could not run, refused the file or wrote something that is no PNM.
struct Djpeg
{
    bool ok = false;
    int width = 0, height = 0, channels = 0;
    QByteArray samples;
};

Djpeg djpeg(const QString& path, int denominator)
{
    Djpeg d;
    QStringList args{"-pnm"};
    // At full size no -scale option is passed, so the plain decode is compared with djpeg's
    // default path.
    if (denominator > 1)
        args << "-scale" << QStringLiteral("1/%1").arg(denominator);
    args << path;
    const formattest::ToolRun r = formattest::runTool("djpeg", args);
    // exit 2 means warnings (corrupt data): the image it wrote still counts
    d.ok = r.ran && (r.exitCode == 0 || r.exitCode == 2)
        && formattest::parsePnm(r.out, d.width, d.height, d.channels, d.samples);
    return d;
}

QStringList jpegFiles()
{
    return formattest::testFiles("jpeg", {"*.jpg", "*.jpeg"});
}

// The file name alone decides. The djpeg comparison leaves these files out and the ImageMagick
// test takes only these, so a new CMYK file needs the prefix to land in the right test.
bool isCmyk(const QString& path)
{
    return QFileInfo(path).fileName().startsWith("cmyk");
}

}  // namespace

// Both decoders get the same file at the same scale. They have to agree on refusing it or else on
// size and on every sample.
TEST(JpegStream, EveryFileDecodesLikeDjpegAtEveryScale)
{
    ASSERT_TRUE(formattest::haveTool("djpeg")) << "djpeg is a test oracle: run scripts/install-deps";
    int compared = 0, refused = 0;
    for (const QString& path : jpegFiles()) {
        if (isCmyk(path))
            continue;
        const QString name = QFileInfo(path).fileName();
        const QByteArray bytes = formattest::readFile(path);
        for (int denominator : {1, 2, 4, 8}) {
            // A file of 250000 bytes is compared at 1 and 8 only, one of exactly 100000 bytes at
            // all four scales.
            if (denominator > 1 && QFileInfo(path).size() > 100000 && denominator != 8)
                continue;  // the large orientation set once at 1 and 8 is enough
            const Djpeg oracle = djpeg(path, denominator);
            const Decode ours = decodeBytes(bytes, denominator);
            if (!oracle.ok) {
                // Any error text will do here, since the wording is ours and djpeg's differs. The
                // count goes up once per scale, so a small file refused at every scale adds 4.
                EXPECT_NE(ours.error, "(no error)") << name.toStdString() << " 1/" << denominator
                                                    << ": djpeg refuses it, we decoded it";
                ++refused;
                continue;
            }
            ASSERT_EQ(ours.error, "(no error)") << name.toStdString() << " 1/" << denominator;
            ASSERT_EQ(ours.plane.width(), oracle.width) << name.toStdString();
            ASSERT_EQ(ours.plane.height(), oracle.height) << name.toStdString();
            // The plane was decoded without alpha and samplesOf takes colour channels only, so
            // grey gives 1 byte per pixel and RGB 3, the same as the PNM.
            const QByteArray got = samplesOf(ours.plane);
            ASSERT_EQ(got.size(), oracle.width * oracle.height * oracle.channels) << name.toStdString();
            EXPECT_TRUE(got == oracle.samples.left(got.size())) << name.toStdString() << " 1/" << denominator;
            ++compared;
        }
    }
    // Without these floors an empty or wrongly located file list would pass, as the loop would
    // then check nothing.
    EXPECT_GT(compared, 100);
    EXPECT_GE(refused, 2);  // the 12-bit file and the damaged ones that djpeg refuses too
}

namespace {

// A binary PPM of w x h pixels: smooth ramps with a noisy corner, so that every sampling shows.
QByteArray rampPpm(int w, int h)
{
    QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The noise fills the top left third in green only. Integer division leaves no such
            // corner in narrow pictures: with a width of 1 or 2, w / 3 is 0, so of the sizes used
            // below only 17 x 9 has one, 5 x 3 pixels large.
            const bool noisy = x < w / 3 && y < h / 3;
            // The ramp ends at exactly 255 in the last column: for a width of 17, x = 8 gives 127
            // and x = 16 gives 255. The max keeps a picture one pixel wide from dividing by zero;
            // the other two channels need it for the same reason.
            ppm += char(x * 255 / std::max(1, w - 1));
            ppm += char(noisy ? (x * 73 + y * 151) % 256 : y * 255 / std::max(1, h - 1));
            ppm += char((x + y) * 255 / std::max(1, w + h - 2));
        }
    return ppm;
}

}  // namespace

// Encodings that cjpeg makes and the suites lack (4:1:1, 3:1, Cb above Y, RGB without YCbCr,
// arithmetic progressive, restarts every block), at sizes below one MCU and a few MCUs wide.
TEST(JpegStream, CjpegVariantsDecodeLikeDjpegAtEveryScale)
{
    ASSERT_TRUE(formattest::haveTool("cjpeg") && formattest::haveTool("djpeg")) << "run scripts/install-deps";
    // Each list is handed to cjpeg as its whole argument list, with the PPM on standard input and
    // the JPEG taken from standard output.
    const QStringList variants[] = {
        {"-sample", "4x1"},
        {"-sample", "3x1"},
        {"-sample", "1x1,2x1,1x1"},
        {"-sample", "2x2,1x2,2x1"},
        {"-rgb"},
        {"-rgb", "-sample", "2x2"},
        {"-arithmetic", "-progressive", "-sample", "1x2"},
        {"-restart", "1B", "-sample", "4x2"},
        {"-progressive", "-restart", "1", "-sample", "4x1"},
        {"-grayscale", "-arithmetic"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 17, 9 and 33 each lie one pixel past a multiple of 8, so the last block in that direction
    // holds a single real column or row and the rest is padding that must not reach the plane.
    for (const QSize size : {QSize(1, 1), QSize(17, 9), QSize(2, 33)}) {
        const QByteArray ppm = rampPpm(size.width(), size.height());
        for (const QStringList& options : variants) {
            const std::string name = (options.join(' ') + QStringLiteral(" %1x%2").arg(size.width()).arg(size.height()))
                                         .toStdString();
            const formattest::ToolRun made = formattest::runTool("cjpeg", options, ppm);
            ASSERT_TRUE(made.ran && made.exitCode == 0) << name << ": " << made.err.toStdString();
            const QString path = dir.filePath(QStringLiteral("variant.jpg"));
            QFile file(path);
            // The same path is used for every variant, so the previous, perhaps longer, file has
            // to be truncated.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(made.out);
            // djpeg opens the file by name, so the buffered bytes must be on disk before it
            // starts.
            file.close();
            for (int denominator : {1, 2, 4, 8}) {
                const Djpeg oracle = djpeg(path, denominator);
                // Unlike in the test over the stored files, a refusal is no valid outcome here:
                // cjpeg has just made the file.
                ASSERT_TRUE(oracle.ok) << name;
                const Decode ours = decodeBytes(made.out, denominator);
                ASSERT_EQ(ours.error, "(no error)") << name << " 1/" << denominator;
                // Scaled sizes round up: 17 x 9 at 1/8 is 3 x 2, and 1 x 1 stays 1 x 1 at every
                // scale.
                ASSERT_EQ(ours.plane.size(), ISize(oracle.width, oracle.height)) << name << " 1/" << denominator;
                EXPECT_TRUE(samplesOf(ours.plane) == oracle.samples) << name << " 1/" << denominator;
            }
        }
    }
}

TEST(JpegStream, CmykIsTheInkValuesImageMagickReads)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick is a test oracle: run scripts/install-deps";
    int files = 0;
    for (const QString& path : jpegFiles()) {
        if (!isCmyk(path))
            continue;
        const Decode ours = decodeBytes(formattest::readFile(path), 1, true);
        ASSERT_EQ(ours.error, "(no error)");
        // Four ink bits, 0x1E0, plus 0x2000, the bit that the grey mask 0x2002 in the next test
        // also carries when alpha is asked for.
        EXPECT_EQ(ours.plane.channelMask(ChannelMasks::AllIds), 0x21E0u);
        // The cmyk: output is raw interleaved samples without a header, so all of it can be
        // compared with the plane. The alpha channel stays out of samplesOf through its default
        // mask.
        const formattest::ToolRun im = formattest::runTool("convert", {path, "-depth", "8", "cmyk:-"});
        ASSERT_TRUE(im.ran && im.exitCode == 0);
        EXPECT_TRUE(samplesOf(ours.plane) == im.out) << QFileInfo(path).fileName().toStdString();
        ++files;
    }
    // An exact count: a CMYK file added to or missing from the test data shows here instead of
    // being passed over.
    EXPECT_EQ(files, 2);
}

// Asks for alpha from a format that has none: the plane must get the extra channel filled with 255
// throughout. Without the request, as in the RGB decode at the end, no such channel may appear.
TEST(JpegStream, TransparencyIsAnOpaqueChannel)
{
    const Decode grey = decodeBytes(formattest::readFile(formattest::testdata("jpeg/made/greyscale.jpg")), 1, true);
    ASSERT_EQ(grey.error, "(no error)");
    EXPECT_EQ(grey.plane.channelMask(ChannelMasks::AllIds), 0x2002u);
    quint8 value = 0;
    // A true result means that one value fills the whole channel; that value is written to the
    // variable checked next.
    EXPECT_TRUE(grey.plane.channel(ChannelIds::Alpha)->isUniformAll(&value));
    EXPECT_EQ(value, 255);
    const Decode rgb = decodeBytes(formattest::readFile(formattest::testdata("jpeg/made/baseline-420-q90.jpg")));
    EXPECT_EQ(rgb.plane.channelMask(ChannelMasks::AllIds), 0x1Cu);
}

namespace {

// Where destination pixel (x, y) of an oriented plane comes from, written out per orientation.
QPoint sourceOf(int orientation, int x, int y, int w, int h)
{
    // w and h are the size of the source, not of the result. For orientation 6 and a source of 70
    // x 131, destination (0, 0) comes from (0, 130) and destination (130, 0) from (0, 0): a
    // quarter turn clockwise. The default covers 1 and also values outside 1 to 8, which must
    // leave the picture alone.
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
    }
}

}  // namespace

// Checks ApplyOrientation by itself, without any JPEG coding, so each sample can be compared
// exactly at both channel depths.
TEST(JpegStream, OrientationsMoveEveryPixelWhereExifSays)
{
    const int w = 70, h = 131;  // neither a multiple of the 64-pixel bands
    for (ChannelType type : {ChannelU8, ChannelU16}) {
        PixelPlane source(0x201Cu, type, ISize(w, h));
        // Samples are kept as 16-bit values for both depths. For the 8-bit plane each is a byte
        // times 257, for example 200 becomes 51400, which has the same byte in both halves and so
        // survives the way down to 8 bits and back. The 16-bit pattern uses values that 8 bits
        // could not hold.
        std::vector<quint16> px(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    px[size_t((y * w + x) * 4 + c)] = type == ChannelU8 ? quint16(((x * 7 + y * 13 + c * 50) % 256) * 257)
                                                                        : quint16(x * 7 + y * 13 * 71 + c * 50);
        const PixelFormat f16(0x201Cu, ChannelU16);
        tSetData(source, source.rect(), px.data(), 0, f16);
        // 0 and 9 lie outside the EXIF range and are included to show that unknown values change
        // neither size nor pixels.
        for (int o = 0; o <= 9; ++o) {
            // ApplyOrientation changes the plane it is given, so every orientation starts from a
            // fresh copy of the source.
            PixelPlane p(source);
            ApplyOrientation(p, quint16(o));
            // Orientations 5 to 8 exchange the axes, so the 70 x 131 source becomes 131 x 70.
            const bool swapped = o >= 5 && o <= 8;
            ASSERT_EQ(p.width(), swapped ? h : w);
            ASSERT_EQ(p.height(), swapped ? w : h);
            // The read below asks for 16-bit samples whatever the plane holds, so a plane turned
            // into another depth would go unnoticed without this check.
            EXPECT_EQ(p.channelType(ChannelIds::Red), type);
            std::vector<quint16> out(px.size());
            tGetData(p, p.rect(), out.data(), 0, f16);
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x) {
                    // The result is indexed by its own width, the source by w. The two differ for
                    // the swapped orientations, and mixing them up would compare the wrong pixels.
                    const QPoint s = sourceOf(o, x, y, w, h);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(out[size_t((y * p.width() + x) * 4 + c)], px[size_t((s.y() * w + s.x()) * 4 + c)])
                            << "orientation " << o << " at " << x << "," << y;
                }
        }
    }
}

TEST(JpegStream, EveryExifOrientationShowsTheSameUprightPicture)
{
    for (const QString& set : {QStringLiteral("jpeg/exif-orientation/Landscape_%1.jpg"),
                               QStringLiteral("jpeg/made/exif-orientation-%1.jpg")}) {
        // Picture 1 of each set needs no turning and serves as the reference. Both sides are
        // decoded at half size, so the orientation is tested together with scaling.
        const Decode upright = decodeBytes(formattest::readFile(formattest::testdata(set.arg(1))), 2);
        ASSERT_EQ(upright.error, "(no error)");
        const QByteArray reference = samplesOf(upright.plane);
        for (int o = 2; o <= 8; ++o) {
            const QByteArray bytes = formattest::readFile(formattest::testdata(set.arg(o)));
            const Decode turned = decodeBytes(bytes, 2, false, quint16(o));
            ASSERT_EQ(turned.error, "(no error)");
            // This must stop the test on failure: the loop below indexes the reference by the size
            // of the turned picture.
            ASSERT_EQ(turned.plane.size(), upright.plane.size()) << set.arg(o).toStdString();
            const QByteArray got = samplesOf(turned.plane);
            double sum = 0;
            for (int i = 0; i < got.size(); ++i)
                sum += std::abs(int(quint8(got[i])) - int(quint8(reference[i])));
            // separately coded files: a few levels of coding noise, never a turned picture
            EXPECT_LT(sum / got.size(), 4.0) << set.arg(o).toStdString();
        }
    }
}

TEST(JpegStream, MetadataMarkersAreKeptAsExiftoolReadsThem)
{
    ASSERT_TRUE(formattest::haveTool("exiftool")) << "exiftool is a test oracle: run scripts/install-deps";
    QStringList files;
    for (const QString& path : jpegFiles())
        if (!QFileInfo(path).fileName().startsWith("bad-"))
            files << path;
    // one exiftool run for all files; binary values come as "base64:..."
    const formattest::ToolRun run = formattest::runTool(
        "exiftool", QStringList{"-j", "-b", "-EXIF", "-XMP", "-ICC_Profile", "-Comment", "-CurrentIPTCDigest"} + files);
    ASSERT_TRUE(run.ran);
    const QJsonArray entries = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(entries.size(), files.size());
    // A tag that exiftool did not report is an undefined value here, whose string is empty. The
    // comparisons below therefore also demand that the stream keeps nothing where exiftool found
    // nothing.
    auto bytesOf = [](const QJsonValue& v) {
        const QString s = v.toString();
        return s.startsWith("base64:") ? QByteArray::fromBase64(s.mid(7).toLatin1()) : s.toUtf8();
    };
    int exif = 0, xmp = 0, icc = 0, iptc = 0, comments = 0;
    for (const QJsonValue& e : entries) {
        const QJsonObject o = e.toObject();
        const QString path = o["SourceFile"].toString();
        const std::string name = QFileInfo(path).fileName().toStdString();
        QByteArray data = formattest::readFile(path);
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        JpegFileStruct jpeg(&dev, 0);
        if (errorOf([&] { jpeg.SaveMarkers(true, true); }) != "(no error)")
            continue;  // the 12-bit file: libjpeg reads no header of that precision
        const MyJpegSourceMgr& m = *jpeg.Source();
        EXPECT_EQ(m.exif, bytesOf(o["EXIF"])) << name;
        EXPECT_EQ(m.xmp, bytesOf(o["XMP"])) << name;
        QByteArray profile;
        // The chunks are joined in table order, which is the order of their sequence numbers and
        // not necessarily that of the file.
        for (const QByteArray& chunk : m.iccChunks)
            profile += chunk;
        EXPECT_EQ(profile, bytesOf(o["ICC_Profile"])) << name;
        // exiftool gives the MD5 of the IPTC block as hex text, which is why our hashes are
        // brought into the same form instead of comparing the data itself.
        const QByteArray digest = o["CurrentIPTCDigest"].toString().toLatin1();
        if (!digest.isEmpty()) {
            // the kept block is padded to an even size; the digest covers the data alone
            const QByteArray a = QCryptographicHash::hash(m.iptc, QCryptographicHash::Md5).toHex();
            const QByteArray b = QCryptographicHash::hash(m.iptc.chopped(1), QCryptographicHash::Md5).toHex();
            EXPECT_TRUE(a == digest || b == digest) << name;
            ++iptc;
        } else {
            EXPECT_TRUE(m.iptc.isEmpty()) << name;
        }
        // exiftool drops a comment's terminating zero; the stream keeps every byte
        QString ours = m.comments.join("");
        while (ours.endsWith(QChar(0)))
            ours.chop(1);
        EXPECT_EQ(ours, o["Comment"].toString()) << name;
        // Each adds 1 for a file that holds this kind of metadata. The floors below make sure that
        // the equalities were not just empty against empty.
        exif += !m.exif.isEmpty();
        xmp += !m.xmp.isEmpty();
        icc += !profile.isEmpty();
        comments += !m.comments.isEmpty();
    }
    EXPECT_GE(exif, 10);
    EXPECT_GE(xmp, 3);
    EXPECT_GE(icc, 5);
    EXPECT_GE(iptc, 2);
    EXPECT_GE(comments, 2);
}

namespace {

// Builds one marker segment: 0xFF, the code, a big-endian length and the payload.
QByteArray marker(int code, const QByteArray& payload)
{
    QByteArray m;
    m.append(char(0xFF)).append(char(code));
    // The length field counts its own two bytes but not the marker code, so a payload of 3 bytes
    // is written as 00 05. With 16 bits for it, a payload can have at most 65533 bytes.
    const int n = payload.size() + 2;
    m.append(char(n >> 8)).append(char(n));
    return m + payload;
}

// The explicit 12 takes in the zero that ends the 11-letter identifier. Sequence numbers start at
// 1.
QByteArray iccChunk(int sequence, int count, const QByteArray& bytes)
{
    return marker(0xE2, QByteArray("ICC_PROFILE", 12) + char(sequence) + char(count) + bytes);
}

// Builds the identifier and one resource. The head before the data is 26 bytes: 14 for the
// identifier with its zero, 4 for 8BIM, 2 for the resource number, 2 for the empty name and 4 for
// the size. Data is not padded here, so a caller that appends another resource must pass an even
// size or add the pad byte.
QByteArray photoshop(quint16 resource, const QByteArray& data)
{
    QByteArray p("Photoshop 3.0", 14);
    p += "8BIM";
    p.append(char(resource >> 8)).append(char(resource));
    p.append(char(0)).append(char(0));  // an empty name, padded
    const int n = data.size();
    p.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return p + data;
}

// The markers put right behind the start-of-image marker of a small file.
MyJpegSourceMgr* readWith(const QByteArray& markers, QByteArray& storage, QBuffer& dev,
                          std::unique_ptr<JpegFileStruct>& jpeg)
{
    // The device points at storage and the stream at the device, so all three belong to the
    // caller, who has to keep them alive as long as the returned source manager is used.
    storage = formattest::readFile(formattest::testdata("jpeg/made/greyscale.jpg"));
    // Bytes 0 and 1 are the start-of-image marker FF D8, which must stay first.
    storage.insert(2, markers);
    // QBuffer does not accept a new array while it is open, so this comes before open.
    dev.setBuffer(&storage);
    dev.open(QIODevice::ReadOnly);
    jpeg = std::make_unique<JpegFileStruct>(&dev, 0);
    EXPECT_EQ(errorOf([&] { jpeg->SaveMarkers(true, true); }), "(no error)");
    return jpeg->Source();
}

}  // namespace

TEST(JpegStream, MarkerReadersKeepWhatTheirMarkersHold)
{
    // One crafted run of markers and what the source manager must hold after reading it. The name
    // goes into the failure trace.
    struct Case
    {
        const char* name;
        QByteArray markers;
        std::function<void(const MyJpegSourceMgr&)> check;
    };
    // A big-endian TIFF header: MM, the number 42 and the offset 8 of the first directory. The
    // length is given because the text holds zeros, at which a plain literal would end.
    const QByteArray exifBody = QByteArray("MM\0\x2a\0\0\0\x08", 8);
    // 28 characters and the closing zero, which is part of the identifier.
    const QByteArray xmpId("http://ns.adobe.com/xap/1.0/", 29);
    // The cuts in the Photoshop cases rest on the 26-byte head. mid(14) drops the identifier so
    // that a resource can follow another in one marker, left(26 + n) keeps n bytes of the data
    // while the size field still declares all of it, and left(22) drops the size so that another
    // can be put in: 4096 declared with 4 bytes present must give just those 4.
    const Case cases[] = {
        {"ICC chunk 2 of 3 first sizes the table; later counts, bad numbers and repeats change nothing",
         iccChunk(2, 3, "BB") + iccChunk(1, 5, "A") + iccChunk(0, 3, "X") + iccChunk(4, 3, "Y") + iccChunk(2, 3, "b"),
         [](const MyJpegSourceMgr& m) {
             // Chunk 2 of 3 comes first and makes three places. Chunk 1 goes into place 0 though
             // it claims a count of 5, numbers 0 and 4 fall outside 1 to 3 and are dropped, the
             // second chunk 2 does not replace BB, and place 2 stays empty as chunk 3 never comes.
             ASSERT_EQ(m.iccChunks.size(), 3u);
             EXPECT_EQ(m.iccChunks[0], "A");
             EXPECT_EQ(m.iccChunks[1], "BB");
             EXPECT_TRUE(m.iccChunks[2].isEmpty());
         }},
        {"APP1 of 5 bytes is skipped; EXIF takes anything after its identifier",
         marker(0xE1, "Exif\0") + marker(0xE1, QByteArray("Exif\x12\x34", 6) + exifBody),
         [&](const MyJpegSourceMgr& m) { EXPECT_EQ(m.exif, exifBody); }},
        {"a later EXIF replaces an earlier one, XMP needs its whole identifier",
         marker(0xE1, QByteArray("Exif\0\0", 6) + "first") + marker(0xE1, QByteArray("Exif\0\0", 6) + "second")
             + marker(0xE1, QByteArray("http://ns.adobe.com/xmp/extension/", 35) + QByteArray(40, 'e'))
             + marker(0xE1, xmpId + "<x:xmpmeta/>"),
         [](const MyJpegSourceMgr& m) {
             EXPECT_EQ(m.exif, "second");
             // The packet is kept without its identifier, and the 40 bytes of the extension marker
             // before it are not mixed in.
             EXPECT_EQ(m.xmp, "<x:xmpmeta/>");
         }},
        {"a marker without an IPTC resource keeps none", marker(0xED, photoshop(0x0425, QByteArray(16, 'd'))),
         [](const MyJpegSourceMgr& m) { EXPECT_TRUE(m.iptc.isEmpty()); }},
        // Photoshop writes the IPTC digest and other resources beside the IPTC one, in any order.
        {"the IPTC resource is found behind other resources",
         marker(0xED, photoshop(0x0425, QByteArray(16, 'd')) + photoshop(0x0404, QByteArray("\x1c\x02\x05\0\x01z", 6)).mid(14)),
         [](const MyJpegSourceMgr& m) { EXPECT_EQ(m.iptc, QByteArray("\x1c\x02\x05\0\x01z", 6)); }},
        // A resource larger than a marker goes on in the next markers behind the identifier alone,
        // as exiftool and Photoshop split it; a marker of resources of its own ends the run.
        {"an IPTC resource split over four markers is joined, up to its size",
         marker(0xED, photoshop(0x0404, QByteArray(60, 'a')).left(26 + 8)) +
             marker(0xED, QByteArray("Photoshop 3.0", 14) + QByteArray(17, 'b')) +
             marker(0xED, QByteArray("Photoshop 3.0", 14) + QByteArray(19, 'c')) +
             marker(0xED, QByteArray("Photoshop 3.0", 14) + QByteArray(20, 'e')),
         [](const MyJpegSourceMgr& m) {
             // 60 bytes are declared. 8 + 17 + 19 make 44, so 16 of the last marker's 20 bytes
             // complete the resource and 4 are left out. The odd pieces also show that no padding
             // is put in between them.
             EXPECT_EQ(m.iptc, QByteArray(8, 'a') + QByteArray(17, 'b') + QByteArray(19, 'c') + QByteArray(16, 'e'));
         }},
        {"a marker of its own resources is no continuation",
         marker(0xED, photoshop(0x0404, QByteArray(20, 'a')).left(26 + 5)) +
             marker(0xED, photoshop(0x0425, QByteArray(16, 'd'))),
         [](const MyJpegSourceMgr& m) { EXPECT_EQ(m.iptc, QByteArray(5, 'a')); }},
        {"IPTC is padded to even and cut to the marker",
         marker(0xED, photoshop(0x0404, QByteArray("\x1c\x02\x05\0\x03" "abc", 8) + "X"))
             + marker(0xED, photoshop(0x0404, "").left(22).append(QByteArray("\0\0\x10\0", 4)) + "tail"),
         [](const MyJpegSourceMgr& m) { EXPECT_EQ(m.iptc, QByteArray("tail")); }},
        {"comments in file order, empty ones too", marker(0xFE, "one") + marker(0xFE, "") + marker(0xFE, QByteArray("t\0o", 3)),
         [](const MyJpegSourceMgr& m) {
             ASSERT_EQ(m.comments.size(), 3);
             EXPECT_EQ(m.comments[0], "one");
             EXPECT_EQ(m.comments[1], "");
             // The length is given so that the zero in the middle and the letter behind it count
             // in the comparison.
             EXPECT_EQ(m.comments[2], QString::fromLatin1("t\0o", 3));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray storage;
        QBuffer dev;
        // Declared last and so destroyed first, while the device and the bytes it reads from still
        // exist.
        std::unique_ptr<JpegFileStruct> jpeg;
        MyJpegSourceMgr* m = readWith(c.markers, storage, dev, jpeg);
        ASSERT_TRUE(m);
        c.check(*m);
        // the markers did not disturb the image
        PixelPlane plane;
        EXPECT_EQ(errorOf([&] { jpeg->DecodeImage(plane, 1, false, 1, nullptr); }), "(no error)");
        // 96 is the width of the picture the markers were put into.
        EXPECT_EQ(plane.width(), 96);
    }
}

TEST(JpegStream, DataInsideAnotherStreamAndThePositionAfterIt)
{
    const QByteArray jpeg = formattest::readFile(formattest::testdata("jpeg/made/baseline-444-q95.jpg"));
    // The 9000 bytes behind the picture are more than two read blocks, so reading ahead past its
    // end is certain to find data and the position has to be set back.
    QByteArray data = QByteArray(1000, 'p') + jpeg + QByteArray(9000, 't');
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite outer(&dev, BaseReadWrite::LittleEndianMark);
    PixelPlane inner;
    {
        // The stream starts at offset 1000 of the outer one and counts positions from there: its
        // end is at jpeg.size(), which is 1000 + jpeg.size() outside. The inner scope ends its
        // life before the outer position is checked.
        JpegFileStruct j(&outer, 1000);
        ASSERT_EQ(j.SaveMarkers(true, false), 1);
        j.DecodeImage(inner, 1, false, 1, nullptr);
        EXPECT_EQ(j.GetPos(), jpeg.size());
    }
    // libjpeg read 4096-byte blocks, yet the stream stands right behind the data it used
    EXPECT_EQ(outer.GetPos(), 1000 + jpeg.size());
    const Decode direct = decodeBytes(jpeg);
    EXPECT_TRUE(samplesOf(inner) == samplesOf(direct.plane));
}

TEST(JpegStream, CancelStopsAfterTheCurrentRow)
{
    const QString path = formattest::testdata("jpeg/libjpeg-turbo/testorig.jpg");
    QByteArray data = formattest::readFile(path);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    // Cancels from inside the decode, in its 70th step, so the point of the stop does not depend
    // on timing.
    struct CancelAfter : ProgressData
    {
        int left;
        explicit CancelAfter(int n) : left(n) {}
        void step() override
        {
            ProgressData::step();
            if (--left == 0)
                Cancel();
        }
    } progress(70);
    // Declared outside the guarded call, so the rows decoded before the cancel can still be read
    // afterwards.
    PixelPlane plane;
    JpegFileStruct jpeg(&dev, 0);
    jpeg.SaveMarkers(true, true);
    EXPECT_EQ(errorOf([&] { jpeg.DecodeImage(plane, 1, false, 1, &progress); }), "Canceled by user");
    const Djpeg oracle = djpeg(path, 1);
    ASSERT_TRUE(oracle.ok);
    const QByteArray got = samplesOf(plane);
    const int row = oracle.width * 3;
    // the 70 rows stepped and the one being checked when the cancel came are in the plane
    EXPECT_TRUE(got.left(71 * row) == oracle.samples.left(71 * row));
    // Rows count from 0: the 71 rows compared above are 0 to 70, and row 72 must still be zero.
    // Row 71 is left unchecked.
    EXPECT_TRUE(got.mid(72 * row, row) == QByteArray(row, 0));
}

TEST(JpegStream, DeclaredSizesTheDataCannotHoldAreRefused)
{
    // A baseline, an arithmetic and a progressive file, so the guard is tested for each kind of
    // coding.
    for (const char* file : {"jpeg/made/baseline-420-q90.jpg", "jpeg/made/arithmetic.jpg", "jpeg/made/progressive.jpg"}) {
        QByteArray bytes = formattest::readFile(formattest::testdata(file));
        // the frame header's height and width fields, 65535 x 65535
        int sof = -1;
        // Frame headers use the codes 0xC0 to 0xCF, but 0xC4 and 0xCC in that range define Huffman
        // tables and arithmetic conditioning and have to be passed over. The search starts behind
        // the start-of-image marker.
        for (int i = 2; i + 1 < bytes.size(); ++i)
            if (quint8(bytes[i]) == 0xFF && (quint8(bytes[i + 1]) & 0xF0) == 0xC0 && quint8(bytes[i + 1]) != 0xC4
                && quint8(bytes[i + 1]) != 0xCC) {
                sof = i;
                break;
            }
        ASSERT_GT(sof, 0) << file;
        // Counted from the marker's 0xFF, the code, the length and the precision fill bytes 1 to
        // 4, so the height is at 5 and 6 and the width at 7 and 8. Odd offsets are the high bytes:
        // 0xFFDC is 65500.
        for (int k = 5; k <= 8; ++k)
            bytes[sof + k] = char(k % 2 ? 0xFF : 0xDC);  // 65500, libjpeg's largest side
        // libjpeg's own limit lets this size through, so the refusal has to come from somewhere
        // else. Three channels of it would take about 12.9 billion bytes.
        EXPECT_EQ(decodeBytes(bytes).error, "Damaged file!") << file;
    }
}

TEST(JpegStream, CompressorWrappersWriteWhatDjpegReads)
{
    const int w = 97, h = 61;
    QByteArray rgb(w * h * 3, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red reaches 192 and green 240, so neither overflows a byte. Blue runs from 128 to
            // 191 and then jumps back, which gives the picture diagonal edges.
            char* p = rgb.data() + (y * w + x) * 3;
            p[0] = char(x * 2);
            p[1] = char(y * 4);
            p[2] = char(128 + ((x + y) & 63));
        }
    // Takes the device as a parameter so that the same calls run once into memory and once into a
    // device that fails.
    auto compress = [&](QIODevice* device) {
        JpegFileStruct jpeg(device);
        jpeg_compress_struct* c = jpeg.Compressor();
        c->image_width = w;
        c->image_height = h;
        c->input_components = 3;
        c->in_color_space = JCS_RGB;
        // The size and colour space must be set before this, as libjpeg chooses its defaults by
        // the input colour space. The quality comes after it, because the defaults set
        // quantisation tables of their own.
        jpeg.SetDefaults();
        jpeg.SetQuality(95);
        jpeg.StartCompress(true);
        for (int y = 0; y < h; ++y) {
            // The rows lie packed in rgb, 97 * 3 = 291 bytes apart. All 61 must be written before
            // FinishCompress, which in libjpeg fails when rows are missing.
            JSAMPROW row = reinterpret_cast<JSAMPROW>(rgb.data() + y * w * 3);
            jpeg.WriteScanlines(&row, 1);
        }
        jpeg.FinishCompress();
    };
    QByteArray out;
    QBuffer dev(&out);
    dev.open(QIODevice::WriteOnly);
    compress(&dev);
    const QString path = QDir::temp().filePath("orvex-jpeg-wrapper-test.jpg");
    {
        // The block closes the file, and so flushes it, before djpeg reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(out);
    }
    const Djpeg back = djpeg(path, 1);
    QFile::remove(path);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.samples.size(), rgb.size());
    int worst = 0;
    for (int i = 0; i < rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(quint8(rgb[i])) - int(quint8(back.samples[i]))));
    EXPECT_LE(worst, 12);  // quality 95 with full-resolution chroma
    // the first component is sampled 1 x 1: no chroma halving
    const int sof = out.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    // Behind the marker come the length, precision, height, width and component count, then the
    // first component's number at 10 and its sampling factors at 11, one in each half of the byte:
    // 0x11 is 1 across and 1 down.
    EXPECT_EQ(quint8(out[sof + 11]), 0x11);

    // a device that takes no more: the write error reaches the caller
    QByteArray small;
    // Reports failure for every write, so the error has to travel from the device through libjpeg
    // to the caller.
    struct Full : QBuffer
    {
        using QBuffer::QBuffer;
        qint64 writeData(const char*, qint64) override { return -1; }
    } full(&small);
    full.open(QIODevice::WriteOnly);
    EXPECT_EQ(errorOf([&] { compress(&full); }), "Write error!");
}

TEST(JpegStream, TheTagCatalogueSizesTheExifThumbnailByItsJpegHeader)
{
    ASSERT_TRUE(formattest::haveTool("exiftool") && formattest::haveTool("djpeg"))
        << "exiftool and djpeg are test oracles: run scripts/install-deps";
    const QString path = formattest::testdata("jpeg/made/metadata-exif-gps-iptc-xmp-thumb.jpg");
    // The oracle: where exiftool finds the thumbnail in the file, and the size djpeg decodes it to.
    const formattest::ToolRun where =
        formattest::runTool("exiftool", {"-s3", "-n", "-ThumbnailOffset", "-ThumbnailLength", path});
    // The two values come on separate lines; simplified turns the line break into one space. If
    // either tag is missing there are not two fields and the test stops.
    const QList<QByteArray> fields = where.out.simplified().split(' ');
    ASSERT_EQ(fields.size(), 2) << where.out.toStdString();
    const int offset = fields[0].toInt(), length = fields[1].toInt();
    const QByteArray file = formattest::readFile(path);
    // Only the thumbnail's own bytes go to djpeg, so the size it reports cannot be that of the
    // main picture.
    const formattest::ToolRun decoded = formattest::runTool("djpeg", {"-pnm"}, file.mid(offset, length));
    int width = 0, height = 0, channels = 0;
    QByteArray samples;
    ASSERT_TRUE(formattest::parsePnm(decoded.out, width, height, channels, samples));

    // The TIFF body of the APP1 "Exif" marker: the directories' offsets count from its header.
    const int body = file.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    ASSERT_GT(body, 6);
    QByteArray tiff = file.mid(body);
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct tags(&buffer, BaseReadWrite::LittleEndianMark);
    Orvex::Document::ContainerNode::ptr_t root = Orvex::Document::ContainerNode::Create("");
    tags.ReadDirectory(root);
    // The header reader is handed in as a function: the catalogue finds where the image lies, and
    // this tells its width and height.
    const std::vector<EmbeddedImage> images = tags.ListEmbeddedImages(root, &JpegFileStruct::HeaderSize);
    const auto thumb = std::find_if(images.begin(), images.end(),
                                    [](const EmbeddedImage& r) { return r.path == "/TMP/IFD1"; });
    ASSERT_NE(thumb, images.end());
    EXPECT_EQ(thumb->width, width);
    EXPECT_EQ(thumb->height, height);
    // exiftool counts from the start of the file, the catalogue from the TIFF header. With the
    // header at byte 12, a thumbnail at 3000 in the file is at 2988 here.
    EXPECT_EQ(thumb->offset, qint64(offset - body));
    // 6 is the TIFF compression value that EXIF uses for a JPEG thumbnail.
    EXPECT_EQ(thumb->compression, 6);
    EXPECT_TRUE(tags.ListImageSizes(root, thumb->kind, &JpegFileStruct::HeaderSize).contains(QSize(width, height)));
}
