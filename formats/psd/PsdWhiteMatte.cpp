#include "formats/psd/detail/PsdWhiteMatte.h"

#include "formats/framework/BandTransfer.h"
#include "storage/ChannelId.h"

#include <QtGlobal>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr int BandRows = 64;

// c' = white + (c - white) · a, rounded to the nearest integer sample; the inverse rounds the
// same way and clamps to the sample range (floats only below, keeping values above white).
template <typename T>
T matteSample(T c, T a, bool whiteIsZero)
{
    if constexpr (std::is_same_v<T, float>) {
        return whiteIsZero ? c * a : 1.0f - (1.0f - c) * a;
    } else {
        constexpr quint32 top = sizeof(T) == 2 ? 65535u : 255u;
        const quint32 d = whiteIsZero ? quint32(c) : top - quint32(c);
        const quint32 m = (d * quint32(a) + top / 2) / top;
        return T(whiteIsZero ? m : top - m);
    }
}

template <typename T>
T unmatteSample(T c, T a, bool whiteIsZero)
{
    if constexpr (std::is_same_v<T, float>) {
        const float v = whiteIsZero ? c / a : 1.0f - (1.0f - c) / a;
        return std::max(v, 0.0f);
    } else {
        constexpr quint64 top = sizeof(T) == 2 ? 65535u : 255u;
        // Halves round up in the result: up for the ink distance, down for the distance to white.
        const quint64 d = whiteIsZero ? quint64(c) : top - quint64(c);
        const quint64 twice = 2 * d * top, a2 = 2 * quint64(a);
        const quint64 m = std::min<quint64>((twice + (whiteIsZero ? quint64(a) : quint64(a) - 1)) / a2, top);
        return T(whiteIsZero ? m : top - m);
    }
}

// Whether a pixel's colour takes the matte: every pixel below full cover when blending (the fully
// transparent ones become white), only the partial ones when taking it out (nothing is left of
// the colour under full transparency).
template <typename T>
bool takesMatte(T a, bool clearToo)
{
    if constexpr (std::is_same_v<T, float>)
        return (clearToo || a > 0.0f) && a < 1.0f;
    else
        return (clearToo || a != 0) && a != T(sizeof(T) == 2 ? 65535 : 255);
}

std::vector<ChannelId> idsOf(unsigned set)
{
    std::vector<ChannelId> ids;
    for (ChannelId id = 1; id < ChannelIds::Alpha; ++id)
        if (set & (1u << id))
            ids.push_back(id);
    return ids;
}

// Band by band: the transparency, then each colour channel through f, into the target plane.
template <typename T, typename F>
void perPixel(const PixelPlane& source, PixelPlane& target, const std::vector<ChannelId>& ids, bool clearToo, F f)
{
    const int W = source.width(), H = source.height();
    const ChannelType type = source.channelType(ChannelIds::Alpha);
    std::vector<T> alpha(size_t(W) * BandRows), band(size_t(W) * BandRows);
    const PlaneBandReader alphaReader(source, PixelFormat(1u << ChannelIds::Alpha, type));
    for (int y0 = 0; y0 < H; y0 += BandRows) {
        const int y1 = std::min(H, y0 + BandRows);
        const IRect rect(0, y0, W, y1);
        const int stride = int(size_t(W) * sizeof(T));
        alphaReader.Read(rect, alpha.data(), stride);
        const size_t n = size_t(W) * size_t(y1 - y0);
        for (ChannelId id : ids) {
            PlaneBandReader(source, PixelFormat(1u << id, type)).Read(rect, band.data(), stride);
            for (size_t i = 0; i < n; ++i)
                if (takesMatte(alpha[i], clearToo))
                    band[i] = f(band[i], alpha[i]);
            PlaneBandWriter writer(target, PixelFormat(1u << id, type));
            writer.Write(rect, band.data(), stride);
            writer.Flush();
        }
    }
}

template <typename T>
void blendBand(const PixelPlane& source, PixelPlane& target, const std::vector<ChannelId>& ids, bool blend, bool z)
{
    if (blend)
        perPixel<T>(source, target, ids, true, [z](T c, T a) { return matteSample(c, a, z); });
    else
        perPixel<T>(source, target, ids, false, [z](T c, T a) { return unmatteSample(c, a, z); });
}

// Blends the colours over white into the target, or takes the white out of them.
void transfer(const PixelPlane& source, PixelPlane& target, const std::vector<ChannelId>& ids, bool blend, bool z)
{
    const ChannelType type = source.channelType(ChannelIds::Alpha);
    if (type == ChannelU16)
        blendBand<quint16>(source, target, ids, blend, z);
    else if (type == ChannelF32)
        blendBand<float>(source, target, ids, blend, z);
    else
        blendBand<quint8>(source, target, ids, blend, z);
}

}  // namespace

PsdMatte PsdMatteOf(int colorKind, int depth)
{
    PsdMatte m;
    if (colorKind == 1)
        m.colours = 1u << ChannelIds::Gray;
    else if (colorKind == 2)
        m.colours = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue);
    else if (colorKind == 3 && depth != 32)
        m.colours = 0x1E0u;  // cyan, magenta, yellow, black, held as ink: white is no ink
    m.whiteIsZero = colorKind == 3;
    return m;
}

void RemoveWhiteMatte(PixelPlane& plane, const PsdMatte& matte)
{
    const std::vector<ChannelId> ids = idsOf(plane.channelMask(matte.colours));
    if (ids.empty() || !plane.hasChannel(ChannelIds::Alpha) || plane.width() < 1 || plane.height() < 1)
        return;
    transfer(plane, plane, ids, false, matte.whiteIsZero);
}

PixelPlane WithWhiteMatte(const PixelPlane& plane, const PsdMatte& matte)
{
    const std::vector<ChannelId> ids = idsOf(plane.channelMask(matte.colours));
    if (ids.empty() || !plane.hasChannel(ChannelIds::Alpha) || plane.width() < 1 || plane.height() < 1)
        return plane;
    // The colours matted into new channels; the others (the transparency among them) shared.
    unsigned all = 0;
    for (ChannelId id = 1; id < ChannelIds::SlotCount; ++id)
        if (plane.hasChannel(id))
            all |= 1u << id;
    PixelPlane out(all, plane.channelType(ChannelIds::Alpha), ISize(plane.width(), plane.height()), plane.profile());
    for (ChannelId id = 1; id < ChannelIds::SlotCount; ++id)
        if ((all & (1u << id)) && !(matte.colours & (1u << id)))
            out.setChannel(id, *plane.channel(id));
    transfer(plane, out, ids, true, matte.whiteIsZero);
    return out;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
