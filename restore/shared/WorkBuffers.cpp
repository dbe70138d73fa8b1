/*
 * Moves grey samples between a tiled plane and a packed three-byte buffer, and supplies the format
 * and colour transforms for the other planes. Both grey transfers work alike: they refuse
 * unsupported types, clip the rectangle, then visit each covered tile once and copy its part row
 * by row. Tile addresses come from plane coordinates, buffer addresses from the distance to the
 * buffer's own rectangle, so clipping never shifts a pixel.
 */
#include "restore/shared/WorkBuffers.h"

#include "storage/PixelPlane.h"
#include "storage/TileReader.h"

#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

// Tile range [t0, t1] (inclusive) of the clipped rectangle along one axis.
struct TileSpan
{
    int t0, t1;
};

// hi is exclusive, hence the - 1: 60 to 130 covers tiles 0 to 2, and 0 to 64 only tile 0. Callers
// return on an empty rectangle first.
inline TileSpan tileSpan(int lo, int hi) { return {lo >> 6, (hi - 1) >> 6}; }

inline bool isGreyTransferType(ChannelType t) { return t == ChannelU8 || t == ChannelU16 || t == ChannelF32; }

// The 16-bit division truncates, so 32768 gives 127, while a value stored as b * 257 comes back as
// exactly b. A float of 1.5 becomes 382.5, rounds to 383 and keeps 127 as its low byte.
inline std::uint8_t greyByte(const std::uint8_t* e, ChannelType type)
{
    switch (type) {
    case ChannelU8:
        return *e;
    case ChannelU16:
        return std::uint8_t(*reinterpret_cast<const std::uint16_t*>(e) / 257);
    default: {
        const float v = *reinterpret_cast<const float*>(e) * 255.0f;
        // Half away from zero; out-of-range floats keep their low 8 bits, as integers do. NaN
        // and values no integer holds read as 0.
        if (!(std::fabs(v) < 1e9f))
            return 0;
        // The limit tested above keeps v within even a 32-bit long, where lround has a defined
        // result.
        const long r = std::lround(v);
        return std::uint8_t(r & 0xff);
    }
    }
}

// The inverse of greyByte for the 256 byte values: 255 becomes 65535 or 1.0, and reading it back
// gives 255 again.
inline void storeGrey(std::uint8_t* e, ChannelType type, std::uint8_t b)
{
    switch (type) {
    case ChannelU8:
        *e = b;
        break;
    case ChannelU16:
        *reinterpret_cast<std::uint16_t*>(e) = std::uint16_t(b * 257);
        break;
    default:
        *reinterpret_cast<float*>(e) = float(b) / 255.0f;
        break;
    }
}

} // namespace

void readGreyAsRgb8(const PixelPlane& plane, const IRect& rect, std::uint8_t* buffer)
{
    const DataChannel* grey = plane.channel(ChannelIds::Gray);
    if (!grey || !buffer || rect.isEmpty())
        return;
    const IRect clip = rect.intersected(grey->rect());
    if (clip.isEmpty())
        return;
    const ChannelType type = grey->type();
    if (!isGreyTransferType(type))
        return;
    const int es = grey->elementSize();
    const std::size_t rowBytes = std::size_t(rect.width()) * 3;
    const TileSpan tx = tileSpan(clip.left, clip.right), ty = tileSpan(clip.top, clip.bottom);
    TileReader reader(grey);
    for (int ty_ = ty.t0; ty_ <= ty.t1; ++ty_) {
        for (int tx_ = tx.t0; tx_ <= tx.t1; ++tx_) {
            reader.switchTo(tx_, ty_);
            const std::uint8_t* tile = reader.data();
            if (!tile)
                continue;
            const IRect part = IRect(tx_ << 6, ty_ << 6, (tx_ << 6) + 64, (ty_ << 6) + 64).intersected(clip);
            for (int y = part.top; y < part.bottom; ++y) {
                // Tiles hold 64 elements a row, so the offset is counted in elements and then
                // scaled to bytes: plane pixel (70, 65) of a 16-bit channel lies at (64 + 6) * 2 =
                // 140.
                const std::uint8_t* src = tile + std::size_t(((y & 63) << 6) + (part.left & 63)) * es;
                // Measured from rect, not from the clipped part: with rect.left at -10 and a plane
                // starting at 0, the first pixel copied goes to column 10, byte 30, and the
                // columns before it keep their content.
                std::uint8_t* dst = buffer + std::size_t(y - rect.top) * rowBytes + std::size_t(part.left - rect.left) * 3;
                for (int x = part.left; x < part.right; ++x, src += es, dst += 3) {
                    const std::uint8_t b = greyByte(src, type);
                    dst[0] = dst[1] = dst[2] = b;
                }
            }
        }
    }
}

