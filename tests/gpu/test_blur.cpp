// The interleaved blur against the plane blur of the region algorithms (an independent
// implementation of the same filter), and its copying, in-place and alpha-weighting rules.
#include "algorithms/blur/GaussianBlur.h"
#include "gpu/blur/InterleavedBlur.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

// The same seed gives the same bytes, so a failure can be repeated.
std::vector<uint8_t> noise(int w, int h, int channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h) * size_t(channels));
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// Reference for one channel: picks channel c out of the interleaved pixels into a packed plane,
// blurs that with the region algorithm and returns the result in the same vector.
std::vector<uint8_t> planeBlur(const std::vector<uint8_t>& interleaved, int w, int h, int channels, int c, float sx,
                               float sy)
{
    std::vector<uint8_t> one(size_t(w) * size_t(h));
    // Channel c of pixel i sits at i * channels + c: with 3 channels, channel 1 of pixel 2 is byte
    // 7.
    for (size_t i = 0; i < one.size(); ++i)
        one[i] = interleaved[i * size_t(channels) + size_t(c)];
    DataChannel src(ISize(w, h), ChannelU8), dst(ISize(w, h), ChannelU8);
    setData(src, src.rect(), one.data(), unsigned(w));
    EXPECT_TRUE(gaussianBlur(src, dst, sx, sy, dst.rect(), dst.rect(), nullptr, true));
    getData(dst, dst.rect(), one.data(), unsigned(w));
    return one;
}

}  // namespace

TEST(InterleavedBlur, MatchesThePlaneBlurChannelByChannel)
{
    struct Case
    {
        int w, h, channels;
        float sx, sy;
    };
    // The cases vary the channel count from 3 to 1 and include unequal sigmas and a zero x sigma,
    // which blurs vertically only.
    for (const Case& c : {Case{70, 45, 3, 1.5f, 1.5f}, Case{130, 70, 2, 3.0f, 0.8f}, Case{33, 90, 1, 0.0f, 2.5f}}) {
        const std::vector<uint8_t> src = noise(c.w, c.h, c.channels, unsigned(c.w));
        std::vector<uint8_t> dst(src.size(), 0);
        const std::vector<uint8_t> flags(size_t(c.channels), 1);
        // Strides are given in pixels: a row holds c.w * channels bytes, yet c.w is passed. The
        // final -1 means that no channel acts as alpha.
        blurInterleaved(src.data(), c.w, dst.data(), c.w, c.channels, flags.data(), nullptr, nullptr, c.sx, c.sy,
                        IRect(0, 0, c.w, c.h), ISize(c.w, c.h), nullptr, -1);
        for (int ch = 0; ch < c.channels; ++ch) {
            const std::vector<uint8_t> ref = planeBlur(src, c.w, c.h, c.channels, ch, c.sx, c.sy);
            for (size_t i = 0; i < ref.size(); ++i)
                ASSERT_LE(std::abs(int(dst[i * size_t(c.channels) + size_t(ch)]) - int(ref[i])), 1)
                    << c.w << "x" << c.h << " channel " << ch << " pixel " << i;
        }
    }
}

TEST(InterleavedBlur, CopiesAndKeepsWhatItDoesNotBlur)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> src = noise(w, h, 2, 5);
    // Sigmas 0 in place change nothing; into another buffer they copy.
    std::vector<uint8_t> same = src;
    const uint8_t both[2] = {1, 1};
    blurInterleaved(same.data(), w, same.data(), w, 2, both, nullptr, nullptr, 0, 0, IRect(0, 0, w, h), ISize(w, h),
                    nullptr, -1);
    EXPECT_EQ(same, src);
    std::vector<uint8_t> dst(src.size(), 0);
    // Only channel 0 is flagged. Channel 1 still has to reach the new buffer, which starts as
    // zeros.
    const uint8_t first[2] = {1, 0};
    blurInterleaved(src.data(), w, dst.data(), w, 2, first, nullptr, nullptr, 2, 2, IRect(0, 0, w, h), ISize(w, h),
                    nullptr, -1);
    for (size_t i = 0; i < size_t(w * h); ++i)
        ASSERT_EQ(dst[2 * i + 1], src[2 * i + 1]) << "an unflagged channel is copied";
}

TEST(InterleavedBlur, AlphaWeightsTheColourAndComesBackUnchanged)
{
    // The left 25 columns are opaque with colour 200, the rest transparent with colour 10. An
    // unweighted blur would mix the 10 into the edge.
    const int w = 50, h = 40;
    std::vector<uint8_t> src(size_t(w * h * 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            src[size_t(y * w + x) * 2] = uint8_t(x < 25 ? 200 : 10);  // colour
            src[size_t(y * w + x) * 2 + 1] = uint8_t(x < 25 ? 255 : 0);  // alpha
        }
    std::vector<uint8_t> dst(src.size(), 0);
    const uint8_t colourOnly[2] = {1, 0};
    // The final 1 names channel 1 as alpha. It weights the colour here although its own flag is 0,
    // so it is copied rather than blurred.
    blurInterleaved(src.data(), w, dst.data(), w, 2, colourOnly, nullptr, nullptr, 3, 3, IRect(0, 0, w, h),
                    ISize(w, h), nullptr, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x) * 2;
            ASSERT_EQ(dst[i + 1], src[i + 1]) << "alpha unchanged";
            // Weighted by alpha: the transparent colour 10 never bleeds in.
            if (x < 10) {
                // Columns 0 to 9 lie at least 15 pixels from the edge, out of the blur's reach, so
                // the colour stays exactly 200. Columns 10 to 39 are left unchecked, as the
                // blurred edge lies there.
                ASSERT_EQ(dst[i], 200) << x << "," << y;
            }
            if (x >= 40) {
                // Everything within reach has alpha 0, so the weighted sum is 0 and not the stored
                // colour 10.
                ASSERT_EQ(dst[i], 0) << x << "," << y;
            }
        }
    // With the alpha blurred too, the colour is divided by the blurred alpha: 200 wherever alpha
    // arrives.
    const uint8_t bothFlags[2] = {1, 1};
    // Where half of the weight falls on opaque pixels, the weighted colour is 100 and the alpha
    // share 0.5; 100 / 0.5 gives 200 again.
    blurInterleaved(src.data(), w, dst.data(), w, 2, bothFlags, nullptr, nullptr, 3, 3, IRect(0, 0, w, h),
                    ISize(w, h), nullptr, 1);
    for (int x = 0; x < w; ++x) {
        // The source rows are all alike, so one row in the middle stands for the image.
        const size_t i = size_t(20 * w + x) * 2;
        // At alpha 0 to 2 a single rounding step is a large part of the value, so the divided
        // colour is not compared there.
        if (dst[i + 1] > 2) {
            ASSERT_NEAR(dst[i], 200, 1) << x;
        }
    }
}
