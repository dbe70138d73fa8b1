/*
 * Reads and writes the HDR file itself: text header, resolution line, then scanlines of four-byte
 * RGBE pixels. Reading runs in a fixed order, ReadHeader, ReadResolution, ChooseCodec and then a
 * decode, since each step starts where the one before left the device. The decode turns bytes into
 * floats, gathers a histogram on the way, and afterwards corrects the tones and turns the picture
 * upright. Write goes the other way in one pass and leaves the tones as the plane holds them.
 */
#include "formats/hdr/detail/HdrFileStruct.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/ExifOrientation.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatSettings.h"
#include "formats/framework/LargestDocument.h"
#include "formats/hdr/detail/HdrCorrection.h"
#include "formats/hdr/detail/HdrRleCodec.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr char kMagic[] = "#?RADIANCE\n";
// Counts the newline but not the terminating zero, so header reading starts at the next line.
constexpr int kMagicSize = 11;
constexpr int kMaxToken = 16;
// Red, green, blue and white as x, y pairs, in the order of the PRIMARIES line.
constexpr float kDefaults[8] = {0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.333f, 0.333f};

// Rounds up so that a partial last block counts: 130 over 127 gives 2.
int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Matches the layout of the float rows in decode; the -1 ends the list.
const PixelFormat& rgbaFloat()
{
    static const ChannelId ids[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha, -1};
    static const PixelFormat format(ids, ChannelF32);
    return format;
}

// Digits alone are accepted, as toInt by itself would also take a sign. A number too large for int
// fails through ok.
bool decimal(const QByteArray& token, int& value)
{
    if (token.isEmpty())
        return false;
    for (char c : token)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    value = token.toInt(&ok);
    return ok;
}

// The two axis names of a resolution line and the orientation they stand for. The first axis runs
// from scanline to scanline, the second along a scanline.
struct AxisCase
{
    const char* first;
    const char* second;
    quint16 orientation;
};

// The raster's S scanlines of L pixels and how they turn into the picture.
constexpr AxisCase kAxes[] = {{"-Y", "+X", 1}, {"-Y", "-X", 2}, {"+Y", "-X", 3}, {"+Y", "+X", 4},
                              {"+X", "-Y", 5}, {"+X", "+Y", 8}, {"-X", "+Y", 7}, {"-X", "-Y", 6}};

}  // namespace

