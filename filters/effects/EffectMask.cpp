/*
 * Turns a float mask into an effect's falloff and maps 8-bit, 16-bit or float samples through a
 * contour. The falloff comes from hardening the mask, moving its edge with a circular filter and
 * blurring it with what remains of the size. The per-sample passes share mapTiles, which visits
 * the area through a tile cursor and commits the last tile at the end. A contour pass sets up one
 * EffectContourJob per channel, which carries the cursor and the noise state; the seed has to be
 * stored after construction and before processRegion.
 */
#include "filters/effects/EffectMask.h"

#include "algorithms/blur/GaussianBlur.h"
#include "algorithms/morphology/CircleFilter.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/TileCursor.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Orvex::Document {

using DataStorage::DataChannel;

namespace {

bool isCancelled(const EffectCancel* cancel)
{
    // A null flag means the run cannot be cancelled.
    return cancel && cancel->load(std::memory_order_relaxed) != 0;
}

int roundHalfAway(float v)
{
    return int(v < 0 ? v - 0.5f : v + 0.5f);
}

template <typename T>
float toUnit(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return float(v) / 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return float(v) / 65535.0f;
    else
        return v;
}

template <typename T>
T fromUnit(float d)
{
    if constexpr (std::is_same_v<T, float>) {
        return d;
    } else {
        const float full = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
        // 0.5 in 8 bits is 127.5 and becomes 128; the limits keep the conversion to T from
        // wrapping.
        return T(std::min(std::max(roundHalfAway(d * full), 0), int(full)));
    }
}

// Calls map(T) on every sample of the area, tile by tile, row by row. A uniform tile wholly
// inside a rectangle is mapped once and stays shared (when uniformOk); one only partly inside is
// mapped sample by sample so that nothing outside the area changes.
template <typename T, typename Map>
void mapTiles(const RectRegion& area, DataChannel& channel, DataStorage::TileReadWrite& writer, bool uniformOk,
              Map&& map)
{
    // Rectangles are handled one after another, so a sample lying in two of them would be mapped
    // twice; an inversion would then undo itself.
    for (const IRect& given : area) {
        const IRect r = given.intersected(channel.rect());
        if (r.isEmpty())
            continue;
        // The end indices are exclusive and rounded up, so a partly covered last tile is visited,
        // while an edge exactly on a tile boundary does not pull in the next one.
        const int c0 = r.left >> DataStorage::TileShift, c1 = (r.right + DataStorage::TileMask) >> DataStorage::TileShift;
        const int t0 = r.top >> DataStorage::TileShift, t1 = (r.bottom + DataStorage::TileMask) >> DataStorage::TileShift;
        for (int ty = t0; ty < t1; ++ty)
            for (int tx = c0; tx < c1; ++tx) {
                const int n = channel.tileNumber(tx, ty);
                const IRect part = channel.validTileRect(n).intersected(r);
                if (uniformOk && part == channel.validTileRect(n) && channel.isTileUniform(n)) {
                    T v{};
                    channel.tileValue(n, &v);
                    const T m = map(v);
                    // An earlier rectangle can have left the cursor on this tile, so its work is
                    // committed before fillTile replaces the contents.
                    if (writer.tileNumber() == n)
                        writer.commit();
                    channel.fillTile(n, &m);
                    continue;
                }
                if (writer.tileNumber() != n)
                    writer.switchTo(n);
                T* data = reinterpret_cast<T*>(writer.data());
                if (!data)
                    continue;
                for (int y = part.top; y < part.bottom; ++y) {
                    // Rows are a full tile width apart, and masking turns channel coordinates into
                    // positions within the tile.
                    T* row = data + ((y & DataStorage::TileMask) << DataStorage::TileShift);
                    for (int x = part.left; x < part.right; ++x)
                        row[x & DataStorage::TileMask] = map(row[x & DataStorage::TileMask]);
                }
            }
    }
    writer.commit();
}

// A run's own cursor for the passes over whole masks.
template <typename T, typename Map>
void mapTiles(const RectRegion& area, DataChannel& channel, bool uniformOk, Map&& map)
{
    DataStorage::TileReadWrite writer(&channel, -1, 1);
    mapTiles<T>(area, channel, writer, uniformOk, map);
}

// One run for the channel's sample type; false for another type.
bool runContour(const ContourTable& table, const ContourMapping& m, const RectRegion& area, DataChannel& channel)
{
    const int type = channel.type();
    if (type != DataStorage::ChannelU8 && type != DataStorage::ChannelU16 && type != DataStorage::ChannelF32)
        return false;
    EffectContourJob job(table, m.range, m.contour.noise, channel);
    // The constructor sets the state to 1, so the seed must come after it. Each run starts from
    // the same seed, and the same area visited in the same order gets the same noise.
    if (job.addNoise)
        job.randomState = uint32_t(m.seed);
    if (type == DataStorage::ChannelU8)
        job.processRegion<uint8_t>(area);
    else if (type == DataStorage::ChannelU16)
        job.processRegion<uint16_t>(area);
    else
        job.processRegion<float>(area);
    return true;
}

} // namespace

