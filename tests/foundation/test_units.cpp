/*
 * Checks length conversion, length formatting and the search for small fractions. Tables of fixed
 * cases cover rounding, signs, zero and missing resolution. Wider sweeps compare against slow
 * oracles defined here: bruteForce() tries every denominator, and shortestDecimal() builds its
 * text from integer digits, so neither shares the method it judges.
 */
#include "foundation/LengthUnits.h"
#include "foundation/RationalApprox.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

using namespace Orvex;

namespace {

const LengthUnit& px = lengthUnits[UnitPixels];
const LengthUnit& in = lengthUnits[UnitInches];
const LengthUnit& mm = lengthUnits[UnitMillimetres];
const LengthUnit& cm = lengthUnits[UnitCentimetres];
const LengthUnit& pt = lengthUnits[UnitPoints];
const LengthUnit& pr = lengthUnits[UnitPercent];

// Best approximation with denominator <= maxDen by exhaustive search: the oracle.
void bruteForce(double x, int64_t maxDen, int64_t& p, int64_t& q)
{
    // Leaves p and q untouched when maxDen is below 1, so callers set them beforehand.
    double best = std::numeric_limits<double>::infinity();
    for (int64_t d = 1; d <= maxDen; ++d) {
        // For a given denominator the nearest numerator is the rounded product, so one candidate
        // for each d is enough.
        const int64_t n = static_cast<int64_t>(std::llround(x * d));
        const double err = std::fabs(x - double(n) / d);
        // The margin keeps the smaller denominator on a tie: for 0.5, 1/2 is found first and 2/4
        // does not replace it.
        if (err < best - 1e-15) {
            best = err;
            p = n;
            q = d;
        }
    }
}

} // namespace

TEST(LengthUnits, TableAndNames)
{
    EXPECT_STREQ(lengthUnits[UnitPicas].shortName, "pc");
    EXPECT_DOUBLE_EQ(lengthUnits[UnitPicas].millimetres, 4.23333);
    EXPECT_EQ(unitName(1), "inches");
    EXPECT_EQ(unitName(6), "percent");
    // Indices outside the table give an empty name instead of reading past its ends.
    EXPECT_TRUE(unitName(7).isEmpty());
    EXPECT_TRUE(unitName(-1).isEmpty());
    EXPECT_EQ(unitShortName("pr"), "%");
    EXPECT_EQ(unitShortName("mm"), "mm");
}

TEST(LengthUnits, ConvertLengthTable)
{
    struct Case
    {
        double value;
        const LengthUnit* from;
        const LengthUnit* to;
        // Pixels per inch: at 300, 300 px make 1 in or 25.4 mm.
        double dpi;
        // Already rounded to the target unit's decimals, halves away from zero: 1.25 mm is 0.125
        // cm and must come out as 0.13, and -1.25 mm as -0.13. The tolerance is far too small to
        // let an unrounded 0.125 pass.
        double expected;
    } cases[] = {
        {300, &px, &in, 300, 1.0},
        {300, &px, &mm, 300, 25.4},
        {300, &px, &pt, 300, 72.002},
        {1, &in, &px, 0, 0.0},
        {1, &in, &in, 0, 0.0},     // no resolution: 0 even for equal units
        {5, &in, &in, 72, 5.0},
        {-1.25, &cm, &mm, 72, -12.5},
        {1.25, &mm, &cm, 72, 0.13},
        {-1.25, &mm, &cm, 72, -0.13},
        {1, &in, &px, 96, 96.0},
        {10, &mm, &px, 254, 100.0},  // pixels are not rounded
        {1, &mm, &pr, 72, 100.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(convertLength(c.value, *c.from, *c.to, c.dpi), c.expected, 1e-12)
            << c.value << " " << c.from->shortName << " -> " << c.to->shortName << " at " << c.dpi;
}

TEST(LengthUnits, ConvertUnitsWithPercent)
{
    // Pixels to pixels pass through even with no resolution, whereas convertLength() gives 0 for
    // inches to inches at 0 dpi.
    EXPECT_EQ(convertUnits(123.0, px, px, 0, 0), 123.0);
    // The last argument is the size in pixels that counts as 100 percent: 50 % of 400 is 200 px,
    // and 100 px of 400 is 25 %.
    EXPECT_DOUBLE_EQ(convertUnits(50, pr, px, 72, 400), 200.0);
    EXPECT_DOUBLE_EQ(convertUnits(100, px, pr, 72, 400), 25.0);
    // A reference of 0 yields 0, not a division by zero.
    EXPECT_EQ(convertUnits(3, in, pr, 72, 0), 0.0);
    EXPECT_EQ(convertUnits(50, pr, px, 0, 400), 0.0);
    EXPECT_EQ(convertUnits(0, pr, px, 72, 400), 0.0);
    // Goes through pixels: 50 % of 400 is 200 px, which is 2 in at 100 dpi.
    EXPECT_DOUBLE_EQ(convertUnits(50, pr, in, 100, 400), 2.0);
}

TEST(LengthUnits, HugeValuesRoundWithoutOverflow)
{
    // The result is far beyond 32 bits, so rounding by way of an int would break here.
    const double v = convertLength(1e12, in, mm, 72);
    EXPECT_DOUBLE_EQ(v, 2.54e13);
}

TEST(LengthUnits, FormatLength)
{
    EXPECT_EQ(formatLength(10.0, px, 2), "10");
    EXPECT_EQ(formatLength(10.25, px, 2), "10.25");
    EXPECT_EQ(formatLength(2.0, in, 0), "2");
    EXPECT_EQ(formatLength(2.5, mm, 0), "2.5");
    // The last argument sets decimals for pixels only; inches keep their own three despite the 0.
    EXPECT_EQ(formatLength(0.1234, in, 0), "0.123");
    EXPECT_EQ(formatLength(10.5, px, 0), QString::number(10.5, 'f', 0));  // no pixel decimals
    EXPECT_EQ(formatLength(1.5, cm, 0), "1.5");
}

TEST(RationalApprox, NamedCases)
{
    // The sign stays on the numerator, and a maxDen of 0 acts like 1. With denominator 1 the
    // fraction is cut, not rounded: 2.7 gives 2/1. For 3.14159265 up to 100 the answer is 311/99,
    // which lies between the convergents 22/7 and 333/106 and is closer than 22/7.
    struct Case
    {
        double x;
        int64_t maxDen, p, q;
    } cases[] = {
        {0.333, 100, 1, 3}, {0.5, 100, 1, 2},       {-0.75, 10, -3, 4}, {3.14159265, 100, 311, 99},
        {0.0, 10, 0, 1},    {2.0, 10, 2, 1},        {2.7, 1, 2, 1},     {-2.7, 0, -2, 1},
        {0.001, 10, 0, 1},  {1e-30, 1000, 0, 1},
    };
    for (const Case& c : cases) {
        // No case expects -99, so an output that was never written is caught.
        int64_t p = -99, q = -99;
        RationalApproximation(c.x, c.maxDen, &p, &q);
        EXPECT_EQ(p, c.p) << c.x << " / " << c.maxDen;
        EXPECT_EQ(q, c.q) << c.x << " / " << c.maxDen;
    }
    int64_t p, q;
    RationalApproximation(std::nan(""), 100, &p, &q);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 1);
    RationalApproximation(std::numeric_limits<double>::infinity(), 100, &p, &q);
    // For infinity only the denominator is checked; the numerator is left open.
    EXPECT_EQ(q, 1);
}

TEST(RationalApprox, CloseToBestOnRandomFractions)
{
    // The fixed seed repeats the same fractions on every run, so a failure can be reproduced.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 300; ++i) {
        const double x = u(rng);
        const int64_t maxDen = 2 + static_cast<int64_t>(u(rng) * 300);  // 1 truncates
        int64_t p, q;
        RationalApproximation(x, maxDen, &p, &q);
        ASSERT_GE(q, 1);
        ASSERT_LE(q, std::max<int64_t>(maxDen, 1));
        int64_t bp = 0, bq = 1;
        bruteForce(x, maxDen, bp, bq);
        const double err = std::fabs(x - double(p) / q);
        const double best = std::fabs(x - double(bp) / bq);
        // The walk ends on a convergent or a semiconvergent: within twice the best error.
        EXPECT_LE(err, 2 * best + 1e-15) << x << " maxDen " << maxDen << " got " << p << "/" << q << " best "
                                         << bp << "/" << bq;
    }
}

