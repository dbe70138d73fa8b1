// The merged image of PSD and PSB files: every file of the suite that psd-tools reads equals
// psd-tools' decode of its image data (8/16 bits exactly, 32 bits within 1e-6), hand-made files
// of each compression and prediction, the header's probe, and damaged files refused with their
// message.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "formats/psd/FileFormatPSB.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdRowSource.h"
#include "formats/framework/BandTransfer.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// psd-tools' decode of the merged image data of each file named on the command line, as the
// planes we build: per file a line "W H channels type bytes" (all -1 when psd-tools cannot read
// it) and then the colour channels and the first extra one, each channel's samples in
// little-endian order (CMYK inverted back, bitmap bits expanded, indexed values looked up in the
// colour table, data cut short padded with zeros).
const char* const kOracle = R"(
import sys, numpy as np
from psd_tools import PSDImage
def decode(path):
    rec = PSDImage.open(path)._record
    h = rec.header
    W, H, mode, depth = h.width, h.height, int(h.color_mode), h.depth
    chans = rec.image_data.get_data(h)
    ncol = {0: 1, 1: 1, 2: 1, 3: 3, 4: 4, 8: 1, 9: 3}[mode]
    out = []
    for c in range(min(ncol + 1, len(chans))):
        b = chans[c].ljust(H * ((W * depth + 7) // 8), b'\0')
        if depth == 1:
            bits = np.unpackbits(np.frombuffer(b, np.uint8).reshape(H, -1), axis=1)[:, :W]
            a = np.where(bits == 1, 0, 255).astype(np.uint8)
        elif depth == 8:
            a = np.frombuffer(b, np.uint8)
            if mode == 4 and c < 4: a = 255 - a
        elif depth == 16:
            a = np.frombuffer(b, '>u2').astype('<u2')
            if mode == 4 and c < 4: a = 65535 - a
        else:
            a = np.frombuffer(b, '>f4').astype('<f4')
        out.append(a.reshape(-1))
    if mode == 2:
        pal = np.frombuffer(rec.color_mode_data.value, np.uint8).reshape(3, 256)
        out = [pal[i][out[0]] for i in range(3)]
    t = {1: -1, 8: -1, 16: -2, 32: -3}[depth]
    data = b''.join(a.tobytes() for a in out)
    return '%d %d %d %d %d\n' % (W, H, len(out), t, len(data)), data
for path in sys.argv[1:]:
    try:
        head, data = decode(path)
    except Exception:
        head, data = '-1 -1 -1 -1 0\n', b''
    sys.stdout.buffer.write(head.encode() + data)
)";

struct Oracle
{
    int width = -1, height = -1, count = -1, type = 0;
    QByteArray samples;
    bool Read() const { return width >= 0; }
};

QMap<QString, Oracle> oracles(const QStringList& paths)
{
    QStringList args{"-c", kOracle};
    args += paths;
    const formattest::ToolRun r = formattest::runTool(QStringLiteral("/usr/bin/python3"), args);
    QMap<QString, Oracle> all;
    qsizetype at = 0;
    for (const QString& path : paths) {
        const qsizetype eol = r.out.indexOf('\n', at);
        if (eol < 0)
            break;
        const QList<QByteArray> f = r.out.mid(at, eol - at).split(' ');
        Oracle o;
        o.width = f.value(0).toInt();
        o.height = f.value(1).toInt();
        o.count = f.value(2).toInt();
        o.type = f.value(3).toInt();
        const int bytes = f.value(4).toInt();
        o.samples = r.out.mid(eol + 1, bytes);
        at = eol + 1 + bytes;
        all.insert(path, o);
    }
    return all;
}

// One channel of a plane as tightly packed samples.
QByteArray channelBytes(const PixelPlane& plane, ChannelId id)
{
    const ChannelType type = plane.channelType(id);
    const int k = type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
    QByteArray out(plane.width() * plane.height() * k, 0);
    PlaneBandReader reader(plane, PixelFormat(1u << id, type));
    reader.Read(IRect(0, 0, plane.width(), plane.height()), out.data(), plane.width() * k);
    return out;
}

std::vector<ChannelId> colourIds(const PixelPlane& plane)
{
    std::vector<ChannelId> ids;
    for (ChannelId id = 1; id <= ChannelIds::Alpha; ++id)
        if (plane.hasChannel(id))
            ids.push_back(id);
    return ids;
}

struct Read
{
    bool ok = false;
    QString error;
    PixelPlane plane;
    bool mergedAlpha = false;
    bool alphaIdZero = false;  // the transparency marked as Photoshop marks it
};

Read readMerged(const QString& path)
{
    Read r;
    QFile file(path);
    FileFormatPSD format;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    r.ok = format.LoadPlane(&file, r.plane, profile, metadata, nullptr, nullptr);
    r.error = format.GetLastError();
    if (r.ok) {
        file.seek(0);
        PsdFileStruct psd(&file, 1);
        psd.ReadUpToImageData();
        r.mergedAlpha = psd.mergedAlpha;
        r.alphaIdZero = psd.alphaIds.count(0) > 0;
    }
    return r;
}

// The stored colours of a transparent merged image marked by alpha identifier 0 are blended over
// white (no ink for CMYK, whose samples here are inks): c = (c' - (1 - a) * white) / a where
// 0 < a < 1, rounded and clamped.
QByteArray withoutWhiteMatte(QByteArray samples, int colours, int pixels, int type, bool inks)
{
    const int k = type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
    const double top = type == ChannelU16 ? 65535.0 : type == ChannelF32 ? 1.0 : 255.0;
    auto get = [&](int i) {
        const char* p = samples.constData() + size_t(i) * size_t(k);
        if (k == 1)
            return double(quint8(*p));
        if (k == 2)
            return double(qFromLittleEndian<quint16>(p));
        return double(qFromLittleEndian<float>(p));
    };
    auto set = [&](int i, double v) {
        char* p = samples.data() + size_t(i) * size_t(k);
        if (k == 4) {
            qToLittleEndian<float>(float(std::max(v, 0.0)), p);
            return;
        }
        const double r = std::clamp(std::floor(v + 0.5), 0.0, top);
        if (k == 2)
            qToLittleEndian<quint16>(quint16(r), p);
        else
            *p = char(quint8(r));
    };
    for (int x = 0; x < pixels; ++x) {
        const double a = get(colours * pixels + x);
        if (a <= 0.0 || a >= top)
            continue;
        const double white = inks ? 0.0 : top;
        for (int c = 0; c < colours; ++c)
            set(c * pixels + x, white + (get(c * pixels + x) - white) * top / a);
    }
    return samples;
}

// Files whose merged image we do not read, and why.
bool refusedByDesign(const QString& path)
{
    // Multichannel documents have no colour model of ours.
    return path.contains(QLatin1String("multichannel"));
}

TEST(PsdMergedImage, EverySuiteFileEqualsPsdToolsDecode)
{
    QStringList files;
    for (const QString& f : formattest::testFiles(QStringLiteral("psd"), {QStringLiteral("*.psd"), QStringLiteral("*.psb")}))
        if (!f.contains(QLatin1String("/bad-")))
            files << f;
    ASSERT_GT(files.size(), 100);
    const QMap<QString, Oracle> expected = oracles(files);
    ASSERT_EQ(expected.size(), files.size()) << "psd-tools (python3-psd-tools) did not answer for every file";
    int compared = 0;
    QStringList unreadable;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const Read ours = readMerged(path);
        if (refusedByDesign(path)) {
            EXPECT_FALSE(ours.ok);
            EXPECT_EQ(ours.error, QStringLiteral("Unsupported color space!"));
            continue;
        }
        const Oracle& o = expected[path];
        if (!o.Read()) {
            unreadable << QFileInfo(path).fileName();
            EXPECT_FALSE(ours.ok);
            EXPECT_EQ(ours.error, QStringLiteral("Damaged file!"));
            continue;
        }
        EXPECT_TRUE(ours.ok) << ours.error.toStdString();
        if (!ours.ok)
            continue;
        std::vector<ChannelId> ids = colourIds(ours.plane);
        const int colours = int(ids.size()) - 1;
        ASSERT_EQ(o.width, ours.plane.width());
        ASSERT_EQ(o.height, ours.plane.height());
        ASSERT_EQ(o.type, ours.plane.channelType(ids[0]));
        ASSERT_GE(o.count, colours);
        if (!ours.mergedAlpha || o.count == colours)
            ids.pop_back();
        QByteArray ourSamples;
        for (ChannelId id : ids)
            ourSamples += channelBytes(ours.plane, id);
        ASSERT_LE(ourSamples.size(), o.samples.size());
        QByteArray theirs = o.samples.left(ourSamples.size());
        if (ours.mergedAlpha && ours.alphaIdZero && int(ids.size()) > colours)
            theirs = withoutWhiteMatte(theirs, colours, o.width * o.height, o.type, ours.plane.hasChannel(ChannelIds::Cyan));
        if (o.type == ChannelF32) {
            const auto* a = reinterpret_cast<const float*>(ourSamples.constData());
            const auto* b = reinterpret_cast<const float*>(theirs.constData());
            for (int i = 0; i < ourSamples.size() / 4; ++i)
                ASSERT_NEAR(a[i], b[i], 1e-6 * std::max(1.0f, std::fabs(b[i]))) << "sample " << i;
        } else {
            EXPECT_TRUE(ourSamples == theirs);
        }
        if (!ours.mergedAlpha) {
            EXPECT_TRUE(IsOpaqueAlpha(ours.plane.channel(ChannelIds::Alpha)));
        }
        ++compared;
    }
    // Raw image data cut short: psd-tools gives up on it, and so do we.
    EXPECT_EQ(unreadable, QStringList{"group-divider-blend-mode.psd"});
    EXPECT_GT(compared, 150);
}

