// The PDF format: saves checked by qpdf, rendered back by poppler's pdftoppm at the page's
// resolution and measured by pdfinfo; the file's structure (offsets, order of keys and objects,
// escapes, information), the Flate device against zlib's inflate, the images poppler's pdfimages
// takes out of our pages, and refusals, also of PDF files qpdf rewrote or that were made by hand.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/pdf/FileFormatPDF.h"
#include "formats/pdf/detail/FlateEncode.h"
#include "formats/pdf/detail/PdfObject.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zlib.h>

#include <cmath>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Small synthetic planes are saved as PDF and the results checked with outside programs, with
// zlib, or byte by byte. pattern makes the planes and withResolution the metadata.
// saveThroughManager takes the route with conversion and writes a file, while savedBytes calls the
// format directly and returns the bytes, so the writer meets the plane unconverted. bytesOf and
// tGetData supply the expected samples. Further tests cover the resolution rules, the Flate
// device, refused input and the limit on offsets.
formattest::Environment* const g_env = formattest::Environment::Install();

// A plane of the given channels whose samples vary along both axes.
PixelPlane pattern(unsigned mask, ChannelType type, int w, int h)
{
    PixelPlane plane(mask, type, ISize(w, h));
    const PixelFormat format(mask, type);
    const int k = format.count();
    std::vector<quint16> wide(size_t(w) * size_t(h) * size_t(k));
    // Both arrays are filled whatever the type, and the one that matches is handed over at the
    // end.
    std::vector<quint8> narrow(wide.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < k; ++c) {
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * size_t(k) + size_t(c);
                // The first term spreads a row over 0..255, and the others shift it per channel
                // and per row. With w = 37, the pixel x = 36, y = 0 gives 255 in channel 0 and
                // (255 + 85) % 256 = 84 in channel 1. The max keeps a plane one pixel wide from
                // dividing by zero.
                const int v = (x * 255 / std::max(w - 1, 1) + c * 85 + y * 7) % 256;
                narrow[i] = quint8(v);
                // Multiplying by 257 repeats the byte, so 100 becomes 0x6464. Adding x & 3 makes
                // the two bytes differ in most columns (0x6465 at x = 1), which lets swapped bytes
                // or a detour through 8 bits show. Close to 65535 the sum wraps, which does no
                // harm because the plane itself is the reference.
                wide[i] = quint16(v * 257 + (x & 3));
            }
    // The cast gives both branches the common type void*. The format argument tells tSetData how
    // to read the buffer.
    tSetData(plane, plane.rect(), type == ChannelU16 ? static_cast<void*>(wide.data()) : narrow.data(), 0, format);
    return plane;
}

MetaData::ptr_t withResolution(double x, int unit)
{
    MetaData::ptr_t m(new MetaData());
    // The section is edited through a reference into the metadata, so the values set here are part
    // of what is returned. Both axes get the same number, so pixels are square in these tests.
    MetaDataSection::ptr_t& std = m->GetSectionForEdit("/STD");
    std->SetValue("XResolution", x);
    std->SetValue("YResolution", x);
    std->SetValue("ResolutionUnit", unit);
    return m;
}

// Saved through a manager as the editor saves (conversion for the format included).
bool saveThroughManager(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& metadata,
                        QString* error = nullptr)
{
    FileFormatManager manager(FileFormatManager::Switches::All());
    // PrepareSave can return no options. Nothing is written then, and *error keeps the caller's
    // value.
    SaveOptionsPtr options = manager.PrepareSave(path, plane, metadata, QString());
    if (!options)
        return false;
    const bool ok = manager.Save(options, nullptr);
    if (error)
        *error = manager.GetLastError();
    return ok;
}

