/*
 * Checks Utf16ToUtf8 in two ways. A table pins the exact bytes for each encoded length, for
 * surrogate pairs and for malformed input, where a surrogate without its partner becomes U+FFFD.
 * Random well-formed strings are then compared with Qt's encoder. Malformed input stays in the
 * table, so the comparison does not depend on how Qt replaces bad units.
 */
#include "foundation/Utf.h"

#include <gtest/gtest.h>

#include <QString>

#include <random>

using namespace Orvex;

namespace {

std::string convert(std::u16string_view units)
{
    return Utf16ToUtf8(units.data(), units.data() + units.size());
}

const std::string kReplacement = "\xEF\xBF\xBD";

} // namespace

TEST(Utf16ToUtf8, Table)
{
    // In the row with two highs only the first is replaced; the second still pairs with the low.
    // The row with a nul passes the length 3, because a std::string built from a plain literal
    // ends at the zero.
    const struct
    {
        const char* label;
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii", u"abc", "abc"},
        {"two bytes", u"\u00e9\u07ff", "\xC3\xA9\xDF\xBF"},
        {"three bytes", u"\u0800\u20ac\uffff", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {"pair", std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"highest pair", std::u16string{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"lone high then letter", std::u16string{0xD800, u'A'}, kReplacement + "A"},
        {"high at end", std::u16string{u'x', 0xD800}, "x" + kReplacement},
        {"lone low", std::u16string{0xDC00, u'b'}, kReplacement + "b"},
        {"reversed pair", std::u16string{0xDE00, 0xD83D}, kReplacement + kReplacement},
        {"two highs then low", std::u16string{0xD800, 0xD83D, 0xDE00}, kReplacement + "\xF0\x9F\x98\x80"},
        {"nul kept", std::u16string{u'a', 0, u'b'}, std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.units), c.utf8) << c.label;
    // An empty string view of a literal has a non-null pointer, so the null range is checked
    // apart.
    EXPECT_EQ(Utf16ToUtf8(static_cast<const char16_t*>(nullptr), nullptr), "");
}

// Qt's encoder is the oracle for well-formed text, including long texts past the reserve size.
TEST(Utf16ToUtf8, AgreesWithQtOnValidText)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int round = 0; round < 200; ++round) {
        std::u16string units;
        // Counts characters, not units: a pair adds two.
        const int length = round % 40;
        for (int i = 0; i < length; ++i) {
            switch (kind(rng)) {
            case 0: units += char16_t(0x20 + rng() % 0x5F); break;
            case 1: units += char16_t(0x80 + rng() % 0x780); break;
            // Gives 0xE000 to 0xFFFD, which starts just past the surrogates.
            case 2: units += char16_t(0xE000 + rng() % 0x1FFE); break;
            default: {
                const char32_t cp = 0x10000 + rng() % 0xFFFFF;
                // The offset has 20 bits, ten for each half: U+1F600 gives 0xF600, so 0xD800 +
                // 0x3D and 0xDC00 + 0x200.
                units += char16_t(0xD800 + ((cp - 0x10000) >> 10));
                units += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            }
        }
        const QString q = QString::fromUtf16(units.data(), int(units.size()));
        EXPECT_EQ(convert(units), q.toUtf8().toStdString()) << "round " << round;
        EXPECT_EQ(Utf16ToUtf8(q), q.toUtf8().toStdString());
    }
}
