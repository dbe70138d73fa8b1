// PNG writing: planes of every layout written (plain and Adam7, zlib levels 0 to 9) read back
// bit for bit by libpng and pass pngcheck; the filter of every row is the one of lowest byte
// entropy (recomputed here from the rows), the first row of an image or pass uses None or Sub;
// IDAT chunks are packed as large as the buffer allows; the chunk writers write what libpng reads.
#include "format_test_support.h"
#include "png_oracle.h"

#include "cmm/engine/Profile.h"
#include "formats/framework/SoftwareText.h"
#include "formats/png/detail/PngFileStruct.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <random>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;
using formattest::errorOf;

namespace {

struct Layout
{
    const char* name;
    // Bit 0x2 is grey, 0x1C the three RGB channels and 0x2000 alpha.
    unsigned mask;  // plane channels
    ChannelType type;
    // The colour type as PNG numbers it: 0 grey, 2 RGB, 4 grey with alpha, 6 RGB with alpha.
    int colorType;
};

// Tests pick entries by position, 0 for grey8, 2 for rgb8 and 3 for rgba8, so new layouts belong
// at the end.
const Layout kLayouts[] = {
    {"grey8", 0x2, ChannelU8, 0},          {"grey-alpha8", 0x2002, ChannelU8, 4}, {"rgb8", 0x1C, ChannelU8, 2},
    {"rgba8", 0x201C, ChannelU8, 6},       {"grey16", 0x2, ChannelU16, 0},       {"rgb16", 0x1C, ChannelU16, 2},
    {"rgba16", 0x201C, ChannelU16, 6},
};

// A picture with smooth parts, edges and noise, so that every filter wins somewhere.
PixelPlane picture(const Layout& l, int w, int h, unsigned seed)
{
    PixelPlane p(l.mask, l.type, ISize(w, h));
    // The samples are made at 16 bits for each layout, and tSetData converts them to the plane's
    // own type.
    const PixelFormat f16(l.mask, ChannelU16);
    std::vector<quint16> px(size_t(w) * h * size_t(f16.count()));
    std::mt19937 rng(seed);
    size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < f16.count(); ++c) {
                // The wave stays between 0.05 and 0.95, and adding c shifts it so that the
                // channels differ.
                double v = 0.5 + 0.45 * std::sin(x * 0.05 + c) * std::cos(y * 0.04);
                // Tiles of 17 x 13 pixels, one in five along each diagonal step, are replaced by
                // noise.
                if ((x / 17 + y / 13) % 5 == 0)
                    v = (rng() % 1000) / 1000.0;
                // The lower right quarter is flat, with the last channel at full and the others at
                // 0.25. In a one-channel layout the only channel is also the last, so it is full.
                if (x > w / 2 && y > h / 2)
                    v = c == f16.count() - 1 ? 1.0 : 0.25;
                const int v16 = int(v * 65535);
                // For 8-bit planes the value is a byte times 257, which converts to 8 bits without
                // rounding: 0.25 gives 16383, its high byte is 63, and 63 * 257 = 16191 comes back
                // as 63.
                px[i++] = l.type == ChannelU8 ? quint16((v16 >> 8) * 257) : quint16(v16);
            }
    tSetData(p, p.rect(), px.data(), 0, f16);
    return p;
}

// Drives the writer in the order a PNG needs: the fields are set before WriteHeader uses them, the
// small chunks come before the image data, and the end chunk is last.
QByteArray writePng(const PixelPlane& plane, const Layout& l, bool interlaced, int level)
{
    QByteArray out;
    QBuffer dev(&out);
    dev.open(QIODevice::WriteOnly);
    PngFileStruct png(&dev);
    png.width = quint32(plane.width());
    png.height = quint32(plane.height());
    png.bitDepth = l.type == ChannelU16 ? 16 : 8;
    png.colorType = quint8(l.colorType);
    png.interlaceMethod = interlaced ? 1 : 0;
    png.colorModel = (l.mask & 0x2) ? 1 : 2;
    // The number of set bits is the number of channels: 0x201C has four.
    png.samplesPerPixel = quint8(__builtin_popcount(l.mask));
    png.WriteHeader();
    png.WriteTime();
    png.WriteSoftware();
    png.WritePhysicalSize(11811, 11811);
    const bool alpha = (l.mask & 0x2000) != 0;
    if (l.type == ChannelU16)
        png.WriteImage16(plane, alpha, level, nullptr);
    else
        png.WriteImage8(plane, alpha, level, nullptr);
    png.WriteEnd();
    return out;
}

