#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdRowSource.h"
#include "formats/psd/detail/PsdSamples.h"
#include "formats/psd/detail/PsdWhiteMatte.h"
#include "storage/ChannelId.h"

#include <cstring>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

int sampleBytes(ChannelType type)
{
    return type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
}

// Every factor-th pixel of a row of k-byte pixels.
void sampleRow(const quint8* row, quint8* out, int outWidth, int factor, int k)
{
    for (int x = 0; x < outWidth; ++x)
        std::memcpy(out + size_t(x) * size_t(k), row + size_t(x) * size_t(factor) * size_t(k), size_t(k));
}

int ceilDiv(quint32 a, int b)
{
    return int((a + quint32(b) - 1) / quint32(b));
}

}  // namespace

void PsdFileStruct::ReadMergedImage(PixelPlane& plane, PixelPlane* preview, int factor)
{
    readMergedImage(&plane, preview, factor);
}

void PsdFileStruct::ReadMergedImageReduced(PixelPlane& plane, int factor)
{
    readMergedImage(factor > 1 ? nullptr : &plane, factor > 1 ? &plane : nullptr, factor);
}

void PsdFileStruct::ReadMergedImageWithPreview(PixelPlane& plane, PixelPlane& preview, int size)
{
    ReadMergedImage(plane, &preview, ReductionFactorFor(size));
}

int PsdFileStruct::ReductionFactorFor(int size) const
{
    for (int f : {32, 16, 8, 4, 2})
        if (qint64(width / quint32(f)) >= size || qint64(height / quint32(f)) >= size)
            return f;
    return 1;
}

// An extra channel taken for the transparency without a resource naming it may be missing whole
// from raw data that holds every colour channel: ImageMagick counts spare channels it leaves out.
// Data cut anywhere else stays damaged.
bool PsdFileStruct::holdsGuessedTransparency(int compression, int n, qint64 channelBytes)
{
    const bool guessed = mergedAlpha && !alphaChannelsNamed && transparencyIndex < 0 && colorMode != 2;
    if (!guessed || compression != 0 || n <= colorChannelCount())
        return true;
    const qint64 left = GetSize() - GetPos();
    return !(left < n * channelBytes && left >= (n - 1) * channelBytes);
}

// Either plane may be absent; the preview keeps every factor-th pixel of every factor-th row.
void PsdFileStruct::readMergedImage(PixelPlane* plane, PixelPlane* preview, int factor)
{
    factor = std::max(factor, 1);
    if (colorKind == 0)
        ThrowFileFormatError("Unsupported color space!");
    if (imageDataOffset == 0 || !SetPos(qint64(imageDataOffset)))
        ThrowFileFormatError("Read error!");
    const bool indexed = colorMode == 2;
    if (indexed && paletteRed.size() != 256)
        ThrowFileFormatError("Damaged file!");
    int n = std::min<int>(colorChannelCount() + (mergedAlpha && !indexed ? 1 : 0), channels);
    const unsigned set = ChannelSetOf(colorKind);
    const ChannelType type = channelType;
    const int W = int(width), H = int(height);
    // The row source checks that the file holds what the header declares before the planes are
    // made: a small damaged file must not open as a large image of zeros.
    const int compression = ReadU16();
    const qint32 rowBytes = PsdRowSource::RowBytes(width, depth);
    if (!holdsGuessedTransparency(compression, n, qint64(rowBytes) * H))
        --n;
    // The RLE table counts the rows of every channel; raw and ZIP data need only the rows read
    // (writers count spare channels in the header that they leave out).
    const qint64 rowCount = qint64(compression == 1 ? channels : n) * H;
    PsdRowSource rows(*this, compression, depth, rowBytes, rowCount, version == 2, GetSize());
    if (plane) {
        PixelPlane made(set, type, ISize(W, H));
        plane->swap(made);
    }
    if (preview) {
        PixelPlane made(set, type, ISize(ceilDiv(width, factor), ceilDiv(height, factor)));
        preview->swap(made);
    }

    std::vector<ChannelId> ids;
    for (ChannelId id = 1; id <= ChannelIds::Alpha; ++id)
        if (set & (1u << id))
            ids.push_back(id);
    const int k = indexed ? 4 : sampleBytes(type);
    std::vector<quint8> packed(size_t(rowBytes) + 4), row(size_t(W) * size_t(k)),
        small(preview ? size_t(preview->width()) * size_t(k) : 0);
    for (int c = 0; c < n; ++c) {
        const PixelFormat format = indexed ? PixelFormat(0x201Cu, ChannelU8) : PixelFormat(1u << ids[size_t(c)], type);
        std::unique_ptr<PlaneBandWriter> toPlane(plane ? new PlaneBandWriter(*plane, format) : nullptr);
        std::unique_ptr<PlaneBandWriter> toPreview(preview ? new PlaneBandWriter(*preview, format) : nullptr);
        for (int y = 0; y < H; ++y) {
            rows.ReadRow(packed.data());
            const bool sampled = toPreview && y % factor == 0;
            if (!toPlane && !sampled) {
                progress->Step();
                continue;
            }
            if (indexed) {
                for (int x = 0; x < W; ++x) {
                    const quint8 i = packed[size_t(x)];
                    quint8* p = row.data() + size_t(x) * 4;
                    p[0] = paletteRed[i];
                    p[1] = paletteGreen[i];
                    p[2] = paletteBlue[i];
                    p[3] = transparencyIndex >= 0 && i == transparencyIndex ? 0 : 255;
                }
            } else {
                UnpackPsdRow(packed.data(), row.data(), width, depth, colorKind == 3 && c < 4 && depth != 32);
            }
            if (toPlane)
                toPlane->WriteRow(y, row.data());
            if (sampled) {
                sampleRow(row.data(), small.data(), preview->width(), factor, k);
                toPreview->WriteRow(y / factor, small.data());
            }
            progress->Step();
        }
        if (toPlane)
            toPlane->Flush();
        if (toPreview)
            toPreview->Flush();
    }
    const bool alphaRead = indexed ? transparencyIndex >= 0 : mergedAlpha && n > colorChannelCount();
    if (!alphaRead) {
        if (plane)
            plane->channel(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, W, H));
        if (preview)
            preview->channel(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, preview->width(), preview->height()));
    } else if (!indexed && alphaIds.count(0)) {
        // Transparency marked by its alpha identifier, as Photoshop writes it, comes with the
        // colours stored over white: the true colours where it is partial. Writers that leave the
        // identifier out keep the colours as they are.
        const PsdMatte matte = PsdMatteOf(colorKind, depth);
        if (plane)
            RemoveWhiteMatte(*plane, matte);
        if (preview)
            RemoveWhiteMatte(*preview, matte);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
