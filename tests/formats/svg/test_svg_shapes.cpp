// Shapes of the SVG reader: each element's outline (checked by its anchors, bounds and length
// against the geometry written here), the style of the shape record, and fill paints including
// gradients in the layer model's form.
#include "formats/format_test_support.h"
#include "formats/svg/svg_walk_support.h"

#include "formats/svg/SvgGradient.h"

#include <QColor>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using svgtest::Walked;

namespace {

// The records of the file's top-level content, converted as the loader does.
struct Converted : Walked
{
    // Walked takes the bytes and the view size; this adds the conversion, so a test can read the
    // records as soon as the object exists. A file that cannot be converted makes the constructor
    // throw, which one test below relies on.
    explicit Converted(const QByteArray& bytes, int w = 200, int h = 100, double scale = 1) : Walked(bytes, w, h)
    {
        // The scale has to be set before the conversion, because stroke widths are multiplied by
        // it as the records are made.
        svg->scale = scale;
        svg->ConvertChildren(*svg->rootLayer, root);
    }
    const SVGLayerStruct& record(size_t i) const { return *svg->rootLayer->children.at(i); }
    // Valid for a record that is a shape. The shapes of a group are found under the children of
    // the group's record instead.
    const ShapesLayer::sDataHolder& shape(size_t i) const { return *record(i).shapesData; }
    size_t count() const { return svg->rootLayer->children.size(); }
};

// Returns the points the outline passes through, without the handles of curves. A closed outline
// repeats its first point at the end, so a plain rect has five.
std::vector<DPoint> anchors(const ShapesLayer::sDataHolder& s, size_t path = 0)
{
    return s.paths->at(path)->AnchorPoints();
}

TEST(SvgShapes, OutlinesOfTheBasicShapes)
{
    // The view is 200 by 100 here, which matters for the circle's percentage. The rects cover a
    // single radius given for both directions and one too large for the box.
    Converted c("<svg><rect x='10' y='10' width='40' height='20'/>"
                "<rect x='0' y='0' width='40' height='20' rx='5'/>"
                "<rect x='0' y='0' width='40' height='20' rx='30'/>"
                "<circle cx='50' cy='50' r='10%'/>"
                "<ellipse cx='5' cy='5' ry='4'/>"
                "<polygon points='0,0 10,0 10,10'/><polyline points='0,0 10,0 10,10'/><polyline points='3'/>"
                "<line x1='0' y1='0' x2='3' y2='4' fill='red'/>"
                "<path d='M0 0 L10 0 L10 10 Z M20 0 L30 0'/></svg>");
    ASSERT_EQ(c.count(), 9u);  // the one-number polyline makes none
    EXPECT_EQ(anchors(c.shape(0)), (std::vector<DPoint>{{10, 10}, {50, 10}, {50, 30}, {10, 30}, {10, 10}}));
    const std::vector<DPoint> rounded = anchors(c.shape(1));
    // Two points for each of the four corners, and the start again at the end.
    ASSERT_EQ(rounded.size(), 9u);
    EXPECT_EQ(rounded[0], DPoint(5, 0));
    EXPECT_EQ(rounded[2], DPoint(40, 5));  // radius 5 in both directions
    // The radius of 30 is limited separately in each direction: to 40 / 2 = 20 across and 20 / 2 =
    // 10 down. The straight sides on the left and right shrink to a point, such as (40, 10).
    const std::vector<DPoint> cut = anchors(c.shape(2));  // radii cut to half the size: 20 by 10
    EXPECT_NE(std::find(cut.begin(), cut.end(), DPoint(40, 10)), cut.end());
    EXPECT_NE(std::find(cut.begin(), cut.end(), DPoint(20, 20)), cut.end());
    // The radius is 10 % of 200 = 20, so the circle around 50 reaches from 30 to 70.
    const DRect circle = c.shape(3).paths->GetBounds(true);
    EXPECT_NEAR(circle.left, 30, 1e-9);  // 10 % of the width, also vertically
    EXPECT_NEAR(circle.bottom, 70, 1e-9);
    // Only ry is given, and rx takes its value: 2 x 4 = 8 across.
    const DRect ellipse = c.shape(4).paths->GetBounds(true);
    EXPECT_NEAR(ellipse.right - ellipse.left, 8, 1e-9);
    EXPECT_EQ(anchors(c.shape(5)).back(), DPoint(0, 0));  // the polygon closes
    EXPECT_EQ(anchors(c.shape(6)).back(), DPoint(10, 10));
    // The line from (0, 0) to (3, 4) has a length of exactly 5, so no tolerance is needed.
    EXPECT_EQ(c.record(7).pathLength, 5);
    EXPECT_EQ(c.shape(7).fill.mode, 0u);  // a line is never filled
    ASSERT_EQ(c.shape(8).paths->size(), 2u);  // one path per subpath
    // The first outline adds its closing side: 10 + 10 + 14.14. With the 10 of the second the sum
    // is about 44.14.
    EXPECT_NEAR(c.record(8).pathLength, 20 + std::sqrt(200.0) + 10, 0.5);  // both subpaths
}

TEST(SvgShapes, GeometryInEmAndExFollowsTheInheritedFontSize)
{
    // The rect inherits a font size of 10, so 1em is 10, 4ex is 4 x 5 = 20 and 3em is 30. That
    // puts its right edge at 10 + 20 and its bottom at 2 + 30.
    Converted c("<svg><g font-size='10'><rect x='1em' y='2' width='4ex' height='3em'/>"
                "<circle cx='5' cy='5' r='0.5em' font-size='8'/></g></svg>");
    const DRect rect = c.record(0).children.at(0)->shapesData->paths->GetBounds(true);
    EXPECT_DOUBLE_EQ(rect.left, 10);
    EXPECT_DOUBLE_EQ(rect.right, 30);  // an ex is half the em
    EXPECT_DOUBLE_EQ(rect.bottom, 32);
    // The circle sets a font size of 8 for itself, and its own em must use that: the radius is 4,
    // the width 8.
    const DRect circle = c.record(0).children.at(1)->shapesData->paths->GetBounds(true);
    EXPECT_NEAR(circle.right - circle.left, 8, 1e-9);  // its own font size
}

TEST(SvgShapes, PathsAreMappedAndNamedShapesKeptInTheirOwnCoordinates)
{
    Converted c("<svg><g transform='translate(100,0)'><defs><rect id='d' width='5' height='5'/></defs>"
                "<rect id='r' x='1' y='1' width='2' height='2' transform='scale(2)'/></g></svg>");
    // The defs make no record, so the visible rect is the group's first child. Its own scale acts
    // before the group's move: the left edge goes 1 to 2 to 102, the right edge 3 to 6 to 106.
    const DRect placed = c.record(0).children.at(0)->shapesData->paths->GetBounds(true);
    EXPECT_DOUBLE_EQ(placed.left, 102);
    EXPECT_DOUBLE_EQ(placed.right, 106);
    ASSERT_TRUE(c.svg->pathsById.count("r"));
    // The map by id keeps the outline before any transform, so an element referring to it can
    // place it by its own. The left edge is still 1.
    EXPECT_DOUBLE_EQ(c.svg->pathsById.at("r")->GetBounds(true).left, 1);
    // A shape inside defs is not drawn but must be found by id, so it is registered although it
    // has no record.
    ASSERT_TRUE(c.svg->pathsById.count("d"));
    EXPECT_DOUBLE_EQ(c.svg->pathsById.at("d")->GetBounds(true).right, 5);
}

// A path someone else holds is copied before a change, once; a private path and no path stay.
TEST(SvgShapes, DetachVPathCopiesASharedPathOnce)
{
    VPath::ptr_t held(new VPath());
    held->MoveTo(1, 2);
    held->LineTo(3, 4);
    // Two owners now hold the same path, the state in which a change through one would show in the
    // other.
    VPath::ptr_t mine = held;
    DetachVPath(mine);
    ASSERT_NE(mine.get(), held.get());
    EXPECT_EQ(mine->points.size(), held->points.size());
    // Changes the copy and then looks at the original: its left edge stays at 1, which proves the
    // points were copied and not just the pointer.
    mine->Transform(DAffineTransform::translation(10, 0), false);
    EXPECT_DOUBLE_EQ(held->GetBounds().left, 1);
    // The plain pointer does not count as an owner, so the path stays private and the second call
    // must leave it in place.
    const VPath* unique = mine.get();
    DetachVPath(mine);
    EXPECT_EQ(mine.get(), unique);
    VPath::ptr_t none;
    DetachVPath(none);
    EXPECT_FALSE(none);
}

TEST(SvgShapes, GroupsSwitchesAndWhatMakesNoRecord)
{
    // A group with nothing to draw makes no record, which leaves two of the three top-level
    // elements.
    Converted c("<svg><g id='empty'><title>t</title></g><switch><rect width='1' height='1'/><circle r='1'/></switch>"
                "<g id='half' opacity='50%'><rect width='1' height='1'/></g></svg>");
    ASSERT_EQ(c.count(), 2u);
    EXPECT_EQ(c.record(0).children.size(), 2u);  // every alternative of a switch
    EXPECT_EQ(c.record(1).name, QString("half"));
    EXPECT_EQ(c.record(1).opacity, 0.5);  // a percentage, not an unreadable number hiding the group
    // Path data has to begin with a move. Data that starts with a line ends the conversion with an
    // error instead of skipping the shape.
    EXPECT_EQ(formattest::errorOf([] { Converted bad("<svg><path d='L 1 1'/></svg>"); }), QString("Read error!"));

    // A negative rect size is an error in SVG and draws nothing; a zero size keeps its path.
    Converted rects("<svg><rect width='-10' height='5'/><rect width='10' height='-5'/><rect width='-1' height='-1'/>"
                    "<rect x='2' width='0' height='5'/></svg>");
    // The three rects with a negative side are dropped; the record left is the one with zero
    // width, known by its start at x = 2.
    ASSERT_EQ(rects.count(), 1u);
    EXPECT_EQ(anchors(rects.shape(0)).front(), DPoint(2, 0));
}

TEST(SvgShapes, TheStyleOfAShapeRecord)
{
    // The bare rect shows the initial values. The scale of 1.5 is chosen so that the default
    // stroke width needs rounding.
    Converted plain("<svg><rect width='1' height='1'/></svg>", 200, 100, 1.5);
    const ShapesLayer::sDataHolder& d = plain.shape(0);
    EXPECT_EQ(plain.record(0).opacity, 1.0);
    EXPECT_EQ(d.fill.gradientParams.opacity, 100);
    // Without a stroke the mode is 0 and the colour is transparent, yet width, cap and join are
    // still filled in, so they hold usable values if the stroke is switched on later.
    EXPECT_EQ(d.stroke.mode, 0u);
    EXPECT_EQ(d.stroke.color.toQColor().alpha(), 0);
    EXPECT_EQ(d.stroke.width, 2);  // round(1 x 1.5)
    EXPECT_EQ(d.stroke.opacity, 100);
    EXPECT_EQ(d.stroke.capStyle, 0);
    EXPECT_EQ(d.stroke.joinStyle, 0);
    EXPECT_EQ(d.fill.mode, 1u);  // black, the initial fill
    EXPECT_EQ(d.fill.color.toQColor(), QColor(0, 0, 0));

    Converted styled("<svg><defs><linearGradient id='g'><stop stop-color='blue'/></linearGradient></defs>"
                     "<rect width='1' height='1' stroke='red' stroke-width='2' fill-opacity='0.333' "
                     "stroke-linecap='round' stroke-linejoin='bevel' opacity='0.5'/>"
                     "<rect width='1' height='1' style='stroke:url(#g);stroke-width:2px;fill-opacity:0.125' "
                     "stroke-linecap='Round' stroke-linejoin='round'/>"
                     "<rect width='1' height='1' stroke='none' stroke-width='5' stroke-linecap='square'/></svg>",
                     200, 100, 1.5);
    const ShapesLayer::sDataHolder& red = styled.shape(0);
    EXPECT_EQ(red.stroke.mode, 1u);
    EXPECT_EQ(red.stroke.color.toQColor(), QColor(255, 0, 0));
    // 2 x 1.5 = 3, already whole.
    EXPECT_EQ(red.stroke.width, 3);
    EXPECT_EQ(red.fill.gradientParams.opacity, 33);
    // Cap and join use the numbers of Qt's pen styles: 32 is a round cap, 16 a square one, 64 a
    // bevel join and 128 a round one. Flat caps and miter joins are 0.
    EXPECT_EQ(red.stroke.capStyle, 32);
    EXPECT_EQ(red.stroke.joinStyle, 64);
    EXPECT_EQ(styled.record(0).opacity, 0.5);
    // The stroke refers to a gradient with a single stop, so it comes out as that stop's plain
    // blue.
    const ShapesLayer::sDataHolder& blue = styled.shape(1);
    EXPECT_EQ(blue.stroke.color.toQColor(), QColor(0, 0, 255));
    EXPECT_EQ(blue.stroke.width, 3);
    // 0.125 is 12.5 percent, and the half is rounded up.
    EXPECT_EQ(blue.fill.gradientParams.opacity, 13);
    // Keywords are matched with their case: the capital letter in the cap attribute makes it
    // unknown, and the flat default stays.
    EXPECT_EQ(blue.stroke.capStyle, 0);
    EXPECT_EQ(blue.stroke.joinStyle, 128);
    const ShapesLayer::sDataHolder& none = styled.shape(2);
    EXPECT_EQ(none.stroke.mode, 0u);
    // 5 x 1.5 = 7.5 becomes 8. The width and the square cap are read even though the stroke is
    // none.
    EXPECT_EQ(none.stroke.width, 8);
    EXPECT_EQ(none.stroke.capStyle, 16);
}

// The fill paint of the file's first shape.
QVariant paintOf(const QByteArray& body)
{
    // The body must end with the element under test, and that element must make a record: the last
    // element is paired with the last record below. Definitions may come before it.
    Converted c("<svg>" + body + "</svg>");
    const auto& shape = c.root->children.back();
    // The box is widened to whole pixels, left and top downwards, right and bottom upwards, so it
    // still contains the outline.
    const DRect b = c.shape(c.count() - 1).paths->GetBounds(true);
    return c.svg->ResolveFillPaint(shape, IRect(int(std::floor(b.left)), int(std::floor(b.top)),
                                                int(std::ceil(b.right)), int(std::ceil(b.bottom))));
}

// Lists the stop positions in their stored order, which lets a test see that stops are neither
// sorted nor lost.
std::vector<float> positions(const SVG::Gradient& g)
{
    std::vector<float> out;
    for (const GradientStop& s : g.stops)
        out.push_back(s.position);
    return out;
}

TEST(SvgShapes, GradientFills)
{
    const QByteArray box = "<rect width='100' height='50' fill='url(#g)'/>";
    const QVariant plain = paintOf("<linearGradient id='g'><stop offset='0%' stop-color='red'/>"
                                   "<stop offset='100%' stop-color='blue' stop-opacity='0.5'/></linearGradient>" + box);
    // A paint is either a gradient or a colour, so the type is checked before the value is taken
    // out; a wrong type would otherwise yield a default gradient.
    ASSERT_EQ(plain.userType(), SVG::GradientTypeId());
    // Scale and offsets are relative to the box and its centre. By default the gradient runs along
    // the top edge from left to right: its full width gives a scale of 1, its middle is centred
    // across, and it lies 25 units above the centre of a box 50 high, hence -0.5.
    const SVG::Gradient g = plain.value<SVG::Gradient>();
    EXPECT_EQ(g.type, 0);
    EXPECT_NEAR(g.angle, 0, 1e-9);
    EXPECT_NEAR(g.scale, 1, 1e-9);
    EXPECT_NEAR(g.offsetX, 0, 1e-9);
    EXPECT_NEAR(g.offsetY, -0.5, 1e-9);
    ASSERT_EQ(g.stops.size(), 2);
    EXPECT_EQ(g.stops[0].color.toQColor(), QColor(255, 0, 0));
    EXPECT_EQ(g.stops[1].opacity, 50);

    // Stops at 0 and 1 are added where the list begins later or ends earlier. The order of the
    // file is kept, so 80 % before 20 % gives 0, 0.8, 0.2, 1. An offset of 1.5 is not cut and
    // needs no extra end.
    const auto stopsOf = [&](const char* stops) {
        return positions(paintOf("<linearGradient id='g'>" + QByteArray(stops) + "</linearGradient>" + box)
                             .value<SVG::Gradient>());
    };
    EXPECT_EQ(stopsOf("<stop offset='0.2'/><stop offset='0.8'/>"), (std::vector<float>{0, 0.2f, 0.8f, 1}));
    EXPECT_EQ(stopsOf("<stop offset='80%'/><stop offset='20%'/>"), (std::vector<float>{0, 0.8f, 0.2f, 1}));
    EXPECT_EQ(stopsOf("<stop offset='0'/><stop offset='1.5'/>"), (std::vector<float>{0, 1.5f}));

    const QVariant rotated = paintOf("<linearGradient id='g' gradientTransform='rotate(90)'><stop offset='0'/>"
                                     "<stop offset='1'/></linearGradient><rect width='100' height='100' fill='url(#g)'/>");
    // The layer model counts angles the other way round from SVG, so a turn by 90 is stored as
    // -90.
    EXPECT_NEAR(rotated.value<SVG::Gradient>().angle, -90, 1e-9);

    // The default circle is centred in the box and reaches its edges, which gives no offset and a
    // scale of 1.
    const QVariant radial = paintOf("<radialGradient id='g'><stop offset='0'/><stop offset='1'/></radialGradient>" + box);
    ASSERT_EQ(radial.userType(), SVG::GradientTypeId());
    EXPECT_EQ(radial.value<SVG::Gradient>().type, 1);
    EXPECT_NEAR(radial.value<SVG::Gradient>().scale, 1, 1e-9);
    EXPECT_NEAR(radial.value<SVG::Gradient>().offsetX, 0, 1e-9);
    EXPECT_NEAR(radial.value<SVG::Gradient>().offsetY, 0, 1e-9);
}

TEST(SvgShapes, FillsThatBecomeOneColourOrNone)
{
    const QByteArray box = "<rect width='100' height='50' fill='url(#g)'/>";
    // If the paint were a gradient, taking a colour from it would give an invalid one, so these
    // comparisons also check that the gradient was replaced.
    const auto colour = [&](const QByteArray& gradient) { return paintOf(gradient + box).value<QColor>(); };
    EXPECT_EQ(colour("<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='0.3'><stop stop-color='red'/>"
                     "<stop stop-color='lime'/></linearGradient>"),
              QColor(0, 255, 0));  // ends within half a unit: the last stop's colour
    // A radius of 0.05 is too small for a visible run of colours, so the area takes the last stop,
    // as outside any radial gradient.
    EXPECT_EQ(colour("<radialGradient id='g' gradientUnits='userSpaceOnUse' r='0.05'><stop stop-color='red'/>"
                     "<stop stop-color='blue'/></radialGradient>"),
              QColor(0, 0, 255));
    // In the default units the same numbers are fractions of the box: a real gradient.
    EXPECT_EQ(paintOf("<linearGradient id='g' x1='0' x2='0.3'><stop stop-color='red'/><stop stop-color='lime'/>"
                      "</linearGradient>" + box).userType(),
              SVG::GradientTypeId());
    EXPECT_EQ(colour("<linearGradient id='g'><stop stop-color='red'/></linearGradient>"), QColor(255, 0, 0));
    // An unknown id, an element that is not a gradient and a gradient without stops each give an
    // invalid paint, which stands for no fill rather than black.
    EXPECT_FALSE(paintOf(box).isValid());  // no element with that id
    EXPECT_FALSE(paintOf("<pattern id='g'/>" + box).isValid());
    EXPECT_FALSE(paintOf("<linearGradient id='g'/>" + box).isValid());

    // Stops inherited through a reference to a definition.
    const QVariant inherited =
        paintOf("<defs><linearGradient id='base'><stop offset='0'/><stop offset='1'/></linearGradient>"
                "<linearGradient id='g' href='#base'/></defs>" + box);
    // The gradient has no stops of its own. Had they not been taken from the one it refers to, the
    // result would be an invalid paint.
    EXPECT_EQ(inherited.userType(), SVG::GradientTypeId());
}

// A gradient that paints one colour keeps its stop's opacity: in the fill and stroke opacity of
// the record, on top of the element's own fill-opacity and stroke-opacity.
TEST(SvgShapes, OneColourGradientsKeepTheStopOpacity)
{
    // The opacities multiply and are held in percent: a stop of 0.5 under a fill-opacity of 0.5
    // gives 25, and under a stroke-opacity of 0.2 gives 10.
    const struct
    {
        const char* style;
        int fillOpacity, strokeOpacity;
    } cases[] = {
        {"fill='url(#g)' stroke='url(#g)'", 50, 50},
        {"fill='url(#g)' fill-opacity='0.5' stroke='url(#g)' stroke-opacity='0.2'", 25, 10},
        {"fill='url(#h)' stroke='url(#h)'", 40, 40},  // degenerate: the last stop
        {"fill='red' stroke='blue'", 100, 100},
    };
    for (const auto& c : cases) {
        Converted shapes("<svg><defs><linearGradient id='g'><stop offset='0.5' stop-color='green' stop-opacity='0.5'/>"
                         "</linearGradient><linearGradient id='h' x1='0' x2='0'><stop stop-color='green' "
                         "stop-opacity='0.4'/><stop stop-color='green' stop-opacity='0.4'/></linearGradient></defs>"
                         "<rect width='100' height='50' " + QByteArray(c.style) + "/></svg>");
        const ShapesLayer::sDataHolder& d = shapes.shape(0);
        EXPECT_EQ(d.fill.mode, 1u) << c.style;
        // The colour itself must stay opaque. If it carried the stop's opacity as well, the
        // opacity would count twice.
        EXPECT_EQ(d.fill.color.toQColor().alpha(), 255) << c.style;
        EXPECT_EQ(d.fill.gradientParams.opacity, c.fillOpacity) << c.style;
        EXPECT_EQ(d.stroke.mode, 1u) << c.style;
        EXPECT_EQ(d.stroke.color.toQColor().alpha(), 255) << c.style;
        EXPECT_EQ(d.stroke.opacity, c.strokeOpacity) << c.style;
    }
}

// Opacities and stroke widths are kept unclamped in whole percent and pixels; a file's number
// beyond an int (an infinity too) keeps to the int's end and NaN gives 0 (their casts were
// undefined: the reader's fuzz target met stop-opacity="0.5e+308").
TEST(SvgShapes, OpacitiesAndWidthsBeyondAnIntKeepToItsEnds)
{
    // The percentage is formed before the limit is applied: 0.5e308 x 100 is already an infinity,
    // 1e300 x 100 is still finite but far beyond an int, and 2e7 x 100 = 2000000000 just fits and
    // must pass unchanged. Rows without a stroke-width expect the default of 1.
    const int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    const struct
    {
        const char *stopOpacity, *style;
        int stop, fill, stroke, width;
    } cases[] = {
        {"0.125", "fill-opacity='0.5' stroke-opacity='0.25' stroke-width='3'", 13, 50, 25, 3},
        {"0.5e+308", "fill-opacity='1e300' stroke-opacity='1e300' stroke-width='1e300'", most, most, most, most},
        {"-0.5e+308", "fill-opacity='-1e300' stroke-opacity='-1e300'", least, least, least, 1},
        {"2e7", "fill-opacity='2e7' stroke-opacity='2e7' stroke-width='2e9'", 2000000000, 2000000000, 2000000000,
         2000000000},
        {"nan", "fill-opacity='inf' stroke-opacity='-inf'", 0, most, least, 1},
    };
    for (const auto& c : cases) {
        // One text serves both stops, with a placeholder for the offset. Two stops over a box 100
        // wide keep this a real gradient, so the opacity remains on the stops and does not move
        // into the fill.
        const QByteArray stop = "<stop offset='%1' stop-color='green' stop-opacity='" + QByteArray(c.stopOpacity) + "'/>";
        // The replacement changes an array in place, so it works on a copy and the text can be
        // used again for the second stop.
        Converted shapes("<svg><defs><linearGradient id='g'>" + QByteArray(stop).replace("%1", "0") +
                         QByteArray(stop).replace("%1", "1") + "</linearGradient></defs><rect width='100' "
                         "height='50' fill='url(#g)' stroke='blue' " + QByteArray(c.style) + "/></svg>");
        ASSERT_EQ(shapes.count(), 1u) << c.style;
        const ShapesLayer::sDataHolder& d = shapes.shape(0);
        ASSERT_EQ(d.fill.mode, 2u) << c.stopOpacity;
        // Without this check an empty list would pass, as the loop below would compare nothing.
        ASSERT_FALSE(d.fill.gradient.stops.isEmpty());
        for (const GradientStop& s : d.fill.gradient.stops)
            EXPECT_EQ(s.opacity, c.stop) << c.stopOpacity;
        EXPECT_EQ(d.fill.gradientParams.opacity, c.fill) << c.style;
        EXPECT_EQ(d.stroke.opacity, c.stroke) << c.style;
        EXPECT_EQ(d.stroke.width, c.width) << c.style;
    }
}

TEST(SvgShapes, DashArraysBecomeThePensDashesInStrokeWidths)
{
    struct Case { const char* style; int penStyle; std::vector<float> dashes; };
    // Dash lengths are divided by the stroke width: 6 and 3 at a width of 2 give 3 and 1.5. The
    // pen style is Qt's number, 6 for custom dashes and 1 for a solid line. A negative entry, a
    // list of zeros or unreadable text falls back to solid with no pattern.
    const Case cases[] = {
        {"stroke-width='2' stroke-dasharray='6 3'", 6, {3, 1.5f}},
        {"stroke-width='2' stroke-dasharray='6,3,2'", 6, {3, 1.5f, 1, 3, 1.5f, 1}},  // odd: the list twice
        {"stroke-width='2' style='stroke-dasharray: 4 4'", 6, {2, 2}},
        {"stroke-width='2' stroke-dasharray='none'", 1, {}},
        {"stroke-width='2' stroke-dasharray='-1 2'", 1, {}},
        {"stroke-width='2' stroke-dasharray='0 0'", 1, {}},
        {"stroke-width='2' stroke-dasharray='a b'", 1, {}},
    };
    for (const Case& c : cases) {
        Converted shapes(QByteArray("<svg><line x2='50' stroke='red' ") + c.style + "/></svg>");
        ASSERT_EQ(shapes.count(), 1u) << c.style;
        EXPECT_EQ(int(shapes.shape(0).stroke.penStyle), c.penStyle) << c.style;
        EXPECT_EQ(shapes.shape(0).stroke.dashPattern, c.dashes) << c.style;
    }
    // Inherited from a group, scaled with the document.
    Converted scaled("<svg><g stroke-dasharray='5 5'><line x2='50' stroke='red' stroke-width='1'/></g></svg>", 200, 100, 2);
    ASSERT_EQ(scaled.count(), 1u);
    ASSERT_EQ(scaled.record(0).children.size(), 1u);
    // The scale of 2 doubles both the dashes and the width, so it cancels out: 10 / 2 is again 5.
    EXPECT_EQ(scaled.record(0).children[0]->shapesData->stroke.dashPattern, (std::vector<float>{5, 5}));
}

TEST(SvgShapes, NegativeRadiiDrawNothingOrFallBackToTheOtherRadius)
{
    Converted c("<svg><circle cx='50' cy='50' r='-5'/><circle cx='50' cy='50' r='0'/>"
                "<ellipse cx='50' cy='50' rx='-5' ry='-6'/><ellipse id='auto' cx='50' cy='50' rx='-5' ry='10'/></svg>");
    // A zero radius removes the circle, unlike a rect of zero width, which keeps its record. An
    // ellipse is dropped when both radii are negative.
    ASSERT_EQ(c.count(), 1u);  // only the ellipse with one usable radius
    EXPECT_EQ(c.record(0).name, QString("auto"));
    const DRect b = c.shape(0).paths->GetBounds(true);
    // The negative rx is replaced by ry = 10, so the ellipse becomes a circle 20 across.
    EXPECT_NEAR(b.width(), 20, 1e-6);
    EXPECT_NEAR(b.height(), 20, 1e-6);
}

}  // namespace
