// Files as Pillow writes them, opened through the format manager as the editor opens them: each
// decodes to the pixels Pillow decodes from it, and saved back through the manager in its own
// format (lossless where the format has a choice) it reads in Pillow as the pixels it had. The
// fixtures are made by Pillow in the test from one pattern of colour and transparency steps, odd
// in both sides so that row padding and partial tiles show.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

const char* const kPython = "/usr/bin/python3";

// make OUT RECIPE: `img(mode)` is the pattern in a Pillow mode; the recipe saves it to `out`.
// rgba PATH: Pillow's decode of PATH as RGBA bytes.
const char* const kScript = R"(
import sys
from PIL import Image
def img(mode):
    w, h = 61, 37
    im = Image.new('RGBA', (w, h))
    im.putdata([(x * 255 // (w - 1), y * 255 // (h - 1), (x + y) % 17 * 15,
                 64 + (3 * x + y) % 23 * 8) for y in range(h) for x in range(w)])
    if mode == 'P':
        return im.convert('RGB').quantize(60)
    if mode == 'PA':
        return im.quantize(60, method=Image.Quantize.FASTOCTREE)
    return im.convert(mode)
if sys.argv[1] == 'make':
    out = sys.argv[2]
    exec(sys.argv[3])
else:
    sys.stdout.buffer.write(Image.open(sys.argv[2]).convert('RGBA').tobytes())
)";

bool havePillow()
{
    return formattest::runTool(kPython, {"-c", "import PIL.Image"}).exitCode == 0;
}

QByteArray pillowRgba(const QString& path)
{
    const formattest::ToolRun r = formattest::runTool(kPython, {"-c", kScript, "rgba", path});
    return r.exitCode == 0 ? r.out : QByteArray();
}

struct Case
{
    const char* name;
    const char* suffix;
    const char* recipe;
    int tolerance;  // largest sample difference to Pillow's decode
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const Case kLossless[] = {
    {"tiff_rgb_plain", "tif", "img('RGB').save(out, compression='raw')", 0},
    {"tiff_rgb_lzw", "tif", "img('RGB').save(out, compression='tiff_lzw')", 0},
    {"tiff_rgb_deflate", "tif", "img('RGB').save(out, compression='tiff_adobe_deflate')", 0},
    {"tiff_rgb_packbits", "tif", "img('RGB').save(out, compression='packbits')", 0},
    {"tiff_rgba_lzw", "tif", "img('RGBA').save(out, compression='tiff_lzw')", 0},
    {"tiff_grey_alpha", "tif", "img('LA').save(out)", 0},
    {"tiff_grey_lzw", "tif", "img('L').save(out, compression='tiff_lzw')", 0},
    {"tiff_bilevel_g4", "tif", "img('1').save(out, compression='group4')", 0},
    {"tiff_bilevel_plain", "tif", "img('1').save(out)", 0},
    {"tiff_palette", "tif", "img('P').save(out)", 0},
    {"png_palette_4bit", "png", "img('RGB').quantize(16).save(out, bits=4)", 0},
    {"png_palette_alpha", "png", "img('PA').save(out)", 0},
    {"png_grey_alpha", "png", "img('LA').save(out)", 0},
    {"bmp_palette", "bmp", "img('P').save(out)", 0},
    {"bmp_bilevel", "bmp", "img('1').save(out)", 0},
    {"webp_lossless_alpha", "webp", "img('RGBA').save(out, lossless=True, exact=True)", 0},
};

// The same libjpeg decodes both here; the bound leaves room for another build's IDCT.
const Case kLossy[] = {
    {"tiff_jpeg_ycbcr", "tif", "img('RGB').save(out, compression='jpeg', quality=95)", 2},
    {"jpeg_progressive_444", "jpg", "img('RGB').save(out, quality=95, progressive=True, subsampling=0)", 2},
};

class OutsideWriters : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (!havePillow())
            GTEST_SKIP() << "Pillow (python3-pil) is not installed";
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("made.") + GetParam().suffix);
        const formattest::ToolRun r =
            formattest::runTool(kPython, {"-c", kScript, "make", path, GetParam().recipe});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        expected = pillowRgba(path);
        ASSERT_EQ(expected.size(), 61 * 37 * 4);
    }

    QTemporaryDir dir;
    QString path;
    QByteArray expected;
};

TEST_P(OutsideWriters, OpensAsPillowDecodesIt)
{
    const formattest::Loaded loaded = formattest::loadThroughManager(path);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_EQ(loaded.plane.width(), 61);
    ASSERT_EQ(loaded.plane.height(), 37);
    EXPECT_LE(formattest::largestDifference(formattest::rgbaBytes(loaded.plane), expected), GetParam().tolerance);
}

// Only lossless codings come back as they were.
class OutsideWritersSavedBack : public OutsideWriters
{
};

TEST_P(OutsideWritersSavedBack, InItsFormatPillowReadsTheSamePixels)
{
    const formattest::Loaded loaded = formattest::loadThroughManager(path);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    g_env->formatSettings.setValue(QStringLiteral("FileOptions/Webp/Lostless"), true);
    const QString saved = dir.filePath(QStringLiteral("saved.") + GetParam().suffix);
    FileFormatManager manager;
    manager.SetSilent(true);
    SaveOptionsPtr options = manager.PrepareSave(saved, loaded.plane, loaded.metadata, QString());
    ASSERT_TRUE(options);
    ASSERT_TRUE(manager.Save(options, nullptr)) << manager.GetLastError().toStdString();
    const QByteArray back = pillowRgba(saved);
    ASSERT_EQ(back.size(), expected.size()) << "Pillow does not read " << saved.toStdString();
    EXPECT_EQ(formattest::largestDifference(back, expected), 0);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(PillowLossless, OutsideWriters, ::testing::ValuesIn(kLossless), caseName);
INSTANTIATE_TEST_SUITE_P(PillowLossy, OutsideWriters, ::testing::ValuesIn(kLossy), caseName);
INSTANTIATE_TEST_SUITE_P(PillowLossless, OutsideWritersSavedBack, ::testing::ValuesIn(kLossless), caseName);

}  // namespace