// ---- Hand-made files.

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v));
}

// A header, no colour-mode data, the given resources, an empty layer section and the image data.
QByteArray makeFile(quint16 version, quint16 channels, quint32 w, quint32 h, quint16 depth, quint16 mode,
                    const QByteArray& imageData, const QByteArray& resources = QByteArray())
{
    QByteArray b("8BPS");
    put16(b, version);
    b.append(6, '\0');
    put16(b, channels);
    put32(b, h);
    put32(b, w);
    put16(b, depth);
    put16(b, mode);
    put32(b, 0);
    put32(b, quint32(resources.size()));
    b += resources;
    if (version == 2)
        put32(b, 0);
    put32(b, 0);
    return b + imageData;
}

QByteArray zipped(const QByteArray& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(int(size), 0);
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    out.resize(int(size));
    return out;
}

// Resource 1047: the index of the colour-table entry that is transparent.
QByteArray transparencyIndexResource(quint16 index)
{
    QByteArray res("8BIM");
    put16(res, 1047);
    put16(res, 0);
    put32(res, 2);
    put16(res, index);
    return res;
}

// An indexed file of makeFile with its 768-byte colour table where the empty colour-mode data is.
QByteArray withColourTable(QByteArray file, const QByteArray& table)
{
    return file.replace(26, 4, QByteArray("\0\0\x03\0", 4) + table);
}

Read readBytes(QByteArray bytes)
{
    Read r;
    QBuffer buffer(&bytes);
    FileFormatPSD format;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    r.ok = format.LoadPlane(&buffer, r.plane, profile, metadata, nullptr, nullptr);
    r.error = format.GetLastError();
    return r;
}

// A 3 × 2 RGB image: sample (x, y, c) = 10c + 3y + x.
QByteArray rgbRaw()
{
    QByteArray raw;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                raw.append(char(10 * c + 3 * y + x));
    return raw;
}

void expectRgb(const Read& r)
{
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    for (int c = 0; c < 3; ++c) {
        const QByteArray got = channelBytes(r.plane, ChannelId(ChannelIds::Red + c));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(quint8(got[i]), 10 * c + i) << "channel " << c;
    }
    EXPECT_TRUE(IsOpaqueAlpha(r.plane.channel(ChannelIds::Alpha)));
}

