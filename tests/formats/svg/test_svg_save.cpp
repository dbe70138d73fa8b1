// Saving SVG: the printed node tree (indentation, attribute order, escapes), values and colour
// names, the factoring of inherited values into groups, the Base64 device against Qt's encoder,
// the shape matchers, and whole documents round-tripped: xmllint accepts the file, our reader
// gets the layer tree and composite back, and rsvg-convert draws what we draw.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "algorithms/paths/VPaths.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "formats/framework/FormatSettings.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "formats/svg/FileFormatSVG.h"
#include "formats/svg/FileSaveOptionsSVG.h"
#include "formats/svg/SvgBase64Device.h"
#include "formats/svg/SvgDocumentWriter.h"
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgNodeTree.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using DataStorage::VPath;
using DataStorage::VPathPoint;
using DataStorage::VPaths;

// The initialiser runs while the test binary's globals are being set up, so Install has been
// called before main starts the first test.
static auto* env = formattest::Environment::Install();

namespace {

// Prints into a buffer that owns its bytes; the returned array stays valid after the buffer is
// gone. The call closes nothing in the tree itself, so callers end their groups first.
QByteArray printed(SVG::NodeTree& tree)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    tree.WriteDocument(&buffer, nullptr);
    return buffer.data();
}

// The printed document without its XML declaration.
QByteArray body(SVG::NodeTree& tree)
{
    const QByteArray all = printed(tree);
    // Cuts after the first line break, which ends the XML declaration. With no break at all,
    // indexOf gives -1 and the whole text comes back.
    return all.mid(all.indexOf('\n') + 1);
}

// Wraps one outline in a path set. The third number of a point is its kind: 0 starts an outline, 1
// ends a straight line, 2 is the first handle of a cubic, and two 3s follow it as the second
// handle and the end. So (0,0,0) (1,2,2) (3,4,3) (5,6,3) prints as M0 0 C1 2 3 4 5 6.
VPaths::ptr_t onePath(const std::vector<VPathPoint>& points)
{
    VPath::ptr_t path(new VPath());
    path->points = points;
    path->flags |= VPath::WindingFill;
    VPaths::ptr_t set(new VPaths());
    set->push_back(path);
    return set;
}

// A closed circle of four cubics with handles kappa * r, as the shape tools draw it.
std::vector<VPathPoint> ellipsePoints(double cx, double cy, double rx, double ry)
{
    // This is the usual handle length for a quarter circle as a cubic, 4/3 times (root of 2 minus
    // 1). For a radius of 50 the handles are about 27.6 long.
    const double k = 0.5522847498307932;
    // Thirteen points: the start, then two handles and an end for each quarter. The last point
    // repeats the first exactly, which makes the outline closed without a separate flag.
    return {{cx + rx, cy, 0},          {cx + rx, cy + k * ry, 2}, {cx + k * rx, cy + ry, 3}, {cx, cy + ry, 3},
            {cx - k * rx, cy + ry, 2}, {cx - rx, cy + k * ry, 3}, {cx - rx, cy, 3},          {cx - rx, cy - k * ry, 2},
            {cx - k * rx, cy - ry, 3}, {cx, cy - ry, 3},          {cx + k * rx, cy - ry, 2}, {cx + rx, cy - k * ry, 3},
            {cx + rx, cy, 3}};
}

// Runs one outline through the shape matchers and returns the printed element, without its
// indentation, or an empty array when no element was written.
QByteArray shapeLine(const std::vector<VPathPoint>& points, const DAffineTransform& m = DAffineTransform())
{
    FileSaveOptionsSVG options(nullptr, 2, -1, 0, 0, QString());
    SvgDocumentWriter writer(options);
    // The document must be begun before the writer adds a shape, as the shape goes under its root
    // element.
    writer.tree.BeginDocument();
    writer.ShapeFromPaths(*onePath(points), m);
    const QByteArray text = body(writer.tree);
    // Looks for the first element indented by exactly three spaces, a direct child of the root;
    // deeper ones have more blanks before their bracket. The 4 skips the line break and the three
    // spaces. If nothing is found, -1 + 4 gives 3, which the next line tells apart from a real
    // hit, since a hit gives at least 4.
    const int start = text.indexOf("\n   <") + 4;
    return start < 4 ? QByteArray() : text.mid(start, text.indexOf('\n', start) - start);
}

}  // namespace

