/*
 * Holds the expected side of the TIFF tests and compares it with what our reader makes of a file.
 * runOracle runs a Python script on the file and parses its output into a Reference, while
 * decodeFile takes the same file through TiffFileStruct into a plane. compareWithReference turns
 * the raw reference samples into the values the plane should hold and checks them pixel by pixel.
 * planeValues supplies the plane's side of that check as interleaved doubles, everyNth thins a
 * Reference to a smaller picture, and plainTiff builds small files in memory.
 */
#include "formats/tiff/tiff_oracle.h"

#include "formats/format_test_support.h"
#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/tiff/detail/TiffFileStruct.h"
#include "storage/ChannelId.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

namespace tifftest {

namespace {
const char* const kOracle = ORVEX_SOURCE_DIR "/tests/formats/tiff/tiff_oracle.py";
}

// Returns false when the script fails or its output has the wrong shape. Only a failed run sets
// why, and r may already hold new header fields when the size check fails, so use r only after
// true.
bool runOracle(const QString& path, Reference& r, QString& why)
{
    const formattest::ToolRun run = formattest::runTool(QStringLiteral("/usr/bin/python3"), {kOracle, path});
    if (!run.ran || run.exitCode != 0) {
        why = QString::fromUtf8(run.err);
        return false;
    }
    // The first newline ends the text header; the bytes after it are raw doubles, which can
    // contain newline bytes themselves.
    const int nl = run.out.indexOf('\n');
    const QList<QByteArray> head = run.out.left(nl).split(' ');
    if (head.size() != 9)
        return false;
    r.width = head[0].toInt(), r.height = head[1].toInt(), r.spp = head[2].toInt(), r.bps = head[3].toInt();
    r.format = head[4].toInt(), r.photometric = head[5].toInt(), r.extra = head[6].toInt();
    r.associated = head[8].toInt() == 1;
    const size_t n = size_t(r.width) * r.height * r.spp, maps = size_t(head[7].toInt());
    // Samples and colour map must fill the rest exactly, 8 bytes a value: a 2x1 RGB file without a
    // map needs 6 * 8 = 48 bytes. This keeps both copies below inside the output.
    if (size_t(run.out.size() - nl - 1) != (n + maps) * 8)
        return false;
    r.samples.resize(n);
    r.colormap.resize(maps);
    if (n)
        std::memcpy(r.samples.data(), run.out.constData() + nl + 1, n * 8);
    if (maps)
        std::memcpy(r.colormap.data(), run.out.constData() + nl + 1 + n * 8, maps * 8);
    return true;
}

// The plane's channels as doubles, interleaved, in ascending id order.
std::vector<double> planeValues(const PixelPlane& plane, int& k)
{
    const PixelFormat format = plane.pixelFormat(ChannelMasks::RegionIds);
    k = format.count();
    const ChannelType type = plane.commonType();
    const size_t n = size_t(plane.width()) * plane.height() * size_t(k);
    const int es = type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : 4;
    std::vector<quint8> raw(n * size_t(es));
    PlaneBandReader(plane, format).Read(plane.rect(), raw.data(), plane.width() * k * es);
    std::vector<double> out(n);
    // A double holds each 8-bit, 16-bit and float value exactly, so callers may compare the
    // results bit for bit.
    for (size_t i = 0; i < n; ++i) {
        if (type == ChannelU8)
            out[i] = raw[i];
        else if (type == ChannelU16)
            out[i] = reinterpret_cast<const quint16*>(raw.data())[i];
        else
            out[i] = reinterpret_cast<const float*>(raw.data())[i];
    }
    return out;
}

double unitFloat(int bps, double v)
{
    if (bps == 16) {
        const double step = std::ldexp(1.0, -15);
        // Tested before NaN, so a NaN with its sign bit set gives 0 and a positive one gives 1 -
        // step.
        if (std::signbit(v))
            return 0;
        if (std::isnan(v) || v > 1)
            return 1 - step;
        // The two branches meet at 2^-14, where both give 2^-15; an input of 1 gives 1 - 2^-15.
        return v < std::ldexp(1.0, -14) ? v / 2 : v - step;
    }
    if (std::isnan(v))
        return v;
    return float(std::min(std::max(v, 0.0), 1.0));
}

namespace {

// A raw sample as the plane keeps it.
double scaled(const Reference& r, ChannelType type, double v)
{
    if (r.format == 3 && r.bps >= 16)
        return unitFloat(r.bps, v);
    // Integer samples are stretched to the plane's full range and rounded down: 12-bit 1 becomes
    // 16 (65535 / 4095 is about 16.004). Multiplying before dividing maps 4095 to exactly 65535,
    // so floor takes nothing off full scale.
    const double max = std::ldexp(1.0, r.bps) - 1;
    if (type == ChannelU8)
        return r.bps == 8 ? v : std::floor(v * 255 / max);
    if (type == ChannelU16)
        return r.bps == 16 ? v : std::floor(v * 65535 / max);
    return v / max;
}

}  // namespace

// Size and channel count are asserted first because the loop indexes the plane's values by the
// reference's dimensions.
void compareWithReference(const QString& name, const Reference& r, const PixelPlane& plane)
{
    ASSERT_EQ(plane.width(), r.width) << name.toStdString();
    ASSERT_EQ(plane.height(), r.height) << name.toStdString();
    int k = 0;
    const std::vector<double> got = planeValues(plane, k);
    const ChannelType type = plane.commonType();
    const bool palette = r.photometric == 3;
    const int colours = palette ? 1 : r.photometric == 2 || r.photometric == 8 ? 3 : r.photometric == 5 ? 4 : 1;
    const bool alpha = r.extra > 0 && r.spp > colours;
    const double full = type == ChannelU8 ? 255 : type == ChannelU16 ? 65535 : 1;
    const double half = type == ChannelU8 ? 128 : 32768;
    const double tolerance = type == ChannelF32 ? 1e-6 : 0;
    // The plane has an alpha channel even if the file has none; the expected alpha is then full.
    ASSERT_EQ(k, (palette ? 3 : colours) + 1) << name.toStdString();
    int bad = 0;
    for (size_t p = 0; p < size_t(r.width) * r.height && bad < 5; ++p) {
        const double* s = &r.samples[p * size_t(r.spp)];
        std::vector<double> want(static_cast<size_t>(k));
        if (palette) {
            // The map holds all reds, then all greens, then all blues, n of each.
            const size_t n = r.colormap.size() / 3, i = size_t(s[0]);
            for (int c = 0; c < 3; ++c) {
                const double m = r.colormap[size_t(c) * n + i];
                want[size_t(c)] = type == ChannelU8 ? std::floor(m / 256) : m;
            }
        } else {
            for (int c = 0; c < colours; ++c) {
                double v = scaled(r, type, s[c]);
                // Lab a and b are stored signed but kept offset by half the range: 8-bit 205
                // becomes (205 + 128) mod 256 = 77.
                if (r.photometric == 8 && c > 0)
                    v = std::fmod(v + half, full + 1);
                if (r.photometric == 0 && c == 0)
                    v = full - v;
                want[size_t(c)] = v;
            }
        }
        want[size_t(k - 1)] = alpha ? scaled(r, type, s[colours]) : full;
        // associated alpha comes divided out of grey, RGB and CMYK: rounded half up, held to full
        const double a = want[size_t(k - 1)];
        if (r.associated && alpha && a > 0 && !palette && r.photometric != 0 && (r.photometric < 8 || r.photometric > 10))
            for (int c = 0; c < colours; ++c) {
                const double v = want[size_t(c)];
                // Integer form of v * full / a: 8-bit v 64 at alpha 128 is 127.5 and gives 128.
                // The cap matters where a stored colour exceeds its alpha.
                want[size_t(c)] = type == ChannelF32 ? std::min(v / a, 1.0) : std::min(std::floor((2 * v * full + a) / (2 * a)), full);
            }
        for (int c = 0; c < k; ++c) {
            const double g = got[p * size_t(k) + size_t(c)], w = want[size_t(c)];
            // A NaN is matched only by a NaN; if just one side is NaN the comparison fails.
            const bool same = std::isnan(w) ? std::isnan(g) : std::fabs(g - w) <= tolerance * std::max(1.0, std::fabs(w));
            if (!same && ++bad <= 5)
                ADD_FAILURE() << name.toStdString() << " pixel " << p << " channel " << c << ": " << g << " != " << w;
        }
    }
}

// Keeps the pixels at columns and rows 0, f, 2f and so on. The size rounds up to match: width 5 at
// f = 2 gives 3, from columns 0, 2 and 4. f must be at least 1.
Reference everyNth(const Reference& r, int f)
{
    Reference reduced = r;
    reduced.width = (r.width + f - 1) / f;
    reduced.height = (r.height + f - 1) / f;
    reduced.samples.clear();
    for (int y = 0; y < r.height; y += f)
        for (int x = 0; x < r.width; x += f)
            for (int c = 0; c < r.spp; ++c)
                reduced.samples.push_back(r.samples[(size_t(y) * size_t(r.width) + size_t(x)) * size_t(r.spp) + size_t(c)]);
    return reduced;
}

void decodeFile(const QString& path, PixelPlane& plane, unsigned factor)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileFormatError(QStringLiteral("cannot open ") + path);
    TiffFileStruct tiff(&file);
    tiff.ReadHeader();
    tiff.ReadConfiguration(0, 1);
    tiff.ReadImage(plane, factor, nullptr);
}