TEST(PsdMergedImage, EachCompressionGivesTheSameRows)
{
    const QByteArray raw = rgbRaw();
    // PackBits: every row as one literal run, followed by pad bytes the row table counts.
    auto rle = [&](int countBytes, const QByteArray& pad = QByteArray()) {
        QByteArray table, rows;
        for (int r = 0; r < 6; ++r) {
            const quint32 count = 4 + quint32(pad.size());
            if (countBytes == 4)
                put32(table, count);
            else
                put16(table, quint16(count));
            rows.append(char(2)).append(raw.mid(r * 3, 3)).append(pad);
        }
        QByteArray d;
        put16(d, 1);
        return d + table + rows;
    };
    // Prediction: each row as its first byte and then differences.
    QByteArray deltas = raw;
    for (int r = 0; r < 6; ++r)
        for (int x = 2; x >= 1; --x)
            deltas[r * 3 + x] = char(raw[r * 3 + x] - raw[r * 3 + x - 1]);
    QByteArray plain, zip, zipPredicted;
    put16(plain, 0);
    put16(zip, 2);
    put16(zipPredicted, 3);
    struct Case
    {
        const char* name;
        quint16 version;
        QByteArray data;
    } cases[] = {
        {"raw", 1, plain + raw},
        {"rle psd", 1, rle(2)},
        {"rle psb", 2, rle(4)},
        // Writers that pad each row: ImageMagick reads the row and skips what follows it.
        {"rle psd, rows padded with a zero", 1, rle(2, QByteArray(1, '\0'))},
        {"rle psb, rows padded with two zeros", 2, rle(4, QByteArray(2, '\0'))},
        {"rle psd, rows padded with a no-op", 1, rle(2, QByteArray(1, char(-128)))},
        {"zip", 1, zip + zipped(raw)},
        {"zip predicted", 1, zipPredicted + zipped(deltas)},
        {"unknown code reads raw", 1, QByteArray("\0\x09", 2) + raw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRgb(readBytes(makeFile(c.version, 3, 3, 2, 8, 3, c.data)));
    }
}

TEST(PsdMergedImage, PredictionOfSixteenAndThirtyTwoBitRows)
{
    // 16 bits: one grey row 1000, 1300, 65535 coded as differences modulo 65536.
    QByteArray d16;
    put16(d16, 3);
    QByteArray rows;
    put16(rows, 1000);
    put16(rows, 300);
    put16(rows, quint16(65535 - 1300));
    Read r = readBytes(makeFile(1, 1, 3, 1, 16, 1, d16 + zipped(rows)));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QByteArray g = channelBytes(r.plane, ChannelIds::Gray);
    const auto* v = reinterpret_cast<const quint16*>(g.constData());
    EXPECT_EQ(v[0], 1000);
    EXPECT_EQ(v[1], 1300);
    EXPECT_EQ(v[2], 65535);

    // 32 bits: the row's floats split into byte planes, most significant first, one running sum.
    const float values[] = {0.25f, 1.0f, -2.5f};
    QByteArray planes(12, 0);
    for (int x = 0; x < 3; ++x) {
        quint32 bits;
        std::memcpy(&bits, &values[x], 4);
        for (int b = 0; b < 4; ++b)
            planes[b * 3 + x] = char(bits >> (24 - 8 * b));
    }
    QByteArray coded = planes;
    for (int i = 11; i >= 1; --i)
        coded[i] = char(planes[i] - planes[i - 1]);
    QByteArray d32;
    put16(d32, 3);
    r = readBytes(makeFile(1, 1, 3, 1, 32, 1, d32 + zipped(coded)));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    g = channelBytes(r.plane, ChannelIds::Gray);
    const auto* f = reinterpret_cast<const float*>(g.constData());
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(f[x], values[x]);
}

TEST(PsdMergedImage, BitmapIndexedAndCmykSamples)
{
    // Bitmap: width 10 in two bytes, bit 7 of the first byte is pixel 0, a set bit is black.
    QByteArray bitmap;
    put16(bitmap, 0);
    bitmap.append(char(0x80)).append(char(0x40));
    Read r = readBytes(makeFile(1, 1, 10, 1, 1, 0, bitmap));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QByteArray bits = channelBytes(r.plane, ChannelIds::Gray);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(quint8(bits[x]), x == 0 || x == 9 ? 0 : 255) << x;

    // Indexed with transparency index 5: that entry is transparent, the others opaque.
    QByteArray palette(768, 0);
    for (int i = 0; i < 256; ++i) {
        palette[i] = char(i);
        palette[256 + i] = char(255 - i);
        palette[512 + i] = char(i / 2);
    }
    r = readBytes(withColourTable(makeFile(1, 1, 2, 1, 8, 2, QByteArray("\0\0\x05\x07", 4), transparencyIndexResource(5)),
                                  palette));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(channelBytes(r.plane, ChannelIds::Red), QByteArray("\x05\x07", 2));
    EXPECT_EQ(channelBytes(r.plane, ChannelIds::Green), QByteArray("\xfa\xf8", 2));
    EXPECT_EQ(channelBytes(r.plane, ChannelIds::Alpha), QByteArray("\x00\xff", 2));

    // CMYK with alpha (alpha id 0): the inks are stored inverted, the transparency is not, and
    // the inks at a = 64/255 over white (no ink) are ink · a: cyan 15 and black 31 are 15 · 255 / 64
    // and 31 · 255 / 64 rounded.
    QByteArray alphaIds("8BIM");
    put16(alphaIds, 1053);
    put16(alphaIds, 0);
    put32(alphaIds, 4);
    put32(alphaIds, 0);
    QByteArray cmyk;
    put16(cmyk, 0);
    cmyk.append(QByteArray("\xf0\xff\xff\xe0\x40", 5));
    r = readBytes(makeFile(1, 5, 1, 1, 8, 4, cmyk, alphaIds));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(channelBytes(r.plane, ChannelIds::Cyan), QByteArray("\x3c", 1));
    EXPECT_EQ(channelBytes(r.plane, ChannelIds::Cyan + 1), QByteArray("\x00", 1));
    EXPECT_EQ(channelBytes(r.plane, ChannelIds::Cyan + 3), QByteArray("\x7c", 1));
    EXPECT_EQ(channelBytes(r.plane, ChannelIds::Alpha), QByteArray("\x40", 1));
}

// Indexed documents hold one byte per pixel: a colour table over 1-, 16- or 32-bit rows (whose
// rows are shorter or laid out otherwise) is refused, and never read past its row.
TEST(PsdMergedImage, IndexedRowsOtherThanEightBitsAreRefused)
{
    struct Case
    {
        quint16 depth;
        const char* message;
    } cases[] = {{1, "Unsupported bit depth!"}, {8, nullptr}, {16, "Unsupported bit depth!"}, {32, "Unsupported bit depth!"}};
    const quint32 W = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        QByteArray rows;
        put16(rows, 0);
        rows.append(int((W * c.depth + 7) / 8), char(3));
        const Read r = readBytes(withColourTable(makeFile(1, 1, W, 1, c.depth, 2, rows), QByteArray(768, char(9))));
        EXPECT_EQ(r.ok, c.message == nullptr) << r.error.toStdString();
        if (c.message)
            EXPECT_EQ(r.error, QString::fromLatin1(c.message));
        else
            EXPECT_EQ(channelBytes(r.plane, ChannelIds::Red), QByteArray(int(W), char(9)));
    }
}

TEST(PsdMergedImage, ProbeTakesBothVersionsOnly)
{
    struct Case
    {
        QByteArray head;
        bool taken;
    } cases[] = {
        {QByteArray("8BPS\0\x01\0\0\0\0\0\0", 12), true},
        {QByteArray("8BPS\0\x02\0\0\0\0\0\0", 12), true},
        {QByteArray("8BPS\0\x03\0\0\0\0\0\0", 12), false},
        {QByteArray("8BPS\0\x01\0\0\0\0\0\x01", 12), false},
        {QByteArray("8BPS\0\x01", 6), false},
    };
    for (Case& c : cases) {
        QBuffer buffer(&c.head);
        FileFormatPSD psd;
        FileFormatPSB psb;
        EXPECT_EQ(psd.CheckFormat(&buffer), c.taken);
        EXPECT_EQ(psb.CheckFormat(&buffer), c.taken);
        if (!c.taken) {
            EXPECT_EQ(psd.GetLastError(), QStringLiteral("Bad File Format"));
        }
    }
}

