// The mean of a sparse field over square windows, against the mean summed window by window.

#include "restore/engines/core/detail/MaskedBoxMean.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

struct Case
{
    const char* name;
    int w, h, channels, r;
    double density; // share of cells that hold a value
};

std::vector<float> bruteMean(const std::vector<std::int32_t>& v, const std::vector<unsigned char>& has, const Case& c)
{
    std::vector<float> out(std::size_t(c.w) * c.h * c.channels, 0.f);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            for (int k = 0; k < c.channels; ++k) {
                long long sum = 0, n = 0;
                for (int v2 = std::max(0, y - c.r); v2 <= std::min(c.h - 1, y + c.r); ++v2)
                    for (int u = std::max(0, x - c.r); u <= std::min(c.w - 1, x + c.r); ++u)
                        if (has[std::size_t(v2) * c.w + u]) {
                            sum += v[(std::size_t(v2) * c.w + u) * c.channels + k];
                            ++n;
                        }
                out[(std::size_t(y) * c.w + x) * c.channels + k] = n ? float(double(sum) / n) : 0.f;
            }
    return out;
}

} // namespace

// Windows clipped at every side, cells without a value left out of sum and count, a window with
// none giving 0, radius 0 giving the values themselves, and a radius past the whole field.
TEST(MaskedBoxMean, EqualsTheMeanOfEachWindowsCellsWithAValue)
{
    const Case cases[] = {{"dense", 23, 17, 3, 4, 1.0},   {"sparse", 31, 12, 2, 3, 0.15},
                          {"radius0", 9, 7, 4, 0, 0.5},   {"pastTheField", 6, 5, 1, 20, 0.6},
                          {"oneRow", 40, 1, 3, 5, 0.7},   {"empty", 8, 8, 2, 2, 0.0},
                          {"oneCell", 1, 1, 10, 8, 1.0}};
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_int_distribution<int> value(-60000, 60000);
        std::bernoulli_distribution holds(c.density);
        std::vector<std::int32_t> v(std::size_t(c.w) * c.h * c.channels);
        std::vector<unsigned char> has(std::size_t(c.w) * c.h);
        for (auto& x : v)
            x = value(rng);
        for (auto& x : has)
            x = holds(rng) ? 1 : 0;
        const std::vector<float> got = maskedBoxMean(v, has, c.w, c.h, c.channels, c.r);
        const std::vector<float> want = bruteMean(v, has, c);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-3 * std::max(1.f, std::fabs(want[i]))) << i;
    }
}

TEST(MaskedBoxMean, AnEmptyFieldGivesNoMeans)
{
    EXPECT_TRUE(maskedBoxMean({}, {}, 0, 5, 3, 2).empty());
    EXPECT_TRUE(maskedBoxMean({}, {}, 4, 0, 3, 2).empty());
}
