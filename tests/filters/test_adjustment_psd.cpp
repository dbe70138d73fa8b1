// Adjustment layers in PSD files: a hue/saturation layer's "hue2" block as psd-tools reads it
// (degrees and per cent, the six colour ranges with their edge angles).

#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/FileFormatPSD.h"
#include "storage/ChannelId.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

TEST(AdjustmentsInPsdFiles, HueSaturationGivesItsHue2Block)
{
    RegisterAdjustmentPayloads();
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSampleType(ChannelU8);
    doc->SetSize(8, 8);
    {
        PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(8, 8)));
        for (ChannelId id : {ChannelId(2), ChannelId(3), ChannelId(4), ChannelIds::Alpha}) {
            const quint8 v = id == ChannelIds::Alpha ? 255 : quint8(60 * id);
            plane->channelForOverwrite(id)->fillRect(IRect(0, 0, 8, 8), &v);
        }
        auto* raster = new RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetPlane(plane);
        raster->SetChannels(0x201Cu);
        doc->AddLayer(layer, 0, 0, 1);
    }
    auto* hs = new Adjustment_HueSaturation();
    hs->params.ranges[0].hue = float(M_PI / 6);
    hs->params.ranges[0].saturation = 0.25f;
    hs->params.ranges[0].lightness = -0.1f;
    hs->params.ranges[2].hue = float(-M_PI / 6);
    hs->params.ranges[2].pH0 = float(-M_PI / 12);
    auto* adjust = new AdjustLayer();
    Layer::ptr_t layer(adjust);
    adjust->SetName(QStringLiteral("Hue"));
    adjust->SetAdjustment(Adjustment::ptr_t(hs));
    adjust->SetChannels(0x201Cu);
    doc->AddLayer(layer, 0, 0, 1);

    PixelPlane composite;
    ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*doc, composite, nullptr));
    FileFormatPSD format;
    SaveOptionsPtr options =
        format.CreateSaveOptions(2, ChannelU8, ISize(8, 8), Feature::Transparency | Feature::Layers, 0, "PsdAdjTest");
    options->SetUseLayers(true);
    DocumentList list;
    list.entries.push_back({doc, QString()});
    format.SetSaveDocument(options, list, composite);
    format.ConvertForSave(options);
    QTemporaryDir dir;
    const QString path = dir.filePath("hue.psd");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        options->device = &file;
        ASSERT_TRUE(format.Save(options, nullptr));
        options->device = nullptr;
    }
    const char* script = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
l = list(psd)[-1]
h = l._record.tagged_blocks.get_data(Tag.HUE_SATURATION)
print(l.kind, h.version, h.enable, list(h.master), len(h.items), list(h.items[1][0]), list(h.items[1][1]))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // The second colour range (index 1 of the six): its first edge -pi/12 is 165, its hue -30.
    EXPECT_EQ(out.left(out.indexOf(QLatin1String(" [165"))).toStdString(), "huesaturation 2 0 [30, 25, -10] 6");
    EXPECT_TRUE(out.contains("[165, ")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("[-30, 0, 0]")) << out.toStdString();
}

}  // namespace
