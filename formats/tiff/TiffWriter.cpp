// TiffFileStruct's writer: one classic little-endian TIFF of one directory. The header comes
// first with a placeholder for the directory offset, then every strip or tile as it is encoded,
// then the directory with its value area; the header's link is patched last.
#include "formats/tiff/detail/TiffFileStruct.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/tiff/detail/TiffCodecs.h"
#include "formats/tiff/detail/TiffFloatSamples.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// An entry before it is placed in the file. `count` is the number of values, not of bytes: three
// shorts give count 3 and 6 bytes.
struct Field
{
    quint16 type = 3;
    quint32 count = 0;
    QByteArray bytes;  // little-endian values
};

}  // namespace

// One image file directory in the making: its entries by tag, written with their value area; it
// reports where each entry's values were written so that placeholder arrays can be patched.
class TiffDirectoryWriter
{
public:
    void shorts(quint16 tag, const std::vector<quint32>& v) { add(tag, 3, v, 2); }
    void longs(quint16 tag, const std::vector<quint32>& v) { add(tag, 4, v, 4); }
    // The value picks the type: 65535 goes out as a 2-byte SHORT, 65536 as a 4-byte LONG.
    void one(quint16 tag, quint32 v) { v > 0xFFFF ? longs(tag, {v}) : shorts(tag, {v}); }
    void rational(quint16 tag, double x)
    {
        qint32 num = 0, den = 1;
        RationalFromDouble(x, num, den);
        add(tag, 5, {quint32(num), quint32(den)}, 4);
        // `add` counted two 32-bit words, but a RATIONAL is one value made of both, so the count
        // drops to 1 while the 8 bytes stay.
        fields[tag].count = 1;
    }
    // Fits only types of one byte a value, because the byte size doubles as the count. An entry
    // already held under the tag is replaced.
    void undefined(quint16 tag, const QByteArray& data, quint16 type = 7)
    {
        Field& f = fields[tag];
        f.type = type, f.count = quint32(data.size()), f.bytes = data;
    }
    void ascii(quint16 tag, const QByteArray& text)
    {
        // The terminating NUL is part of an ASCII value and is counted: "ab" gives count 3.
        undefined(tag, text + '\0', 2);
    }

    // The directory and its value area at the device position (an even offset).
    quint32 write(BaseReadWrite& s)
    {
        qint64 at = s.GetPos();
        // The pad byte lies in front of the directory, and the returned offset skips it.
        if (at & 1) {
            s.WriteU8(0);
            ++at;
        }
        const quint32 start = quint32(at);
        // The value area follows the 2-byte entry count, 12 bytes an entry and the 4-byte link:
        // three entries at offset 8 put it at 8 + 2 + 36 + 4 = 50.
        quint32 area = start + 2 + quint32(fields.size()) * 12 + 4;
        QByteArray entries, values;
        auto put16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
        auto put32 = [&](QByteArray& b, quint32 v) { put16(b, quint16(v)), put16(b, quint16(v >> 16)); };
        put16(entries, quint16(fields.size()));
        // The map yields ascending tags, the order TIFF requires, whatever order the entries were
        // added in.
        for (const auto& [tag, f] : fields) {
            put16(entries, tag);
            put16(entries, f.type);
            put32(entries, f.count);
            if (f.bytes.size() <= 4) {
                // Tag, type and count of this entry are already appended, so the size of `entries`
                // points at its value field: start + 10 for the first entry.
                valuesAt[tag] = start + quint32(entries.size());
                QByteArray inline4 = f.bytes;
                inline4.append(QByteArray(4 - inline4.size(), '\0'));
                entries.append(inline4);
            } else {
                valuesAt[tag] = area + quint32(values.size());
                put32(entries, area + quint32(values.size()));
                values.append(f.bytes);
                // The pad keeps the next value on an even offset; the entry's count does not
                // include it.
                if (values.size() & 1)
                    values.append('\0');
            }
        }
        // A zero link ends the directory chain.
        put32(entries, 0);
        s.WriteBytes(entries.constData(), entries.size());
        s.WriteBytes(values.constData(), values.size());
        return start;
    }

