// Layers whose mask covers little or nothing of them come back from PSD and from the native
// format looking as they did: the one-pass composite of the loaded document is the composite of
// the saved one, byte for byte, for masks that are missing with the mask bit set, one pixel,
// off the canvas, all clear, over the upper band only, or there but not applied, on a layer and
// on a group.
#include "formats/native/orvex_test_support.h"
#include "formats/psd/psd_save_helper.h"

#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentCompositor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvextest;

namespace {

constexpr int W = 150, H = 100;

struct MaskCase
{
    const char* name;
    IRect place;  // empty: an empty channel (the layer keeps none)
    bool applied;
    quint8 value;
};

const MaskCase kMasks[] = {
    {"empty, applied", IRect(), true, 0},
    {"one pixel inside", IRect(30, 20, 31, 21), true, 255},
    {"one pixel beside", IRect(2, 2, 3, 3), true, 255},
    {"off the canvas", IRect(400, 300, 420, 320), true, 255},
    {"all clear", IRect(10, 10, 40, 40), true, 0},
    {"upper band only", IRect(20, 10, 80, 50), true, 170},
    {"not applied", IRect(20, 10, 80, 50), false, 170},
};

// An opaque backdrop and a half-transparent layer over most of it, the mask on the layer or on
// a group holding it.
DocumentData::ptr_t build(const MaskCase& m, bool onGroup)
{
    DocumentData::ptr_t doc = newDocument(W, H);
    doc->SetColorInfo(GetDefaultProfile(ColorModelOfChannels(0x1Cu)));
    RasterLayer* back = addLayer(*doc, new RasterLayer(), QStringLiteral("back"));
    back->SetPlane(patternPlane(W, H, ChannelU8, 1));
    const quint8 opaque = 255;
    back->GetPlaneForEdit()->channelRW(ChannelIds::Alpha)->fillRect(IRect(0, 0, W, H), &opaque);
    Layer* holder = nullptr;
    uint32_t parent = 0;
    if (onGroup) {
        holder = addLayer(*doc, new LayerGroup(), QStringLiteral("group"));
        parent = holder->GetId();
    }
    Layer::ptr_t made(new RasterLayer());
    auto* top = static_cast<RasterLayer*>(made.get());
    top->SetName(QStringLiteral("top"));
    top->SetChannels(0x201Cu);
    top->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    top->SetPlane(patternPlane(W - 20, H - 10, ChannelU8, 2));
    top->SetPixelOffset(13, 7);
    Layer* layer = doc->FindLayer(doc->AddLayer(made, parent, 0, 0)).get();
    if (!holder)
        holder = layer;
    DataChannel::ptr_t mask(new DataChannel(ISize(m.place.width(), m.place.height()), ChannelU8));
    mask->fillRect(mask->rect(), &m.value);
    holder->SetMask(mask);
    holder->SetMaskOffset(m.place.left, m.place.top);
    const uint32_t c = holder->GetChannels() & ~Layer::ChannelMaskApplied;
    holder->SetChannels(m.applied ? c | Layer::ChannelMaskApplied : c);
    holder->UpdateMaskBounds(nullptr);
    return doc;
}

PixelPlane composite(const DocumentData& doc)
{
    PixelPlane out;
    EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(doc, out, nullptr));
    return out;
}

DocumentData::ptr_t throughPsd(const DocumentData::ptr_t& doc, const QString& path)
{
    FileFormatPSD format;
    EXPECT_TRUE(psdtest::saveLayered(format, doc, path, 0, QStringLiteral("MaskExtents")))
        << format.GetLastError().toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    DocumentList list;
    EXPECT_TRUE(format.LoadData(&file, list, nullptr)) << format.GetLastError().toStdString();
    return list.entries.empty() ? DocumentData::ptr_t() : list.entries.front().document;
}

DocumentData::ptr_t throughNative(const DocumentData::ptr_t& doc)
{
    DocumentList list;
    list.entries.push_back({doc, QString()});
    DocumentList back;
    QString error;
    EXPECT_TRUE(loadBytes(saveList(list, composite(*doc)), back, &error)) << error.toStdString();
    return back.entries.empty() ? DocumentData::ptr_t() : back.entries.front().document;
}

} // namespace

TEST(MaskExtentsRoundTrip, PsdAndNativeFilesComeBackLookingTheSame)
{
    QTemporaryDir dir;
    for (const bool onGroup : {false, true})
        for (const MaskCase& m : kMasks) {
            SCOPED_TRACE(testing::Message() << m.name << (onGroup ? ", on a group" : ", on a layer"));
            const DocumentData::ptr_t doc = build(m, onGroup);
            const QByteArray saved = bytesOf(composite(*doc));
            const DocumentData::ptr_t psd = throughPsd(doc, dir.filePath(QStringLiteral("m.psd")));
            ASSERT_TRUE(psd);
            EXPECT_EQ(bytesOf(composite(*psd)), saved) << "PSD";
            const DocumentData::ptr_t native = throughNative(doc);
            ASSERT_TRUE(native);
            EXPECT_EQ(bytesOf(composite(*native)), saved) << "native";
        }
}
