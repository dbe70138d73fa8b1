// The resampling behind the layer, mask and selection transforms, on matrices that send every
// destination pixel far outside the source: finite but past the int range, so that no position
// may be turned into an index unchecked. Every mode returns, the same bytes each time, and where
// the transform documents 0 for unreached pixels (the channel form in every mode, the plane form
// in the nearest mode) every pixel is 0.

#include "document/layers/detail/PlaneTransform.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
namespace layers = Orvex::Document::Detail;

namespace {

// Must contain the bit of every id in kIds: randomPlane creates its plane from this mask, then
// dereferences the channel of each id.
constexpr unsigned kRGBA = 0x201Cu;
const int kIds[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};

struct FarCase
{
    const char* name;
    // Maps destination positions to source positions. With the first case below, destination
    // pixels 0 to 66 read near x = 3e9, past the int maximum of 2147483647 and far beyond a source
    // only 70 samples wide.
    DAffineTransform toSource;
};

// None of these is a whole-pixel translation, so each goes through the resamplers.
const FarCase kFarCases[] = {
    {"shift 3e9 + 1/2", DAffineTransform::translation(3e9 + 0.5, 0)},
    {"shift -1e15 + 1/4", DAffineTransform::translation(-1e15 + 0.25, 5)},
    {"shift 1e300", DAffineTransform::translation(1e300, -1e300)},
    {"scale 1e12", DAffineTransform::scaling(1e12, 1e12)},
    {"scale -1e20", DAffineTransform::scaling(-1e20, 1)},
    {"perspective far", DAffineTransform(1, 0, 1e-30, 0, 1, 0, 5e9, 5e9, 1)},
};

// Floating-point samples lie between 0 and 1; integer ones stay within 0 to 255, even for
// uint16_t. The same seed repeats the same data, as the generator is passed by reference and
// advances with each sample.
template <typename T>
std::vector<T> randomSamples(size_t n, std::mt19937& rng)
{
    std::vector<T> v(n);
    for (T& e : v)
        e = std::is_floating_point<T>::value ? T(std::uniform_real_distribution<float>(0.f, 1.f)(rng))
                                             : T(rng() % 256u);
    return v;
}

// T must be the sample type that type names, because the row stride handed to setData is w *
// sizeof(T) bytes.
template <typename T>
DataChannel randomChannel(ChannelType type, int w, int h, std::mt19937& rng)
{
    DataChannel c(ISize(w, h), type);
    const std::vector<T> v = randomSamples<T>(size_t(w) * size_t(h), rng);
    setData(c, c.rect(), v.data(), unsigned(w * sizeof(T)));
    return c;
}

// Reads the whole channel into tightly packed rows, so two results can be compared as plain
// vectors. T has to match the channel's stored type here too.
template <typename T>
std::vector<T> samples(const DataChannel& c)
{
    std::vector<T> v(size_t(c.width()) * size_t(c.height()));
    getData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
    return v;
}

template <typename T>
void channelFormLeavesZeros(ChannelType type)
{
    std::mt19937 rng(41);
    const DataChannel source = randomChannel<T>(type, 70, 66, rng);
    for (const FarCase& c : kFarCases)
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            // The destination starts as noise, not zeros, so the zero check passes only if the
            // transform overwrites the old samples.
            DataChannel a = randomChannel<T>(type, 67, 65, rng);
            // Both runs start from equal content, so a difference afterwards comes from the
            // transform itself.
            DataChannel b = a;
            const bool ra = layers::TransformChannel(source, a, a.rect(), c.toSource, mode, nullptr);
            const bool rb = layers::TransformChannel(source, b, b.rect(), c.toSource, mode, nullptr);
            EXPECT_TRUE(ra);
            EXPECT_EQ(ra, rb);
            // Vector equality also checks the length: 67 * 65 = 4355 samples.
            EXPECT_EQ(samples<T>(a), std::vector<T>(size_t(67) * 65, T(0)));
            EXPECT_EQ(samples<T>(a), samples<T>(b));
        }
}

template <typename T>
PixelPlane randomPlane(ChannelType type, int w, int h, std::mt19937& rng)
{
    PixelPlane p(kRGBA, type, ISize(w, h));
    for (int id : kIds) {
        // One generator runs through all four channels, so each gets its own noise and a mix-up
        // between channels would show.
        const std::vector<T> v = randomSamples<T>(size_t(w) * size_t(h), rng);
        setData(*p.channelRW(id), p.rect(), v.data(), unsigned(w * sizeof(T)));
    }
    return p;
}

template <typename T>
void planeFormStaysDefined(ChannelType type)
{
    std::mt19937 rng(43);
    const PixelPlane source = randomPlane<T>(type, 70, 66, rng);
    for (const FarCase& c : kFarCases)
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            PixelPlane a = randomPlane<T>(type, 67, 65, rng);
            PixelPlane b = a;
            const bool ra = layers::TransformPlane(source, a, a.rect(), c.toSource, mode, nullptr);
            const bool rb = layers::TransformPlane(source, b, b.rect(), c.toSource, mode, nullptr);
            EXPECT_TRUE(ra);
            EXPECT_EQ(ra, rb);
            for (int id : kIds) {
                EXPECT_EQ(samples<T>(*a.channel(id)), samples<T>(*b.channel(id)));
                // Only mode 0, the nearest mode, is held to zeros; for modes 1 and 2 the test asks
                // just that two runs agree in every channel.
                if (mode == 0)
                    EXPECT_EQ(samples<T>(*a.channel(id)), std::vector<T>(size_t(67) * 65, T(0)));
            }
        }
}

TEST(LayerResampling, ChannelMappedFarAwayBecomesZero)
{
    // Each call pairs the C++ sample type with its channel type; the helpers take them separately
    // and don't check that they match.
    channelFormLeavesZeros<uint8_t>(ChannelU8);
    channelFormLeavesZeros<uint16_t>(ChannelU16);
    channelFormLeavesZeros<float>(ChannelF32);
}

TEST(LayerResampling, PlaneMappedFarAwayStaysDefined)
{
    planeFormStaysDefined<uint8_t>(ChannelU8);
    planeFormStaysDefined<uint16_t>(ChannelU16);
    planeFormStaysDefined<float>(ChannelF32);
}

} // namespace
