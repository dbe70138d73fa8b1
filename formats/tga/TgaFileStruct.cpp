/*
 * Translates between TGA bytes and pixel planes. For reading, ReadHeader must come first: it fills
 * the fields and records where the pixels start. ReadRows and ReadReduced then validate those
 * fields and share decode, which makes one pass over the rows and fills a full plane, a reduced
 * one or both. For writing, the caller sets the fields, then calls WriteHeader, WriteRows and
 * WriteFooter in that order, since each appends at the current position. Invalid input is reported
 * by throwing.
 */
#include "formats/tga/detail/TgaFileStruct.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/BaseCodec.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/tga/detail/TgaRleCodec.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr char kSignature[18] = "TRUEVISION-XFILE.";  // and its terminating zero
constexpr int kMaxPacket = 128;

// Rounds up so that a partial last step still gets a pixel: 10 rows at factor 3 give 4. Expects b
// above zero.
int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// 5 bits to 8 by repeating the high bits.
quint8 widen5(unsigned v)
{
    // Maps the ends exactly: 0 stays 0 and 31 becomes 248 + 7 = 255; 16 becomes 128 + 4 = 132.
    return quint8(v * 8 + v / 4);
}

quint32 rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16 | quint32(a) << 24;
}

// Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4. Bit 15 is ignored and the result is
// opaque: 0x7C00 gives 0xFF0000FF, pure red.
quint32 rgba555(unsigned v)
{
    return rgba(widen5((v >> 10) & 31u), widen5((v >> 5) & 31u), widen5(v & 31u), 255);
}

// The channel order must match the bytes convertRow writes: two per pixel for grey, four
// otherwise. The -1 ends each list.
const PixelFormat& rowFormat(bool grey)
{
    static const ChannelId greyIds[] = {ChannelIds::Gray, ChannelIds::Alpha, -1};
    static const ChannelId rgbaIds[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha, -1};
    static const PixelFormat greyFormat(greyIds, ChannelU8), rgbaFormat(rgbaIds, ChannelU8);
    return grey ? greyFormat : rgbaFormat;
}

const PixelFormat& bgrFormat()
{
    // Alpha is absent, so rows written in this format leave that channel for decode to fill.
    static const ChannelId ids[] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, -1};
    static const PixelFormat format(ids, ChannelU8);
    return format;
}

}  // namespace

TgaFileStruct::TgaFileStruct(QIODevice* device) : BaseReadWrite(device, LittleEndianMark) {}

TgaFileStruct::~TgaFileStruct() = default;

void TgaFileStruct::ReadHeader()
{
    // Format checks may have moved the device, and the reads below rely on starting at byte 0:
    // they take the 18 header bytes in file order.
    if (!SetPos(0))
        ThrowFileFormatError("Read error!");
    idLength = ReadU8();
    colorMapType = ReadU8();
    imageType = ReadU8();
    colorMapFirst = ReadU16();
    colorMapLength = ReadU16();
    colorMapBits = ReadU8();
    xOrigin = ReadU16();
    yOrigin = ReadU16();
    width = ReadU16();
    height = ReadU16();
    pixelDepth = ReadU8();
    descriptor = ReadU8();
    fromTop = descriptor & 0x20;
    fromRight = descriptor & 0x10;
    // Types 3 and 11 are grey. Everything else counts as RGB here, including colour-mapped images;
    // unsupported types are rejected later by checkDecodable.
    colorModel = (imageType & 3) == 3 ? 1 : 2;
    if (!Skip(idLength))
        ThrowFileFormatError("Read error!");
    ReadColorMap();
    // Taken after the ID field and colour map, so decode can return here once ReadFooter has moved
    // the position.
    pixelOffset = GetPos();
}

void TgaFileStruct::ReadColorMap()
{
    colorMap.clear();
    if (colorMapType != 1)
        return;
    // Rounds bits up to whole bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4.
    const int entryBytes = int(colorMapBits + 7) / 8;
    const qint64 total = qint64(colorMapLength) * entryBytes;
    // Only colour-mapped images use their map; grey and true-colour files may carry one unused.
    if (!Mapped() || entryBytes < 2 || entryBytes > 4) {
        if (Mapped())
            colorMap.assign(colorMapLength, 0);
        if (!Skip(total))
            ThrowFileFormatError("Read error!");
        return;
    }
    const QByteArray bytes = ReadByteArray(total);
    if (bytes.size() != total)
        ThrowFileFormatError("Read error!");
    const auto* p = reinterpret_cast<const quint8*>(bytes.constData());
    colorMap.resize(colorMapLength);
    for (quint32 i = 0; i < colorMapLength; ++i, p += entryBytes) {
        if (entryBytes == 2)
            colorMap[i] = rgba555(unsigned(p[0]) | unsigned(p[1]) << 8);
        else
            colorMap[i] = rgba(p[2], p[1], p[0], entryBytes == 4 ? p[3] : 255);
    }
}