QByteArray bytesOf(const PixelPlane& plane, unsigned colour)
{
    // The format asks for 8 bits whatever the plane holds, so 16-bit samples come out reduced. The
    // colour mask picks the channels: 0x1C gives three bytes per pixel and 0x2000 the transparency
    // alone.
    const PixelFormat format(colour, ChannelU8);
    QByteArray out(plane.width() * plane.height() * format.count(), 0);
    tGetData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

// The first of the oracle programs that is not installed, empty when all are.
std::string missingTool(std::initializer_list<const char*> tools)
{
    // The name is returned instead of a bool so that a failed comparison with "" prints which
    // program is missing.
    for (const char* tool : tools)
        if (!formattest::haveTool(tool))
            return tool;
    return {};
}

TEST(PdfFormat, SavedPagesPassQpdfAndRenderBackAtTheirResolution)
{
    ASSERT_EQ(missingTool({"qpdf", "pdftoppm", "pdfinfo"}), "") << "(scripts/install-deps)";
    const struct
    {
        const char* what;
        unsigned mask;
        ChannelType type;
        double resolution;  // of the metadata, 0 for none
        int unit;
        // A page measures pixels * 72 / dpi points. At 300 per inch, 37 x 23 pixels make 8.88 x
        // 5.52 points, above the 3-point minimum that the last case runs into.
        double dpi;  // the page's
        bool grey;
    } cases[] = {
        {"RGB at 300 per inch", 0x1Cu, ChannelU8, 300, 2, 300, false},
        {"RGB without a resolution", 0x1Cu, ChannelU8, 0, 2, 72, false},
        {"RGB at 118.11 per centimetre", 0x1Cu, ChannelU8, 118.11, 3, 118.11 * 2.54, false},
        {"RGB with transparency", 0x201Cu, ChannelU8, 150, 2, 150, false},
        {"RGB of 16 bits", 0x1Cu, ChannelU16, 96, 2, 96, false},
        {"grey", 0x2u, ChannelU8, 200, 2, 200, true},
        {"grey with transparency", 0x2002u, ChannelU8, 200, 2, 200, true},
        // 23 pixels at 10^6 per inch: a page of 0.0017 points. The shorter side gets the
        // smallest page PDF allows, 3 points, at 23 * 72 / 3 = 552 per inch.
        {"RGB at a resolution no page is that small for", 0x1Cu, ChannelU8, 1e6, 2, 552, false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelPlane plane = pattern(c.mask, c.type, 37, 23);
        const QString path = dir.filePath("page.pdf");
        // The cases share one path. Removing the file keeps a save that writes nothing from
        // passing with the page of the case before.
        QFile::remove(path);
        QString error;
        ASSERT_TRUE(saveThroughManager(path, plane, c.resolution > 0 ? withResolution(c.resolution, c.unit) : MetaData::ptr_t(new MetaData()), &error))
            << error.toStdString();
        // qpdf exits with 3 for mere warnings, so 0 asks for a file with neither errors nor
        // warnings.
        const formattest::ToolRun check = formattest::runTool("qpdf", {"--check", path});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();

        const formattest::ToolRun info = formattest::runTool("pdfinfo", {path});
        const QRegularExpressionMatch size =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(QString::fromLatin1(info.out));
        ASSERT_TRUE(size.hasMatch()) << info.out.toStdString();
        // The tolerance is needed because the page sizes are written with few decimals and pdfinfo
        // rounds them again.
        EXPECT_NEAR(size.captured(1).toDouble(), 37 * 72 / c.dpi, 0.01);
        EXPECT_NEAR(size.captured(2).toDouble(), 23 * 72 / c.dpi, 0.01);

        const QString out = dir.filePath("render");
        // At the page's own resolution one sample falls on one rendered pixel, so the output can
        // be compared without resampling. -singlefile keeps the page number out of the file name,
        // which is read back below.
        QStringList args{"-r", QString::number(c.dpi, 'f', 4), "-singlefile"};
        // -gray makes pdftoppm write a .pgm with one channel instead of a .ppm with three, and the
        // name read below follows the same flag.
        if (c.grey)
            args << "-gray";
        const formattest::ToolRun render = formattest::runTool("pdftoppm", args << path << out);
        ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
        int w = 0, h = 0, channels = 0;
        QByteArray samples;
        ASSERT_TRUE(formattest::parsePnm(formattest::readFile(out + (c.grey ? ".pgm" : ".ppm")), w, h, channels, samples));
        ASSERT_EQ(w, 37);
        ASSERT_EQ(h, 23);
        // Transparency is not kept: the save composites over white first.
        QByteArray expected = bytesOf(plane, c.grey ? 0x2u : 0x1Cu);
        if (c.mask & 0x2000u) {
            const QByteArray alpha = bytesOf(plane, 0x2000u);
            const int k = c.grey ? 1 : 3;
            for (int i = 0; i < expected.size(); ++i) {
                // i / k is the pixel that sample i belongs to, so the three colours of a pixel
                // share one alpha. The casts matter because a plain char can be negative.
                const int a = quint8(alpha[i / k]), v = quint8(expected[i]);
                // Adding 127 rounds the division to the nearest value. For v = 100 and a = 128 the
                // sum is 12800 + 32385 + 127 = 45312, and dividing by 255 gives 177.
                expected[i] = char((v * a + 255 * (255 - a) + 127) / 255);
            }
        }
        ASSERT_EQ(samples.size(), expected.size());
        int worst = 0;
        for (int i = 0; i < samples.size(); ++i)
            worst = std::max(worst, std::abs(int(quint8(samples[i])) - int(quint8(expected[i]))));
        // One step of difference is allowed for rounding in the compositing, in the reduction from
        // 16 bits and in the renderer.
        EXPECT_LE(worst, 1);
    }
}

// The file as the writer lays it out, for a 100 x 50 RGB image.
QByteArray savedBytes(const PixelPlane& plane, const MetaData::ptr_t& metadata, QString* error = nullptr)
{
    // No manager is involved, so nothing is converted or composited beforehand. This is how CMYK
    // planes, planes with transparency and planes of an unsupported model reach the writer as they
    // are.
    FileFormatPDF format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, plane.size(), 0, 0, QString());
    options->plane = plane;
    options->metadata = metadata;
    QByteArray bytes;
    QBuffer dev(&bytes);
    dev.open(QIODevice::WriteOnly);
    options->device = &dev;
    const bool ok = format.Save(options, nullptr);
    if (error)
        *error = format.GetLastError();
    // A failed save may already have put bytes in the buffer. They are dropped, so an empty result
    // stands for failure.
    return ok ? bytes : QByteArray();
}

TEST(PdfFormat, OffsetsOrderAndEntriesAreAsTheTableSays)
{
    MetaData::ptr_t metadata = withResolution(300, 2);
    MetaDataSection::ptr_t& std = metadata->GetSectionForEdit("/STD");
    std->SetValue("Title", QString::fromUtf8("Pic (1) \\ \xC3\xA9"));
    std->SetValue("Author", QStringLiteral("Ann"));
    std->SetValue("CreationDate", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    const QByteArray pdf = savedBytes(pattern(0x1Cu, ChannelU8, 100, 50), metadata);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdf.startsWith("%PDF-1.7\n%"));
    EXPECT_TRUE(pdf.endsWith("%%EOF\n"));
    // startxref names the table; every entry names its "N 0 obj" line.
    const int sx = pdf.lastIndexOf("startxref\n");
    // "startxref\n" is ten characters long, and the number after it is the offset of the table
    // from the start of the file.
    const int xref = pdf.mid(sx + 10).split('\n').first().toInt();
    EXPECT_EQ(pdf.mid(xref, 5), "xref\n");
    // The table runs from object 0 to object 7, eight entries. "xref\n" takes five bytes and this
    // line four, so entry 0 starts at xref + 9.
    EXPECT_EQ(pdf.mid(xref + 5, 4), "0 8\n");
    for (int n = 1; n < 8; ++n) {
        // An entry is exactly 20 bytes: ten digits of offset, a space, five digits of generation,
        // a space, the letter, and a two-character line end. Entry n can therefore be found by
        // multiplication.
        const QByteArray entry = pdf.mid(xref + 9 + 20 * n, 20);
        EXPECT_TRUE(entry.endsWith(" 00000 n \n")) << n;
        EXPECT_EQ(pdf.mid(entry.left(10).toInt(), 8), QByteArray::number(n) + " 0 obj\n") << n;
    }
    EXPECT_EQ(pdf.mid(xref + 9, 20), "0000000000 65535 f \n");
    // Objects in the order 1, 3, 4, 5, 6, 7, 2.
    int last = -1;
    for (int n : {1, 3, 4, 5, 6, 7, 2}) {
        // The line feed in front ties the match to the start of a line, so the number cannot be
        // the tail of a longer one. An object that is not found gives -1, which is never greater
        // than last and so fails.
        const int at = pdf.indexOf("\n" + QByteArray::number(n) + " 0 obj\n");
        EXPECT_GT(at, last) << n;
        last = at;
    }
    // Starting at head, each key is searched for from the place of the one before. The space after
    // the name keeps /Type from matching a longer key. PDF gives dictionary keys no order, so the
    // alphabetical one is this writer's own layout.
    const auto order = [&](const QByteArray& head, const QList<QByteArray>& keys) {
        const int from = pdf.indexOf(head);
        int at = from;
        for (const QByteArray& k : keys) {
            const int next = pdf.indexOf("/" + k + " ", at);
            EXPECT_GT(next, at) << k.toStdString();
            at = next;
        }
    };
    order("3 0 obj", {"Contents", "MediaBox", "Parent", "Resources", "Type"});
    order("5 0 obj", {"BitsPerComponent", "ColorSpace", "Filter", "Height", "Length", "Subtype", "Type", "Width"});
    order("trailer", {"Info", "Root", "Size"});
    order("7 0 obj", {"Author", "CreationDate", "Title"});
    // 100 pixels at 300 per inch are nominally 24 points, and the page is written as 23.9999. The
    // image matrix checked below has to carry the same two numbers for the image to fill the page.
    EXPECT_TRUE(pdf.contains("/MediaBox [ 0 0 23.9999 11.9999 ]"));
    // The count covers the drawing commands from "q" to "Q": 2 + 30 + 12 + 1 = 45 bytes. The line
    // feed before endstream is not part of it, so any change to those commands changes this
    // number.
    EXPECT_TRUE(pdf.contains("/Length 45\n"));
    EXPECT_TRUE(pdf.contains("stream\nq\n   23.9999 0 0 11.9999 0 0 cm\n   /Img1 Do\nQ\nendstream"));
    EXPECT_TRUE(pdf.contains("/CreationDate (D:20240506070809)"));
    // The title is UTF-16, high byte first, after the mark FE FF. Its 11 characters make 22 bytes,
    // and with 2 for the mark, 3 backslashes and 2 parentheses the total is 29. The length is
    // passed because the text holds zero bytes, and the literal is split before the 1 because
    // "\01" would be read as one octal escape.
    EXPECT_TRUE(pdf.contains(QByteArray("(\xFE\xFF\0P\0i\0c\0 \0\\(\0" "1\0\\)\0 \0\\\\\0 \0\xE9)", 29)));
    EXPECT_TRUE(pdf.contains("/Resources \n   <<\n      /XObject \n      <<\n         /Img1 5 0 R\n      >>\n   >>"));
    // /Size is the highest object number plus one and must agree with the count in the table.
    EXPECT_TRUE(pdf.contains("/Size 8\n>>\nstartxref"));
}

TEST(PdfFormat, TheImageStreamInflatesToTheSamples)
{
    const PixelPlane plane = pattern(0x1Cu, ChannelU16, 9, 4);
    const QByteArray pdf = savedBytes(plane, MetaData::ptr_t());
    ASSERT_FALSE(pdf.isEmpty());
    // No metadata means no information dictionary, so the trailer must not refer to one.
    EXPECT_FALSE(pdf.contains("/Info"));
    EXPECT_TRUE(pdf.contains("/BitsPerComponent 16"));
    // The length of the image stream stands in an object of its own, number 6, as a plain number
    // on the line after the nine characters searched for.
    const int lengthAt = pdf.indexOf("\n6 0 obj\n") + 9;
    const int length = pdf.mid(lengthAt).split('\n').first().toInt();
    // The search starts at object 5 because the page's drawing commands come earlier in the file
    // and are a stream too.
    const int data = pdf.indexOf("stream\n", pdf.indexOf("5 0 obj")) + 7;
    EXPECT_EQ(pdf.mid(data + length, 10), "\nendstream");
    // The samples take 9 * 4 * 6 = 216 bytes. The extra byte leaves room for a surplus to show in
    // outLen.
    std::vector<quint8> out(9 * 4 * 6 + 1);
    uLongf outLen = uLongf(out.size());
    ASSERT_EQ(uncompress(out.data(), &outLen, reinterpret_cast<const Bytef*>(pdf.constData() + data), uLong(length)),
              Z_OK);
    ASSERT_EQ(outLen, 9u * 4 * 6);
    const PixelFormat format(0x1Cu, ChannelU16);
    std::vector<quint16> ref(9 * 4 * 3);
    tGetData(plane, plane.rect(), ref.data(), 0, format);
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_EQ(quint16(out[2 * i] << 8 | out[2 * i + 1]), ref[i]) << i;  // big endian
}

TEST(PdfFormat, ColourSpacesFollowThePlane)
{
    const struct
    {
        unsigned mask;
        const char* space;
        // Colour samples per pixel as they should stand in the stream: the third mask has four
        // channels with transparency, of which three remain.
        int samples;
    } cases[] = {{0x1E0u, "/ColorSpace /DeviceCMYK", 4}, {0x2u, "/ColorSpace /DeviceGray", 1}, {0x201Cu, "/ColorSpace /DeviceRGB", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        const PixelPlane plane = pattern(c.mask, ChannelU8, 5, 3);
        const QByteArray pdf = savedBytes(plane, MetaData::ptr_t());
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_TRUE(pdf.contains(c.space));
        EXPECT_TRUE(pdf.contains("/BitsPerComponent 8"));
        const int data = pdf.indexOf("stream\n", pdf.indexOf("5 0 obj")) + 7;
        const int length = pdf.mid(pdf.indexOf("\n6 0 obj\n") + 9).split('\n').first().toInt();
        // 64 bytes hold the largest case, CMYK with 5 * 3 * 4 = 60, and leave room for a surplus
        // to be noticed.
        std::vector<quint8> out(64);
        uLongf outLen = uLongf(out.size());
        ASSERT_EQ(uncompress(out.data(), &outLen, reinterpret_cast<const Bytef*>(pdf.constData() + data), uLong(length)),
                  Z_OK);
        EXPECT_EQ(int(outLen), 5 * 3 * c.samples) << "colour samples only, no transparency";
        // The samples as the plane holds them (CMYK as ink amounts, as DeviceCMYK reads them).
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data()), int(outLen)), bytesOf(plane, c.mask & 0x1FFEu));
    }
}

