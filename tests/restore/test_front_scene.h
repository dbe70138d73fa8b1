#pragma once

// Building fronts for the restorers' tests: a wall with a grid of framed windows and a band
// across, an elliptic hole in it, and judges of what a fill left there (smears, windows neither
// whole nor absent, a bent band).

#include "storage/PixelPlane.h"
#include "test_front_colours.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace front_test {

using namespace Orvex;
using namespace Orvex::DataStorage;

// A building front: a wall (plaster, or brick with mortar joints), rows of dark windows with
// white frames, a mullion and a transom, sills below them and a band with a shadow line across.
// Every pixel is one of the front's colours plus a little noise.
struct Front
{
    bool brick;
    Colour wall() const { return brick ? Colour{160, 82, 60} : Colour{196, 178, 150}; }
    static constexpr Colour kMortar{200, 190, 175}, kFrame{240, 236, 228}, kGlass{40, 48, 60};
    static constexpr Colour kSill{150, 140, 125}, kBand{225, 215, 195}, kShadow{120, 110, 95};
    static constexpr int kRows[2] = {60, 380};
    static constexpr int kBandTop = 260, kBandLine = 290, kBandBottom = 296;

    std::vector<Colour> palette() const { return {wall(), kMortar, kFrame, kGlass, kSill, kBand, kShadow}; }

    Colour at(int x, int y) const
    {
        if (y >= kBandTop && y < kBandLine)
            return kBand;
        if (y >= kBandLine && y < kBandBottom)
            return kShadow;
        for (int top : kRows) {
            const int u = (x - 60) % 160, v = y - top;
            if (x < 60 || u >= 100)
                continue;
            if (v >= 158 && v < 170 && u < 98)
                return kSill;
            if (v < -8 || v >= 158 || u < 6 || u >= 92)
                continue;
            const int gx = u - 14, gy = v;
            const bool glass = gx >= 0 && gx < 70 && gy >= 0 && gy < 150 && !(gy >= 70 && gy < 76) &&
                               !(gx >= 32 && gx < 38);
            return glass ? kGlass : kFrame;
        }
        if (brick && (y % 22 < 3 || (x + ((y / 22) % 2 ? 24 : 0)) % 48 < 3))
            return kMortar;
        return wall();
    }
};

// The share of the hole's pixels whose colour lies farther than 30 levels from every colour the
// front is drawn in: pieces of the front washed into one another.
inline double washedShare(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& hole,
                   const std::vector<Colour>& palette)
{
    long long washed = 0, n = 0;
    for (std::size_t i = 0; i < hole.size(); ++i) {
        if (!hole[i])
            continue;
        ++n;
        double nearest = 1e9;
        for (const Colour& c : palette) {
            double d = 0;
            for (int k = 0; k < 3; ++k)
                d += std::pow(double(rgb[i * 3 + k]) - c[std::size_t(k)], 2.0);
            nearest = std::min(nearest, std::sqrt(d));
        }
        washed += nearest > 30.0 ? 1 : 0;
    }
    return n ? double(washed) / double(n) : 0.0;
}

struct FrontCase
{
    const char* name;
    bool brick;
    int cx, cy, rx, ry; // the hole: an ellipse
    double most;        // the share of washed pixels allowed (blending every seam's line away
                        // left 1.2-1.5 times as many)
};

inline void PrintTo(const FrontCase& c, std::ostream* os) { *os << c.name; }

// The front drawn with noise from seed, an elliptic hole marked in it and the fill's result.
struct FrontFill
{
    static constexpr int kW = 900, kH = 640;
    const FrontCase& c;
    retouch_test::SceneState s{kW, kH, 0x1cu, ChannelU8};
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> hole = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);
    std::vector<std::uint8_t> filled;

    FrontFill(const FrontCase& fc, std::uint32_t seed) : c(fc)
    {
        const Front front{c.brick};
        drawWithHole(kW, kH, [&](int x, int y) { return front.at(x, y); }, seed, c.cx, c.cy, c.rx, c.ry, rgb, hole);
        tSetData(s.plane, s.plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        s.setMarks([&](int x, int y) -> std::uint8_t { return hole[std::size_t(y) * kW + x] ? 4 : 0; });
    }
    // engine(filter, hole value 4, the whole plane) fills the marked hole.
    template <class Engine>
    bool run(Engine engine)
    {
        const bool ok = engine(s.filter, std::uint8_t(4), s.plane.rect());
        filled = s.rgb();
        return ok;
    }
};

