// Loading SVG files as layered documents: the layer tree (kinds, names, order, selection), the
// document's format and metadata, the composite checked against colours worked out by hand, and
// the messages of files that cannot be read.
#include "formats/format_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/svg/FileFormatSVG.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The outcome of one load. The document is null when the list is empty, so check ok before using
// it.
struct Load
{
    bool ok = false;
    QString error;
    DocumentList list;
    DocumentData::ptr_t document() const { return list.entries.empty() ? nullptr : list.entries.front().document; }
};

// Takes the bytes by value because QBuffer needs an array it may write to, and that array must
// outlive the load. The buffer is passed on unopened, so opening it is left to the format.
Load loadBytes(QByteArray bytes)
{
    formattest::ensureApplication();
    QBuffer buffer(&bytes);
    FileFormatSVG format;
    Load out;
    out.ok = format.LoadData(&buffer, out.list, nullptr);
    // The message is copied out here because the format object ends with this function.
    out.error = format.GetLastError();
    return out;
}

Load loadFile(const char* name)
{
    return loadBytes(formattest::readFile(formattest::testdata(QStringLiteral("svg/made/") + name)));
}

// The flattened image of a file, its profile, metadata and (when asked) preview.
struct Flat
{
    bool ok = false;
    QString error;
    DataStorage::PixelPlane plane;
    DataStorage::ProfilePtr profile;
    MetaData::ptr_t metadata{new MetaData()};
    // Must stay below metadata: members are initialised in the order of their declaration, and
    // this one remembers which object metadata held before the load, so a test can tell whether it
    // was replaced.
    const MetaData* metadataBefore = metadata.get();
    QImage preview;
};

// Runs the format's flattening load and gathers all its outputs. Without withPreview a null
// pointer is passed, so no preview comes back.
Flat flatten(QByteArray bytes, bool withPreview)
{
    formattest::ensureApplication();
    QBuffer buffer(&bytes);
    FileFormatSVG format;
    Flat out;
    out.ok = format.LoadPlane(&buffer, out.plane, out.profile, out.metadata, withPreview ? &out.preview : nullptr,
                              nullptr);
    out.error = format.GetLastError();
    return out;
}

const LayerGroup& group(const Layer& layer)
{
    // The expectation records a wrong type but does not stop, and the cast below still runs. Pass
    // only a layer that is known to be a group.
    EXPECT_EQ(layer.GetLayerType(), Layer::TypeGroup) << layer.GetName().toStdString();
    return static_cast<const LayerGroup&>(layer);
}

// Kind and name of each child, topmost first (the layer model's order).
std::vector<std::pair<int, QString>> childList(const LayerGroup& g)
{
    std::vector<std::pair<int, QString>> out;
    for (const Layer::ptr_t& c : g.children())
        out.emplace_back(c->GetLayerType(), c->GetName());
    return out;
}

// A missing section gives an invalid QVariant, which then reads as 0, false or empty text in the
// caller's conversion.
QVariant meta(const DocumentData& d, const char* section, const char* key)
{
    const MetaDataSection::ptr_t& s = d.GetMetaData()->GetSection(section);
    return s ? s->GetValue(key) : QVariant();
}

TEST(SvgLoad, GroupsBecomeGroupLayersInPaintingOrder)
{
    const Load load = loadFile("layers-groups.svg");
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    ASSERT_EQ(load.list.entries.size(), 1u);
    // The bytes come from a buffer, and the entry carries no name.
    EXPECT_TRUE(load.list.entries.front().name.isEmpty());
    const DocumentData& d = *load.document();
    EXPECT_EQ(d.GetSize(), ISize(200, 150));
    EXPECT_EQ(d.GetChannelSet(), 0x201Cu);
    EXPECT_EQ(d.GetSampleType(), -1);

    // The later group stands above the earlier one; the group a style hides is a hidden layer.
    const LayerGroup& root = d.GetRoot();
    using L = std::vector<std::pair<int, QString>>;
    // The list runs from the top down, so it is the reverse of the order in which the file paints.
    EXPECT_EQ(childList(root), (L{{Layer::TypeGroup, "Hidden"}, {Layer::TypeGroup, "Shapes"},
                                  {Layer::TypeGroup, "Background"}}));
    ASSERT_EQ(root.children().size(), 3u);
    // The lowest flag bit is set on a layer that is shown: it is clear for the hidden group and
    // set for the two others.
    EXPECT_EQ(root.children()[0]->GetFlags() & 1u, 0u);
    const LayerGroup& shapes = group(*root.children()[1]);
    const LayerGroup& background = group(*root.children()[2]);
    EXPECT_EQ(shapes.GetFlags() & 1u, 1u);
    EXPECT_EQ(background.GetFlags() & 1u, 1u);
    EXPECT_EQ(background.GetId(), 1u);  // the first layer made
    // The opacity is held as a float, hence the small tolerance around 0.8.
    EXPECT_NEAR(shapes.GetCombiner()->GetOpacity(), 0.8f, 1e-6);
    EXPECT_EQ(shapes.GetCombiner()->GetMode(), 2);
    // Elements without an id make layers with an empty name; only the first shape, which lies at
    // the bottom, has one.
    EXPECT_EQ(childList(shapes), (L{{Layer::TypeGroup, "Nested"},
                                    {Layer::TypeShapes, ""},
                                    {Layer::TypeShapes, ""},
                                    {Layer::TypeShapes, "box"}}));
    EXPECT_EQ(group(*shapes.children()[0]).children().size(), 2u);
    EXPECT_EQ(background.children().size(), 1u);
    // The selected layer is the one with id 1: the Background group, made first.
    EXPECT_EQ(d.GetActiveLayers().layerIds, std::vector<uint32_t>{1u});
}

// Ids name the layers as XML reads them: xmllint's view of each id is the expected name.
TEST(SvgLoad, LayerNamesAreTheIdsWithTheirReferencesResolved)
{
    const char* ids[] = {"a &amp; b", "&lt;co&gt; &quot;q&quot; &apos;s&apos;", "&#x41;&#66;&#xe9;", "plain"};
    // Group, shape, plain text and text with a tspan each meet each of the four ids, which makes
    // sixteen small files.
    const char* elements[] = {"<g id='%1'><rect width='4' height='4'/></g>", "<rect id='%1' width='4' height='4'/>",
                              "<text id='%1' x='1' y='9'>t</text>", "<text id='%1' x='1' y='9'><tspan>t</tspan></text>"};
    ASSERT_TRUE(formattest::haveTool("xmllint"));
    for (const char* element : elements) {
        for (const char* id : ids) {
            // The id is put in as it is written in XML, with its references unresolved; resolving
            // them is the reader's work.
            const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>" +
                                   QString::fromLatin1(element).arg(QString::fromLatin1(id)).toUtf8() + "</svg>";
            // The file goes in through standard input. Matching by local-name() finds the svg
            // element in spite of its namespace.
            const formattest::ToolRun lint =
                formattest::runTool("xmllint", {"--xpath", "string(/*[local-name()='svg']/*/@id)", "-"}, svg);
            ASSERT_TRUE(lint.ran && lint.exitCode == 0) << lint.err.constData();
            const Load load = loadBytes(svg);
            ASSERT_TRUE(load.ok) << load.error.toStdString();
            const auto& layers = load.document()->GetRoot().children();
            ASSERT_EQ(layers.size(), 1u) << svg.constData();
            // xmllint may end its output with a line break that is not part of the id, so at most
            // one is cut off. The third id, for example, must come out as "ABé".
            const QByteArray name = lint.out.endsWith('\n') ? lint.out.chopped(1) : lint.out;
            EXPECT_EQ(layers[0]->GetName(), QString::fromUtf8(name)) << svg.constData();
        }
    }
}