TEST(PdfFormat, RealsAreWrittenAsPlainDecimals)
{
    // PDF numbers have no exponent form, so 1e7 must be written out in full. The last case allows
    // no more than four decimals, since a fifth would show in 24.0000481. Trailing zeros and a
    // bare point are dropped, and a tiny value becomes 0.
    const struct
    {
        double v;
        const char* text;
    } cases[] = {{0.24, "0.24"}, {1, "1"}, {72.0 / 1e7, "0"}, {1e7, "10000000"}, {-2.5, "-2.5"}, {24.0000481, "24"}};
    for (const auto& c : cases)
        EXPECT_EQ(PDF::FormatReal(c.v), QByteArray(c.text)) << c.v;
}

TEST(FlateEncode, StreamsInflateToWhatWasWritten)
{
    QByteArray data;
    for (int i = 0; i < 20000; ++i)
        data += char((i * 31) ^ (i >> 5));
    // With 0 nothing is written, and the result must still be a valid stream of no bytes. Pieces
    // of 7 do not divide 20000: after 2857 of them one byte is left, so the last write is shorter.
    for (const int piece : {0, 1, 7, 5000, 20000}) {
        SCOPED_TRACE(piece);
        QByteArray compressed;
        QBuffer target(&compressed);
        target.open(QIODevice::WriteOnly);
        {
            // No call ends the stream here, so leaving this block has to do it: the destructor
            // writes what is pending before compressed is read. The target is declared outside and
            // outlives the encoder.
            Filters::FlateEncode flate(&target);
            // The test on piece comes first because a step of 0 would never move at forward.
            for (int at = 0; piece > 0 && at < data.size(); at += piece)
                ASSERT_EQ(flate.write(data.mid(at, piece)), data.mid(at, piece).size());
        }
        const QByteArray expected = piece > 0 ? data : QByteArray();
        // The spare bytes let a surplus show, and they give the empty case a buffer to point to.
        std::vector<char> out(size_t(expected.size()) + 16);
        uLongf outLen = uLongf(out.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                             reinterpret_cast<const Bytef*>(compressed.constData()), uLong(compressed.size())),
                  Z_OK);
        EXPECT_EQ(QByteArray(out.data(), int(outLen)), expected);
    }
}

