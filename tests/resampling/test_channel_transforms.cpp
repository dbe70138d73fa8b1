// The channel resamplers that the selection and layer-mask transforms call (nearest, bilinear,
// bicubic), each against a point-wise reference written out here in double precision.
#include "algorithms/resampling/BilinearTransform.h"
#include "algorithms/resampling/NearestTransform.h"
#include "algorithms/resampling/SupersampledTransform.h"

#include "transform_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace ResamplingTest;
namespace ds = Orvex::DataStorage;
using ds::ProgressData;

namespace {

// Gives the three resamplers one signature and hands them the whole source channel as source
// rectangle. The transform maps destination positions to source positions. The default branch
// serves Bicubic, the only family that receives clampFloat; the other two ignore it. The result is
// passed through: true also when there is nothing to write, false when the call is cancelled or
// its input refused.
template <typename T>
bool runChannel(Family f, const DataChannel& src, DataChannel& dst, const IRect& dstRect, const DAffineTransform& t,
                T fill, ProgressData* progress = nullptr, bool clampFloat = true)
{
    const IRect srcRect(0, 0, src.width(), src.height());
    switch (f) {
    case Family::Nearest:
        return ds::nearestTransform<T>(src, dst, srcRect, dstRect, t, progress, fill);
    case Family::Bilinear:
        return ds::bilinearTransform<T>(src, dst, srcRect, dstRect, t, progress, fill);
    default:
        return ds::supersampledTransform<T>(src, dst, srcRect, dstRect, t, progress, fill, clampFloat);
    }
}

template <typename T>
class ChannelTransforms : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(ChannelTransforms, SampleTypes);

// Every pixel of the destination (pixels of the reference's thresholds aside), border included:
// the soft edge, the fill beyond it and the exact copies at integral positions.
TYPED_TEST(ChannelTransforms, MatchThePointwiseReference)
{
    using T = TypeParam;
    const int srcW = 120, srcH = 100, dstW = 150, dstH = 140;
    std::mt19937 rng(5);
    // The top left 70 x 70 samples share one value, so a single source holds both uniform and
    // varied areas.
    const PixelPlane srcPlane = randomPlane<T>(1u << kRed, srcW, srcH, rng, 70);
    const std::vector<T> srcSamples = readChannel<T>(srcPlane, kRed);
    // A quarter of the range, 63 for 8 bits, differs from both 0 and full scale, so a border that
    // was merely zeroed or saturated does not pass for filled.
    const T fill = T(maxOf<T>() * 0.25);
    for (Family f : {Family::Nearest, Family::Bilinear, Family::Bicubic})
        for (const TransformCase& c : transformCases()) {
            SCOPED_TRACE(std::string(nameOf(f)) + ", " + c.name);
            // Starts as noise, so a pixel the transform fails to write keeps a random value and
            // shows up in the comparison.
            PixelPlane dstPlane = randomPlane<T>(1u << kRed, dstW, dstH, rng);
            ASSERT_TRUE(runChannel<T>(f, *srcPlane.channel(kRed), *dstPlane.channelRW(kRed), dstPlane.rect(), c.t,
                                      fill));
            const Reference ref(f, c.t, srcSamples, srcW, srcH);
            const std::vector<T> out = readChannel<T>(dstPlane, kRed);
            int compared = 0;
            for (int y = 0; y < dstH; ++y)
                for (int x = 0; x < dstW; ++x) {
                    // The reference sorts pixels into three kinds: unsure ones are skipped, exact
                    // ones must match to the last bit, and the others may differ by twice the
                    // tolerance, which is 2 steps for integers and 4e-5 for float.
                    const Expectation e = ref.at<T>(x, y, double(fill));
                    if (e.unsure)
                        continue;
                    const double got = double(out[size_t(y) * dstW + x]);
                    if (e.exact)
                        ASSERT_EQ(got, e.value) << x << "," << y;
                    else
                        ASSERT_NEAR(got, e.value, 2 * tolerance<T>()) << x << "," << y;
                    ++compared;
                }
            // Guards against a hollow pass: more than 15750 of the 21000 pixels must really have
            // been compared, however many the reference calls unsure.
            EXPECT_GT(compared, dstW * dstH * 3 / 4);
        }
}

TYPED_TEST(ChannelTransforms, OnlyTheClippedRectangleIsWritten)
{
    using T = TypeParam;
    std::mt19937 rng(9);
    const PixelPlane src = randomPlane<T>(1u << kRed, 90, 70, rng);
    for (Family f : {Family::Nearest, Family::Bilinear, Family::Bicubic}) {
        SCOPED_TRACE(nameOf(f));
        PixelPlane dst = randomPlane<T>(1u << kRed, 80, 60, rng);
        const std::vector<T> before = readChannel<T>(dst, kRed);
        ProgressData progress;
        // Rectangles are left, top, right, bottom, with the last two exclusive. In turn: zero
        // width, right edge left of the left edge, and wholly beside the 80 pixel wide plane.
        // Having nothing to write counts as success, not as refusal.
        for (const IRect& r : {IRect(10, 10, 10, 40), IRect(30, 20, 10, 50), IRect(80, 0, 120, 60)}) {
            EXPECT_TRUE(runChannel<T>(f, *src.channel(kRed), *dst.channelRW(kRed), r, DAffineTransform(), T(0),
                                      &progress));
            EXPECT_EQ(readChannel<T>(dst, kRed), before);
            // The depth must return to 0 on the early exits too, since the same progress object
            // goes into the next call.
            EXPECT_EQ(progress.levelDepth(), 0);
        }
        // Mapped wholly away from the source: the clipped rectangle gets the fill value.
        const IRect r(-20, 5, 50, 200);
        // The rectangle clips to columns 0 to 49 and rows 5 to 59. The shift of 10000 puts those
        // positions far beyond the 90 pixel wide source.
        ASSERT_TRUE(runChannel<T>(f, *src.channel(kRed), *dst.channelRW(kRed), r,
                                  DAffineTransform::translation(1e4, 0), T(1), &progress));
        const std::vector<T> after = readChannel<T>(dst, kRed);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const size_t i = size_t(y) * 80 + x;
                // The snapshot is still the right expectation outside the rectangle, because the
                // empty calls above were shown to write nothing.
                ASSERT_EQ(after[i], (x < 50 && y >= 5) ? T(1) : before[i]) << x << "," << y;
            }
    }
}

