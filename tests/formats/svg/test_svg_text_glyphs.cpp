// Text content as glyph records: white space, positions through nested elements, references to
// text and paths, and the style fields that decide which glyphs share a run. Expected values are
// worked out by hand from the SVG 1.1 rules the reader follows.
#include "formats/format_test_support.h"
#include "formats/svg/svg_walk_support.h"

#include "formats/svg/SvgCharacterReferences.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document::FileFormat;
using svgtest::Walked;

namespace {

// Holds what one walk over a text element yields: the glyph records in reading order, plus the
// start offset and path length that CollectGlyphs writes through references. Both numbers begin at
// 0, so a text that meets no known path still compares equal to 0.
struct Collected
{
    std::vector<SvgGlyph> glyphs;
    double startOffset = 0, pathLength = 0;
    // Joins the glyphs' characters back into a string. Each record adds exactly one QChar, a
    // single UTF-16 unit, so the result is as long as the glyph list.
    QString text() const
    {
        QString s;
        for (const SvgGlyph& g : glyphs)
            s.append(QChar(g.character));
        return s;
    }
};

// The glyphs of the first text element (with paths registered under ids, as the shape
// conversion leaves them).
Collected collect(Walked& w, const std::map<QByteArray, std::vector<std::pair<DPoint, DPoint>>>& paths = {})
{
    // Registration has to come before the walk, because a textPath is resolved against pathsById
    // while its glyphs are collected. Each pair of points becomes a path of one straight segment.
    for (const auto& [id, lines] : paths) {
        DataStorage::VPaths::ptr_t set(new DataStorage::VPaths());
        for (const auto& [a, b] : lines) {
            DataStorage::VPath::ptr_t p(new DataStorage::VPath());
            p->MoveTo(a.x, a.y);
            p->LineTo(b.x, b.y);
            set->push_back(p);
        }
        w.svg->pathsById[id] = set;
    }
    Collected out;
    // Only direct children of the root are looked at and the first match is kept. A text inside
    // the defs of another text, as in the tref cases below, is therefore never the one collected.
    std::shared_ptr<SvgNodeData> text;
    for (const auto& c : w.root->children)
        if (c->name == "text" && !text)
            text = c;
    // This function returns a value, so it cannot use the ASSERT macros, which return void. Markup
    // passed in must have a text element directly under the root.
    EXPECT_TRUE(text);
    std::vector<SvgPositionLevel> levels;
    int index = 0;
    // The position levels act as a stack that nested elements share, and the index counts glyphs
    // across all of them. After the walk the stack must be empty again and the index must equal
    // the number of glyphs, for example 3 for "abc"; otherwise later characters would pick up the
    // wrong x or dx entry.
    w.svg->CollectGlyphs(out.glyphs, levels, text, index, out.startOffset, out.pathLength, QByteArray(), false);
    EXPECT_TRUE(levels.empty());
    EXPECT_EQ(index, int(out.glyphs.size()));
    return out;
}

// By default line breaks vanish instead of becoming blanks ("one\r\ntwo" gives "onetwo"), runs of
// blanks shrink to one, and blanks at both ends go, while the blank on either side of a tspan
// survives. With preserve, a line break or tab turns into a blank, and two leading blanks still
// come out as one. A tref takes only the character data directly in its target: "x" sits in a
// tspan and is left out, and the blank after "ref" is dropped.
TEST(SvgTextGlyphs, WhiteSpace)
{
    const struct { const char* markup; const char* text; } cases[] = {
        {"<text>  Hello   World </text>", "Hello World"},
        {"<text>Hello <tspan>big</tspan> world</text>", "Hello big world"},
        {"<text>one\r\ntwo</text>", "onetwo"},
        {"<text xml:space='preserve'>one\ntwo\tthree</text>", "one two three"},
        {"<text xml:space='preserve'>  ab</text>", " ab"},
        {"<text><defs><text id='t'><tspan>x</tspan>ref </text></defs><tref xlink:href='#t'/>!</text>", "ref!"},
        {"<text><defs><g id='empty'><rect/></g></defs><tref xlink:href='#empty'/>z</text>", "z"},
        {"<text><tref xlink:href='#nowhere'/>z</text>", "z"},
    };
    for (const auto& c : cases) {
        Walked w(QByteArray("<svg xmlns:xlink='http://www.w3.org/1999/xlink'>") + c.markup + "</svg>");
        EXPECT_EQ(collect(w).text(), QString(c.text)) << c.markup;
    }
}

// The character data of the first text element as Qt's XML reader decodes it, blanks collapsed.
QString xmlReaderText(const QByteArray& markup)
{
    QXmlStreamReader xml(markup);
    QString text;
    // Character data can arrive in several pieces, so the pieces are appended until the document
    // ends or an error stops the reader.
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isCharacters())
            text += xml.text();
    }
    EXPECT_FALSE(xml.hasError()) << markup.constData();
    // simplified() strips both ends and treats tabs and line feeds as blanks, so the case with
    // &#x9; and &#xA; around "Text" reduces to "Text". A literal line break between words would
    // become a blank here but is removed by the SVG reader, so such markup cannot be checked
    // against this function.
    return text.simplified();
}

