// The content box of the SVG reader and the document size it fixes from the outermost
// element's viewBox, width and height.
#include "formats/format_test_support.h"
#include "formats/svg/svg_walk_support.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document::FileFormat;
using svgtest::Walked;

namespace {

// Wraps the body in an outermost element without sizes and measures its content. The box starts
// empty at zero, so a shape that adds nothing leaves it so.
DRect boundsOf(const QByteArray& body)
{
    Walked w("<svg>" + body + "</svg>");
    DRect box(0, 0, 0, 0);
    w.svg->GetContentBounds(w.root, box);
    return box;
}

void expectBox(const DRect& got, double l, double t, double r, double b, const char* what)
{
    EXPECT_NEAR(got.left, l, 1e-9) << what;
    EXPECT_NEAR(got.top, t, 1e-9) << what;
    EXPECT_NEAR(got.right, r, 1e-9) << what;
    EXPECT_NEAR(got.bottom, b, 1e-9) << what;
}

TEST(SvgDocumentSize, ContentBoxes)
{
    // The shape's corners go through the group's transform: 10 + 5 = 15 and 20 + 5 = 25, then 15 +
    // 30 = 45 and 25 + 40 = 65.
    expectBox(boundsOf("<g transform='translate(5 5)'><rect x='10' y='20' width='30' height='40'/></g>"), 15, 25,
              45, 65, "translated rect");
    expectBox(boundsOf("<circle cx='50' cy='50' r='10'/>"), 40, 40, 60, 60, "circle");
    // A turned circle is measured by the corners of its own box: (10, 10) turned by 45 degrees
    // lands at (0, 14.14), so each side is 14.14 from the centre and not 10.
    const double h = 10 * std::sqrt(2.0);
    expectBox(boundsOf("<circle cx='0' cy='0' r='10' transform='rotate(45)'/>"), -h, -h, h, h, "rotated circle");
    expectBox(boundsOf("<path d='M0 0 C 0 -50 10 -50 10 0'/>"), 0, 0, 10, 0, "end points only");
    expectBox(boundsOf("<rect x='0' y='0' width='50%' height='10'/>"), 0, 0, 50, 10, "percent of 100");
    // A flat line leaves the box empty, so the next shape replaces it.
    expectBox(boundsOf("<line x1='-100' y1='0' x2='100' y2='0'/><rect x='1' y='2' width='3' height='4'/>"), 1, 2, 4,
              6, "after a flat line");
    // A rect without x and y adds no area to the box, and neither does a circle without cx and cy.
    const DRect point = boundsOf("<rect width='100' height='50'/>");
    EXPECT_FALSE(point.left < point.right && point.top < point.bottom);
    const DRect none = boundsOf("<g/><circle r='3'/>");
    EXPECT_FALSE(none.left < none.right);
}

struct Size
{
    int width, height;
    double scale;
};

// Reads a whole file built from an opening tag and content; the closing tag is added here. The
// default content is 30 x 40 at (10, 20), which gives the sizes expected where the tag leaves them
// out.
Size readSize(const QByteArray& svgElement, const QByteArray& content = "<rect x='10' y='20' width='30' height='40'/>")
{
    QByteArray data = svgElement + content + "</svg>";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    SvgFileStruct svg(&buffer);
    svg.Read();
    return {svg.width, svg.height, svg.scale};
}

TEST(SvgDocumentSize, SizesFromTheOutermostElement)
{
    // With a viewBox the smaller ratio wins: 200 / 100 = 2 and 200 / 50 = 4 give scale 2 and 200 x
    // 100. Without one, a missing side comes from the content, and a percentage is taken of the
    // content's side: 50% of 30 is 15.
    const struct
    {
        const char* element;
        Size size;
    } cases[] = {
        {"<svg viewBox='0 0 100 50' width='200' height='200'>", {200, 100, 2}},
        {"<svg viewBox='0 0 100 50'>", {100, 50, 1}},
        {"<svg>", {30, 40, 1}},  // cropped to the content
        {"<svg width='300'>", {300, 40, 1}},
        {"<svg width='50%' height='100%'>", {15, 40, 1}},
    };
    for (const auto& c : cases) {
        const Size s = readSize(c.element);
        EXPECT_EQ(s.width, c.size.width) << c.element;
        EXPECT_EQ(s.height, c.size.height) << c.element;
        EXPECT_DOUBLE_EQ(s.scale, c.size.scale) << c.element;
    }
}

TEST(SvgDocumentSize, ContentIsPlacedInTheDocument)
{
    QByteArray data = "<svg width='300'><rect id='r' x='10' y='20' width='30' height='40'/></svg>";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    SvgFileStruct svg(&buffer);
    svg.Read();
    ASSERT_EQ(svg.rootLayer->children.size(), 1u);
    const DRect b = svg.rootLayer->children[0]->shapesData->paths->GetBounds(true);
    EXPECT_DOUBLE_EQ(b.left, 10);  // not shifted left: the width is given
    EXPECT_DOUBLE_EQ(b.top, 0);    // shifted up by the content's top
}

TEST(SvgDocumentSize, SizesThatCannotMakeADocument)
{
    // A zero width, a width beyond the range of int and a root that is dropped altogether each end
    // the read with the same message.
    EXPECT_EQ(formattest::errorOf([] { readSize("<svg viewBox='0 0 0 10' width='0'>"); }), QString("Read error!"));
    EXPECT_EQ(formattest::errorOf([] { readSize("<svg width='1e300'>"); }), QString("Read error!"));
    EXPECT_EQ(formattest::errorOf([] { readSize("<svg display='none'>"); }), QString("Read error!"));
}

}  // namespace