TEST(PdfFormat, RefusalsSayWhy)
{
    FileFormatPDF format;
    QByteArray pdf("%PDF-1.4\n");
    QBuffer dev(&pdf);
    // The header alone is enough to be recognised. Recognition and loading are separate answers,
    // and the load of the same device is refused just below.
    EXPECT_TRUE(format.CheckFormat(&dev));
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t metadata;
    EXPECT_FALSE(format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr));
    EXPECT_EQ(format.GetLastError(), "Unsupported loading");
    QByteArray png("PNG\n");
    QBuffer other(&png);
    EXPECT_FALSE(format.CheckFormat(&other));
    EXPECT_EQ(format.GetLastError(), "Bad File Format");

    // A write that fails ends the save with its message.
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(4, 4), 0, 0, QString());
    options->plane = pattern(0x1Cu, ChannelU8, 4, 4);
    QByteArray none;
    QBuffer readOnly(&none);
    // Opened for reading only, the buffer refuses the first write, and the save must pass that
    // failure on.
    readOnly.open(QIODevice::ReadOnly);
    options->device = &readOnly;
    EXPECT_FALSE(format.Save(options, nullptr));
    EXPECT_EQ(format.GetLastError(), "Write error!");
    // A plane of a model PDF does not take here.
    QString error;
    // 0xE00 arrives here because savedBytes does no conversion. GetNearestChannels, tested below,
    // answers 0x201C for the same mask.
    EXPECT_TRUE(savedBytes(pattern(0xE00u, ChannelU8, 4, 4), MetaData::ptr_t(), &error).isEmpty());
    EXPECT_EQ(error, "Unsupported color space!");
}