void writeGreyFromRgb8(PixelPlane& plane, const IRect& bufferRect, const std::uint8_t* buffer, const IRect& rect)
{
    if (!buffer || rect.isEmpty() || !plane.hasChannel(ChannelIds::Gray))
        return;
    // The type and the clip are checked through the const channel, so a write that is refused or
    // falls outside the plane returns before channelRW asks for a private copy.
    const DataChannel* probe = plane.channel(ChannelIds::Gray);
    const ChannelType type = probe->type();
    if (!isGreyTransferType(type))
        return;
    // Never write outside the buffer either.
    const IRect clip = rect.intersected(probe->rect()).intersected(bufferRect);
    if (clip.isEmpty())
        return;
    DataChannel* grey = plane.channelRW(clip, ChannelIds::Gray);
    const int es = grey->elementSize();
    const std::size_t rowBytes = std::size_t(bufferRect.width()) * 3;
    const TileSpan tx = tileSpan(clip.left, clip.right), ty = tileSpan(clip.top, clip.bottom);
    TileWriter writer(grey);
    for (int ty_ = ty.t0; ty_ <= ty.t1; ++ty_) {
        for (int tx_ = tx.t0; tx_ <= tx.t1; ++tx_) {
            writer.switchTo(tx_, ty_);
            std::uint8_t* tile = writer.data();
            if (!tile)
                continue;
            const IRect part = IRect(tx_ << 6, ty_ << 6, (tx_ << 6) + 64, (ty_ << 6) + 64).intersected(clip);
            for (int y = part.top; y < part.bottom; ++y) {
                std::uint8_t* dst = tile + std::size_t(((y & 63) << 6) + (part.left & 63)) * es;
                const std::uint8_t* src =
                    buffer + std::size_t(y - bufferRect.top) * rowBytes + std::size_t(part.left - bufferRect.left) * 3;
                for (int x = part.left; x < part.right; ++x, dst += es, src += 3)
                    storeGrey(dst, type, src[0]);
            }
        }
    }
    writer.commit();
}

// WorkPlaneTransfer compares its transforms' RGB ends with this format and finds each channel's
// byte through slot(), so the format and the three-byte buffer layout must change together.
PixelFormat rgb8WorkFormat()
{
    return PixelFormat(channelBit(ChannelIds::Red) | channelBit(ChannelIds::Green) | channelBit(ChannelIds::Blue),
                       ChannelU8);
}

// first becomes the intent, second the proof intent, and the flag word is passed on as a signed
// int.
ColorProcessing::ptr_t makeColorTransform(const PixelFormat& srcFormat, ProfilePtr srcProfile,
                                          const PixelFormat& dstFormat, ProfilePtr dstProfile, int first,
                                          int second, unsigned flags)
{
    ColorProcessingOptions options;
    options.intent = first;
    options.flags = int(flags);
    options.proofIntent = second;
    return makeColorProcessing(srcFormat, std::move(srcProfile), dstFormat, std::move(dstProfile), options);
}

} // namespace DataStorage
} // namespace Orvex
