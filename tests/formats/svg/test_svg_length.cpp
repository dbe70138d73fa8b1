// Lengths of the SVG reader: units and their suffixes, lists, and the conversion to user units.
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgLength.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;
using SVG::Length;

namespace {

TEST(SvgLength, SuffixesAndTheirUnits)
{
    // Absolute units other than px are kept as inches: 72pt, 6pc, 2.54cm and 25.4mm are each 1.
    // The "e" of "em" and "ex" must not be taken for an exponent, as it is in "-1e1px". Suffixes
    // in capitals, a blank before the suffix, "nan" and a number too large for a double give None
    // with the value 0.
    const struct
    {
        const char* text;
        qint32 unit;
        double value;
    } cases[] = {
        {"12", Length::Px, 12},         {"  12 ", Length::Px, 12},     {"12px", Length::Px, 12},
        {"72pt", Length::Inch, 1},      {"6pc", Length::Inch, 1},      {"2.54cm", Length::Inch, 1},
        {"25.4mm", Length::Inch, 1},    {"1in", Length::Inch, 1},      {"50%", Length::Percent, 50},
        {"1.5em", Length::Em, 1.5},     {"2ex", Length::Ex, 2},        {"-1e1px", Length::Px, -10},
        {"12PX", Length::None, 0},      {"12 px", Length::None, 0},    {"abc", Length::None, 0},
        {"", Length::None, 0},          {"nan", Length::None, 0},      {"1e999", Length::None, 0},
    };
    for (const auto& c : cases) {
        const Length l = SVG::parseSvgLength(c.text);
        EXPECT_EQ(l.unit, c.unit) << c.text;
        EXPECT_DOUBLE_EQ(l.value, c.value) << c.text;
    }
}

TEST(SvgLength, ListsOfLengths)
{
    const QVariant one = SVG::parseSvgLengths("10");
    ASSERT_TRUE(SVG::IsLength(one));
    EXPECT_EQ(one.value<Length>().value, 10);

    // Commas, spaces and tabs part the list alike, and two or more lengths come back as a list.
    const QVariant four = SVG::parseSvgLengths("1,2 3\t4");
    ASSERT_EQ(four.type(), QVariant::List);
    ASSERT_EQ(four.toList().size(), 4);
    EXPECT_EQ(four.toList()[3].value<Length>().value, 4);

    // Text without any length gives an invalid variant and not an empty list.
    EXPECT_FALSE(SVG::parseSvgLengths("").isValid());
    EXPECT_FALSE(SVG::parseSvgLengths(" , ,\n").isValid());
    const QVariant kept = SVG::parseSvgLengths("5 abc");
    ASSERT_TRUE(SVG::IsLength(kept));  // one kept: the length itself, not a list
    EXPECT_EQ(kept.value<Length>().value, 5);
}

TEST(SvgLength, UserUnits)
{
    // The conversion needs a reader object but no parsed document, so nothing is read from the
    // buffer here.
    QByteArray data("<svg/>");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const SvgFileStruct svg(&buffer);
    // ToUserUnits takes the value, then the size that a percentage refers to, then the font size
    // for em and ex.
    const auto length = [](qint32 unit, double value) { return QVariant::fromValue(Length{unit, value}); };
    // An inch is 96 user units.
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(length(Length::Inch, 1), 0, 0), 96);
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(length(Length::Percent, 50), 100, 0), 50);
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(length(Length::Em, 2), 0, 12), 24);
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(length(Length::Ex, 2), 0, 12), 12);  // half the em
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(length(Length::Px, 7), 0, 0), 7);
    // Raw text counts only when it is a bare number; with a suffix it gives 0, as do a list and an
    // invalid variant.
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(QVariant(QByteArray("12")), 0, 0), 12);
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(QVariant(QByteArray("12px")), 0, 0), 0);
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(QVariant(3.5), 0, 0), 3.5);
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(SVG::parseSvgLengths("1 2"), 0, 0), 0);
    EXPECT_DOUBLE_EQ(svg.ToUserUnits(QVariant(), 0, 0), 0);
}

}  // namespace