TEST(SvgLoad, MetadataRows)
{
    const Load load = loadFile("paths-gradients.svg");
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    const DocumentData& d = *load.document();
    EXPECT_DOUBLE_EQ(meta(d, "/STD", "XResolution").toDouble(), 96.0);
    EXPECT_DOUBLE_EQ(meta(d, "/STD", "YResolution").toDouble(), 96.0);
    EXPECT_EQ(meta(d, "/STD", "ResolutionUnit").toInt(), 2);
    // The size rows must agree with the document that was made, whatever size the file asks for.
    EXPECT_EQ(meta(d, "/STD", "Width").toUInt(), unsigned(d.GetSize().width));
    EXPECT_EQ(meta(d, "/STD", "Height").toUInt(), unsigned(d.GetSize().height));
    EXPECT_EQ(meta(d, "/TMP/FileHints", "FileFormat").toString(), "SVG");
    // The missing profile is noted as a hint, and the document still gets colour information.
    EXPECT_TRUE(meta(d, "/TMP/FileHints", "MissingProfile").toBool());
    EXPECT_TRUE(d.GetColorInfo());
}

TEST(SvgLoad, ShapesStackInFileOrderAndTheFirstIsSelected)
{
    const Load load = loadBytes(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50" width="200" height="200">
        <rect id="A" width="10" height="10"/><rect id="B" x="20" width="10" height="10"/>
        <circle id="C" cx="50" cy="25" r="5"/></svg>)");
    // The raw string keeps the line breaks and indents between the elements, and these must not
    // become layers: the root has exactly three children.
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    const DocumentData& d = *load.document();
    // The ratios are 200 / 100 = 2 and 200 / 50 = 4, so the height becomes 50 * 2 = 100 and not
    // the 200 that was asked for.
    EXPECT_EQ(d.GetSize(), ISize(200, 100));  // the viewBox scaled by the smaller ratio, 2
    const auto& children = d.GetRoot().children();
    ASSERT_EQ(children.size(), 3u);
    // The circle comes last in the file and so lies on top, first in the list. The first rect lies
    // at the bottom, has id 1 and is the selected layer.
    EXPECT_EQ(children[0]->GetName(), "C");
    EXPECT_EQ(children[2]->GetName(), "A");
    EXPECT_EQ(children[2]->GetId(), 1u);
    EXPECT_EQ(d.GetActiveLayers().layerIds, std::vector<uint32_t>{1u});
    // B at x = 20..30 user units, scaled by 2: its layer starts at 40.
    EXPECT_NEAR(children[1]->GetPosition().x, 40.0, 1.0);
}

// 8-bit RGBA at (x, y) of the flattened image.
QColor pixel(const QByteArray& rgba, int width, int x, int y)
{
    // Rows are packed without padding, so a pixel starts at (y * width + x) * 4. The caller must
    // keep x and y inside the image.
    const auto* p = reinterpret_cast<const uchar*>(rgba.constData()) + (y * width + x) * 4;
    return QColor(p[0], p[1], p[2], p[3]);
}

// Source-over onto an opaque colour, rounded to the nearest step. Red 0xf3 at 0.8 over 0x79 gives
// 243 * 0.8 + 121 * 0.2 = 218.6, so 219.
QColor over(const QColor& top, double opacity, const QColor& below)
{
    const auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

TEST(SvgLoad, TheFlattenedImageIsTheCompositeOfTheLayers)
{
    Flat flat = flatten(formattest::readFile(formattest::testdata("svg/made/layers-groups.svg")), true);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString();
    const DataStorage::PixelPlane& plane = flat.plane;
    const MetaData::ptr_t& metadata = flat.metadata;
    const QImage& preview = flat.preview;
    ASSERT_EQ(plane.width(), 200);
    ASSERT_EQ(plane.height(), 150);
    EXPECT_TRUE(flat.profile);
    ASSERT_TRUE(metadata && metadata->GetSection("/TMP/FileHints"));
    EXPECT_EQ(metadata->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), "SVG");
    EXPECT_FALSE(preview.isNull());
    // The preview's longer side is at most 256 pixels.
    EXPECT_LE(std::max(preview.width(), preview.height()), 256);

    const QByteArray rgba = formattest::rgbaBytes(plane);
    const QColor background(0x79, 0x83, 0xc1);
    struct Case { int x, y; QColor expected; };
    // One point for each situation, with the expected colour worked out from the fill, the group's
    // opacity 0.8 and the background.
    const Case cases[] = {
        {190, 5, background},                                        // background only
        {40, 30, over(QColor(0xf3, 0x08, 0x24), 0.8, background)},   // the rounded rectangle
        {120, 40, over(QColor(0xd2, 0xf2, 0x3f), 0.8, background)},  // the circle's centre
        {160, 110, background},                                      // inside the unfilled ellipse
        {100, 140, background},                                      // under the hidden group only
    };
    for (const Case& c : cases) {
        const QColor got = pixel(rgba, 200, c.x, c.y);
        // Two steps of tolerance absorb the rounding of the composite. The alpha is exact because
        // the background covers the whole page.
        EXPECT_NEAR(got.red(), c.expected.red(), 2) << c.x << "," << c.y;
        EXPECT_NEAR(got.green(), c.expected.green(), 2) << c.x << "," << c.y;
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2) << c.x << "," << c.y;
        EXPECT_EQ(got.alpha(), 255) << c.x << "," << c.y;
    }
}

