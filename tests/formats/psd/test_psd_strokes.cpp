// Outline strokes of PSD shape layers: the "vstk" descriptor of every suite layer read into the
// shapes layer's stroke against psd-tools' parse of the same block; hand-made descriptors, as
// bytes through the descriptor reader, for widths, dash sets, contents and the switches.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"
#include "formats/psd/psd_shapes_helper.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/ShapesLayer.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdStrokeReader.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

using psdtest::collectShapes;
using psdtest::rgbOf;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// Per file "FILE <path>", then per "vstk" block of a layer: name | stroke enabled | fill enabled |
// width unit | width | resolution ("-" when absent) | cap word | join word | opacity % | r,g,b of
// a solid content ("-" otherwise) | dash values separated by spaces.
const char* const kOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
sys.stdout.reconfigure(encoding='utf-8', errors='replace')
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        print('FILE ' + path)
        for l in psd.descendants():
            d = l._record.tagged_blocks.get_data(Tag.VECTOR_STROKE_DATA)
            if d is None: continue
            w = d.get(b'strokeStyleLineWidth')
            c = d.get(b'strokeStyleContent')
            rgb = '-'
            if c is not None and c.classID == b'solidColorLayer' and c[b'Clr '].classID == b'RGBC':
                rgb = ','.join(str(int(round(float(c[b'Clr '][k])))) for k in (b'Rd  ', b'Grn ', b'Bl  '))
            res = d.get(b'strokeStyleResolution')
            op = d.get(b'strokeStyleOpacity')
            print('|'.join([l.name, str(int(bool(d.get(b'strokeEnabled', False)))), str(int(bool(d.get(b'fillEnabled', True)))),
                            w.unit.value.decode('latin1') if w is not None else '-', repr(float(w.value)) if w is not None else '-',
                            repr(float(res)) if res is not None else '-',
                            d[b'strokeStyleLineCapType'].enum.decode('latin1'), d[b'strokeStyleLineJoinType'].enum.decode('latin1'),
                            repr(float(op.value)) if op is not None else '100', rgb,
                            ' '.join(repr(float(v.value)) for v in d.get(b'strokeStyleLineDashSet', []))]))
    except Exception as e:
        print('FAIL ' + path)
)";

// What psd-tools parses of a stroke block, against the shapes layer's settings.
void checkStroke(const QString& line, const ShapesLayer::sDataHolder& d)
{
    const QStringList f = line.split(QLatin1Char('|'));
    ASSERT_EQ(f.size(), 11) << line.toStdString();
    SCOPED_TRACE(line.toStdString());
    const sStrokeParams& s = d.stroke;
    EXPECT_EQ(s.mode, f[1] == QLatin1String("1") ? 1u : 0u);
    if (f[2] == QLatin1String("0"))
        EXPECT_EQ(d.fill.mode, 0u);
    else
        EXPECT_NE(d.fill.mode, 0u);
    const double resolution = f[5] == QLatin1String("-") ? 72.0 : f[5].toDouble();
    const double width = f[3] == QLatin1String("#Pnt") ? f[4].toDouble() * resolution / 72.0 : f[4].toDouble();
    EXPECT_EQ(s.width, std::clamp(int(width + 1e-6), 1, 1000));
    const QMap<QString, int> caps{{"strokeStyleButtCap", 0}, {"strokeStyleSquareCap", 16}, {"strokeStyleRoundCap", 32}};
    const QMap<QString, int> joins{{"strokeStyleMiterJoin", 0}, {"strokeStyleBevelJoin", 64}, {"strokeStyleRoundJoin", 128}};
    EXPECT_EQ(s.capStyle, caps.value(f[6], -1));
    EXPECT_EQ(s.joinStyle, joins.value(f[7], -1));
    EXPECT_EQ(s.opacity, int(f[8].toDouble()));
    if (f[9] != QLatin1String("-")) {
        EXPECT_EQ(rgbOf(s.color), f[9]);
    }
    if (f[10].isEmpty()) {
        EXPECT_EQ(s.penStyle, 1u);
    }
}

