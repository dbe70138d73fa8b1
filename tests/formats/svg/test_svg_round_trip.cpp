// SVG files loaded, saved and loaded again: xmllint accepts every written file, the layer tree
// (kinds, names, order, visibility, bounds) and the composite come back, and rsvg-convert (an
// independent renderer) draws the written file as we composite the original.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/TextLayer.h"
#include "storage/PlaneTransfer.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/svg/FileFormatSVG.h"
#include "formats/svg/FileSaveOptionsSVG.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

// Initialised before main runs, so the environment is in place before the first test starts.
static auto* env = formattest::Environment::Install();

namespace {

// Takes the bytes by value because QBuffer needs a byte array it can point to for the length of
// the call. Gives the first document of the list, or null when loading fails, which callers must
// check before using it.
DocumentData::ptr_t load(QByteArray bytes, QString* error = nullptr)
{
    formattest::ensureApplication();
    QBuffer buffer(&bytes);
    FileFormatSVG format;
    DocumentList list;
    const bool ok = format.LoadData(&buffer, list, nullptr);
    // Written on success as well as on failure, so one string can serve several loads in a row.
    if (error)
        *error = format.GetLastError();
    return ok ? list.entries.front().document : nullptr;
}

// Reads the file through LoadPlane instead of the document list, which gives the flattened
// picture. A failure is only recorded, since a fatal assertion cannot be used in a function that
// returns a value; the plane is then returned as it stands.
DataStorage::PixelPlane composite(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    FileFormatSVG format;
    DataStorage::PixelPlane plane;
    DataStorage::ProfilePtr profile;
    MetaData::ptr_t metadata;
    EXPECT_TRUE(format.LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr)) << format.GetLastError().toStdString();
    return plane;
}

// Follows the order the save calls depend on: the features fill the two masks, the options are
// created from them, then the document is attached and converted, and the device is set last
// before Save.
QByteArray save(const DocumentData::ptr_t& document, const DataStorage::PixelPlane& flat)
{
    DocumentList list;
    list.entries.push_back({document, QString()});
    FileFormatSVG format;
    int used = 0, lost = 0;
    format.GetDocumentFeatures(list, flat, &used, &lost);
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, flat.size(), used, lost, QString());
    format.SetSaveDocument(options, list, flat);
    format.ConvertForSave(options);
    // The options only point to this buffer, so it has to live until Save has returned.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    options->device = &out;
    EXPECT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();
    return out.data();
}

// Premultiplied RGBA bytes, so that the colour of transparent pixels does not count.
QByteArray premultiplied(QByteArray rgba)
{
    // Adding 127 before dividing rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100, and
    // at alpha 0 each colour becomes 0. Opaque pixels stay as they are.
    for (int i = 0; i + 3 < rgba.size(); i += 4) {
        // The cast to quint8 matters because char may be signed, and 200 would then be read as
        // -56.
        const int a = quint8(rgba[i + 3]);
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = char((quint8(rgba[i + c]) * a + 127) / 255);
    }
    return rgba;
}

QByteArray rgbaOf(const QImage& image)
{
    // This format has the bytes in the order R, G, B, A on every machine and does not have alpha
    // multiplied in, which is what premultiplied() expects.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    // Rows are copied one at a time with exactly four bytes a pixel, so padding at the end of a
    // scan line cannot get into the result.
    for (int y = 0; y < rgba.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    return out;
}

// Mean absolute difference of two RGBA byte images, in units of 1/255.
double meanError(const QByteArray& a, const QByteArray& b)
{
    // Sizes that differ, or no data at all, give a value far above each bar used here, so they
    // fail instead of passing as a perfect match. This also keeps the division below away from
    // zero.
    if (a.size() != b.size() || a.isEmpty())
        return 1e9;
    double sum = 0;
    // Alpha counts like a colour: one channel that is off by 4 in each pixel gives a mean of 1.0.
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    return sum / a.size();
}

// What is compared of one layer. The tree is flattened into a list of these, so two trees can be
// checked by index.
struct Item
{
    int type;
    QString name;
    bool visible;
    IRect bounds;  // document pixels
    // 0 for children of the root. Without it a layer that moved out of its group could leave the
    // flat list unchanged.
    int depth;
};

// Appends a group before its children, so the list keeps the order of the tree from the top down.
void collect(const LayerGroup& group, int depth, std::vector<Item>& out)
{
    for (const Layer::ptr_t& child : group.children()) {
        const IRect b = child->GetBounds();
        // The bounds do not include the layer's pixel offset. Adding it to all four edges moves
        // them into document pixels without changing the size.
        const IPoint o = child->GetPixelOffset();
        out.push_back({child->GetLayerType(), child->GetName(), child->IsVisible(),
                       IRect(b.left + o.x, b.top + o.y, b.right + o.x, b.bottom + o.y), depth});
        if (child->GetLayerType() == Layer::TypeGroup)
            collect(static_cast<const LayerGroup&>(*child), depth + 1, out);
    }
}

std::vector<Item> tree(const DocumentData& d)
{
    std::vector<Item> out;
    collect(d.GetRoot(), 0, out);
    return out;
}

}  // namespace