TEST(SvgLoad, ARotatedImageIsResampledIntoItsBoundingBox)
{
    // One flat colour, so that any point inside the turned picture must show it whatever the
    // resampling does.
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&sink, "PNG"));
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='100' height='100'><image id='pic' transform='translate(50 40) rotate(45)' "
                           "width='20' height='10' xlink:href='data:image/png;base64," +
                           png.toBase64() + "'/></svg>";
    // The layer tree is checked first and the flattened image of the same bytes at the end.
    const Load load = loadBytes(svg);
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    const auto& children = load.document()->GetRoot().children();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(children[0]->GetLayerType(), Layer::TypeRaster);
    const auto& raster = static_cast<const RasterLayer&>(*children[0]);
    EXPECT_EQ(raster.GetName(), "pic");
    // The corners (0,0) (20,0) (0,10) (20,10) turned by 45 degrees about (50, 40).
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    // With c = s = 0.7071 the corners reach from -7.07 to 14.14 across and from 0 to 21.21 down,
    // so the box is 42.93 to 64.14 by 40 to 61.21.
    const double xs[] = {0, 20 * c, -10 * s, 20 * c - 10 * s}, ys[] = {0, 20 * s, 10 * c, 20 * s + 10 * c};
    const double left = 50 + *std::min_element(xs, xs + 4), right = 50 + *std::max_element(xs, xs + 4);
    const double top = 40 + *std::min_element(ys, ys + 4), bottom = 40 + *std::max_element(ys, ys + 4);
    // The content's bounds in document pixels (the plane itself starts on the tile grid) lie in
    // the rotated rectangle's box and fill it but for the faint antialiased edges.
    const IRect bounds = children[0]->GetBounds();
    const DPoint at = raster.GetPosition();
    EXPECT_GE(bounds.left + std::floor(at.x), std::floor(left));
    EXPECT_GE(bounds.top + std::floor(at.y), std::floor(top));
    EXPECT_LE(bounds.right + std::floor(at.x), std::ceil(right));
    EXPECT_LE(bounds.bottom + std::floor(at.y), std::ceil(bottom));
    // The upper limits alone would also accept an almost empty layer. This asks for at least 65 -
    // 42 - 3 = 20 columns, and the next line for 62 - 40 - 3 = 19 rows.
    EXPECT_GE(bounds.width(), std::ceil(right) - std::floor(left) - 3);
    EXPECT_GE(bounds.height(), std::ceil(bottom) - std::floor(top) - 3);

    // In the composite: the picture's centre is its colour; where the unturned picture would
    // lie, outside the turned one, nothing is drawn.
    const Flat flat = flatten(svg, false);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString();
    const DataStorage::PixelPlane& plane = flat.plane;
    const QByteArray rgba = formattest::rgbaBytes(plane);
    // The picture's middle (10, 5), turned and moved: x = 50 + 7.07 - 3.54 = 53.5 and y = 40 +
    // 7.07 + 3.54 = 50.6, so pixel (53, 50).
    const QColor centre = pixel(rgba, 100, int(50 + 10 * c - 5 * s), int(40 + 10 * s + 5 * c));
    EXPECT_NEAR(centre.red(), 10, 2);
    EXPECT_NEAR(centre.green(), 200, 2);
    EXPECT_NEAR(centre.blue(), 30, 2);
    EXPECT_EQ(centre.alpha(), 255);
    // The unturned picture would cover x 50 to 70 and y 40 to 50. The turned one ends at x =
    // 64.14, and no background is drawn, so the pixel stays transparent.
    EXPECT_EQ(pixel(rgba, 100, 68, 42).alpha(), 0);
}