void TgaFileStruct::ReadFooter()
{
    footerPresent = false;
    const qint64 size = GetSize();
    // 18 header bytes plus 26 footer bytes are the least a file with a footer can have. A missing
    // footer is no error; footerPresent just stays false.
    if (size < 18 + 26 || !SetPos(size - 26))
        return;
    const quint32 extension = ReadU32();
    const quint32 developer = ReadU32();
    char signature[18] = {};
    // The offsets are kept only once the signature matches, since otherwise those eight bytes may
    // be pixel data.
    if (ReadBytes(signature, 18) == 18 && std::memcmp(signature, kSignature, 18) == 0) {
        footerPresent = true;
        extensionOffset = extension;
        developerOffset = developer;
    }
}

void TgaFileStruct::checkDecodable()
{
    const int type = imageType & 7;
    // 11 is binary 1011, so only bits 0, 1 and 3 may be set. With type 0 excluded, that leaves 1,
    // 2 and 3 and their run-length forms 9, 10 and 11.
    if (imageType & ~11u || type == 0)
        ThrowFileFormatError("Unsupported color space!");
    if (type == 1 && (colorMapType != 1 || colorMap.empty()))
        ThrowFileFormatError("Damaged file!");
    const int d = pixelDepth;
    // Map indexes must be 8 bits because convertRow reads one byte for each.
    const bool depthOk = type == 1 ? d == 8 : type == 3 ? d == 8 || d == 16 : d == 15 || d == 16 || d == 24 || d == 32;
    if (!depthOk)
        ThrowFileFormatError("Unsupported bit depth!");
    if (width <= 0 || height <= 0)
        ThrowFileFormatError("Damaged file!");
    LargestDocument::Check(width, height);
}

// A declared size the data cannot fill is refused before the planes are made: raw rows need all
// but the last row in full, run-length data at least one packet per 128 pixels.
void TgaFileStruct::checkDataFits()
{
    const qint64 available = GetSize() - pixelOffset;
    const qint64 pb = PixelBytes();
    const qint64 pixels = qint64(width) * height;
    // For 640 x 480 at 24 bits, raw data needs (307200 - 640) * 3 = 919680 bytes; run-length data
    // needs at least 2400 packets of 4 bytes, 9600. This is only a lower bound, so decode still
    // checks each row.
    const qint64 needed = Compressed() ? (pixels + kMaxPacket - 1) / kMaxPacket * (1 + pb) : (pixels - width) * pb;
    if (available < needed)
        ThrowFileFormatError("Read error!");
}

void TgaFileStruct::convertRow(const quint8* raw, quint8* out) const
{
    const int W = width;
    if (Mapped()) {
        const qint64 n = qint64(colorMap.size());
        for (int x = 0; x < W; ++x, out += 4) {
            // Indexes count from colorMapFirst: with 16, index 20 picks entry 4. Signed arithmetic
            // lets index 10 become -6 and fall to opaque black instead of wrapping to a large
            // number.
            const qint64 i = qint64(raw[x]) - qint64(colorMapFirst);
            const quint32 e = i >= 0 && i < n ? colorMap[size_t(i)] : rgba(0, 0, 0, 255);
            std::memcpy(out, &e, 4);  // little-endian host: red first
        }
    } else if (colorModel == 1) {
        for (int x = 0; x < W; ++x, out += 2) {
            // 16-bit grey stores grey, then alpha; 8-bit grey gets full opacity.
            out[0] = pixelDepth == 16 ? raw[2 * x] : raw[x];
            out[1] = pixelDepth == 16 ? raw[2 * x + 1] : 255;
        }
    } else if (pixelDepth == 24) {
        // One 32-bit load per pixel (the row buffer has a byte to spare): B G R x to R G B 255.
        for (int x = 0; x < W; ++x, out += 4, raw += 3) {
            quint32 v;
            std::memcpy(&v, raw, 4);
            v = (__builtin_bswap32(v) >> 8) | 0xFF000000u;
            std::memcpy(out, &v, 4);
        }
    } else if (pixelDepth == 32) {
        for (int x = 0; x < W; ++x, out += 4, raw += 4) {
            quint32 v;
            std::memcpy(&v, raw, 4);
            // Swaps blue and red, leaving green and alpha in place: bytes 10 20 30 40 (hex) load
            // as 0x40302010, become 0x40102030 and are stored as 30 20 10 40.
            v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            std::memcpy(out, &v, 4);
        }
    } else {
        for (int x = 0; x < W; ++x, out += 4) {
            const quint32 e = rgba555(unsigned(raw[2 * x]) | unsigned(raw[2 * x + 1]) << 8);
            std::memcpy(out, &e, 4);
        }
    }
}

