/*
 * Turns BMP files into pixel planes and back, leaving the byte layout to a BmpFileStruct made anew
 * for each call. The reading methods first run CheckFormat, which opens the device and rewinds it,
 * then call ReadHeader before using size, depth or colour model. Save checks the plane and depth,
 * writes a provisional header, the palette if needed and the rows, and rewrites the header once
 * the byte count is known. Parsing and writing run inside Guarded, whose result decides the
 * outcome the caller sees.
 */
#include "formats/bmp/FileFormatBMP.h"

#include "formats/framework/PreviewDecoding.h"
#include "formats/bmp/detail/BmpFileStruct.h"
#include "formats/bmp/detail/BmpRle.h"
#include "formats/bmp/FileSaveOptionsBMP.h"
#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

void writeMeta(const BmpFileStruct& bmp, MetaData::ptr_t& metadata)
{
    const BmpFileStruct::Header& h = bmp.header;
    // Both resolutions must be non-zero, otherwise 72 with unit 2 is stored for both. Dividing by
    // 100 turns pixels per metre into pixels per centimetre, so 2835 becomes 28.35 with unit 3.
    const bool known = h.xPixelsPerMetre != 0 && h.yPixelsPerMetre != 0;
    SetStdImageInfo(metadata, known ? h.xPixelsPerMetre / 100.0 : 72.0, known ? h.yPixelsPerMetre / 100.0 : 72.0,
                    known ? 3 : 2, unsigned(bmp.Width()), unsigned(bmp.Height()));
    SetFileHint(metadata, "FileFormat", QStringLiteral("BMP"));
}

}  // namespace

unsigned FileFormatBMP::GetNearestChannels(unsigned channelSet) const
{
    // Only bits 1 to 12 decide. Gray with a bit outside that range still counts as grey; Gray
    // beside another bit inside it, or no such bit at all, gives 0x201C.
    return (channelSet & 0x1FFEu) == (1u << ChannelIds::Gray) ? 0x2u : 0x201Cu;
}

bool FileFormatBMP::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    char head[2] = {};
    // A device with fewer than two bytes fails the length test and is rejected like a wrong
    // signature. On success the position returns to 0, so the caller starts at the first byte.
    if (device->seek(0) && device->read(head, 2) == 2 && head[0] == 'B' && head[1] == 'M') {
        device->seek(0);
        return true;
    }
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

bool FileFormatBMP::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        BmpFileStruct bmp(device);
        bmp.ReadHeader();
        // With a null info the header is still read, so the call then only tests whether it
        // parses.
        if (!info)
            return;
        info->width = bmp.Width();
        info->height = bmp.Height();
        info->colorModel = bmp.colorModel;
        // Depths up to 8 count as one channel at the file's own depth. A 16-bit file is reported
        // as four channels of 4 bits whatever its masks, and a depth not listed leaves both fields
        // as the caller set them.
        switch (bmp.header.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
            info->bitsPerSample = bmp.header.bitsPerPixel;
            info->channelCount = 1;
            break;
        case 16: info->bitsPerSample = 4, info->channelCount = 4; break;
        case 24: info->bitsPerSample = 8, info->channelCount = 3; break;
        case 32: info->bitsPerSample = 8, info->channelCount = 4; break;
        default: break;
        }
    });
}

QList<QSize> FileFormatBMP::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    Guarded(nullptr, nullptr, [&] {
        BmpFileStruct bmp(device);
        bmp.ReadHeader();
        // The one size offered is that of the full image; the list stays empty if reading the
        // header throws.
        sizes << QSize(bmp.Width(), bmp.Height());
    });
    return sizes;
}

bool FileFormatBMP::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    // Null metadata is a failure here, whereas LoadPlane merely skips the metadata step.
    if (!metadata || !CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        BmpFileStruct bmp(device);
        bmp.ReadHeader();
        writeMeta(bmp, metadata);
    });
}

