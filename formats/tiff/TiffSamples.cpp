// TiffFileStruct's sample decoding: strips or tiles, chunky or planar, 1 to 16-bit, 24, 32 and
// 64-bit integer and 16, 24, 32 and 64-bit float samples into planes of 8-bit (1 to 8 bits),
// 16-bit (9 to 16 bits) or float channels, with palette, Lab and white-is-zero corrections; YCbCr
// blocks converted to RGB, JPEG chunks through libjpeg, CCITT chunks through their decoder.
//
// Every chunk's compressed bytes are checked to lie in the file. A tile or a strip of up to 8 MB is
// decoded whole into one buffer, a larger strip a band of rows at a time; the predictor is undone,
// then each row's samples are placed into an interleaved buffer that goes into the plane (a strip's
// row by row, a tile's in bands). A preview asked for is taken from the same buffers as they go in;
// a reduced decode takes its every f-th pixel of every f-th row the same way, with no full plane.
#include "formats/tiff/detail/TiffFileStruct.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/ExifOrientation.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/tiff/detail/TiffAssociatedAlpha.h"
#include "formats/tiff/detail/TiffCcitt.h"
#include "formats/tiff/detail/TiffChunkStream.h"
#include "formats/tiff/detail/TiffCodecs.h"
#include "formats/tiff/detail/TiffFloatSamples.h"
#include "formats/tiff/detail/TiffJpeg.h"
#include "formats/tiff/detail/TiffPackedSamples.h"
#include "formats/tiff/detail/TiffPreviewSampler.h"
#include "formats/tiff/detail/TiffYCbCr.h"
#include "storage/ChannelId.h"

#include <QBuffer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// The i-th sample of a row as its raw bits: bytes in the file's order, other widths as one
// big-endian bit string (a row holds at most 300000 × 64 samples, so i·15 stays within 32 bits).
struct SampleReader
{
    int bits;
    bool big;

    quint64 operator()(const quint8* row, size_t i) const
    {
        switch (bits) {
        case 8: return row[i];
        case 16: return big ? quint64(row[2 * i]) << 8 | row[2 * i + 1] : quint64(row[2 * i + 1]) << 8 | row[2 * i];
        case 24: case 32: case 64: {
            const int n = bits / 8;
            const quint8* p = row + i * size_t(n);
            quint64 v = 0;
            for (int b = 0; b < n; ++b)
                v |= quint64(p[b]) << (8 * (big ? n - 1 - b : b));
            return v;
        }
        case 3: return ExtractPackedSample<3>(row, quint32(i));
        case 5: return ExtractPackedSample<5>(row, quint32(i));
        case 6: return ExtractPackedSample<6>(row, quint32(i));
        case 7: return ExtractPackedSample<7>(row, quint32(i));
        case 9: return ExtractPackedSample<9>(row, quint32(i));
        case 10: return ExtractPackedSample<10>(row, quint32(i));
        case 11: return ExtractPackedSample<11>(row, quint32(i));
        case 13: return ExtractPackedSample<13>(row, quint32(i));
        case 14: return ExtractPackedSample<14>(row, quint32(i));
        case 15: return ExtractPackedSample<15>(row, quint32(i));
        default: {
            // 1, 2, 4 and 12 bits
            const size_t bit = i * size_t(bits);
            quint64 v = 0;
            for (int b = 0; b < bits; ++b) {
                const size_t at = bit + size_t(b);
                v = (v << 1) | ((row[at >> 3] >> (7 - (at & 7))) & 1u);
            }
            return v;
        }
        }
    }
};

// What one decode needs to know about the samples and the target.
struct Layout
{
    ColorKind kind = ColorKindNone;
    ChannelType type = ChannelU8;
    int bits = 8;
    bool isFloat = false;
    bool big = false;
    bool palette = false;
    bool lab = false;
    bool invert = false;
    int colours = 1;  // colour components in the file (1 for a palette index)
    int n = 1;        // components taken per pixel: colours, plus the alpha
    bool alpha = false;
    bool associated = false;  // the alpha premultiplies the colour samples
    quint64 maxValue = 255;
    bool ycbcr = false;  // stored YCbCr blocks that are converted here
    bool jpeg = false;
    bool ccitt = false;
};

template <typename T, typename U>
T bitsAs(U bits)
{
    static_assert(sizeof(T) == sizeof(U), "same width");
    T v;
    std::memcpy(&v, &bits, sizeof(T));
    return v;
}