    // Where the entry's values lie in the file, once written.
    std::map<quint16, quint32> valuesAt;

private:
    void add(quint16 tag, quint16 type, const std::vector<quint32>& v, int size)
    {
        // Replaces what the tag held before. Just the low `size` bytes of a value are kept, lowest
        // first: 0x0102 as a short becomes 02 01.
        Field& f = fields[tag];
        f.type = type, f.count = quint32(v.size()), f.bytes.clear();
        for (quint32 x : v)
            for (int b = 0; b < size; ++b)
                f.bytes.append(char((x >> (8 * b)) & 0xFF));
    }

    std::map<quint16, Field> fields;
};

namespace {

struct Model
{
    unsigned colour;
    quint32 photometric;
};

// The colour mask must equal one of the sets exactly; a plane with part of a set, or with channels
// of two, throws. The second number is the PhotometricInterpretation: 1 is grey with black at
// zero, 2 RGB, 5 separated inks, 8 CIE L*a*b*.
Model modelOf(const PixelPlane& plane)
{
    const unsigned set = plane.channelMask(ChannelMasks::Color);
    if (set == 0x2u)
        return {set, 1};
    if (set == 0x1Cu)
        return {set, 2};
    if (set == 0x1E0u)
        return {set, 5};
    if (set == 0xE00u)
        return {set, 8};
    ThrowFileFormatError("Unsupported color space!");
}

// What a plane is written with: its colour channels, the alpha when asked for and present.
PixelFormat writtenFormat(const PixelPlane& plane, bool alpha)
{
    const unsigned colour = modelOf(plane).colour;
    // One colour channel's type stands for the whole pixel, alpha included, so all samples written
    // have one size.
    const ChannelType type = plane.channelType(ChannelIdIterator(colour).id());
    const bool withAlpha = alpha && plane.hasChannel(ChannelIds::Alpha);
    return PixelFormat(colour | (withAlpha ? channelBit(ChannelIds::Alpha) : 0u), type);
}

// The samples of one strip or tile as the file holds them: a and b of 8- and 16-bit Lab signed
// around 0 (positions 1 and 2 of the pixel), float samples within 0..1 (NaN as it is).
void convertSamples(quint8* data, size_t elements, int bytes, bool lab, int k, int firstPosition)
{
    if (bytes == 4) {
        for (size_t i = 0; i < elements; ++i) {
            float v;
            // Copied out and back because a byte buffer need not be aligned for float access.
            std::memcpy(&v, data + i * 4, 4);
            v = ClampUnitFloat(v);
            std::memcpy(data + i * 4, &v, 4);
        }
        return;
    }
    if (!lab)
        return;
    for (size_t i = 0; i < elements; ++i) {
        // Chunky data counts 0 to k - 1 within each pixel; planar data has k = 1, so each sample
        // takes firstPosition, its channel's index. The data must start at a whole pixel. Alpha of
        // a Lab pixel is at position 3 and stays as it is.
        const int position = firstPosition + int(i % size_t(k));
        if (position == 1 || position == 2) {
            quint8& high = data[i * size_t(bytes) + size_t(bytes - 1)];  // little-endian values
            // Taking 128 from the top byte shifts the value by half its range: 8-bit 128 becomes
            // 0, 16-bit 0x8000 becomes 0x0000. The low byte needs no change.
            high = quint8(high - 128);
        }
    }
}

// The samples the encoders write: the plane's written channels, chunky or one channel a chunk.
struct SampleLayout
{
    // The initialisers build on each other, so the members must stay declared in this order. A
    // single channel counts as chunky even when planar is asked for. RGB with alpha gives samples
    // 1 and planes 4 when planar, 4 and 1 when chunky.
    SampleLayout(const PixelPlane& plane, bool alpha, quint32 planarConfiguration)
        : format(writtenFormat(plane, alpha)), bytes(ChannelTypeElementSize(format.type(0))),
          planar(planarConfiguration == 2 && format.count() > 1), samples(planar ? 1 : format.count()),
          planes(planar ? format.count() : 1), lab(modelOf(plane).photometric == 8)
    {
    }
    // The channels of chunk plane c.
    PixelFormat channels(int c) const
    {
        if (!planar)
            return format;
        PixelFormat one;
        one.add(format.id(c), format.type(c));
        return one;
    }