TEST(PsdMergedImage, DamagedFilesAreRefusedWithTheirMessage)
{
    const QByteArray raw = rgbRaw();
    QByteArray overlongRow;  // a run of 4 bytes in a row of 3
    put16(overlongRow, 1);
    for (int r = 0; r < 6; ++r)
        put16(overlongRow, 2);
    for (int r = 0; r < 6; ++r)
        overlongRow.append(char(-3)).append(char(1));
    QByteArray shortRow;  // a literal of 2 bytes and a no-op in a row of 3
    put16(shortRow, 1);
    for (int r = 0; r < 6; ++r)
        put16(shortRow, 4);
    for (int r = 0; r < 6; ++r)
        shortRow.append(char(1)).append(char(9)).append(char(9)).append(char(-128));
    QByteArray countsPastEnd;
    put16(countsPastEnd, 1);
    for (int r = 0; r < 6; ++r)
        put16(countsPastEnd, 60000);
    QByteArray zipShort;
    put16(zipShort, 2);
    zipShort += zipped(raw.left(10));
    QByteArray zipCut;
    put16(zipCut, 2);
    zipCut += zipped(raw).left(8);
    QByteArray layersOverrun = makeFile(1, 3, 3, 2, 8, 3, QByteArray("\0\0", 2) + raw);
    layersOverrun[37] = char(0x7F);  // the layer section's length reaches past the file

    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"RLE row longer than the row", makeFile(1, 3, 3, 2, 8, 3, overlongRow), "Damaged file!"},
        // psd-tools and ImageMagick refuse it too: the row's last sample is not in the file.
        {"RLE row shorter than the row", makeFile(1, 3, 3, 2, 8, 3, shortRow), "Damaged file!"},
        {"RLE counts past the end", makeFile(1, 3, 3, 2, 8, 3, countsPastEnd), "Damaged file!"},
        {"ZIP stream that ends early", makeFile(1, 3, 3, 2, 8, 3, zipShort), "Damaged file!"},
        {"ZIP stream cut", makeFile(1, 3, 3, 2, 8, 3, zipCut), "Damaged file!"},
        {"layer section overruns the file", layersOverrun, "Damaged file!"},
        {"99 channels", makeFile(1, 99, 3, 2, 8, 3, raw), "Bad File Format"},
        {"depth 7", makeFile(1, 3, 3, 2, 7, 3, raw), "Unsupported bit depth!"},
        {"zero width", makeFile(1, 3, 0, 2, 8, 3, raw), "Unsupported image size!"},
        {"wider than PSD allows", makeFile(1, 3, 30001, 2, 8, 3, raw), "Unsupported image size!"},
        {"PSB beyond the largest document", makeFile(2, 3, 300000, 300000, 8, 3, raw),
         "larger than the largest document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readBytes(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.message))) << r.error.toStdString();
    }
}

// Image data shorter than the header declares is refused before any plane is made: a tiny file
// claiming 30000 x 30000 pixels (raw, RLE, or ZIP too short for any deflate stream to fill), and
// files that ImageMagick wrote, cut inside the merged image; psd-tools refuses the cut files too
// and reads the whole ones.
TEST(PsdMergedImage, RawDataCutShortIsDamaged)
{
    QByteArray rawCut;
    put16(rawCut, 0);
    rawCut += rgbRaw().left(14);
    QByteArray huge;
    put16(huge, 0);
    huge += QByteArray(256, '\x7f');
    QByteArray hugeRle;
    put16(hugeRle, 1);
    hugeRle += QByteArray(256, '\0');
    QByteArray hugeZip;
    put16(hugeZip, 2);
    hugeZip += zipped(QByteArray(100000, '\0'));
    const std::pair<const char*, QByteArray> made[] = {
        {"3 x 2 RGB with 14 of 18 bytes", makeFile(1, 3, 3, 2, 8, 3, rawCut)},
        {"30000 x 30000 RGB from a ZIP stream no deflate unpacks that far", makeFile(1, 3, 30000, 30000, 8, 3, hugeZip)},
        {"30000 x 30000 RGB in a few hundred bytes", makeFile(1, 3, 30000, 30000, 8, 3, huge)},
        {"30000 x 30000 RGB, RLE counts cut", makeFile(1, 3, 30000, 30000, 8, 3, hugeRle)},
    };
    for (const auto& [name, bytes] : made) {
        SCOPED_TRACE(name);
        const Read r = readBytes(bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("Damaged file!"));
        EXPECT_EQ(r.plane.width(), 0);
    }

    if (!formattest::haveTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick missing";
    QTemporaryDir dir;
    QStringList paths;
    for (const char* depth : {"8", "16"}) {
        SCOPED_TRACE(depth);
        const QString whole = dir.filePath(QStringLiteral("whole%1.psd").arg(QLatin1String(depth)));
        const formattest::ToolRun w = formattest::runTool(
            QStringLiteral("convert"), {"-size", "40x30", "gradient:red-blue", "-depth", depth, "-compress", "none", whole});
        ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString cut = dir.filePath(QStringLiteral("cut%1.psd").arg(QLatin1String(depth)));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() - 40 * 30));
        out.close();
        EXPECT_TRUE(readMerged(whole).ok) << readMerged(whole).error.toStdString();
        const Read r = readMerged(cut);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("Damaged file!"));
        paths << whole << cut;
    }
    const QMap<QString, Oracle> psdTools = oracles(paths);
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(psdTools.value(paths[i]).Read(), i % 2 == 0) << paths[i].toStdString();
}

// ImageMagick counts spare channels in the header that its merged image leaves out (a 16-bit grey
// file of three channels holding only the grey, written from a 32-bit grey one). No resource names
// them, so the first would be the transparency; raw data that ends after the colour channels
// opens with those, opaque.
TEST(PsdMergedImage, SpareChannelsTheMergedImageLeavesOutAreNotRequired)
{
    const struct
    {
        const char* name;
        quint16 channels, depth, mode;
        int colours;
    } cases[] = {
        {"8-bit grey of 3 channels", 3, 8, 1, 1},
        {"16-bit grey of 3 channels", 3, 16, 1, 1},
        {"8-bit RGB of 5 channels", 5, 8, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bytes = c.depth / 8;
        QByteArray data;
        put16(data, 0);
        for (int i = 0; i < c.colours * 3 * 2 * bytes; ++i)
            data.append(char(7 * i + 1));
        const Read r = readBytes(makeFile(1, c.channels, 3, 2, c.depth, c.mode, data));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        for (int k = 0; k < c.colours; ++k) {
            const ChannelId id = ChannelId(c.mode == 1 ? ChannelIds::Gray : ChannelIds::Red + k);
            const QByteArray got = channelBytes(r.plane, id);
            ASSERT_EQ(got.size(), 6 * bytes);
            for (int i = 0; i < 6; ++i) {
                // stored big-endian, held in the machine's order
                const int at = (k * 6 + i) * bytes;
                const int want = bytes == 2 ? (quint8(data[2 + at]) << 8 | quint8(data[3 + at])) : quint8(data[2 + at]);
                const int have = bytes == 2 ? (quint8(got[2 * i + 1]) << 8 | quint8(got[2 * i])) : quint8(got[i]);
                EXPECT_EQ(have, want) << "channel " << k << " sample " << i;
            }
        }
        EXPECT_TRUE(IsOpaqueAlpha(r.plane.channel(ChannelIds::Alpha)));
    }
}

TEST(PsdMergedImage, MadeFilesOfTheSuite)
{
    struct Case
    {
        const char* file;
        bool ok;
        const char* message;
    } cases[] = {
        {"made/bad-version-3.psd", false, "Bad File Format"},
        {"made/bad-channels-99.psd", false, "Bad File Format"},
        // Cut inside the layer data: the merged image lies past the end.
        {"made/bad-truncated-in-layers.psd", false, "Damaged file!"},
        // A layer section one byte longer than its length field: the merged image still reads.
        {"made/im-cmyk8-flat.psd", true, ""},
        {"made/im-grey8-flat.psd", true, ""},
        {"made/im-rgb8-2layers.psb", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Read r = readMerged(formattest::testdata(QStringLiteral("psd/") + c.file));
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.message))) << r.error.toStdString();
        }
    }
}