// The plane's samples at 16 bits, interleaved in the plane's format.
std::vector<int> planeSamples(const PixelPlane& p)
{
    // The format is built from the plane's own channels, so the order matches that of the file's
    // samples.
    const PixelFormat f(p.pixelFormat(ChannelMasks::RegionIds).channelMask(), ChannelU16);
    std::vector<quint16> px(size_t(p.width()) * p.height() * size_t(f.count()));
    tGetData(p, p.rect(), px.data(), 0, f);
    std::vector<int> out(px.begin(), px.end());
    // Undoes the widening by 257, so that 8-bit planes compare with libpng's 8-bit values.
    if (p.commonType() == ChannelU8)
        for (int& v : out)
            v /= 257;
    return out;
}

// Row by row, with the channels of a pixel together, the same order as planeSamples, so the two
// vectors can be compared directly.
std::vector<int> oracleSamples(const pngtest::Image& img)
{
    std::vector<int> out;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < img.channels; ++c)
                out.push_back(img.sample(x, y, c));
    return out;
}

// Every chunk of a PNG file: (type, data).
std::vector<std::pair<QByteArray, QByteArray>> chunksOf(const QByteArray& png)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data, for length, type
    // and checksum, so an IHDR of 13 bytes moves i from 8 to 33. The checksum is skipped, not
    // verified.
    for (int i = 8; i + 12 <= png.size();) {
        const quint32 n = qFromBigEndian<quint32>(png.constData() + i);
        out.emplace_back(png.mid(i + 4, 4), png.mid(i + 8, int(n)));
        i += 12 + int(n);
    }
    return out;
}

// Expects one whole zlib stream, so the data of the IDAT chunks has to be joined first. A damaged
// or cut stream gives an empty array.
QByteArray inflated(const QByteArray& z)
{
    QByteArray out;
    // The zeroed structure makes zlib use its own allocation functions, and it must be set up
    // before inflateInit.
    z_stream s{};
    inflateInit(&s);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.constData()));
    s.avail_in = uInt(z.size());
    char buf[65536];
    int r;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        r = inflate(&s, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is the number of bytes produced
        // in this round.
        out.append(buf, int(sizeof buf - s.avail_out));
    } while (r == Z_OK);
    inflateEnd(&s);
    // The loop also ends on an error or when the input runs out, so only Z_STREAM_END means that
    // the output is complete.
    return r == Z_STREAM_END ? out : QByteArray();
}

bool pngcheckAccepts(const QByteArray& png)
{
    const QString path = QDir::temp().filePath(QStringLiteral("orvex-pngcheck-%1.png").arg(qHash(png)));
    {
        // The inner block closes the file, and so flushes it, before pngcheck reads it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(png);
    }
    const formattest::ToolRun r = formattest::runTool("pngcheck", {"-q", path});
    QFile::remove(path);
    // A tool that could not be started counts as a refusal, not as a pass.
    return r.ran && r.exitCode == 0;
}

// A 3 x 2 RGB file: its header, the chunks that ancillary writes, the image and the end.
QByteArray smallRgbFile(const std::function<void(PngFileStruct&)>& ancillary)
{
    QByteArray out;
    QBuffer dev(&out);
    dev.open(QIODevice::WriteOnly);
    {
        PngFileStruct png(&dev);
        png.width = 3;
        png.height = 2;
        png.bitDepth = 8;
        png.colorType = 2;
        png.colorModel = 2;
        png.samplesPerPixel = 3;
        // Two seconds before midnight on a leap day, so converting to universal time in a western
        // zone changes the day and the month.
        png.chunkTime = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
        png.WriteHeader();
        // The caller's chunks go between header and image, because pHYs and iCCP must come before
        // the first IDAT.
        ancillary(png);
        png.WriteImage8(picture(kLayouts[2], 3, 2, 1), false, 6, nullptr);
        png.WriteEnd();
    }
    return out;
}

}  // namespace