    PixelFormat format;
    int bytes;
    bool planar;
    int samples, planes;
    bool lab;
};

}  // namespace

// One strip or tile at a time: its rows gathered, then differenced as asked and compressed as one
// stream when it is finished.
class TiffChunkCodec
{
public:
    TiffChunkCodec(TiffFileStruct& s, int bytes, int samples, int deflateLevel)
        : m_s(s), m_bytes(bytes), m_samples(samples), m_level(deflateLevel)
    {
    }

    void BeginStrip(quint32 rows, size_t rowBytes) { begin(rows, rowBytes); }
    void BeginTile(quint32 width, quint32 length) { begin(length, size_t(width) * size_t(m_samples * m_bytes)); }
    // Only gathers. By the time of Finish the calls must have supplied rows × rowBytes bytes, the
    // extent the predictors work on.
    void Encode(const quint8* data, size_t size) { m_chunk.insert(m_chunk.end(), data, data + size); }
    // The chunk compressed and written; its byte count.
    quint32 Finish()
    {
        // Differencing changes the gathered chunk in place, so it has to precede compression. The
        // last argument says the samples are little-endian; Predictor 1 leaves them alone.
        if (m_s.Predictor == 2)
            TiffCodecs::ApplyHorizontal(m_chunk.data(), m_rows, m_rowBytes, m_samples, m_bytes, false);
        else if (m_s.Predictor == 3)
            TiffCodecs::ApplyFloatingPoint(m_chunk.data(), m_rows, m_rowBytes, m_samples, m_bytes, false);
        // EncodeChunk appends, so the previous chunk's output must be dropped first.
        m_encoded.clear();
        TiffCodecs::EncodeChunk(m_s.Compression, m_chunk.data(), m_chunk.size(), m_encoded, m_level, m_rowBytes);
        m_s.WriteBytes(m_encoded.data(), qint64(m_encoded.size()));
        // classic TIFF offsets are 32-bit: a larger file would point its readers at wrong data
        if (m_s.GetPos() > qint64(0xFFFFFFFFu))
            ThrowFileFormatError("Write error!");
        return quint32(m_encoded.size());
    }

private:
    void begin(quint32 rows, size_t rowBytes)
    {
        m_rows = rows, m_rowBytes = rowBytes;
        // Clearing keeps the capacity, so later chunks of the same size need no new allocation.
        m_chunk.clear();
        m_chunk.reserve(size_t(rows) * rowBytes);
    }

    TiffFileStruct& m_s;
    int m_bytes, m_samples, m_level;
    quint32 m_rows = 0;
    size_t m_rowBytes = 0;
    std::vector<quint8> m_chunk, m_encoded;
};

quint32 TiffFileStruct::writeSubDirectory(const ContainerNode::ptr_t& container)
{
    if (!container)
        return 0;
    SetPos(GetSize());
    if (GetPos() & 1)
        WriteU8(0);
    const quint32 at = quint32(GetPos());
    Relocations relocations;
    quint32 next = 0;
    // A result of 0 tells WriteImage to leave the pointer tag out. It cannot be mistaken for a
    // real offset there, as the header already occupies the start of the file.
    return WriteDirectory(container, *this, relocations, next) > 0 ? at : 0;
}