TEST(PdfFormat, NearestAnswersAndPageResolution)
{
    FileFormatPDF f;
    // Grey and RGB answers carry the transparency bit although a page keeps none, whereas the CMYK
    // answer drops it: 0x21E0 becomes 0x1E0.
    EXPECT_EQ(f.GetNearestChannels(0x2u), 0x2002u);
    EXPECT_EQ(f.GetNearestChannels(0x21E0u), 0x1E0u);
    EXPECT_EQ(f.GetNearestChannels(0xE00u), 0x201Cu);
    EXPECT_EQ(f.GetNearestSampleType(-3), -1);
    EXPECT_EQ(f.GetNearestSampleType(-2), -2);
    EXPECT_EQ(f.GetNearestColorModel(4), 2);
    EXPECT_EQ(f.GetNearestColorModel(3), 3);
    // 118.11 per centimetre times 2.54 is 299.9994 per inch. The result is not rounded to 300,
    // which the tolerance of 1e-9 would reveal.
    EXPECT_NEAR(FileFormatPDF::PageResolution(withResolution(118.11, 3)), 299.9994, 1e-9);
    EXPECT_EQ(FileFormatPDF::PageResolution(MetaData::ptr_t()), 72.0);
    EXPECT_FALSE(f.CanLoad());
    EXPECT_TRUE(f.CanSave());
}

