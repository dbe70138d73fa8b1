// Uniform tiles through the multi-channel engines: a tile of one colour stays uniform and takes
// exactly the value a pixel of that colour gets inside a mixed tile; a tile only partly inside
// the region is mapped only there.

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

namespace {

// Reads a single sample through a rectangle of one pixel. T must be the plane's sample type,
// because it sets both the size of the buffer and the row stride in bytes.
template <typename T>
T at(const PixelPlane& p, int id, int x, int y)
{
    T v;
    DataStorage::getData(*p.channel(id), IRect(x, y, x + 1, y + 1), &v, sizeof(T));
    return v;
}

// 128 x 128 RGB: tile (0, 0) uniform, the others a pattern that holds the same colour at (70, 5).
template <typename T>
PixelPlane plane(int type, const T colour[3])
{
    PixelPlane p(0x1Cu, type, ISize(128, 128));
    for (int c = 0; c < 3; ++c) {
        std::vector<T> v(128 * 128);
        // The pixel (70, 5) lies in tile (1, 0), whose other pixels follow the pattern, so the
        // colour goes through the per-pixel path there and through the uniform path in tile (0,
        // 0). The pattern itself at (80, 10) in the second channel is (240 + 10 + 50) % 256 = 44.
        // Float planes hold the same numbers divided by 255.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                v[size_t(y * 128 + x)] = (x < 64 && y < 64) || (x == 70 && y == 5)
                                             ? colour[c]
                                             : T(std::is_same_v<T, float> ? float((x * 3 + y + c * 50) % 256) / 255
                                                                          : float((x * 3 + y + c * 50) % 256));
        // The stride is given in bytes, hence sizeof(T). The channel ids start at 2, matching the
        // bits of 0x1C.
        DataStorage::setData(*p.channelRW(2 + c), p.rect(), v.data(), unsigned(128 * sizeof(T)));
    }
    return p;
}

} // namespace

TEST(UniformTiles, StayUniformAndMapLikeAPixel)
{
    // The adjustments are owned here and the table of cases below holds plain pointers to them, so
    // they have to live until the loops are done.
    auto lut = std::make_unique<Adjustment_LUT3D>();
    lut->params.table = std::make_shared<cLUT_1D3_3D>();
    lut->params.table->resize3D(3);
    // Squaring bends the table: 0 and 1 stay in place while 0.5 falls to 0.25. The check further
    // down that the colour changed depends on such a bend.
    for (float& v : lut->params.table->grid.values())
        v = v * v;
    lut->params.table->gridActive = true;
    auto selective = std::make_unique<Adjustment_SelectiveColor>();
    selective->params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Cyan] = 0.5f;
    auto balance = std::make_unique<Adjustment_ColorBalance>();
    balance->params.shifts = {-30, 0, 0, 40, 0, 0, 0, 0, 20};
    auto filter = std::make_unique<Adjustment_PhotoFilter>();
    auto mono = std::make_unique<Adjustment_BlackAndWhite>();
    auto vibrance = std::make_unique<Adjustment_VibranceSaturation>();
    vibrance->vibrance = 50;
    const struct
    {
        const char* name;
        const Adjustment* a;
        // Set for vibrance, which is then run on float planes alone.
        bool floatOnly;
    } cases[] = {{"3D LUT", lut.get(), false},         {"selective colour", selective.get(), false},
                 {"colour balance", balance.get(), false}, {"photo filter", filter.get(), false},
                 {"black and white", mono.get(), false},   {"vibrance", vibrance.get(), true}};
    for (const auto& c : cases) {
        for (int type : {DataStorage::ChannelU8, DataStorage::ChannelF32}) {
            if (c.floatOnly && type != DataStorage::ChannelF32)
                continue;
            SCOPED_TRACE(testing::Message() << c.name << " type " << type);
            // A generic lambda, so that one body serves both sample types. The argument's value is
            // not used; only its type matters, and it must agree with the current channel type.
            const auto check = [&](auto sample) {
                using T = decltype(sample);
                // Nearly the same colour in both encodings: 200 / 255 is about 0.78, 60 / 255
                // about 0.24 and 90 / 255 about 0.35.
                const T colour[3] = {T(type == DataStorage::ChannelU8 ? 200 : 0.78f),
                                     T(type == DataStorage::ChannelU8 ? 60 : 0.24f),
                                     T(type == DataStorage::ChannelU8 ? 90 : 0.35f)};
                PixelPlane p = plane<T>(type, colour);
                // The precondition of the whole case: if setData() left this tile mixed, both
                // pixels would take the same path and comparing them would prove nothing. A
                // failure here leaves the lambda only, and the loop goes on with the next case.
                ASSERT_TRUE(p.channel(2)->isTileUniform(0));
                ChannelRegions regions;
                regions.add(0x1Cu, p.rect());
                PrecalcHolder context;
                c.a->Apply(p, p, regions, 0, nullptr, context);
                for (int id = 2; id <= 4; ++id) {
                    EXPECT_TRUE(p.channel(id)->isTileUniform(0)) << id;
                    // Compared for exact equality, also in float: (10, 20) comes from the uniform
                    // tile and (70, 5) from the mixed one.
                    EXPECT_EQ(at<T>(p, id, 10, 20), at<T>(p, id, 70, 5)) << id;
                }
                // One changed channel is enough, since an engine may leave some channels of this
                // colour as they are. Without the check an engine that did nothing would pass.
                bool changed = false;
                for (int id = 2; id <= 4; ++id)
                    changed = changed || at<T>(p, id, 10, 20) != colour[id - 2];
                EXPECT_TRUE(changed) << "the case must change the colour";
                // A region that covers only part of the uniform tile maps only that part.
                PixelPlane q = plane<T>(type, colour);
                ChannelRegions part;
                // The left half of tile (0, 0): (10, 20) lies inside and has to match the full
                // run, (40, 20) lies outside and has to keep its colour. Filling the tile as a
                // whole would break the second.
                part.add(0x1Cu, IRect(0, 0, 32, 64));
                c.a->Apply(q, q, part, 0, nullptr, context);
                EXPECT_EQ(at<T>(q, 2, 10, 20), at<T>(p, 2, 10, 20));
                EXPECT_EQ(at<T>(q, 2, 40, 20), colour[0]);
            };
            // Turns the run-time channel type into the compile-time type that plane() and at()
            // need.
            if (type == DataStorage::ChannelU8)
                check(uint8_t());
            else
                check(float());
        }
    }
}
