// The colour channels and the transparency in one tile walk against the colour walk followed by
// the transparency walk, bit for bit: 8-bit, 16-bit and float; a constant and a per-pixel layer
// transparency with uniform tiles (0, full, between) on both transparencies; opacities 0, 1 and
// between; whole, partial, clipped and two-member areas and the whole channel; layers on and
// off the tile grid; a destination written in place (its own backdrop and backdrop transparency)
// or apart. Then Normal through the combine function against its channel-by-channel twin.

#include "combine_test_support.h"

#include "document/compositing/BlendTransparencyWalk.h"
#include "document/compositing/CombineFunction.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "processing/SeparableModes.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

using namespace DocTest;
using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;

namespace {

// With tiles of 64 pixels the last column is 300 - 256 = 44 wide and the last row 250 - 192 = 58
// high, which makes the walks deal with cut tiles on both axes.
constexpr int W = 300, H = 250;  // 5 × 4 tiles, the last column and row partial

// Constant is a layer transparency of 1 everywhere; Mask is random per pixel with a few uniform
// tiles in it.
enum class LayerAlpha { Constant, Mask };

// Every operand of one walk; copies share no writable state with the original.
struct Operands
{
    // Results, backdrop and layer, one channel per colour. The transparencies follow in the same
    // roles: a1 of the backdrop, a2 of the layer, alphaDst for the result.
    std::array<DataChannel::ptr_t, 3> dst, x1, x2;
    DataChannel::ptr_t a1, a2, alphaDst;
    // When set, dst holds the same objects as x1, and alphaDst is a1. The walk then reads what it
    // also writes.
    bool inPlace = false;

    // The sharing has to be rebuilt among the copies: in place, the new dst points to the new x1.
    // Cloning each member by itself would silently turn the in-place case into the other one.
    Operands copy() const
    {
        Operands o;
        o.inPlace = inPlace;
        for (size_t i = 0; i < 3; ++i) {
            o.x1[i] = new DataChannel(*x1[i]);
            o.x2[i] = new DataChannel(*x2[i]);
            o.dst[i] = inPlace ? o.x1[i] : DataChannel::ptr_t(new DataChannel(*dst[i]));
        }
        o.a1 = new DataChannel(*a1);
        o.a2 = new DataChannel(*a2);
        o.alphaDst = inPlace ? o.a1 : DataChannel::ptr_t(new DataChannel(*alphaDst));
        return o;
    }
};

// Gives one 64-pixel tile a single value, so that code treating uniform tiles apart is reached.
// The tiles chosen by the callers lie wholly inside the channel.
void fillTile(DataChannel& c, int tx, int ty, double unit)
{
    // One buffer serves all three types and is filled with the bytes of the type in use. Integers
    // are cut, not rounded: 0.25 becomes 63 in 8 bits and 16383 in 16 bits.
    alignas(8) unsigned char v[8] = {};
    const uint8_t u8 = uint8_t(unit * 255);
    const uint16_t u16 = uint16_t(unit * 65535);
    const float f = float(unit);
    if (c.type() == ChannelU8)
        v[0] = u8;
    else if (c.type() == ChannelU16)
        std::memcpy(v, &u16, sizeof u16);
    else
        std::memcpy(v, &f, sizeof f);
    c.fillRect(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64), v);
}

// Builds random operands and then plants uniform tiles. The caller's generator is advanced, so the
// values depend on the order of the calls.
Operands makeOperands(int type, LayerAlpha layerAlpha, bool inPlace, std::mt19937& rng)
{
    Operands o;
    o.inPlace = inPlace;
    for (size_t i = 0; i < 3; ++i) {
        o.x1[i] = randomChannel(type, W, H, rng);
        o.x2[i] = randomChannel(type, W, H, rng);
        o.dst[i] = inPlace ? o.x1[i] : randomChannel(type, W, H, rng);
    }
    // Only one colour of the backdrop and another of the layer are uniform here, so the three
    // colours of the same tile differ in kind.
    fillTile(*o.x1[0], 2, 0, 0.25);
    fillTile(*o.x2[1], 2, 0, 0.75);
    o.a1 = randomChannel(type, W, H, rng);
    // Fully transparent, opaque and half transparent tiles for the backdrop, each a case where a
    // walk could take a short cut.
    fillTile(*o.a1, 0, 0, 0.0);
    fillTile(*o.a1, 1, 0, 1.0);
    fillTile(*o.a1, 1, 1, 0.5);
    o.a2 = randomChannel(type, W, H, rng);
    if (layerAlpha == LayerAlpha::Constant) {
        // The full value is filled in as float and then converted, so the conversion supplies what
        // 1.0 is in the integer types.
        const float one = 1.0f;
        DataChannel full(ISize(W, H), ChannelF32);
        full.fillRect(full.rect(), &one);
        o.a2 = new DataChannel(full, type);
    } else {
        // The layer's uniform tiles sit in other places than the backdrop's, so without an offset
        // a uniform tile meets a varied one on the other side.
        fillTile(*o.a2, 0, 1, 0.0);
        fillTile(*o.a2, 2, 1, 1.0);
        fillTile(*o.a2, 3, 0, 0.5);
    }
    o.alphaDst = inPlace ? o.a1 : randomChannel(type, W, H, rng);
    return o;
}

