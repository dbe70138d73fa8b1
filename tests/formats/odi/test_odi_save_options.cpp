// The PNG choices of an ODI save reach the image entry: each package is opened by Python's
// zipfile and its Background.png read by Pillow (pixels, mode, Adam7, pHYs) and by zlib's own
// header of the image data (the level class of the compression).
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/odi/FileFormatODI.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "storage/PlaneTransfer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// An RGBA picture whose transparency varies, so that dropping it shows.
PixelPlane picture()
{
    const int w = 23, h = 9;
    PixelPlane plane(0x201Cu, ChannelU8, ISize(w, h));
    std::vector<quint8> rgba(size_t(w * h * 4));
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = quint8(i % 4 == 3 ? 255 - (i / 4) % 200 : (i * 37) % 251);
    tSetData(plane, plane.rect(), rgba.data(), 0, PixelFormat(0x201Cu, ChannelU8));
    return plane;
}

// What Pillow and zlib read from the image entry of a package.
QJsonObject imageEntry(const QString& path)
{
    static const char* script =
        "import sys, io, json, zipfile, struct\nfrom PIL import Image\n"
        "z = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "png = z.read('Background.png')\nim = Image.open(io.BytesIO(png))\n"
        "i, idat = 8, b''\n"
        "while i < len(png):\n"
        "    n, t = struct.unpack('>I4s', png[i:i + 8])\n"
        "    idat += png[i + 8:i + 8 + n] if t == b'IDAT' else b''\n"
        "    i += 12 + n\n"
        "print(json.dumps({'mode': im.mode, 'interlace': png[28], 'phys': b'pHYs' in png,\n"
        "                  'level': idat[1] >> 6, 'rgba': im.convert('RGBA').tobytes().hex()}))\n";
    const formattest::ToolRun r = formattest::runTool("/usr/bin/python3", {"-c", script, path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

TEST(OdiSaveOptions, ThePngChoicesReachTheImageEntry)
{
    const struct Case
    {
        const char* what;
        bool alpha, interlaced, resolution;
        int level;
        int zlibLevelClass;  // zlib's FLEVEL: 0 for levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 for 7 to 9
    } cases[] = {
        {"plain", true, false, true, 6, 2},       {"Adam7", true, true, true, 6, 2},
        {"no pHYs", true, false, false, 6, 2},    {"stored", true, false, true, 0, 0},
        {"smallest", true, false, true, 9, 3},    {"transparency dropped", false, false, true, 6, 2},
    };
    const PixelPlane plane = picture();
    const QByteArray rgba = formattest::rgbaBytes(plane);
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileFormatODI format;
        SaveOptionsPtr options = format.CreateSaveOptions(2, -1, plane.size(), Feature::Transparency, 0, QString());
        auto* png = OptionsAs<FileSaveOptionsPNG>(options);
        ASSERT_TRUE(png);
        png->SetUseAlpha(c.alpha);
        png->interlaced = c.interlaced;
        png->resolution = c.resolution;
        png->compressionLevel = c.level;
        png->plane = plane;
        const QString path = dir.filePath(QStringLiteral("%1.odi").arg(c.what));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            png->device = &out;
            ASSERT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();
        }
        const QJsonObject entry = imageEntry(path);
        EXPECT_EQ(entry.value("mode").toString(), c.alpha ? "RGBA" : "RGB");
        EXPECT_EQ(entry.value("interlace").toInt(), c.interlaced ? 1 : 0);
        EXPECT_EQ(entry.value("phys").toBool(), c.resolution);
        EXPECT_EQ(entry.value("level").toInt(), c.zlibLevelClass);
        QByteArray expected = rgba;
        for (int i = 3; !c.alpha && i < expected.size(); i += 4)
            expected[i] = char(255);
        EXPECT_EQ(QByteArray::fromHex(entry.value("rgba").toString().toLatin1()), expected);
    }
}

}  // namespace