template <typename T>
struct Convert;

template <>
struct Convert<quint8>
{
    static quint8 value(const Layout& l, quint64 v)
    {
        return l.bits == 8 ? quint8(v) : quint8(v * 255u / l.maxValue);
    }
    static quint8 full() { return 255; }
    static quint8 fromMap(quint16 v) { return quint8(v >> 8); }
    static quint8 plain(const Layout& l, quint64 v) { return value(l, v); }
    static quint64 index(const Layout&, quint64 v) { return v; }
    // signed a and b to unsigned, 128 the neutral value
    static quint8 labValue(const Layout& l, quint64 v) { return quint8(value(l, v) + 128); }
    static quint8 invert(quint8 v) { return quint8(255 - v); }
};

template <>
struct Convert<quint16>
{
    static quint16 value(const Layout& l, quint64 v)
    {
        return l.bits == 16 ? quint16(v) : quint16(v * 65535u / l.maxValue);
    }
    static quint16 full() { return 65535; }
    static quint16 fromMap(quint16 v) { return v; }
    static quint16 plain(const Layout& l, quint64 v) { return value(l, v); }
    static quint64 index(const Layout&, quint64 v) { return v; }
    static quint16 labValue(const Layout& l, quint64 v) { return quint16(value(l, v) + 32768); }
    static quint16 invert(quint16 v) { return quint16(65535 - v); }
};

// A 24-bit float sample (its bytes already in the file's order brought to a value) as held.
inline Float24 float24Of(quint64 v)
{
    return Float24{{quint8(v), quint8(v >> 8), quint8(v >> 16)}};
}

template <>
struct Convert<float>
{
    static float value(const Layout& l, quint64 v)
    {
        if (!l.isFloat)
            return float(double(v) / double(l.maxValue));
        switch (l.bits) {
        case 16: return HalfToUnitFloat(quint16(v));
        case 24: return Float24ToUnitFloat(float24Of(v).bytes);
        case 32: return ClampUnitFloat(bitsAs<float>(quint32(v)));
        default: return ClampUnitDouble(bitsAs<double>(v));
        }
    }
    // The element as a number, unclamped: a float palette's index and alpha.
    static float plain(const Layout& l, quint64 v)
    {
        if (!l.isFloat)
            return value(l, v);
        switch (l.bits) {
        case 16: return ExpandHalf(quint16(v));
        case 24: return ExpandFloat24(float24Of(v).bytes);
        case 32: return bitsAs<float>(quint32(v));
        default: return float(bitsAs<double>(v));
        }
    }
    static quint64 index(const Layout& l, quint64 v)
    {
        if (!l.isFloat)
            return v;
        // truncated toward zero, its low 16 bits; a value out of int range picks entry 0
        const float f = plain(l, v);
        return f > -2147483648.0f && f < 2147483648.0f ? quint16(qint32(f)) : 0;
    }
    // Half and 24-bit a and b are signed around 0; 32- and 64-bit ones are read as written.
    static float labValue(const Layout& l, quint64 v)
    {
        if (l.isFloat && l.bits <= 24)
            return ClampUnitFloat(plain(l, v) + 0.5f);
        return value(l, v);
    }
    static float full() { return 1.0f; }
    static float fromMap(quint16 v) { return float(v) / 65535.0f; }
    static float invert(float v) { return 1.0f - v; }
};

}  // namespace

namespace {

class ChunkDecoder
{
public:
    // The most decoded bytes of a strip held at once, beyond a single row.
    static constexpr size_t BandBytes = size_t(8) << 20;

    ChunkDecoder(TiffFileStruct& s, const Layout& l);

    // The image into `full` (when given) and every factor-th pixel of every factor-th row into
    // `reduced` (when given), in the same pass.
    template <typename T>
    void run(PixelPlane* full, PixelPlane* reduced, int factor, ProgressData* progress);

private:
    struct Geometry
    {
        quint32 width, height;       // of a chunk
        quint32 across, down;        // chunks per plane
        size_t rowBytes, chunkBytes;
        int planes;                  // sample planes that are read
        int samples;                 // samples per pixel of a chunk
    };

