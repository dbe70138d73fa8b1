// Transform lists of the SVG reader: each keyword's arguments and defaults, the order in which
// items act on a point, and the items that are skipped without a word.
#include "formats/svg/SvgTransformList.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document::FileFormat;

namespace {

DPoint mapped(const char* list, DPoint p)
{
    return SVG::transformFromList(list).map(p);
}

TEST(SvgTransformList, PointsMappedByEachForm)
{
    const struct
    {
        const char* list;
        DPoint in, out;
    } cases[] = {
        {"", {3, 4}, {3, 4}},
        {"   ", {3, 4}, {3, 4}},
        {"translate(5)", {1, 1}, {6, 1}},
        {"translate(5,-2)", {1, 1}, {6, -1}},
        {"scale(2)", {1, 3}, {2, 6}},
        {"scale(2,x)", {1, 3}, {2, 6}},
        {"scale(2 3)", {1, 3}, {2, 9}},
        {"rotate(90 10 10)", {20, 10}, {10, 20}},
        {"rotate(90 10)", {1, 0}, {0, 1}},  // two arguments: about the origin
        {"rotate(90,x,10)", {1, 10}, {0, 11}},  // an unreadable centre coordinate is 0
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"skewX(10 20)", {0, 1}, {0, 1}},
        {"matrix(2,0,0,2,10,10)", {1, 1}, {12, 12}},
        {"matrix(2 0 0 2 10 10)", {1, 1}, {12, 12}},
        {"matrix(2 0 0 2 5 5 9)", {1, 1}, {7, 7}},
        {"matrix(1 0 0 1 5)", {1, 1}, {1, 1}},
        {"matrix(x 0 0 2 0 0)", {3, 3}, {3, 6}},  // unreadable: the identity's value
        {"translate(10 0) scale(2)", {1, 0}, {12, 0}},  // the last item acts first
        {"scale(2) translate(10 0)", {1, 0}, {22, 0}},
        {"translate (5 5)", {0, 0}, {5, 5}},  // white space before the parenthesis
        {"  matrix  (  2 0 0 2 1 1  )  ", {1, 1}, {3, 3}},
        {"translate ( 5", {0, 0}, {5, 0}},
        {"Translate(5 5)", {0, 0}, {0, 0}},
        {"translate(10px 5)", {0, 0}, {0, 0}},
        {"translate(nan 5)", {0, 0}, {0, 0}},
        {"foo(1) translate(1 2)", {0, 0}, {1, 2}},
        {"scale(2) translate(10 20", {0, 0}, {20, 40}},  // a last item without ")" still applies
        {"translate(\t1\n,\r2 )", {0, 0}, {1, 2}},
    };
    for (const auto& c : cases) {
        const DPoint p = mapped(c.list, c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-12) << c.list;
        EXPECT_NEAR(p.y, c.out.y, 1e-12) << c.list;
    }
}

TEST(SvgTransformList, ComposesInFrontAndResetsASingularStart)
{
    DAffineTransform m = DAffineTransform::translation(100, 0);
    SVG::applyTransformList(m, "scale(2)");
    DPoint p = m.map(DPoint(1, 1));
    EXPECT_DOUBLE_EQ(p.x, 102);  // scaled first, then the earlier translation
    EXPECT_DOUBLE_EQ(p.y, 2);

    DAffineTransform singular = DAffineTransform::scaling(0, 5);
    SVG::applyTransformList(singular, "translate(1 1)");
    p = singular.map(DPoint(2, 3));
    EXPECT_DOUBLE_EQ(p.x, 3);
    EXPECT_DOUBLE_EQ(p.y, 4);
}

}  // namespace
