// Layer compositing against an outside compositor: small layer trees (blend modes with opacity
// and fill, pass-through and isolated groups, clipping groups, masks on layers and groups, hidden
// and zero-opacity layers) saved as layered PSD files and composited again by psd-tools from the
// layer records alone; its picture is ours, pixel for pixel within a few 8-bit steps.
#include "formats/format_test_support.h"
#include "formats/native/orvex_test_support.h"
#include "formats/psd/psd_save_helper.h"

#include "document/compositing/BlendModes.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentCompositor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace orvextest;

namespace {

constexpr int W = 96, H = 64;

// psd-tools' own composite of the layers (not the merged image), as RGBA bytes.
const char* const kComposite = R"(
import sys
from psd_tools import PSDImage
image = PSDImage.open(sys.argv[1]).composite(force=True, ignore_preview=True).convert('RGBA')
sys.stdout.buffer.write(image.tobytes())
)";

// A layer of the pattern of the seed at the place, in the mode, opacity and fill, on top of the
// parent's children.
Layer* put(DocumentData& doc, Layer* made, uint32_t parent, int mode, float opacity, float fill)
{
    Layer::ptr_t p(made);
    made->SetName(QStringLiteral("layer %1").arg(doc.GetRoot().children().size()));
    made->SetChannels(0x201Cu);
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(mode);
    c->SetOpacity(opacity);
    c->SetFillOpacity(fill);
    made->SetCombiner(c);
    return doc.FindLayer(doc.AddLayer(p, parent, 0, 0)).get();
}

Layer* pixels(DocumentData& doc, unsigned seed, IRect place, int mode, float opacity = 1, float fill = 1,
              uint32_t parent = 0)
{
    auto* l = new RasterLayer();
    l->SetPlane(patternPlane(place.width(), place.height(), ChannelType(doc.GetSampleType()), seed));
    l->SetPixelOffset(place.left, place.top);
    return put(doc, l, parent, mode, opacity, fill);
}

uint32_t group(DocumentData& doc, int mode, float opacity = 1, float fill = 1)
{
    return put(doc, new LayerGroup(), 0, mode, opacity, fill)->GetId();
}

// An opaque backdrop over the whole canvas.
void backdrop(DocumentData& doc)
{
    Layer* back = pixels(doc, 1, IRect(0, 0, W, H), ModeNormal);
    static_cast<RasterLayer*>(back)->GetPlaneForEdit()->channelRW(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, W, H));
}

// A mask of a ramp over the rectangle, applied.
void mask(Layer& layer, IRect place)
{
    DataChannel::ptr_t m(new DataChannel(ISize(place.width(), place.height()), ChannelU8));
    // (an 8-bit mask on a layer of any depth, as the PSD reader gives it back)
    std::vector<quint8> v(size_t(place.width()) * size_t(place.height()));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = quint8(i % size_t(place.width()) * 255 / size_t(place.width() - 1));
    setData(*m, m->rect(), v.data(), unsigned(place.width()));
    layer.SetMask(m);
    layer.SetMaskOffset(place.left, place.top);
    layer.SetChannels(layer.GetChannels() | Layer::ChannelMaskApplied);
    layer.UpdateMaskBounds(nullptr);
}

struct TreeCase
{
    const char* name;
    std::function<void(DocumentData&)> build;
};