TEST(SvgLoad, UnreadableFilesGetTheFormatsMessage)
{
    struct Case { const char* what; QByteArray bytes; const char* message; };
    // Data that is not an svg document gets "Bad File Format". An svg that is broken, draws
    // nothing or has no usable size gets "Read error!". An encoding the reader does not know is
    // named in the message. The binary case gives its length of 16 because it contains zero bytes,
    // at which a plain literal would end.
    const Case cases[] = {
        {"root is not svg", formattest::readFile(formattest::testdata("svg/made/bad-not-svg-root.svg")),
         "Bad File Format"},
        {"unclosed tag", formattest::readFile(formattest::testdata("svg/made/bad-unclosed-tag.svg")), "Read error!"},
        {"only definitions",
         "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><defs><rect id='r' width='5' "
         "height='5'/></defs></svg>",
         "Read error!"},
        {"empty svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "Read error!"},
        {"zero viewBox and zero width", "<svg viewBox='0 0 0 10' width='0' height='10'><rect width='5' height='5'/></svg>",
         "Read error!"},
        {"binary bytes", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "Bad File Format"},
        {"empty file", QByteArray(), "Bad File Format"},
        {"unknown encoding", "<?xml version='1.0' encoding='KOI8-R'?><svg><rect width='5' height='5'/></svg>",
         "Unsupported encoding: KOI8-R"},
    };
    for (const Case& c : cases) {
        const Load load = loadBytes(c.bytes);
        EXPECT_FALSE(load.ok) << c.what;
        // A refused file must not leave a half-built entry in the list.
        EXPECT_TRUE(load.list.entries.empty()) << c.what;
        EXPECT_EQ(load.error, QString(c.message)) << c.what;
    }
}

TEST(SvgLoad, TheProbeTakesOnlyXmlWhoseRootIsSvg)
{
    struct Case { const char* what; QByteArray bytes; bool taken; };
    // The probe needs only the start of the root element: the second case leaves its svg tag
    // unclosed and is still taken, as is a prefix that was not declared. A root that merely begins
    // with "svg", or an svg element inside another root, is refused. The UTF-16 case is a byte
    // order mark and six characters of two bytes, 14 in all.
    const Case cases[] = {
        {"bare root", "<svg/>", true},
        {"prolog, comment, doctype", "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- drawn by hand -->\n"
         "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n"
         "<?xml-stylesheet href='a.css'?>\n  <svg xmlns='http://www.w3.org/2000/svg'>", true},
        {"prefixed root, undeclared prefix", "<svg:svg xlink:href='#a'/>", true},
        {"utf-16", QByteArray("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14), true},
        {"html root", "<?xml version='1.0'?><html><svg/></html>", false},
        {"root named like svg", "<svgx/>", false},
        {"text before the root", "hello <svg/>", false},
        {"png signature", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"jpeg start", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), false},
        {"empty", QByteArray(), false},
        {"only a prolog", "<?xml version='1.0'?><!-- nothing -->", false},
    };
    formattest::ensureApplication();
    for (const Case& c : cases) {
        // QBuffer needs an array that can be written to, and the case is const, hence the copy.
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        // A new format object for each case, so a message left by an earlier refusal cannot pass
        // for this one's.
        FileFormatSVG format;
        EXPECT_EQ(format.CheckFormat(&buffer), c.taken) << c.what;
        // The message is checked only after a refusal; nothing is asked of it when the file is
        // taken.
        if (!c.taken) {
            EXPECT_EQ(format.GetLastError(), QString("Bad File Format")) << c.what;
        }
    }
}

TEST(SvgLoad, TheEditorsManagerOpensSvgAndLeavesOtherFilesTheirOwnMessages)
{
    const formattest::Loaded svg = formattest::loadThroughManager(formattest::testdata("svg/made/layers-groups.svg"));
    ASSERT_TRUE(svg.ok) << svg.error.toStdString();
    EXPECT_GT(svg.plane.width(), 0);

    // Damaged files of other formats, under their own suffix and under a wrong one.
    QTemporaryDir dir;
    const QByteArray png = formattest::readFile(formattest::testdata("png/pngsuite/basn2c08.png"));
    // Half of the file must still hold the PNG signature, so that it is known for a damaged PNG
    // and not for unknown bytes.
    ASSERT_GT(png.size(), 64);
    // The same cut PNG is tried under its own suffix and under .svg, and the third file is plain
    // text under .svg.
    const std::pair<const char*, QByteArray> damaged[] = {
        {"cut.png", png.left(png.size() / 2)},
        {"cut.svg", png.left(png.size() / 2)},
        {"text.svg", "just some words, no markup"},
    };
    for (const auto& [name, bytes] : damaged) {
        const QString path = dir.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the bytes to disk before the manager opens the path.
        f.close();
        const formattest::Loaded loaded = formattest::loadThroughManager(path);
        EXPECT_FALSE(loaded.ok) << name;
        // The .svg suffix alone must not put the SVG reader's name into the message. The search is
        // case-sensitive and looks for the lower-case word.
        EXPECT_FALSE(loaded.error.contains("svg")) << name << " " << loaded.error.toStdString();
    }
}

TEST(SvgLoad, AFailedFlattenLeavesTheOutputsAlone)
{
    // The preview is asked for as well, so that it too is shown to stay empty after a failure.
    const Flat flat = flatten(formattest::readFile(formattest::testdata("svg/made/bad-not-svg-root.svg")), true);
    EXPECT_FALSE(flat.ok);
    EXPECT_EQ(flat.error, "Bad File Format");
    EXPECT_EQ(flat.plane.width(), 0);
    EXPECT_FALSE(flat.profile);
    // The same object as before the call: a failed load may not put new metadata in the caller's
    // pointer.
    EXPECT_EQ(flat.metadata.get(), flat.metadataBefore);
    EXPECT_TRUE(flat.preview.isNull());
}

TEST(SvgLoad, TheEditorsManagerOpensAndSavesSvgFiles)
{
    formattest::ensureApplication();
    FileFormatManager m;
    FileFormatBase* svg = m.FindFormat("svg", FileFormatManager::ModeLoad, 0, true);
    ASSERT_TRUE(svg);
    EXPECT_STREQ(svg->GetFormatKey(), "svg");
    EXPECT_STREQ(svg->GetFilter(), "Scalable Vector Graphics (*.svg)");
    EXPECT_EQ(svg->GetFormatId(), 9);
    EXPECT_EQ(svg->GetCapabilities(), 0xC7);
    // Loading and saving are served by one format object, so the lookup for either mode gives the
    // same pointer.
    EXPECT_EQ(m.FindFormat("svg", FileFormatManager::ModeSave, 0, true), svg);
    // No choices: no page, the layers kept.
    SaveOptionsPtr options = svg->CreateSaveOptionsPage(2, -1, ISize(10, 10), 0x40, 0, QString());
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->page.isNull());
    EXPECT_TRUE(options->choices & 0x40);

    // Through the manager's save path (a temporary file that replaces the target) and back.
    QTemporaryDir dir;
    const QString source = formattest::testdata("svg/made/layers-groups.svg");
    // Saving takes both forms of the drawing: the layered list and the flattened plane, which is
    // loaded separately.
    DocumentList list;
    ASSERT_TRUE(m.LoadDocument(source, list, nullptr)) << m.GetLastError().toStdString();
    const formattest::Loaded flat = formattest::loadThroughManager(source);
    ASSERT_TRUE(flat.ok);
    const QString target = dir.filePath("saved.svg");
    SaveOptionsPtr save = m.PrepareSaveDocument(target, list, flat.plane, QString());
    ASSERT_TRUE(save);
    // The suffix of the target picks the format.
    EXPECT_STREQ(save->format->GetFormatKey(), "svg");
    ASSERT_TRUE(m.Save(save, nullptr)) << m.GetLastError().toStdString();
    const formattest::Loaded back = formattest::loadThroughManager(target);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    // The round trip is compared by size only; the pixels are not looked at here.
    EXPECT_EQ(back.plane.size(), flat.plane.size());
}

namespace {

// Counts the shape layers at any depth. A group adds what it holds but not itself, and a layer of
// another kind adds 0.
int shapesLayersIn(const LayerGroup& g)
{
    int n = 0;
    for (const Layer::ptr_t& c : g.children())
        n += c->GetLayerType() == Layer::TypeGroup ? shapesLayersIn(static_cast<const LayerGroup&>(*c))
                                                    : c->GetLayerType() == Layer::TypeShapes;
    return n;
}

// A rect used `wide` times in a group, that group used `wide` times in the next, `levels` deep:
// wide^levels rectangles from a file of some kilobytes.
QByteArray referenceTree(int wide, int levels)
{
    // The rect sits in defs, so it is drawn only through the uses that lead to it.
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                     "width='100' height='100'><defs><rect id='u0' width='1' height='1' fill='red'/>";
    for (int level = 1; level <= levels; ++level) {
        // The last level closes defs before it opens its group, which makes that group the only
        // drawn content. With ten wide and three levels, u1 stands for 10 rects, u2 for 100 and u3
        // for 1000.
        svg += (level == levels ? "</defs><g id='u" : "<g id='u") + QByteArray::number(level) + "'>";
        // The x offset runs from 0 to 89 and starts again, so the copies of one group do not all
        // lie on the same spot.
        for (int i = 0; i < wide; ++i)
            svg += "<use xlink:href='#u" + QByteArray::number(level - 1) + "' x='" + QByteArray::number(i % 90) + "'/>";
        svg += "</g>";
    }
    return svg + "</svg>";
}

}  // namespace

// Each reference makes layers of its own, so a small file of references can ask for millions:
// past some hundred thousand made nodes the file is refused instead of filling the memory (the
// 700 x 700 tree asked for 2.8 GB and half a million layers).
TEST(SvgLoad, ReferencesThatMultiplyBeyondReasonAreRefused)
{
    // A count of -1 marks a tree that must be refused. The accepted ones reach 100^2 = 10000
    // rects; the smallest refused one asks for 320^2 = 102400, and the deepest for 2^24, some 16.8
    // million.
    const struct { int wide, levels, rects; } cases[] = {
        {10, 3, 1000}, {100, 2, 10000}, {20, 3, 8000},
        {320, 2, -1}, {700, 2, -1}, {10, 7, -1}, {2, 24, -1},
    };
    for (const auto& c : cases) {
        const QByteArray svg = referenceTree(c.wide, c.levels);
        // Even the widest tree is under 64 KiB, so the refusal has to come from counting what is
        // made and not from the size of the file.
        ASSERT_LT(svg.size(), 64 * 1024);
        const Load load = loadBytes(svg);
        if (c.rects < 0) {
            EXPECT_FALSE(load.ok) << c.wide << "^" << c.levels;
            EXPECT_EQ(load.error, "Read error!") << c.wide << "^" << c.levels;
        } else {
            ASSERT_TRUE(load.ok) << c.wide << "^" << c.levels << " " << load.error.toStdString();
            // An accepted tree must be complete: one layer for each rect, with none dropped on the
            // way to the limit.
            EXPECT_EQ(shapesLayersIn(load.document()->GetRoot()), c.rects) << c.wide << "^" << c.levels;
        }
    }
}

TEST(SvgLoad, TheRootsOpacityGoesToTheTopLayersOnly)
{
    // The root has no layer of its own to carry the opacity, so it is multiplied into each layer
    // directly under it.
    const Load load = loadBytes("<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50' opacity='0.5'>"
                                "<rect width='10' height='10' fill='blue' opacity='0.8'/>"
                                "<g><rect x='20' width='10' height='10' fill='red'/></g></svg>");
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    const LayerGroup& root = load.document()->GetRoot();
    ASSERT_EQ(root.children().size(), 2u);
    // topmost first: the group, then the blue rectangle
    const Layer& top = *root.children()[0];
    const Layer& bottom = *root.children()[1];
    // The group takes the root's 0.5, and the blue rect gets 0.5 * 0.8 = 0.4.
    EXPECT_NEAR(top.GetCombiner()->GetOpacity(), 0.5f, 1e-6);
    EXPECT_NEAR(bottom.GetCombiner()->GetOpacity(), 0.4f, 1e-6);
    ASSERT_EQ(group(top).children().size(), 1u);
    // The rect inside the group stays at 1. Given the 0.5 again, it would show at 0.25.
    EXPECT_NEAR(group(top).children()[0]->GetCombiner()->GetOpacity(), 1.0f, 1e-6);
}

TEST(SvgLoad, HostileGeometryIsLeftUnrenderedNotAllocated)
{
    // One ordinary rect beside two shapes whose planes could not be held in memory: one 2e30 wide,
    // and one whose coordinates are far outside the range of float.
    const Load load = loadBytes("<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'>"
                                "<rect width='10' height='10' fill='blue'/>"
                                "<rect x='-1e30' y='-1e30' width='2e30' height='2e30' fill='red'/>"
                                "<path d='M0 0 L 1e300 1e300 L 0 1e300 Z'/></svg>");
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    // The load succeeds, the page keeps its stated size, and the huge shapes remain as layers, so
    // the count is 3.
    EXPECT_EQ(load.document()->GetSize(), ISize(50, 50));
    EXPECT_EQ(load.document()->GetRoot().children().size(), 3u);
}

// Many groups, half transparent ones among them, of shapes drawn side by side on several
// threads, with paths reused through "use" (drawn one after another) and gradients: the composite
// against rsvg-convert's rendering of the same bytes.
QByteArray manyGroups()
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                     "width='320' height='240'><defs>"
                     "<path id='leaf' d='M0 0 C 20 -30 50 -30 60 0 C 50 30 20 30 0 0 Z'/>"
                     "<linearGradient id='sky' x1='0' y1='0' x2='1' y2='0'>"
                     "<stop offset='0' stop-color='#204080'/><stop offset='1' stop-color='#f0c040'/>"
                     "</linearGradient></defs>"
                     "<rect width='320' height='240' fill='#f4f0e8'/>";
    // The fixed seed makes the drawing repeat from run to run, so a changed error points at the
    // code and not at the data.
    quint32 seed = 99;
    const auto next = [&seed](int range) {
        // The product wraps modulo 2^32, which is well defined for an unsigned type. The lowest
        // eight bits are dropped because they repeat with short periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    for (int g = 0; g < 60; ++g) {
        // Every third group is half transparent, 20 of the 60.
        svg += "<g" + QByteArray(g % 3 == 0 ? " opacity='0.5'" : "") + ">";
        // Eight shapes to a group, each of the four kinds twice: 480 shapes, and 481 with the
        // page. Tests below rely on these counts.
        for (int i = 0; i < 8; ++i) {
            const QByteArray x = QByteArray::number(next(300)), y = QByteArray::number(next(220));
            const QByteArray colour = "rgb(" + QByteArray::number(next(256)) + "," + QByteArray::number(next(256)) +
                                      "," + QByteArray::number(next(256)) + ")";
            switch (i % 4) {
            case 0:
                // The leaf has no fill of its own, so it takes the colour given on the use.
                svg += "<use xlink:href='#leaf' x='" + x + "' y='" + y + "' fill='" + colour + "'/>";
                break;
            case 1:
                svg += "<circle cx='" + x + "' cy='" + y + "' r='" + QByteArray::number(4 + next(20)) + "' fill='" +
                       colour + "' stroke='#203040' stroke-width='2'/>";
                break;
            case 2:
                svg += "<rect x='" + x + "' y='" + y + "' width='40' height='20' fill='url(#sky)'/>";
                break;
            default:
                // A right triangle, 30 wide and 25 high, with its own transparency inside a group
                // that may be half transparent as well.
                svg += "<polygon points='" + x + "," + y + " " + QByteArray::number(x.toInt() + 30) + "," + y + " " + x +
                       "," + QByteArray::number(y.toInt() + 25) + "' fill='" + colour + "' fill-opacity='0.7'/>";
                break;
            }
        }
        svg += "</g>";
    }
    return svg + "</svg>";
}

