// The element walk of the SVG reader: dropped subtrees, "use" copies and their placement, nested
// viewports, style sheets in scope, text paths, classes, and references that loop or fan out.
#include "formats/format_test_support.h"
#include "formats/svg/svg_walk_support.h"

#include "formats/svg/SvgLength.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document::FileFormat;
using svgtest::Walked;

namespace {

// A property that holds no colour comes back as an invalid QColor, which differs from black, so a
// comparison with QColor(0, 0, 0) also proves that a colour was set.
QColor fillOf(const std::shared_ptr<SvgNodeData>& node)
{
    return node->GetProperty("fill").value<QColor>();
}

// Takes a point from the node's own coordinates to the outermost ones, through the transforms of
// its ancestors as well.
DPoint mapped(const std::shared_ptr<SvgNodeData>& node, DPoint p)
{
    return node->GetGlobalTransform().map(p);
}

TEST(SvgElementWalk, DisplayNoneDropsTheSubtreeOnlyAsAnAttribute)
{
    // The attribute removes the group together with the rect inside it, while the same word in a
    // style leaves the node in the tree.
    Walked w("<svg><g id='gone' display='none'><rect id='inner'/></g>"
             "<g id='shown' display='inline'/><g id='styled' style='display:none'/></svg>");
    EXPECT_FALSE(w.byId("gone"));
    EXPECT_FALSE(w.byId("inner"));
    ASSERT_TRUE(w.byId("shown"));
    EXPECT_EQ(w.svg->AttributeText(w.byId("shown")->LookupAttribute("display")), QByteArray("inline"));
    EXPECT_TRUE(w.byId("styled"));
}

TEST(SvgElementWalk, UseCopiesAreMovedThenTransformed)
{
    // The point (0, 0) goes to (5, 0), then (15, 20), then (30, 40). Any other order of the three
    // steps ends elsewhere.
    Walked w("<svg><defs><rect id='r' x='3' fill='blue' transform='translate(5,0)'/></defs>"
             "<use id='u' xlink:href='#r' x='10' y='20' fill='red' transform='scale(2)'/>"
             "<use href='#r'/></svg>");
    const auto u = w.byId("u");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->name, QByteArray("rect"));
    const DPoint p = mapped(u, {0, 0});  // translate(5,0), then (10,20), then scale(2)
    EXPECT_DOUBLE_EQ(p.x, 30);
    EXPECT_DOUBLE_EQ(p.y, 40);
    // The fill of the use replaces the one that the rect carries itself.
    EXPECT_EQ(fillOf(u), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(w.svg->ToUserUnits(u->LookupAttribute("x"), 100, 0), 3);  // never the use's x
    // The defs element makes no child, so the two copies are all the root holds.
    ASSERT_EQ(w.root->children.size(), 2u);
    const auto plain = w.root->children[1];
    // A copy takes its id from the use and not from the definition; without one it stays unnamed
    // instead of repeating "r".
    EXPECT_TRUE(plain->id.isEmpty());
    EXPECT_DOUBLE_EQ(mapped(plain, {0, 0}).x, 5);  // keeps its own transform
    EXPECT_EQ(fillOf(plain), QColor(0, 0, 255));
}

TEST(SvgElementWalk, EveryAttributeOfAnElementAndOfAUseReachesItsNode)
{
    // Thousands of attributes on both elements, each with a value of its own (i * 7), so a lost or
    // swapped one shows. The names differ by prefix, so neither set can hide the other.
    QByteArray own, placed;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray value = "='" + QByteArray::number(i * 7) + "'";
        own += " data-" + QByteArray::number(i) + value;
        placed += " use-" + QByteArray::number(i) + value;
    }
    Walked w("<svg><defs><rect id='r'" + own + " fill='red'/></defs>"
             "<use id='u' xlink:href='#r' stroke='blue'" + placed + "/></svg>");
    const auto u = w.byId("u");
    ASSERT_TRUE(u);
    // The first two, a middle one and the last stand for the whole range.
    for (int i : {0, 1, 1499, 2999}) {
        const QByteArray n = QByteArray::number(i);
        EXPECT_EQ(w.svg->AttributeText(u->LookupAttribute("data-" + n)), QByteArray::number(i * 7)) << i;
        EXPECT_EQ(w.svg->AttributeText(u->LookupAttribute("use-" + n)), QByteArray::number(i * 7)) << i;
    }
    // The fill comes from the rect and the stroke from the use: both sets of attributes meet in
    // one node.
    EXPECT_EQ(fillOf(u), QColor(255, 0, 0));
    EXPECT_EQ(u->GetProperty("stroke").value<QColor>(), QColor(0, 0, 255));
}

TEST(SvgElementWalk, UseOfAnElementOutsideDefsWalksItAgain)
{
    // The circle is drawn where it stands and once more for the use, which gives its id to the
    // second node.
    Walked w("<svg><circle id='c' r='2'/><use id='u' href='#c' x='1'/><use id='none' href='#missing'/></svg>");
    ASSERT_TRUE(w.byId("u"));
    EXPECT_EQ(w.byId("u")->name, QByteArray("circle"));
    EXPECT_EQ(w.root->children.size(), 2u);  // the unresolved use makes no node
}