TYPED_TEST(ChannelTransforms, UniformSourceGivesOneValue)
{
    using T = TypeParam;
    const T v = T(maxOf<T>() * 0.6);
    const PixelPlane src = filledPlane<T>(1u << kRed, 300, 300, v);
    for (Family f : {Family::Nearest, Family::Bilinear, Family::Bicubic}) {
        SCOPED_TRACE(nameOf(f));
        PixelPlane dst(1u << kRed, typeOf<T>(), ISize(130, 130));
        // The farthest destination corner is about 92 from the centre, or 129 after the factor
        // 1.4. That stays within the 150 between the source centre and its edge, so no border
        // pixel is involved and the fill of 0 must not appear.
        ASSERT_TRUE(runChannel<T>(f, *src.channel(kRed), *dst.channelRW(kRed), dst.rect(),
                                  rotation(20, 1.4, DPoint(65, 65), DPoint(150, 150)), T(0)));
        for (T s : readChannel<T>(dst, kRed))
            ASSERT_EQ(s, v);
    }
}

// A plain TEST may share this name, since GoogleTest registers the typed suites with an index
// appended, as in ChannelTransforms/0.
TEST(ChannelTransforms, FloatOvershootIsKeptOnlyWithoutTheClamp)
{
    // A step from 0 to 1.5: the bicubic overshoot rises above 1.5, and 1.5 itself is above 1.
    PixelPlane src(1u << kRed, ds::ChannelF32, ISize(40, 10));
    std::vector<float> v(400);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            v[size_t(y) * 40 + x] = x < 20 ? 0.f : 1.5f;
    writeChannel(src, kRed, v);
    // Halving destination x spreads the 40 source columns over 80, so positions fall between
    // samples around the step. Rows map one to one.
    const DAffineTransform t = DAffineTransform::scaling(0.5, 1);
    PixelPlane clamped(1u << kRed, ds::ChannelF32, ISize(80, 10)), open(1u << kRed, ds::ChannelF32, ISize(80, 10));
    ASSERT_TRUE(runChannel<float>(Family::Bicubic, *src.channel(kRed), *clamped.channelRW(kRed), clamped.rect(), t,
                                  0.f, nullptr, true));
    ASSERT_TRUE(runChannel<float>(Family::Bicubic, *src.channel(kRed), *open.channelRW(kRed), open.rect(), t, 0.f,
                                  nullptr, false));
    const std::vector<float> c = readChannel<float>(clamped, kRed), o = readChannel<float>(open, kRed);
    float top = 0, low = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        ASSERT_LE(c[i], 1.f);
        ASSERT_GE(c[i], 0.f);
        top = std::max(top, o[i]);
        low = std::min(low, o[i]);
        // The clamp may only limit the finished value. Apart from that, both runs must agree
        // exactly.
        ASSERT_EQ(c[i], std::min(1.f, std::max(0.f, o[i])));
    }
    // By the keys weights, position 20.25 gives sample 19 a weight of about -0.105, so the result
    // is 1.5 * 1.105, about 1.66. On the other side, position 18.75 gives 1.5 * -0.105, about
    // -0.16.
    EXPECT_GT(top, 1.5f);
    EXPECT_LT(low, 0.f);
}