// Mean absolute difference in 1/255 of our composite from rsvg-convert's rendering of the same
// bytes, over premultiplied RGBA; negative when the tool could not draw them.
double errorFromRsvgConvert(const QByteArray& svg, const DataStorage::PixelPlane& plane)
{
    // The same bytes go to the tool through standard input, and the PNG comes back on standard
    // output.
    const formattest::ToolRun render = formattest::runTool("rsvg-convert", {"-f", "png"}, svg);
    if (!render.ran || render.exitCode != 0)
        return -1;
    const QImage drawn = QImage::fromData(render.out, "PNG");
    // A picture of another size cannot be compared pixel by pixel. It counts as a failure, as does
    // output that does not decode, whose size is empty.
    if (drawn.size() != QSize(plane.width(), plane.height()))
        return -1;
    const QByteArray rgba = formattest::rgbaBytes(plane);
    QImage ours(plane.width(), plane.height(), QImage::Format_RGBA8888);
    // Copied row by row through scanLine, so the image's own row length need not match the packed
    // bytes.
    for (int y = 0; y < ours.height(); ++y)
        std::memcpy(ours.scanLine(y), rgba.constData() + y * ours.width() * 4, size_t(ours.width()) * 4);
    // Premultiplying takes out the colour of fully transparent pixels, which nobody sees and in
    // which the two renderers may differ.
    const QByteArray a = formattest::premultipliedRgba(ours), b = formattest::premultipliedRgba(drawn);
    double sum = 0;
    // The casts through quint8 matter because char may be signed: 0xFF would otherwise read as -1
    // and lie one step from 0.
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    // The mean runs over all four channels of all pixels, so a small area weighs little: one pixel
    // in a hundred wrong by 100 in each channel gives 1.0. Set the bars with that in mind.
    return sum / a.size();
}

// A w x h drawing of `content` over a white page.
QByteArray onWhitePage(int w, int h, const QByteArray& content)
{
    // The white rect makes each pixel opaque and adds one shape layer of its own, which tests that
    // count layers must include.
    const QByteArray width = QByteArray::number(w), height = QByteArray::number(h);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + width + "' height='" + height + "'><rect width='" +
           width + "' height='" + height + "' fill='white'/>" + content + "</svg>";
}

// Our composite of a file within `bar` (mean error in 1/255) of rsvg-convert's drawing of it.
void expectDrawnAsRsvgConvertDraws(const QByteArray& svg, double bar, const char* what)
{
    // A failed assertion returns from this helper only; the calling test goes on with its next
    // case.
    ASSERT_TRUE(formattest::haveTool("rsvg-convert"));
    const Flat flat = flatten(svg, false);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString() << " " << what;
    const double e = errorFromRsvgConvert(svg, flat.plane);
    // Needed beside the upper bar: the -1 of a failed rendering would otherwise pass as a very
    // small error.
    EXPECT_GE(e, 0) << what;
    EXPECT_LE(e, bar) << what;
}