// Descriptor bytes made by hand: the items of one object in file order.
class Bytes
{
public:
    Bytes& key(const QByteArray& k)
    {
        u32(k.size() == 4 ? 0 : quint32(k.size()));
        b_ += k;
        return *this;
    }
    Bytes& u32(quint32 v)
    {
        char c[4];
        qToBigEndian(v, c);
        b_.append(c, 4);
        return *this;
    }
    Bytes& f64(double v)
    {
        quint64 u;
        std::memcpy(&u, &v, 8);
        char c[8];
        qToBigEndian(u, c);
        b_.append(c, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& r)
    {
        b_ += r;
        return *this;
    }
    // The object's head: an empty Unicode name, the class id and the item count.
    Bytes& object(const QByteArray& classId, quint32 items)
    {
        u32(1).raw(QByteArray(2, '\0'));
        return key(classId).u32(items);
    }
    Bytes& unitItem(const QByteArray& k, const QByteArray& unit, double v) { return key(k).raw("UntF").raw(unit).f64(v); }
    Bytes& enumItem(const QByteArray& k, const QByteArray& word) { return key(k).raw("enum").key(k).key(word); }
    Bytes& boolItem(const QByteArray& k, bool v)
    {
        key(k).raw("bool");
        b_.append(char(v ? 1 : 0));
        return *this;
    }
    Bytes& doubleItem(const QByteArray& k, double v) { return key(k).raw("doub").f64(v); }
    Bytes& dashItem(const std::vector<double>& values)
    {
        key("strokeStyleLineDashSet").raw("VlLs").u32(quint32(values.size()));
        for (const double v : values)
            raw("UntF").raw("#Nne").f64(v);
        return *this;
    }
    Bytes& colourItem(const QByteArray& contentClass, int r, int g, int b)
    {
        key("strokeStyleContent").raw("Objc").object(contentClass, 1);
        key("Clr ").raw("Objc").object("RGBC", 3);
        return doubleItem("Rd  ", r).doubleItem("Grn ", g).doubleItem("Bl  ", b);
    }
    const QByteArray& data() const { return b_; }

private:
    QByteArray b_;
};

// The items after a "strokeStyle" head of `count` items, read as a "vstk" block.
PsdShapeSwitches readStroke(const Bytes& items, int count, sStrokeParams& stroke)
{
    Bytes block;
    block.u32(16).object("strokeStyle", quint32(count)).raw(items.data());
    const ContainerNode::ptr_t tree = PsdDescriptorReader::ReadBlock(block.data(), 4, "stroke");
    PsdShapeSwitches switches;
    ReadVectorStrokeContent(*tree, stroke, switches);
    return switches;
}

}  // namespace

TEST(PsdStrokes, EverySuiteStrokeGivesPsdToolsSettings)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kOracle, files);
    ASSERT_EQ(expected.size(), files.size()) << "psd-tools (python3-psd-tools) did not answer for every file";
    int strokes = 0;
    for (const QString& path : files) {
        if (expected[path].isEmpty() || expected[path] == QStringList{QStringLiteral("FAIL")})
            continue;
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FileFormatPSD format;
        DocumentList list;
        ASSERT_TRUE(format.LoadData(&file, list, nullptr)) << format.GetLastError().toStdString();
        QMap<QString, const ShapesLayer*> shapes;
        collectShapes(list.entries.front().document->GetRoot(), shapes);
        for (const QString& line : expected[path]) {
            // A record without a vector mask (a pixel layer with a stroke block) stays a pixel layer.
            const ShapesLayer* layer = shapes.value(line.section(QLatin1Char('|'), 0, 0));
            if (!layer)
                continue;
            checkStroke(line, *layer->GetData());
            ++strokes;
        }
    }
    std::printf("strokes compared: %d\n", strokes);
    EXPECT_GE(strokes, 5);
}