using WalkFn = void (*)(const BlendTransparencyWalk&, const RectRegion&);

// Runs either walk on the operands. Both take the same arguments, so a difference in the result
// can only come from the walk itself.
void runWalk(Operands& o, WalkFn fn, bool multiply, int type, float opacity, const RectRegion& area, IPoint layerOffset,
             IPoint alphaOffset)
{
    BaseDataProcessing::ptr_t colour;
    if (multiply)
        colour = checkedCreateMultiplyProcessing(type, type, type, type, type);
    else
        checkedCreateBlendProcessing(colour, type, type, type, type, type);
    // Colour and transparency have separate kernels and both need the opacity; setting it on one
    // alone would blend the two by different amounts.
    colour->setOpacity(opacity);
    const BaseDataProcessing::ptr_t alpha = createAlphaBlendProcessing(type, type, type);
    alpha->setOpacity(opacity);
    // Plain pointers borrowed from the operands, which outlive the call. In place, dst and x1 hold
    // equal pointers.
    DataChannel* dst[3];
    const DataChannel* x1[3];
    const DataChannel* x2[3];
    for (size_t i = 0; i < 3; ++i) {
        dst[i] = o.dst[i].get();
        x1[i] = o.x1[i].get();
        x2[i] = o.x2[i].get();
    }
    // The layer's colours and its transparency have an offset each, as the two need not be placed
    // alike.
    fn({*colour, 3, dst, x1, o.a1.get(), x2, layerOffset, o.a2.get(), alphaOffset, *alpha, o.alphaDst.get()}, area);
}

// An ASSERT leaves only this function, so the calling loop goes on to its next combination after a
// failure. The description therefore has to name the combination in full.
void expectSame(const Operands& got, const Operands& want, const std::string& what)
{
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(unitValues(*got.dst[i]), unitValues(*want.dst[i])) << what << " colour " << i;
    ASSERT_EQ(unitValues(*got.alphaDst), unitValues(*want.alphaDst)) << what << " transparency";
    // With a separate destination this shows that both walks treat the backdrop transparency
    // alike; in place it is the result once more.
    ASSERT_EQ(unitValues(*got.a1), unitValues(*want.a1)) << what << " backdrop transparency";
}

struct Area
{
    const char* name;
    RectRegion region;
};

std::vector<Area> areas()
{
    // Two rectangles that touch at row 40 without overlapping. The border runs through the first
    // row of tiles, so a tile is visited for both members.
    RectRegion twoMembers(IRect(0, 0, 128, 40));
    twoMembers.add(IRect(0, 40, 192, 128));
    return {{"one tile", RectRegion(IRect(128, 64, 192, 128))},
            {"2x2 tiles", RectRegion(IRect(0, 0, 128, 128))},
            {"partial", RectRegion(IRect(5, 3, 140, 85))},
            {"clipped", RectRegion(IRect(-10, 150, 330, 270))},
            {"two members", twoMembers},
            {"whole, 20 tiles", RectRegion(IRect(0, 0, W, H))}};
}

TEST(BlendTransparencyWalk, OneWalkGivesTheBytesOfTwo)
{
    std::mt19937 rng(57);
    // The first two offsets keep the layer's tiles on the grid. With (3, 5) a backdrop tile meets
    // parts of several layer tiles.
    const IPoint offsets[] = {IPoint(0, 0), IPoint(64, -64), IPoint(3, 5)};
    int run = 0;
    for (int type : {ChannelU8, ChannelU16, ChannelF32})
        for (LayerAlpha layerAlpha : {LayerAlpha::Constant, LayerAlpha::Mask})
            for (bool inPlace : {true, false}) {
                const Operands start = makeOperands(type, layerAlpha, inPlace, rng);
                for (const Area& a : areas())
                    for (const IPoint& offset : offsets)
                        for (float opacity : {0.6f, 1.0f, 0.0f}) {
                            // Runs 3, 10, 17 and so on use Multiply. As 7 shares no factor with
                            // the three offsets and three opacities, the choice wanders through
                            // the combinations instead of sticking to one.
                            const bool multiply = run % 7 == 3;  // a kernel that walks channel by channel
                            ++run;
                            // The counter has already moved on, so the first run gives the
                            // transparency the layer's offset and the second gives it none. Colour
                            // and transparency are thus also tested with different offsets.
                            const IPoint alphaOffset = run % 2 ? offset : IPoint(0, 0);
                            // Both walks start from new copies of the same operands, since the
                            // result of one run must not become the input of the next.
                            Operands one = start.copy(), two = start.copy();
                            runWalk(one, runBlendAndTransparency, multiply, type, opacity, a.region, offset,
                                    alphaOffset);
                            runWalk(two, runBlendThenTransparency, multiply, type, opacity, a.region, offset,
                                    alphaOffset);
                            expectSame(one, two,
                                       std::string(a.name) + " type " + std::to_string(type) + " mask " +
                                           std::to_string(int(layerAlpha)) + " in place " + std::to_string(inPlace) +
                                           " offset " + std::to_string(offset.x) + "," + std::to_string(offset.y) +
                                           " opacity " + std::to_string(opacity) + (multiply ? " multiply" : ""));
                        }
            }
}

