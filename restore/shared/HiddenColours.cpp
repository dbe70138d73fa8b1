#include "restore/shared/HiddenColours.h"

#include "restore/shared/ChamferDistance.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Orvex {
namespace DataStorage {

namespace {

bool clearAt(const std::uint8_t* sample, ChannelType type)
{
    if (type == ChannelF32) {
        float v;
        std::memcpy(&v, sample, sizeof v);
        return !(v > 0.0f);
    }
    if (type == ChannelU16)
        return sample[0] == 0 && sample[1] == 0;
    return sample[0] == 0;
}

// Whether every channel of the mask holds samples of the type: a rectangle read and written
// back in it keeps them bit for bit.
bool allOfType(const PixelPlane& plane, unsigned mask, ChannelType type)
{
    for (ChannelId id = 1; id < ChannelIds::SlotCount; ++id)
        if ((mask & channelBit(id)) && plane.channelType(id) != type)
            return false;
    return true;
}

} // namespace

void HiddenColours::clear()
{
    m_rect = IRect();
    m_kept.clear();
    m_kept.shrink_to_fit();
    m_hidden.clear();
    m_hidden.shrink_to_fit();
}

void HiddenColours::cover(PixelPlane& plane, const IRect& rect)
{
    clear();
    // A layer too large for the copies (a few times its size) runs uncovered, as it would have
    // before, rather than the allocation's failure ending the run's thread.
    try {
        coverOrThrow(plane, rect);
    } catch (const std::bad_alloc&) {
        if (active()) {
            // The plane was being written: only covered pixels can have changed.
            try {
                putBack(plane);
            } catch (const std::bad_alloc&) {
            }
        }
        clear();
    }
}

void HiddenColours::coverOrThrow(PixelPlane& plane, const IRect& rect)
{
    const unsigned colours = plane.channelMask(ChannelMasks::Color);
    const ChannelType type = plane.commonType();
    const IRect r = rect.intersected(plane.rect());
    if (!colours || !plane.hasChannel(ChannelIds::Alpha) || r.isEmpty() ||
        (type != ChannelU8 && type != ChannelU16 && type != ChannelF32) ||
        !allOfType(plane, colours | channelBit(ChannelIds::Alpha), type))
        return;
    const PixelFormat format(colours | channelBit(ChannelIds::Alpha), type);
    const int ps = format.pixelSize(), alphaAt = format.offset(format.slot(ChannelIds::Alpha));
    const int w = r.width(), h = r.height();
    const size_t n = size_t(w) * size_t(h);
    std::vector<std::uint8_t> pixels(n * size_t(ps));
    tGetData(plane, r, pixels.data(), 0, format);
    std::vector<std::uint8_t> hidden(n), shows(n);
    bool anyHidden = false, anyShown = false;
    for (size_t i = 0; i < n; ++i) {
        hidden[i] = clearAt(&pixels[i * size_t(ps) + size_t(alphaAt)], type);
        shows[i] = !hidden[i];
        anyHidden = anyHidden || hidden[i];
        anyShown = anyShown || shows[i];
    }
    if (!anyHidden || !anyShown)
        return;
    const std::vector<int> from = chamferNearestSeeds(shows, w, h);
    m_kept = pixels;
    for (size_t i = 0; i < n; ++i)
        if (hidden[i])
            std::memcpy(&pixels[i * size_t(ps)], &m_kept[size_t(from[i]) * size_t(ps)], size_t(alphaAt));
    m_format = format;
    m_colourBytes = alphaAt;
    m_hidden = std::move(hidden);
    m_rect = r;
    tSetData(plane, r, pixels.data(), 0, format.without(channelBit(ChannelIds::Alpha)));
}

void HiddenColours::putBack(PixelPlane& plane, const IRect& rect) const
{
    const IRect r = rect.intersected(m_rect).intersected(plane.rect());
    if (r.isEmpty() || !allOfType(plane, m_format.channelMask(), m_format.commonType()))
        return;
    const int ps = m_format.pixelSize(), w = m_rect.width();
    const PixelFormat colours = m_format.without(channelBit(ChannelIds::Alpha));
    // A band of tile rows at a time: the final put back needs no second copy of the whole
    // rectangle, and bands without a covered pixel are not touched.
    constexpr int kBand = 64;
    const size_t rowBytes = size_t(r.width()) * size_t(ps);
    std::vector<std::uint8_t> band(rowBytes * size_t(std::min(kBand, r.height())));
    for (int y0 = r.top; y0 < r.bottom;) {
        const int y1 = std::min(r.bottom, (y0 & ~(kBand - 1)) + kBand);
        bool any = false;
        for (int y = y0; y < y1 && !any; ++y) {
            const auto hidden = m_hidden.begin() +
                                std::ptrdiff_t(size_t(y - m_rect.top) * size_t(w) + size_t(r.left - m_rect.left));
            any = std::find(hidden, hidden + r.width(), std::uint8_t(1)) != hidden + r.width();
        }
        if (any) {
            const IRect part(r.left, y0, r.right, y1);
            tGetData(plane, part, band.data(), 0, m_format);
            for (int y = y0; y < y1; ++y) {
                const size_t first = size_t(y - m_rect.top) * size_t(w) + size_t(r.left - m_rect.left);
                std::uint8_t* row = band.data() + size_t(y - y0) * rowBytes;
                for (int x = 0; x < r.width(); ++x)
                    if (m_hidden[first + size_t(x)])
                        std::memcpy(row + size_t(x) * size_t(ps), &m_kept[(first + size_t(x)) * size_t(ps)],
                                    size_t(m_colourBytes));
            }
            tSetData(plane, part, band.data(), 0, colours);
        }
        y0 = y1;
    }
}

} // namespace DataStorage
} // namespace Orvex