namespace {
// The shortest decimal text of n / 10^j, worked out on the digits: the oracle for formatLength.
QString shortestDecimal(long long n, int j)
{
    // Padding to j + 1 digits guarantees one before the point: n = 7 with j = 3 becomes "0007" and
    // then "0.007".
    QString digits = QString::number(std::llabs(n)).rightJustified(j + 1, '0');
    QString text = j > 0 ? digits.left(digits.size() - j) + "." + digits.right(j) : digits;
    // Zeros are cut only behind a point: 3000 with j = 0 stays "3000", while with j = 2 "30.00"
    // shrinks to "30".
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return n < 0 && text != "0" ? "-" + text : text;
}
} // namespace

// Every value with at most the unit's decimals reads back as its own shortest text, whatever
// side of the decimal the double falls on; nothing that rounds to zero reads "-0".
TEST(LengthUnits, FormatLengthShowsTheShortestExactText)
{
    const LengthUnit* units[] = {&mm, &cm, &in, &pt, &lengthUnits[UnitPicas]};
    for (const LengthUnit* u : units)
        for (int j = 0; j <= u->decimals; ++j)
            for (long long n = -3000; n <= 3000; n += 7) {
                const QString expected = shortestDecimal(n, j);
                // Parsing the text gives the nearest double, which may lie slightly under or over
                // the decimal; formatLength() has to get back to the same text.
                const double value = expected.toDouble();
                EXPECT_EQ(formatLength(value, *u, 0), expected) << u->shortName << " " << n << "e-" << j;
            }
    // Covers what the sweep cannot: its steps of 7 from -3000 never land on 0, and it leaves out
    // pixels and percent. The double for 1.005 lies just below that number, so cutting digits
    // instead of rounding would show 1.004.
    struct Case
    {
        double value;
        const LengthUnit* unit;
        // With 2, a value that is not whole keeps both places even when it rounds to zero, hence
        // "0.00", while a whole 10 px above reads "10".
        int pixelDecimals;
        const char* expected;
    } cases[] = {
        {-0.25, &px, 0, "0"},        {-0.4999, &px, 0, "0"},     {-0.5, &px, 0, "-1"},
        {-0.0, &in, 0, "0"},         {-0.0051, &cm, 0, "-0.01"}, {-0.004, &px, 2, "0.00"},
        {0.29, &in, 0, "0.29"},      {4.35, &pt, 0, "4.35"},     {1.005, &in, 0, "1.005"},
        {-0.1, &pr, 0, "0"},         {-0.6, &pr, 0, "-1"},       {24.5, &pr, 0, "25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLength(c.value, *c.unit, c.pixelDecimals), c.expected) << c.value << " " << c.unit->shortName;
}
