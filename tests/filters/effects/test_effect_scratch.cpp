// The effect kernels' scratch: a render through an owner that already holds blocks and planes
// (scribbled over between the runs) reuses them and gives the bytes of a render through a fresh
// owner, and one owner serves kernels of the three sample types in any order.

#include "effect_render_support.h"
#include "effect_test_support.h"

#include "document/core/BufferMgr.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;

namespace {

const char* const kStrokeBlocks[] = {"Data_buf", "Mask_buf", "Float_buf"};
const char* const kEmbossBlocks[] = {"Data_buf",   "Data_buf2",  "Mask_buf",   "Float_buf",
                                     "Float_buf2", "Float_buf3", "Float_buf4", "Float_buf5"};

struct ScratchCase
{
    const char* name;
    std::function<LayerEffect*()> make;
    std::vector<const char*> blocks;  // the named blocks the kernel takes
};

LayerEffect* stroke(int position, int size, int smooth)
{
    auto* fx = new ColorStroke();
    fx->params.position = position;
    fx->params.size = size;
    fx->params.smooth = smooth;
    return fx;
}

LayerEffect* bevel(int position, int smooth, bool up)
{
    auto* fx = new Bevel();
    fx->params.position = position;
    fx->params.smooth = smooth;
    fx->params.isUp = up;
    fx->params.size = 6;
    return fx;
}

template <class Fx>
LayerEffect* plain()
{
    return new Fx();
}

// Each kernel's paths: the stroke's three positions with and without softening, the emboss
// positions and kinds, the mask effects, the satin.
std::vector<ScratchCase> scratchCases()
{
    const std::vector<const char*> S(std::begin(kStrokeBlocks), std::end(kStrokeBlocks));
    const std::vector<const char*> E(std::begin(kEmbossBlocks), std::end(kEmbossBlocks));
    return {
        {"StrokeInner", [] { return stroke(0, 4, 0); }, S},
        {"StrokeCentreSoft", [] { return stroke(1, 5, 4); }, S},
        {"StrokeOuterSoft", [] { return stroke(2, 3, 2); }, S},
        {"BevelInner", [] { return bevel(0, 0, true); }, E},
        {"BevelCentreSoft", [] { return bevel(1, 5, false); }, E},
        {"BevelOuterSoft", [] { return bevel(2, 3, true); }, E},
        {"Emboss", plain<Emboss>, E},
        {"DropShadow", plain<DropShadow>, {}},
        {"OuterGlow",
         [] {
             auto* fx = new OuterGlow();
             fx->params.spread = 40;
             return static_cast<LayerEffect*>(fx);
         },
         {}},
        {"InnerGlow",
         [] {
             auto* fx = new InnerGlow();
             fx->params.choke = 30;
             return static_cast<LayerEffect*>(fx);
         },
         {}},
        {"InnerShadow", plain<InnerShadow>, {}},
        {"Satin", plain<Satin>, {}},
    };
}

// Soft-edged shapes wider than one 1024-pixel block, in the sample type.
DataChannel softAlpha(int type)
{
    static const cv::Mat soft = blobs(1100, 260, 7);
    cv::Mat m;
    const double top = type == ChannelU8 ? 255 : type == ChannelU16 ? 65535 : 1;
    soft.convertTo(m, type == ChannelU8 ? CV_8U : type == ChannelU16 ? CV_16U : CV_32F, top);
    return channelOf(m);
}

Rendered renderThrough(const LayerEffect& fx, const DataChannel& alpha, int type, BufferMgr& buffers)
{
    Rendered r{PixelPlane(kRgba, type, alpha.size()), alpha.rect()};
    ChannelRegions changes;
    changes.add(kRgba, alpha.rect());
    std::atomic<int> cancel{0};
    fx.Apply(changes, alpha, 1.0f, r.plane, r.area, cancel, buffers);
    return r;
}

// The area and every channel of the plane, byte for byte.
std::string bytesOf(const Rendered& r)
{
    std::string out = std::to_string(r.area.left) + "," + std::to_string(r.area.top) + "," +
                      std::to_string(r.area.right) + "," + std::to_string(r.area.bottom);
    for (ChannelId id = 1; id <= 30; ++id)
        if (const DataChannel* c = r.plane.channel(id)) {
            std::string b(size_t(c->width()) * size_t(c->height()) * size_t(c->elementSize()), '\0');
            getData(*c, c->rect(), b.data(), unsigned(c->width() * c->elementSize()));
            out += "|" + std::to_string(id) + ":" + b;
        }
    return out;
}

constexpr size_t kScribble = size_t(4) << 20;

// Every named block grown to kScribble bytes and filled with 0xFF (NaN as floats, every flag bit
// as bytes); every scratch plane filled with the same.
void scribble(BufferMgr& buffers, const std::vector<const char*>& blocks)
{
    for (const char* name : blocks)
        std::memset(buffers.GetBuffer<unsigned char>(name, kScribble, true), 0xFF, kScribble);
    unsigned char ones[8];
    std::memset(ones, 0xFF, sizeof ones);
    for (auto& [key, plane] : buffers.Planes())
        for (ChannelId id = 1; id <= 30; ++id)
            if (DataChannel* c = plane ? plane->channelRW(id) : nullptr)
                c->fillRect(c->rect(), ones);
}

std::map<std::string, const void*> blockAddresses(BufferMgr& buffers, const std::vector<const char*>& blocks)
{
    std::map<std::string, const void*> out;
    for (const char* name : blocks)
        out[name] = buffers.GetBuffer<unsigned char>(name, 0, false);
    for (auto& [key, plane] : buffers.Planes())
        out[key.toStdString()] = plane.get();
    return out;
}

std::string planeKey(int type)
{
    return type == ChannelU8 ? "tmp_pp_8bit" : type == ChannelU16 ? "tmp_pp_16bit" : "tmp_pp_Float";
}

const char* typeName(int type)
{
    return type == ChannelU8 ? "8-bit" : type == ChannelU16 ? "16-bit" : "float";
}

} // namespace