// TIFF and EXIF resolution units: 2 inch, 3 centimetre, 1 no absolute unit (the numbers are then
// only an aspect ratio, and the page takes the screen's resolution as without any).
TEST(PdfFormat, ThePageResolutionFollowsTheUnitOfTheDocument)
{
    // The fallback is asked for rather than written as a number, so this test follows if it
    // changes. The test above fixes it at 72.
    const double screen = FileFormatPDF::PageResolution(MetaData::ptr_t());
    const struct
    {
        double x;
        int unit;
        double expected;
    } cases[] = {
        {300, 2, 300},
        {118.11, 3, 118.11 * 2.54},
        {1, 1, screen},
        {300, 1, screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " in unit " << c.unit);
        EXPECT_NEAR(FileFormatPDF::PageResolution(withResolution(c.x, c.unit)), c.expected, 1e-9);
    }
}

// pdfinfo reads the information back as it was given: texts whose UTF-16 bytes hold the
// delimiters, the escape, carriage returns or surrogates, and the creation date.
TEST(PdfFormat, PdfinfoReadsTheInformationBack)
{
    ASSERT_TRUE(formattest::haveTool("pdfinfo")) << "pdfinfo (scripts/install-deps)";
    // The four characters given by code point are chosen for their UTF-16 bytes: 5C 0D is a
    // backslash and a carriage return, 0D 28 a carriage return and an opening parenthesis, 28 5C a
    // parenthesis and a backslash, 30 29 ends in a closing one. Escaping must therefore work on
    // bytes and not on characters.
    const QString texts[] = {
        QString::fromUtf8("(unbalanced"),
        QString::fromUtf8("a) b \\ c\\"),
        QString::fromUtf8("line\rreturn\nfeed\r\n"),
        QString::fromUtf8("\xE5\xB0\x8D \xE0\xB4\xA8 \xE2\xA1\x9C \xE3\x80\xA9"),  // U+5C0D, U+0D28, U+285C, U+3029
        QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"),                  // beyond the first plane
        QString(),
    };
    QTemporaryDir dir;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        MetaData::ptr_t metadata(new MetaData());
        MetaDataSection::ptr_t& std = metadata->GetSectionForEdit("/STD");
        std->SetValue("Title", text);
        // The leading A keeps the author from being empty, so the case of the empty text still has
        // an entry that must be found.
        std->SetValue("Author", QStringLiteral("A") + text);
        std->SetValue("CreationDate", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        const QString path = dir.filePath("info.pdf");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(savedBytes(pattern(0x1Cu, ChannelU8, 3, 2), metadata));
        // Closing flushes the file, which has to be complete on disk before another program opens
        // it.
        out.close();
        const formattest::ToolRun info = formattest::runTool("pdfinfo", {"-enc", "UTF-8", "-isodates", path});
        ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
        const QString shown = QString::fromUtf8(info.out);
        auto entry = [&](const char* key) {
            // An entry that is not listed gives an empty capture, the same as an entry with empty
            // text.
            const QRegularExpression line(QStringLiteral("^%1: *(.*)$").arg(QLatin1String(key)),
                                          QRegularExpression::MultilineOption);
            return line.match(shown).captured(1);
        };
        // pdfinfo prints each entry as it is, up to the first line feed of the text
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        // A carriage return does not end the comparison: for "line\rreturn\nfeed\r\n" the expected
        // text is "line\rreturn". A reader that met that byte unescaped would take it for a line
        // feed.
        EXPECT_EQ(entry("Title"), firstLine) << info.out.toStdString();
        EXPECT_EQ(entry("Author"), "A" + firstLine);
        EXPECT_TRUE(entry("CreationDate").startsWith("2024-05-06T07:08:09")) << info.out.toStdString();
    }
}

