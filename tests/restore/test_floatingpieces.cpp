// Outline pieces a fill left inside its hole that join no outline outside it,
// and the ground that tells flat paint from a photo: scenes drawn by hand, each
// with the pieces known by how it was drawn.

#include "restore/engines/core/detail/FlatPaint.h"
#include "restore/engines/core/detail/FloatingPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 96, kH = 80;
constexpr int kWall = 150, kInk = 20, kPaint = 210;

using Shape = std::function<bool(int x, int y)>;

struct Drawn
{
    std::vector<std::uint8_t> rgb, hole;
};

// Grey wall with paint and ink where the shapes say; the hole is the disc at
// the middle.
Drawn draw(const Shape& ink, const Shape& paint)
{
    Drawn d{std::vector<std::uint8_t>(std::size_t(kW) * kH * 3), std::vector<std::uint8_t>(std::size_t(kW) * kH)};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(y) * kW + x;
            const int v = ink(x, y) ? kInk : paint(x, y) ? kPaint : kWall;
            std::fill_n(&d.rgb[i * 3], 3, std::uint8_t(v));
            d.hole[i] = std::hypot(x - 48, y - 40) <= 30 ? 1 : 0;
        }
    return d;
}

const Shape kNone = [](int, int) { return false; };
// An outline bar along the top, outside the hole: the darkest paint about it.
bool topBar(int, int y)
{
    return y < 6;
}
bool blob(int x, int y)
{
    return std::hypot(x - 50, y - 42) <= 5;
}

// Hole pixels within two pixels (either axis) of the shape: what the pieces
// grow to.
std::vector<std::uint8_t> grown(const Drawn& d, const Shape& shape)
{
    std::vector<std::uint8_t> m(d.hole.size(), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (d.hole[std::size_t(y) * kW + x] && shape(x + dx, y + dy))
                        m[std::size_t(y) * kW + x] = 1;
    return m;
}

struct PiecesCase
{
    std::string name;
    Shape ink, paint;
    Shape floating; // the ink drawn that floats; kNone: nothing is marked
};

} // namespace

TEST(FloatingPieces, MarksInkJoinedToNoInkOutsideTheHoleGrownByTwoPixels)
{
    const std::vector<PiecesCase> cases = {
        {"a blob in the hole, an outline outside", [](int x, int y) { return topBar(x, y) || blob(x, y); }, kNone,
         blob},
        {"a blob in a painted letter", [](int x, int y) { return topBar(x, y) || blob(x, y); },
         [](int x, int) { return x > 30 && x < 70; }, blob},
        {"an outline running in from the rim", [](int x, int y) { return topBar(x, y) || (x >= 46 && x < 52); }, kNone,
         kNone},
        // Joined at a corner only: still one outline.
        {"a blob joined diagonally to an outline from the rim",
         [](int x, int y) { return topBar(x, y) || (x == 50 && y < 20) || (x == 51 && y >= 20 && y <= 42); }, kNone,
         kNone},
        {"ink outside the hole only", topBar, kNone, kNone},
        {"no ink about the hole to tell outline by", blob, kNone, kNone},
    };
    for (const PiecesCase& c : cases) {
        const Drawn d = draw(c.ink, c.paint);
        std::vector<std::uint8_t> pieces;
        const long long marked = FloatingPieces::find(d.rgb.data(), false, d.hole.data(), kW, kH, pieces);
        const std::vector<std::uint8_t> expected = grown(d, c.floating);
        EXPECT_EQ(pieces, expected) << c.name;
        EXPECT_EQ(marked, std::count(expected.begin(), expected.end(), 1)) << c.name;
    }
}

TEST(FlatPaint, ToldByHardStepsOutnumberingSoftOnes)
{
    struct Case
    {
        std::string name;
        std::function<int(int x, int y)> luminance;
        bool flat;
    };
    const std::vector<Case> cases = {
        {"letters: flat paint met by outlines",
         [](int x, int) { return x % 24 < 4     ? kInk
                                 : (x / 24) % 2 ? kPaint
                                                : kWall; }, true},
        {"a photo: soft ramps", [](int x, int y) { return int(128 + 60 * std::sin(x * 0.2) * std::cos(y * 0.15)); },
         false},
        {"a flat wall: no steps at all", [](int, int) { return kWall; }, false},
        {"outlines blurred into soft steps", [](int x, int) { return std::abs(x % 24 - 12) * 16; }, false},
    };
    const HoleBox box{30, 60, 25, 55};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3), content(std::size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = std::size_t(y) * kW + x;
                std::fill_n(&rgb[i * 3], 3, std::uint8_t(std::clamp(c.luminance(x, y), 0, 255)));
                content[i] = x >= box.xMin && x <= box.xMax && y >= box.yMin && y <= box.yMax ? 0 : 1;
            }
        EXPECT_EQ(FlatPaint::isFlat(FlatPaint::steps(rgb.data(), false, content.data(), kW, kH, box, 12)), c.flat)
            << c.name;
    }
}