    void SetupCodec();
    Geometry geometry() const;
    void check(const Geometry& g) const;
    // Bytes the codec must deliver for a chunk of `rows` rows.
    size_t codecBytes(const Geometry& g, quint32 rows) const;
    // The chunk at chunkIndex decoded into `decoded` (chunkIndex advanced); "Read error!" when
    // fewer bytes came than it needs.
    void ReadChunk(const Geometry& g, quint32 rows, std::vector<quint8>& compressed, std::vector<quint8>& decoded);
    // A strip larger than BandBytes: decoded a band of rows at a time into `decoded`, each band
    // handed to put(first row, rows) before the next is decoded.
    bool banded(const Geometry& g) const;
    void readStripInBands(const Geometry& g, quint32 rows, std::vector<quint8>& compressed,
                          std::vector<quint8>& decoded, const std::function<void(quint32, quint32)>& put);
    // The chunk's stored bytes where they can be decoded from (bit order mended).
    const quint8* chunkSource(size_t index, size_t bytes, std::vector<quint8>& compressed);
    size_t storedBytes(size_t index, const Geometry& g, quint32 rows) const;
    void undoPredictor(quint8* data, size_t rows, const Geometry& g) const;
    template <typename T>
    void place(const quint8* row, quint32 pixels, int plane, const Geometry& g, T* out, int k) const;

