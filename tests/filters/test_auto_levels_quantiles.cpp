// The automatic levels' black and white points are quantiles of the samples: with t the clip's
// share of the total, truncated, the black point is the bin of the t-th darkest sample and the
// white point that of the t-th brightest (bin 0 and bin 255 when t is 0; past the last sample,
// the far end). The oracle sorts the samples themselves rather than summing bins.

#include "filters/adjustments/panels/AutoLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Orvex::Document;
using Orvex::DataStorage::ChannelHistogram;

namespace {

struct Quantiles
{
    int dark, light;
};

Quantiles byRank(std::vector<int> samples, float lo, float hi)
{
    std::sort(samples.begin(), samples.end());
    const double total = double(samples.size());
    const auto rank = [&](float clip) { return double(std::max(0.0f, float(total) * 0.01f * clip)); };
    const long long d = (long long)rank(lo), l = (long long)rank(hi);
    Quantiles q{0, 255};
    if (d > 0)
        q.dark = d <= (long long)samples.size() ? std::min(samples[size_t(d - 1)], 255) : 255;
    if (l > 0)
        q.light = l <= (long long)samples.size() ? samples[samples.size() - size_t(l)] : -1;
    return q;
}

std::vector<int> randomSamples(std::mt19937& rng, int kind)
{
    std::vector<int> s(size_t(kind == 0 ? 0 : 1 + rng() % 5000));
    for (int& v : s) {
        switch (kind) {
        case 1: v = int(rng() % 256); break;
        case 2: v = 128; break;                                   // one bin
        case 3: v = rng() % 10 ? 255 : 0; break;                  // the ends only
        default: v = int(std::min(255.0, std::abs(std::normal_distribution<double>(120, 30)(rng)))); break;
        }
    }
    return s;
}

} // namespace

TEST(AutoLevelsQuantiles, PointsAreTheSamplesAtTheClipRanks)
{
    const float clips[] = {0.0f, 0.01f, 0.1f, 1.0f, 5.0f, 9.99f, 50.0f, 100.0f, 150.0f};
    std::mt19937 rng(31);
    for (int kind = 0; kind < 5; ++kind)
        for (float lo : clips)
            for (float hi : clips) {
                const std::vector<int> samples = randomSamples(rng, kind);
                ChannelHistogram h;
                h.counts.assign(256, 0);
                h.setChannel(1);
                for (int v : samples)
                    ++h.counts[size_t(v)];
                Adjustment_Levels::ChannelMap map;
                ComputeAutoLevels(ACCOptions{2, lo, hi}, 0x2u, {h}, map);
                const Quantiles want = byRank(samples, lo, hi);
                EXPECT_FLOAT_EQ(map[1].SrcDark, float(want.dark) / 256.0f)
                    << "kind " << kind << " clips " << lo << " " << hi << " of " << samples.size();
                EXPECT_FLOAT_EQ(map[1].SrcLight, float(want.light) / 256.0f)
                    << "kind " << kind << " clips " << lo << " " << hi << " of " << samples.size();
            }
}

namespace {

// The clip ranks in exact 64-bit arithmetic over the bins: the dark point is the first bin (of the
// first 255) whose running sum reaches the rank, the light point the first from the top.
Quantiles byBins(const std::vector<int64_t>& bins, float lo, float hi)
{
    int64_t total = 0;
    for (int64_t b : bins)
        total += b;
    const auto rank = [&](float clip) { return clip > 0 ? int64_t(double(total) * double(clip) / 100.0) : 0; };
    Quantiles q{255, -1};
    int64_t sum = 0;
    for (int i = 0; i < 255; ++i)
        if ((sum += bins[size_t(i)]) >= rank(lo)) {
            q.dark = i;
            break;
        }
    sum = 0;
    for (int i = 255; i >= 0; --i)
        if ((sum += bins[size_t(i)]) >= rank(hi)) {
            q.light = i;
            break;
        }
    return q;
}

} // namespace

// A very large image's bins add up past 32 bits (the record's total stops at 2^31 - 1): the clip
// ranks still belong to the bins' true sum.
TEST(AutoLevelsQuantiles, RanksOfCountsPast32Bits)
{
    const struct
    {
        const char* name;
        int64_t low, high; // bins 0..127 and 128..255
        float lo, hi;
    } cases[] = {
        {"2^24 per bin, 10 %", 1 << 24, 1 << 24, 10.0f, 10.0f},
        {"2^24 per bin, 1 %", 1 << 24, 1 << 24, 1.0f, 3.0f},
        {"2^25 dark, 2^23 light, 1 %", 1 << 25, 1 << 23, 1.0f, 1.0f},
        {"2^24 per bin, all", 1 << 24, 1 << 24, 100.0f, 100.0f},
        {"2^24 per bin, past all", 1 << 24, 1 << 24, 150.0f, 150.0f},
        {"largest counts, 30 %", INT32_MAX, INT32_MAX, 30.0f, 30.0f},
        {"below 2^31 in all, 10 %", 1 << 20, 1 << 22, 10.0f, 0.5f},
    };
    for (const auto& c : cases) {
        std::vector<int64_t> bins(256);
        ChannelHistogram h;
        h.setChannel(1);
        for (int i = 0; i < 256; ++i) {
            bins[size_t(i)] = i < 128 ? c.low : c.high;
            h.counts.push_back(int32_t(bins[size_t(i)]));
        }
        Adjustment_Levels::ChannelMap map;
        ComputeAutoLevels(ACCOptions{2, c.lo, c.hi}, 0x2u, {h}, map);
        const Quantiles want = byBins(bins, c.lo, c.hi);
        EXPECT_FLOAT_EQ(map[1].SrcDark, float(want.dark) / 256.0f) << c.name;
        EXPECT_FLOAT_EQ(map[1].SrcLight, float(want.light) / 256.0f) << c.name;
    }
}