// A photo placed at its own size, larger than the page, the page showing a part of it (a
// crop, as drawing programs leave it): it may take as many pixels as it has, even turned. Only
// a picture blown up far beyond the page and its own size is left out.
TEST(SvgLoad, APictureLargerThanThePageIsKeptAsRsvgConvertDrawsIt)
{
    // The left half is red and the right half blue above green. The three colours meet at (2100,
    // 2050), so a shift or a wrong crop changes what the page shows.
    QImage photo(4200, 4100, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 20));
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 2100; x < photo.width(); ++x)
            photo.setPixel(x, y, y < 2050 ? qRgb(30, 60, 220) : qRgb(20, 180, 60));
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&pngBuffer, "PNG"));
    const QByteArray href = "data:image/png;base64," + png.toBase64();
    // At (-2080, -2030) the meeting point of the colours lands at (20, 20), the middle of the
    // page, and the second case turns the photo about it. At (-4150, -4050) only the green corner,
    // with 50 pixels left each way, covers the page. The last case enlarges the photo a thousand
    // times.
    const struct { const char* placement; bool kept; } cases[] = {
        {"x='-2080' y='-2030'", true},
        {"x='-2080' y='-2030' transform='rotate(30 20 20)'", true},
        {"x='-4150' y='-4050'", true},
        {"width='4200000' height='4100000' x='-2100000' y='-2050000'", false},
    };
    for (const auto& c : cases) {
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='40' height='40'><rect width='40' height='40' fill='white'/><image " +
                               QByteArray(c.placement) + " xlink:href='" + href + "'/></svg>";
        const Load load = loadBytes(svg);
        ASSERT_TRUE(load.ok) << load.error.toStdString();
        // The page rect is one layer; a kept picture makes it two. The picture that was left out
        // does not fail the load, and its drawing is not compared.
        EXPECT_EQ(load.document()->GetRoot().children().size(), c.kept ? 2u : 1u) << c.placement;
        if (c.kept)
            expectDrawnAsRsvgConvertDraws(svg, 3.0, c.placement);
    }
}

// Lines that cross the page from far off cost a thin band of tiles and are drawn; the guard
// against hostile geometry leaves out only what would need planes far beyond the page.
TEST(SvgLoad, LongLinesAcrossThePageAreDrawnAsRsvgConvertDrawsThem)
{
    // The box of the first line is 60000 units long but only a few high, and the line crosses the
    // page's left edge at y = 26, halfway between 25 and 27. The second does the same downwards
    // over 80000 units, and the third is 200000 long with round caps.
    const char* lines[] = {
        "<path d='M-30000 25 L30000 27' stroke='#d02010' stroke-width='5'/>",
        "<path d='M30 -40000 V 40000' stroke='#1030c0' stroke-width='3'/>",
        "<line x1='-100000' y1='40' x2='100000' y2='44' stroke='#20a040' stroke-width='4' stroke-linecap='round'/>",
    };
    for (const char* line : lines)
        expectDrawnAsRsvgConvertDraws(onWhitePage(50, 50, line), 1.0, line);
}

// A link holds shapes as a group does, and every renderer draws them.
TEST(SvgLoad, ALinkIsAGroupOfWhatItHolds)
{
    // The first link has an id and a plain href; the second has neither an id nor a target in the
    // file, carries an opacity and sits inside a group.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='60' height='60'><rect width='60' height='60' fill='white'/>"
                           "<a id='link' href='https://example.com/'><rect x='5' y='5' width='20' height='20' "
                           "fill='#c02030'/><circle cx='40' cy='15' r='10' fill='#2040c0'/></a>"
                           "<g><a xlink:href='#x' opacity='0.5'><rect x='10' y='35' width='40' height='20' "
                           "fill='#208040'/></a></g></svg>";
    const Load load = loadBytes(svg);
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    using L = std::vector<std::pair<int, QString>>;
    const LayerGroup& root = load.document()->GetRoot();
    // From the top down: the unnamed group around the second link, the first link under its id,
    // and the page.
    EXPECT_EQ(childList(root), (L{{Layer::TypeGroup, ""}, {Layer::TypeGroup, "link"}, {Layer::TypeShapes, ""}}));
    ASSERT_EQ(root.children().size(), 3u);
    EXPECT_EQ(group(*root.children()[1]).children().size(), 2u);
    expectDrawnAsRsvgConvertDraws(svg, 1.0, "links");
}

// Icon sprites: a symbol drawn where a use places it, its viewBox fitted into the use's size
// (uniformly, centred); a symbol by itself draws nothing.
TEST(SvgLoad, SymbolsAreDrawnWhereUsesPlaceThemAsRsvgConvertDrawsThem)
{
    // The icon is 24 units square. In 48 x 48 it is scaled by 2. In 60 x 30 the smaller ratio, 30
    // / 24 = 1.25, makes it 30 wide with 15 left free at each side; in 30 x 56 the same ratio
    // leaves 13 above and below. The symbol without a viewBox keeps its size, and the offset one
    // has its origin (5, 5) moved to the use's corner and is scaled by 4.
    const char* uses[] = {
        "<use xlink:href='#icon' x='10' y='10' width='48' height='48'/>",
        "<use href='#icon' x='70' y='10' width='60' height='30'/>",
        "<use href='#icon' x='10' y='60' width='30' height='56'/>",
        "<use href='#plain' x='150' y='80'/>",
        "<use href='#offset' x='60' y='60' width='40' height='40' transform='rotate(10 80 80)'/>",
        "<g transform='scale(0.5)'><use href='#icon' x='200' y='100' width='96' height='96'/></g>",
        "",
    };
    // The symbols stand in each file, the last one outside defs, so the empty use at the end shows
    // that they draw nothing by themselves.
    for (const char* use : uses) {
        const QByteArray svg =
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='200' "
            "height='120'><rect width='200' height='120' fill='white'/><defs><symbol id='icon' viewBox='0 0 24 24'>"
            "<path d='M2 2h20v20H2z' fill='#c03020'/><circle cx='12' cy='12' r='6' fill='#2050c0'/></symbol>"
            "<symbol id='plain'><rect width='10' height='10' fill='#208040'/></symbol></defs>"
            "<symbol id='offset' viewBox='5 5 10 10'><rect x='5' y='5' width='10' height='10' fill='#e09020'/>"
            "</symbol>" + QByteArray(use) + "</svg>";
        expectDrawnAsRsvgConvertDraws(svg, 0.5, use);
    }
}