// Opacities and fills of whole 8-bit steps: the file keeps them in 8 bits. Modes whose formula
// psd-tools writes otherwise are left out: its Soft Light picks the square-root branch by the
// layer's colour, its Vivid Light is a Hard Mix, its Hard Mix settles the colours that add up to
// exactly the maximum the other way, its whole-colour modes work in the PDF colour
// model (and its Hue and Saturation scale the middle component wrongly), it has no Dissolve; nor
// is the fill of a clipping base compared, which psd-tools applies to the whole clipping group.
const TreeCase kTrees[] = {
    {"Normal", [](DocumentData& d) { pixels(d, 2, IRect(-9, 5, 80, 70), ModeNormal, 0.6f, 0.8f); }},
    {"Multiply", [](DocumentData& d) { pixels(d, 3, IRect(7, -4, 90, 60), ModeMultiply, 0.8f, 0.6f); }},
    {"Screen", [](DocumentData& d) { pixels(d, 4, IRect(7, 4, 90, 60), ModeScreen, 0.6f); }},
    {"Darken", [](DocumentData& d) { pixels(d, 5, IRect(0, 0, W, H), ModeDarken, 1, 0.8f); }},
    {"Lighten", [](DocumentData& d) { pixels(d, 6, IRect(0, 0, W, H), ModeLighten, 0.8f); }},
    {"Overlay", [](DocumentData& d) { pixels(d, 7, IRect(3, 2, 90, 60), ModeOverlay, 0.8f, 0.6f); }},
    {"HardLight", [](DocumentData& d) { pixels(d, 8, IRect(3, 2, 90, 60), ModeHardLight, 1, 0.6f); }},
    {"Difference", [](DocumentData& d) { pixels(d, 9, IRect(3, 2, 90, 60), ModeDifference, 0.8f); }},
    {"Exclusion", [](DocumentData& d) { pixels(d, 10, IRect(3, 2, 90, 60), ModeExclusion, 0.6f, 0.8f); }},
    {"LinearDodge", [](DocumentData& d) { pixels(d, 11, IRect(3, 2, 90, 60), ModeLinearDodge, 0.8f); }},
    {"LinearBurn", [](DocumentData& d) { pixels(d, 12, IRect(3, 2, 90, 60), ModeLinearBurn, 0.8f); }},
    {"ColorDodge", [](DocumentData& d) { pixels(d, 30, IRect(3, 2, 90, 60), ModeColorDodge, 0.8f); }},
    {"ColorBurn", [](DocumentData& d) { pixels(d, 31, IRect(3, 2, 90, 60), ModeColorBurn, 0.8f); }},
    {"LinearLight", [](DocumentData& d) { pixels(d, 34, IRect(3, 2, 90, 60), ModeLinearLight, 0.8f); }},
    {"PinLight", [](DocumentData& d) { pixels(d, 35, IRect(3, 2, 90, 60), ModePinLight, 0.8f); }},
    {"Subtract", [](DocumentData& d) { pixels(d, 37, IRect(3, 2, 90, 60), ModeSubtract, 0.8f); }},
    {"Divide", [](DocumentData& d) { pixels(d, 38, IRect(3, 2, 90, 60), ModeDivide, 0.8f); }},
    {"IsolatedGroupWithFill",
     [](DocumentData& d) {
         const uint32_t g = group(d, ModeMultiply, 0.8f, 0.6f);
         pixels(d, 50, IRect(-5, 0, 70, 50), ModeNormal, 1, 1, g);
         pixels(d, 51, IRect(20, 10, 70, 50), ModeScreen, 1, 1, g);
     }},
    {"ClippingGroupWithFill",
     [](DocumentData& d) {
         pixels(d, 52, IRect(10, 8, 70, 50), ModeScreen, 0.8f);
         Layer* c = pixels(d, 53, IRect(0, 0, W, H), ModeMultiply, 1, 0.6f);
         c->SetFlags(c->GetFlags() | Layer::FlagClipped);
         Layer* e = pixels(d, 54, IRect(30, 0, 60, H), ModeNormal, 0.6f);
         e->SetFlags(e->GetFlags() | Layer::FlagClipped);
     }},
    {"MaskedPassThroughGroup",
     [](DocumentData& d) {
         const uint32_t g = group(d, ModePassThrough, 0.8f);
         pixels(d, 55, IRect(0, 0, W, H), ModeMultiply, 1, 1, g);
         pixels(d, 56, IRect(20, 10, 70, 50), ModeNormal, 1, 1, g);
         mask(*d.FindLayer(g), IRect(10, 5, 80, 50));
     }},
    {"PassThroughWithHiddenAndEmpty",
     [](DocumentData& d) {
         const uint32_t g = group(d, ModePassThrough, 0.6f, 0.8f);
         pixels(d, 57, IRect(0, 0, W, H), ModeScreen, 1, 1, g);
         pixels(d, 58, IRect(0, 0, W, H), ModeNormal, 1, 1, g)->SetVisible(false);
         pixels(d, 59, IRect(0, 0, W, H), ModeNormal, 0, 1, g);
     }},
    {"HiddenAndZeroOpacity",
     [](DocumentData& d) {
         pixels(d, 13, IRect(0, 0, W, H), ModeNormal, 0.6f);
         pixels(d, 14, IRect(0, 0, W, H), ModeNormal)->SetVisible(false);
         pixels(d, 15, IRect(0, 0, W, H), ModeMultiply, 0);
     }},
    {"PassThroughGroup",
     [](DocumentData& d) {
         const uint32_t g = group(d, ModePassThrough, 0.6f);
         pixels(d, 16, IRect(-5, 0, 70, 50), ModeScreen, 1, 1, g);
         pixels(d, 17, IRect(20, 10, 70, 50), ModeMultiply, 0.8f, 1, g);
     }},
    {"IsolatedGroup",
     [](DocumentData& d) {
         const uint32_t g = group(d, ModeNormal, 0.8f);
         pixels(d, 18, IRect(-5, 0, 70, 50), ModeNormal, 1, 1, g);
         pixels(d, 19, IRect(20, 10, 70, 50), ModeMultiply, 1, 1, g);
     }},
    {"ClippingGroup",
     [](DocumentData& d) {
         pixels(d, 20, IRect(10, 8, 70, 50), ModeNormal, 0.8f);
         Layer* c = pixels(d, 21, IRect(0, 0, W, H), ModeMultiply);
         c->SetFlags(c->GetFlags() | Layer::FlagClipped);
     }},
    {"MaskedLayer",
     [](DocumentData& d) { mask(*pixels(d, 22, IRect(0, 0, W, H), ModeNormal), IRect(10, 5, 80, 50)); }},
    {"MaskedGroup",
     [](DocumentData& d) {
         const uint32_t g = group(d, ModeNormal);
         pixels(d, 23, IRect(0, 0, W, H), ModeNormal, 1, 1, g);
         mask(*d.FindLayer(g), IRect(10, 5, 80, 50));
     }},
};

