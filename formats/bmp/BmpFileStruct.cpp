/*
 * Reads and writes BMP headers and decodes the pixel rows into a plane, at full or reduced size,
 * with a preview from the same pass if wanted. ReadHeader has to run before the other reading
 * methods, which rely on the header, palette, colorModel and headerEnd it sets. Both public
 * decoding calls end in decode, which checks the header against the file, has CreateCodec choose
 * the row codec and sends the rows it keeps through palette lookup and subsampling to a band
 * writer. WriteHeader stands apart and puts out a header the caller has filled.
 */
#include "formats/bmp/detail/BmpFileStruct.h"

#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "formats/bmp/detail/BmpBitFields.h"
#include "formats/bmp/detail/BmpRle.h"
#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatProgress.h"
#include "formats/framework/LargestDocument.h"
#include "storage/ChannelId.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr quint32 kEmbedded = 0x4D424544u;  // "MBED"
constexpr quint32 kSrgb = 0x73524742u;      // "sRGB"

// Sizes up to INT32_MAX: the sum is taken in 64 bits.
int ceilDiv(int a, int b)
{
    // Number of rows or columns kept when every b-th is taken from the first on: 10 by 3 gives 4
    // (0, 3, 6, 9).
    return int((qint64(a) + b - 1) / b);
}

}  // namespace

BmpFileStruct::BmpFileStruct(QIODevice* device) : BaseReadWrite(device, LittleEndianMark) {}

BmpFileStruct::~BmpFileStruct() = default;

// Reads strictly in file order, so a longer header goes on where a shorter one ends; fields that a
// short header lacks are not assigned here.
void BmpFileStruct::ReadHeader()
{
    if (!SetPos(0))
        ThrowFileFormatError("Read error!");
    header.signature = ReadU16();
    header.fileSize = ReadU32();
    ReadU16();
    ReadU16();
    header.pixelOffset = ReadU32();
    header.headerSize = ReadU32();
    const quint32 hs = header.headerSize;
    // 16 bytes are the least that hold the size, two 32-bit sides, planes and bit count; 12 is the
    // OS/2 form with 16-bit sides.
    if (hs < 12 || (hs > 12 && hs < 16) || hs > 0x10000)
        ThrowFileFormatError("Damaged file!");
    os2 = hs == 12;
    if (os2) {
        header.width = ReadU16();
        header.height = ReadU16();
    } else {
        header.width = qint32(ReadU32());
        header.height = qint32(ReadU32());
    }
    header.planes = ReadU16();
    header.bitsPerPixel = ReadU16();
    if (hs >= 40) {
        header.compression = ReadU32();
        header.imageSize = ReadU32();
        header.xPixelsPerMetre = ReadU32();
        header.yPixelsPerMetre = ReadU32();
        header.colorsUsed = ReadU32();
        header.importantColors = ReadU32();
    } else if (hs >= 20) {
        header.compression = ReadU32();
    }
    // OS/2 2.x headers (64 bytes and the short forms below 40) carry no masks, and their
    // compressions 3 and 4 are Huffman and RLE24 codes.
    os2v2 = hs == 64 || (hs > 12 && hs < 40);
    const bool fields = !os2v2 && (header.compression == 3 || header.compression == 6);
    // The masks of a 40-byte header with bit fields follow it; longer headers hold their own.
    const int trailingMasks = hs == 40 && fields ? (header.compression == 6 ? 4 : 3) : 0;
    // First byte after header and masks, where a palette starts: 14 + 40 + 12 = 66 for a 40-byte
    // header with three masks. decode refuses pixel data that begins before it.
    headerEnd = 14 + qint64(hs) + 4 * trailingMasks;
    if (!os2v2 && hs >= 52) {
        for (int i = 0; i < (hs >= 56 ? 4 : 3); ++i)
            header.masks[i] = ReadU32();
    } else {
        for (int i = 0; i < trailingMasks; ++i)
            header.masks[i] = ReadU32();
    }
    if (hs >= 108) {
        header.colorSpaceType = ReadU32();
        for (quint32& e : header.endpoints)
            e = ReadU32();
        for (quint32& g : header.gamma)
            g = ReadU32();
    }
    if (hs >= 124) {
        header.intent = ReadU32();
        header.profileOffset = ReadU32();
        header.profileSize = ReadU32();
        ReadU32();
    }
    // A negative height marks rows stored top first; INT32_MIN is refused as its magnitude does
    // not fit an int.
    if (header.planes != 1 || header.width <= 0 || header.height == 0 || header.height == INT32_MIN)
        ThrowFileFormatError("Damaged file!");
    // Run-length images are stored bottom row first only.
    if ((header.compression == 1 || header.compression == 2) && header.height < 0)
        ThrowFileFormatError("Damaged file!");

    palette.clear();
    colorModel = 2;
    if (header.bitsPerPixel > 8)
        return;
    const qint64 entry = os2 ? 3 : 4;
    const qint64 at = headerEnd;
    qint64 count = header.colorsUsed ? qint64(header.colorsUsed) : qint64(1) << header.bitsPerPixel;
    // The 12-byte header has no colour count, so the gap before the pixels limits it: offset 74 at
    // 8 bits leaves (74 - 26) / 3 = 16 entries instead of 256. decode refuses an index beyond
    // them.
    if (os2 && header.pixelOffset >= at)
        count = std::min<qint64>(count, (qint64(header.pixelOffset) - at) / entry);
    // A count the file cannot hold is refused before anything is made for it.
    if (count <= 0 || at + count * entry > GetSize())
        ThrowFileFormatError("Read error!");
    std::vector<quint8> bytes(size_t(count * entry));
    qint64 offset = at;
    if (ReadBytesAt(bytes.data(), qint64(bytes.size()), offset) != qint64(bytes.size()))
        ThrowFileFormatError("Read error!");
    palette.resize(size_t(count));
    // Grey (colorModel 1) needs at least 256 entries, each with three equal parts, in any order,
    // since decode looks the value up. A 16-entry grey palette stays colour (2).
    bool grey = count >= 256;
    for (qint64 i = 0; i < count; ++i) {
        const quint8* e = bytes.data() + i * entry;
        palette[size_t(i)] = quint32(e[2]) << 16 | quint32(e[1]) << 8 | e[0];
        grey = grey && e[0] == e[1] && e[1] == e[2];
    }
    colorModel = grey ? 1 : 2;
}