// psd-tools' thumbnail size (resource 1036) and resolution (1005) of every suite file.
TEST(PsdMergedImage, ThumbnailSizesAndResolutionEqualPsdTools)
{
    static const char* script = R"(
import sys
from psd_tools import PSDImage
for path in sys.argv[1:]:
    try:
        r = PSDImage.open(path)._record
    except Exception:
        print('FAIL'); continue
    t = r.image_resources.get_data(1036)
    res = r.image_resources.get_data(1005)
    print('%d %d %d %d %d %d' % (r.header.width, r.header.height, t.width if t else 0, t.height if t else 0,
          res.horizontal if res else 72 * 65536, res.vertical if res else 72 * 65536))
)";
    QStringList files;
    for (const QString& f : formattest::testFiles(QStringLiteral("psd"), {QStringLiteral("*.psd"), QStringLiteral("*.psb")}))
        if (!f.contains(QLatin1String("/bad-")))
            files << f;
    QStringList args{"-c", script};
    args += files;
    const QStringList lines =
        QString::fromLatin1(formattest::runTool(QStringLiteral("/usr/bin/python3"), args).out).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), files.size());
    int withThumbnail = 0;
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        if (lines[i] == QLatin1String("FAIL"))
            continue;
        const QStringList f = lines[i].split(QLatin1Char(' '));
        QFile file(files[i]);
        FileFormatPSD format;
        QList<QSize> expected{QSize(f[0].toInt(), f[1].toInt())};
        const int tw = f[2].toInt(), th = f[3].toInt();
        if (tw >= 1 && tw <= 160 && th >= 1 && th <= 160)
            expected << QSize(tw, th);
        withThumbnail += expected.size() - 1;
        EXPECT_EQ(format.GetThumbnailSizes(&file), expected);
        MetaData::ptr_t metadata(new MetaData());
        ASSERT_TRUE(format.LoadMetaInfo(&file, metadata)) << format.GetLastError().toStdString();
        file.seek(0);
        PsdFileStruct psd(&file, 1);
        psd.ReadUpToImageData();
        EXPECT_EQ(psd.xResolution, f[4].toDouble() / 65536.0);
        EXPECT_EQ(psd.yResolution, f[5].toDouble() / 65536.0);
    }
    EXPECT_GT(withThumbnail, 50);
}

// A layered document opens with the thumbnail resource as its preview (the root's thumbnail) when
// the JPEG is 160 pixels on its larger side and the merged image is opaque: its size and mean
// colour are those of psd-tools' decode of the same resource. Files whose merged image has
// transparency, or whose thumbnail is smaller, get none from it.
TEST(PsdMergedImage, TheThumbnailIsTheLayeredDocumentsPreview)
{
    static const char* script = R"(
import sys
from psd_tools import PSDImage
for path in sys.argv[1:]:
    try:
        t = PSDImage.open(path).thumbnail()
    except Exception:
        t = None
    if t is None:
        print('none'); continue
    px = list(t.convert('RGB').getdata())
    print('%d %d %.3f %.3f %.3f' % ((t.width, t.height) + tuple(sum(p[c] for p in px) / len(px) for c in range(3))))
)";
    const QStringList files = psdtest::suiteFiles();
    QStringList args{"-c", script};
    args += files;
    const QStringList lines =
        QString::fromLatin1(formattest::runTool(QStringLiteral("/usr/bin/python3"), args).out).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), files.size());
    int previews = 0, transparent = 0;
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        QFile file(files[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PsdFileStruct psd(&file, 1);
        if (formattest::errorOf([&] {
                psd.ReadUpToImageData();
                psd.ReadLayerAndMaskInfo();
            }) != QStringLiteral("(no error)") ||
            psd.layers.empty() || psd.colorMode == 2)
            continue;  // opened as one layer from the merged image, or not at all
        file.seek(0);
        FileFormatPSD format;
        DocumentList list;
        if (!format.LoadData(&file, list, nullptr))
            continue;
        ASSERT_EQ(list.entries.size(), 1u);
        const std::vector<QImage>& shown = list.entries[0].document->GetRoot().Thumbnails(false);
        const QStringList t = lines[i].split(QLatin1Char(' '));
        const bool large = t.size() == 5 && std::max(t[0].toInt(), t[1].toInt()) >= 160;
        transparent += large && psd.mergedAlpha;
        if (!large || psd.mergedAlpha) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_FALSE(shown.empty());
        const QImage& preview = shown.front();
        EXPECT_EQ(preview.size(), QSize(t[0].toInt(), t[1].toInt()).scaled(160, 160, Qt::KeepAspectRatio));
        double mean[3] = {0, 0, 0};
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x) {
                const QRgb c = preview.pixel(x, y);
                mean[0] += qRed(c), mean[1] += qGreen(c), mean[2] += qBlue(c);
            }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[c] / (preview.width() * preview.height()), t[2 + c].toDouble(), 1.0) << c;
        ++previews;
    }
    std::printf("layered files with a thumbnail preview: %d, with a transparent merged image: %d\n", previews,
                transparent);
    EXPECT_GT(previews, 20);
}

TEST(PsdMergedImage, ResourcesSetResolutionAndMergedAlpha)
{
    struct Case
    {
        std::vector<quint32> alphaIds;
        int transparencyIndex;
        bool merged;
    } cases[] = {
        {{5, 0, 7}, -1, true}, {{3, 7}, -1, false}, {{3, 7}, 0, true}, {{0, 0}, -1, true}, {{}, -1, false},
    };
    for (const Case& c : cases) {
        QByteArray res;
        if (!c.alphaIds.empty()) {
            res += "8BIM";
            put16(res, 1053);
            put16(res, 0);
            put32(res, quint32(4 * c.alphaIds.size()));
            for (quint32 id : c.alphaIds)
                put32(res, id);
        }
        if (c.transparencyIndex >= 0) {
            res += "8BIM";
            put16(res, 1047);
            put16(res, 0);
            put32(res, 2);
            put16(res, quint16(c.transparencyIndex));
        }
        res += "8BIM";
        put16(res, 1005);
        put16(res, 0);
        put32(res, 16);
        put32(res, 300u << 16);
        put16(res, 1);
        put16(res, 1);
        put32(res, 150u << 16);
        put16(res, 1);
        put16(res, 1);
        QByteArray bytes = makeFile(1, 3, 3, 2, 8, 3, QByteArray("\0\0", 2) + rgbRaw(), res);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        PsdFileStruct psd(&buffer, 1);
        psd.ReadUpToImageData();
        EXPECT_EQ(psd.mergedAlpha, c.merged);
        EXPECT_EQ(psd.alphaIds.size(), std::set<quint32>(c.alphaIds.begin(), c.alphaIds.end()).size());
        EXPECT_EQ(psd.xResolution, 300.0);
        EXPECT_EQ(psd.yResolution, 150.0);
        EXPECT_EQ(psd.resolutionUnit, 2);
    }
}