TYPED_TEST(ChannelTransforms, CancelKeepsTheFillInTilesNotReached)
{
    using T = TypeParam;
    std::mt19937 rng(13);
    const int w = 1024, h = 512;
    const PixelPlane src = randomPlane<T>(1u << kRed, w, h, rng);
    for (Family f : {Family::Nearest, Family::Bilinear, Family::Bicubic}) {
        SCOPED_TRACE(nameOf(f));
        PixelPlane dst(1u << kRed, typeOf<T>(), ISize(w, h));
        ProgressData progress;
        // Cancelled before the call starts, so how many tiles get done does not depend on timing
        // between threads.
        progress.Cancel();
        const T fill = T(maxOf<T>() / 3);
        // Cancelling is reported as false, yet unlike refused input it does leave the destination
        // written.
        EXPECT_FALSE(runChannel<T>(f, *src.channel(kRed), *dst.channelRW(kRed), dst.rect(),
                                   DAffineTransform::translation(0.25, 0), fill, &progress));
        EXPECT_EQ(progress.levelDepth(), 0);
        // Each worker (at most 16) stops after its first tile: most of the 128 tiles keep the fill.
        size_t filled = 0;
        for (T s : readChannel<T>(dst, kRed))
            filled += s == fill;
        // 16 finished tiles of 128 are an eighth of the plane, so at least 87.5 percent should
        // hold the fill. The limit of three quarters leaves room for 16 more, and random samples
        // that happen to equal the fill only raise the count.
        EXPECT_GT(filled, size_t(w) * h * 3 / 4);
    }
}

TYPED_TEST(ChannelTransforms, UnusableInputIsRefusedWithoutWriting)
{
    using T = TypeParam;
    std::mt19937 rng(17);
    const PixelPlane src = randomPlane<T>(1u << kRed, 70, 50, rng);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The first two have no inverse: the second has rows (1, 2) and (2, 4), so its determinant is
    // 1 * 4 - 2 * 2 = 0. The rest put a NaN or an infinity into the translation, the linear part
    // and the perspective column, since a check of the determinant alone could miss some of these.
    const DAffineTransform refused[] = {
        DAffineTransform::scaling(0, 0),
        DAffineTransform(1, 2, 0, 2, 4, 0, 5, 5, 1),
        DAffineTransform(1, 0, 0, 0, 1, 0, nan, 0, 1),
        DAffineTransform(inf, 0, 0, 0, 1, 0, 0, 0, 1),
        DAffineTransform(1, 0, nan, 0, 1, 0, 0, 0, 1),
    };
    using Other = std::conditional_t<std::is_same<T, uint16_t>::value, uint8_t, uint16_t>;
    for (Family f : {Family::Nearest, Family::Bilinear, Family::Bicubic}) {
        SCOPED_TRACE(nameOf(f));
        PixelPlane dst = randomPlane<T>(1u << kRed, 60, 40, rng);
        // One snapshot serves all the checks on this plane, as no call below may change it.
        const std::vector<T> before = readChannel<T>(dst, kRed);
        for (const DAffineTransform& t : refused) {
            EXPECT_FALSE(runChannel<T>(f, *src.channel(kRed), *dst.channelRW(kRed), dst.rect(), t, T(0)));
            EXPECT_EQ(readChannel<T>(dst, kRed), before);
        }
        // The channel onto itself, and a destination of another sample type.
        EXPECT_FALSE(runChannel<T>(f, *dst.channel(kRed), *dst.channelRW(kRed), dst.rect(),
                                   DAffineTransform::scaling(2, 2), T(0)));
        // Run in place, the transform would read samples it had already overwritten.
        EXPECT_EQ(readChannel<T>(dst, kRed), before);
        // The rectangle and the identity transform are both usable here, which leaves the sample
        // type as the only reason to refuse. Other is 8 bits when T is 16 bits, and 16 bits
        // otherwise, so it never equals T.
        PixelPlane other = randomPlane<Other>(1u << kRed, 60, 40, rng);
        const std::vector<Other> otherBefore = readChannel<Other>(other, kRed);
        EXPECT_FALSE(runChannel<T>(f, *src.channel(kRed), *other.channelRW(kRed), other.rect(), DAffineTransform(),
                                   T(0)));
        EXPECT_EQ(readChannel<Other>(other, kRed), otherBefore);
    }
}

} // namespace