TEST(SvgNodeTree, PrintsIndentedElementsWithSortedEscapedAttributes)
{
    // Begin calls open an element that a later EndElement closes, while AddPath leaves the group
    // current. That is why a single EndElement after the path brings the text back to the root
    // level.
    SVG::NodeTree tree;
    tree.BeginDocument();
    tree.BeginGroup();
    SVG::Node* path = tree.AddPath();
    // The attributes are set out of alphabetical order on purpose of the check: they must come out
    // as d, id, transform, whatever the order of the calls.
    path->SetAttribute("transform", QByteArray("scale(2)"));
    path->SetAttribute("stroke-width", 3);
    path->SetAttribute("fill", QColor(255, 0, 0));
    path->SetAttribute("d", QByteArray("M0 0"));
    path->SetAttribute("id", QString("a<b & \"c\""));
    tree.EndElement();
    tree.BeginText();
    tree.AddTspan("Hello & <you>");
    tree.EndElement();
    // The defs are opened last but expected first in the output, and they keep an opening and a
    // closing tag even when empty, unlike the path, which closes itself.
    tree.BeginDefs();
    tree.EndElement();
    // The path's fill and stroke-width appear on the group, because a sole child's inheritable
    // values count as shared; d, id and transform belong to the path and stay. A tspan without
    // attributes prints as bare text. The greater-than sign is left as it is, while the ampersand,
    // the less-than sign and quotes in attributes are escaped.
    EXPECT_EQ(printed(tree),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
              "   <defs>\n"
              "   </defs>\n"
              "   <g fill=\"red\" stroke-width=\"3\">\n"
              "      <path d=\"M0 0\" id=\"a&lt;b &amp; &quot;c&quot;\" transform=\"scale(2)\"/>\n"
              "   </g>\n"
              "   <text>\n"
              "      Hello &amp; &lt;you>\n"
              "   </text>\n"
              "</svg>\n");
}