// currentColor paints with the nearest "color" (attribute, style or rule), black without one:
// chart exports draw their axes, ticks and labels so.
TEST(SvgLoad, CurrentColorPaintsAsRsvgConvertDrawsIt)
{
    // The second case has a colour on the group and a nearer one on the rect. In the third the
    // keyword itself is inherited, and one of the two rects sets its own colour. The line has no
    // colour above it and must come out black. The last two bring the colour in through a rule and
    // through a style.
    const char* parts[] = {
        "<g color='#c03020'><rect x='5' y='5' width='30' height='30' fill='currentColor'/></g>",
        "<g color='#c03020'><rect x='45' y='5' width='30' height='30' fill='none' stroke='currentColor' "
        "stroke-width='4' color='#2040c0'/></g>",
        "<g fill='currentColor' color='#e09020'><rect x='85' y='5' width='30' height='30'/>"
        "<rect x='125' y='5' width='30' height='30' color='#8020a0'/></g>",
        "<line x1='5' y1='50' x2='195' y2='50' stroke='currentColor' stroke-width='3'/>",
        "<style>.c{color:#208040}</style><g class='c'><path d='M5 60 h40 v30 h-40z' fill='currentColor'/>"
        "<text x='60' y='80' fill='currentColor' font-family='DejaVu Sans' font-size='12'>axis 0</text></g>",
        "<rect x='120' y='60' width='30' height='30' style='color: #2040c0; fill: currentColor'/>",
    };
    for (const char* part : parts)
        expectDrawnAsRsvgConvertDraws(onWhitePage(200, 100, part), 0.5, part);
}

// Paint attributes with spaces around the colour or inside url(): the shapes keep their paint
// (gradients within the 2/255 that the conformance suite allows).
TEST(SvgLoad, PaintsWithSpacesAroundThemAsRsvgConvertDrawsThem)
{
    // The stop colours carry blanks as well, one in front and one behind. The gradient is put into
    // each file, also where the shape does not refer to it.
    const QByteArray gradient = "<linearGradient id='g'><stop offset='0' stop-color=' #c03020'/>"
                                "<stop offset='1' stop-color='blue '/></linearGradient>";
    // Blanks in front, behind and on both sides of a name, and both outside and inside the
    // brackets of url().
    const char* parts[] = {
        "<rect x='5' y='5' width='40' height='40' fill=' red'/>",
        "<rect x='5' y='5' width='40' height='40' fill='green '/>",
        "<rect x='5' y='5' width='40' height='40' fill='white' stroke=' navy ' stroke-width='6'/>",
        "<rect x='5' y='5' width='40' height='40' fill='url(#g) '/>",
        "<rect x='5' y='5' width='40' height='40' fill=' url( #g )'/>",
    };
    for (const char* part : parts)
        expectDrawnAsRsvgConvertDraws(onWhitePage(50, 50, gradient + part), 2.0, part);
}

// Keyword attributes with spaces around the word mean the word.
TEST(SvgLoad, KeywordsWithSpacesAroundThemAsRsvgConvertDrawsThem)
{
    // A word that was not recognised would show: the first case would leave a red square on a page
    // that must stay white, the second would fill its inner square, and the third would have sharp
    // corners.
    const char* parts[] = {
        "<rect x='5' y='5' width='40' height='40' fill='red' display=' none'/>",
        "<path d='M5 5h40v40h-40z M15 15h20v20h-20z' fill='red' fill-rule=' evenodd'/>",
        "<rect x='10' y='10' width='30' height='30' fill='none' stroke='red' stroke-width='10' "
        "stroke-linejoin='round '/>",
    };
    for (const char* part : parts)
        expectDrawnAsRsvgConvertDraws(onWhitePage(50, 50, part), 0.5, part);
}

// visibility hides the layers of the elements it reaches (a child may show itself again);
// the hidden layers stay in the document, to be shown.
TEST(SvgLoad, VisibilityHidesTheLayersOfWhatItReachesAsRsvgConvertDrawsIt)
{
    // The counts leave out the white page. In the fourth case the group is hidden and one of its
    // rects shows itself again, so hiding must act on the shapes: a hidden group layer would take
    // that rect with it. In the fifth, "inherit" passes the hiding on through a second group.
    const struct { const char* content; int visibleShapes; } cases[] = {
        {"<rect width='20' height='20' fill='#c03020' visibility='hidden'/>", 0},
        {"<rect width='20' height='20' fill='#c03020' style='visibility:collapse'/>", 0},
        {"<style>.v{visibility:hidden}</style><rect class='v' width='20' height='20' fill='#c03020'/>", 0},
        {"<g visibility='hidden'><rect width='20' height='20' fill='#c03020'/>"
         "<rect x='30' width='20' height='20' fill='#2040c0' visibility='visible'/></g>", 1},
        {"<g visibility='hidden'><g visibility='inherit'><circle cx='10' cy='30' r='8' fill='#c03020'/></g></g>", 0},
        {"<rect width='20' height='20' fill='#208040' visibility='visible'/>", 1},
    };
    for (const auto& c : cases) {
        const QByteArray svg = onWhitePage(60, 60, c.content);
        const Load load = loadBytes(svg);
        ASSERT_TRUE(load.ok) << load.error.toStdString();
        // Walks the tree with a stack of its own instead of recursion. The order of the visit does
        // not matter, as the shapes are only counted.
        std::vector<const Layer*> shapes;
        std::vector<const LayerGroup*> pending{&load.document()->GetRoot()};
        while (!pending.empty()) {
            const LayerGroup* g = pending.back();
            pending.pop_back();
            for (const Layer::ptr_t& child : g->children()) {
                if (child->GetLayerType() == Layer::TypeGroup)
                    pending.push_back(static_cast<const LayerGroup*>(child.get()));
                else if (child->GetLayerType() == Layer::TypeShapes)
                    shapes.push_back(child.get());
            }
        }
        // the white page is one of the shapes
        EXPECT_EQ(std::count_if(shapes.begin(), shapes.end(), [](const Layer* l) { return l->IsVisible(); }),
                  c.visibleShapes + 1)
            << c.content;
        // The flags alone do not prove what is drawn, so the composite is compared too.
        expectDrawnAsRsvgConvertDraws(svg, 0.5, c.content);
    }
}

TEST(SvgLoad, ManyGroupsOfShapesCompositeAsRsvgConvertDrawsThem)
{
    // One set of bytes serves the flattened image, the layer tree and rsvg-convert, so the three
    // results belong together.
    const QByteArray svg = manyGroups();
    const Flat flat = flatten(svg, false);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString();
    ASSERT_EQ(flat.plane.width(), 320);
    ASSERT_EQ(flat.plane.height(), 240);
    const Load load = loadBytes(svg);
    ASSERT_TRUE(load.ok);
    // The 60 groups and the page rect.
    EXPECT_EQ(load.document()->GetRoot().children().size(), 61u);

    ASSERT_TRUE(formattest::haveTool("rsvg-convert"));
    const double error = errorFromRsvgConvert(svg, flat.plane);
    // Printed on success too, so that a slow drift towards the bar can be seen.
    std::printf("many groups: %.3f/255 from rsvg-convert\n", error);
    EXPECT_GE(error, 0);
    EXPECT_LE(error, 2.0);
}