// One row of the parameterised test: a file under svg/made/ and how far the other renderer may
// differ on it.
struct RoundTripCase
{
    const char* file;
    // rsvg-convert against our composite, mean error in 1/255: glyphs are rasterised by another
    // engine (same fonts, same places), so text files get a wider bar than shapes and pictures.
    double rsvgBar;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase. Failures then show the file name instead of the bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.file;
}

// Holds no state; it is there to give TEST_P its parameter type.
class SvgRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(SvgRoundTrip, KeepsLayersAndPixelsAndIsValidSvg)
{
    const QByteArray original = formattest::readFile(formattest::testdata(QStringLiteral("svg/made/") + GetParam().file));
    QString error;
    const DocumentData::ptr_t first = load(original, &error);
    ASSERT_TRUE(first) << error.toStdString();
    // Serves twice: it is passed to the save as the flat picture, and it is the reference for both
    // pixel comparisons below.
    const DataStorage::PixelPlane flat = composite(original);
    const QByteArray written = save(first, flat);
    ASSERT_FALSE(written.isEmpty());

    // The directory and what is in it are deleted when this goes out of scope, also when an
    // assertion leaves the test early.
    QTemporaryDir dir;
    const QString path = dir.filePath("out.svg");
    {
        // The file is closed at the end of this block, which flushes the bytes before xmllint
        // opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(written);
    }
    ASSERT_TRUE(formattest::haveTool("xmllint"));
    // With --noout the tool prints no copy of the document, and exit code 0 means that it parsed.
    // Whether it ran is checked too, so a tool that failed to start does not pass.
    const formattest::ToolRun lint = formattest::runTool("xmllint", {"--noout", path});
    EXPECT_TRUE(lint.ran && lint.exitCode == 0) << lint.err.constData() << written.constData();

