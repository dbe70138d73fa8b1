/*
 * Turns samples into zero or full scale around one percentage level. RequestFormat swaps CMYK for
 * RGB, and Apply then picks the RGB, Lab or per-channel path from the colour channels the
 * destination holds. On each path levelOf converts the percentage once for the sample type, and
 * judged compares in those same units, so the two must change together.
 */
#include "filters/adjustments/Adjustment_Threshold.h"

#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"

#include <bitset>

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_Threshold::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Threshold*>(&other);
    return o && o->threshold == threshold;
}

void Adjustment_Threshold::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    // Bits outside 0x1FFE do not count in the model test, so CMYK with or without bit 13 goes on.
    if (std::bitset<32>(channels).count() == 1 || (channels & 0x1FFEu) != 0x1E0u)
        return;
    // Bit 13 survives if it was asked for: 0x21E0 becomes 0x201C.
    channels = 0x1Cu | (channels & (1u << 13));
    profile = ProfilePtr();
}

namespace {

// The level in sample units: integers truncated, floats as a fraction.
template <typename T>
auto levelOf(int32_t percent)
{
    // 50 percent gives 127 for 8-bit samples (127.5 truncated), 32767 for 16-bit and 0.5 for
    // float.
    if constexpr (std::is_same_v<T, float>)
        return float(percent) / 100.0f;
    else
        return int64_t(float(percent) * detail::sampleTop<T>() / 100.0f);
}

// White only above the level; a float NaN is not at or below it, so it turns white.
template <typename T, typename L>
T judged(T v, L level)
{
    // At 50 percent an 8-bit 127 turns black and 128 white. At 100 percent no integer sample lies
    // above the level, so all turn black; at 0 only zero stays black.
    if constexpr (std::is_same_v<T, float>)
        return level >= v ? 0.0f : 1.0f;
    else
        return int64_t(v) > level ? T(detail::sampleTop<T>()) : T(0);
}

template <typename T>
void thresholdRgb(PixelPlane& destination, const PixelPlane& source, const RectRegion& region, int32_t percent,
                  ProgressData* progress)
{
    const auto level = levelOf<T>(percent);
    detail::processRows<T, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)}, progress,
                              [level](std::array<T*, 3>& s, int count) {
                                  for (int i = 0; i < count; ++i) {
                                      // The weights add up to 1000, so an integer grey keeps its
                                      // value. Pure 8-bit red gives 76245 / 1000 = 76, black at 50
                                      // percent; pure green gives 149, white.
                                      T y;
                                      if constexpr (std::is_same_v<T, float>)
                                          y = (299 * s[0][i] + 587 * s[1][i] + 114 * s[2][i]) / 1000;
                                      else
                                          y = T((299 * int64_t(s[0][i]) + 587 * int64_t(s[1][i]) +
                                                 114 * int64_t(s[2][i])) / 1000);
                                      s[0][i] = s[1][i] = s[2][i] = judged(y, level);
                                  }
                              });
}

template <typename T>
void thresholdLab(PixelPlane& destination, const PixelPlane& source, const RectRegion& region, int32_t percent,
                  ProgressData* progress)
{
    const auto level = levelOf<T>(percent);
    // Neutral a and b are the lower middle of the range.
    const T neutral = std::is_same_v<T, float> ? T(0.5f) : T(int64_t(detail::sampleTop<T>()) / 2);
    detail::processRows<T, 3>(destination, source, region, {ChannelId(9), ChannelId(10), ChannelId(11)}, progress,
                              [level, middle = neutral](std::array<T*, 3>& s, int count) {
                                  for (int i = 0; i < count; ++i) {
                                      // Only L decides; a and b get the same middle (127 in 8-bit)
                                      // on both sides of the level, so no tint remains.
                                      s[0][i] = judged(s[0][i], level);
                                      s[1][i] = s[2][i] = middle;
                                  }
                              });
}

} // namespace

void Adjustment_Threshold::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                                 ProgressData* progress, PrecalcHolder&) const
{
    const unsigned mask = regions.mask();
    unsigned ids = mask;
    // A mask of one bit stays whole, so a lone channel outside 0x1FFE can still reach the
    // per-channel path. With more bits only the colours stay: 0x201C becomes 0x1C.
    if (std::bitset<32>(ids).count() != 1)
        ids &= 0x1FFEu;
    // Channel 13 is carried over unjudged within its own extra region. Working in place needs no
    // copy, and both planes must hold the channel.
    if (std::bitset<32>(ids).count() != 1 && (mask & (1u << 13)) && &source != &destination &&
        source.channel(ChannelId(13)) && destination.channel(ChannelId(13)))
        destination.channelRW(ChannelId(13))
            ->copyRects(*source.channel(ChannelId(13)), regions.extraRegion(ChannelId(13)), IPoint(0, 0));
    const RectRegion region = regions.unitedRegion();
    const unsigned colours = destination.channelMask(0x1FFEu);
    const int32_t percent = threshold;
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        if (colours == 0x1Cu) {
            thresholdRgb<T>(destination, source, region, percent, progress);
        } else if (colours == 0xE00u) {
            thresholdLab<T>(destination, source, region, percent, progress);
        } else {
            const auto level = levelOf<T>(percent);
            detail::forEachChannel(ids, progress, [&](ChannelId id) {
                // The mask may name channels the destination lacks; these are skipped.
                if (destination.channel(id))
                    detail::mapChannel<T>(destination, source, region, id, progress,
                                          [level](T v) { return judged(v, level); });
            });
        }
    });
}

} // namespace Orvex::Document