// Pictures of grey or 16-bit samples (written by Qt) embedded in an SVG file: each becomes an
// RGB layer of the 8-bit document that looks as rsvg-convert draws the file.
TEST(SvgLoad, GreyAndSixteenBitPicturesLoadAsRsvgConvertDrawsThem)
{
    ASSERT_TRUE(formattest::haveTool("rsvg-convert"));
    QImage rgb(32, 24, QImage::Format_RGB888);
    // Smooth ramps that stay within a byte: the largest values are 31 * 8 = 248, 23 * 10 = 230 and
    // 54 * 4 = 216. A wrong conversion of the samples then shifts whole areas.
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            rgb.setPixelColor(x, y, QColor(x * 8, y * 10, (x + y) * 4));
    const struct
    {
        const char* what;
        QImage::Format format;
        const char* type;
    } cases[] = {
        {"grey 8-bit PNG", QImage::Format_Grayscale8, "png"}, {"grey 16-bit PNG", QImage::Format_Grayscale16, "png"},
        {"grey JPEG", QImage::Format_Grayscale8, "jpeg"},     {"RGB 16-bit PNG", QImage::Format_RGBX64, "png"},
        {"RGB 8-bit PNG", QImage::Format_RGB888, "png"},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to any failure below, which would otherwise not tell which
        // picture it was.
        SCOPED_TRACE(c.what);
        QByteArray picture;
        QBuffer out(&picture);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Qt makes the grey or 16-bit samples from the one RGB picture. The quality of 100 keeps
        // the JPEG's loss small.
        ASSERT_TRUE(rgb.convertToFormat(c.format).save(&out, c.type, 100));
        // The picture is placed at its own size of 32 x 24, so no scaling blurs the comparison.
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='32' height='24'><image width='32' height='24' xlink:href='data:image/" +
                               QByteArray(c.type) + ";base64," + picture.toBase64() + "'/></svg>";
        const Flat flat = flatten(svg, false);
        ASSERT_TRUE(flat.ok) << flat.error.toStdString();
        const double error = errorFromRsvgConvert(svg, flat.plane);
        EXPECT_GE(error, 0);
        EXPECT_LE(error, 0.5);
    }
}

// The subpaths of one element fill together under its fill rule: an inner outline cuts a hole
// under even-odd, and under non-zero when it runs the other way round.
TEST(SvgLoad, SubpathsOfOneElementFillUnderItsFillRule)
{
    struct Case
    {
        const char* shape;
        bool hole;
    };
    // In the second path the inner square runs against the outer one, so the windings cancel to 1
    // - 1 = 0 and a hole is left. In the third both run the same way, which gives 2, and non-zero
    // fills it. The last has circles of radius 40 and 20 made of arcs, with a stroke.
    const Case cases[] = {
        {"<path d='M10 10h80v80h-80zM30 30h40v40h-40z' fill-rule='evenodd'/>", true},
        {"<path d='M10 10h80v80h-80zM30 30v40h40v-40z'/>", true},
        {"<path d='M10 10h80v80h-80zM30 30h40v40h-40z'/>", false},
        {"<path d='M90 50A40 40 0 1 1 10 50A40 40 0 1 1 90 50ZM70 50A20 20 0 1 1 30 50A20 20 0 1 1 70 50Z' "
         "fill-rule='evenodd' stroke='navy' stroke-width='3'/>", true},
    };
    ASSERT_TRUE(formattest::haveTool("rsvg-convert"));
    for (const Case& c : cases) {
        // The fill stands on the group, so the shape also has to inherit it.
        const QByteArray svg = QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                                          "<rect width='100' height='100' fill='white'/><g fill='#c03020'>") +
                               c.shape + "</g></svg>";
        const Flat flat = flatten(svg, false);
        ASSERT_TRUE(flat.ok) << c.shape;
        const QByteArray rgba = formattest::rgbaBytes(flat.plane);
        // The byte offset of the pixel (50, 50), which lies inside the inner outline in each case.
        const int centre = (50 * 100 + 50) * 4;
        // Green tells the two apart: it is 0x30 in the fill and 255 in the page.
        EXPECT_EQ(quint8(rgba[centre + 1]), c.hole ? 255 : 0x30) << c.shape;  // white in a hole
        const double error = errorFromRsvgConvert(svg, flat.plane);
        EXPECT_GE(error, 0) << c.shape;
        EXPECT_LE(error, 1.0) << c.shape;
    }
}

}  // namespace

namespace {

// Adds the shape layers of the whole tree to out, depth first. The pointers are not owned, so the
// document must outlive the list.
void collectShapes(const LayerGroup& g, std::vector<const ShapesLayer*>& out)
{
    for (const Layer::ptr_t& c : g.children()) {
        if (const auto* group = qobject_cast<const LayerGroup*>(c.get()))
            collectShapes(*group, out);
        else if (const auto* shapes = qobject_cast<const ShapesLayer*>(c.get()))
            out.push_back(shapes);
    }
}

// The shapes of a drawing hold only their vector data after the load and through a composite;
// the composite is the one of the same shapes rendered at once, and (flattened) what
// rsvg-convert draws.
TEST(SvgLoad, ShapesWaitForTheirPixelsAndCompositeAsWhenRenderedAtOnce)
{
    QByteArray svg = manyGroups();
    svg.replace("fill='url(#sky)'", "fill='#3070a0'");  // a gradient's dither draws random numbers
    const Load load = loadBytes(svg);
    // The load object has to stay alive to the end, as the collected pointers lead into its
    // document.
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    const DocumentData& d = *load.document();
    std::vector<const ShapesLayer*> shapes;
    collectShapes(d.GetRoot(), shapes);
    // 60 groups of 8 shapes and the page.
    ASSERT_EQ(shapes.size(), 481u);
    // Counts the shapes that still have no rendered pixels of their own.
    const auto deferred = [&shapes] {
        return size_t(std::count_if(shapes.begin(), shapes.end(), [](const ShapesLayer* s) { return s->PixelsDeferred(nullptr); }));
    };
    // The load by itself renders none of them.
    EXPECT_EQ(deferred(), shapes.size());

    DataStorage::PixelPlane lazy;
    ASSERT_TRUE(Document::Detail::CompositeDocument(d, lazy, nullptr));
    // Compositing must not leave pixels behind in the layers: they are all still deferred
    // afterwards.
    EXPECT_EQ(deferred(), shapes.size());
    // Asking a layer for its plane makes it render and keep the pixels, so after this loop none is
    // deferred.
    for (const ShapesLayer* s : shapes)
        s->GetPixelPlane();
    EXPECT_EQ(deferred(), 0u);
    DataStorage::PixelPlane eager;
    // The same document again, now composited from the stored planes.
    ASSERT_TRUE(Document::Detail::CompositeDocument(d, eager, nullptr));
    // The two must agree byte for byte, with no tolerance. Comparing inside EXPECT_TRUE keeps a
    // failure from printing two arrays of 320 * 240 * 4 = 307200 bytes.
    EXPECT_TRUE(formattest::rgbaBytes(lazy) == formattest::rgbaBytes(eager));

    // Loads the bytes afresh through the flattening path, which the comparison above does not
    // touch.
    const Flat flat = flatten(svg, false);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString();
    ASSERT_TRUE(formattest::haveTool("rsvg-convert"));
    const double error = errorFromRsvgConvert(svg, flat.plane);
    EXPECT_GE(error, 0);
    EXPECT_LE(error, 2.0);
}

}  // namespace
