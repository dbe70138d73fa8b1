// A neutral colour balance layer put over the layers of a host application's file leaves the
// composite as it was, in every colour mode the engine works in without converting. The files
// hold a dithered gradient fill: its noise came out differently at every render, so the file
// read again under the new layer showed scattered samples one step off.

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "filter_test_support.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "formats/psd/FileFormatPSD.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

DocumentData::ptr_t loaded(const QString& path)
{
    QFile file(path);
    FileFormatPSD format;
    DocumentList list;
    if (!file.open(QIODevice::ReadOnly) || !format.LoadData(&file, list, nullptr) || list.entries.size() != 1)
        return {};
    return list.entries.front().document;
}

// Every sample of the colour channels and transparency (ids 1 to 13), channel after channel.
std::vector<uint8_t> samplesOf(const PixelPlane& plane)
{
    std::vector<uint8_t> out;
    for (int id = 1; id <= 13; ++id)
        if (const DataChannel* c = plane.channel(id)) {
            const std::vector<uint8_t> bytes = FilterTest::channelBytes(*c);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    return out;
}

} // namespace

TEST(NeutralAdjustmentLayer, ColourBalanceOverAFileLeavesItsComposite)
{
    FilterTest::ensureApp();
    Orvex::Document::Detail::RegisterCompositingSceneGraph();
    for (const char* name : {"4x4_8bit_rgb", "4x4_16bit_rgb", "4x4_8bit_cmyk", "4x4_16bit_cmyk", "4x4_8bit_lab",
                             "4x4_16bit_lab"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(ORVEX_TESTDATA_DIR "/psd/psd-tools/colormodes/%1.psd").arg(QLatin1String(name));
        const DocumentData::ptr_t plain = loaded(path), adjusted = loaded(path);
        ASSERT_TRUE(plain && adjusted);
        AdjustLayer::ptr_t layer(new AdjustLayer());
        layer->SetAdjustment(Adjustment::ptr_t(new Adjustment_ColorBalance()));
        layer->SetChannels(adjusted->GetChannelSet());
        layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        Layer::ptr_t holder(layer);
        adjusted->AddLayer(holder, 0, 0, 1);
        const std::vector<uint8_t> before = samplesOf(WorkSpace::CompositeAlone(plain));
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(samplesOf(WorkSpace::CompositeAlone(adjusted)) == before);
    }
}