// Sets profile only on full success; each failure, exceptions included, leaves it as it was and
// returns false, so the caller can go on without one.
bool BmpFileStruct::ReadProfile(ProfilePtr& profile)
{
    if (header.headerSize < 124)
        return false;
    try {
        if (header.colorSpaceType == kEmbedded) {
            // The offset counts from the info header, which starts after the 14-byte file header.
            // The size is held against the file before a buffer of that size is made.
            const qint64 at = 14 + qint64(header.profileOffset);
            if (header.profileSize == 0 || at + qint64(header.profileSize) > GetSize())
                return false;
            std::vector<quint8> bytes(header.profileSize);
            qint64 offset = at;
            if (ReadBytesAt(bytes.data(), qint64(bytes.size()), offset) != qint64(bytes.size()))
                return false;
            ProfilePtr p(new CMM::cProfile);
            if (!p->fromMemoryBlock(bytes.data(), qint64(bytes.size())))
                return false;
            profile = p;
            return true;
        }
        if (header.colorSpaceType == kSrgb) {
            cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
            const ProfilePtr working = manager ? manager->profile(manager->workingProfile(2)) : ProfilePtr();
            if (!working)
                return false;
            // The shared working profile stays as it is: the intent goes on a copy.
            ProfilePtr copy(new CMM::cProfile(*working));
            copy->setRenderingIntent(header.intent);
            profile = copy;
            return true;
        }
    } catch (...) {
    }
    return false;
}

// Relies on decode having matched the bit count to the compression: a bit-field image that is not
// 16-bit gets the 32-bit codec here. Plain 16-bit rows are 5-5-5 words; the other uncompressed
// depths go through the base codec.
void BmpFileStruct::CreateCodec()
{
    const Header& h = header;
    const bool fields = !os2v2 && (h.compression == 3 || h.compression == 6);
    if (fields && h.bitsPerPixel == 16)
        SetCodec(std::make_shared<Codecs::BitFields16>(this, h.masks[0], h.masks[1], h.masks[2], h.masks[3]));
    else if (fields)
        SetCodec(std::make_shared<Codecs::BitFields32>(this, h.masks[0], h.masks[1], h.masks[2], h.masks[3]));
    else if (h.compression == 1)
        SetCodec(std::make_shared<Codecs::RLE8>(this));
    else if (h.compression == 2)
        SetCodec(std::make_shared<Codecs::RLE4>(this));
    else if (h.bitsPerPixel == 16)
        SetCodec(Codecs::BitFields16::Rgb555(this));
    else
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
}

void BmpFileStruct::checkDeclaredRows() const
{
    const qint64 width = header.width;
    const qint64 rows = Height();
    if (header.compression == 1 || header.compression == 2) {
        // Run-length data can describe many pixels in few bytes, so the file size says little
        // about the rows; a pixel limit takes its place.
        if (width * rows > MaxRlePixels)
            ThrowFileFormatError("Damaged file!");
        return;
    }
    // Every row but the last must be there in full; the last one may be cut short (the largest
    // document bounds what a short last row can declare). Products of sides up to 2^31 and rows
    // of up to 2^36 bytes are taken in 128 bits.
    const qint64 rowBytes = ((qint64(header.bitsPerPixel) * width + 7) / 8 + 3) & ~qint64(3);
    const qint64 available = const_cast<BmpFileStruct*>(this)->GetSize() - qint64(header.pixelOffset);
    // For example, 5 pixels at 24 bits take 15 bytes, padded to 16; with 10 rows, more than 9 * 16
    // = 144 bytes must follow the pixel offset, so 145 pass and 144 fail.
    if (available <= 0 || __int128(rows - 1) * rowBytes >= available)
        ThrowFileFormatError("Read error!");
}