TEST(SvgTextGlyphs, CharacterReferencesDecodeAsXmlDecodesThem)
{
    // Well-formed: Qt's XML reader is the oracle.
    const char* wellFormed[] = {
        "<text>&quot;&amp;&apos;&lt;&gt;</text>",
        "<text>&#48;Text&#64;</text>",
        "<text>&#x410;</text>",
        "<text>&#x9;&#xA;&#x20;Text&#x09;&#x0a;&#x20;</text>",
        "<text>a&amp;lt;b</text>",
        "<text>&#x00041;&#0066;</text>",
    };
    // The SVG reader needs the svg wrapper, since collect looks below the root; Qt's reader gets
    // the bare text element as its root. Decoding must happen once only: "a&amp;lt;b" becomes
    // "a&lt;b" and not "a<b".
    for (const char* markup : wellFormed) {
        Walked w(QByteArray("<svg>") + markup + "</svg>");
        EXPECT_EQ(collect(w).text(), xmlReaderText(markup)) << markup;
    }
    // Not references XML knows: kept as their literal text.
    const struct { const char* markup; const char* text; } literal[] = {
        {"<text>&nbsp;x</text>", "&nbsp;x"},
        {"<text>a & b</text>", "a & b"},
        {"<text>&#;&#x;&#xZ;</text>", "&#;&#x;&#xZ;"},
        {"<text>&#xD800;&#0;&#x110000;</text>", "&#xD800;&#0;&#x110000;"},
        {"<text>&#-65;&#x+41;</text>", "&#-65;&#x+41;"},
        {"<text>&amp</text>", "&amp"},
        {"<text>&#X41;</text>", "&#X41;"},
    };
    // Qt's reader rejects this markup, so the expected text is spelled out. A surrogate, zero and
    // anything past 0x10FFFF name no character; a sign before the digits, a capital X or a missing
    // semicolon also leaves the reference as it was written.
    for (const auto& c : literal) {
        Walked w(QByteArray("<svg>") + c.markup + "</svg>");
        EXPECT_EQ(collect(w).text(), QString(c.text)) << c.markup;
    }
    // Beyond the basic plane: one reference, a surrogate pair of text.
    EXPECT_EQ(SVG::decodeCharacterReferences(QStringLiteral("<&#x1F600;>")), QString::fromUtf8("<\xf0\x9f\x98\x80>"));
    EXPECT_EQ(SVG::decodeCharacterReferences(QStringLiteral("no references")), QStringLiteral("no references"));
}

// Stands for a glyph without a value of its own. It differs from 0.0: dx='0 7' gives its first
// glyph a real 0.
std::optional<double> none;