struct Outcome
{
    int windows = 0, halved = 0; // windows the hole covers a part of, and those left neither
                                 // whole nor plain wall
    int bandColumns = 0, bentColumns = 0; // the hole's columns across the band, and those
                                          // whose band edges moved
};

// Each window the hole reaches into (its frame's rectangle) is whole when nearly all its pixels
// take the front's own colours there, or absent when nearly all are wall; anything else is a
// piece of one. The band is straight in a column when its top, its shadow line and its bottom
// lie where the front has them.
inline Outcome judgeFront(const Front& front, int w, int h, const std::vector<std::uint8_t>& rgb,
                   const std::vector<std::uint8_t>& hole)
{
    const std::vector<Colour> palette = front.palette();
    const std::vector<int> got = colourClasses(rgb, palette);
    const auto classAt = [&](int x, int y) {
        const Colour c = front.at(x, y);
        return int(std::find(palette.begin(), palette.end(), c) - palette.begin());
    };
    Outcome o;
    for (int top : Front::kRows)
        for (int left = 60; left + 100 <= w; left += 160) {
            int inHole = 0, same = 0, wall = 0, n = 0;
            for (int y = std::max(0, top - 8); y < std::min(h, top + 158); ++y)
                for (int x = left + 6; x < left + 92; ++x) {
                    const std::size_t i = std::size_t(y) * w + x;
                    inHole += hole[i];
                    same += got[i] == classAt(x, y);
                    wall += got[i] == 0 || (front.brick && got[i] == 1);
                    ++n;
                }
            if (inHole == 0)
                continue;
            ++o.windows;
            o.halved += same < n * 95 / 100 && wall < n * 95 / 100;
        }
    for (int x = 0; x < w; ++x) {
        bool crosses = false, bent = false;
        for (int y = Front::kBandTop - 12; y < Front::kBandBottom + 12; ++y) {
            const std::size_t i = std::size_t(y) * w + x;
            crosses = crosses || hole[i];
            const bool band = got[i] == 5 || got[i] == 6, wantBand = y >= Front::kBandTop && y < Front::kBandBottom;
            const bool edge = y == Front::kBandTop - 3 || y == Front::kBandTop + 2 || y == Front::kBandLine - 3 ||
                              y == Front::kBandLine + 2 || y == Front::kBandBottom - 3 || y == Front::kBandBottom + 2;
            bent = bent || (edge && band != wantBand) ||
                   (edge && wantBand && (got[i] == 6) != (y >= Front::kBandLine));
        }
        o.bandColumns += crosses;
        o.bentColumns += crosses && bent;
    }
    return o;
}

// The fronts whose windows repeat, with holes over windows and over the band.
inline auto repeatingFronts()
{
    return ::testing::Values(FrontCase{"plaster_windows", false, 420, 140, 150, 110, 0.0},
                             FrontCase{"plaster_band", false, 500, 300, 130, 140, 0.0},
                             FrontCase{"brick_windows", true, 420, 140, 150, 110, 0.0},
                             FrontCase{"brick_band", true, 500, 300, 130, 140, 0.0},
                             FrontCase{"brick_band_left", true, 380, 290, 120, 150, 0.0});
}

inline std::string frontName(const ::testing::TestParamInfo<FrontCase>& i) { return i.param.name; }

// The front as drawn has every window whole and the band straight; so must the engine's fill.
template <class Engine>
void expectWholeWindowsAndAStraightBand(const FrontCase& c, Engine engine)
{
    const Front front{c.brick};
    FrontFill f(c, 11);
    ASSERT_TRUE(f.run(engine));
    const Outcome drawn = judgeFront(front, FrontFill::kW, FrontFill::kH, f.rgb, f.hole);
    ASSERT_GT(drawn.windows, 0);
    EXPECT_EQ(drawn.halved, 0);
    EXPECT_EQ(drawn.bentColumns, 0);
    const Outcome filled = judgeFront(front, FrontFill::kW, FrontFill::kH, f.filled, f.hole);
    EXPECT_EQ(filled.halved, 0) << c.name << ": of " << filled.windows << " windows";
    EXPECT_EQ(filled.bentColumns, 0) << c.name << ": of " << filled.bandColumns << " columns";
}

} // namespace front_test