    const DocumentData::ptr_t second = load(written, &error);
    ASSERT_TRUE(second) << error.toStdString() << written.constData();
    EXPECT_EQ(second->GetSize(), first->GetSize());
    const std::vector<Item> a = tree(*first), b = tree(*second);
    // Has to be fatal, because the loop indexes both lists by the length of the first.
    ASSERT_EQ(a.size(), b.size()) << written.constData();
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].type, b[i].type) << i;
        EXPECT_EQ(a[i].name, b[i].name) << i;
        EXPECT_EQ(a[i].visible, b[i].visible) << i;
        EXPECT_EQ(a[i].depth, b[i].depth) << i;
        // Groups are compared without their bounds. Other layers may shift by one pixel at each
        // edge, so a left edge of 10 may come back as 9 or 11.
        if (a[i].type != Layer::TypeGroup) {
            EXPECT_LE(std::abs(a[i].bounds.left - b[i].bounds.left), 1) << a[i].name.toStdString();
            EXPECT_LE(std::abs(a[i].bounds.top - b[i].bounds.top), 1) << a[i].name.toStdString();
            EXPECT_LE(std::abs(a[i].bounds.right - b[i].bounds.right), 1) << a[i].name.toStdString();
            EXPECT_LE(std::abs(a[i].bounds.bottom - b[i].bounds.bottom), 1) << a[i].name.toStdString();
        }
    }
    const QByteArray ours = premultiplied(formattest::rgbaBytes(flat));
    const DataStorage::PixelPlane again = composite(written);
    // Our own reader has to reproduce the picture within 1/255 on average for each file; the wider
    // bar for text applies only to the other renderer.
    const double back = meanError(ours, premultiplied(formattest::rgbaBytes(again)));
    EXPECT_LE(back, 1.0) << GetParam().file;

    ASSERT_TRUE(formattest::haveTool("rsvg-convert"));
    const QString png = dir.filePath("rsvg.png");
    const formattest::ToolRun render = formattest::runTool("rsvg-convert", {"-o", png, path});
    // Fatal, since otherwise the next line would try to read a picture that was never drawn.
    ASSERT_TRUE(render.ran && render.exitCode == 0) << render.err.constData();
    const QImage drawn(png);
    // Checked on its own so that a wrong size is reported as such, and not as the huge error
    // meanError gives for it.
    ASSERT_EQ(drawn.size(), QSize(flat.width(), flat.height()));
    const double e = meanError(ours, premultiplied(rgbaOf(drawn)));
    // Printed on success as well, so that a slow drift below the bar can be seen.
    std::printf("%s: reloaded %.3f/255, rsvg-convert %.3f/255\n", GetParam().file, back, e);
    EXPECT_LE(e, GetParam().rsvgBar) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(MadeFiles, SvgRoundTrip,
                         ::testing::Values(RoundTripCase{"layers-groups.svg", 1.0},
                                           RoundTripCase{"paths-gradients.svg", 1.0},
                                           RoundTripCase{"embedded-images.svg", 1.0},
                                           RoundTripCase{"styles-text.svg", 5.0}));

namespace {

// Searches depth first in child order. An empty answer from a group means that the search goes on
// with its next sibling, while the first text layer that has a document ends it, even if its text
// is empty.
QString firstText(const LayerGroup& group)
{
    for (const Layer::ptr_t& child : group.children()) {
        if (child->GetLayerType() == Layer::TypeGroup) {
            const QString t = firstText(static_cast<const LayerGroup&>(*child));
            if (!t.isEmpty())
                return t;
        } else if (child->GetLayerType() == Layer::TypeText) {
            const auto& data = static_cast<const TextLayer&>(*child).GetData();
            if (data && data->document)
                return data->document->toPlainText();
        }
    }
    return {};
}

}  // namespace

// A frame and a ring keep their holes through a save: the saved file is valid XML and
// rsvg-convert draws it as we drew the original.
TEST(SvgSave, ShapesWithHolesKeepThemWhenSaved)
{
    // Two ways to get a hole. In the first path both squares run the same way, so only the
    // even-odd rule leaves the middle open. In the second the inner square runs the other way,
    // which makes the hole under the default nonzero rule.
    for (const char* shape : {"<path d='M10 10h80v80h-80zM30 30h40v40h-40z' fill-rule='evenodd'/>",
                              "<path d='M10 10h80v80h-80zM30 30v40h40v-40z' stroke='navy' stroke-width='2'/>"}) {
        const QByteArray original = QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                                               "<rect width='100' height='100' fill='white'/><g fill='#c03020'>") +
                                    shape + "</g></svg>";
        QString error;
        const DocumentData::ptr_t doc = load(original, &error);
        ASSERT_TRUE(doc) << error.toStdString();
        const DataStorage::PixelPlane ours = composite(original);
        const QByteArray written = save(doc, ours);
        ASSERT_TRUE(formattest::haveTool("xmllint") && formattest::haveTool("rsvg-convert"));
        // The dash makes xmllint read the bytes from standard input, so no temporary file is
        // needed here.
        const formattest::ToolRun lint = formattest::runTool("xmllint", {"--noout", "-"}, written);
        EXPECT_TRUE(lint.ran && lint.exitCode == 0) << lint.err.constData();
        // Without an output file the PNG arrives on standard output, from which it is decoded
        // below.
        const formattest::ToolRun render = formattest::runTool("rsvg-convert", {"-f", "png"}, written);
        ASSERT_TRUE(render.ran && render.exitCode == 0) << render.err.constData();
        const QByteArray drawn = premultiplied(rgbaOf(QImage::fromData(render.out, "PNG")));
        // Pixel (50,50) is the middle of the hole, which spans 30 to 70, and the 1 picks green.
        // The shape's own green is only 0x20, or 32, so a filled hole cannot be taken for the
        // white behind it.
        EXPECT_EQ(quint8(drawn[(50 * 100 + 50) * 4 + 1]), 255) << written.constData();  // white in the hole
        EXPECT_LE(meanError(premultiplied(formattest::rgbaBytes(ours)), drawn), 1.0) << written.constData();
    }
}