// A list is consumed glyph by glyph from the start of its element, also through nested elements.
// For x the innermost entry wins, while dx entries add up: in the last case "b" is the second
// glyph of the text and the first of the tspan, so 7 + 1 = 8, and "c" has no entry in either list.
// An x on the inner element cuts off the outer dx, which is why the fourth case expects 2 and not
// 3.
TEST(SvgTextGlyphs, PositionsComeFromTheInnermostElementThatGivesThem)
{
    const struct {
        const char* markup;
        std::vector<std::optional<double>> x, dx;
    } cases[] = {
        {"<text x='10 20 30'>abc</text>", {10.0, 20.0, 30.0}, {none, none, none}},
        {"<text x='10'>a<tspan x='50'>b</tspan>c</text>", {10.0, 50.0, none}, {none, none, none}},
        {"<text dx='1'><tspan dx='2'>a</tspan></text>", {none}, {3.0}},
        {"<text dx='1'><tspan x='5' dx='2'>a</tspan></text>", {5.0}, {2.0}},
        {"<text x='1 2'><tspan>ab</tspan>c</text>", {1.0, 2.0, none}, {none, none, none}},
        {"<text dx='0 7'>a<tspan dx='1'>bc</tspan></text>", {none, none, none}, {0.0, 8.0, none}},
    };
    for (const auto& c : cases) {
        Walked w(QByteArray("<svg>") + c.markup + "</svg>");
        const Collected got = collect(w);
        // The loop below indexes the glyphs by the positions of the expected list, so a difference
        // in size has to end the test here.
        ASSERT_EQ(got.glyphs.size(), c.x.size()) << c.markup;
        for (size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_EQ(got.glyphs[i].x, c.x[i]) << c.markup << " glyph " << i;
            EXPECT_EQ(got.glyphs[i].dx, c.dx[i]) << c.markup << " glyph " << i;
            EXPECT_FALSE(got.glyphs[i].y) << c.markup;
        }
    }
    Walked w("<svg><text y='4' dy='1 2'>ab</text></svg>");
    const Collected got = collect(w);
    ASSERT_EQ(got.glyphs.size(), 2u);
    EXPECT_EQ(got.glyphs[0].y, 4.0);
    EXPECT_EQ(got.glyphs[0].dy, 1.0);
    EXPECT_FALSE(got.glyphs[1].y);
    EXPECT_EQ(got.glyphs[1].dy, 2.0);
}

TEST(SvgTextGlyphs, TextOnAPath)
{
    // Two horizontal lines of 100 and 300 units.
    const std::map<QByteArray, std::vector<std::pair<DPoint, DPoint>>> paths = {
        {"p", {{DPoint(0, 0), DPoint(100, 0)}}}, {"q", {{DPoint(0, 10), DPoint(300, 10)}}}};
    {
        Walked w("<svg xmlns:xlink='http://www.w3.org/1999/xlink'><text>a<textPath xlink:href='#none'>b</textPath>"
                 "</text></svg>");
        const Collected got = collect(w, paths);
        ASSERT_EQ(got.glyphs.size(), 2u);
        EXPECT_FALSE(got.glyphs[1].onPath);  // an unknown path makes an ordinary container
        EXPECT_TRUE(got.glyphs[1].pathId.isEmpty());
        EXPECT_EQ(got.pathLength, 0);
    }
    // One reference uses xlink:href and the other plain href; both spellings must find their path.
    Walked w("<svg xmlns:xlink='http://www.w3.org/1999/xlink'><text>a<textPath xlink:href='#p'>b</textPath>"
             "<textPath href='#q' startOffset='50%'>c</textPath></text></svg>");
    const Collected got = collect(w, paths);
    ASSERT_EQ(got.text(), "abc");
    EXPECT_FALSE(got.glyphs[0].onPath);
    EXPECT_TRUE(got.glyphs[0].pathId.isEmpty());
    EXPECT_TRUE(got.glyphs[1].onPath);
    EXPECT_EQ(got.glyphs[1].pathId, QByteArray("p"));
    EXPECT_EQ(got.glyphs[2].pathId, QByteArray("q"));
    // The lengths of all referenced paths are summed: 100 for p and 300 for q.
    EXPECT_NEAR(got.pathLength, 400, 1e-6);
    // Taken of q alone, 50% would be 150 units and the fraction 150 / 400 = 0.375.
    EXPECT_NEAR(got.startOffset, 0.5, 1e-9);  // half of the summed length, as a fraction of it
    EXPECT_FALSE(got.glyphs[1].SameStyle(got.glyphs[2]));  // different paths
    EXPECT_FALSE(got.glyphs[0].SameStyle(got.glyphs[1]));  // on and off a path
    EXPECT_EQ(w.svg->pathsById["q"]->front()->Length(), 300);  // the registered set stays
}

