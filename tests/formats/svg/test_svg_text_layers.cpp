// Text elements as text layers: which changes open a new layer and which only a new character
// format, the layer's place (the top of the first line, shifted by the anchor), the text and its
// font, and the transform split for the text layer's fields.
#include "formats/format_test_support.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "formats/svg/FileFormatSVG.h"
#include "formats/svg/SvgTextGlyphs.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The text layers of a file with a 100 x 100 viewport, topmost first.
std::vector<const TextLayer*> textLayers(const QByteArray& content, DocumentData::ptr_t& keep)
{
    // Fonts and text documents need a running Qt application object, so this precedes the load.
    formattest::ensureApplication();
    QByteArray bytes = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                       "<rect width='100' height='100' fill='white'/>" + content + "</svg>";
    // QBuffer reads from the caller's array without owning it, so the array has to outlive the
    // load.
    QBuffer buffer(&bytes);
    FileFormatSVG format;
    DocumentList list;
    EXPECT_TRUE(format.LoadData(&buffer, list, nullptr)) << format.GetLastError().toStdString();
    std::vector<const TextLayer*> out;
    // A failed load is already reported above; returning an empty list lets the caller's size
    // check fail in place of a crash on front().
    if (list.entries.empty())
        return out;
    // The returned pointers are raw and belong to this document. The caller's handle keeps them
    // valid, so passing the same handle to a second call ends the life of the first call's layers.
    keep = list.entries.front().document;
    // Children are listed from the top down, so text drawn later comes first and the white
    // rectangle is skipped by its type.
    for (const Layer::ptr_t& c : keep->GetRoot().children())
        if (c->GetLayerType() == Layer::TypeText)
            out.push_back(static_cast<const TextLayer*>(c.get()));
    return out;
}

QString plainText(const TextLayer* layer)
{
    return layer->GetData()->document->toPlainText();
}

