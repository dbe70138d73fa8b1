// A plain crop of a 16-bit document whose top layer screens the one below keeps the composite
// bit for bit: the crop moves every pixel to another place in its tile row, and so into blocks
// of other widths, and the blend must not depend on that. The colours are the ones whose screen
// falls exactly on a half of a 16-bit step (the case a width-dependent rounding gets wrong).

#include "document_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "document/workspace/DocumentCompositor.h"
#include "document/workspace/DocumentCrop.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// A 16-bit RGBA layer: every colour channel `colour` at even columns and `other` at odd ones (so
// that no tile is uniform), the alpha `alpha` everywhere.
Layer::ptr_t deepLayer(const QString& name, int width, int height, uint16_t colour, uint16_t other, uint16_t alpha)
{
    RasterLayer::ptr_t layer = rasterLayer(name, width, height, 0);
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU16, layer->GetPlane()->size()));
    for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}) {
        DataChannel& c = *plane->channelRW(id);
        for (int x = 0; x < width; ++x) {
            const uint16_t v = x % 2 ? other : colour;
            c.fillRect(IRect(x, 0, x + 1, height), &v);
        }
    }
    plane->channelRW(ChannelIds::Alpha)->fillRect(IRect(0, 0, width, height), &alpha);
    layer->SetPlane(plane);
    return Layer::ptr_t(layer);
}

std::vector<uint16_t> compositeSamples(const DocumentData& doc)
{
    PixelPlane out;
    EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(doc, out, nullptr));
    std::vector<uint16_t> all;
    for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
        const DataChannel* c = out.channel(id);
        if (!c) {
            ADD_FAILURE() << "no channel " << id;
            continue;
        }
        const std::vector<uint8_t> b = channelBytes(*c);
        const size_t n = b.size() / 2;
        const size_t start = all.size();
        all.resize(start + n);
        std::memcpy(all.data() + start, b.data(), n * 2);
    }
    return all;
}

TEST(CropBlendExact, ScreenAt16BitsKeepsEveryCompositeSampleAcrossACrop)
{
    const int w = 100, h = 50;
    const IRect crop(9, 2, 87, 44);
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 0));
    DocumentData::ptr_t doc = makeDocument(w, h, 0);
    doc->SetSampleType(ChannelU16);
    Layer::ptr_t under = deepLayer(QStringLiteral("under"), w, h, 42919, 1000, 59024);
    doc->AddLayer(under, 0, 0, 0);
    Layer::ptr_t top = deepLayer(QStringLiteral("screen"), w, h, 27883, 50000, 62636);
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(ModeScreen);
    top->SetCombiner(c);
    doc->AddLayer(top, 0, 0, 0);
    install(*ws, doc);

    const std::vector<uint16_t> before = compositeSamples(*ws->GetDocument());
    ASSERT_EQ(before.size(), size_t(4 * w * h));
    ws->BeginTransaction("Crop", "", TransactionSingleCommand);
    const unsigned word = CropDocument(nullptr, *ws, crop, XFormUtils::XFormParams(), true);
    ASSERT_NE(word, 0u);
    ws->NotifyChanges(word);
    ws->CommitTransaction();
    const std::vector<uint16_t> after = compositeSamples(*ws->GetDocument());
    ASSERT_EQ(after.size(), size_t(4 * crop.width() * crop.height()));
    for (int ch = 0; ch < 4; ++ch)
        for (int y = crop.top; y < crop.bottom; ++y)
            for (int x = crop.left; x < crop.right; ++x) {
                const uint16_t was = before[size_t(ch) * w * h + size_t(y) * w + size_t(x)];
                const uint16_t now = after[size_t(ch) * crop.width() * crop.height() +
                                           size_t(y - crop.top) * crop.width() + size_t(x - crop.left)];
                ASSERT_EQ(now, was) << "channel " << ch << " pixel (" << x << "," << y << ")";
            }
}

} // namespace