    TiffFileStruct& m_s;
    const Layout& m_l;
    std::unique_ptr<TiffYCbCr> m_ycbcr;
    std::unique_ptr<TiffJpegDecoder> m_jpeg;
    std::vector<quint8> m_stored;
    // The file's bytes when they lie in memory: chunks are then decoded where they are.
    const quint8* m_memory = nullptr;
};

ChunkDecoder::ChunkDecoder(TiffFileStruct& s, const Layout& l) : m_s(s), m_l(l)
{
    SetupCodec();
    if (const auto* buffer = qobject_cast<const QBuffer*>(s.Device()))
        if (buffer->isOpen() && buffer->data().size() == s.GetSize())
            m_memory = reinterpret_cast<const quint8*>(buffer->data().constData());
}

// The decoders that keep state over a whole image: YCbCr to RGB and JPEG with the file's tables.
// The other compressions decode each chunk from its start (TiffCodecs, TiffChunkStream).
void ChunkDecoder::SetupCodec()
{
    const TiffFileStruct& s = m_s;
    if (m_l.ycbcr)
        m_ycbcr.reset(new TiffYCbCr(s.YCbCrCoefficients, s.ReferenceBlackWhite, s.YCbCrSubSampling[0],
                                    s.YCbCrSubSampling[1]));
    if (m_l.jpeg) {
        const bool planar = s.PlanarConfiguration == 2 && s.SamplesPerPixel > 1;
        m_jpeg.reset(new TiffJpegDecoder(s.JpegTables, s.PhotometricInterpretation == 6,
                                         planar ? 1 : int(s.SamplesPerPixel)));
    }
}

size_t ChunkDecoder::codecBytes(const Geometry& g, quint32 rows) const
{
    const quint32 height = m_s.Tiled ? g.height : rows;
    if (m_ycbcr)
        return m_ycbcr->StoredBytes(g.width, height);
    return m_s.Tiled ? g.chunkBytes : g.rowBytes * rows;
}

ChunkDecoder::Geometry ChunkDecoder::geometry() const
{
    Geometry g{};
    const TiffFileStruct& s = m_s;
    const bool planar = s.PlanarConfiguration == 2 && s.SamplesPerPixel > 1;
    g.samples = planar ? 1 : int(s.SamplesPerPixel);
    g.planes = planar ? m_l.n : 1;
    if (s.Tiled) {
        if (s.TileWidth == 0 || s.TileLength == 0 || s.TileWidth > LargestDocument::Side ||
            s.TileLength > LargestDocument::Side || quint64(s.TileWidth) * s.TileLength > quint64(LargestDocument::TiledPixels))
            ThrowFileFormatError("Read error!");
        g.width = s.TileWidth, g.height = s.TileLength;
    } else {
        g.width = s.ImageWidth, g.height = s.RowsPerStrip;
    }
    g.across = (s.ImageWidth + g.width - 1) / g.width;
    g.down = quint32((quint64(s.ImageLength) + g.height - 1) / g.height);
    g.rowBytes = size_t((quint64(g.width) * quint64(g.samples) * quint64(m_l.bits) + 7) / 8);
    const quint64 depth = s.Tiled ? std::max<quint32>(1, s.TileDepth) : 1;
    const quint64 bytes = quint64(g.rowBytes) * g.height * depth;
    if (bytes > (quint64(1) << 34))
        ThrowFileFormatError("Read error!");
    g.chunkBytes = size_t(bytes);
    return g;
}

// Every chunk lies in the file and its bytes can expand to what it must hold, before the plane
// is allocated: a small file cannot make the reader allocate a large image.
void ChunkDecoder::check(const Geometry& g) const
{
    const TiffFileStruct& s = m_s;
    const size_t perPlane = size_t(g.across) * g.down;
    const size_t total = perPlane * size_t(g.planes);
    const size_t planesInFile = s.PlanarConfiguration == 2 ? s.SamplesPerPixel : 1;
    if (s.ChunkOffsets.size() < total || perPlane * planesInFile < total)
        ThrowFileFormatError("Read error!");
    const bool counts = s.ChunkByteCounts.size() >= total;
    if (!counts && s.Compression != 1)
        ThrowFileFormatError("Read error!");
    const qint64 size = m_s.GetSize();
    for (size_t i = 0; i < total; ++i) {
        const quint32 row = quint32((i % perPlane) / g.across);
        const quint32 rows = s.Tiled ? g.height : std::min<quint32>(g.height, s.ImageLength - row * g.height);
        const size_t need = codecBytes(g, rows);
        const size_t bytes = counts ? s.ChunkByteCounts[i] : need;
        if (qint64(s.ChunkOffsets[i]) + qint64(bytes) > size)
            ThrowFileFormatError("Read error!");
        // a bilevel row takes one bit at the least
        if (m_l.ccitt ? quint64(bytes) * 8 + 8 < (s.Tiled ? g.height : rows)
                      : TiffCodecs::MaxExpansion(s.Compression, bytes) < need)
            ThrowFileFormatError("Read error!");
    }
}

const quint8* ChunkDecoder::chunkSource(size_t index, size_t bytes, std::vector<quint8>& compressed)
{
    const TiffFileStruct& s = m_s;
    // check() has seen every chunk lie inside the file
    const quint8* in = m_memory ? m_memory + s.ChunkOffsets[index] : nullptr;
    if (!in || s.FillOrder == 2) {
        compressed.resize(bytes);
        if (in) {
            if (bytes)  // an empty chunk's vector holds no memory to copy into
                std::memcpy(compressed.data(), in, bytes);
        } else {
            qint64 at = s.ChunkOffsets[index];
            if (m_s.ReadBytesAt(compressed.data(), qint64(bytes), at) != qint64(bytes))
                ThrowFileFormatError("Read error!");
        }
        if (s.FillOrder == 2)
            for (quint8& b : compressed)
                b = quint8(((b * 0x0802u & 0x22110u) | (b * 0x8020u & 0x88440u)) * 0x10101u >> 16);
        in = compressed.data();
    }
    return in;
}

size_t ChunkDecoder::storedBytes(size_t index, const Geometry& g, quint32 rows) const
{
    return index < m_s.ChunkByteCounts.size() ? m_s.ChunkByteCounts[index] : codecBytes(g, rows);
}

void ChunkDecoder::undoPredictor(quint8* data, size_t rows, const Geometry& g) const
{
    if (m_s.Predictor == 2)
        TiffCodecs::UndoHorizontal(data, rows, g.rowBytes, g.samples, m_l.bits / 8, m_l.big);
    else if (m_s.Predictor == 3)
        TiffCodecs::UndoFloatingPoint(data, rows, g.rowBytes, g.samples, m_l.bits / 8, m_l.big);
}

void ChunkDecoder::ReadChunk(const Geometry& g, quint32 rows, std::vector<quint8>& compressed,
                             std::vector<quint8>& decoded)
{
    TiffFileStruct& s = m_s;
    const size_t index = s.chunkIndex++;
    s.rowsInStrip = s.Tiled ? 0 : rows;
    const size_t need = codecBytes(g, rows);
    const size_t bytes = storedBytes(index, g, rows);
    const quint8* in = chunkSource(index, bytes, compressed);
    const size_t usedRows = m_s.Tiled ? size_t(g.height) : rows;
    if (m_jpeg) {
        m_jpeg->Decode(in, bytes, g.width, quint32(usedRows), g.height, decoded.data());
        return;
    }
    if (m_l.ccitt) {
        TiffCcitt::Decode(s.Compression, s.Compression == 4 ? s.T6Options : s.T4Options, in, bytes,
                          g.width, quint32(usedRows), decoded.data(), g.rowBytes);
        return;
    }
    if (m_ycbcr) {
        m_stored.resize(need);
        if (TiffCodecs::DecodeChunk(s.Compression, in, bytes, m_stored.data(), need) < need)
            ThrowFileFormatError("Read error!");
        m_ycbcr->ToRgb(m_stored.data(), g.width, quint32(usedRows), decoded.data(), g.rowBytes);
        return;
    }
    const size_t got = TiffCodecs::DecodeChunk(s.Compression, in, bytes, decoded.data(), need);
    if (got < need)
        ThrowFileFormatError("Read error!");
    undoPredictor(decoded.data(), usedRows, g);
}

bool ChunkDecoder::banded(const Geometry& g) const
{
    return !m_s.Tiled && !m_jpeg && !m_l.ccitt && !m_ycbcr && TiffChunkStream::Streams(m_s.Compression) &&
           g.chunkBytes > BandBytes;
}

void ChunkDecoder::readStripInBands(const Geometry& g, quint32 rows, std::vector<quint8>& compressed,
                                    std::vector<quint8>& decoded, const std::function<void(quint32, quint32)>& put)
{
    const size_t index = m_s.chunkIndex++;
    m_s.rowsInStrip = 0;
    const quint32 bandRows = quint32(std::max<size_t>(1, std::min<size_t>(rows, BandBytes / g.rowBytes)));
    const size_t bytes = storedBytes(index, g, rows);
    // a plain strip on a device is read a band at a time as well
    const bool fromDevice = m_s.Compression == 1 && !m_memory && m_s.FillOrder != 2;
    std::unique_ptr<TiffChunkStream> stream;
    if (!fromDevice)
        stream.reset(new TiffChunkStream(m_s.Compression, chunkSource(index, bytes, compressed), bytes));
    qint64 at = m_s.ChunkOffsets[index];
    for (quint32 y = 0; y < rows; y += bandRows) {
        const quint32 n = std::min(bandRows, rows - y);
        const size_t need = size_t(n) * g.rowBytes;
        const size_t got = fromDevice ? size_t(std::max<qint64>(0, m_s.ReadBytesAt(decoded.data(), qint64(need), at)))
                                      : stream->Read(decoded.data(), need);
        if (got < need)
            ThrowFileFormatError("Read error!");
        undoPredictor(decoded.data(), n, g);
        m_s.rowsInStrip = y + n;
        put(y, n);
    }
}

// One row of a chunk into the pixel buffer: all components (chunky) or component `plane`.
template <typename T>
void ChunkDecoder::place(const quint8* row, quint32 pixels, int plane, const Geometry& g, T* out, int k) const
{
    const SampleReader read{m_l.bits, m_l.big};
    const std::vector<ColorMapEntry>& map = m_s.ColorMap;
    const int first = plane < 0 ? 0 : plane;
    const int last = plane < 0 ? m_l.n : plane + 1;
    for (quint32 x = 0; x < pixels; ++x) {
        T* px = out + size_t(x) * size_t(k);
        for (int c = first; c < last; ++c) {
            const size_t index = plane < 0 ? size_t(x) * size_t(g.samples) + size_t(c) : size_t(x);
            const quint64 v = read(row, index);
            if (m_l.palette && c == 0) {
                const quint64 i = Convert<T>::index(m_l, v);
                const ColorMapEntry e = i < map.size() ? map[size_t(i)] : ColorMapEntry();
                px[0] = Convert<T>::fromMap(e.red);
                px[1] = Convert<T>::fromMap(e.green);
                px[2] = Convert<T>::fromMap(e.blue);
                continue;
            }
            if (m_l.palette) {
                px[3] = Convert<T>::plain(m_l, v);
                continue;
            }
            const bool colour = c < m_l.colours;
            if (colour && m_l.lab && c > 0)
                px[c] = Convert<T>::labValue(m_l, v);
            else if (colour && m_l.invert && c == 0)
                px[c] = Convert<T>::invert(Convert<T>::value(m_l, v));
            else
                px[c] = Convert<T>::value(m_l, v);
        }
    }
}

template <typename T>
void ChunkDecoder::run(PixelPlane* full, PixelPlane* reduced, int factor, ProgressData* progress)
{
    TiffFileStruct& s = m_s;
    const Geometry g = geometry();
    check(g);
    // ⌈v / f⌉ without the sum wrapping past 32 bits (a width near 2^32 came out as 0)
    const auto side = [factor](quint32 v) { return quint32((quint64(v) + quint64(factor) - 1) / quint64(factor)); };
    if (full)
        LargestDocument::Check(s.ImageWidth, s.ImageLength);
    else
        LargestDocument::Check(side(s.ImageWidth), side(s.ImageLength));
    const unsigned channels = TiffFileStruct::ColorKindChannels(m_l.kind);
    if (full) {
        PixelPlane fresh(channels, m_l.type, ISize(int(s.ImageWidth), int(s.ImageLength)));
        full->swap(fresh);
    }
    if (reduced) {
        PixelPlane fresh(channels, m_l.type, ISize(int(side(s.ImageWidth)), int(side(s.ImageLength))));
        reduced->swap(fresh);
    }
    PixelPlane& plane = full ? *full : *reduced;
    const PixelFormat all = plane.pixelFormat(m_l.alpha ? ChannelMasks::RegionIds : ChannelMasks::Color);
    const int k = all.count();
    const size_t perPlane = size_t(g.across) * g.down;
    // a step and a point to cancel after every row of strips (a one-strip image included, whose
    // rows are decoded a band at a time) and after every tile
    const size_t steps = s.Tiled ? perPlane : size_t(s.ImageLength);
    ProgressRange guard;
    BeginProgressRange(guard, progress, int(std::min<size_t>(steps * size_t(g.planes), 1u << 30)));
    s.chunkIndex = 0;
    s.rowsInStrip = 0;
    const bool bands = banded(g);
    const size_t bandBytes = size_t(std::max<size_t>(1, BandBytes / g.rowBytes)) * g.rowBytes;
    std::vector<quint8> compressed, decoded((bands ? std::min(bandBytes, g.chunkBytes) : g.chunkBytes) + 8);
    const bool native = m_l.bits == 8 || !m_l.big;
    // float samples are always brought into 0..1
    const bool sameElements = m_l.bits == int(sizeof(T) * 8) && !m_l.isFloat && m_l.type != ChannelF32;
    const bool direct = native && sameElements && !m_l.palette && !m_l.lab && !m_l.invert && g.planes == 1 &&
                        g.samples == k;
    // strip rows go to the plane one at a time, tile rows in bands of up to a tile of the plane
    const quint32 band = s.Tiled ? std::min<quint32>(g.height, TileSide) : 1;
    std::vector<T> pixels(size_t(g.width) * band * size_t(k));
    for (int p = 0; p < g.planes; ++p) {
        // planar data: each sample plane goes to its own channels
        PixelFormat format = all;
        if (g.planes > 1) {
            format = PixelFormat();
            const int taken = m_l.palette && p == 0 ? 3 : 1;
            const int slot0 = m_l.palette && p > 0 ? 3 : p;
            for (int i = 0; i < taken; ++i)
                format.add(all.id(slot0 + i), m_l.type);
        }
        std::unique_ptr<PlaneBandWriter> writer;
        if (full)
            writer.reset(new PlaneBandWriter(*full, format));
        std::unique_ptr<TiffPreviewSampler> sampler;
        if (reduced)
            sampler.reset(new TiffPreviewSampler(*reduced, factor, format));
        const int fk = format.count();
        const int offset = g.planes > 1 ? (m_l.palette && p > 0 ? 3 : p) : 0;
        // m decoded rows of cols pixels into the pixel buffer, each row's pixels then narrowed to
        // the format's channels
        const auto placeRows = [&](const quint8* rows, quint32 cols, quint32 m) {
            for (quint32 r = 0; r < m; ++r) {
                T* out = pixels.data() + size_t(r) * size_t(cols) * size_t(k);
                place<T>(rows + size_t(r) * g.rowBytes, cols, g.planes > 1 ? p : -1, g, out, k);
                if (fk != k)
                    for (quint32 x = 0; x < cols; ++x)
                        std::memmove(out + size_t(x) * size_t(fk), out + size_t(x) * size_t(k) + offset,
                                     sizeof(T) * size_t(fk));
            }
        };
        const auto putBlock = [&](const IRect& rect, const void* data, size_t stride) {
            if (writer)
                writer->Write(rect, data, int(stride));
            if (sampler)
                sampler->Take(rect, static_cast<const quint8*>(data), stride);
        };
        for (size_t i = 0; i < perPlane; ++i) {
            const quint32 tx = quint32(i % g.across) * g.width, ty = quint32(i / g.across) * g.height;
            const quint32 rows = std::min<quint32>(g.height, s.ImageLength - ty);
            const quint32 cols = std::min<quint32>(g.width, s.ImageWidth - tx);
            const size_t stride = size_t(cols) * size_t(k) * size_t(ChannelTypeElementSize(m_l.type));
            // rows `first` to `first + n` of a strip, decoded at the start of `decoded`
            const auto putRows = [&](quint32 first, quint32 n) {
                for (quint32 r = 0; r < n; ++r) {
                    const int y = int(ty + first + r);
                    // rows that only a reduced plane would take from are decoded and dropped
                    if (writer || y % factor == 0) {
                        const quint8* row = decoded.data() + size_t(r) * g.rowBytes;
                        // samples that are already the plane's elements go in from the decoded row
                        if (!direct)
                            placeRows(row, cols, 1);
                        const void* out = direct ? static_cast<const void*>(row) : pixels.data();
                        if (writer)
                            writer->WriteRow(y, out);
                        if (sampler)
                            sampler->Take(IRect(0, y, int(cols), y + 1), static_cast<const quint8*>(out), stride);
                    }
                    ThrowIfCanceled(guard);
                }
            };
            const auto putTile = [&] {
                if (direct) {
                    putBlock(IRect(int(tx), int(ty), int(tx + cols), int(ty + rows)), decoded.data(), g.rowBytes);
                    return;
                }
                for (quint32 r0 = 0; r0 < rows; r0 += band) {
                    const quint32 m = std::min(band, rows - r0);
                    placeRows(decoded.data() + size_t(r0) * g.rowBytes, cols, m);
                    putBlock(IRect(int(tx), int(ty + r0), int(tx + cols), int(ty + r0 + m)), pixels.data(), stride);
                }
            };
            // chunks are read in the table's order: plane by plane, each row by row
            if (bands) {
                readStripInBands(g, rows, compressed, decoded, putRows);
            } else {
                ReadChunk(g, rows, compressed, decoded);
                if (s.Tiled) {
                    putTile();
                    ThrowIfCanceled(guard);
                } else {
                    putRows(0, rows);
                }
            }
        }
        if (writer)
            writer->Flush();
        if (sampler)
            sampler->Flush();
    }
    if (!m_l.alpha) {
        const T opaque = Convert<T>::full();
        for (PixelPlane* made : {full, reduced})
            if (made)
                made->channelForOverwrite(ChannelIds::Alpha)->fillRect(made->rect(), &opaque);
    }
    if (m_l.associated)
        for (PixelPlane* made : {full, reduced})
            if (made)
                DivideOutAssociatedAlpha(*made);
}

// YCbCr comes as 8-bit chunky samples; without JPEG as blocks of 1, 2 or 4 luma samples a side.
void checkYCbCr(const TiffFileStruct& s, Layout& l)
{
    if (l.bits != 8)
        ThrowFileFormatError("Unsupported bit depth!");
    if (s.PlanarConfiguration == 2 || s.SamplesPerPixel != 3)
        ThrowFileFormatError("Unsupported color space!");
    if (l.jpeg)
        return;
    const auto valid = [](int f) { return f == 1 || f == 2 || f == 4; };
    if (!valid(s.YCbCrSubSampling[0]) || !valid(s.YCbCrSubSampling[1]) || s.Predictor != 1)
        ThrowFileFormatError("Unsupported color space!");
    l.ycbcr = true;
}

}  // namespace