bool FileFormatBMP::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                              QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatBMP", "LoadPlane", [&] {
        BmpFileStruct bmp(device);
        bmp.ReadHeader();
        bmp.ReadProfile(profile);
        // This needs the profile from ReadProfile and the colour model from ReadHeader, so it
        // follows both. A missing profile does not stop the load; it is only noted as a hint when
        // there is metadata.
        const bool missing = MatchBuiltinProfile(profile, bmp.colorModel);
        if (metadata) {
            writeMeta(bmp, metadata);
            if (missing)
                SetFileHint(metadata, "MissingProfile", true);
        }
        // Two ways to decode are handed over: the first fills the plane and a small preview plane
        // in one pass, the second fills the plane alone with a reduction of 1.
        DecodeWithPreview(
            plane, profile, preview,
            [&](PixelPlane& p, PixelPlane& small) { bmp.DecodeWithPreview(p, small, 512, progress); },
            [&](PixelPlane& p) { bmp.Decode(p, 1, progress); });
    });
}

bool FileFormatBMP::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    // Guarded does not see DrawThumbnail's result, so it is carried out of the lambda here and
    // both must hold.
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        BmpFileStruct bmp(device);
        bmp.ReadHeader();
        PixelPlane plane;
        // The reduction is chosen from the header's size, so a large bitmap need not be unpacked
        // in full for a small picture.
        bmp.Decode(plane, ReductionFactor(bmp.Width(), bmp.Height(), maxSide), progress);
        ProfilePtr profile;
        bmp.ReadProfile(profile);
        drawn = DrawThumbnail(image, plane, profile, maxSide);
    });
    return ok && drawn;
}

SaveOptionsPtr FileFormatBMP::CreateSaveOptions(int model, int, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsBMP(this, model, used, lost, settingsGroup, false));
}

SaveOptionsPtr FileFormatBMP::CreateSaveOptionsPage(int model, int, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsBMP(this, model, used, lost, settingsGroup, true));
}