int effectMargin(int size)
{
    // Size 20 blurs with sigma 8 and gets 25, three sigmas plus one. The margin also covers a
    // spread: 10 pixels of edge shift plus effectMargin(10) = 13 make 23.
    return int(double(size) * 1.2 + 0.5 + 0.5);
}

void binarizeMask(const RectRegion& area, DataChannel& mask)
{
    if (mask.type() != DataStorage::ChannelF32)
        return;
    // Even a faint 0.01 becomes 1, so spread and choke start from the outermost touched sample.
    mapTiles<float>(area, mask, true, [](float v) { return v != 0.0f ? 1.0f : 0.0f; });
}

void invertMask(const RectRegion& area, DataChannel& mask)
{
    if (mask.type() != DataStorage::ChannelF32)
        return;
    mapTiles<float>(area, mask, true, [](float v) { return 1.0f - v; });
}

void sanitizeMask(const RectRegion& area, DataChannel& mask)
{
    if (mask.type() != DataStorage::ChannelF32)
        return;
    // NaN fails the first comparison and so ends as 0.
    mapTiles<float>(area, mask, true, [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; });
}

bool spreadAndBlurMask(int size, int spread, int choke, const RectRegion& area, DataChannel& mask,
                       const EffectCancel* cancel)
{
    if (spread > 0 && choke > 0)
        return false;
    size = std::max(size, 0);
    const int p = spread > 0 ? spread : std::max(choke, 0);
    // Size 30 at 25 percent gives 7.5, so the edge moves 8 pixels and 22 remain for the blur
    // (sigma 8.8). At 100 percent nothing remains and the edge stays hard. Size 20 at 1 percent
    // rounds to 0, so the mask is neither hardened nor filtered, only blurred.
    const int e = roundHalfAway(float(p) / 100.0f * float(size));
    const int rest = size - e;
    if (e >= 1) {
        // Hardened wherever the filter and the blur read, not only over the area: a sample left
        // soft just outside it would change the area's edge with the way the render is split.
        binarizeMask(RectRegion(mask.rect()), mask);
        if (isCancelled(cancel))
            return false;
        // As far as the blur that follows reads beyond the area.
        const int reach = rest >= 1 ? effectMargin(rest) : 0;
        RectRegion grown(area);
        grown.inflate(-reach, -reach, reach, reach);
        if (spread > 0)
            DataStorage::maxFilterCircle(e, mask, mask, grown, nullptr);
        else
            DataStorage::minFilterCircle(e, mask, mask, grown, nullptr);
        if (isCancelled(cancel))
            return false;
    }
    if (rest >= 1) {
        const float sigma = std::max(1.0f, float(rest) / 2.5f);
        const float sigmas[2] = {sigma, sigma};
        // The blur works in place on the bounding rectangle, so samples between the area's
        // rectangles change too; callers may rely only on those inside the area.
        effectBlur(mask, mask, sigmas, area.boundingRect(), mask.rect(), nullptr, true);
        if (isCancelled(cancel))
            return false;
    }
    return true;
}

void effectBlur(const DataChannel& source, DataChannel& destination, const float sigma[2], const IRect& area,
                const IRect& bounds, DataStorage::ProgressData* progress, bool final)
{
    DataStorage::gaussianBlur(source, destination, sigma[0], sigma[1], area, bounds, progress, final);
}