// Writers other than the original one mark the merged image's transparency only by a negative
// layer count, or not at all beside an extra channel; resources that name or identify extra
// channels make them saved channels instead.
TEST(PsdMergedImage, MergedTransparencyFromLayerCountOrUnnamedChannel)
{
    enum Resource { None, AlphaNames, AlphaIds, AlphaIdZero };
    struct Case
    {
        const char* what;
        quint16 channels;
        Resource resource;
        int layerCount;  // 0: no layer section
        bool merged;
    } cases[] = {
        {"negative count, three channels", 3, None, -1, true},
        {"negative count beside saved-channel ids", 4, AlphaIds, -2, true},
        {"positive count, extra channel, no resources", 4, None, 2, true},
        {"no layers, extra channel, no resources", 4, None, 0, true},
        {"extra channel named in resource 1006", 4, AlphaNames, 1, false},
        {"extra channel identified as 3", 4, AlphaIds, 1, false},
        {"colour channels only", 3, None, 1, false},
        {"extra channel identified as 0", 4, AlphaIdZero, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray res;
        if (c.resource != None) {
            res += "8BIM";
            put16(res, c.resource == AlphaNames ? 1006 : 1053);
            put16(res, 0);
            put32(res, 4);
            if (c.resource == AlphaNames)
                res += QByteArray("\3Red", 4);
            else
                put32(res, c.resource == AlphaIdZero ? 0 : 3);
        }
        QByteArray image = QByteArray("\0\0", 2) + rgbRaw();
        if (c.channels == 4)
            image += QByteArray(6, '\x80');
        QByteArray bytes = makeFile(1, c.channels, 3, 2, 8, 3, image, res);
        if (c.layerCount != 0) {
            QByteArray section;
            put32(section, 8);
            put32(section, 4);
            put16(section, quint16(qint16(c.layerCount)));
            put16(section, 0);
            bytes.replace(bytes.size() - image.size() - 4, 4, section);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        PsdFileStruct psd(&buffer, 1);
        psd.ReadUpToImageData();
        EXPECT_EQ(psd.mergedAlpha, c.merged);
        const Read r = readBytes(bytes);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const QByteArray alpha = channelBytes(r.plane, ChannelIds::Alpha);
        EXPECT_EQ(quint8(alpha[0]), c.merged && c.channels == 4 ? 0x80 : 0xFF);
        // Only Photoshop's mark (identifier 0) says the colours are stored over white; at a half
        // the stored 0..25 lie below what white can blend to (127), so they come out black.
        const QByteArray red = channelBytes(r.plane, ChannelIds::Red);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(quint8(red[i]), c.resource == AlphaIdZero ? 0 : i) << i;
    }
}

// Lab opens with its samples as stored, its transparency marked by identifier 0 or not: other
// readers (ImageMagick, psd-tools) take no white out of Lab, and a white of every channel at full
// scale, as grey and RGB have it, is not Lab's (L 100, a and b 0).
TEST(PsdMergedImage, TransparentLabOpensWithItsStoredSamples)
{
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        QByteArray res;
        if (marked) {
            res += "8BIM";
            put16(res, 1053);
            put16(res, 0);
            put32(res, 4);
            put32(res, 0);
        }
        const QByteArray image = QByteArray("\0\0", 2) + rgbRaw() + QByteArray(6, '\x80');
        const Read r = readBytes(makeFile(1, 4, 3, 2, 8, 9, image, res));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const ChannelId ids[3] = {ChannelIds::L, ChannelIds::A, ChannelIds::B};
        for (int c = 0; c < 3; ++c) {
            const QByteArray got = channelBytes(r.plane, ids[c]);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(quint8(got[i]), 10 * c + i) << "channel " << c << " sample " << i;
        }
        EXPECT_EQ(channelBytes(r.plane, ChannelIds::Alpha), QByteArray(6, '\x80'));
    }
}

}  // namespace

// ---- The thumbnail resource's JPEG.

// A JPEG of a red picture, made by ImageMagick.
QByteArray redJpeg(int w, int h)
{
    const formattest::ToolRun r = formattest::runTool(
        QStringLiteral("/usr/bin/convert"), {"-size", QStringLiteral("%1x%2").arg(w).arg(h), "xc:red", "jpg:-"});
    return r.exitCode == 0 ? r.out : QByteArray();
}

// Resource 1036 over the JPEG: format 1, width, height, bytes a row, total, compressed size,
// 24 bits per pixel, 1 plane.
QByteArray thumbnailResource(quint32 w, quint32 h, const QByteArray& jpeg)
{
    QByteArray res("8BIM");
    put16(res, 1036);
    put16(res, 0);
    const QByteArray padded = jpeg.size() % 2 ? jpeg + '\0' : jpeg;
    put32(res, quint32(28 + jpeg.size()));
    const quint32 row = (w * 3 + 3) / 4 * 4;
    for (quint32 v : {1u, w, h, row, row * h, quint32(jpeg.size())})
        put32(res, v);
    put16(res, 24);
    put16(res, 1);
    return res + padded;
}

// A 320 × 240 RGB file whose merged image is blue, with the given thumbnail resource.
QByteArray blueFileWith(const QByteArray& resources)
{
    const QByteArray raw = QByteArray(2 * 320 * 240, '\0') + QByteArray(320 * 240, char(255));
    return makeFile(1, 3, 320, 240, 8, 3, QByteArray("\0\0", 2) + raw, resources);
}

// "red" or "blue" by the picture's centre.
QString colourOf(const QImage& image)
{
    if (image.isNull())
        return QStringLiteral("none");
    const QRgb c = image.pixel(image.width() / 2, image.height() / 2);
    return qRed(c) > 200 && qBlue(c) < 60 ? QStringLiteral("red") : qBlue(c) > 200 && qRed(c) < 60 ? QStringLiteral("blue") : QStringLiteral("other");
}