// Normal over a backdrop written in place: the combine function against the colour channels one
// by one and then the transparency step.
TEST(BlendTransparencyWalk, NormalMatchesItsChannelByChannelTwin)
{
    std::mt19937 rng(5757);
    // Three colour bits and the transparency bit, 0x201C together. The colour loop below uses 0x1C
    // alone.
    constexpr unsigned rgbAlpha = 0x1Cu | 0x2000u;
    const uint32_t channelSet = rgbAlpha;
    for (int type : {ChannelU8, ChannelU16, ChannelF32})
        for (const Area& a : areas())
            for (const IPoint& offset : {IPoint(0, 0), IPoint(-64, 128), IPoint(7, -2)}) {
                const PixelPlane::ptr_t backdrop = randomPlane(rgbAlpha, type, W, H, rng);
                const PixelPlane::ptr_t layer = randomPlane(rgbAlpha, type, W, H, rng);
                fillTile(*backdrop->channelRW(ChannelIds::Alpha), 1, 1, 0.0);
                fillTile(*layer->channelRW(ChannelIds::Alpha), 1, 0, 1.0);
                const float opacity = 0.7f;
                std::map<ChannelId, std::vector<double>> before;
                PixelPlane one(*backdrop), two(*backdrop);
                // Channel objects of their own: the backdrop transparency is then the destination's.
                for (ChannelIdIterator it(rgbAlpha); !it.atEnd(); ++it) {
                    // Kept as values because the planes below start out sharing channels with the
                    // backdrop; comparing with these at the end shows whether a write went
                    // through.
                    before[*it] = unitValues(*backdrop->channel(*it));
                    one.channelRW(*it);
                    two.channelRW(*it);
                }
                const DataChannel& layerAlpha = *layer->channel(ChannelIds::Alpha);
                // The same plane is destination and backdrop, and its own transparency is the
                // backdrop transparency, so this call works fully in place.
                CmbFn_Normal(one, a.region, &channelSet, one, *one.channel(ChannelIds::Alpha), *layer, layerAlpha,
                             &offset, &offset, opacity, nullptr);

                BaseDataProcessing::ptr_t k;
                checkedCreateBlendProcessing(k, type, type, type, type, type);
                k->setOpacity(opacity);
                // The colours have to come first. Their kernel reads the transparency of the same
                // plane, and the step after the loop overwrites it; the other order would blend
                // with the new values.
                for (ChannelIdIterator it(0x1Cu); !it.atEnd(); ++it) {
                    ProcessingTarget t;
                    t.channel = two.channelRW(*it);
                    t.area = a.region;
                    runProcessing5(*k, t, {two.channel(*it), IPoint(0, 0)}, {two.channel(ChannelIds::Alpha), {}},
                                   {layer->channel(*it), offset}, {&layerAlpha, offset});
                }
                // Writes the transparency channel from its old content and the layer's, completing
                // what the combine function did in one call.
                CmbFn_BlendTransparency(two, a.region, &channelSet, *two.channel(ChannelIds::Alpha), layerAlpha,
                                        &offset, opacity);

                for (ChannelIdIterator it(rgbAlpha); !it.atEnd(); ++it)
                    ASSERT_EQ(unitValues(*one.channel(*it)), unitValues(*two.channel(*it)))
                        << a.name << " type " << type << " channel " << *it << " offset " << offset.x << ","
                        << offset.y;
                // Both results were written through copies of this plane, so its own channels must
                // still hold the values saved at the start.
                for (ChannelIdIterator it(rgbAlpha); !it.atEnd(); ++it)
                    ASSERT_EQ(unitValues(*backdrop->channel(*it)), before[*it]) << "the shared backdrop changed";
            }
}

} // namespace