// Each tree in 8-bit and 16-bit documents.
class Trees : public ::testing::TestWithParam<std::tuple<TreeCase, int>>
{
};

} // namespace

TEST_P(Trees, PsdToolsCompositesTheSavedLayersAsWeDo)
{
    const TreeCase& t = std::get<0>(GetParam());
    const int type = std::get<1>(GetParam());
    DocumentData::ptr_t doc = newDocument(W, H);
    doc->SetSampleType(type);
    doc->SetColorInfo(GetDefaultProfile(ColorModelOfChannels(0x1Cu)));
    backdrop(*doc);
    t.build(*doc);
    PixelPlane ours;
    ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*doc, ours, nullptr));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.psd"));
    FileFormatPSD format;
    ASSERT_TRUE(psdtest::saveLayered(format, doc, path, 0, QStringLiteral("PsdTools")));
    const formattest::ToolRun r =
        formattest::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kComposite), path});
    ASSERT_EQ(r.out.size(), W * H * 4) << r.err.toStdString();
    const ChannelId ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};
    std::vector<quint8> mine[4];
    for (int k = 0; k < 4; ++k) {
        DataChannel bytes(ISize(W, H), ChannelU8);
        bytes.copyRect(*ours.channel(ids[k]), IRect(0, 0, W, H), IPoint(0, 0));  // converted to 8 bits
        mine[k].resize(size_t(W) * H);
        getData(bytes, IRect(0, 0, W, H), mine[k].data(), unsigned(W));
    }
    // Colours count by what they add: premultiplied by the transparency.
    int worst = 0;
    std::string where;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            const int alpha = quint8(r.out[int(i * 4 + 3)]);
            for (int k = 0; k < 4; ++k) {
                const int theirs = quint8(r.out[int(i * 4 + size_t(k))]);
                const double diff = k == 3 ? std::abs(theirs - mine[3][i])
                                           : std::abs(theirs * alpha - mine[k][i] * mine[3][i]) / 255.0;
                if (diff > worst) {
                    worst = int(std::ceil(diff));
                    where = "channel " + std::to_string(k) + " at " + std::to_string(x) + "," + std::to_string(y) +
                            ": ours " + std::to_string(mine[k][i]) + " theirs " + std::to_string(theirs);
                }
            }
        }
    EXPECT_LE(worst, 3) << where;
}

INSTANTIATE_TEST_SUITE_P(Table, Trees, ::testing::Combine(::testing::ValuesIn(kTrees), ::testing::Values(ChannelU8, ChannelU16)),
                         [](const ::testing::TestParamInfo<std::tuple<TreeCase, int>>& i) {
                             return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) == ChannelU8 ? "_8" : "_16");
                         });