TEST(SvgNodeTree, ValuesPrintAsSvgText)
{
    // A sixth of an inch is 72 / 6 = 12 points, so an inch length is expected in points rather
    // than in its own unit.
    SVG::Length pt{SVG::Length::Inch, 1.0 / 6};
    SVG::Length percent{SVG::Length::Percent, 40};
    SVG::Length em{SVG::Length::Em, 1.5};
    // A length without a unit kind stands for no value and prints as nothing, even though it holds
    // a 3.
    SVG::Length none{SVG::Length::None, 3};
    // Doubles keep six significant digits, so 1234567 becomes 1.23457e+06. A colour takes its name
    // if it has one here, then the short form if both hex digits of each channel are equal (11 22
    // 33 gives #123), else six digits. An invalid colour prints as none.
    const std::pair<QVariant, const char*> cases[] = {
        {0.5, "0.5"},         {12.0, "12"},        {1e-7, "1e-07"},       {1234567.0, "1.23457e+06"},
        {QVariant::fromValue(pt), "12pt"},         {QVariant::fromValue(percent), "40%"},
        {QVariant::fromValue(em), "1.5em"},        {QVariant::fromValue(none), ""},
        {QColor(255, 0, 0), "red"},                {QColor(255, 255, 0), "yellow"},
        {QColor(0, 255, 255), "cyan"},             {QColor(255, 0, 255), "magenta"},
        {QColor(128, 128, 128), "gray"},           {QColor(0x11, 0x22, 0x33), "#123"},
        {QColor(0x12, 0x34, 0x57), "#123457"},     {QColor(), "none"},
        {42, "42"},           {QString("caf\u00e9"), "caf\xc3\xa9"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(SVG::SvgValueText(value), QByteArray(text)) << text;
}

TEST(SvgNodeTree, TransformsAndPathDataAreCompact)
{
    struct Case { const char* what; std::function<void(SVG::Node&)> f; const char* text; };
    // Steps that change nothing add no text, and parts with default values are dropped: a zero y
    // in a translation, a centre at the origin, a second scale factor that differs by 0.0000001.
    // Steps on one node are joined by a space in call order.
    const Case cases[] = {
        {"rotate 0", [](SVG::Node& n) { n.AppendRotate(0); }, ""},
        {"scale 1", [](SVG::Node& n) { n.AppendScale(1, 1); }, ""},
        {"scale 2", [](SVG::Node& n) { n.AppendScale(2, 2.0000001); }, "scale(2)"},
        {"scale 2 3", [](SVG::Node& n) { n.AppendScale(2, 3); }, "scale(2 3)"},
        {"translate x", [](SVG::Node& n) { n.AppendTranslate(5, 0); }, "translate(5)"},
        {"translate y", [](SVG::Node& n) { n.AppendTranslate(0, 5); }, "translate(0 5)"},
        {"rotate about", [](SVG::Node& n) { n.AppendRotateAbout(30, 5, 5); }, "rotate(30 5 5)"},
        {"rotate about origin", [](SVG::Node& n) { n.AppendRotateAbout(30, 0, 0); }, "rotate(30)"},
        {"skews", [](SVG::Node& n) { n.AppendSkew(10, 20); }, "skewX(10) skewY(20)"},
        {"two", [](SVG::Node& n) { n.AppendTranslate(1, 2); n.AppendRotate(45); }, "translate(1 2) rotate(45)"},
    };
    for (const Case& c : cases) {
        SVG::Node n("g");
        c.f(n);
        // Where the step was dropped the attribute does not exist; reading it this way yields an
        // empty value, which equals the empty text in the table.
        EXPECT_EQ(n.attributes["transform"].toByteArray(), QByteArray(c.text)) << c.what;
    }
    // Segments are separated by one space, but the closing Z follows the last number directly. A
    // second MoveTo starts a new outline inside the same d attribute.
    SVG::Node p("path");
    p.MoveTo(0, 0);
    p.CubicTo(1, 2, 3, 4, 5, 6);
    p.MoveTo(7, 8);
    p.LineTo(9, 10);
    p.ClosePath();
    EXPECT_EQ(p.attributes["d"].toByteArray(), "M0 0 C1 2 3 4 5 6 M7 8 L9 10Z");
}

TEST(SvgNodeTree, SharedValuesMoveToTheGroupAndDefaultsDisappear)
{
    SVG::NodeTree tree;
    tree.BeginDocument();
    // Opacity is not inherited in SVG: it applies to the group as a whole. It must stay where it
    // was set, since copying it to the children would change the picture.
    tree.BeginGroup()->SetAttribute("opacity", 0.5);
    for (int i = 0; i < 3; ++i)
        tree.AddPath()->SetFill(QColor(Qt::red));
    tree.EndElement();
    tree.BeginGroup();
    // Of these three paths, one is blue, one has no fill and one is explicitly black. The last two
    // mean the same, so the black is dropped; blue is not shared and must stay on its own path, or
    // the others would turn blue.
    tree.AddPath()->SetFill(QColor(Qt::blue));
    tree.AddPath();  // inherits the default black
    tree.AddPath()->SetFill(QColor(Qt::black));
    tree.EndElement();
    // A sixth of an inch equals 12 points, so the default is recognised by its value although it
    // was given in inches.
    tree.AddPath()->SetAttribute("font-size", QVariant::fromValue(SVG::Length{SVG::Length::Inch, 1.0 / 6}));
    const QByteArray out = body(tree);
    EXPECT_TRUE(out.contains("   <g fill=\"red\" opacity=\"0.5\">\n      <path/>\n      <path/>\n      <path/>\n"))
        << out.constData();
    EXPECT_TRUE(out.contains("   <g>\n      <path fill=\"blue\"/>\n      <path/>\n      <path/>\n")) << out.constData();
    EXPECT_FALSE(out.contains("12pt")) << "the default font size is left out";
    EXPECT_EQ(out.count("opacity"), 1);
}

// Renderers have no one default family: "Times" is written like any other, where a group
// shares it or on its own.
TEST(SvgNodeTree, AFontFamilyIsAlwaysWritten)
{
    SVG::NodeTree tree;
    tree.BeginDocument();
    tree.BeginGroup();
    // Two of the three texts agree on Times, which is enough for the group to take it; the Arial
    // text then overrides the group with its own attribute.
    for (const char* family : {"Times", "Times", "Arial"}) {
        tree.BeginText()->SetAttribute("font-family", QString(family));
        tree.AddTspan(QStringLiteral("a"));
        tree.EndElement();
    }
    // The path has no font family, and that must not keep the group from taking the one its texts
    // share.
    tree.AddPath();
    tree.EndElement();
    tree.BeginText()->SetAttribute("font-family", QString("Times"));
    tree.AddTspan(QStringLiteral("b"));
    tree.EndElement();
    const QByteArray out = body(tree);
    EXPECT_TRUE(out.contains("   <g font-family=\"Times\">\n      <text>")) << out.constData();
    EXPECT_TRUE(out.contains("<text font-family=\"Arial\">")) << out.constData();
    EXPECT_TRUE(out.contains("\n   <text font-family=\"Times\">")) << out.constData();
    // One on the group, one on the Arial text and one on the text outside the group; the two Times
    // texts inside inherit theirs.
    EXPECT_EQ(out.count("font-family"), 3) << out.constData();
}

TEST(SvgNodeTree, GradientsAreWrittenOnceInDefs)
{
    SVG::Gradient radial;
    radial.type = 1;
    radial.scale = 20;
    // The angle is turned the other way in the output: 30 becomes rotate(-30 0 50), with the
    // gradient's offset as the centre of the turn.
    radial.angle = 30;
    radial.offsetX = 0;
    radial.offsetY = 50;
    // This stop keeps its default colour and opacity, so it prints with the offset alone.
    DataStorage::GradientStop black;
    black.position = 0;
    DataStorage::GradientStop white;
    white.position = 1;
    white.color = DataStorage::ColorExchange(QColor(Qt::white));
    // Stop opacity is held in percent, so 40 is written as 0.4.
    white.opacity = 40;
    radial.stops = {black, white};
    SVG::Gradient linear;
    linear.offsetX = 1;
    // The end point is the offset plus the extent: x2 = 1 + 10 = 11, with y staying 0.
    linear.dx = 10;
    linear.stops = {black};
    SVG::NodeTree tree;
    tree.BeginDocument();
    tree.AddPath()->SetFill(QVariant::fromValue(radial));
    tree.AddPath()->SetFill(QVariant::fromValue(radial));
    tree.AddPath()->SetFill(QVariant::fromValue(linear));
    const QByteArray out = body(tree);
    // Two fills holding equal gradients share one definition, which both paths then refer to. Ids
    // are numbered by first use, so the radial one ends in 0 and the linear one in 1.
    EXPECT_EQ(out.count("<radialGradient"), 1) << out.constData();
    EXPECT_TRUE(out.contains("gradientTransform=\"rotate(-30 0 50)\"")) << out.constData();
    EXPECT_TRUE(out.contains("<stop offset=\"0\"/>"));
    EXPECT_TRUE(out.contains("<stop offset=\"1\" stop-color=\"white\" stop-opacity=\"0.4\"/>"));
    EXPECT_TRUE(out.contains("<linearGradient gradientUnits=\"userSpaceOnUse\" id=\"SVG::Gradient1\" x1=\"1\" "
                             "x2=\"11\" y1=\"0\" y2=\"0\">"))
        << out.constData();
    EXPECT_EQ(out.count("fill=\"url(#SVG::Gradient0)\""), 2);
    EXPECT_LT(out.indexOf("<defs>"), out.indexOf("<path"));
}

TEST(SvgBase64Device, EncodesAsRfc4648AndDecodesAroundBlanks)
{
    // The lengths 0 to 5 cover each remainder of a division by three, and with it both kinds of
    // padding. The last sample needs its explicit length, because it contains a zero byte that
    // would otherwise end the string.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("f"), QByteArray("fo"), QByteArray("foo"),
                                   QByteArray("foob"), QByteArray("\xff\x00\xfe\x01\x80", 5)}) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            Base64Device device(&out);
            ASSERT_TRUE(device.open(QIODevice::WriteOnly));
            // Writing single bytes makes the device carry an unfinished group of three from one
            // call to the next.
            for (char c : bytes)
                device.write(&c, 1);
            // A final group of one or two bytes can be padded once no more data follows, so the
            // output is compared after the close.
            device.close();
        }
        EXPECT_EQ(out.data(), bytes.toBase64()) << bytes.toHex().constData();
    }
    QByteArray text = QByteArray("foobar").toBase64();
    // The blanks go inside the first group of four characters, so the decoder has to skip them in
    // the middle of a group and not just between groups.
    text.insert(2, " \n\t");
    QBuffer in(&text);
    in.open(QIODevice::ReadOnly);
    Base64Device device(&in);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(device.read(6), QByteArray("foobar"));
    // Opening the device for writing must fail when the device beneath it was opened for reading.
    QBuffer readOnly(&text);
    readOnly.open(QIODevice::ReadOnly);
    Base64Device wrong(&readOnly);
    EXPECT_FALSE(wrong.open(QIODevice::WriteOnly));
}