void TiffFileStruct::decodeSamples(ColorKind kind, PixelPlane* full, PixelPlane* reduced, int factor,
                                   ProgressData* progress)
{
    if (kind < ColorKindGrey || kind > ColorKindLab)
        ThrowFileFormatError("Unsupported color space!");
    Layout l;
    l.kind = kind;
    l.bits = int(BitsPerSample);
    l.big = IsBigEndian();
    l.isFloat = SampleFormat == 3 && (l.bits == 16 || l.bits == 24 || l.bits == 32 || l.bits == 64);
    if (SampleFormat == 3 && !l.isFloat && l.bits > 15)
        ThrowFileFormatError("Unsupported bit depth!");
    if (l.isFloat)
        l.type = ChannelF32;
    else if (l.bits <= 8)
        l.type = ChannelU8;
    else if (l.bits <= 16)
        l.type = ChannelU16;
    else if (l.bits == 24 || l.bits == 32 || l.bits == 64)
        l.type = ChannelF32;
    else
        ThrowFileFormatError("Unsupported bit depth!");
    l.maxValue = l.bits >= 64 ? ~quint64(0) : (quint64(1) << l.bits) - 1;
    l.palette = PhotometricInterpretation == 3;
    l.lab = l.kind == ColorKindLab;
    l.invert = PhotometricInterpretation == 0;
    static const int colours[5] = {0, 1, 3, 4, 3};
    l.colours = l.palette ? 1 : colours[l.kind];
    l.alpha = !ExtraSamples.empty() && SamplesPerPixel > quint32(l.colours);
    l.n = l.colours + (l.alpha ? 1 : 0);
    // premultiplied grey, RGB or CMYK; a palette's colours, Lab's signed axes and inverted grey
    // are kept as stored
    l.associated = l.alpha && ExtraSamples.front() == 1 && !l.palette && !l.lab && !l.invert;
    if (SamplesPerPixel < quint32(l.colours) || SamplesPerPixel > 64)
        ThrowFileFormatError("Unsupported color space!");
    if (l.palette && (l.bits > 16 || ColorMap.size() < (size_t(1) << l.bits)))
        ThrowFileFormatError("Unsupported color space!");
    l.jpeg = Compression == 7;
    l.ccitt = Compression == 2 || Compression == 3 || Compression == 4 || Compression == 32771;
    // JPEG and the fax codings deliver samples of their own, which no predictor touches
    if (l.jpeg || l.ccitt)
        Predictor = 1;
    // packed samples are not differenced; libtiff reads them as stored unless LZW or Deflate,
    // where it refuses them as we do
    const bool predictorCodec = Compression == 5 || Compression == 8 || Compression == 32946;
    if (Predictor == 2 && l.bits % 8 != 0 && !predictorCodec)
        Predictor = 1;
    // differencing works on whole bytes, the float predictor on float samples only; float samples
    // are differenced as integers of their width, as libtiff and tifffile write and read them
    if ((Predictor == 2 && l.bits % 8 != 0) || (Predictor == 3 && !l.isFloat) || Predictor > 3)
        ThrowFileFormatError("Unsupported bit depth!");
    // the CCITT codings are bilevel, one sample a pixel
    if (l.ccitt && (l.bits != 1 || SamplesPerPixel != 1))
        ThrowFileFormatError("Unsupported bit depth!");
    if (l.jpeg && l.bits != 8)
        ThrowFileFormatError("Unsupported bit depth!");
    if (PhotometricInterpretation == 6)
        checkYCbCr(*this, l);

    ChunkDecoder decoder(*this, l);
    if (l.type == ChannelU8)
        decoder.run<quint8>(full, reduced, factor, progress);
    else if (l.type == ChannelU16)
        decoder.run<quint16>(full, reduced, factor, progress);
    else
        decoder.run<float>(full, reduced, factor, progress);
}