bool FileFormatBMP::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsBMP>(base);
    if (!options || !options->device)
        return false;
    const PixelPlane& plane = options->plane;
    // Bits 1 to 12 must hold either Gray alone or exactly 0x1C; channels outside them do not
    // affect the test.
    const unsigned colour = plane.channelMask(0x1FFEu);
    const bool grey = colour == (1u << ChannelIds::Gray);
    if (!grey && colour != 0x1Cu) {
        qCCritical(lcFileFormat, "FileFormatBMP::Save() : Unsupported color space");
        SetLastError(QCoreApplication::translate("FileFormat", "Unsupported color space!"));
        return false;
    }
    const int bpp = options->bitsPerPixel;
    if (bpp != 8 && bpp != 24 && bpp != 32) {
        SetLastError(QCoreApplication::translate("FileFormat", "Unsupported bit depth!"));
        return false;
    }
    return Guarded("FileFormatBMP", "Save", [&] {
        const int W = plane.width(), H = plane.height();
        BmpFileStruct bmp(options->device);
        bmp.SetPos(0);
        BmpFileStruct::Header& h = bmp.header;
        h.headerSize = 40;
        h.width = W;
        h.planes = 1;
        h.bitsPerPixel = quint16(bpp);
        // Compression applies at 8 bits only; at 24 or 32 bits the option is ignored and the rows
        // are stored plain.
        const bool rle = options->compress && bpp == 8;
        h.compression = rle ? 1 : 0;
        std::shared_ptr<Codecs::RLE8> rleCodec;
        if (rle) {
            rleCodec = std::make_shared<Codecs::RLE8>(&bmp);
            bmp.SetCodec(rleCodec);
        }
        const Resolution r = ResolutionForSave(options->metadata);
        h.xPixelsPerMetre = r.PerMetreX();
        h.yPixelsPerMetre = r.PerMetreY();
        // Compressed bitmaps are always stored bottom row first.
        const bool flipped = options->flipped && !rle;
        // A negative height marks the top row as stored first, so 100 rows are written as -100.
        h.height = flipped ? -H : H;
        const bool palette = grey && bpp == 8;
        h.pixelOffset = 54 + (palette ? 1024 : 0);
        // The file size is not known yet; this write reserves the header's place so that the
        // palette and rows follow it.
        bmp.WriteHeader();
        if (palette) {
            quint8 entries[1024];
            // Entry i is the grey i, so the pixel bytes can be the grey values themselves. The 256
            // entries of 4 bytes are the 1024 added to pixelOffset.
            for (int i = 0; i < 256; ++i) {
                entries[i * 4] = entries[i * 4 + 1] = entries[i * 4 + 2] = quint8(i);
                entries[i * 4 + 3] = 0;
            }
            bmp.WriteBytes(entries, 1024);
        }
        static const ChannelId greyIds[] = {ChannelIds::Gray, -1};
        static const ChannelId bgrIds[] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, -1};
        static const ChannelId bgraIds[] = {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, ChannelIds::Alpha,
                                            -1};
        static const ChannelId greyAlphaIds[] = {ChannelIds::Gray, ChannelIds::Alpha, -1};
        // A grey plane written at 32 bits repeats its grey in blue, green and red.
        const bool greyAs32 = bpp == 32 && grey;
        const ChannelId* ids = bpp == 8 ? greyIds : bpp == 24 ? bgrIds : greyAs32 ? greyAlphaIds : bgraIds;
        // Rows are padded to a multiple of four bytes: a width of 5 takes 8 bytes at 8 bits and 16
        // at 24 bits. Widening W first keeps the product from overflowing an int.
        const qint64 rowBytes = bpp == 8 ? (qint64(W) + 3) & ~qint64(3)
                              : bpp == 24 ? (qint64(W) * 3 + 3) & ~qint64(3)
                                          : qint64(W) * 4;
        // Run-length rows are encoded a band at a time on the job pool.
        const int bandRows = rle ? Codecs::RLE8::BandRows(qint32(W)) : TileSide;
        // One buffer serves all bands. For a run-length image 1000 pixels wide, BandRows gives
        // 1024 rows, so it holds 1,024,000 bytes.
        std::vector<quint8> band(size_t(rowBytes) * size_t(bandRows), 0);
        std::vector<const quint8*> order(static_cast<size_t>(bandRows));
        ProgressRange guard;
        BeginProgressRange(guard, progress, H);
        qint64 written = 0;
        const PlaneBandReader reader(plane, PixelFormat(ids, ChannelU8));
        for (int i0 = 0; i0 < H; i0 += bandRows) {
            const int n = std::min(bandRows, H - i0);
            // Rows i0 .. i0 + n - 1 in writing order; their image rows make one band.
            const int top = flipped ? i0 : H - i0 - n;
            // Bottom-up files take their bands from the image's lower end: with 100 rows and bands
            // of 64, the first band is rows 36 to 99 and the second rows 0 to 35.
            reader.Read(IRect(0, top, W, top + n), band.data(), int(rowBytes));
            if (greyAs32)
                for (int j = 0; j < n; ++j) {
                    quint8* row = band.data() + size_t(rowBytes) * size_t(j);
                    // The row holds two bytes per pixel and grows to four in place. Going from the
                    // right, pixel x lands on bytes whose pixels were already moved; from the left
                    // it would overwrite unread ones.
                    for (int x = W - 1; x >= 0; --x) {
                        const quint8 g = row[x * 2], a = row[x * 2 + 1];
                        row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = g;
                        row[x * 4 + 3] = a;
                    }
                }
            if (rleCodec) {
                // The band lies top row first in memory, so the pointers are reversed to write its
                // lowest row first.
                for (int j = 0; j < n; ++j)
                    order[size_t(j)] = band.data() + size_t(rowBytes) * size_t(n - 1 - j);
                // The length passed is W, not rowBytes, so the padding is not encoded.
                written += rleCodec->WriteRows(order.data(), n, qint32(W));
                // Called once per row, as in the plain path, to match the range of H steps.
                for (int j = 0; j < n; ++j)
                    ThrowIfCanceled(guard);
                continue;
            }
            for (int j = 0; j < n; ++j) {
                const int inBand = flipped ? j : n - 1 - j;
                written += bmp.EncodeBytes(band.data() + size_t(rowBytes) * size_t(inBand), qint32(rowBytes));
                ThrowIfCanceled(guard);
            }
        }
        // Only row bytes are counted in written; pixelOffset adds the header and palette.
        h.fileSize = quint32(written + h.pixelOffset);
        bmp.SetPos(0);
        bmp.WriteHeader();
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