// The image of each saved page as poppler's pdfimages lists it and takes it out (read by tifffile)
// and as qpdf inflates it: the plane's colour samples, CMYK as the ink amounts the plane holds.
TEST(PdfFormat, PdfimagesAndQpdfTakeOutThePlaneItself)
{
    ASSERT_EQ(missingTool({"pdfimages", "qpdf", "/usr/bin/python3"}), "") << "(scripts/install-deps)";
    const struct
    {
        const char* listed;  // colour, comp, bpc and encoding as pdfimages -list shows them
        unsigned mask;
        ChannelType type;
        const char* what;
    } cases[] = {
        {"gray    1   8  image", 0x2u, ChannelU8, "grey"},
        {"rgb     3   8  image", 0x1Cu, ChannelU8, "RGB"},
        {"rgb     3  16  image", 0x1Cu, ChannelU16, "RGB of 16 bits"},
        {"cmyk    4   8  image", 0x1E0u, ChannelU8, "CMYK"},
        {"gray    1  16  image", 0x2u, ChannelU16, "grey of 16 bits"},
    };
    static const char* script =
        "import sys, tifffile\na = tifffile.imread(sys.argv[1])\n"
        "sys.stdout.buffer.write(a.astype(a.dtype.newbyteorder('<')).tobytes())\n";
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelPlane plane = pattern(c.mask, c.type, 21, 9);
        const QString path = dir.filePath("page.pdf");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(savedBytes(plane, MetaData::ptr_t()));
        out.close();
        const formattest::ToolRun list = formattest::runTool("pdfimages", {"-list", path});
        ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
        // simplified() turns runs of spaces into one, so the column widths of the listing do not
        // matter. Behind the encoding come the interpolation flag "no" and the object number and
        // generation, which tie the image to object 5.
        EXPECT_TRUE(list.out.simplified().contains("image 21 9 " + QByteArray(c.listed).simplified() + " no 5 0"))
            << list.out.toStdString();
        const PixelFormat format(c.mask, c.type);
        const bool wide = c.type == ChannelU16;
        QByteArray expected(int(plane.width() * plane.height() * format.count() * (wide ? 2 : 1)), 0);
        tGetData(plane, plane.rect(), expected.data(), 0, format);
        // qpdf inflates the image stream: the samples, 16-bit ones high byte first
        const formattest::ToolRun raw = formattest::runTool("qpdf", {"--show-object=5", "--filtered-stream-data", path});
        ASSERT_EQ(raw.exitCode, 0) << raw.err.toStdString();
        QByteArray bigEndian = expected;
        // The plane's samples are in the machine's order, taken here as low byte first, and PDF
        // stores the high byte first: 0x6465 lies in memory as 65 64 and in the stream as 64 65.
        // For 8-bit planes wide is false and the loop does not run.
        for (int i = 0; wide && i + 1 < bigEndian.size(); i += 2) {
            const char low = bigEndian[i];
            bigEndian[i] = bigEndian[i + 1];
            bigEndian[i + 1] = low;
        }
        EXPECT_TRUE(raw.out == bigEndian) << formattest::largestDifference(raw.out, bigEndian);
        // poppler takes out 8-bit images as they are (its 16-bit path goes through 8 bits)
        if (wide)
            continue;
        // A prefix of its own for each case keeps the image of an earlier case from being read
        // again. pdfimages adds "-000" for the first image it takes out.
        const QString prefix = dir.filePath(QString::fromLatin1(c.what).replace(' ', '_'));
        const formattest::ToolRun take = formattest::runTool("pdfimages", {"-tiff", path, prefix});
        ASSERT_EQ(take.exitCode, 0) << take.err.toStdString();
        const formattest::ToolRun read = formattest::runTool("/usr/bin/python3", {"-c", script, prefix + "-000.tif"});
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        EXPECT_TRUE(read.out == expected) << formattest::largestDifference(read.out, expected);
    }
}

