// Path data of the SVG reader: tokens, implicit repetition, relative and reflected commands,
// the close-then-draw rule, arcs as cubics (checked on the ellipse itself), data left in the
// file, and data no command can use.
#include "formats/format_test_support.h"

#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgPathData.h"

#include <QBuffer>
#include <cmath>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;

namespace {

struct Context
{
    Context() : buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        svg = std::make_unique<SvgFileStruct>(&buffer);
    }
    QByteArray data = "<svg/>";
    QBuffer buffer;
    std::unique_ptr<SvgFileStruct> svg;
};

std::vector<SVG::Command> parse(const QByteArray& d)
{
    Context c;
    std::vector<SVG::Command> out;
    for (const QVariant& v : c.svg->ParsePathData(d).toList())
        out.push_back(SVG::CommandOf(v));
    return out;
}

// Commands as text, "M10,20 L30,40", for readable comparisons.
std::string describe(const std::vector<SVG::Command>& commands)
{
    std::string s;
    for (const SVG::Command& c : commands) {
        if (!s.empty())
            s += ' ';
        s += c.command;
        for (int i = 0; i < c.points.size(); ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s%g,%g", i ? ";" : "", c.points[i].x(), c.points[i].y());
            s += buf;
        }
    }
    return s;
}

TEST(SvgPathData, CommandsAsTheyAreEmitted)
{
    const struct
    {
        const char* d;
        const char* expected;
    } cases[] = {
        {"M10,20L30,40", "M10,20 L30,40"},
        {"M 10 20 L 30 40", "M10,20 L30,40"},
        {"M 10 20 30 40 50 60", "M10,20 L30,40 L50,60"},
        {"m 10 20 5 5", "M10,20 L15,25"},
        {"M0 0 H10 V10 h-10 z", "M0,0 L10,0 L10,10 L0,10 Z0,0"},
        {"M0 0 L10 0 Z L5 5", "M0,0 L10,0 Z0,0 M0,0 L5,5"},
        {"M0 0 Q10 10 20 0 T40 0", "M0,0 Q10,10;20,0 Q30,-10;40,0"},
        {"M0 0 C1 2 3 4 5 6 S9 9 10 10", "M0,0 C1,2;3,4;5,6 C7,8;9,9;10,10"},
        {"M1 1 c1 1 2 2 3 3 s1 1 2 2", "M1,1 C2,2;3,3;4,4 C5,5;5,5;6,6"},
        {"M0 0 L5 5 S1 1 2 2", "M0,0 L5,5 C5,5;1,1;2,2"},          // reflection of the current point
        {"M0 0 Q2 2 4 0 S8 8 9 9", "M0,0 Q2,2;4,0 C4,0;8,8;9,9"},  // a quadratic gives S nothing to mirror
        {"M0 0 C1 1 2 3 4 4 T8 8", "M0,0 C1,1;2,3;4,4 Q4,4;8,8"},  // nor a cubic T
        {"M0 0 T4 4 S8 8 9 9", "M0,0 Q0,0;4,4 C4,4;8,8;9,9"},
        {"M0 0 Q1 2 3 3 t2 2", "M0,0 Q1,2;3,3 Q5,4;5,5"},
        {"M10-20", "M10,-20"},                   // a minus starts a number
        {"M1.5.5", "M1.5,0.5"},                  // a second point starts one
        {"M1e-1 2", "M0.1,2"},                   // exponent with minus stays one token
        {"M0 0 L", "M0,0"},                      // numbers running out emit nothing
        {"M0 0 L 1", "M0,0"},
        {"", ""},
        {" , \t", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(parse(c.d)), c.expected) << c.d;
}

TEST(SvgPathData, DataWithNoCommandIsAReadError)
{
    for (const char* d : {"X 10 20", "10 20", "-5 M0 0"}) {
        Context c;
        EXPECT_EQ(formattest::errorOf([&] { c.svg->ParsePathData(QByteArray(d)); }), QString("Read error!")) << d;
    }
    Context c;
    EXPECT_EQ(formattest::errorOf([&] { c.svg->ParsePathData(QVariant::fromValue(QPointF(1, 1))); }),
              QString("Read error!"));
}

// A token the command cannot use ends the data; the commands before it stay, as SVG renders a
// path up to its first error.
TEST(SvgPathData, DataEndsAtTheFirstTokenNoCommandCanUse)
{
    const struct
    {
        const char* d;
        const char* expected;
    } cases[] = {
        {"M0 0 L1e+5 2", "M0,0"},
        {"M0 0 L10px 5", "M0,0"},
        {"M0 0 1E5 2", "M0,0"},
        {"M0 0 Z 5 5", "M0,0 Z0,0"},
        {"M0 0 Lfoo", "M0,0"},
        {"M0 0 L1 1 L2 x L3 3", "M0,0 L1,1"},
        {"M0 0 h10 a5 5 0 -1 0 5 5 z", "M0,0 L10,0"},  // a flag is 0 or 1
        {"M0 0 h10 a5 5 0 6 0 5 5 z", "M0,0 L10,0"},
        {"M0 0 h10 a5 5 0 1 7 5 5 z", "M0,0 L10,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(parse(c.d)), c.expected) << c.d;
}

// Flags are single characters, so they may run into each other and into the next number.
TEST(SvgPathData, ArcFlagsWithoutSeparators)
{
    const struct
    {
        const char* compact;
        const char* spaced;
    } cases[] = {
        {"M100 100 h25 a25 25 0 10 -25 25 z", "M100 100 h25 a25 25 0 1 0 -25 25 z"},
        {"M100 100 h-25 a25 25 0 1125 25 z", "M100 100 h-25 a25 25 0 1 1 25 25 z"},
        {"M10-20A5.5.3-4 010-.1", "M 10 -20 A 5.5 0.3 -4 0 1 0 -0.1"},
    };
    for (const auto& c : cases) {
        const std::string compact = describe(parse(c.compact));
        EXPECT_EQ(compact, describe(parse(c.spaced))) << c.compact;
        EXPECT_NE(compact.find('C'), std::string::npos) << c.compact;  // the arc is there
    }
}

// Every end point lies on the ellipse and every cubic's middle within the approximation's error.
void expectOnEllipse(const std::vector<SVG::Command>& commands, QPointF centre, double rx, double ry, double phiDeg)
{
    const double phi = phiDeg * M_PI / 180;
    const auto radius = [&](QPointF p) {
        const double x = p.x() - centre.x(), y = p.y() - centre.y();
        const double u = (x * std::cos(phi) + y * std::sin(phi)) / rx;
        const double v = (-x * std::sin(phi) + y * std::cos(phi)) / ry;
        return std::hypot(u, v);
    };
    QPointF start = commands.front().points.back();
    for (size_t i = 1; i < commands.size(); ++i) {
        const SVG::Command& c = commands[i];
        ASSERT_EQ(c.command, 'C');
        EXPECT_NEAR(radius(c.points[2]), 1.0, 1e-9);
        const QPointF mid = 0.125 * start + 0.375 * c.points[0] + 0.375 * c.points[1] + 0.125 * c.points[2];
        EXPECT_NEAR(radius(mid), 1.0, 3e-4);
        start = c.points[2];
    }
}

TEST(SvgPathData, ArcsBecomeCubicsOnTheirEllipse)
{
    const auto half = parse("M0 0 A10 10 0 0 1 20 0");
    ASSERT_EQ(half.size(), 3u);  // a half turn is two segments
    EXPECT_EQ(half.back().points[2], QPointF(20, 0));
    expectOnEllipse(half, {10, 0}, 10, 10, 0);
    // Sweep 1 runs through positive angles: from (0,0) about (10,0) that passes y = -10.
    EXPECT_NEAR(half[1].points[2].y(), -10, 1e-9);

    EXPECT_EQ(parse("M10 0 A10 10 0 0 1 0 10").size(), 2u);  // a quarter turn is one segment
    expectOnEllipse(parse("M10 0 a10 10 0 0 1 -10 10"), {0, 0}, 10, 10, 0);

    // Large arc of a rotated ellipse: three-quarter turn, four segments.
    const auto big = parse("M20 0 A20 10 30 1 0 0 10");
    ASSERT_GE(big.size(), 4u);
    const QPointF end = big.back().points[2];
    EXPECT_NEAR(end.x(), 0, 1e-12);
    EXPECT_NEAR(end.y(), 10, 1e-12);

    // Radii too small: the centre is the chord's middle, the curve still reaches both ends.
    const auto small = parse("M0 0 A1 1 0 0 1 20 0");
    EXPECT_EQ(small.back().points[2], QPointF(20, 0));
    expectOnEllipse(small, {10, 0}, 10, 10, 0);

    EXPECT_EQ(describe(parse("M5 5 A10 10 0 0 1 5 5 L6 6")), "M5,5 L6,6");  // no arc to itself
    EXPECT_EQ(describe(parse("M0 0 A0 10 0 0 1 5 5")), "M0,0 L5,5");        // zero radius: a line
}

TEST(SvgPathData, LongDataIsReadFromTheFileRange)
{
    QByteArray d = "M0 0";
    for (int i = 1; i <= 300; ++i)
        d += " L" + QByteArray::number(i) + " " + QByteArray::number(i % 7);
    QByteArray file = "<svg><path d=\"" + d + "\"/><rect x=\"9\"/></svg>";
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    SvgFileStruct svg(&buffer);
    const auto document = svg.ParseDocument();
    const QVariant value = svg.CheckDocument(*document)->GetChild(0)->GetAttribute("d");
    ASSERT_TRUE(SVG::IsFileDataRef(value));
    std::vector<SVG::Command> fromFile;
    for (const QVariant& v : svg.ParsePathData(value).toList())
        fromFile.push_back(SVG::CommandOf(v));
    EXPECT_EQ(describe(fromFile), describe(parse(d)));  // the range ends before the quote
    EXPECT_EQ(fromFile.size(), 301u);
}

}  // namespace