void TiffFileStruct::DecodeSamples(ColorKind kind, PixelPlane& plane, unsigned factor, ProgressData* progress)
{
    const int f = int(std::min<unsigned>(std::max(factor, 1u), INT_MAX));
    if (f == 1)
        decodeSamples(kind, &plane, nullptr, 1, progress);
    else
        decodeSamples(kind, nullptr, &plane, f, progress);
}

void TiffFileStruct::DecodeSamplesWithPreview(ColorKind kind, PixelPlane& image, PixelPlane& preview,
                                              unsigned minPreviewSide, ProgressData* progress)
{
    const auto side = [](quint32 v) { return int(std::min<quint32>(v, INT_MAX)); };
    const int factor = ReductionFactor(side(ImageWidth), side(ImageLength), side(minPreviewSide));
    decodeSamples(kind, &image, &preview, factor, progress);
}

ColorKind TiffFileStruct::decodableColorKind() const
{
    const ColorKind kind = GetColorKind();
    if (kind == ColorKindNone)
        ThrowFileFormatError("Unsupported color space!");
    return kind;
}

void TiffFileStruct::ReadImage(PixelPlane& plane, unsigned factor, ProgressData* progress)
{
    DecodeSamples(decodableColorKind(), plane, factor, progress);
    ApplyOrientation(plane, quint16(Orientation));
}

void TiffFileStruct::ReadImageWithPreview(PixelPlane& plane, PixelPlane& preview, unsigned minPreviewSide,
                                          ProgressData* progress)
{
    DecodeSamplesWithPreview(decodableColorKind(), plane, preview, minPreviewSide, progress);
    ApplyOrientation(plane, quint16(Orientation));
    ApplyOrientation(preview, quint16(Orientation));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