// The stored JPEG serves every size its larger side reaches, the merged image the others; a JPEG
// that does not read, or claims more pixels than its data holds, gives way to the merged image.
TEST(PsdMergedImage, ThumbnailResourceServesTheSizesItReaches)
{
    const QByteArray small = redJpeg(160, 120), large = redJpeg(300, 225);
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(large.isEmpty());
    QByteArray huge = small;
    const int sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i : {5, 7})
        qToBigEndian<quint16>(60000, reinterpret_cast<uchar*>(huge.data()) + sof + i);
    struct Case
    {
        const char* what;
        QByteArray resource;
        int size;
        const char* thumbnail;  // LoadThumbnail's picture at that size
        QSize drawn;
        const char* preview;    // LoadPlane's preview
    } cases[] = {
        {"160 x 120 at 160", thumbnailResource(160, 120, small), 160, "red", QSize(160, 120), "blue"},
        {"160 x 120 at 100", thumbnailResource(160, 120, small), 100, "red", QSize(100, 75), "blue"},
        {"160 x 120 at 200", thumbnailResource(160, 120, small), 200, "blue", QSize(200, 150), "blue"},
        {"300 x 225 at 256", thumbnailResource(300, 225, large), 256, "red", QSize(256, 192), "red"},
        {"no thumbnail", QByteArray(), 100, "blue", QSize(100, 75), "blue"},
        {"not a JPEG", thumbnailResource(160, 120, QByteArray(600, 'x')), 100, "blue", QSize(100, 75), "blue"},
        {"JPEG cut short", thumbnailResource(160, 120, small.left(200)), 100, "blue", QSize(100, 75), "blue"},
        {"JPEG claiming 60000 x 60000", thumbnailResource(160, 120, huge), 256, "blue", QSize(256, 192), "blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = blueFileWith(c.resource);
        QBuffer buffer(&bytes);
        FileFormatPSD format;
        QImage image;
        ASSERT_TRUE(format.LoadThumbnail(&buffer, &image, c.size, nullptr)) << format.GetLastError().toStdString();
        EXPECT_EQ(colourOf(image), QLatin1String(c.thumbnail));
        EXPECT_EQ(image.size(), c.drawn);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        QImage preview;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, metadata, &preview, nullptr));
        EXPECT_EQ(colourOf(preview), QLatin1String(c.preview));
        // The plane is the merged image whatever gave the preview.
        ASSERT_EQ(plane.width(), 320);
        ASSERT_EQ(plane.height(), 240);
        EXPECT_EQ(channelBytes(plane, ChannelIds::Blue).count(char(255)), 320 * 240);
    }
}

// ---- Reduced reads for thumbnails.

// A reduced read keeps every factor-th pixel of every factor-th row of each channel and still
// consumes all rows of a channel before the next one: an RGB image 10 rows high at factor 4 takes
// rows 0, 4 and 8 of each channel. No full-size plane is made.
TEST(PsdMergedImage, ReducedReadSamplesEveryFactorthRowOfEachChannel)
{
    const quint32 w = 9, h = 10;
    auto sample = [](int c, int y, int x) { return char(100 * c + 10 * y + x); };
    QByteArray raw;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < int(h); ++y)
            for (int x = 0; x < int(w); ++x)
                raw.append(sample(c, y, x));
    for (const int compression : {0, 2}) {
        SCOPED_TRACE(compression);
        QByteArray data;
        put16(data, quint16(compression));
        QByteArray bytes = makeFile(1, 3, w, h, 8, 3, data + (compression == 2 ? zipped(raw) : raw));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        PsdFileStruct psd(&buffer, 1);
        psd.ReadUpToImageData();
        PixelPlane plane;
        psd.ReadMergedImageReduced(plane, 4);
        ASSERT_EQ(plane.width(), 3);
        ASSERT_EQ(plane.height(), 3);
        for (int c = 0; c < 3; ++c) {
            const QByteArray got = channelBytes(plane, ChannelId(ChannelIds::Red + c));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(got[y * 3 + x], sample(c, 4 * y, 4 * x)) << c << " " << x << "," << y;
        }
        EXPECT_TRUE(IsOpaqueAlpha(plane.channel(ChannelIds::Alpha)));
    }
}

// The reduction for a thumbnail size is the largest of 32 .. 2 at which a side still reaches it.
// The reduced read of an indexed image (thumbnails) looks up every factor-th index of every
// factor-th row in the colour table; the transparency index gives alpha 0 there too.
TEST(PsdMergedImage, ReducedIndexedReadLooksUpEveryFactorthIndex)
{
    const quint32 w = 11, h = 9;
    auto index = [](int y, int x) { return quint8((7 * y + 3 * x) % 40); };
    QByteArray table(768, 0);
    for (int i = 0; i < 256; ++i) {
        table[i] = char(i * 5);
        table[256 + i] = char(255 - i);
        table[512 + i] = char(i ^ 0x55);
    }
    QByteArray raw, rle;
    put16(raw, 0);
    put16(rle, 1);
    QByteArray rows;
    for (int y = 0; y < int(h); ++y) {
        QByteArray row;
        for (int x = 0; x < int(w); ++x)
            row.append(char(index(y, x)));
        raw += row;
        put16(rle, quint16(row.size() + 1));
        rows += char(w - 1) + row;  // one literal run of the whole row
    }
    rle += rows;
    for (const int factor : {1, 2, 4, 5}) {
        for (const QByteArray& data : {raw, rle}) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << ", compression " << int(data[1]));
            QByteArray bytes = withColourTable(makeFile(1, 1, w, h, 8, 2, data, transparencyIndexResource(6)), table);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            PsdFileStruct psd(&buffer, 1);
            psd.ReadUpToImageData();
            PixelPlane plane;
            psd.ReadMergedImageReduced(plane, factor);
            const int rw = (int(w) + factor - 1) / factor, rh = (int(h) + factor - 1) / factor;
            ASSERT_EQ(plane.width(), rw);
            ASSERT_EQ(plane.height(), rh);
            const QByteArray red = channelBytes(plane, ChannelIds::Red), green = channelBytes(plane, ChannelIds::Green),
                             blue = channelBytes(plane, ChannelIds::Blue), alpha = channelBytes(plane, ChannelIds::Alpha);
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < rw; ++x) {
                    const int i = index(factor * y, factor * x), at = y * rw + x;
                    EXPECT_EQ(quint8(red[at]), quint8(i * 5)) << x << "," << y;
                    EXPECT_EQ(quint8(green[at]), quint8(255 - i)) << x << "," << y;
                    EXPECT_EQ(quint8(blue[at]), quint8(i ^ 0x55)) << x << "," << y;
                    EXPECT_EQ(quint8(alpha[at]), i == 6 ? 0 : 255) << x << "," << y;
                }
        }
    }
}

TEST(PsdMergedImage, ReductionFactorForARequestedSize)
{
    struct Case
    {
        quint32 w, h;
        int size, factor;
    } cases[] = {{1600, 1200, 100, 16}, {6400, 100, 100, 32}, {100, 100, 100, 1}, {199, 50, 100, 1},
                 {200, 50, 100, 2},     {30000, 30000, 256, 32}};
    for (const Case& c : cases) {
        QByteArray bytes = makeFile(1, 3, c.w, c.h, 8, 3, QByteArray(2, '\0'));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        PsdFileStruct psd(&buffer, 1);
        psd.ReadHeader();
        EXPECT_EQ(psd.ReductionFactorFor(c.size), c.factor) << c.w << " x " << c.h << " at " << c.size;
    }
}