// PDF files of other makers: our page rewritten by qpdf (object and cross-reference streams,
// linearised, its editable form) and pages made by hand, a JPEG image and damage among them. The
// format only writes PDF: each is known as PDF and refused with its message, or, without the
// "%PDF-" header, not taken for PDF at all; nothing is read from it.
TEST(PdfFormat, PdfFilesOfOtherMakersAreRefusedAsSuch)
{
    ASSERT_TRUE(formattest::haveTool("qpdf")) << "qpdf (scripts/install-deps)";
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.pdf");
    {
        QFile out(ours);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(savedBytes(pattern(0x1Cu, ChannelU8, 12, 7), MetaData::ptr_t()));
    }
    // The input file is complete by now, since the block above closed it. A failure is only
    // recorded, because a fatal assertion cannot stand in a lambda that returns a value, and the
    // bytes returned are then checked for their header below.
    auto qpdf = [&](const QString& name, const QStringList& args) {
        const QString path = dir.filePath(name);
        const formattest::ToolRun r = formattest::runTool("qpdf", QStringList(args) << ours << path);
        EXPECT_EQ(r.exitCode, 0) << name.toStdString() << ": " << r.err.toStdString();
        return formattest::readFile(path);
    };
    const QByteArray jpeg = formattest::readFile(formattest::testdata("jpeg/made/baseline-444-q95.jpg"));
    const QByteArray byHand = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                              "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 8 8] /Resources << /XObject << /I 4 0 R >> >> "
                              "/Contents 5 0 R >> endobj\n4 0 obj << /Type /XObject /Subtype /Image /Width 8 /Height 8 "
                              "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                              QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg +
                              "\nendstream\nendobj\n5 0 obj << /Length 999999999 >>\nstream\nq 8 0 0 8 0 0 cm /I Do Q\n"
                              "endstream\nendobj\n6 0 obj 6 0 R endobj\ntrailer << /Root 1 0 R /Size 7 >>\n%%EOF\n";
    const struct
    {
        const char* what;
        QByteArray bytes;
        // Recognition hangs on the first five bytes alone: "%PDF-" by itself counts, while four of
        // them, or a byte order mark in front, do not.
        bool pdf;
    } cases[] = {
        {"object and cross-reference streams", qpdf("streams.pdf", {"--object-streams=generate"}), true},
        {"linearised", qpdf("linear.pdf", {"--linearize"}), true},
        {"qpdf's editable form", qpdf("qdf.pdf", {"--qdf"}), true},
        {"made by hand, a JPEG image, a huge length, a loop, no cross-reference table", byHand, true},
        {"our page cut in half", formattest::readFile(ours).left(200), true},
        {"the header alone", "%PDF-", true},
        {"a header cut short", "%PDF", false},
        {"an empty file", QByteArray(), false},
        {"a header after a byte order mark", "\xEF\xBB\xBF%PDF-1.4\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This catches a qpdf run that gave no file: its empty bytes would otherwise look like a
        // wrong answer from CheckFormat.
        if (c.pdf)
            ASSERT_TRUE(c.bytes.startsWith("%PDF-"));
        FileFormatPDF format;
        QByteArray bytes = c.bytes;
        QBuffer dev(&bytes);
        EXPECT_EQ(format.CheckFormat(&dev), c.pdf);
        EXPECT_EQ(format.GetLastError(), c.pdf ? QString() : QStringLiteral("Bad File Format"));
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        // Loading is refused with the same message whether or not the bytes were recognised, so
        // the error left by CheckFormat must be replaced. The width of 0 then shows that the plane
        // was not touched.
        EXPECT_FALSE(format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr));
        EXPECT_EQ(format.GetLastError(), "Unsupported loading");
        EXPECT_EQ(plane.width(), 0);
        // and so through the manager, as the editor opens a file
        const QString path = dir.filePath("case.pdf");
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const formattest::Loaded loaded = formattest::loadThroughManager(path);
        EXPECT_FALSE(loaded.ok);
        // Only the presence of a message is asked for, since recognised and unrecognised files
        // both pass through this check.
        EXPECT_FALSE(loaded.error.isEmpty());
    }
}

// A device that keeps no bytes and reports its position as if each byte written stood for
// `scale` bytes after `start`: a file of many gigabytes in a few hundred bytes.
class LargeFileDevice : public QIODevice
{
public:
    LargeFileDevice(qint64 start, qint64 scale) : m_start(start), m_scale(scale) { open(QIODevice::WriteOnly); }
    // Offsets that the writer learns from pos() come out shifted and stretched, although only
    // m_written real bytes have passed. With start 0 and scale 2^20, the position after 500 bytes
    // is 500 MiB.
    qint64 pos() const override { return m_start + m_written * m_scale; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // The whole length is reported as written, so a save on this device can fail only because of
    // the positions and not because of a write error.
    qint64 writeData(const char*, qint64 len) override
    {
        m_written += len;
        return len;
    }

private:
    qint64 m_start;
    qint64 m_scale;
    qint64 m_written = 0;
};

// Offsets past 4 GiB would wrap in the 32-bit cross-reference table and name wrong places: such a
// save fails with its message instead of ending as a damaged file reported as written.
TEST(PdfFormat, AFileBeyondTheOffsetsFailsTheSave)
{
    const struct
    {
        const char* what;
        // 0xFFFFFFFF is the largest offset that fits in 32 bits. The saved file is longer than 300
        // bytes and shorter than 4000, so starting 4000 below the limit leaves room for it and
        // starting 300 below does not.
        qint64 start;
        // At 2^20 per byte the limit of 2^32 is reached after 4096 bytes, more than this small
        // file has. At 2^24 it is reached after 256, before the file ends.
        qint64 scale;
        bool ok;
    } cases[] = {
        {"a small file", 0, 1, true},
        {"ending just below 4 GiB", 0xFFFFFFFFll - 4000, 1, true},
        {"passing 4 GiB on the way", 0xFFFFFFFFll - 300, 1, false},
        {"every byte a megabyte: a file of a gigabyte", 0, 1 << 20, true},
        {"every byte 16 megabytes", 0, 1 << 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileFormatPDF format;
        SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(6, 4), 0, 0, QString());
        options->plane = pattern(0x1Cu, ChannelU8, 6, 4);
        // Each case gets a new device because the count of written bytes is never reset.
        LargeFileDevice dev(c.start, c.scale);
        options->device = &dev;
        EXPECT_EQ(format.Save(options, nullptr), c.ok);
        if (!c.ok)
            EXPECT_EQ(format.GetLastError(), "Unsupported image size!");
    }
}

}  // namespace