void TiffFileStruct::EncodeStrips(const PixelPlane& plane, bool alpha, quint32 planar, quint32 rowsPerStrip,
                                  ProgressData* progress)
{
    const SampleLayout l(plane, alpha, planar);
    const int bytes = l.bytes, samples = l.samples, planes = l.planes;
    const bool isPlanar = l.planar, lab = l.lab;
    const quint32 W = quint32(plane.width()), H = quint32(plane.height());
    // A step of 0 would keep the strip loop from ever advancing.
    const quint32 R = std::max<quint32>(1, rowsPerStrip);
    const size_t rowBytes = size_t(W) * size_t(samples * bytes);
    std::vector<quint8> rows(rowBytes * std::min(R, std::max<quint32>(H, 1)));
    TiffChunkCodec codec(*this, bytes, samples, m_deflateLevel);
    ProgressRange guard;
    // Progress is measured in rows over all planes, capped at 2^30 so that the count fits an int.
    BeginProgressRange(guard, progress, int(std::min<quint64>(quint64(H) * quint64(planes), 1u << 30)));
    // planar data: all strips of the first channel, then those of the next
    for (int c = 0; c < planes; ++c) {
        const PlaneBandReader reader(plane, l.channels(c));
        for (quint32 y0 = 0; y0 < H; y0 += R) {
            // The last strip may be shorter: 10 rows at 4 a strip give 4, 4 and 2.
            const quint32 n = std::min(R, H - y0);
            RowsPerStrip = n;
            // Taken before Finish writes the strip, so it is the strip's first byte. Finish throws
            // once the position passes 32 bits, which keeps the next strip's offset within range.
            ChunkOffsets.push_back(quint32(GetPos()));
            codec.BeginStrip(n, rowBytes);
            if (W > 0)
                reader.Read(IRect(0, int(y0), int(W), int(y0 + n)), rows.data(), int(rowBytes));
            for (quint32 r = 0; r < n; ++r) {
                quint8* row = rows.data() + size_t(r) * rowBytes;
                // Each row begins at a whole pixel, so converting row by row keeps the sample
                // positions right.
                convertSamples(row, size_t(W) * size_t(samples), bytes, lab, samples, isPlanar ? c : 0);
                codec.Encode(row, rowBytes);
                ThrowIfCanceled(guard);
            }
            ChunkByteCounts.push_back(codec.Finish());
        }
    }
}

void TiffFileStruct::EncodeTiles(const PixelPlane& plane, bool alpha, quint32 planar, quint32 tileWidth,
                                 quint32 tileLength, ProgressData* progress)
{
    const SampleLayout l(plane, alpha, planar);
    const int bytes = l.bytes, samples = l.samples, planes = l.planes;
    const bool isPlanar = l.planar, lab = l.lab;
    const quint32 W = quint32(plane.width()), H = quint32(plane.height());
    // Partial tiles count as whole ones: a width of 300 with 256-wide tiles gives (300 + 255) /
    // 256 = 2 across.
    const quint32 across = (W + tileWidth - 1) / tileWidth, down = (H + tileLength - 1) / tileLength;
    const size_t rowBytes = size_t(tileWidth) * size_t(samples * bytes);
    std::vector<quint8> tile(rowBytes * tileLength);
    TiffChunkCodec codec(*this, bytes, samples, m_deflateLevel);
    ProgressRange guard;
    BeginProgressRange(guard, progress, int(std::min<quint64>(quint64(across) * down * quint64(planes), 1u << 30)));
    for (int c = 0; c < planes; ++c) {
        const PlaneBandReader reader(plane, l.channels(c));
        for (quint32 ty = 0; ty < H; ty += tileLength) {
            for (quint32 tx = 0; tx < W; tx += tileWidth) {
                const quint32 cols = std::min(tileWidth, W - tx), n = std::min(tileLength, H - ty);
                ChunkOffsets.push_back(quint32(GetPos()));
                // Edge tiles are stored at full size too, so the codec gets the full dimensions
                // and not cols and n.
                codec.BeginTile(tileWidth, tileLength);
                // the part of an edge tile outside the plane is written as zeros
                std::fill(tile.begin(), tile.end(), 0);
                // The stride is a full tile row, so a clipped tile fills the top left corner and
                // the cleared rest stays in place.
                reader.Read(IRect(int(tx), int(ty), int(tx + cols), int(ty + n)), tile.data(), int(rowBytes));
                convertSamples(tile.data(), size_t(tileWidth) * tileLength * size_t(samples), bytes, lab, samples,
                               isPlanar ? c : 0);
                codec.Encode(tile.data(), tile.size());
                ChunkByteCounts.push_back(codec.Finish());
                ThrowIfCanceled(guard);
            }
        }
    }
}