TEST(SvgBase64Device, AnEmbeddedPlaneIsAPngAndLeavesThePngChoicesAlone)
{
    formattest::ensureApplication();
    {
        // The options and their format object go out of scope here, yet the values are read back
        // below through a new pair. The choices therefore outlive both, and embedding a plane
        // could change them by mistake.
        FileFormatPNG png;
        SaveOptionsPtr o = png.CreateSaveOptions(2, -1, ISize(1, 1), 0, 0, QString());
        OptionsAs<FileSaveOptionsPNG>(o)->compressionLevel = 9;
        OptionsAs<FileSaveOptionsPNG>(o)->interlaced = true;
    }
    DataStorage::PixelPlane plane(0x201Cu, DataStorage::ChannelU8, ISize(3, 2));
    // Six pixels of four bytes, all 200, then the fourth byte of the first pixel set to 10. The
    // test finds it again as that pixel's alpha.
    std::vector<quint8> v(3 * 2 * 4, 200);
    v[3] = 10;
    DataStorage::tSetData(plane, plane.rect(), v.data(), 0, DataStorage::PixelFormat(0x201Cu, DataStorage::ChannelU8));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SVG::EmbedPlane(&out, plane);
    ASSERT_TRUE(out.data().startsWith("data:image/png;base64,"));
    // The prefix checked above is 22 characters long; what follows it is plain Base64, decoded
    // here by Qt instead of the tested device.
    const QImage image = QImage::fromData(QByteArray::fromBase64(out.data().mid(22)), "PNG");
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 10);
    EXPECT_EQ(qRed(image.pixel(2, 1)), 200);
    FileFormatPNG png;
    SaveOptionsPtr o = png.CreateSaveOptions(2, -1, ISize(1, 1), 0, 0, QString());
    EXPECT_EQ(OptionsAs<FileSaveOptionsPNG>(o)->compressionLevel, 9);
    EXPECT_TRUE(OptionsAs<FileSaveOptionsPNG>(o)->interlaced);
}