// Runs each layout plain and interlaced. The 1 x 9 and 9 x 1 images leave some Adam7 passes
// without pixels, which the writer has to skip.
TEST(PngWrite, EveryLayoutRoundTripsThroughLibpng)
{
    ASSERT_TRUE(formattest::haveTool("pngcheck")) << "pngcheck is a test oracle: run scripts/install-deps";
    int files = 0;
    for (const Layout& l : kLayouts)
        for (const ISize size : {ISize(203, 77), ISize(1, 9), ISize(9, 1)})
            for (bool interlaced : {false, true})
                for (int level : {0, 6, 9}) {
                    // The narrow sizes run at level 6 only, which gives 7 layouts * 2 * (3 + 1 +
                    // 1) = 70 files.
                    if (size.width < 10 && level != 6)
                        continue;
                    SCOPED_TRACE(std::string(l.name) + " " + std::to_string(size.width) + "x"
                                 + std::to_string(size.height) + (interlaced ? " adam7" : "") + " level "
                                 + std::to_string(level));
                    // The running count is also the seed, so each file gets different noise.
                    const PixelPlane plane = picture(l, size.width, size.height, unsigned(files));
                    const QByteArray png = writePng(plane, l, interlaced, level);
                    const pngtest::Image back = pngtest::decodeWithLibpng(png);
                    ASSERT_TRUE(back.ok) << back.error.toStdString();
                    ASSERT_EQ(back.width, size.width);
                    EXPECT_TRUE(oracleSamples(back) == planeSamples(plane));
                    // Starting pngcheck costs a process, so it runs only for the large images at
                    // level 6.
                    if (size.width > 10 && level == 6) {
                        EXPECT_TRUE(pngcheckAccepts(png));
                    }
                    ++files;
                }
    EXPECT_GT(files, 50);
}