void TgaFileStruct::ReadRows(PixelPlane& plane, PixelPlane& preview, int previewSide, ProgressData* progress)
{
    checkDecodable();
    const int p = ReductionFactor(width, height, previewSide);
    decode(&plane, p > 1 ? &preview : nullptr, p, progress);
    // No reduction was needed, so the preview is the image itself and decode wasn't asked for a
    // second plane.
    if (p == 1)
        preview = plane;
}

void TgaFileStruct::ReadReduced(PixelPlane& plane, int factor, ProgressData* progress)
{
    checkDecodable();
    if (factor > 1)
        decode(nullptr, &plane, factor, progress);
    else
        decode(&plane, nullptr, 1, progress);
}

void TgaFileStruct::decode(PixelPlane* plane, PixelPlane* reduced, int f, ProgressData* progress)
{
    checkDataFits();
    const int W = width, H = height;
    const bool grey = colorModel == 1 && !Mapped();
    const unsigned mask = grey ? 0x2002u : 0x201Cu;
    // 24-bit rows go to the plane as they are stored (blue, green, red); the transparency is
    // filled once at the end, which leaves it a uniform tile.
    const bool stored = !grey && !Mapped() && pixelDepth == 24;
    const PixelFormat& format = stored ? bgrFormat() : rowFormat(grey);
    const size_t k = grey ? 2 : stored ? 3 : 4;
    if (plane) {
        // The new plane replaces the caller's before any row is read, so a later error or cancel
        // leaves it partly filled, with the old content gone.
        PixelPlane made(mask, ChannelU8, ISize(W, H));
        plane->swap(made);
    }
    if (reduced) {
        PixelPlane made(mask, ChannelU8, ISize(ceilDiv(W, f), ceilDiv(H, f)));
        reduced->swap(made);
    }
    if (!SetPos(pixelOffset))
        ThrowFileFormatError("Read error!");
    // Kept beside SetCodec's reference so the codec can be asked for leftover data after the last
    // row.
    std::shared_ptr<Codecs::TgaRleCodec> rle;
    if (Compressed()) {
        rle = std::make_shared<Codecs::TgaRleCodec>(this, pixelDepth);
        SetCodec(rle);
    } else {
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
    }

    const qint32 rowBytes = W * PixelBytes();
    std::vector<quint8> raw(static_cast<size_t>(rowBytes) + 1);  // + 1: the 24-bit conversion loads 4 bytes
    std::vector<quint8> converted(stored ? 0 : size_t(W) * k);
    quint8* const row = stored ? raw.data() : converted.data();
    std::vector<quint8> small(reduced ? size_t(reduced->width()) * k : 0);
    std::unique_ptr<PlaneBandWriter> toPlane(plane ? new PlaneBandWriter(*plane, format) : nullptr);
    std::unique_ptr<PlaneBandWriter> toReduced(reduced ? new PlaneBandWriter(*reduced, format) : nullptr);
    ProgressRange guard;
    BeginProgressRange(guard, progress, H);
    for (int r = 0; r < H; ++r) {
        // A negative result counts as no bytes, so the fill below starts at the beginning of the
        // row.
        const qint64 got = std::max<qint64>(DecodeBytes(raw.data(), rowBytes), 0);
        if (got < rowBytes) {
            // Only the last row may be short; its missing bytes become zero.
            if (r + 1 < H)
                ThrowFileFormatError("Read error!");
            std::fill(raw.begin() + got, raw.end(), quint8(0));
        }
        if (!stored)
            convertRow(raw.data(), row);
        // Swaps whole pixels of k bytes from both ends inward, before either writer sees the row,
        // so both planes get the same orientation.
        if (fromRight)
            for (int a = 0, b = W - 1; a < b; ++a, --b)
                std::swap_ranges(row + size_t(a) * k, row + size_t(a + 1) * k, row + size_t(b) * k);
        // Bottom-up files start with the lowest row: for H = 4, r = 0 goes to y = 3.
        const int y = fromTop ? r : H - 1 - r;
        if (toPlane)
            toPlane->WriteRow(y, row);
        // Reduction picks pixels without averaging: with H = 10 and f = 3, rows 0, 3, 6 and 9
        // become 0 to 3. Testing y rather than r picks the same rows in either file order.
        if (toReduced && y % f == 0) {
            for (int x = 0; x < reduced->width(); ++x)
                std::memcpy(small.data() + size_t(x) * k, row + size_t(x) * size_t(f) * k, k);
            toReduced->WriteRow(y / f, small.data());
        }
        ThrowIfCanceled(guard);
    }
    // Data left over after the last row means the packets describe more pixels than the header
    // declares.
    if (rle && rle->Pending() > 0)
        ThrowFileFormatError("Damaged file!");
    if (toPlane)
        toPlane->Flush();
    if (toReduced)
        toReduced->Flush();
    const quint8 opaque = 255;
    for (PixelPlane* p : {plane, reduced})
        if (stored && p)
            p->channelForOverwrite(ChannelIds::Alpha)->fillRect(p->rect(), &opaque);
}

