// Every pixel layout TGA stores, built here from one known picture: grey 8 and grey + alpha 16,
// true colour 15, 16, 24 and 32, colour maps of 15-, 16-, 24- and 32-bit entries; raw and
// run-length coded with packets that cross rows; in all four origins. The oracle is the picture
// itself: the full decode must give it back, and a reduced decode every factor-th row and column
// of it, whichever way the file stores its rows and pixels.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/tga/FileFormatTGA.h"
#include "formats/tga/detail/TgaFileStruct.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

constexpr int kW = 37, kH = 11;

enum class Kind { Grey8, Grey16, True15, True16, True24, True32, Map15, Map16, Map24, Map32 };

struct Layout
{
    const char* name;
    Kind kind;
    int depth;    // bits a pixel
    int mapBits;  // bits a colour-map entry, 0 without a map
};

const Layout kLayouts[] = {
    {"grey 8", Kind::Grey8, 8, 0},         {"grey + alpha 16", Kind::Grey16, 16, 0},
    {"true colour 15", Kind::True15, 15, 0}, {"true colour 16", Kind::True16, 16, 0},
    {"true colour 24", Kind::True24, 24, 0}, {"true colour 32", Kind::True32, 32, 0},
    {"map of 15 bits", Kind::Map15, 8, 15}, {"map of 16 bits", Kind::Map16, 8, 16},
    {"map of 24 bits", Kind::Map24, 8, 24}, {"map of 32 bits", Kind::Map32, 8, 32},
};

constexpr int kMapLength = 13;

bool mapped(Kind k)
{
    return k >= Kind::Map15;
}

bool grey(Kind k)
{
    return k == Kind::Grey8 || k == Kind::Grey16;
}

int widen5(int v)
{
    return v * 8 + v / 4;
}

// The colour number of a pixel: the first and last four of every row are equal, so runs cross
// rows in every origin; a stretch of equal pixels inside the rows gives long runs.
int colourAt(int x, int y)
{
    if (x < 4 || x >= kW - 4)
        return 5;
    if (x >= 9 && x < 27 && y % 2 == 0)
        return 3;
    return (x * 7 + y * 3) % kMapLength;
}

// A 16-bit value of 5-bit red, green and blue (and bit 15 when attr) and the RGBA it stands for.
QByteArray packed555(int r, int g, int b, bool attr, quint8 rgba[4])
{
    rgba[0] = quint8(widen5(r)), rgba[1] = quint8(widen5(g)), rgba[2] = quint8(widen5(b)), rgba[3] = 255;
    const quint16 v = quint16(r << 10 | g << 5 | b | (attr ? 0x8000 : 0));
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

// Blue, green, red (and alpha when it is not -1) as stored, and the RGBA they stand for.
QByteArray bgra(int r, int g, int b, int a, quint8 rgba[4])
{
    rgba[0] = quint8(r), rgba[1] = quint8(g), rgba[2] = quint8(b), rgba[3] = a < 0 ? 255 : quint8(a);
    QByteArray bytes;
    bytes += char(rgba[2]), bytes += char(rgba[1]), bytes += char(rgba[0]);
    return a < 0 ? bytes : bytes + char(rgba[3]);
}

// The stored bytes of a colour-map entry and the RGBA it stands for.
QByteArray mapEntry(Kind k, int c, quint8 rgba[4])
{
    if (k == Kind::Map15 || k == Kind::Map16) {
        // Bit 15 (attribute) is set on odd entries; it carries no alpha.
        return packed555(c * 2, 31 - c, (c * 3) % 32, c % 2, rgba);
    }
    return bgra(c * 19, 255 - c * 17, c * 11, k == Kind::Map32 ? 40 + c * 15 : -1, rgba);
}

// The stored bytes of the pixel at (x, y) of the picture and its RGBA.
QByteArray pixelAt(Kind k, int x, int y, quint8 rgba[4])
{
    const int c = colourAt(x, y);
    if (mapped(k)) {
        mapEntry(k, c, rgba);
        return QByteArray(1, char(c));
    }
    if (grey(k)) {
        const quint8 g = quint8(c * 19), a = quint8(50 + c * 13);
        rgba[0] = rgba[1] = rgba[2] = g;
        rgba[3] = k == Kind::Grey16 ? a : 255;
        return k == Kind::Grey16 ? QByteArray(1, char(g)) + char(a) : QByteArray(1, char(g));
    }
    if (k == Kind::True15 || k == Kind::True16)
        return packed555((c * 2) % 32, x % 32, (y * 3) % 32, k == Kind::True16 && c % 2, rgba);
    return bgra(c * 19, x < 4 || x >= kW - 4 ? 7 : x * 9, c * 23, k == Kind::True32 ? 50 + c * 13 : -1, rgba);
}

// Run-length packets over the whole pixel stream, ignoring row ends: runs of equal pixels, raw
// packets of the rest, at most 128 pixels a packet.
QByteArray runLength(const QList<QByteArray>& pixels)
{
    QByteArray out;
    for (int i = 0; i < pixels.size();) {
        int run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        if (run > 1) {
            out += char(0x80 | (run - 1));
            out += pixels[i];
            i += run;
            continue;
        }
        int raw = 1;
        while (i + raw < pixels.size() && raw < 128 && pixels[i + raw] != pixels[i + raw - 1])
            ++raw;
        if (i + raw < pixels.size() && raw > 1)
            --raw;  // the last one begins a run
        out += char(raw - 1);
        for (int j = 0; j < raw; ++j)
            out += pixels[i + j];
        i += raw;
    }
    return out;
}

struct Made
{
    QByteArray file;
    QByteArray rgba;  // the picture, top row first
};

Made make(const Layout& l, bool rle, bool fromTop, bool fromRight)
{
    Made m;
    QByteArray head(18, 0);
    head[1] = char(l.mapBits ? 1 : 0);
    head[2] = char((mapped(l.kind) ? 1 : grey(l.kind) ? 3 : 2) + (rle ? 8 : 0));
    qToLittleEndian(quint16(l.mapBits ? kMapLength : 0), head.data() + 5);
    head[7] = char(l.mapBits);
    qToLittleEndian(quint16(kW), head.data() + 12);
    qToLittleEndian(quint16(kH), head.data() + 14);
    head[16] = char(l.depth);
    const int alphaBits = l.kind == Kind::True32 || l.kind == Kind::Grey16 || l.kind == Kind::Map32 ? 8
                        : l.kind == Kind::True16                                                    ? 1
                                                                                                    : 0;
    head[17] = char(alphaBits | (fromTop ? 0x20 : 0) | (fromRight ? 0x10 : 0));
    m.file = head;
    quint8 rgba[4];
    for (int c = 0; l.mapBits && c < kMapLength; ++c)
        m.file += mapEntry(l.kind, c, rgba);
    QList<QByteArray> stored;
    for (int r = 0; r < kH; ++r)
        for (int i = 0; i < kW; ++i)
            stored << pixelAt(l.kind, fromRight ? kW - 1 - i : i, fromTop ? r : kH - 1 - r, rgba);
    if (rle)
        m.file += runLength(stored);
    else
        for (const QByteArray& p : stored)
            m.file += p;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            pixelAt(l.kind, x, y, rgba);
            m.rgba.append(reinterpret_cast<const char*>(rgba), 4);
        }
    return m;
}