// The point sizes of the character formats, in order.
std::vector<double> formatSizes(const TextLayer* layer)
{
    // A fragment is a stretch of characters with one format, so "a", "b", "c" with only "b"
    // enlarged gives three entries, although the first and last are equal.
    std::vector<double> sizes;
    for (QTextBlock b = layer->GetData()->document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            sizes.push_back(it.fragment().charFormat().font().pointSizeF());
    return sizes;
}

// A glyph with its own x or y opens a layer even if the value repeats, as x='0 0' shows, and so
// does a change of fill. A new font size or a dx of 0 stays within the layer. Expected texts are
// listed topmost first, hence "b" before "a", and a text of blanks alone makes no layer.
TEST(SvgTextLayers, OneLayerPerBreakInThePositionChainOrFill)
{
    const struct { const char* markup; std::vector<QString> texts; } cases[] = {
        {"<text x='10' y='20'>Hi</text>", {"Hi"}},
        {"<text x='10' y='20'>a<tspan font-size='30'>b</tspan>c</text>", {"abc"}},
        {"<text x='10' y='20'>a<tspan fill='red'>b</tspan></text>", {"b", "a"}},
        {"<text x='0 50' y='20'>ab</text>", {"b", "a"}},
        {"<text x='0 0' y='20'>ab</text>", {"b", "a"}},
        {"<text x='10' y='20'>a<tspan y='40'>b</tspan></text>", {"b", "a"}},
        {"<text x='10' y='20'>a<tspan dx='0'>b</tspan></text>", {"ab"}},
        {"<text x='10' y='20'>a</text><text x='10' y='50'>b</text>", {"b", "a"}},
        {"<text x='10' y='20'> </text>", {}},
    };
    for (const auto& c : cases) {
        DocumentData::ptr_t keep;
        const std::vector<const TextLayer*> layers = textLayers(c.markup, keep);
        std::vector<QString> texts;
        for (const TextLayer* l : layers)
            texts.push_back(plainText(l));
        EXPECT_EQ(texts, c.texts) << c.markup;
    }
    DocumentData::ptr_t keep;
    const auto layers = textLayers("<text x='10' y='20' font-size='16'>a<tspan font-size='32'>b</tspan>c</text>", keep);
    ASSERT_EQ(layers.size(), 1u);
    // 16 user units at 96 per inch are 12 points.
    EXPECT_EQ(formatSizes(layers[0]), (std::vector<double>{12, 24, 12}));
}

// With the default anchor x stays at 10, and y is 30 - 16 = 14, since SVG gives the baseline while
// the layer is placed by its top.
TEST(SvgTextLayers, PlacedAtTheTopOfTheFirstLineAndNamed)
{
    DocumentData::ptr_t keep;
    const auto layers = textLayers("<text id='title' x='10' y='30' font-size='16' fill='#0000ff'>Hi</text>", keep);
    ASSERT_EQ(layers.size(), 1u);
    const TextLayer& t = *layers[0];
    EXPECT_EQ(t.GetName(), "title");
    EXPECT_EQ(t.GetFlags() & 1u, 1u);
    EXPECT_DOUBLE_EQ(t.GetPosition().x, 10);
    EXPECT_DOUBLE_EQ(t.GetPosition().y, 14);  // the baseline raised by the font size
    EXPECT_DOUBLE_EQ(t.GetData()->scaleX, 1);
    EXPECT_DOUBLE_EQ(t.GetData()->angle, 0);
    const QTextBlock block = t.GetData()->document->begin();
    EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
    // The text sits above the rectangle drawn before it.
    EXPECT_EQ(keep->GetRoot().children().front().get(), layers[0]);
}

TEST(SvgTextLayers, TheAnchorShiftsAnAutomaticBox)
{
    DocumentData::ptr_t keep;
    const auto start = textLayers("<text x='60' y='30' font-size='16'>Wide text</text>", keep);
    // Each load gets a handle of its own because the layers of all three are compared together
    // below.
    DocumentData::ptr_t keepEnd, keepMiddle;
    const auto end = textLayers("<text x='60' y='30' font-size='16' text-anchor='end'>Wide text</text>", keepEnd);
    const auto middle =
        textLayers("<text x='60' y='30' font-size='16' text-anchor='middle'>Wide text</text>", keepMiddle);
    ASSERT_EQ(start.size(), 1u);
    ASSERT_EQ(end.size(), 1u);
    ASSERT_EQ(middle.size(), 1u);
    // The width depends on the font that the machine provides, so it is measured rather than
    // written down. It serves for the middle case too, as string and font are the same.
    const double w = end[0]->GetData()->BaseSize().width();
    // The box must be clearly wider than the tolerance, or an unshifted layer could pass the
    // checks below.
    ASSERT_GT(w, 10);
    // Positions land on whole units. With a width of 70.4, the end anchor gives 60 - 70.4 = -10.4,
    // rounded to -10, and the middle anchor 60 - 35.2 = 24.8, rounded to 25.
    EXPECT_NEAR(end[0]->GetPosition().x, std::round(60 - w), 0.5);
    EXPECT_NEAR(middle[0]->GetPosition().x, std::round(60 - w / 2), 0.5);
    EXPECT_DOUBLE_EQ(start[0]->GetPosition().x, 60);
    // The alignment may also carry vertical bits, so only the horizontal ones are compared.
    EXPECT_EQ(end[0]->GetData()->document->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
}

// The nine numbers are the matrix rows, with the translation in the last row, so skewX 45 has its
// tan 45 = 1 in the first place of the second row. The translation 5, 7 must not affect the
// result, and a mirrored x axis must appear as a negative scaleX with angle 0, not as a turn by
// 180 degrees.
TEST(SvgTextLayers, TransformsSplitIntoAngleScalesAndShear)
{
    const double r = M_PI / 6;
    const struct { const char* what; DAffineTransform m; double angle, scaleX, scaleY, shear; } cases[] = {
        {"identity", DAffineTransform(), 0, 1, 1, 0},
        {"rotate 30", DAffineTransform(std::cos(r), std::sin(r), 0, -std::sin(r), std::cos(r), 0, 5, 7, 1), 30, 1, 1,
         0},
        {"scale -2 3", DAffineTransform::scaling(-2, 3), 0, -2, 3, 0},
        {"skewX 45", DAffineTransform(1, 0, 0, 1, 1, 0, 0, 0, 1), 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const DecomposedTextTransform d = DecomposeTransform(c.m);
        EXPECT_NEAR(d.angle, c.angle, 1e-9) << c.what;
        EXPECT_NEAR(d.scaleX, c.scaleX, 1e-9) << c.what;
        EXPECT_NEAR(d.scaleY, c.scaleY, 1e-9) << c.what;
        EXPECT_NEAR(d.shear, c.shear, 1e-9) << c.what;
        EXPECT_EQ(d.fifth, 0) << c.what;
    }
    DocumentData::ptr_t keep;
    // The rotation is centred on the text's own origin (10, 30), and its angle must reach the
    // layer's field in degrees.
    const auto layers = textLayers("<text x='10' y='30' transform='rotate(30 10 30)'>a</text>", keep);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_NEAR(layers[0]->GetData()->angle, 30, 1e-4);
}

// The text-on-path layers of a file with a horizontal path "p" from (10, 50) to (90, 50).
std::vector<const TextOnPathLayer*> onPathLayers(const QByteArray& text, DocumentData::ptr_t& keep)
{
    formattest::ensureApplication();
    QByteArray bytes = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                       "width='100' height='100'><path id='p' d='M10 50 L 90 50' fill='none' stroke='black'/>" +
                       text + "</svg>";
    QBuffer buffer(&bytes);
    FileFormatSVG format;
    DocumentList list;
    EXPECT_TRUE(format.LoadData(&buffer, list, nullptr)) << format.GetLastError().toStdString();
    std::vector<const TextOnPathLayer*> out;
    // An empty result can mean a failed load or a text that became an ordinary layer; in the first
    // case the handle is left untouched.
    if (list.entries.empty())
        return out;
    keep = list.entries.front().document;
    // Only text-on-path layers are picked, so an ordinary text layer made from the same markup
    // does not count.
    for (const Layer::ptr_t& c : keep->GetRoot().children())
        if (c->GetLayerType() == Layer::TypeTextOnPath)
            out.push_back(static_cast<const TextOnPathLayer*>(c.get()));
    return out;
}

// Alignment 0, 1 and 2 stand for the anchors start, middle and end, and start and end are
// fractions of the path length. A start anchor runs from the offset to the end of the path. A
// middle anchor takes the widest stretch centred on the offset that still fits the path: 25% gives
// 0 to 0.5, and 75% gives 0.5 to 1.
TEST(SvgTextLayers, TextOnAPath)
{
    const struct { const char* markup; QString text; int alignment; double start, end; } cases[] = {
        {"<text><textPath xlink:href='#p'>Curve</textPath></text>", "Curve", 0, 0, 1},
        {"<text><textPath xlink:href='#p' startOffset='25%'>Curve</textPath></text>", "Curve", 0, 0.25, 1},
        {"<text text-anchor='middle'><textPath xlink:href='#p' startOffset='25%'>C</textPath></text>", "C", 1, 0, 0.5},
        {"<text text-anchor='middle'><textPath xlink:href='#p' startOffset='75%'>C</textPath></text>", "C", 1, 0.5, 1},
        {"<text text-anchor='end'><textPath xlink:href='#p' startOffset='100%'>C</textPath></text>", "C", 2, 0, 1},
        // A second font on the same path is dropped with its characters.
        {"<text><textPath xlink:href='#p'>ab<tspan font-size='30'>cd</tspan></textPath></text>", "ab", 0, 0, 1},
    };
    for (const auto& c : cases) {
        DocumentData::ptr_t keep;
        const auto layers = onPathLayers(c.markup, keep);
        ASSERT_EQ(layers.size(), 1u) << c.markup;
        const TextOnPathLayer::sDataHolder& d = *layers[0]->GetData();
        EXPECT_EQ(d.text, c.text) << c.markup;
        EXPECT_EQ(d.alignment, c.alignment) << c.markup;
        EXPECT_NEAR(d.start, c.start, 1e-9) << c.markup;
        EXPECT_NEAR(d.end, c.end, 1e-9) << c.markup;
        // The box computed next dereferences the path set, so a missing set has to stop the test
        // first.
        ASSERT_TRUE(d.PathSet()) << c.markup;
        // The path is placed where the file draws it.
        const DRect placed = XFormUtils::MapBox(d.PathMatrix(), d.PathSet()->GetBounds(true));
        // The path runs from x 10 to 90 at y 50, so its box starts at (10, 50) and is 90 - 10 = 80
        // wide. Mapping through the layer's matrix makes the check independent of the coordinates
        // the set is stored in.
        EXPECT_NEAR(placed.left, 10, 1e-6) << c.markup;
        EXPECT_NEAR(placed.top, 50, 1e-6) << c.markup;
        EXPECT_NEAR(placed.width(), 80, 1e-6) << c.markup;
    }
    // A reference to no converted path makes an ordinary text.
    DocumentData::ptr_t keep;
    EXPECT_TRUE(onPathLayers("<text x='5' y='20'><textPath xlink:href='#none'>plain</textPath></text>", keep).empty());
    // The empty list above does not show that the text was loaded at all; the type of the topmost
    // child does.
    EXPECT_EQ(keep->GetRoot().children().front()->GetLayerType(), Layer::TypeText);
}

TEST(SvgTextLayers, StyleSheetsAndOwnAttributes)
{
    formattest::ensureApplication();
    QByteArray bytes = formattest::readFile(formattest::testdata("svg/made/styles-text.svg"));
    QBuffer buffer(&bytes);
    FileFormatSVG format;
    DocumentList list;
    // This has to be an assertion, because the loop below takes the front entry of the list.
    ASSERT_TRUE(format.LoadData(&buffer, list, nullptr)) << format.GetLastError().toStdString();
    // Keyed by text, so the lookup does not depend on layer order; two layers with equal text
    // would share one entry. The layers stay alive through the document list, which lasts to the
    // end of the test.
    std::map<QString, const TextLayer*> byText;
    for (const Layer::ptr_t& c : list.entries.front().document->GetRoot().children())
        if (c->GetLayerType() == Layer::TypeText)
            byText[static_cast<const TextLayer*>(c.get())->GetData()->document->toPlainText()] =
                static_cast<const TextLayer*>(c.get());
    // The map iterates in order of its keys, not of the layers, and capitals sort before small
    // letters, so "Second " comes before "anchored end".
    QStringList seen;
    for (const auto& [text, layer] : byText)
        seen << text;
    // Reads the colour of the first fragment in the first block. A text that was not found gives
    // an invalid colour, which differs from every expected one, so the test fails without
    // dereferencing null; asking count first also keeps the lookup from adding an empty entry.
    const auto colourOf = [&](const QString& text) {
        const TextLayer* l = byText.count(text) ? byText[text] : nullptr;
        return l ? l->GetData()->document->begin().begin().fragment().charFormat().foreground().color() : QColor();
    };
    EXPECT_EQ(colourOf("Layer text"), QColor(0x22, 0x62, 0x67));  // from the class rule
    // The tspan's own fill beats the fill the style sheet gives its text element; its dy starts
    // a layer, the space after it takes its paint, and the fill coming back starts another.
    EXPECT_EQ(seen, (QStringList{"Layer text", "Second ", "anchored end", "here", "run "}));
    EXPECT_EQ(colourOf("run "), QColor(0x0f, 0x47, 0x7f));
    EXPECT_EQ(colourOf("here"), QColor(0xe7, 0x34, 0x80));
    EXPECT_EQ(colourOf("anchored end"), QColor(0x55, 0x55, 0x55));
    // The lines below dereference this entry directly, so its absence must end the test.
    ASSERT_TRUE(byText.count("Second "));
    const QFont second = byText["Second "]->GetData()->document->begin().begin().fragment().charFormat().font();
    EXPECT_EQ(colourOf("Second "), QColor(0xe7, 0x34, 0x80));
    EXPECT_EQ(second.style(), QFont::StyleItalic);
    EXPECT_EQ(second.weight(), 75);
    EXPECT_EQ(byText["Second "]->GetName(), "sub");
}

// Eleven characters repeated 3000 times are 33000, or 32999 once the trailing blank is trimmed.
// The path is only 80 units long, yet the layer must keep the whole string, including what cannot
// fit on it.
TEST(SvgTextLayers, LongTextsLoadWhole)
{
    // Tens of thousands of characters in one run, and on a path far shorter than they are.
    const QByteArray words = QByteArray("abcdefghij ").repeated(3000);
    DocumentData::ptr_t keep;
    const auto layers = textLayers("<text x='0' y='50'>" + words + "</text>", keep);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(plainText(layers[0]), QString::fromLatin1(words.trimmed()));
    // Reusing the handle releases the first document, so the layers found above must not be
    // touched from here on.
    const auto onPath = onPathLayers("<text><textPath xlink:href='#p'>" + words + "</textPath></text>", keep);
    ASSERT_EQ(onPath.size(), 1u);
    EXPECT_EQ(onPath[0]->GetData()->text, QString::fromLatin1(words.trimmed()));
}

// The fonts named here are installed by scripts/install-deps.
TEST(SvgTextLayers, TheFirstFamilyOfTheListNamesTheFontByFamilyOrPostScriptName)
{
    const struct { const char* family; const char* font; } cases[] = {
        {"DejaVu Sans", "DejaVu Sans"},
        {"Roboto", "Roboto"},
        {"Roboto, sans-serif", "Roboto"},
        {"'DejaVu Serif', serif", "DejaVu Serif"},
        {"  DejaVu Sans  ", "DejaVu Sans"},
        {"&quot;Roboto&quot;", "Times"},
        // PostScript names, as the font files' naming tables give them (fc-list : postscriptname)
        {"DejaVuSans", "DejaVu Sans"},
        {"'DejaVuSerif-Bold'", "DejaVu Serif"},
        {"Roboto-Regular, sans-serif", "Roboto"},
        {"dejavusans", "Times"},
        {"No Such Family 42", "Times"},
    };
    for (const auto& c : cases) {
        DocumentData::ptr_t keep;
        // The attribute is delimited by double quotes so that families in single quotes can stand
        // inside it.
        const auto layers = textLayers(QByteArray("<text x='10' y='30' font-family=\"") + c.family +
                                           "\">Hi<tspan font-weight='bold'>!</tspan></text>",
                                       keep);
        ASSERT_EQ(layers.size(), 1u) << c.family;
        // The bold tspan has a format of its own, so the text splits into two fragments and two
        // families are expected.
        QStringList families;
        for (QTextBlock b = layers[0]->GetData()->document->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                families << it.fragment().charFormat().font().family();
        // the tspan inherits the family of its text element
        EXPECT_EQ(families, (QStringList{c.font, c.font})) << c.family;
    }
}

TEST(SvgTextLayers, ARunWithoutAnIdOfItsOwnIsNamedByItsTextElement)
{
    DocumentData::ptr_t keep;
    const auto layers = textLayers("<text id='caption' x='10' y='30'><tspan>Hi</tspan></text>", keep);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->GetName(), "caption");
}

TEST(SvgTextLayers, FamiliesOutsideTheFontDatabaseFallBackToTimes)
{
    formattest::ensureApplication();
    EXPECT_EQ(FontFromFamilyName(QStringLiteral("No Such Family 42")).family(), "Times");
    // value(0) yields an empty string when the database lists no families, and the check is then
    // skipped instead of failing on a machine without fonts.
    const QString installed = QFontDatabase().families().value(0);
    if (!installed.isEmpty()) {
        EXPECT_EQ(FontFromFamilyName(installed).family(), installed);
    }
}

}  // namespace
