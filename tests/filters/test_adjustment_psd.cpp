// Adjustment layers in PSD files: a hue/saturation layer's "hue2" block as psd-tools reads it
// (degrees and per cent, the six colour ranges with their edge angles); hue/saturation (plain
// and colorized) and invert layers read back by our own reader composite as they did.

#include "panel_test_support.h"
#include "psd_save_support.h"

#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/FileFormatPSD.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The ramps of the panel tests (RGB, 8-bit, with transparency) under an adjustment layer holding
// the adjustment (taken over).
DocumentData::ptr_t documentWith(Adjustment* adjustment)
{
    RegisterAdjustmentPayloads();
    uint32_t id = 0;
    return PanelTest::documentOf(0x1Cu, ChannelU8, adjustment, id);
}

void savePsd(const DocumentData::ptr_t& doc, const QString& path)
{
    FilterTest::savePsdFile(doc, path, "PsdAdjTest");
}

// The file's first document; null when it cannot be read (the failure is reported).
DocumentData::ptr_t loadPsd(const QString& path)
{
    return FilterTest::loadPsdFile(path);
}

// Every colour and transparency sample of the document's composite, adjustment layers and all.
std::vector<uint8_t> compositeSamples(const DocumentData::ptr_t& doc)
{
    return PanelTest::compositeBytes(*PanelTest::workspaceOf(doc));
}

TEST(AdjustmentsInPsdFiles, HueSaturationGivesItsHue2Block)
{
    auto* hs = new Adjustment_HueSaturation();
    hs->params.ranges[0].hue = float(M_PI / 6);
    hs->params.ranges[0].saturation = 0.25f;
    hs->params.ranges[0].lightness = -0.1f;
    hs->params.ranges[2].hue = float(-M_PI / 6);
    hs->params.ranges[2].pH0 = float(-M_PI / 12);
    QTemporaryDir dir;
    const QString path = dir.filePath("hue.psd");
    savePsd(documentWith(hs), path);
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

const char* const kColorization = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
h = list(PSDImage.open(sys.argv[1]))[-1]._record.tagged_blocks.get_data(Tag.HUE_SATURATION)
print(int(h.enable), list(h.colorization))
)";

// The layers read back composite as the saved ones did, to the sample (the file keeps whole degrees
// and per cent, which these values are).
TEST(AdjustmentsInPsdFiles, HueSaturationAndInvertLayersReadBackCompositeAsSaved)
{
    struct Case
    {
        const char* name;
        int type;
        std::function<Adjustment*()> make;
    };
    const Case cases[] = {
        {"master and one range", 4,
         [] {
             auto* hs = new Adjustment_HueSaturation();
             hs->params.ranges[0].hue = float(40 * M_PI / 180);
             hs->params.ranges[0].saturation = -0.3f;
             hs->params.ranges[0].lightness = 0.2f;
             hs->params.ranges[3].hue = float(-60 * M_PI / 180);
             hs->params.ranges[3].saturation = 0.5f;
             return hs;
         }},
        {"colorized", 4,
         [] {
             auto* hs = new Adjustment_HueSaturation();
             hs->params.colorize = true;
             hs->params.hueColorize = 1.2f;
             hs->params.saturationColorize = 0.75f;
             hs->params.lightnessColorize = -0.2f;
             return hs;
         }},
        {"invert", 6, [] { return new Adjustment_Invert(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentData::ptr_t saved = documentWith(c.make());
        const std::vector<uint8_t> want = compositeSamples(saved);
        ASSERT_NE(want, compositeSamples(documentWith(new Adjustment_HueSaturation()))) << "the layer changes nothing";
        QTemporaryDir dir;
        const QString path = dir.filePath("adjusted.psd");
        savePsd(saved, path);
        if (c.type == 4) {
            // psd-tools reads the colorize flag and the colorization (hue, saturation, lightness).
            QProcess p;
            p.start("/usr/bin/python3", {"-c", kColorization, path});
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString(),
                      c.name == std::string("colorized") ? "1 [120, 75, -20]" : "0 [0, 0, 0]");
        }
        const DocumentData::ptr_t read = loadPsd(path);
        ASSERT_TRUE(read);
        int adjustments = 0;
        for (const Layer::ptr_t& layer : read->GetRoot().children())
            if (const auto* a = qobject_cast<const AdjustLayer*>(layer.get())) {
                ++adjustments;
                ASSERT_TRUE(a->GetAdjustment());
                EXPECT_EQ(a->GetAdjustment()->GetAdjustmentType(), c.type);
            }
        EXPECT_EQ(adjustments, 1);
        EXPECT_EQ(compositeSamples(read), want);
    }
}

// The hue/saturation layers of a file by name: master, then each range's edges and shifts.
const char* const kHueRanges = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
for l in sorted(PSDImage.open(sys.argv[1]).descendants(), key=lambda l: l.name):
    if l.kind == 'huesaturation':
        h = l._record.tagged_blocks.get_data(Tag.HUE_SATURATION)
        print(l.name, list(h.master), [[list(e), list(v)] for e, v in h.items])
)";

QString hueRanges(const QString& psd)
{
    QProcess p;
    p.start("/usr/bin/python3", {"-c", kHueRanges, psd});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("psd-tools failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The host's file has ranges across 0 (an edge below the one before it): opened and saved again,
// every layer keeps the edges and shifts the host stored.
TEST(AdjustmentsInPsdFiles, HueSaturationRangesAcrossZeroSaveAsTheHostStoredThem)
{
    RegisterAdjustmentPayloads();
    const QString host = QStringLiteral(ORVEX_TESTDATA_DIR "/psd/psd-tools/adjustments/huesaturation_rgb.psd");
    const DocumentData::ptr_t doc = loadPsd(host);
    ASSERT_TRUE(doc);
    QTemporaryDir dir;
    const QString path = dir.filePath("again.psd");
    savePsd(doc, path);
    const QString want = hueRanges(host);
    EXPECT_EQ(want.count(QLatin1Char('\n')), 4) << want.toStdString();
    EXPECT_EQ(hueRanges(path).toStdString(), want.toStdString());
}

}  // namespace
