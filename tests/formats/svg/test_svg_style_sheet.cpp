// Style sheets and style attributes of the SVG reader: rules per selector, where the grammar
// ends a sheet, specificity and matching, and which declared value wins on a node.
#include "formats/svg/svg_walk_support.h"

#include "formats/svg/SvgDataSource.h"
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgRuleIndex.h"

#include <QColor>
#include <gtest/gtest.h>

#include <random>

using namespace Orvex::Document::FileFormat;
using svgtest::Walked;

namespace {

SvgRuleList rulesOf(const QByteArray& sheet)
{
    DataSourceMem source(sheet);
    return ParseStyleRules(source);
}

std::string describe(const SvgRuleList& rules)
{
    std::string s;
    for (const SvgStyleRule& r : rules) {
        s += r.selector.toStdString() + "{";
        for (const auto& d : r.declarations)
            s += d.first.toStdString() + ":" + d.second.toStdString() + ";";
        s += "}";
    }
    return s;
}

TEST(SvgStyleSheet, RulesAndWhereTheGrammarEnds)
{
    const struct
    {
        const char* sheet;
        const char* rules;
    } cases[] = {
        {"rect, circle { fill: red }", "rect{fill:red;}circle{fill:red;}"},
        {".a{fill:red;stroke:blue;}", ".a{fill:red;stroke:blue;}"},
        {"g{font-family: Arial, serif}", "g{font-family:Arial,serif;}"},
        {"g{stroke-dasharray: 1  2}", "g{stroke-dasharray:1 2;}"},
        {"a{fill:red} b{fill: red !important} c{fill:blue}", "a{fill:red;}"},
        {"a{width: 50%} b{fill:red}", ""},
        {"a{fill:red} b{fill:blue", "a{fill:red;}"},  // an unfinished set is dropped
        {"a{}", ""},
        {"", ""},
        // a selector with combinators stays whole (and matches nothing), however it is spaced
        {"g.c rect{fill:blue} rect{fill:red}", "g.c rect{fill:blue;}rect{fill:red;}"},
        {"svg  g   rect ,circle, #a .b{fill:red}", "svg g rect{fill:red;}circle{fill:red;}#a .b{fill:red;}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(rulesOf(c.sheet)), c.rules) << c.sheet;
}

TEST(SvgStyleSheet, StyleAttributes)
{
    const SvgDeclarations trailing = ParseStyleAttribute("fill:red;");
    ASSERT_EQ(trailing.size(), 2u);
    EXPECT_EQ(trailing[0], SvgDeclaration("fill", "red"));
    EXPECT_EQ(trailing[1], SvgDeclaration("", ""));
    const SvgDeclarations three = ParseStyleAttribute("a:b:c");
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0], SvgDeclaration("a", "c"));
    EXPECT_EQ(ParseStyleAttribute("lonely")[0], SvgDeclaration("lonely", "lonely"));
}

TEST(SvgStyleSheet, Specificity)
{
    const struct
    {
        const char* selector;
        unsigned value;
    } cases[] = {{"", 1000}, {"*", 0}, {"rect", 0}, {".a", 10}, {"#b", 100}, {"rect.a", 10},
                 {"#b .a", 110}, {".", 0}, {"a:hover", 10}, {"#a#b", 200}};
    for (const auto& c : cases) {
        EXPECT_EQ(SelectorSpecificity(c.selector), c.value) << c.selector;
        const SvgStyleRule rule{c.selector, {}};
        EXPECT_EQ(rule.parts.specificity, c.value) << c.selector;
    }
}

TEST(SvgStyleSheet, SelectorsMatchNamesClassesAndIds)
{
    SvgNodeData node("rect");
    node.id = "r1";
    node.classNames = {"a", "b"};
    // A rule's selector is taken apart once, when the rule is made, and matches as its text does.
    for (const char* yes : {"", "rect", ".a", ".b", "#r1", "rect.a", "rect#r1", "#r1.b"}) {
        EXPECT_TRUE(SelectorMatches(node, yes)) << yes;
        const SvgStyleRule rule{yes, {}};
        EXPECT_TRUE(SelectorMatches(node, rule.parts)) << yes;
    }
    for (const char* no : {"circle", ".c", "#r2", "g rect", "*", "rect>a", "rect.a.b", "rect:hover"}) {
        EXPECT_FALSE(SelectorMatches(node, no)) << no;
        const SvgStyleRule rule{no, {}};
        EXPECT_FALSE(SelectorMatches(node, rule.parts)) << no;
    }
}

TEST(SvgStyleSheet, TheRuleIndexFindsWhatTryingEveryRuleFinds)
{
    // Selectors of every shape over nodes of every shape, against the plain scan of all rules;
    // the index answers for whichever list it is given, also one that grew from the last.
    const char* const selectors[] = {"", "*", ".", "#", "rect", "circle", ".a", ".b", ".c", "#r1", "#r2",
                                     "rect.a", "circle.b", "rect#r1", "#r1.b", "#r2.a", "g rect",
                                     "rect:hover", "a.b.c", "rect>a"};
    std::vector<SvgNodeData> nodes;
    for (const char* name : {"rect", "circle", "g", "*"})
        for (const char* id : {"", "r1", "r2"})
            for (const QList<QByteArray>& classes :
                 {QList<QByteArray>(), QList<QByteArray>{"a"}, QList<QByteArray>{"b", "a", "a"}, QList<QByteArray>{"c"}}) {
                nodes.emplace_back(name);
                nodes.back().id = id;
                nodes.back().classNames = classes;
            }
    std::mt19937 random(7);
    SvgRuleIndex index;
    SvgRuleList rules;
    for (int round = 0; round < 12; ++round) {
        for (int k = 0; k < 8; ++k)
            rules.push_back({selectors[random() % std::size(selectors)], {}});
        const SvgRuleList grown = rules;
        for (const SvgNodeData& node : nodes) {
            std::vector<int> plain;
            for (int i = 0; i < grown.size(); ++i)
                if (SelectorMatches(node, grown[i].selector))
                    plain.push_back(i);
            EXPECT_EQ(index.Matching(node, grown), plain)
                << "round " << round << " node " << node.name.constData() << "#" << node.id.constData();
        }
    }
}

TEST(SvgStyleSheet, TheDeclaredValueThatWins)
{
    Walked w("<svg><style>rect{fill:red} .a{fill:green} rect{stroke:blue} rect{stroke:yellow}</style>"
             "<rect id='r' class='a'/><rect id='s' class='a' style='fill:#00f'/></svg>");
    Walked plain("<svg><g id='g' style='fill:blue'><rect id='inner' fill='red'/></g>"
                 "<g fill='blue'><rect id='plain'/></g><circle id='bare' stroke-width='wide'/></svg>");
    const auto colour = [&](const char* id, const char* property) {
        const auto node = w.byId(id) ? w.byId(id) : plain.byId(id);
        return node->GetProperty(property).value<QColor>();
    };
    EXPECT_EQ(colour("r", "fill"), QColor(0, 128, 0));      // the class rule is applied after the element rule
    EXPECT_EQ(colour("r", "stroke"), QColor(255, 255, 0));  // the later of equal rules
    EXPECT_EQ(colour("s", "fill"), QColor(0, 0, 255));      // inline beats every rule
    EXPECT_EQ(colour("inner", "fill"), QColor(255, 0, 0));  // the element's own attribute beats an ancestor's style
    EXPECT_EQ(colour("plain", "fill"), QColor(0, 0, 255));
    EXPECT_EQ(colour("bare", "fill"), QColor(0, 0, 0));
    EXPECT_FALSE(colour("bare", "stroke").isValid());
    EXPECT_FALSE(plain.byId("bare")->GetProperty("stroke-width").isValid());  // stored unreadable, not inherited
    EXPECT_FALSE(plain.byId("bare")->GetProperty("display").isValid());
}

// Combinators are not known, so a descendant rule paints nothing; above all not every element
// of its last word (the rect outside the group, red as every renderer draws it).
TEST(SvgStyleSheet, ARuleWithACombinatorLeavesOtherElementsAlone)
{
    Walked w("<svg><style>g.c rect{fill:blue} .x .y, #o{stroke:blue} svg > circle{fill:blue}</style>"
             "<g class='c'><rect id='in' fill='red'/></g><rect id='out' fill='red'/><circle id='c' fill='red'/>"
             "<rect id='o' class='y'/></svg>");
    for (const char* id : {"in", "out", "c"})
        EXPECT_EQ(w.byId(id)->GetProperty("fill").value<QColor>(), QColor(255, 0, 0)) << id;
    EXPECT_EQ(w.byId("o")->GetProperty("stroke").value<QColor>(), QColor(0, 0, 255));
}

TEST(SvgStyleSheet, TheSheetIsTheStyleElementsFirstCharacterData)
{
    Walked comment("<svg><style><!--rect{fill:red}--></style><rect id='r'/></svg>");
    EXPECT_EQ(comment.byId("r")->GetProperty("fill").value<QColor>(), QColor(255, 0, 0));
    Walked cdata("<svg><style><![CDATA[rect{fill:blue}]]></style><rect id='r'/></svg>");
    EXPECT_EQ(cdata.byId("r")->GetProperty("fill").value<QColor>(), QColor(0, 0, 255));
    // A long sheet stays in the file and is read from there.
    QByteArray sheet = "rect{fill:lime}";
    for (int i = 0; i < 40; ++i)
        sheet += " .unused" + QByteArray::number(i) + "{fill:red}";
    Walked file("<svg><style>" + sheet + "</style><rect id='r'/></svg>");
    EXPECT_EQ(file.byId("r")->GetProperty("fill").value<QColor>(), QColor(0, 255, 0));
}

TEST(SvgStyleSheet, DeclaredLengthsAndOffsets)
{
    Walked w("<svg><style>stop{offset:0.25} rect{stroke-width:3mm}</style>"
             "<stop id='s' offset='50%'/><rect id='r' style='x:5'/></svg>");
    const QVariant offset = w.byId("s")->LookupAttribute("offset");
    ASSERT_TRUE(SVG::IsLength(offset));
    EXPECT_DOUBLE_EQ(offset.value<SVG::Length>().value, 25);  // the declared value comes first
    const QVariant width = w.byId("r")->GetProperty("stroke-width");
    ASSERT_TRUE(SVG::IsLength(width));
    EXPECT_DOUBLE_EQ(width.value<SVG::Length>().value, 3 / 25.4);
    EXPECT_DOUBLE_EQ(w.svg->ToUserUnits(w.byId("r")->LookupAttribute("x"), 100, 0), 5);
}

}  // namespace