class EffectScratch : public ::testing::TestWithParam<ScratchCase>
{
};

TEST_P(EffectScratch, RunTwiceThroughOneOwnerReusesItsScratchAndGivesTheSameBytes)
{
    const ScratchCase& c = GetParam();
    const LayerEffect::ptr_t fx(c.make());
    for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
        SCOPED_TRACE(typeName(type));
        const DataChannel alpha = softAlpha(type);
        const std::string fresh = bytesOf(render(*fx, alpha, alpha.rect(), 1.0f, type));
        BufferMgr buffers;
        scribble(buffers, c.blocks);
        const std::string first = bytesOf(renderThrough(*fx, alpha, type, buffers));
        EXPECT_TRUE(first == fresh) << "a render over scribbled blocks differs from a fresh one";
        const auto taken = blockAddresses(buffers, c.blocks);
        // The stroke's and the emboss family's planes have the layer's sample type, the other
        // kernels work in float.
        const int planeType = c.blocks.empty() ? ChannelF32 : type;
        EXPECT_EQ(taken.count(planeKey(planeType)), 1u) << "the kernel takes its plane from the owner";
        scribble(buffers, c.blocks);
        const std::string second = bytesOf(renderThrough(*fx, alpha, type, buffers));
        EXPECT_TRUE(second == fresh) << "the second run through the owner differs";
        EXPECT_EQ(blockAddresses(buffers, c.blocks), taken) << "the second run took new scratch";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EffectScratch, ::testing::ValuesIn(scratchCases()),
                         [](const ::testing::TestParamInfo<ScratchCase>& i) { return std::string(i.param.name); });

TEST(EffectScratchOwner, ServesKernelsOfEveryTypeInAnyOrderKeepingTheirPlanesApart)
{
    const std::vector<ScratchCase> cases = scratchCases();
    std::map<int, DataChannel> alphas;
    for (int type : {ChannelU8, ChannelU16, ChannelF32})
        alphas.emplace(type, softAlpha(type));
    BufferMgr buffers;
    // Interleaved: each kernel follows one of another kernel and another sample type.
    int type = ChannelU8;
    for (int round = 0; round < 2; ++round)
        for (const ScratchCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + typeName(type));
            const LayerEffect::ptr_t fx(c.make());
            const DataChannel& alpha = alphas.at(type);
            const std::string fresh = bytesOf(render(*fx, alpha, alpha.rect(), 1.0f, type));
            EXPECT_TRUE(bytesOf(renderThrough(*fx, alpha, type, buffers)) == fresh);
            type = type == ChannelU8 ? ChannelF32 : type == ChannelF32 ? ChannelU16 : ChannelU8;
        }
    // The stroke's and the emboss family's planes follow the sample type, one per type; the
    // others work in float.
    auto& planes = buffers.Planes();
    for (int t : {ChannelU8, ChannelU16, ChannelF32}) {
        const QString key = QString::fromStdString(planeKey(t));
        ASSERT_EQ(planes.count(key), 1u) << planeKey(t);
        for (ChannelId id = 1; id <= 30; ++id) {
            if (const DataChannel* ch = planes.at(key)->channel(id)) {
                EXPECT_EQ(ch->type(), t) << planeKey(t) << " " << id;
            }
        }
    }
    // The blocks are one per name, whatever element type a kernel asks for.
    for (const char* name : kEmbossBlocks) {
        unsigned char* bytes = buffers.GetBuffer<unsigned char>(name, 0, false);
        ASSERT_NE(bytes, nullptr) << name;
        EXPECT_EQ(static_cast<void*>(buffers.GetBuffer<float>(name, 0, false)), static_cast<void*>(bytes)) << name;
        EXPECT_EQ(static_cast<void*>(buffers.GetBuffer<unsigned short>(name, 0, false)), static_cast<void*>(bytes)) << name;
    }
}
