// Adjustment layers of files written by the host application: each file opens looking as the
// host showed it, checked against the host's own rendering kept beside it (a PNG, sRGB). A grey
// document's rendering went through the file's grey profile, so our grey composite is taken
// through that profile by littlecms (Pillow's ImageCms) before the two are compared.

#include "document/data/DocumentData.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "filter_test_support.h"
#include "filters/adjustments/AdjustmentRegistry.h"
#include "formats/psd/FileFormatPSD.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

const QString kFolder = QStringLiteral(ORVEX_TESTDATA_DIR "/psd/psd-tools/adjustments/");

// Prints the largest and the mean difference of any colour sample of ours (argv 2) against the
// host's rendering (argv 3); a grey image of ours goes through the grey profile of the file
// (argv 1) to sRGB first.
const char* const kCompare = R"(
import io, sys
import numpy as np
from PIL import Image, ImageCms
from psd_tools import PSDImage
from psd_tools.constants import Resource
ours = Image.open(sys.argv[2])
if ours.mode == 'L':
    icc = PSDImage.open(sys.argv[1]).image_resources.get_data(Resource.ICC_PROFILE)
    ours = ImageCms.profileToProfile(ours, ImageCms.ImageCmsProfile(io.BytesIO(icc)),
                                     ImageCms.createProfile('sRGB'), outputMode='RGB')
a = np.asarray(ours.convert('RGB'), dtype=int)
b = np.asarray(Image.open(sys.argv[3]).convert('RGB'), dtype=int)
d = np.abs(a - b) if a.shape == b.shape else np.full((1,), 255)
print(int(d.max()), float(d.mean()))
)";

// The file's composite as we show it, as an 8-bit grey or RGB image; null when it cannot be read.
QImage ourComposite(const QString& psd)
{
    RegisterAdjustmentPayloads();
    Orvex::Document::Detail::RegisterCompositingSceneGraph();
    QFile file(psd);
    FileFormatPSD format;
    DocumentList list;
    if (!file.open(QIODevice::ReadOnly) || !format.LoadData(&file, list, nullptr) || list.entries.empty())
        return QImage();
    const PixelPlane plane = WorkSpace::CompositeAlone(list.entries.front().document);
    const int w = plane.size().width, h = plane.size().height;
    const bool grey = plane.channel(1) && !plane.channel(2);
    QImage image(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const std::vector<int> ids = grey ? std::vector<int>{1} : std::vector<int>{2, 3, 4};
    for (size_t k = 0; k < ids.size(); ++k) {
        if (!plane.channel(ids[k]) || plane.channelType(ids[k]) != ChannelU8)
            return QImage();
        const std::vector<uint8_t> bytes = FilterTest::channelBytes(*plane.channel(ids[k]));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.scanLine(y)[x * int(ids.size()) + int(k)] = bytes[size_t(y) * size_t(w) + size_t(x)];
    }
    return image;
}

struct Difference
{
    int largest = 256;
    double mean = 256;
};

Difference againstHost(const QString& name)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.png"));
    const QImage image = ourComposite(kFolder + name + QStringLiteral(".psd"));
    if (image.isNull() || !image.save(ours))
        return {};
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QLatin1String(kCompare), kFolder + name + QStringLiteral(".psd"), ours,
             kFolder + name + QStringLiteral(".png")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
    return out.size() == 2 ? Difference{out[0].toInt(), out[1].toDouble()} : Difference{};
}

}  // namespace

// Each file holds four adjustment layers of one kind under masks over a photo and colour swatches.
// The curves and the plain ramps match to the sample; levels with a strong gamma differ near
// black, where the host's gamma curve leaves the pure power our levels tables follow. Posterize
// and threshold part from the host only at their steps (a threshold's level is kept as a whole
// per cent), exposure by a few levels; the host's brightness/contrast files use its newer curved
// form where ours is linear, so only their mean comes near (it was 37 with the layers dropped).
TEST(AdjustmentFilesFromTheHost, OpenLookingAsTheHostShowedThem)
{
    struct Case
    {
        const char* file;
        int largest;
        double mean;
    };
    const Case cases[] = {
        {"curves_rgb", 2, 0.05},
        {"curves_grayscale", 2, 0.1},
        {"levels_rgb", 8, 0.5},
        {"levels_grayscale", 20, 0.8},
        {"huesaturation_colorize_rgb", 3, 0.5},
        {"invert_rgb", 0, 0.0},
        {"posterize_rgb", 45, 1.0},
        {"threshold_rgb", 255, 2.5},
        {"exposure_rgb", 12, 2.0},
        {"brightnesscontrast_rgb", 255, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Difference d = againstHost(QLatin1String(c.file));
        EXPECT_LE(d.largest, c.largest);
        EXPECT_LE(d.mean, c.mean);
    }
}
