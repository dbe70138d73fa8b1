// The fill of fully transparent pixels before inpainting: the tile rule of copyZeroTiles against
// the per-sample formula (target = source where the transparency is 0), and fillZeroData on a
// plane whose visible, unmarked colour is one value, which the weighted blur must carry into the
// transparent part unchanged whatever the marked and the transparent pixels held.

#include "foundation/ProgressData.h"
#include "nn/InpaintSteps.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

template <typename T>
constexpr ChannelType typeOf()
{
    return std::is_same_v<T, std::uint8_t> ? ChannelU8 : std::is_same_v<T, std::uint16_t> ? ChannelU16 : ChannelF32;
}

template <typename T>
std::vector<T> samples(const DataChannel& c)
{
    std::vector<T> v(std::size_t(c.width()) * std::size_t(c.height()));
    getData(c, c.rect(), v.data(), unsigned(c.width() * int(sizeof(T))));
    return v;
}

template <typename T>
void store(DataChannel& c, const std::vector<T>& v)
{
    setData(c, c.rect(), v.data(), unsigned(c.width() * int(sizeof(T))));
}

// 128 x 128, four tiles: tile 0 transparent, tile 1 opaque, tiles 2 and 3 mixed.
template <typename T>
void checkCopyZeroTiles(T opaque)
{
    const ISize size(128, 128);
    DataChannel alpha(size, typeOf<T>()), source(size, typeOf<T>()), target(size, typeOf<T>());
    std::vector<T> a(128 * 128), s(a.size()), t(a.size());
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const std::size_t i = std::size_t(y) * 128 + std::size_t(x);
            const bool transparent = y < 64 ? x < 64 : (x * 7 + y * 3) % 5 == 0;
            a[i] = transparent ? T(0) : opaque;
            s[i] = T((x + 2 * y) % 50 + 1);
            t[i] = T(99);
        }
    store(alpha, a);
    store(source, s);
    store(target, t);
    const Tile* opaqueBefore = target.tileAt(1);

    ASSERT_TRUE(NN::copyZeroTiles<T>(alpha, source, target, target.rect(), nullptr));
    const std::vector<T> out = samples<T>(target);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], a[i] == T(0) ? s[i] : t[i]) << "sample " << i;
    EXPECT_EQ(target.tileAt(0), source.tileAt(0)) << "a transparent tile is shared, not copied";
    EXPECT_EQ(target.tileAt(1), opaqueBefore) << "an opaque tile is not touched";

    // A transparency of another sample type cannot be tested as T.
    DataChannel other(size, typeOf<T>() == ChannelF32 ? ChannelU8 : ChannelF32);
    EXPECT_FALSE(NN::copyZeroTiles<T>(other, source, target, target.rect(), nullptr));
    DataChannel narrower(ISize(64, 128), typeOf<T>());
    EXPECT_FALSE(NN::copyZeroTiles<T>(narrower, source, target, target.rect(), nullptr));
}

TEST(InpaintSteps, CopyZeroTilesTakesTheSourceWhereTransparent)
{
    checkCopyZeroTiles<std::uint8_t>(255);
    checkCopyZeroTiles<std::uint16_t>(65535);
    checkCopyZeroTiles<float>(1.0f);
}

TEST(InpaintSteps, CopyZeroTilesStopsWhenCancelled)
{
    const ISize size(128, 128);
    DataChannel alpha(size, ChannelU8), source(size, ChannelU8), target(size, ChannelU8);
    const std::uint8_t seven = 7;
    source.fillRect(source.rect(), &seven);
    ProgressData progress;
    progress.Cancel();
    EXPECT_FALSE(NN::copyZeroTiles<std::uint8_t>(alpha, source, target, target.rect(), &progress));
    // The first tile is done before the cancel is seen; the last one is not reached.
    std::uint8_t v = 1;
    target.tileValue(0, &v);
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(target.isTileUniform(3));
    target.tileValue(3, &v);
    EXPECT_EQ(v, 0);
}

TEST(InpaintSteps, FillZeroDataCarriesTheVisibleColourIntoTransparency)
{
    const ISize size(128, 96);
    PixelPlane plane(0x201cu, ChannelU8, size); // red, green, blue, transparency
    DataChannel mask(size, ChannelU8);
    std::vector<std::uint8_t> alpha(std::size_t(size.width) * std::size_t(size.height)), red(alpha.size()),
        marks(alpha.size());
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(size.width) + std::size_t(x);
            const bool visible = x < 60;
            const bool marked = x >= 20 && x < 30;
            alpha[i] = visible ? 255 : 0;
            marks[i] = marked ? 255 : 0;
            // Marked and transparent pixels hold colours that must not reach the fill.
            red[i] = marked ? 10 : (visible ? 200 : 3);
        }
    store(*plane.channelRW(ChannelIds::Alpha), alpha);
    store(*plane.channelRW(ChannelIds::Red), red);
    store(mask, marks);
    const std::uint8_t green = 40;
    plane.channelRW(ChannelIds::Red + 1)->fillRect(plane.rect(), &green);

    NN::fillZeroData(plane, mask, nullptr);

    const std::vector<std::uint8_t> r = samples<std::uint8_t>(*plane.channel(ChannelIds::Red));
    const std::vector<std::uint8_t> g = samples<std::uint8_t>(*plane.channel(ChannelIds::Red + 1));
    EXPECT_EQ(samples<std::uint8_t>(*plane.channel(ChannelIds::Alpha)), alpha);
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (alpha[i] != 0) {
            ASSERT_EQ(r[i], red[i]) << "visible pixels keep their colour, " << i;
        } else {
            // The normalised weighted blur of a constant is that constant.
            ASSERT_NEAR(r[i], 200, 1) << i;
            ASSERT_NEAR(g[i], 40, 1) << i;
        }
    }
}

} // namespace