// Widths in points at the stroke's resolution or in pixels, truncated; dash sets by pattern.
TEST(PsdStrokes, WidthsAndDashSets)
{
    struct Case
    {
        const char* what;
        QByteArray unit;
        double width;
        double resolution;  // 0: no resolution item
        std::vector<double> dashes;
        int penStyle, expectedWidth;
        std::vector<float> pattern;
    };
    const Case cases[] = {
        {"3 pt at 300 ppi", "#Pnt", 3, 300, {}, 1, 12, {}},
        {"3 pt without a resolution", "#Pnt", 3, 0, {}, 1, 3, {}},
        {"19 px written as points at 150 ppi", "#Pnt", 19 * 72.0 / 150, 150, {}, 1, 19, {}},
        {"5.7 px at 150 ppi", "#Pxl", 5.7, 150, {}, 1, 5, {}},
        {"a sub-pixel width", "#Pxl", 0.29, 72, {}, 1, 1, {}},
        {"a hostile width", "#Pnt", 1e300, 72, {}, 1, 1000, {}},
        {"dash within the tolerance", "#Pnt", 1, 72, {4.005, 2}, 2, 1, {}},
        {"dot", "#Pnt", 1, 72, {1, 2}, 3, 1, {}},
        {"dash-dot", "#Pnt", 1, 72, {4, 2, 1, 2}, 4, 1, {}},
        {"dash-dot-dot", "#Pnt", 1, 72, {4, 2, 1, 2, 1, 2}, 5, 1, {}},
        {"custom", "#Pnt", 1, 72, {4, 3}, 6, 1, {4, 3}},
        {"a zero dash raised", "#Pnt", 1, 72, {0, 2, 5}, 6, 1, {0.001f, 2, 5}},
        {"an empty dash set", "#Pnt", 1, 72, {}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes items;
        int count = 2;
        items.unitItem("strokeStyleLineWidth", c.unit, c.width).dashItem(c.dashes);
        if (c.resolution > 0) {
            items.doubleItem("strokeStyleResolution", c.resolution);
            ++count;
        }
        sStrokeParams stroke;
        stroke.penStyle = 2;
        stroke.dashPattern = {9, 9};
        readStroke(items, count, stroke);
        EXPECT_EQ(stroke.width, c.expectedWidth);
        EXPECT_EQ(int(stroke.penStyle), c.penStyle);
        ASSERT_EQ(stroke.dashPattern.size(), c.pattern.size());
        for (size_t i = 0; i < c.pattern.size(); ++i)
            EXPECT_FLOAT_EQ(stroke.dashPattern[i], c.pattern[i]);
    }
}

// Caps, joins, opacity and colour; an object without entries resets to the defaults, a gradient
// content keeps the colour, and a block without the object changes nothing.
TEST(PsdStrokes, StyleEntriesDefaultsAndContent)
{
    sStrokeParams stroke;
    Bytes all;
    all.boolItem("strokeEnabled", true)
        .boolItem("fillEnabled", false)
        .enumItem("strokeStyleLineCapType", "strokeStyleRoundCap")
        .enumItem("strokeStyleLineJoinType", "strokeStyleBevelJoin")
        .unitItem("strokeStyleOpacity", "#Prc", 62.9)
        .colourItem("solidColorLayer", 255, 0, 128);
    PsdShapeSwitches on = readStroke(all, 6, stroke);
    EXPECT_TRUE(on.strokeEnabled);
    EXPECT_FALSE(on.fillEnabled);
    EXPECT_EQ(stroke.capStyle, 32);
    EXPECT_EQ(stroke.joinStyle, 64);
    EXPECT_EQ(stroke.opacity, 62);
    EXPECT_EQ(rgbOf(stroke.color), QStringLiteral("255,0,128"));

    Bytes square;
    square.enumItem("strokeStyleLineCapType", "strokeStyleSquareCap")
        .enumItem("strokeStyleLineJoinType", "strokeStyleRoundJoin")
        .colourItem("gradientLayer", 0, 255, 0);
    stroke.width = 7;
    const PsdShapeSwitches defaults = readStroke(square, 3, stroke);
    EXPECT_FALSE(defaults.strokeEnabled);
    EXPECT_TRUE(defaults.fillEnabled);
    EXPECT_EQ(stroke.capStyle, 16);
    EXPECT_EQ(stroke.joinStyle, 128);
    EXPECT_EQ(stroke.width, 1);
    EXPECT_EQ(stroke.opacity, 100);
    EXPECT_EQ(rgbOf(stroke.color), QStringLiteral("255,0,128"));

    Bytes other;
    other.enumItem("strokeStyleLineCapType", "strokeStyleButtCap").enumItem("strokeStyleLineJoinType", "somethingElse");
    readStroke(other, 2, stroke);
    EXPECT_EQ(stroke.capStyle, 0);
    EXPECT_EQ(stroke.joinStyle, 0);

    Bytes block;
    block.u32(16).object("null", 1).boolItem("strokeEnabled", true);
    sStrokeParams untouched;
    untouched.width = 5;
    PsdShapeSwitches none;
    ReadVectorStrokeContent(*PsdDescriptorReader::ReadBlock(block.data(), 4, "stroke"), untouched, none);
    EXPECT_EQ(untouched.width, 5);
    EXPECT_FALSE(none.strokeEnabled);
}

// The switches on the shape: the fill off takes the fill away; the stroke on gives a stroke kind
// of 0 a colour stroke and leaves another kind.
TEST(PsdStrokes, SwitchesOnTheShape)
{
    sFillParams fill;
    sStrokeParams stroke;
    ApplyShapeSwitches(PsdShapeSwitches{true, false}, fill, stroke);
    EXPECT_EQ(fill.mode, 0u);
    EXPECT_EQ(stroke.mode, 1u);
    fill.mode = 2;
    stroke.mode = 0;
    ApplyShapeSwitches(PsdShapeSwitches{}, fill, stroke);
    EXPECT_EQ(fill.mode, 2u);
    EXPECT_EQ(stroke.mode, 0u);
}

namespace {

// A closed square path of four knots (fractions of the document), after the vector mask's version
// and flags.
QByteArray squareMask(double x0, double y0, double x1, double y1)
{
    Bytes b;
    b.u32(3).u32(0);
    const auto record = [&b](quint16 selector, const QByteArray& rest) {
        b.raw(QByteArray(1, char(selector >> 8)) + QByteArray(1, char(selector & 0xFF)) + rest);
    };
    record(0, QByteArray("\0\4\0\1", 4) + QByteArray(20, '\0'));
    for (const auto& [x, y] : std::initializer_list<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        Bytes knot;
        for (int i = 0; i < 3; ++i)
            knot.u32(quint32(qint32(std::lround(y * 16777216.0)))).u32(quint32(qint32(std::lround(x * 16777216.0))));
        record(1, knot.data());
    }
    return b.data();
}

}  // namespace

namespace {

// A document of side x side pixels loaded from one shape record with a blue fill, the vector mask
// and the extra blocks; its one layer is a shapes layer.
const ShapesLayer::sDataHolder& loadShapeRecord(DocumentData& document, int side, const QByteArray& mask,
                                                const std::map<quint32, QByteArray>& blocks)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct psd(&buffer, 1);
    psd.colorKind = 2;
    psd.channelType = DataStorage::ChannelU8;
    psd.width = psd.height = quint32(side);
    document.SetChannelSet(PsdFileStruct::ChannelSetOf(2));
    document.SetSampleType(DataStorage::ChannelU8);
    document.SetSize(side, side);
    psd.layers.emplace_back();
    PsdLayerRecord& r = psd.layers.back();
    r.name = QStringLiteral("S");
    r.nameSource = PsdKey("shap");
    Bytes fill;
    fill.u32(16).object("null", 1).key("Clr ").raw("Objc").object("RGBC", 3).doubleItem("Rd  ", 0).doubleItem("Grn ", 0).doubleItem("Bl  ", 255);
    r.blocks[PsdKey("SoCo")] = fill.data();
    r.blocks[PsdKey("vmsk")] = mask;
    for (const auto& [key, block] : blocks)
        r.blocks[key] = block;
    std::vector<uint32_t> selected;
    auto it = psd.layers.begin();
    psd.BuildLayerTree(document, it, selected, 0);
    EXPECT_EQ(document.GetRoot().children().size(), 1u);
    const Layer& layer = *document.GetRoot().children().front();
    EXPECT_EQ(layer.GetLayerType(), Layer::TypeShapes);
    return *static_cast<const ShapesLayer&>(layer).GetData();
}

}  // namespace