// The entry's values, written as 32-bit values where the directory put its placeholders.
void TiffFileStruct::patchArray(const TiffDirectoryWriter& directory, quint16 tag, const std::vector<quint32>& values)
{
    QByteArray bytes;
    for (quint32 v : values)
        for (int b = 0; b < 4; ++b)
            bytes.append(char((v >> (8 * b)) & 0xFF));
    // `at` throws when the tag was not in the written directory. `values` must be as many as the
    // placeholders, or the write would run into the bytes after them.
    SetPos(directory.valuesAt.at(tag));
    WriteBytes(bytes.constData(), bytes.size());
}

void TiffFileStruct::WriteStrips(TiffDirectoryWriter& directory, const PixelPlane& plane, bool alpha,
                                 quint32 planar, quint32 rowsPerStrip, ProgressData* progress)
{
    const quint32 strips = (quint32(plane.height()) + rowsPerStrip - 1) / rowsPerStrip;
    const int k = writtenFormat(plane, alpha).count();
    // The multiplier must agree with SampleLayout's planes: 5 strips of planar RGB need 15
    // entries, of chunky RGB 5.
    const std::vector<quint32> zeros(size_t(strips) * size_t(planar == 2 && k > 1 ? k : 1), 0);
    // Stored as longs even though they are zero, because patchArray writes 4 bytes a value.
    directory.longs(273, zeros);
    directory.longs(279, zeros);
    // The directory goes out before the samples: this fixes where its arrays lie and leaves the
    // position at the end of the file, where the first strip starts.
    writeDirectory(directory);
    // EncodeStrips appends, so entries left from an earlier read or write would end up in the
    // patched arrays.
    ChunkOffsets.clear();
    ChunkByteCounts.clear();
    EncodeStrips(plane, alpha, planar, rowsPerStrip, progress);
    patchArray(directory, 273, ChunkOffsets);
    patchArray(directory, 279, ChunkByteCounts);
    // Patching moved the position back into the directory; this returns it to the end.
    SetPos(GetSize());
}

void TiffFileStruct::WriteTiles(TiffDirectoryWriter& directory, const PixelPlane& plane, bool alpha,
                                quint32 planar, quint32 tileWidth, quint32 tileLength, ProgressData* progress)
{
    const quint32 across = (quint32(plane.width()) + tileWidth - 1) / tileWidth;
    const quint32 down = (quint32(plane.height()) + tileLength - 1) / tileLength;
    const int k = writtenFormat(plane, alpha).count();
    // A 300 × 200 plane in 256-sided tiles has 2 × 1 tiles, so 2 entries when chunky and 6 for
    // planar RGB.
    const std::vector<quint32> zeros(size_t(across) * down * size_t(planar == 2 && k > 1 ? k : 1), 0);
    directory.longs(324, zeros);
    directory.longs(325, zeros);
    // As with strips, the directory must be written before the first tile so that its arrays have
    // a place to be patched.
    writeDirectory(directory);
    ChunkOffsets.clear();
    ChunkByteCounts.clear();
    EncodeTiles(plane, alpha, planar, tileWidth, tileLength, progress);
    patchArray(directory, 324, ChunkOffsets);
    patchArray(directory, 325, ChunkByteCounts);
    SetPos(GetSize());
}

// The directory at the end of the file, linked from the header.
void TiffFileStruct::writeDirectory(TiffDirectoryWriter& directory)
{
    SetPos(GetSize());
    const quint32 at = directory.write(*this);
    const qint64 end = GetPos();
    // Bytes 4 to 7 of the header hold the first directory's offset. The saved end is restored
    // afterwards so that the samples do not overwrite the header.
    SetPos(4);
    WriteU32(at);
    SetPos(end);
}