TEST(SvgWriteShapes, OutlinesBecomeTheSimplestElement)
{
    const double k = 0.5522847498307932;
    struct Case { const char* what; std::vector<VPathPoint> points; const char* line; };
    // A radius pair of 50 and 50.05 still counts as a circle, 50 and 60 makes an ellipse. A closed
    // outline of straight lines is a rect if it fits and a polygon otherwise, where the repeated
    // end point is left out. What no matcher takes becomes a path, and an outline that does not
    // begin with a start point gives no element.
    const Case cases[] = {
        {"rect", {{0, 0, 0}, {10, 0, 1}, {10, 5, 1}, {0, 5, 1}, {0, 0, 1}},
         "<rect height=\"5\" width=\"10\" x=\"0\" y=\"0\"/>"},
        {"circle", ellipsePoints(50, 50, 50, 50), "<circle cx=\"50\" cy=\"50\" r=\"50\"/>"},
        {"near circle", ellipsePoints(50, 50, 50, 50.05), "<circle cx=\"50\" cy=\"50\" r=\"50\"/>"},
        {"ellipse", ellipsePoints(50, 50, 50, 60), "<ellipse cx=\"50\" cy=\"50\" rx=\"50\" ry=\"60\"/>"},
        {"triangle", {{0, 0, 0}, {10, 0, 1}, {5, 8, 1}, {0, 0, 1}}, "<polygon points=\"0,0 10,0 5,8\"/>"},
        {"line", {{0, 0, 0}, {3, 4, 1}}, "<line x1=\"0\" x2=\"3\" y1=\"0\" y2=\"4\"/>"},
        {"one point", {{2, 3, 0}}, "<polyline points=\"2,3\"/>"},
        {"zigzag", {{0, 0, 0}, {1, 1, 1}, {2, 0, 1}}, "<polyline points=\"0,0 1,1 2,0\"/>"},
        {"unmatched closed", {{0, 0, 0}, {10, 0, 1}, {15, 0, 2}, {15, 10, 3}, {10, 10, 3}, {0, 10, 1}, {0, 0, 1}},
         "<path d=\"M0 0 L10 0 C15 0 15 10 10 10 L0 10 L0 0Z\"/>"},
        {"open cubic", {{0, 0, 0}, {1, 2, 2}, {3, 4, 3}, {5, 6, 3}}, "<path d=\"M0 0 C1 2 3 4 5 6\"/>"},
        {"starts with a line", {{0, 0, 1}, {1, 2, 2}, {3, 4, 3}, {5, 6, 3}}, ""},
        {"rounded rect",
         {{2, 0, 0}, {8, 0, 1}, {8 + 2 * k, 0, 2}, {10, 2 - 2 * k, 3}, {10, 2, 3}, {10, 3, 1}, {10, 3 + 2 * k, 2},
          {8 + 2 * k, 5, 3}, {8, 5, 3}, {2, 5, 1}, {2 - 2 * k, 5, 2}, {0, 3 + 2 * k, 3}, {0, 3, 3}, {0, 2, 1},
          {0, 2 - 2 * k, 2}, {2 - 2 * k, 0, 3}, {2, 0, 3}},
         "<rect height=\"5\" rx=\"2\" ry=\"2\" width=\"10\" x=\"0\" y=\"0\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shapeLine(c.points), QByteArray(c.line)) << c.what;

    // A square turned by 30 degrees about its centre: a rect with the turn about (5, 5).
    const double a = 30 / 57.29577951308232;
    // The transform multiplied in last acts first: a point is moved by (-5, -5), turned about the
    // origin, then moved back by (5, 5). The centre of the square stays in place, which is what
    // the writer must recover as rotate(30 5 5).
    DAffineTransform turn(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
    turn.multiply(DAffineTransform::translation(-5, -5));
    DAffineTransform back = DAffineTransform::translation(5, 5);
    back.multiply(turn);
    const QByteArray turned = shapeLine({{0, 0, 0}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {0, 0, 1}}, back);
    // Attributes are sorted, so the transform stands between height and width. The comparison
    // stops before x and y, which come out of trigonometry and may carry rounding.
    EXPECT_TRUE(turned.startsWith("<rect height=\"10\" transform=\"rotate(30 5 5)\" width=\"10\"")) << turned.constData();

    // Two paths are always one path element with the combined outline.
    FileSaveOptionsSVG options(nullptr, 2, -1, 0, 0, QString());
    SvgDocumentWriter writer(options);
    writer.tree.BeginDocument();
    VPaths::ptr_t two = onePath({{0, 0, 0}, {10, 0, 1}, {10, 5, 1}, {0, 5, 1}, {0, 0, 1}});
    // The pointer to the second path is shared, so the path lives on in this set after the
    // temporary one is gone.
    two->push_back(onePath({{20, 0, 0}, {30, 0, 1}, {30, 5, 1}, {20, 5, 1}, {20, 0, 1}})->front());
    SVG::Node* n = writer.ShapeFromPaths(*two, DAffineTransform());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->name, "path");
    // Both outlines, each a rectangle on its own, must end up in one d attribute, so it has two M
    // commands.
    EXPECT_EQ(n->attributes["d"].toByteArray().count('M'), 2);
    EXPECT_EQ(FontWeightName(75), "bold");
    EXPECT_EQ(FontWeightName(50), "normal");
    // A weight between the two known ones is written as normal and is not rounded up to bold.
    EXPECT_EQ(FontWeightName(60), "normal");
}