// Markup characters in text are written as entities; reading them back must give the characters,
// not the entity text (which a second save would escape again).
TEST(SvgSave, MarkupCharactersInTextSurviveTwoRoundTrips)
{
    // Covers named entities as well as a hexadecimal and a decimal reference: 0x41 is A and 66 is
    // B.
    const QByteArray original =
        "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='60'>"
        "<text x='10' y='40' font-size='20'>a &amp; b &lt; c &#x41;&#66;</text></svg>";
    const QString expected = QStringLiteral("a & b < c AB");
    QString error;
    DocumentData::ptr_t doc = load(original, &error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_EQ(firstText(doc->GetRoot()), expected);
    QByteArray bytes = original;
    // Each pass starts from the output of the one before. If "&amp;" were read back as plain text,
    // the next save would turn it into "&amp;amp;", and the comparison would fail.
    for (int pass = 0; pass < 2; ++pass) {
        bytes = save(doc, composite(bytes));
        ASSERT_FALSE(bytes.isEmpty());
        doc = load(bytes, &error);
        ASSERT_TRUE(doc) << error.toStdString() << bytes.constData();
        EXPECT_EQ(firstText(doc->GetRoot()), expected) << pass << bytes.constData();
    }
}

namespace {

// Makes a plane of a single colour. The colour is always given in 8 bits, whatever sample type is
// asked for.
DataStorage::PixelPlane::ptr_t filledPlane(int w, int h, quint8 r, quint8 g, quint8 b, quint8 a,
                                           DataStorage::ChannelType type = DataStorage::ChannelU8)
{
    DataStorage::PixelPlane::ptr_t p(new DataStorage::PixelPlane(0x201Cu, type, ISize(w, h)));
    std::vector<quint8> v;
    for (int i = 0; i < w * h; ++i)
        v.insert(v.end(), {r, g, b, a});
    // The bytes first go into an 8-bit plane, and the copy below takes them over into the
    // requested type. Callers can therefore use the same numbers for 8 and 16 bits.
    DataStorage::PixelPlane eight(0x201Cu, DataStorage::ChannelU8, ISize(w, h));
    DataStorage::tSetData(eight, eight.rect(), v.data(), 0, DataStorage::PixelFormat(0x201Cu, DataStorage::ChannelU8));
    p->copyChannelsRect(eight, 0x201Cu, eight.rect(), IPoint(0, 0));
    return p;
}

// Returns the layer looked up by its new id, so callers change the one the document holds. The
// pointer owns nothing and must not be used after the document is gone.
Layer* addRaster(DocumentData& doc, uint32_t parent, const QString& name, const DataStorage::PixelPlane::ptr_t& plane)
{
    Layer::ptr_t layer(new RasterLayer());
    auto* r = static_cast<RasterLayer*>(layer.get());
    r->SetName(name);
    r->SetPlane(plane);
    r->SetChannels(0x201Cu);
    // Set here because callers reach opacity through GetCombiner() without checking for null.
    r->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    const uint32_t id = doc.AddLayer(layer, parent, 0, 0);
    return doc.FindLayer(id).get();
}

}  // namespace

TEST(SvgSave, RasterLayersKeepPlaceOpacityAndVisibility)
{
    formattest::ensureApplication();
    // The same expectations have to hold for both depths, so they are all given in 8-bit values.
    for (const DataStorage::ChannelType type : {DataStorage::ChannelU8, DataStorage::ChannelU16}) {
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetChannelSet(0x201Cu);
        doc->SetSampleType(type);
        doc->SetSize(60, 40);
        Layer* bottom = addRaster(*doc, 0, "bottom", filledPlane(60, 40, 20, 40, 200, 255, type));
        Layer* half = addRaster(*doc, 0, "half", filledPlane(20, 10, 250, 10, 10, 255, type));
        // The fractions are dropped in the round trip: 10.7 and 3.2 become 10 and 3, so the 20 by
        // 10 plane covers (10,3) to (30,13), as checked below.
        half->SetPosition(10.7, 3.2);
        half->GetCombiner()->SetOpacity(0.5f);
        Layer* hidden = addRaster(*doc, 0, "hidden", filledPlane(60, 40, 0, 255, 0, 255, type));
        hidden->SetVisible(false);
        ASSERT_TRUE(bottom && half && hidden);

        // Opaque black, unlike the layers, so the blue and red found after reloading cannot come
        // from this flat picture.
        const DataStorage::PixelPlane flat = *filledPlane(60, 40, 0, 0, 0, 255, type);
        const QByteArray written = save(doc, flat);
        // Bottom layer first, each an embedded PNG at its place.
        const int b = written.indexOf("id=\"bottom\""), h = written.indexOf("id=\"half\""),
                  x = written.indexOf("id=\"hidden\"");
        // SVG paints later elements over earlier ones, so the lowest layer has to come first. As b
        // is not negative and each position is greater than the last, all three were found.
        EXPECT_TRUE(b >= 0 && b < h && h < x) << written.left(600).constData();
        // The hidden layer counts too: its pixels are saved and only its display is switched off.
        EXPECT_EQ(written.count("xlink:href=\"data:image/png;base64,"), 3);
        EXPECT_TRUE(written.contains("opacity=\"0.5\"")) << written.left(600).constData();
        EXPECT_TRUE(written.contains("style=\"display:none\""));

        const DocumentData::ptr_t back = load(written);
        ASSERT_TRUE(back) << written.constData();
        const auto& layers = back->GetRoot().children();
        ASSERT_EQ(layers.size(), 3u);
        // The layer model lists the topmost first.
        EXPECT_EQ(layers[0]->GetName(), "hidden");
        EXPECT_FALSE(layers[0]->IsVisible());
        EXPECT_EQ(layers[1]->GetName(), "half");
        const IRect b1 = layers[1]->GetBounds();
        const IPoint o1 = layers[1]->GetPixelOffset();
        EXPECT_EQ(IRect(b1.left + o1.x, b1.top + o1.y, b1.right + o1.x, b1.bottom + o1.y), IRect(10, 3, 30, 13));
        EXPECT_NEAR(layers[1]->GetCombiner()->GetOpacity(), 0.5, 1e-3);
        EXPECT_TRUE(layers[2]->IsVisible());

        // The composite of what came back: blue under half-strength red, the hidden green absent.
        const QByteArray rgba = formattest::rgbaBytes(composite(written));
        // The 60 is the document width, and c picks red, green or blue as 0, 1 or 2.
        const auto px = [&](int x, int y, int c) { return int(quint8(rgba[(y * 60 + x) * 4 + c])); };
        // (5,5) lies outside the half-opaque layer, so it shows the bottom layer alone.
        EXPECT_NEAR(px(5, 5, 0), 20, 1);
        EXPECT_NEAR(px(5, 5, 2), 200, 1);
        // (15,8) lies inside it, where opacity 0.5 gives the mean of both layers: red 135, blue
        // 105 and green 25. Green would be 255 if the hidden layer were painted.
        EXPECT_NEAR(px(15, 8, 0), (250 + 20) / 2, 2);
        EXPECT_NEAR(px(15, 8, 2), (10 + 200) / 2, 2);
        EXPECT_NEAR(px(15, 8, 1), (10 + 40) / 2, 2);
    }
}

// Characters that XML 1.0 cannot carry are left out of what is written: with one in a layer name
// xmllint and rsvg-convert would refuse the whole file.
TEST(SvgSave, LayerNamesWithCharactersXmlCannotHoldStillGiveAWellFormedFile)
{
    formattest::ensureApplication();
    // Control characters and the two noncharacters vanish while the text around them stays, so the
    // escape sequence keeps its "[1m". The last case shows that accented letters and markup
    // characters are not dropped but come back whole.
    const struct { QString name; QString back; } cases[] = {
        {QStringLiteral("bell\x07"), QStringLiteral("bell")},
        {QStringLiteral("\x1b[1mbold"), QStringLiteral("[1mbold")},
        {QStringLiteral("a") + QChar(0x01) + "b" + QChar(0x0c) + QChar(0x1f), QStringLiteral("ab")},
        {QStringLiteral("odd") + QChar(0xfffe) + QChar(0xffff) + " end", QStringLiteral("odd end")},
        {QStringLiteral("caf\u00e9 & <co>"), QStringLiteral("caf\u00e9 & <co>")},
    };
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSize(8, 8);
    for (const auto& c : cases)
        ASSERT_TRUE(addRaster(*doc, 0, c.name, filledPlane(8, 8, 90, 20, 200, 255)));
    // All the names go into a single file, so one bad character in any of them would make both
    // tools refuse it.
    const QByteArray written = save(doc, *filledPlane(8, 8, 0, 0, 0, 255));
    ASSERT_TRUE(formattest::haveTool("xmllint") && formattest::haveTool("rsvg-convert"));
    const formattest::ToolRun lint = formattest::runTool("xmllint", {"--noout", "-"}, written);
    EXPECT_TRUE(lint.ran && lint.exitCode == 0) << lint.err.constData();
    const formattest::ToolRun render = formattest::runTool("rsvg-convert", {"-f", "png"}, written);
    EXPECT_TRUE(render.ran && render.exitCode == 0) << render.err.constData();

    const DocumentData::ptr_t back = load(written);
    ASSERT_TRUE(back);
    const auto& layers = back->GetRoot().children();
    ASSERT_EQ(layers.size(), std::size(cases));
    // Layers were added from the bottom up, so the order is reversed: with five cases, case 0 is
    // found at index 4.
    for (size_t i = 0; i < std::size(cases); ++i)  // topmost first
        EXPECT_EQ(layers[std::size(cases) - 1 - i]->GetName(), cases[i].back);
}

TEST(SvgSave, AnEmptyDocumentIsStillASizedSvgElement)
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSize(30, 20);
    const QByteArray written = save(doc, *filledPlane(30, 20, 0, 0, 0, 0));
    // Compared as one string, so the test also fixes the order of the attributes, which is
    // alphabetical. The size has to come from the document, as there is no layer to take it from.
    EXPECT_TRUE(written.contains("<svg height=\"20\" version=\"1.1\" width=\"30\" "
                                 "xmlns=\"http://www.w3.org/2000/svg\"")) << written.constData();
    EXPECT_FALSE(written.contains("<defs"));
}

