// Node data of the SVG reader: definitions found by id with what they inherit through "href",
// finding by id among ancestors' children, copies that resolve within themselves, and the
// computed font properties.
#include "formats/svg/svg_walk_support.h"

#include "formats/svg/SvgLength.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;
using svgtest::Walked;

namespace {

TEST(SvgNodeData, DefinitionsInheritThroughTheirReference)
{
    // Each id sets up one case: B borrows from A, which has two stops; C borrows from One, which
    // has a single stop; R is radial but refers to a linear gradient; D names nothing after the
    // hash; E has no hash; L1 and L2 refer to each other.
    Walked w("<svg><defs>"
             "<linearGradient id='A' x1='1' y1='2'><stop offset='0'/><stop offset='1'/></linearGradient>"
             "<linearGradient id='B' x1='9' xlink:href='#A'/>"
             "<linearGradient id='One'><stop offset='0'/></linearGradient>"
             "<linearGradient id='C' href='#One'/>"
             "<radialGradient id='R' href='#A'/>"
             "<linearGradient id='D' href='#'/><linearGradient id='E' href='abc'/>"
             "<linearGradient id='bc' x2='4'/>"
             "<linearGradient id='L1' href='#L2'/><linearGradient id='L2' href='#L1'/>"
             "</defs></svg>");
    const auto b = w.svg->GetNodeById("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->children.size(), 2u);
    EXPECT_DOUBLE_EQ(w.svg->ToUserUnits(b->LookupAttribute("x1"), 100, 0), 9);  // its own wins
    EXPECT_DOUBLE_EQ(w.svg->ToUserUnits(b->LookupAttribute("y1"), 100, 0), 2);
    // The borrowed stops hang under B and not under A, so a walk up from a stop reaches the node
    // that was asked for.
    EXPECT_EQ(b->children[0]->parent, b.get());
    EXPECT_TRUE(w.svg->GetNodeById("C")->children.empty());  // one stop gives none
    const auto r = w.svg->GetNodeById("R");
    EXPECT_FALSE(r->attributes.count("y1"));  // another element name: no attributes...
    EXPECT_EQ(r->children.size(), 2u);        // ...but the stops
    // Of these definitions x2 is set on "bc" alone, so finding it on a node proves the node
    // borrowed from "bc". E does, because the first character of the reference is dropped even
    // when it is not a hash.
    EXPECT_FALSE(w.svg->GetNodeById("D")->attributes.count("x2"));
    EXPECT_TRUE(w.svg->GetNodeById("E")->attributes.count("x2"));  // "abc" names "bc"
    EXPECT_TRUE(w.svg->GetNodeById("L1"));  // a loop of references ends
    EXPECT_FALSE(w.svg->GetNodeById("missing"));
}

TEST(SvgNodeData, FindByIdSearchesTheChildrenOfEachAncestor)
{
    // "uncle" and "parent" are direct children of the root, an ancestor of "me". "grandchild" is
    // two levels below "me", so it is a direct child of neither "me" nor an ancestor.
    Walked w("<svg><g id='uncle'/><g id='parent'><g id='me'><g><rect id='grandchild'/></g></g></g></svg>");
    const auto me = w.byId("me");
    EXPECT_TRUE(me->FindById("uncle"));
    EXPECT_TRUE(me->FindById("parent"));
    EXPECT_FALSE(me->FindById("grandchild"));
    EXPECT_FALSE(me->FindById("uncle")->parent);  // a copy
}

TEST(SvgNodeData, CopiesResolveWithinThemselves)
{
    // The only red is on a group outside the gradient. The definition is cut off from that group,
    // so a stop without a colour of its own gets the initial black.
    Walked w("<svg><g stop-color='red'><defs><linearGradient id='G'><stop id='s1'/><stop/></linearGradient>"
             "</defs></g></svg>");
    const auto g = w.svg->GetNodeById("G");
    EXPECT_EQ(g->children[0]->GetProperty("stop-color").value<QColor>(), QColor(0, 0, 0));
}

TEST(SvgNodeData, FontProperties)
{
    Walked w("<svg width='200' height='300'>"
             "<g id='bolder' font-weight='bolder'><text id='t'/></g>"
             "<g id='w550' font-weight='550'/><g id='w549' font-weight='549'/><g id='w0' font-weight='0'/>"
             "<g font-weight='900'><g id='top' font-weight='bolder'/></g>"
             "<g font-weight='100'><g id='bottom' font-weight='lighter'/></g>"
             "<g id='large' font-size='large'><g id='larger' font-size='larger'/></g>"
             "<g id='pct' font-size='150%'/><g id='em' font-size='2em'/><g id='px' font-size='12px'/>"
             "<g font-stretch='ultra-expanded'><g id='wider' font-stretch='wider'/></g>"
             "<g font-stretch='ultra-condensed'><g id='narrower' font-stretch='narrower'/></g>"
             "<g font-stretch='condensed'><g id='inherit' font-stretch='inherit'/></g>"
             "<g font-style='oblique'><g id='Italic' font-style='Italic'/><g id='italic' font-style='italic'/></g>"
             "</svg>",
             200, 300);
    // A step is 100: starting from the normal 400, the group gets 500. The text has no weight of
    // its own, yet "bolder" is worked out anew from the group's 500.
    EXPECT_EQ(w.byId("bolder")->GetFontWeight(), 500);
    EXPECT_EQ(w.byId("t")->GetFontWeight(), 600);  // applied again below the group
    // Numbers go to the nearest hundred with halves rounded up, and 0 is raised to the lowest
    // weight, 100.
    EXPECT_EQ(w.byId("w550")->GetFontWeight(), 600);
    EXPECT_EQ(w.byId("w549")->GetFontWeight(), 500);
    EXPECT_EQ(w.byId("w0")->GetFontWeight(), 100);
    // Steps stop at the ends of the scale, so 900 cannot become 1000, nor 100 become 0.
    EXPECT_EQ(w.byId("top")->GetFontWeight(), 900);
    EXPECT_EQ(w.byId("bottom")->GetFontWeight(), 100);

    const auto size = [&](const char* id) { return w.svg->ToUserUnits(w.byId(id)->GetFontSize(), 300, 0); };
    // "large" is 0.2 inch at 96 units an inch, 19.2; "larger" is 1.2 times the parent's size,
    // 23.04.
    EXPECT_NEAR(size("large"), 0.2 * 96, 1e-9);
    EXPECT_NEAR(size("larger"), 0.2 * 1.2 * 96, 1e-9);
    EXPECT_NEAR(size("pct"), 450, 1e-9);  // a share of the document height
    EXPECT_EQ(size("em"), 0);
    EXPECT_EQ(size("px"), 12);
    // Without a node the size falls back to 16 user units.
    EXPECT_NEAR(w.svg->ToUserUnits(GetFontSize(nullptr), 300, 0), 16, 1e-9);

    // Stretch runs from 1, ultra-condensed, to 9, ultra-expanded, and a step past either end stays
    // there. "condensed" is 3.
    EXPECT_EQ(w.byId("wider")->GetFontStretch(), 9);
    EXPECT_EQ(w.byId("narrower")->GetFontStretch(), 1);
    EXPECT_EQ(w.byId("inherit")->GetFontStretch(), 3);
    // Keywords are matched with their case, so "Italic" is unknown and the parent's oblique, 2,
    // stays.
    EXPECT_EQ(w.byId("Italic")->GetFontStyle(), 2);  // no keyword: the parent's style
    EXPECT_EQ(w.byId("italic")->GetFontStyle(), 1);
}

}  // namespace