void BmpFileStruct::DecodeWithPreview(PixelPlane& plane, PixelPlane& preview, int previewSide, ProgressData* progress)
{
    const int p = ReductionFactor(Width(), Height(), previewSide);
    // At p = 1 the preview has the size of the plane, so it is assigned from it afterwards instead
    // of being written row by row.
    decode(plane, p > 1 ? &preview : nullptr, 1, p, progress);
    if (p == 1)
        preview = plane;
}

void BmpFileStruct::Decode(PixelPlane& plane, int factor, ProgressData* progress)
{
    decode(plane, nullptr, std::max(factor, 1), 1, progress);
}

// Keeps one pixel of each f x f block for the plane and of each p x p block for the preview,
// without averaging, in one pass over the file. The checks up front throw with plane untouched; a
// later failure leaves it replaced and perhaps partly filled.
void BmpFileStruct::decode(PixelPlane& plane, PixelPlane* preview, int f, int p, ProgressData* progress)
{
    const int bpp = header.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        ThrowFileFormatError("Unsupported color space!");
    const bool rle = header.compression == 1 || header.compression == 2;
    if (rle && bpp != (header.compression == 1 ? 8 : 4))
        ThrowFileFormatError("Damaged file!");
    const bool fields = !os2v2 && (header.compression == 3 || header.compression == 6);
    // Masks describe 16- and 32-bit words only; other rows would be read as words they are not.
    if ((header.compression != 0 && !rle && !fields) || (fields && bpp != 16 && bpp != 32))
        ThrowFileFormatError("Unsupported color space!");
    checkDeclaredRows();
    // Pixels that begin inside the headers would show the header bytes as an image.
    if (header.pixelOffset < headerEnd)
        ThrowFileFormatError("Damaged file!");
    const int W = Width(), H = Height();
    LargestDocument::Check(W, H);  // a picture too large to open gets no thumbnail either
    CreateCodec();

    const bool fileAlpha = bpp == 16 || bpp == 32;
    const bool grey = colorModel == 1;
    const unsigned mask = grey ? 0x2002u : 0x201Cu;
    {
        PixelPlane full(mask, ChannelU8, ISize(ceilDiv(W, f), ceilDiv(H, f)));
        plane.swap(full);
        if (preview) {
            PixelPlane small(mask, ChannelU8, ISize(ceilDiv(W, p), ceilDiv(H, p)));
            preview->swap(small);
        }
    }
    // The interleaved layout of a converted row: palette rows as grey or R, G, B; 24-bit rows as
    // the file holds them (B, G, R); 16- and 32-bit rows as B, G, R, A.
    static const ChannelId greyIds[] = {ChannelIds::Gray, -1};
    static const ChannelId rgbIds[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, -1};
    static const ChannelId bgrIds[] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, -1};
    static const ChannelId bgraIds[] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, ChannelIds::Alpha, -1};
    const ChannelId* ids = bpp <= 8 ? (grey ? greyIds : rgbIds) : bpp == 24 ? bgrIds : bgraIds;
    const PixelFormat format(ids, ChannelU8);
    const int k = format.count();

    const qint64 fileRow = ((qint64(bpp) * W + 7) / 8 + 3) & ~qint64(3);
    // The 16-bit codec returns 4 bytes for each 2-byte word, padding included: 3 pixels make a
    // file row of 8 bytes and a request of 16, read as 4 words.
    const qint64 request = bpp == 16 ? 2 * fileRow : fileRow;
    std::vector<quint8> raw(size_t(request), 0);
    std::vector<quint8> full(size_t(W) * size_t(k));
    std::vector<quint8> reduced(size_t(std::max(ceilDiv(W, f), ceilDiv(W, p))) * size_t(k));
    PlaneBandWriter toPlane(plane, format);
    std::unique_ptr<PlaneBandWriter> toPreview(preview ? new PlaneBandWriter(*preview, format) : nullptr);

    const int outRows = plane.height();
    ProgressRange guard;
    BeginProgressRange(guard, progress, outRows);
    if (!SetPos(header.pixelOffset))
        ThrowFileFormatError("Read error!");
    const bool topDown = header.height < 0;
    const int previewRows = preview ? preview->height() : 0;
    const auto expand = [&](const quint8* row) -> const quint8* {
        if (bpp > 8)
            return row;
        const size_t count = palette.size();
        for (int x = 0; x < W; ++x) {
            // The leftmost pixel sits in the highest bits: byte 0x3A holds the 4-bit indices 3 and
            // 10, and at 1 bit pixel 10 is bit 5 of byte 1.
            unsigned index;
            if (bpp == 8)
                index = row[x];
            else if (bpp == 4)
                index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
            else
                index = (row[x >> 3] >> (7 - (x & 7))) & 1u;
            if (index >= count)
                ThrowFileFormatError("Damaged file!");
            const quint32 e = palette[index];
            if (grey) {
                full[size_t(x)] = quint8(e >> 16);
            } else {
                quint8* o = full.data() + size_t(x) * 3;
                o[0] = quint8(e >> 16);
                o[1] = quint8(e >> 8);
                o[2] = quint8(e);
            }
        }
        return full.data();
    };
    const auto every = [&](const quint8* row, int step, int n) -> const quint8* {
        if (step == 1)
            return row;
        for (int x = 0; x < n; ++x)
            std::memcpy(reduced.data() + size_t(x) * size_t(k), row + size_t(x) * size_t(step) * size_t(k), size_t(k));
        return reduced.data();
    };
    const qint64 fileRows = H;
    int written = 0;
    for (qint64 r = 0; r < fileRows && written < outRows; ++r) {
        const bool keep = r % f == 0;
        const bool toSmall = preview && r % p == 0 && r / p < previewRows;
        // Dropped rows are decoded as well, since the codec works its way through the stream and
        // reaches the next row only past this one.
        const qint64 got = DecodeBytes(raw.data(), qint32(request));
        if (!keep && !toSmall)
            continue;
        // True when no kept row follows; only then is a short read accepted here. At f = 1 that is
        // the final row, which checkDeclaredRows lets be incomplete.
        const bool last = r + f >= fileRows;
        if (got < request && !last)
            ThrowFileFormatError("Read error!");
        const quint8* row = expand(raw.data());
        if (keep) {
            // Bottom-up files fill the plane from its last row: 10 rows at f = 3 send file rows 0,
            // 3, 6, 9 to plane rows 3, 2, 1, 0.
            const int y = topDown ? written : outRows - 1 - written;
            toPlane.WriteRow(y, every(row, f, plane.width()));
            ++written;
            ThrowIfCanceled(guard);
        }
        if (toSmall) {
            const int i = int(r / p);
            toPreview->WriteRow(topDown ? i : previewRows - 1 - i, every(row, p, preview->width()));
        }
    }
    // Flushed before the alpha test below, which has to see the finished rows.
    toPlane.Flush();
    if (toPreview)
        toPreview->Flush();
    GetCodec()->Finish();

    // A file that stores no alpha, or an alpha byte that is 0 everywhere, is opaque.
    DataChannel* alpha = plane.channelRW(ChannelIds::Alpha);
    quint8 value = 0;
    // An unused fourth byte is often 0 and would make the whole image invisible; a single non-zero
    // alpha keeps all values as stored. The plane's result is applied to the preview too, so the
    // two agree even where the preview's own samples are all 0.
    if (!fileAlpha || (alpha && alpha->isUniformAll(&value) && value == 0)) {
        alpha->fillRectMax(alpha->rect());
        if (preview)
            if (DataChannel* a = preview->channelRW(ChannelIds::Alpha))
                a->fillRectMax(a->rect());
    }
}

