// Colours and paints of the SVG reader: keywords, hexadecimal forms, rgb() and references.
#include "formats/svg/SvgColor.h"
#include "formats/svg/SvgFileStruct.h"

#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;

namespace {

// The short and odd forms pin exact rules: "#ab" reads as 0ab, so 00 aa bb; of four or five digits
// the first three count; an alpha pair is dropped, so "#ff000080" must come back opaque. 50% of
// 255 is 127.5 and is cut to 127, while a plain 127.5 is refused.
TEST(SvgColor, TextsAndTheColoursTheyName)
{
    const QColor none;
    const struct
    {
        const char* text;
        // An invalid colour here means that the text must be refused.
        QColor colour;
    } cases[] = {
        {"red", QColor(255, 0, 0)},          {"#f00", QColor(255, 0, 0)},
        {"#ff0000", QColor(255, 0, 0)},      {"rgb(255,0,0)", QColor(255, 0, 0)},
        {"rgb(100%, 0%, 0%)", QColor(255, 0, 0)}, {"#F0F", QColor(255, 0, 255)},
        {"#f0f", QColor(255, 0, 255)},       {"#ff000080", QColor(255, 0, 0)},
        {"#ab", QColor(0, 170, 187)},        {"#abcd", QColor(0xaa, 0xbb, 0xcc)},
        {"#abcde", QColor(0xaa, 0xbb, 0xcc)}, {"rgb( 10 , 20 , 30 )", QColor(10, 20, 30)},
        {"rgb(10,20,30", QColor(10, 20, 30)}, {"rgb(50%,0,0)", QColor(127, 0, 0)},
        {"yellowgreen", QColor(154, 205, 50)}, {"aliceblue", QColor(240, 248, 255)},
        {"grey", QColor(128, 128, 128)},
        {"Red", none},    {"RED", none},       {"#", none},           {"#12345z", none},
        {"rgb(256,0,0)", none},                {"rgb(200%,0,0)", none}, {"rgb(127.5,0,0)", none},
        {"rgb(-1,0,0)", none},                 {"rgb(1,2)", none},    {"rgba(1,2,3,4)", none},
        {"hsl(0,100%,50%)", none},             {"none", none},        {"transparent", none},
        {"currentColor", none},                {"", none},
    };
    for (const auto& c : cases) {
        const QColor got = SVG::parseSvgColor(c.text);
        // Validity is compared on its own because rgba() of an invalid QColor still gives a value,
        // black, which could hide a refusal.
        EXPECT_EQ(got.isValid(), c.colour.isValid()) << c.text;
        if (c.colour.isValid()) {
            EXPECT_EQ(got.rgba(), c.colour.rgba()) << c.text;
        }
    }
    // SVG 1.1 names 147 colours, with both spellings of the greys counted.
    EXPECT_EQ(SVG::svgColorKeywords().size(), 147u);
}

TEST(SvgColor, PaintsAreColoursOrReferences)
{
    const QVariant reference = SvgFileStruct::ParsePaint(QByteArray("url(#grad)"));
    EXPECT_EQ(reference.userType(), QMetaType::QByteArray);
    EXPECT_EQ(reference.toByteArray(), QByteArray("#grad"));
    // With a fallback after it the reference gives way: the paint is a QColor, invalid for "none".
    // The type is asserted first because value() also yields an invalid colour from a variant it
    // cannot convert.
    const QVariant fallback = SvgFileStruct::ParsePaint(QByteArray("url(#grad) none"));
    ASSERT_EQ(fallback.userType(), QMetaType::QColor);
    EXPECT_FALSE(fallback.value<QColor>().isValid());
    EXPECT_EQ(SvgFileStruct::ParsePaint(QByteArray("blue")).value<QColor>(), QColor(0, 0, 255));
    // currentColor stays a word until the painted element's "color" is known
    for (const char* word : {"currentColor", " currentColor "})
        EXPECT_TRUE(SvgFileStruct::IsCurrentColor(SvgFileStruct::ParsePaint(QByteArray(word)))) << word;
    // The word is matched with its case, and a reference to an id spelled currentColor stays a
    // reference.
    for (const char* other : {"currentcolor", "none", "url(#currentColor)"})
        EXPECT_FALSE(SvgFileStruct::IsCurrentColor(SvgFileStruct::ParsePaint(QByteArray(other)))) << other;
}

}  // namespace