// Reads the filter type of each written row, undoes the filter, then computes the entropy that
// each candidate would have given and checks that the chosen one is lowest.
TEST(PngWrite, EveryRowUsesTheFilterOfLowestEntropy)
{
    const Layout& l = kLayouts[3];  // rgba8: a distance of four bytes
    for (bool interlaced : {false, true}) {
        const PixelPlane plane = picture(l, 157, 61, 5);
        const QByteArray png = writePng(plane, l, interlaced, 6);
        // The zlib stream runs across chunk borders, so the pieces are joined before inflating.
        QByteArray z;
        for (const auto& [type, data] : chunksOf(png)) {
            if (type == "IDAT")
                z += data;
        }
        const QByteArray raw = inflated(z);
        ASSERT_FALSE(raw.isEmpty());
        // rows of the image, or of each Adam7 pass, as the writer saw them
        struct PassRows
        {
            int width, rows;
        };
        std::vector<PassRows> passes;
        if (!interlaced) {
            passes.push_back({157, 61});
        } else {
            // Each entry is first row, first column, row step and column step of an Adam7 pass.
            const int p[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                 {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
            for (const auto& q : p)
                passes.push_back({(157 - q[1] + q[3] - 1) / q[3], (61 - q[0] + q[2] - 1) / q[2]});
        }
        int at = 0, used[5] = {};
        for (const PassRows& pass : passes) {
            // A pass without pixels has no bytes in the stream, not even filter bytes.
            if (pass.width <= 0 || pass.rows <= 0)
                continue;
            const int n = pass.width * 4;
            // The row above starts as zeros in each pass, because filtering never reaches back
            // into the previous pass.
            std::vector<int> prior(static_cast<size_t>(n), 0), row(static_cast<size_t>(n));
            for (int r = 0; r < pass.rows; ++r) {
                const int type = quint8(raw[at]);
                // undo the filter to get the image row, then recompute every candidate's entropy
                for (int i = 0; i < n; ++i) {
                    const int x = quint8(raw[at + 1 + i]);
                    // a is the byte of the pixel to the left, b the one above and c the one above
                    // left; outside the image they count as 0.
                    const int a = i >= 4 ? row[size_t(i - 4)] : 0, b = prior[size_t(i)], c = i >= 4 ? prior[size_t(i - 4)] : 0;
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    // The order of the comparisons settles ties, a before b before c, and has to
                    // stay as PNG defines it. With a = 10, b = 20 and c = 12, p is 18, the
                    // distances are 8, 2 and 6, and b is chosen.
                    const int paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                    const int pred[5] = {0, a, b, (a + b) / 2, paeth};
                    // Arithmetic is modulo 256, so 250 + 10 gives 4. The loop must run from left
                    // to right, since a is read from bytes of row already restored.
                    row[size_t(i)] = (x + pred[type]) & 255;
                }
                double e[5];
                for (int k = 0; k < 5; ++k) {
                    int hist[256] = {};
                    for (int i = 0; i < n; ++i) {
                        const int a = i >= 4 ? row[size_t(i - 4)] : 0, b = prior[size_t(i)],
                                  c = i >= 4 ? prior[size_t(i - 4)] : 0;
                        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                        const int paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                        const int pred[5] = {0, a, b, (a + b) / 2, paeth};
                        ++hist[(row[size_t(i)] - pred[k]) & 255];
                    }
                    // A value's share is its count over n + 1, the row's length with its filter
                    // byte. The natural logarithm only scales the sums, so the ranking is the same
                    // as in bits.
                    e[k] = 0;
                    for (int v : hist)
                        if (v)
                            e[k] -= double(v) / (n + 1) * std::log(double(v) / (n + 1));
                }
                const int candidates = r == 0 ? 2 : 5;  // no previous row: None and Sub only
                ASSERT_LT(type, candidates) << "row " << r;
                // The small tolerance accepts near ties that the writer's own arithmetic may round
                // the other way.
                for (int k = 0; k < candidates; ++k)
                    ASSERT_LE(e[type], e[k] + 1e-4) << "row " << r << " filter " << type << " over " << k;
                ++used[type];
                // The next row is predicted from the restored bytes, not from the filtered ones.
                prior = row;
                at += 1 + n;
            }
        }
        // Ending exactly at the last byte confirms the pass sizes and row lengths.
        EXPECT_EQ(at, raw.size());
        EXPECT_GT(used[0] + used[1], 0);
        // At least one row must use a filter that looks at the row above; otherwise the picture
        // would not test them.
        EXPECT_GT(used[2] + used[3] + used[4], 0);
    }
    // one byte per row and no previous row: None and Sub have the same entropy, None wins
    const Layout& g = kLayouts[0];
    const QByteArray png = writePng(picture(g, 1, 3, 1), g, false, 6);
    QByteArray z;
    for (const auto& [type, data] : chunksOf(png)) {
        if (type == "IDAT")
            z += data;
    }
    // The first byte of the stream is the filter type of the first row.
    EXPECT_EQ(inflated(z)[0], char(0));
}

// Feeds the buffer by hand: 14000 bytes are held, 4096 more make 18096 and go out as one chunk,
// and the next 16000 wait until FlushIdat.
TEST(PngWrite, IdatChunksAreAsLargeAsTheBufferAllows)
{
    QByteArray out;
    QBuffer dev(&out);
    dev.open(QIODevice::WriteOnly);
    PngFileStruct png(&dev);
    const QByteArray a(14000, 'a'), b(4096, 'b'), c(2000, 'c');
    EXPECT_EQ(png.WriteBytes(a.constData(), a.size()), a.size());
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(png.WriteBytes(b.constData(), b.size()), b.size());
    ASSERT_EQ(out.size(), 12 + 18096);
    EXPECT_EQ(qFromBigEndian<quint32>(out.constData()), 18096u);
    png.WriteBytes(a.constData(), a.size());
    png.WriteBytes(c.constData(), c.size());
    EXPECT_EQ(out.size(), 12 + 18096);  // 16000 held
    png.FlushIdat();
    // chunksOf skips a signature, and none was written here, so eight bytes are put in front.
    const auto chunks = chunksOf(QByteArray(8, 0) + out);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].second, a + c);
    // A chunk's checksum covers its type and data but not its length.
    const QByteArray body = "IDAT" + a + c;
    EXPECT_EQ(qFromBigEndian<quint32>(out.constData() + out.size() - 4),
              quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));

    // a real image: every IDAT but the last holds more than 16384 bytes
    const Layout& l = kLayouts[3];
    // Level 0 stores without compressing, so about 240000 bytes are certain to fill several
    // chunks.
    const QByteArray big = writePng(picture(l, 300, 200, 2), l, false, 0);
    std::vector<int> sizes;
    for (const auto& [type, data] : chunksOf(big)) {
        if (type == "IDAT")
            sizes.push_back(data.size());
    }
    ASSERT_GT(sizes.size(), 3u);
    // The last chunk holds whatever is left and may be small, so it is not checked.
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_GT(sizes[i], 16384);
}