void TiffFileStruct::WriteImage(const PixelPlane& plane, const TiffWriteSettings& settings, ProgressData* progress)
{
    // An unsupported colour model or sample type throws before anything is written to the device.
    const Model model = modelOf(plane);
    const ChannelType type = plane.channelType(ChannelIdIterator(model.colour).id());
    const int bytes = type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 0;
    if (!bytes)
        ThrowFileFormatError("Unsupported bit depth!");
    const bool alpha = settings.alpha && plane.hasChannel(ChannelIds::Alpha);
    const int k = writtenFormat(plane, alpha).count();
    const quint32 W = quint32(plane.width()), H = quint32(plane.height());
    const bool planar = settings.planar && k > 1;
    const int samples = planar ? 1 : k;
    quint32 cw = 0, ch = 0;
    if (settings.tiled) {
        // TIFF wants tile sides in multiples of 16, so the side is rounded down, with 16 as the
        // least: 100 becomes 96, 10 becomes 16.
        cw = ch = quint32(std::max(16, settings.tileSide / 16 * 16));
    } else {
        const quint32 rowBytes = W * quint32(samples * bytes);
        // Without a request a strip takes as many whole rows as fit 64 KB: 1000 pixels of 8-bit
        // RGB are 3000 bytes a row, so 21 rows. A row beyond 64 KB still gets a strip of its own.
        ch = settings.rowsPerStrip > 0 ? quint32(settings.rowsPerStrip) : std::max<quint32>(1, 65536 / std::max<quint32>(1, rowBytes));
        ch = std::max<quint32>(1, std::min(ch, H));
    }
    const bool isFloat = type == ChannelF32;
    Compression = quint32(settings.compression);
    // No predictor goes with uncompressed or PackBits data. Otherwise a predictor that does not
    // suit the sample type is swapped for its counterpart: 3 on integers becomes 2, 2 on floats
    // becomes 3.
    Predictor = settings.compression == 1 || settings.compression == 32773 ? 1
                : settings.predictor == 3 && !isFloat ? 2
                : settings.predictor == 2 && isFloat ? 3
                                                    : quint32(settings.predictor);
    m_deflateLevel = settings.deflateLevel;

    SetByteOrder(LittleEndianMark);
    SetPos(0);
    // The last four bytes are the directory offset, zero until writeDirectory fills it in.
    const quint8 header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    WriteBytes(header, 8);

    TiffDirectoryWriter d;
    d.one(256, W);
    d.one(257, H);
    // One value per channel, alpha included, also when planar.
    d.shorts(258, std::vector<quint32>(size_t(k), quint32(bytes * 8)));
    d.one(259, Compression);
    d.one(262, model.photometric);
    d.one(277, quint32(k));
    if (!settings.tiled)
        d.one(278, ch);
    d.rational(282, settings.xResolution);
    d.rational(283, settings.yResolution);
    d.one(284, planar ? 2 : 1);
    d.one(296, quint32(settings.resolutionUnit));
    if (Predictor != 1)
        d.one(317, Predictor);
    if (settings.tiled) {
        d.one(322, cw);
        d.one(323, ch);
    }
    // ExtraSamples 2 marks the alpha as unassociated: the colour is not multiplied by it.
    if (alpha)
        d.one(338, 2);
    // SampleFormat 3 is IEEE floating point; integer samples rely on the tag's default.
    if (isFloat)
        d.shorts(339, std::vector<quint32>(size_t(k), 3));
    if (!settings.iccProfile.isEmpty())
        d.undefined(34675, settings.iccProfile);
    // A text whose tag is already set replaces that entry.
    for (const auto& [tag, text] : settings.texts)
        d.ascii(tag, text);
    if (!settings.xmp.isEmpty())
        d.undefined(700, settings.xmp, 1);
    if (!settings.iptc.isEmpty())
        d.undefined(33723, settings.iptc);
    // The sub-directories are written ahead of the image directory, which has to hold their
    // offsets.
    if (const quint32 exif = writeSubDirectory(settings.exif))
        d.longs(34665, {exif});
    if (const quint32 gps = writeSubDirectory(settings.gps))
        d.longs(34853, {gps});
    if (settings.tiled)
        WriteTiles(d, plane, alpha, planar ? 2 : 1, cw, ch, progress);
    else
        WriteStrips(d, plane, alpha, planar ? 2 : 1, ch, progress);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
