// The TIFF format through the format manager as the editor uses it: a 16-bit CMYK Deflate file
// opens with its size, depth and colour model, an edited copy saved as TIFF LZW keeps all three
// and every sample, and the manager finds the format by suffix and by content.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/framework/BandTransfer.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/tiff/FileSaveOptionsTIFF.h"
#include "storage/ChannelId.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

}  // namespace

TEST(TiffFormat, CmykDeflateOpensEditsAndSavesAsLzwKeepingSizeDepthAndModel)
{
    const formattest::Loaded loaded = formattest::loadThroughManager(formattest::testdata("tiff/made/cmyk16-deflate.tif"));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    PixelPlane plane = loaded.plane;
    ASSERT_EQ(plane.width(), 96);
    ASSERT_EQ(plane.height(), 64);
    EXPECT_EQ(plane.channelMask(ChannelMasks::Color), 0x1E0u);
    EXPECT_EQ(plane.commonType(), ChannelU16);

    // an edit: a patch of the black channel set to a fixed value
    const std::vector<quint16> patch(10 * 12, quint16(40000));
    PlaneBandWriter writer(plane, PixelFormat(channelBit(ChannelIds::Black), ChannelU16));
    writer.Write(IRect(20, 30, 30, 42), patch.data(), 10 * 2);
    writer.Flush();

    QTemporaryDir dir;
    const QString path = dir.filePath("edited.tif");
    {
        FileFormatManager manager;
        SaveOptionsPtr options = manager.PrepareSave(path, plane, loaded.metadata, QString());
        ASSERT_TRUE(options);
        auto* tiff = OptionsAs<FileSaveOptionsTIFF>(options);
        ASSERT_TRUE(tiff);
        tiff->compression = 5;
        ASSERT_TRUE(manager.Save(options, nullptr)) << manager.GetLastError().toStdString();
    }
    const formattest::ToolRun info = formattest::runTool("tiffinfo", {path});
    EXPECT_TRUE(info.out.contains("Compression Scheme: LZW")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("separated")) << info.out.toStdString();

    const formattest::Loaded again = formattest::loadThroughManager(path);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.plane.width(), 96);
    EXPECT_EQ(again.plane.height(), 64);
    EXPECT_EQ(again.plane.channelMask(ChannelMasks::Color), 0x1E0u);
    EXPECT_EQ(again.plane.commonType(), ChannelU16);
    int k = 0, kb = 0;
    EXPECT_EQ(tifftest::planeValues(plane, k), tifftest::planeValues(again.plane, kb));
}

TEST(TiffFormat, ManagerFindsTheFormatBySuffixAndContent)
{
    FileFormatManager manager;
    FileFormatBase* bySuffix = manager.FindFormat(QStringLiteral("tif"), 0, 0, true);
    ASSERT_TRUE(bySuffix);
    EXPECT_STREQ(bySuffix->GetFormatKey(), "tif");
    EXPECT_TRUE(manager.CanHandle(QStringLiteral("tiff"), 1));
    // a TIFF under another name still opens
    QTemporaryDir dir;
    const QString renamed = dir.filePath("scan.dat");
    ASSERT_TRUE(QFile::copy(formattest::testdata("tiff/made/rgb8-lzw-pred2.tif"), renamed));
    const formattest::Loaded loaded = formattest::loadThroughManager(renamed);
    EXPECT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(loaded.plane.width(), 96);
}