struct Variant
{
    bool rle, fromTop, fromRight;
};

const Variant kVariants[] = {{false, false, false}, {false, true, false}, {false, false, true}, {false, true, true},
                             {true, false, false},  {true, true, false},  {true, false, true},  {true, true, true}};

std::string traceOf(const Layout& l, const Variant& v)
{
    return std::string(l.name) + (v.rle ? ", RLE" : ", raw") + (v.fromTop ? ", from the top" : ", from the bottom") +
           (v.fromRight ? ", from the right" : ", from the left");
}

// The bytes as a .tga file in dir (the format takes files by their suffix).
QString fileIn(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("layout.tga"));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

TEST(TgaLayouts, EveryLayoutLoadsAsThePictureItWasMadeFrom)
{
    QTemporaryDir dir;
    for (const Layout& l : kLayouts)
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(traceOf(l, v));
            const Made m = make(l, v.rle, v.fromTop, v.fromRight);
            FileFormatTGA format;
            QFile file(fileIn(dir, m.file));
            PixelPlane plane;
            ProfilePtr profile;
            MetaData::ptr_t metadata(new MetaData());
            ASSERT_TRUE(format.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr))
                << format.GetLastError().toStdString();
            ASSERT_EQ(plane.size(), ISize(kW, kH));
            EXPECT_TRUE(formattest::rgbaBytes(plane) == m.rgba);
        }
}

TEST(TgaLayouts, AReducedDecodeTakesEveryFactorthRowAndColumnOfThePicture)
{
    QTemporaryDir dir;
    for (const int f : {2, 3})
        for (const Layout& l : kLayouts)
            for (const Variant& v : kVariants) {
                SCOPED_TRACE(traceOf(l, v) + ", factor " + std::to_string(f));
                const Made m = make(l, v.rle, v.fromTop, v.fromRight);
                QFile file(fileIn(dir, m.file));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                TgaFileStruct tga(&file);
                tga.ReadHeader();
                PixelPlane plane;
                tga.ReadReduced(plane, f, nullptr);
                const int w = (kW + f - 1) / f, h = (kH + f - 1) / f;
                ASSERT_EQ(plane.size(), ISize(w, h));
                QByteArray expected;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        expected += m.rgba.mid((y * f * kW + x * f) * 4, 4);
                EXPECT_TRUE(formattest::rgbaBytes(plane) == expected);
            }
}

}  // namespace