EffectContourJob::EffectContourJob(const ContourTable& table, int rangePercent, int noisePercent,
                                   DataChannel& channel)
    : contour(table), writer(&channel, -1, 1), channel_(channel)
{
    range = float(rangePercent) / 100.0f;
    // 150 percent reads as 1 and 0 percent as 0.01, which keeps the divisor in mapValue positive.
    range = range > 1.0f ? 1.0f : (range < 0.01f ? 0.01f : range);
    noiseAmount = float(noisePercent) / 100.0f;
    noiseAmount = noiseAmount > 1.0f ? 1.0f : (noiseAmount < 0.0f ? 0.0f : noiseAmount);
    // A table of another length than the contour's 256 entries is never read.
    applyContour = table.values.size() == 256 && !table.isIdentity();
    addNoise = noisePercent > 0;
    randomState = 1;
}

float EffectContourJob::mapValue(float c)
{
    // NaN and negative inputs count as outside the shape.
    if (!(c > 0.0f))
        c = 0.0f;
    // At range 0.5 an input of 0.25 becomes 0.5, and anything from 0.5 up becomes 1.
    float d = c >= range ? 1.0f : c / range;
    if (applyContour) {
        const std::vector<float>& T = contour.values;
        const int n = 256;
        const float t = float(n - 1) * d;
        const int i = int(t);
        const float f = t - float(i);
        // d = 0.5 gives t = 127.5, the mean of entries 127 and 128. At d = 1 the index is 255 and
        // the last entry is taken directly, as there is no entry 256 to blend with.
        d = i >= n - 1 ? T[size_t(n - 1)] : (1 - f) * T[size_t(i)] + f * T[size_t(i + 1)];
    }
    if (addNoise) {
        // The generator's 15 upper bits are spread over -1..1: from state 1, q is 41 and the
        // factor about -0.997. The state advances for every sample, even where the noise has no
        // weight, so the result depends on the visiting order.
        randomState = randomState * 214013u + 2531011u;
        const uint32_t q = (randomState >> 16) & 32767u;
        // The weight uses the input before range and table: 0 gives no noise, 0.05 half and 0.1 or
        // more all of it, which keeps the outside of the shape free of noise.
        const float w = 10.0f * c > 1.0f ? 1.0f : 10.0f * c;
        d = (w * noiseAmount) * (float(q + q) / 32767.0f - 1.0f) + d;
    }
    // Damaged contour points can leave the table outside 0..1.
    return d > 1.0f ? 1.0f : (d > 0.0f ? d : 0.0f);
}

template <typename T>
T EffectContourJob::map(T sample)
{
    return fromUnit<T>(mapValue(toUnit(sample)));
}

template <typename T>
void EffectContourJob::processRegion(const RectRegion& area)
{
    // With noise each sample needs its own random offset, so a uniform tile cannot be mapped by a
    // single call.
    mapTiles<T>(area, channel_, writer, !addNoise, [this](T v) { return map(v); });
}

// The template bodies are defined here, so other sources can link only against these three sample
// types.
template uint8_t EffectContourJob::map<uint8_t>(uint8_t);
template uint16_t EffectContourJob::map<uint16_t>(uint16_t);
template float EffectContourJob::map<float>(float);
template void EffectContourJob::processRegion<uint8_t>(const RectRegion&);
template void EffectContourJob::processRegion<uint16_t>(const RectRegion&);
template void EffectContourJob::processRegion<float>(const RectRegion&);

bool ContourMapping::isNeeded() const
{
    return !contour.isLinear() || contour.noise != 0 || range < 100;
}

bool ContourMapping::applyToChannel(const RectRegion& area, DataChannel& channel, const EffectCancel* cancel) const
{
    // With nothing to map the call succeeds at once, whatever the channel's type and without
    // reading the cancel flag.
    if (!isNeeded())
        return true;
    // The job keeps only a reference to the table; this temporary lives until the full expression
    // ends, which is after runContour returns.
    if (!runContour(contourTable(contour, outer), *this, area, channel))
        return false;
    return !isCancelled(cancel);
}

bool ContourMapping::applyToPlane(const RectRegion& area, DataStorage::PixelPlane& plane,
                                  const EffectCancel* cancel) const
{
    if (!isNeeded())
        return true;
    const ContourTable table = contourTable(contour, outer);
    for (DataStorage::ChannelIdIterator it(plane.channelMask(0x7ffffffeu)); !it.atEnd(); ++it) {
        DataChannel* c = plane.channelRW(*it);
        // A failure or cancel stops the loop, but channels already mapped keep their new values.
        if (!c || !runContour(table, *this, area, *c))
            return false;
        if (isCancelled(cancel))
            return false;
    }
    return true;
}

} // namespace Orvex::Document