// Writes the fields as the caller has filled them, from the current position and in the order
// ReadHeader reads; sizes and offsets are not computed. Masks go out only from 108 bytes on, and
// palette, profile and pixels are not written here.
void BmpFileStruct::WriteHeader()
{
    const Header& h = header;
    WriteU16(0x4D42);
    WriteU32(h.fileSize);
    WriteU16(0);
    WriteU16(0);
    WriteU32(h.pixelOffset);
    WriteU32(h.headerSize);
    WriteU32(quint32(h.width));
    WriteU32(quint32(h.height));
    WriteU16(h.planes);
    WriteU16(h.bitsPerPixel);
    WriteU32(h.compression);
    WriteU32(h.imageSize);
    WriteU32(h.xPixelsPerMetre);
    WriteU32(h.yPixelsPerMetre);
    WriteU32(h.colorsUsed);
    WriteU32(h.importantColors);
    if (h.headerSize >= 108) {
        for (quint32 m : h.masks)
            WriteU32(m);
        WriteU32(h.colorSpaceType);
        for (quint32 e : h.endpoints)
            WriteU32(e);
        for (quint32 g : h.gamma)
            WriteU32(g);
    }
    if (h.headerSize >= 124) {
        WriteU32(h.intent);
        WriteU32(h.profileOffset);
        WriteU32(h.profileSize);
        WriteU32(0);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