// The light scan of a thumbnail load finds the thumbnail, profile and transparency resources past
// others, and ends quietly at a block without the signature.
TEST(PsdMergedImage, ThumbnailScanReadsItsResourcesAndStopsAtABadSignature)
{
    QByteArray other("8BIM");
    put16(other, 1005);
    other.append(char(3)).append("abc");  // a name of odd length: no pad byte
    put32(other, 3);
    other.append("xyz").append('\0');
    QByteArray index("8BIM");
    put16(index, 1047);
    put16(index, 0);
    put32(index, 2);
    put16(index, 7);
    QByteArray ids("8BIM");
    put16(ids, 1053);
    put16(ids, 0);
    put32(ids, 8);
    put32(ids, 4);
    put32(ids, 4);
    const QByteArray thumb = thumbnailResource(160, 120, QByteArray(10, 'j'));
    QByteArray stray("XXXX");
    put16(stray, 1046);
    put16(stray, 0);
    put32(stray, 2);
    put16(stray, 9);
    QByteArray bytes = makeFile(1, 3, 4, 4, 8, 3, QByteArray(2 + 48, '\0'), other + index + ids + thumb + stray);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct psd(&buffer, 1);
    psd.ReadHeader();
    psd.ReadColorModeData();
    psd.ScanThumbnailResources(psd.resourcesOffset);
    EXPECT_EQ(psd.transparencyIndex, 7);
    EXPECT_EQ(psd.alphaIds, (std::set<quint32>{4}));
    EXPECT_TRUE(psd.mergedAlpha);
    EXPECT_EQ(psd.thumbnailInfo.width, 160u);
    EXPECT_EQ(psd.thumbnailInfo.height, 120u);
    EXPECT_EQ(psd.thumbnailInfo.bitsPerPixel, 24);
    EXPECT_EQ(psd.thumbnailData, QByteArray(10, 'j'));
    EXPECT_EQ(psd.indexedColorCount, 0xFFFF);  // after the stray block
    EXPECT_EQ(psd.layerInfoOffset, quint64(26 + 4 + 4 + other.size() + index.size() + ids.size() + thumb.size() +
                                           stray.size()));
}

// ---- Progress of a load.

// Counts the steps it is given and cancels its job once it has seen `cancelAt` of them.
class CountingProgress : public ProgressData
{
public:
    explicit CountingProgress(int cancelAt = -1) : m_cancelAt(cancelAt) {}
    void step() override { step(1); }
    void step(int n) override
    {
        steps += n;
        ++calls;
        if (m_cancelAt >= 0 && steps >= m_cancelAt)
            Cancel();
        ProgressData::step(n);
    }
    int steps = 0, calls = 0;

private:
    int m_cancelAt;
};

// A load reports how far it has read through the file as 100 steps, each percentage once, and a
// cancel stops it at the next row with the message.
TEST(PsdMergedImage, LoadProgressIsTheShareOfTheFileRead)
{
    const quint32 w = 64, h = 300;
    QByteArray bytes = makeFile(1, 3, w, h, 8, 3, QByteArray(2, '\0') + QByteArray(int(3 * w * h), char(7)));
    QBuffer buffer(&bytes);
    FileFormatPSD format;
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t metadata;
    CountingProgress whole;
    ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, metadata, nullptr, &whole));
    EXPECT_EQ(whole.steps, 100);
    EXPECT_LE(whole.calls, 100);
    CountingProgress cancelled(40);
    EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, metadata, nullptr, &cancelled));
    EXPECT_EQ(format.GetLastError(), QStringLiteral("Canceled by user"));
    EXPECT_LT(cancelled.steps, 42);
}

// Resource 1026 holds one 16-bit group id per record.
TEST(PsdMergedImage, LayerGroupIdsFromTheirResource)
{
    QByteArray groups("8BIM");
    put16(groups, 1026);
    put16(groups, 0);
    put32(groups, 6);
    for (quint16 id : {1, 0, 2})
        put16(groups, id);
    QByteArray bytes = makeFile(1, 3, 1, 1, 8, 3, QByteArray(2 + 3, '\0'), groups);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct psd(&buffer, 1);
    psd.ReadUpToImageData();
    EXPECT_EQ(psd.layerGroupIds, (std::vector<quint16>{1, 0, 2}));
}

// ImageMagick's reading of a file's merged image (layer 0), as 8-bit RGBA.
QByteArray magickRgba(const QString& path)
{
    const formattest::ToolRun r =
        formattest::runTool(QStringLiteral("convert"), {path + QStringLiteral("[0]"), "-depth", "8", "rgba:-"});
    return r.ran && r.exitCode == 0 ? r.out : QByteArray();
}

// Photoshop's merged image of a transparent document holds the colours over white (red at 45 % as
// 255, 140, 140); the flat load shows the true colours, as ImageMagick does, and keeps the
// transparency as stored.
TEST(PsdMergedImage, TransparentMergedImagesOpenWithTheirTrueColours)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick is a test oracle: run scripts/install-deps";
    const QString dir = formattest::testdata(QStringLiteral("psd/psd-tools"));
    struct Case
    {
        const char* file;
        int x, y;
        quint8 rgba[4];  // one pixel's true colour: (c' - (1 - a) * 255) / a of the stored c', a
    };
    const Case cases[] = {
        {"opacity-fill.psd", 0, 0, {255, 0, 0, 115}},
        {"vector-mask2.psd", 2, 0, {255, 0, 0, 60}},
        {"layers/pixel-layer.psd", 13, 1, {255, 0, 255, 165}},
        {"transparency/fill-opacity.psd", 14, 5, {65, 3, 170, 102}},  // stored 179, 154, 221
        {"clip-adjustment.psd", 7, 15, {0, 255, 16, 112}},            // stored 143, 255, 150
        {"transparentbg-gimp.psd", 27, 0, {255, 255, 255, 228}},
    };
    for (const Case& c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.file);
        SCOPED_TRACE(c.file);
        const Read ours = readMerged(path);
        ASSERT_TRUE(ours.ok) << ours.error.toStdString();
        ASSERT_TRUE(ours.mergedAlpha);
        const QByteArray theirs = magickRgba(path);
        const int W = ours.plane.width(), H = ours.plane.height();
        ASSERT_EQ(theirs.size(), W * H * 4);
        const ChannelId ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};
        int partial = 0, off = 0;
        for (int k = 0; k < 4; ++k) {
            const QByteArray got = channelBytes(ours.plane, ids[k]);
            for (int i = 0; i < W * H; ++i) {
                const int a = quint8(theirs[i * 4 + 3]);
                if (k == 3)
                    partial += a > 0 && a < 255;
                // ImageMagick leaves fully transparent pixels as stored, as we do; elsewhere its
                // 16-bit arithmetic rounds a step apart from ours at most.
                if (std::abs(quint8(got[i]) - quint8(theirs[i * 4 + k])) > (k == 3 ? 0 : 1))
                    ++off;
            }
            EXPECT_EQ(quint8(got[c.y * W + c.x]), c.rgba[k]) << "channel " << k;
        }
        EXPECT_GT(partial, 0);
        EXPECT_EQ(off, 0);
    }
}