TEST(SvgSave, AnImageWithoutADocumentIsWrittenAsOnePicture)
{
    formattest::ensureApplication();
    const DataStorage::PixelPlane::ptr_t plane = filledPlane(24, 16, 200, 100, 50, 255);
    FileFormatSVG format;
    // No document means no features to collect, so both masks are 0 and the steps
    // GetDocumentFeatures and ConvertForSave are left out.
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, plane->size(), 0, 0, QString());
    // The profile and the metadata are both null here, so the save has to work with pixels alone.
    format.SetSaveImage(options, *plane, DataStorage::ProfilePtr(), MetaData::ptr_t());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    options->device = &out;
    ASSERT_TRUE(format.Save(options, nullptr));
    EXPECT_TRUE(out.data().contains("<svg height=\"16\" version=\"1.1\" width=\"24\"")) << out.data().left(300).constData();
    const QByteArray rgba = formattest::rgbaBytes(composite(out.data()));
    // Fatal, because the lines after it index into the array; 24 by 16 pixels of four bytes make
    // 1536.
    ASSERT_EQ(rgba.size(), 24 * 16 * 4);
    // No tolerance is given: the picture is opaque and drawn at its own size, so its colour has to
    // come back exactly.
    EXPECT_EQ(quint8(rgba[0]), 200);
    EXPECT_EQ(quint8(rgba[1]), 100);
    EXPECT_EQ(quint8(rgba[2]), 50);
}