TEST(SvgElementWalk, NestedViewportsAreShiftedNotScaled)
{
    Walked w("<svg><svg id='inner' x='5' viewBox='10 10 100 100' width='50'><rect id='r'/></svg>"
             "<svg id='tabs' viewBox='10\t10\t100\t100'/></svg>");
    // The viewBox origin (10, 10) moves to the viewport's own place: x is 10 - 10 + 5 = 5, and y
    // is 10 - 10 + 0 = 0.
    const DPoint p = mapped(w.byId("r"), {10, 10});
    EXPECT_DOUBLE_EQ(p.x, 5);
    EXPECT_DOUBLE_EQ(p.y, 0);
    // A viewBox whose numbers are parted by tabs gives no shift.
    EXPECT_TRUE(w.byId("tabs")->GetGlobalTransform().isIdentity());
}

TEST(SvgElementWalk, StyleElementsReachWhatTheirPlaceSays)
{
    // A style element inside a group holds for that group only, so the rect after it keeps the
    // default black.
    Walked w("<svg><g id='g'><style>rect{fill:red}</style><style>rect{fill:green}</style><rect id='in'/></g>"
             "<rect id='after'/></svg>");
    EXPECT_EQ(fillOf(w.byId("in")), QColor(255, 0, 0));  // the second style element is ignored
    EXPECT_EQ(fillOf(w.byId("after")), QColor(0, 0, 0));

    // A sheet in defs at the top level reaches the elements that follow it.
    Walked top("<svg><rect id='before'/><defs><style>.a{fill:blue}</style></defs><rect id='a' class='a'/></svg>");
    EXPECT_EQ(fillOf(top.byId("a")), QColor(0, 0, 255));
    Walked group("<svg><g><defs><style>.a{fill:blue}</style></defs></g><rect id='later' class='a'/></svg>");
    EXPECT_EQ(fillOf(group.byId("later")), QColor(0, 0, 255));  // a defs in a group reaches later siblings
}

TEST(SvgElementWalk, TextPathsAndCharacterData)
{
    Walked w("<svg><defs><path id='p' d='M0 0 L10 0' transform='translate(7,0)'/></defs>"
             "<text id='t' transform='scale(3)'><textPath href='#p'>on</textPath></text>"
             "<text id='lost' transform='scale(3)'><textPath href='#nope'>x</textPath></text>"
             "<g id='g'>loose words</g></svg>");
    // The point (1, 0) moves by 7 to 8 and is then scaled by 3 to 24; the other order would give
    // 10.
    const DPoint p = mapped(w.byId("t"), {1, 0});  // the path's transform, then the text's own
    EXPECT_DOUBLE_EQ(p.x, 24);
    // When the path is not found, the text loses its own scale(3) too.
    EXPECT_TRUE(w.byId("lost")->transform.isIdentity());
    // Loose characters in a group become a child node without a name that carries the text.
    const auto g = w.byId("g");
    ASSERT_EQ(g->children.size(), 1u);
    EXPECT_TRUE(g->children[0]->name.isEmpty());
    EXPECT_EQ(w.svg->VariantToText(g->children[0]->textContent), QString("loose words"));
}

TEST(SvgElementWalk, ClassWordsKeepTheirOrderAndRepeats)
{
    // Two blanks in a row make no empty word between them.
    Walked w("<svg><rect id='r' class='a  b a'/></svg>");
    EXPECT_EQ(w.byId("r")->classNames, (QList<QByteArray>{"a", "b", "a"}));
}

TEST(SvgElementWalk, LoopingAndFanningReferencesEnd)
{
    // A use of itself, of its own group, and a pair that name each other: dropped where they loop.
    Walked loops("<svg><use id='self' href='#self'/><g id='g'><use id='up' href='#g'/></g>"
                 "<use id='a' href='#b'/><use id='b' href='#a'/></svg>");
    // Reaching this line is the point of the check: a loop that was followed would not return.
    ASSERT_TRUE(loops.root);

    // Each level uses the one before ten times: 10^9 copies are refused, quickly, whether the
    // levels are definitions (copied) or plain content (walked again for every use).
    const auto levels = [](const char* prefix) {
        // Builds groups 1 to 9, each holding ten uses of the level below. Level 0 is the single
        // rect that the caller supplies, so level n stands for 10^n rects.
        QByteArray out;
        for (int level = 1; level <= 9; ++level) {
            out += "<g id='" + QByteArray(prefix) + QByteArray::number(level) + "'>";
            for (int i = 0; i < 10; ++i)
                out += "<use href='#" + QByteArray(prefix) + QByteArray::number(level - 1) + "'/>";
            out += "</g>";
        }
        return out;
    };
    // The definitions cost nothing until the last use asks for level 9, and so for 10^9 copies.
    const QByteArray copied = "<svg><defs><rect id='l0'/>" + levels("l") + "</defs><use href='#l9'/></svg>";
    EXPECT_EQ(formattest::errorOf([&] { Walked w(copied); }), QString("Read error!"));
    // Here the groups are content themselves, so each is walked where it stands as well as for the
    // uses that name it.
    const QByteArray walked = "<svg><rect id='m0'/>" + levels("m") + "</svg>";
    EXPECT_EQ(formattest::errorOf([&] { Walked w(walked); }), QString("Read error!"));
}

TEST(SvgElementWalk, BadPathDataEndsTheLoad)
{
    // An unknown path command fails the whole load instead of dropping only that shape.
    EXPECT_EQ(formattest::errorOf([] { Walked w("<svg><path d='X 1 2'/></svg>"); }), QString("Read error!"));
}

}  // namespace
