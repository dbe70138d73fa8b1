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
