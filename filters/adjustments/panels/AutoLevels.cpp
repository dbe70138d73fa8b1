/*
 * Turns channel histograms into input black and white points for the levels map. ComputeAutoLevels
 * first clips each colour channel on its own through clipChannel, which counts samples inwards
 * from both ends of the histogram. Unless the per-channel algorithm is chosen, a second pass then
 * replaces those points with one shared pair for RGB and CMYK, or resets two channels for code 4.
 * The second pass reads what the first wrote, so their order matters.
 */
#include "filters/adjustments/panels/AutoLevels.h"

#include "filters/adjustments/detail/SettingsValues.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"
#include "foundation/SettingsGroup.h"

#include <limits>

namespace Orvex::Document {

namespace {

const QString kAuto = QStringLiteral("Auto");

const DataStorage::ChannelHistogram* histogramOf(const std::vector<DataStorage::ChannelHistogram>& list, int id)
{
    for (const DataStorage::ChannelHistogram& h : list) {
        if (h.channel == id)
            return &h;
    }
    return nullptr;
}

// Number of samples to clip: 1,000,000 samples at a clip of 0.1 give 1000.
uint64_t threshold(uint64_t total, float clip)
{
    // A clip below 0 or past 100 % (a damaged settings file) saturates: converting a float
    // outside the integer range is undefined.
    const float t = float(total) * 0.01f * clip;
    // Written as a negated comparison so that a NaN also ends up as 0.
    if (!(t > 0.0f))
        return 0;
    // The bound is 2^64, the first value a uint64_t cannot hold.
    return t >= 18446744073709551616.0f ? std::numeric_limits<uint64_t>::max() : uint64_t(t);
}

// The bins' own sum: the record's total stops at 2^31 - 1, which would put the clip ranks of a
// very large image at the wrong samples.
uint64_t sumOf(const DataStorage::ChannelHistogram& h)
{
    uint64_t sum = 0;
    // Going through uint32_t keeps a count above 2^31 - 1, stored as a negative number, from being
    // sign-extended into a huge sum.
    for (int32_t c : h.counts)
        sum += uint64_t(uint32_t(c));
    return sum;
}

// Counts {4, 10, 80, 6} with both clips at 10 % give a rank of 10: from below 4, then 14 reaches
// it in bin 1; from above 6, then 86 reaches it in bin 2. The points become 1/4 and 2/4. The
// histogram must have at least one bin, as n is the divisor.
void clipChannel(const DataStorage::ChannelHistogram& h, float lo, float hi, Adjustment_Levels::sChannelParams& p)
{
    const int n = int(h.counts.size());
    const uint64_t total = sumOf(h);
    int k = n - 1;
    uint64_t sum = 0;
    const uint64_t dark = threshold(total, lo);
    for (int i = 0; i + 1 < n; ++i) {
        sum += uint32_t(h.counts[size_t(i)]);
        if (sum >= dark) {
            k = i;
            break;
        }
    }
    // Stays -1 if even the full sum misses the rank, as with a clip above 100 %.
    int j = -1;
    sum = 0;
    const uint64_t light = threshold(total, hi);
    for (int i = n - 1; i >= 0; --i) {
        sum += uint32_t(h.counts[size_t(i)]);
        if (sum >= light) {
            j = i;
            break;
        }
    }
    p.SrcDark = float(k) / float(n);
    p.SrcLight = float(j) / float(n);
    p.Gamma = 1;
    p.DstDark = 0;
    p.DstLight = 1;
}

float mix(float r, float g, float b)
{
    return float(double(0.3f * r) + 0.59 * double(g) + 0.11 * double(b));
}

} // namespace

void ACCOptions::Read(const SettingsGroupRO& group, ACCOptions& out)
{
    const SettingsGroupRO sub(group, kAuto);
    // A missing entry means per channel, unlike the 1 a new ACCOptions starts with.
    out.Algorithm = detail::readInt(sub, QStringLiteral("Algorithm"), 2);
    // "nan" or "inf" would reach the threshold's conversion to an integer: read as missing.
    out.ShadowsClip = detail::readFloat(sub, QStringLiteral("ShadowsClip"), 0.1f);
    out.HighlightsClip = detail::readFloat(sub, QStringLiteral("HighlightsClip"), 0.1f);
}

void ACCOptions::Write(SettingsGroupRW& group, const ACCOptions& options)
{
    SettingsGroupRW sub(group, kAuto);
    sub.setValue(QStringLiteral("Algorithm"), options.Algorithm);
    sub.setValue(QStringLiteral("ShadowsClip"), double(options.ShadowsClip));
    sub.setValue(QStringLiteral("HighlightsClip"), double(options.HighlightsClip));
}

void ComputeAutoLevels(const ACCOptions& options, uint32_t channels,
                       const std::vector<DataStorage::ChannelHistogram>& histograms, Adjustment_Levels::ChannelMap& map)
{
    channels &= 0x1FFEu;
    // Taken before the black ink's bit is cleared below, so the code is judged on the complete
    // channel set.
    const int code = AdjustmentPanel::colorSpaceCode(channels);
    if (code == 3)
        channels &= ~(1u << 8);
    float lo = options.ShadowsClip, hi = options.HighlightsClip;
    // More ink is darker, so the shadow clip belongs to the upper end of an ink's histogram.
    if (code == 3)
        std::swap(lo, hi);
    for (int c = 1; c <= 12; ++c) {
        if (!(channels & (1u << c)))
            continue;
        const DataStorage::ChannelHistogram* h = histogramOf(histograms, c);
        // A channel without counts (an empty image) keeps its entry.
        if (!h || h->counts.empty())
            continue;
        clipChannel(*h, lo, hi, map[c]);
    }
    if (options.Algorithm == 2 || code == 1)
        return;
    // The member pointer lets one lambda mix either end of the range; inks are mixed as
    // complements.
    auto points = [&map](int r, int g, int b, bool inks, float Adjustment_Levels::sChannelParams::*field) {
        if (!inks)
            return mix(map[r].*field, map[g].*field, map[b].*field);
        return 1.0f - mix(1 - map[r].*field, 1 - map[g].*field, 1 - map[b].*field);
    };
    if (code == 2 || code == 3) {
        const int r = code == 2 ? 2 : 5;
        // Both mixes are taken before the loop overwrites their inputs. RGB black points 0.1, 0.2
        // and 0.3 give 0.03 + 0.118 + 0.033 = 0.181 for every channel.
        const float black = points(r, r + 1, r + 2, code == 3, &Adjustment_Levels::sChannelParams::SrcDark);
        const float white = points(r, r + 1, r + 2, code == 3, &Adjustment_Levels::sChannelParams::SrcLight);
        for (int c = 1; c <= 12; ++c) {
            if (channels & (1u << c)) {
                map[c].SrcDark = black;
                map[c].SrcLight = white;
            }
        }
    } else if (code == 4) {
        // Channels 10 and 11 go back to the full range, while channel 9 keeps its clipped points.
        for (int c : {10, 11}) {
            if (channels & (1u << c)) {
                map[c].SrcDark = 0;
                map[c].SrcLight = 1;
            }
        }
    }
}

} // namespace Orvex::Document
