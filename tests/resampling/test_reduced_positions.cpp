// Where the resamplers sample the block averages when an affine transform shrinks by a whole
// factor g of 2 or more: destination position U (a pixel centre mapped into the source) reads the
// reduced image at (U - 0.5) / g, so the reduced sample n stands at source position n * g + 0.5,
// the first sample of its block, and not at the block's middle. On a ramp s(x) = a * x the block
// means are r(n) = a * (g * n + (g - 1) / 2), which gives the expected values in closed form for
// the bilinear forms and through the cubic kernel for the bicubic forms.

#include "algorithms/resampling/BilinearTransform.h"
#include "algorithms/resampling/PlaneTransform.h"
#include "algorithms/resampling/SupersampledTransform.h"

#include "resampling_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ResamplingTest;
namespace ds = Orvex::DataStorage;

namespace {

constexpr int W = 128, H = 24;

// The ramp's slope: 8-bit 0..254, 16-bit 0..65278, float 0..0.99.
template <typename T>
double slope()
{
    return std::is_floating_point<T>::value ? 1.0 / W : std::is_same<T, uint16_t>::value ? 514.0 : 2.0;
}

template <typename T>
std::vector<T> ramp()
{
    std::vector<T> v(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            v[size_t(y) * W + x] = T(slope<T>() * x);
    return v;
}

enum class Form { ChannelBilinear, PlaneBilinear, ChannelBicubic, PlaneBicubic };

const char* nameOf(Form f)
{
    switch (f) {
    case Form::ChannelBilinear:
        return "channel bilinear";
    case Form::PlaneBilinear:
        return "plane bilinear";
    case Form::ChannelBicubic:
        return "channel bicubic";
    default:
        return "plane bicubic";
    }
}

// The reduced ramp read at buffer coordinate s, as the resampler's bilinear or bicubic rule reads it.
double expected(Form f, double a, int g, double s)
{
    const auto r = [&](double n) { return a * (g * n + (g - 1) / 2.0); };
    const double i = std::floor(s), t = s - i;
    if (f == Form::ChannelBilinear || f == Form::PlaneBilinear)
        return (1 - t) * r(i) + t * r(i + 1);
    double v = 0;
    for (int k = -1; k <= 2; ++k)
        v += keys(t - k) * r(i + k);
    return v;
}

template <typename T>
std::vector<T> resampled(Form f, const DAffineTransform& t, int dw, int dh)
{
    const std::vector<T> src = ramp<T>();
    if (f == Form::ChannelBilinear || f == Form::ChannelBicubic) {
        PixelPlane s(1u << kRed, typeOf<T>(), ISize(W, H)), d(1u << kRed, typeOf<T>(), ISize(dw, dh));
        writeChannel(s, kRed, src);
        const IRect srcRect(0, 0, W, H);
        const bool done = f == Form::ChannelBilinear
                              ? ds::bilinearTransform<T>(*s.channel(kRed), *d.channelRW(kRed), srcRect, d.rect(), t,
                                                         nullptr, T(0))
                              : ds::supersampledTransform<T>(*s.channel(kRed), *d.channelRW(kRed), srcRect, d.rect(),
                                                             t, nullptr, T(0));
        EXPECT_TRUE(done);
        return readChannel<T>(d, kRed);
    }
    PixelPlane s(kRGB, typeOf<T>(), ISize(W, H)), d(kRGB, typeOf<T>(), ISize(dw, dh));
    for (int id : {2, 3, 4})
        writeChannel(s, id, src);
    EXPECT_TRUE(ds::transformPlane(s, d, d.rect(), t,
                                   f == Form::PlaneBilinear ? ds::eInterpolationBilinear : ds::eInterpolationBicubic,
                                   nullptr));
    // Every colour channel is resampled alike.
    EXPECT_EQ(readChannel<T>(d, 3), readChannel<T>(d, 2));
    return readChannel<T>(d, 4);
}

template <typename T>
class ReducedPositions : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(ReducedPositions, SampleTypes);

TYPED_TEST(ReducedPositions, BlockAveragesStandAtTheirFirstSample)
{
    using T = TypeParam;
    const struct
    {
        int gx, gy;
    } scales[] = {{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 4}};
    // Rounded integers lie within half a unit of the value; floats within single precision.
    const double tolerance = std::is_floating_point<T>::value ? 2e-6 : 0.5 + 1e-3;
    for (Form f : {Form::ChannelBilinear, Form::PlaneBilinear, Form::ChannelBicubic, Form::PlaneBicubic})
        for (const auto& c : scales) {
            SCOPED_TRACE(std::string(nameOf(f)) + ", shrink by " + std::to_string(c.gx) + " x " + std::to_string(c.gy));
            const int dw = W / c.gx, dh = H / c.gy;
            const std::vector<T> out = resampled<T>(f, DAffineTransform::scaling(c.gx, c.gy), dw, dh);
            // Columns whose taps stay clear of the source's edges, every row (the rows are equal).
            for (int y = 0; y < dh; ++y)
                for (int x = 4; x < dw - 4; ++x) {
                    const double u = c.gx * (x + 0.5);
                    const double want = expected(f, slope<T>(), c.gx, (u - 0.5) / c.gx);
                    ASSERT_NEAR(double(out[size_t(y) * dw + x]), want, tolerance) << x << "," << y;
                }
        }
}

// The documented case: a shrink by exactly 2 reads the reduced image at fraction 0.25, so on the
// 8-bit ramp 0, 2, 4, ... the destination pixel x gets 4x + 2 (the block mean 4x + 1 and a quarter
// of the step 4 to the next one).
TEST(ReducedPositions, ShrinkByTwoReadsAQuarterOnward)
{
    for (Form f : {Form::ChannelBilinear, Form::PlaneBilinear}) {
        SCOPED_TRACE(nameOf(f));
        const std::vector<uint8_t> out = resampled<uint8_t>(f, DAffineTransform::scaling(2, 2), W / 2, H / 2);
        for (int x = 2; x < W / 2 - 2; ++x)
            ASSERT_EQ(out[size_t(x)], 4 * x + 2) << x;
    }
}

} // namespace