// Builds a little-endian, uncompressed file with one directory and one strip. The size of data is
// not compared with the dimensions; it is only recorded as the strip's byte count.
QByteArray plainTiff(quint32 w, quint32 h, quint32 spp, quint32 bps, quint32 format, const std::vector<quint8>& data)
{
    // The explicit length keeps the closing zero byte, at which a plain C string would end.
    QByteArray file("II\x2A\0", 4);
    auto put = [&](quint32 v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            file.append(char(v >> (8 * b)));
    };
    // Tags stay in ascending order, as TIFF requires. The strip offset counts the 8-byte header,
    // 2-byte entry count, ten 12-byte entries and 4-byte next-directory offset, 134 in all, so the
    // 10 must change with the number of entries.
    const std::vector<std::pair<quint16, quint32>> entries = {
        {256, w}, {257, h}, {258, bps}, {259, 1}, {262, spp == 3 ? 2u : 1u}, {273, 8 + 2 + 10 * 12 + 4},
        {277, spp}, {278, h}, {279, quint32(data.size())}, {339, format}};
    put(8, 4);
    put(quint32(entries.size()), 2);
    for (const auto& e : entries)
        put(e.first, 2), put(4, 2), put(1, 4), put(e.second, 4);
    put(0, 4);
    file.append(reinterpret_cast<const char*>(data.data()), int(data.size()));
    return file;
}

}  // namespace tifftest