// The exponent byte has a bias of 128, and 8 more bits scale the mantissa, hence 136. Half a step
// is added to land mid-step: bytes 128, 64, 0 with exponent 129 give 128.5 / 128, 64.5 / 128 and
// 0.5 / 128.
void RgbeToFloat(const quint8* p, float* rgb)
{
    if (p[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    const float f = float(std::ldexp(1.0, int(p[3]) - 136));
    for (int i = 0; i < 3; ++i)
        rgb[i] = (float(p[i]) + 0.5f) * f;
}

// The largest component sets the shared exponent. For 1.0, 0.5, 0 frexp yields 0.5 and e = 1, the
// scale is just under 128, and the bytes are 127, 63, 0 with exponent 129.
void FloatToRgbe(const float* rgb, quint8* out)
{
    double m = 0;
    for (int i = 0; i < 3; ++i)
        if (rgb[i] > m)  // NaN never is
            m = rgb[i];
    // Too dark for the format, or no positive component: four zero bytes, which RgbeToFloat reads
    // back as black.
    if (m <= 1e-32) {
        std::memset(out, 0, 4);
        return;
    }
    // From 2^127 on, e + 128 would be 256 and wrap to 0 in a byte. The exponent is held at 255,
    // whose step is 2^(255 - 136) = 2^119, and the brightest components get 255.
    if (!std::isfinite(m) || m >= std::ldexp(1.0, 127)) {
        for (int i = 0; i < 3; ++i)
            out[i] = rgb[i] >= m ? 255 : quint8(std::clamp(double(rgb[i]) / std::ldexp(1.0, 119), 0.0, 255.0));
        out[3] = 255;
        return;
    }
    int e = 0;
    // Radiance's scale: a sample at the very top of a step stays in it
    const double scale = std::frexp(m, &e) * 255.9999 / m;
    // Negative and NaN components fail the comparison and are stored as 0.
    for (int i = 0; i < 3; ++i)
        out[i] = rgb[i] > 0 ? quint8(std::min(double(rgb[i]) * scale, 255.0)) : 0;
    out[3] = quint8(e + 128);
}

HdrFileStruct::HdrFileStruct(QIODevice* device) : BaseReadWrite(device, BigEndianMark)
{
    // This is print or screen resolution and comes from the screen settings; ReadResolution deals
    // with the pixel dimensions and leaves it alone.
    xResolution = yResolution = screenResolution();
}

HdrFileStruct::~HdrFileStruct() = default;

bool HdrFileStruct::HasMagic(QIODevice* device)
{
    if (!device->seek(0))
        return false;
    // Peeking leaves the device at the start.
    return device->peek(kMagicSize) == QByteArray(kMagic, kMagicSize);
}

// Passes each line to headerLine until an empty one ends the header. The device then stands at the
// resolution line, which ReadResolution expects.
void HdrFileStruct::ReadHeader()
{
    if (!SetPos(kMagicSize))
        ThrowFileFormatError("Read error!");
    QByteArray line;
    for (;;) {
        const quint8 c = ReadU8();
        if (c != '\n') {
            line.append(char(c));
            continue;
        }
        if (line.isEmpty())
            return;
        headerLine(line);
        line.clear();
    }
}

// A repeated key keeps its first place in the list and takes the newest value. The index map holds
// positions in entries, so removing or reordering entries would break it.
void HdrFileStruct::setEntry(const QByteArray& key, const QVariant& value)
{
    const auto at = m_entryAt.constFind(key);
    if (at != m_entryAt.constEnd()) {
        entries[*at].second = value;
        return;
    }
    m_entryAt.insert(key, entries.size());
    entries.emplace_back(key, value);
}

void HdrFileStruct::headerLine(const QByteArray& line)
{
    const int eq = line.indexOf('=');
    // Lines without `=` share one key, so of several comments the last remains.
    if (eq < 0) {
        setEntry("Comment", QString::fromUtf8(line));
        return;
    }
    const QByteArray key = line.left(eq);
    QByteArray raw = line.mid(eq + 1);
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    const QString value = QString::fromUtf8(raw);
    if (key == "FORMAT") {
        xyze = value == QLatin1String("32-bit_rle_xyze") ? 1 : 0;
        setEntry("FORMAT", value);
    } else if (key == "EXPOSURE") {
        bool ok = false;
        exposure = value.toDouble(&ok);
        // "nan" and "inf" read as doubles but are no numbers
        if (!ok || !std::isfinite(exposure))
            exposure = 0;
        setEntry("Exposure", exposure);
    } else if (key == "PRIMARIES") {
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 8)
            return;
        // All eight numbers are gathered before the members are touched, so a bad one halfway
        // leaves primaries and white unchanged.
        float v[8];
        for (int i = 0; i < 8; ++i) {
            bool ok = false;
            v[i] = parts[i].toFloat(&ok);
            // a nan or inf colorant would reach the profile's matrix
            if (!ok || !std::isfinite(v[i]))
                return;
        }
        QVariantList list;
        for (int i = 0; i < 3; ++i)
            primaries[i][0] = v[2 * i], primaries[i][1] = v[2 * i + 1], primaries[i][2] = 1.0f;
        white[0] = v[6], white[1] = v[7], white[2] = 1.0f;
        for (float f : v)
            list << double(f);
        setEntry("Primaries", list);
    } else {
        setEntry(key, value);
    }
}

// Takes four tokens, such as `-Y 600 +X 800`: 600 scanlines of 800 pixels, orientation 1. Two
// blanks in a row make an empty token, which fits neither an axis nor a number and fails the line.
bool HdrFileStruct::ReadResolution()
{
    QByteArray tokens[4];
    for (int t = 0; t < 4; ++t) {
        for (;;) {
            const quint8 c = ReadU8();
            if (c == ' ' || (c == '\n' && t == 3))
                break;
            // A newline before the fourth token, or a token longer than 16 characters, means this
            // is no resolution line; the limit also stops the read from running on through binary
            // data.
            if (c == '\n' || tokens[t].size() >= kMaxToken)
                return false;
            tokens[t].append(char(c));
        }
    }
    int s = 0, l = 0;
    if (!decimal(tokens[1], s) || !decimal(tokens[3], l) || s < 1 || l < 1)
        return false;
    for (const AxisCase& a : kAxes)
        if (tokens[0] == a.first && tokens[2] == a.second) {
            scanlines = s;
            scanlineLength = l;
            orientation = a.orientation;
            // Orientations 5 to 8 swap the sides: `+X 800 -Y 600` has 800 scanlines of 600 pixels
            // and gives a picture 800 wide and 600 high.
            const bool turned = orientation >= 5;
            width = turned ? s : l;
            height = turned ? l : s;
            return true;
        }
    return false;
}

// Judges by the bytes left and the first raster bytes, which it peeks at so that the codec still
// starts at the first scanline.
void HdrFileStruct::ChooseCodec()
{
    const qint64 remaining = GetSize() - GetPos();
    // both sides may be 2^31 - 1: their product with 4 fits only unsigned
    m_flat = remaining >= 0 && quint64(remaining) == quint64(scanlines) * quint64(scanlineLength) * 4u;
    m_newRle = false;
    // Planar scanlines can add up to the flat size by chance; flat data that starts with a
    // scanline header is taken as planar only when every scanline parses to the last byte.
    if (m_flat && scanlineLength >= 8 && scanlineLength <= 0x7FFF) {
        const QByteArray head = Device()->peek(4);
        m_flat = !(head.size() == 4 && head[0] == 2 && head[1] == 2 &&
                   (int(quint8(head[2])) << 8 | quint8(head[3])) == scanlineLength &&
                   Codecs::NewRleCodec::HoldsScanlines(Device(), remaining, scanlineLength, scanlines));
    }
    if (m_flat) {
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
        return;
    }
    const QByteArray next = Device()->peek(2);
    // Two bytes of value 2 open a new-form scanline; anything else goes to the old codec.
    m_newRle = next.size() == 2 && next[0] == 2 && next[1] == 2;
    if (m_newRle)
        SetCodec(std::make_shared<Codecs::NewRleCodec>(this));
    else
        SetCodec(std::make_shared<Codecs::OldRleCodec>(this));
}

// Compares in whole thousandths, cut toward zero, so differences below 0.003 pass: 0.642 counts as
// 0.64, 0.645 does not. The negated test also turns NaN away.
bool HdrFileStruct::DefaultColorimetry() const
{
    const float v[8] = {primaries[0][0], primaries[0][1], primaries[1][0], primaries[1][1],
                        primaries[2][0], primaries[2][1], white[0],        white[1]};
    for (int i = 0; i < 8; ++i) {
        const double d = std::trunc((double(v[i]) - double(kDefaults[i])) * 1000.0);
        if (!(d >= -2 && d <= 2))
            return false;
    }
    return true;
}

// A declared size the data cannot hold is refused before the planes are made: a new-form
// scanline takes at least its header and one run per 127 values of each plane.
void HdrFileStruct::checkDataFits()
{
    LargestDocument::Check(scanlineLength, scanlines);
    const qint64 remaining = GetSize() - GetPos();
    // Least bytes per scanline. A new-form line of 1000 pixels needs 8 runs of two bytes in each
    // of four planes plus the 4-byte header, 68 in all; an old-form line needs at least one 4-byte
    // pixel.
    const qint64 perLine = m_flat ? qint64(scanlineLength) * 4
                         : m_newRle ? 4 + 8 * qint64(ceilDiv(scanlineLength, 127))
                                    : 4;
    if (remaining < perLine * scanlines)
        ThrowFileFormatError("Read error!");
}

// Factors below 1 count as 1, and factor 1 fills the plane through the full-size path.
void HdrFileStruct::DecodeReduced(PixelPlane& plane, int factor, ProgressData* progress, bool raw)
{
    factor = std::max(factor, 1);
    if (factor == 1)
        decode(&plane, nullptr, 1, raw, progress);
    else
        decode(nullptr, &plane, factor, raw, progress);
}

void HdrFileStruct::DecodeWithPreview(PixelPlane& plane, PixelPlane& preview, int previewSide, ProgressData* progress)
{
    const int p = ReductionFactor(scanlineLength, scanlines, previewSide);
    decode(&plane, p > 1 ? &preview : nullptr, p, false, progress);
    // The picture is already small enough, so the plane itself serves as preview.
    if (p == 1)
        preview = plane;
}

// Shared by both decodes; full or reduced may be null, but not both. The planes are made in raster
// shape, L by S, and turned at the end.
void HdrFileStruct::decode(PixelPlane* full, PixelPlane* reduced, int f, bool raw, ProgressData* progress)
{
    checkDataFits();
    const int L = scanlineLength, S = scanlines;
    if (full) {
        PixelPlane made(0x201Cu, ChannelF32, ISize(L, S));
        full->swap(made);
    }
    if (reduced) {
        PixelPlane made(0x201Cu, ChannelF32, ISize(ceilDiv(L, f), ceilDiv(S, f)));
        reduced->swap(made);
    }
    const int rw = reduced ? reduced->width() : 0;
    // Without a full plane, reading ends at the last row kept: 100 scanlines at factor 8 give 13
    // rows, the last from scanline 96.
    const int lastRow = full ? S - 1 : (reduced->height() - 1) * f;
    std::vector<quint8> bytes(size_t(L) * 4);
    // RgbeToFloat writes three of every four floats, so the fourth keeps this 1 and makes the
    // pixels opaque.
    std::vector<float> row(size_t(L) * 4, 1.0f);
    std::vector<float> small(size_t(rw) * 4, 1.0f);
    std::unique_ptr<PlaneBandWriter> toFull(full ? new PlaneBandWriter(*full, rgbaFloat()) : nullptr);
    std::unique_ptr<PlaneBandWriter> toReduced(reduced ? new PlaneBandWriter(*reduced, rgbaFloat()) : nullptr);
    HdrHistogram histogram;
    qint64 counted = 0;
    ProgressRange guard;
    BeginProgressRange(guard, progress, lastRow + 1);
    for (int r = 0; r <= lastRow; ++r) {
        // Skipped rows are decoded too, because the codec reads the scanlines one after another.
        if (DecodeBytes(bytes.data(), L * 4) != qint64(L) * 4)
            ThrowFileFormatError("Read error!");
        const bool kept = r % f == 0;
        if (full || kept) {
            // When just the reduced plane is wanted, pixels it will not use are neither converted
            // nor counted.
            const int step = full ? 1 : f;
            for (int x = 0; x < L; x += step) {
                float* px = row.data() + size_t(x) * 4;
                RgbeToFloat(bytes.data() + size_t(x) * 4, px);
                for (int i = 0; i < 3; ++i)
                    histogram.Add(px[i]);
            }
            // Must agree with the number of samples added above, three for each converted pixel,
            // or the mean and the 1/128 limits shift.
            counted += qint64(full ? L : ceilDiv(L, f)) * 3;
        }
        if (toFull)
            toFull->WriteRow(r, row.data());
        if (toReduced && kept) {
            // Takes every f-th pixel as it is, without averaging.
            for (int x = 0; x < rw; ++x)
                std::memcpy(small.data() + size_t(x) * 4, row.data() + size_t(x) * size_t(f) * 4, 4 * sizeof(float));
            toReduced->WriteRow(r / f, small.data());
        }
        ThrowIfCanceled(guard);
    }
    // Rows must have reached the planes before the correction below works on them.
    if (toFull)
        toFull->Flush();
    if (toReduced)
        toReduced->Flush();
    // Raw decoding gets parameters that apply nothing, yet the picture is still turned. Otherwise
    // both planes share one set of parameters, so the preview matches the picture.
    const HdrCorrectionParams params = raw ? HdrCorrectionParams() : ComputeHdrCorrection(histogram, counted);
    for (PixelPlane* p : {full, reduced}) {
        if (!p)
            continue;
        ApplyHdrCorrection(*p, params);
        ApplyOrientation(*p, orientation);
    }
}

// Rows go out top to bottom and left to right, so the resolution line is `-Y` height `+X` width
// and needs no turning on reading. The empty line before it ends the header.
void HdrFileStruct::Write(const PixelPlane& plane, const QByteArray& software, ProgressData* progress)
{
    const int W = plane.width(), H = plane.height();
    const QByteArray header = QByteArray(kMagic) + "SOFTWARE=" + software + "\nFORMAT=32-bit_rle_rgbe\n\n-Y " +
                              QByteArray::number(H) + " +X " + QByteArray::number(W) + "\n";
    WriteBytes(header.constData(), header.size());
    // Radiance readers take scanlines outside 8..32767 pixels as flat ones.
    const bool rle = W >= 8 && W <= 0x7FFF;
    if (rle)
        SetCodec(std::make_shared<Codecs::NewRleCodec>(this));
    else
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
    static const ChannelId rgbIds[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, -1};
    const PixelFormat rgb(rgbIds, ChannelF32);
    std::vector<float> samples(size_t(W) * 3);
    std::vector<quint8> bytes(size_t(W) * 4);
    ProgressRange guard;
    BeginProgressRange(guard, progress, H);
    for (int y = 0; y < H; ++y) {
        // Fetches one row as packed RGB floats; other channels of the plane are not written.
        tGetData(plane, IRect(0, y, W, y + 1), samples.data(), 0, rgb);
        for (int x = 0; x < W; ++x)
            FloatToRgbe(samples.data() + size_t(x) * 3, bytes.data() + size_t(x) * 4);
        EncodeBytes(bytes.data(), W * 4);
        ThrowIfCanceled(guard);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