TEST(PngWrite, AncillaryChunksAreWhatLibpngReads)
{
    Orvex::CMM::cProfile::ptr_t profile = Orvex::CMM::cProfile::createSRGB();
    ASSERT_TRUE(profile);
    // tIME is universal time: 23:59:58 on 29 February five hours west is 04:59:58 on 1 March
    const pngtest::ScopedTimeZone zone("EST5");
    const QByteArray out = smallRgbFile([&](PngFileStruct& png) {
        png.WriteTime();
        png.WriteSoftware();
        // The two values differ so that swapped axes would show.
        png.WritePhysicalSize(2835, 3780);
        png.WriteIccProfile(profile);
    });
    const pngtest::Ancillary a = pngtest::ancillaryWithLibpng(out);
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.hasPhys);
    EXPECT_EQ(a.physX, 2835u);
    EXPECT_EQ(a.physY, 3780u);
    EXPECT_EQ(a.physUnit, 1);
    EXPECT_EQ(a.software, QString::fromUtf8(SoftwareText()));
    EXPECT_TRUE(QString::fromUtf8(SoftwareText()).startsWith("ORVEX "));
    EXPECT_EQ(a.year, 2024);
    EXPECT_EQ(a.month, 3);
    EXPECT_EQ(a.day, 1);
    EXPECT_EQ(a.hour, 4);
    EXPECT_EQ(a.second, 58);
    EXPECT_EQ(a.iccName, profile->description().toLatin1().left(79));
    QByteArray saved;
    QBuffer sb(&saved);
    ASSERT_TRUE(profile->save(sb));
    // The embedded profile must equal the saved one byte for byte once libpng has decompressed it.
    EXPECT_EQ(a.iccProfile, saved);
    EXPECT_TRUE(pngcheckAccepts(out));

    // a long description is cut to the 79 bytes a keyword may have
    profile->setText(Orvex::CMM::sig("desc"), QString(120, 'D'));
    profile->setText(Orvex::CMM::sig("dmnd"), QString());
    QByteArray second;
    QBuffer dev2(&second);
    dev2.open(QIODevice::WriteOnly);
    PngFileStruct png2(&dev2);
    png2.WriteIccProfile(profile);
    const auto chunks = chunksOf(QByteArray(8, 0) + second);
    ASSERT_EQ(chunks.size(), 1u);
    // The chunk begins with the name and a zero byte, so the position of the first zero is the
    // length of the name.
    EXPECT_EQ(chunks[0].second.indexOf('\0'), 79);
}

TEST(PngWrite, TheProfileNameIsAValidKeyword)
{
    // Keyword rules: printable Latin-1, no leading, trailing or consecutive spaces, 1 to 79 bytes.
    const struct
    {
        QString description;
        // For the 78 x's, collapsing the spaces leaves 80 bytes; the cut at 79 then ends in a
        // space, which is dropped too, leaving 78. A description of spaces alone leaves nothing,
        // so the name falls back to "P".
        QByteArray name;
    } cases[] = {
        {"lcms generated  - sRGB", "lcms generated - sRGB"},
        {"  Display P3 ", "Display P3"},
        {"tab\tand\nnewline\r", "tab and newline"},
        {QString::fromLatin1("Caf\xe9\xa0Profil"), QByteArray("Caf\xe9 Profil")},
        {QString(78, 'x') + "  y", QByteArray(78, 'x')},
        {"   ", "P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        // A fresh profile for each case, because setText changes it.
        Orvex::CMM::cProfile::ptr_t profile = Orvex::CMM::cProfile::createSRGB();
        ASSERT_TRUE(profile);
        profile->setText(Orvex::CMM::sig("desc"), c.description);
        profile->setText(Orvex::CMM::sig("dmnd"), QString());
        // A whole file is written, not just the chunk, so that libpng and pngcheck can both judge
        // the name.
        const QByteArray out = smallRgbFile([&](PngFileStruct& png) { png.WriteIccProfile(profile); });
        const pngtest::Ancillary a = pngtest::ancillaryWithLibpng(out);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.iccName, c.name);
        EXPECT_TRUE(pngcheckAccepts(out));
    }
}