// A shape record with a solid fill, its outline and a stroke block that turns the fill off: the
// shapes layer has no fill and a colour stroke of the block's settings.
TEST(PsdStrokes, TheStrokeBlockReachesTheShapesLayer)
{
    Bytes stroke;
    stroke.u32(16).object("strokeStyle", 4).boolItem("strokeEnabled", true).boolItem("fillEnabled", false)
        .unitItem("strokeStyleLineWidth", "#Pxl", 3).colourItem("solidColorLayer", 255, 0, 0);
    DocumentData document;
    const ShapesLayer::sDataHolder& d =
        loadShapeRecord(document, 16, squareMask(0.25, 0.25, 0.75, 0.75), {{PsdKey("vstk"), stroke.data()}});
    EXPECT_EQ(d.fill.mode, 0u);
    EXPECT_EQ(d.stroke.mode, 1u);
    EXPECT_EQ(d.stroke.width, 3);
    EXPECT_EQ(rgbOf(d.stroke.color), QStringLiteral("255,0,0"));
}

// A vector mask reaches 128 document sides each way: an outline far beyond what the document
// could hold (here 5120 x 5120 pixels over a 64-pixel document) keeps its fill and outline but
// gets no plane, while one of the document's own size is drawn.
TEST(PsdStrokes, AnOutlineFarBeyondTheDocumentStaysUnrendered)
{
    const struct
    {
        double from, to;
        bool drawn;
    } cases[] = {{0.25, 0.75, true}, {-1.0, 2.0, true}, {-40.0, 40.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        DocumentData document;
        const ShapesLayer::sDataHolder& d = loadShapeRecord(document, 64, squareMask(c.from, c.from, c.to, c.to), {});
        EXPECT_EQ(d.fill.mode, 1u);
        ASSERT_TRUE(d.paths);
        EXPECT_NEAR(d.paths->GetBounds(false).width(), (c.to - c.from) * 64, 1e-6);
        EXPECT_EQ(d.plane.width() > 0 && d.plane.height() > 0, c.drawn);
    }
}