// Writes the same 18 bytes ReadHeader expects, with no ID field and no colour map. Nothing is
// checked here, so the caller must have set consistent fields.
void TgaFileStruct::WriteHeader()
{
    WriteU8(0);
    WriteU8(0);
    WriteU8(imageType);
    WriteU16(0);
    WriteU16(0);
    WriteU8(0);
    WriteU16(0);
    WriteU16(quint16(yOrigin));
    WriteU16(quint16(width));
    WriteU16(quint16(height));
    WriteU8(pixelDepth);
    WriteU8(descriptor);
}

void TgaFileStruct::WriteRows(const PixelPlane& plane, ProgressData* progress)
{
    static const ChannelId bgraIds[] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, ChannelIds::Alpha, -1};
    static const ChannelId bgrIds[] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, -1};
    static const ChannelId rgbIds[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, -1};
    static const ChannelId greyAlphaIds[] = {ChannelIds::Gray, ChannelIds::Alpha, -1};
    static const ChannelId greyIds[] = {ChannelIds::Gray, -1};
    const bool grey = colorModel == 1;
    const bool packed = !grey && pixelDepth == 16;
    // Packed pixels are fetched as red, green, blue because they are repacked below; the other
    // formats already match the file's byte order.
    const ChannelId* ids = grey ? (pixelDepth == 16 ? greyAlphaIds : greyIds)
                         : pixelDepth == 32 ? bgraIds
                         : pixelDepth == 24 ? bgrIds
                                            : rgbIds;
    const PixelFormat format(ids, ChannelU8);
    if (Compressed())
        SetCodec(std::make_shared<Codecs::TgaRleCodec>(this, pixelDepth));
    else
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
    const int W = width, H = height;
    std::vector<quint8> row(size_t(W) * size_t(format.count()));
    std::vector<quint8> out(packed ? size_t(W) * 2 : 0);
    const PlaneBandReader reader(plane, format);
    ProgressRange guard;
    BeginProgressRange(guard, progress, H);
    for (int r = 0; r < H; ++r) {
        const int y = fromTop ? r : H - 1 - r;
        reader.Read(IRect(0, y, W, y + 1), row.data(), int(row.size()));
        const quint8* data = row.data();
        if (packed) {
            for (int x = 0; x < W; ++x) {
                const quint8* p = row.data() + size_t(x) * 3;
                // Keeps the top 5 bits of each channel: (255, 128, 0) gives 31, 16, 0, or 0x7E00,
                // stored as 00 7E. Reading it back yields (255, 132, 0).
                const unsigned v = unsigned(p[0] / 8) << 10 | unsigned(p[1] / 8) << 5 | unsigned(p[2] / 8);
                out[size_t(x) * 2] = quint8(v);
                out[size_t(x) * 2 + 1] = quint8(v >> 8);
            }
            data = out.data();
        }
        const qint32 bytes = W * PixelBytes();
        EncodeBytes(data, bytes);
        ThrowIfCanceled(guard);
    }
}

// Zero offsets mean no extension or developer area. It must be the last thing written, because
// ReadFooter looks for it in the final 26 bytes.
void TgaFileStruct::WriteFooter()
{
    WriteU32(0);
    WriteU32(0);
    WriteBytes(kSignature, 18);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