// Weights are on Qt's scale, where normal is 50 and bold 75, and alignments are Qt's flags: 1
// left, 2 right, 4 centred. Keywords are matched whole and by case, so MIDDLE falls back to 1 and
// a text-decoration naming two lines sets neither flag.
TEST(SvgTextGlyphs, Style)
{
    const struct { const char* attributes; int weight, alignment; bool underline, strikeOut; } cases[] = {
        {"font-weight='bold'", 75, 1, false, false},
        {"font-weight='normal'", 50, 1, false, false},
        {"font-weight='100'", 0, 1, false, false},
        {"text-anchor='middle'", 50, 4, false, false},
        {"text-anchor='end'", 50, 2, false, false},
        {"text-anchor='MIDDLE'", 50, 1, false, false},
        {"text-decoration='underline'", 50, 1, true, false},
        {"text-decoration='line-through'", 50, 1, false, true},
        {"text-decoration='underline line-through'", 50, 1, false, false},
    };
    for (const auto& c : cases) {
        Walked w(QByteArray("<svg><text ") + c.attributes + ">a</text></svg>");
        const Collected got = collect(w);
        ASSERT_EQ(got.glyphs.size(), 1u) << c.attributes;
        const SvgGlyph& g = got.glyphs[0];
        EXPECT_EQ(g.fontWeight, c.weight) << c.attributes;
        EXPECT_EQ(g.alignment, c.alignment) << c.attributes;
        EXPECT_EQ(g.underline, c.underline) << c.attributes;
        EXPECT_EQ(g.strikeOut, c.strikeOut) << c.attributes;
    }
    EXPECT_EQ(svgToolkitWeight(500), 57);
    EXPECT_EQ(svgToolkitWeight(400), 50);
    // The stretch steps run from 1 to 9; the checks take both ends and the normal width in the
    // middle.
    EXPECT_EQ(svgStretchPercent(1), 50);
    EXPECT_EQ(svgStretchPercent(5), 100);
    EXPECT_EQ(svgStretchPercent(9), 200);

    Walked w("<svg><text id='label' font-family='Serif' font-size='20' fill='#ff0000' stroke='blue' "
             "stroke-width='2' letter-spacing='3'>a<tspan>b</tspan><tspan font-size='30'>c</tspan>"
             "<tspan fill='lime'>d</tspan></text></svg>");
    const Collected got = collect(w);
    ASSERT_EQ(got.text(), "abcd");
    const SvgGlyph& a = got.glyphs[0];
    EXPECT_EQ(a.layerName, "label");
    EXPECT_EQ(a.fontFamily, QByteArray("Serif"));
    EXPECT_DOUBLE_EQ(a.fontSize, 20);
    EXPECT_EQ(a.fill.value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(a.strokeColor, QColor(0, 0, 255));
    EXPECT_EQ(a.strokeWidth, 2);
    EXPECT_DOUBLE_EQ(a.letterSpacing, 3);
    EXPECT_TRUE(a.SameStyle(got.glyphs[1]));  // a tspan of the same style
    EXPECT_FALSE(a.SameStyle(got.glyphs[2]));
    EXPECT_FALSE(a.SameStyle(got.glyphs[3]));
}

TEST(SvgTextGlyphs, Latin1TextDecodesByteForCharacter)
{
    // The byte E9 is "é" in Latin-1 but not valid UTF-8 by itself, so the declared encoding must
    // be applied both to the character data and to the id that becomes the layer name.
    Walked w("<?xml version='1.0' encoding='iso-8859-1'?><svg><text id='caf\xe9'>caf\xe9</text></svg>");
    const Collected got = collect(w);
    EXPECT_EQ(got.text(), QString::fromUtf8("caf\xc3\xa9"));
    ASSERT_FALSE(got.glyphs.empty());
    EXPECT_EQ(got.glyphs[0].layerName, QString::fromUtf8("caf\xc3\xa9"));
}

}  // namespace
