#pragma once

// Graffiti scenes for the restoration engines' tests: bold letters with thick dark outlines, flat
// sprayed fills of a few saturated colours with highlights and drips over concrete or brick, and
// sixteen elliptic object holes over them; with measures that need no engine: outline pieces
// floating inside the hole and the hole's mean gradient.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

namespace graffiti_test {

using Colour = std::array<int, 3>;

// Fixed-seed hash of a lattice point, 0..1.
inline double lattice(int x, int y, unsigned seed)
{
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xffffu) / 65535.0;
}

// Smooth value noise with cells of `cell` pixels.
inline double valueNoise(double x, double y, double cell, unsigned seed)
{
    const double u = x / cell, v = y / cell;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    const double fu = u - i, fv = v - j;
    const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
    const double a = lattice(i, j, seed), b = lattice(i + 1, j, seed);
    const double c = lattice(i, j + 1, seed), d = lattice(i + 1, j + 1, seed);
    return (a * (1 - su) + b * su) * (1 - sv) + (c * (1 - su) + d * su) * sv;
}

inline double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// A rounded stroke: a polyline of points swept by a disc.
struct Stroke
{
    std::vector<std::array<double, 2>> points;
    double radius;
    double distance(double x, double y) const // to the stroke's edge, negative inside
    {
        double d = 1e9;
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            d = std::min(d, segmentDistance(x, y, points[i][0], points[i][1], points[i + 1][0], points[i + 1][1]));
        return d - radius;
    }
};

// A letter: strokes filled with one colour, ringed by a dark outline, with a white highlight
// stroke inside and drips hanging from it.
struct Letter
{
    std::vector<Stroke> body;
    Colour fill;
    double outline;           // width of the dark ring, px
    Stroke highlight;         // drawn where it lies inside the body
    std::vector<Stroke> drips; // fill colour, outlined too
    double distance(double x, double y) const
    {
        double d = 1e9;
        for (const Stroke& s : body)
            d = std::min(d, s.distance(x, y));
        for (const Stroke& s : drips)
            d = std::min(d, s.distance(x, y));
        return d;
    }
};

constexpr Colour kOutline{22, 18, 30}, kHighlight{245, 245, 240};

struct Wall
{
    bool brick;
    Colour at(int x, int y) const
    {
        const double n = valueNoise(x, y, 24, 3) * 18 + valueNoise(x, y, 5, 4) * 14 - 16;
        if (brick) {
            const int row = y / 26, u = (x + (row % 2 ? 30 : 0)) % 60, v = y % 26;
            if (v < 4 || u < 4)
                return {int(188 + n / 2), int(182 + n / 2), int(170 + n / 2)};
            const double b = valueNoise(row * 7 + 1, (x + (row % 2 ? 30 : 0)) / 60, 1, 9) * 30;
            return {int(150 + b + n), int(78 + b / 2 + n), int(58 + n)};
        }
        return {int(150 + n), int(147 + n), int(140 + n)};
    }
};

struct Scene
{
    Wall wall;
    std::vector<Letter> letters; // later letters over earlier ones
};

// Three overlapping letters in the middle of the wall: an "O"-like ring, an "S"-like curve and a
// "K"-like set of bars, each with its own colour, highlight and drips.
inline Scene graffiti(bool brick, const std::array<Colour, 3>& fills, double outline)
{
    Scene s{Wall{brick}, {}};
    Letter o;
    Stroke ring{{}, 30};
    for (int i = 0; i <= 32; ++i) {
        const double a = i * 2 * M_PI / 32;
        ring.points.push_back({200 + 110 * std::cos(a), 300 + 150 * std::sin(a)});
    }
    o.body = {ring};
    o.fill = fills[0];
    o.outline = outline;
    o.highlight = Stroke{{{130, 230}, {150, 190}, {190, 170}}, 5};
    o.drips = {Stroke{{{240, 440}, {240, 520}}, 6}, Stroke{{{160, 445}, {160, 490}}, 5}};
    Letter sCurve;
    Stroke curve{{}, 34};
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0, a = t * 2 * M_PI * 0.95 - M_PI * 0.45;
        curve.points.push_back({420 + 70 * std::sin(a) * (t < 0.5 ? 1 : -1), 150 + 300 * t});
    }
    sCurve.body = {curve};
    sCurve.fill = fills[1];
    sCurve.outline = outline;
    sCurve.highlight = Stroke{{{400, 140}, {440, 130}, {470, 150}}, 5};
    sCurve.drips = {Stroke{{{380, 470}, {380, 560}}, 6}};
    Letter k;
    k.body = {Stroke{{{590, 130}, {600, 470}}, 32}, Stroke{{{600, 300}, {720, 140}}, 30},
              Stroke{{{620, 290}, {730, 460}}, 30}};
    k.fill = fills[2];
    k.outline = outline;
    k.highlight = Stroke{{{580, 160}, {584, 300}}, 5};
    k.drips = {Stroke{{{730, 480}, {730, 570}}, 6}};
    s.letters = {o, sCurve, k};
    return s;
}

struct Painted
{
    int w, h;
    std::vector<std::uint8_t> rgb;
};

// The scene with slight gradients in the fills and a little noise everywhere.
inline Painted paint(const Scene& scene, int w, int h)
{
    Painted p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Colour c = scene.wall.at(x, y);
            for (const Letter& l : scene.letters) {
                const double d = l.distance(x, y);
                if (d < 0 && l.highlight.distance(x, y) < 0) {
                    c = kHighlight;
                } else if (d < 0) {
                    const double shade = 1.0 + 0.12 * (valueNoise(x, y, 90, 7) - 0.5) - 0.0004 * (y - h / 2);
                    for (int k = 0; k < 3; ++k)
                        c[std::size_t(k)] = int(l.fill[std::size_t(k)] * shade);
                } else if (d < l.outline) {
                    c = kOutline;
                }
            }
            const double grain = (lattice(x, y, 11) - 0.5) * 8;
            const std::size_t i = std::size_t(y) * w + x;
            for (int k = 0; k < 3; ++k)
                p.rgb[i * 3 + k] = std::uint8_t(std::clamp(int(c[std::size_t(k)] + grain), 0, 255));
        }
    return p;
}

// Dark pixels: what an outline is sprayed in (and nothing else in the scene comes near it).
inline bool dark(const std::vector<std::uint8_t>& rgb, std::size_t i)
{
    return 0.299 * rgb[i * 3] + 0.587 * rgb[i * 3 + 1] + 0.114 * rgb[i * 3 + 2] < 60.0;
}

// The share of the hole's pixels that are dark and belong to no dark patch that reaches outside
// the hole: outline pieces floating in the fill. A flood of the dark pixels from every dark
// pixel outside the hole leaves exactly those.
inline double floatingOutline(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& hole, int w, int h)
{
    std::vector<std::uint8_t> reached(hole.size(), 0);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (!hole[i] && dark(rgb, i)) {
            reached[i] = 1;
            stack.push_back(i);
        }
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const int x = int(i % w), y = int(i / w);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const std::size_t j = std::size_t(ny) * w + nx;
                if (!reached[j] && dark(rgb, j)) {
                    reached[j] = 1;
                    stack.push_back(j);
                }
            }
    }
    long long floating = 0, n = 0;
    for (std::size_t i = 0; i < hole.size(); ++i)
        if (hole[i]) {
            ++n;
            floating += dark(rgb, i) && !reached[i];
        }
    return n ? double(floating) / double(n) : 0.0;
}

// Mean gradient magnitude of the luminance over the hole (central differences).
inline double gradientMean(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& hole, int w, int h)
{
    const auto lum = [&](int x, int y) {
        const std::size_t i = std::size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1);
        return 0.299 * rgb[i * 3] + 0.587 * rgb[i * 3 + 1] + 0.114 * rgb[i * 3 + 2];
    };
    double sum = 0;
    long long n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (hole[std::size_t(y) * w + x]) {
                sum += 0.5 * std::hypot(lum(x + 1, y) - lum(x - 1, y), lum(x, y + 1) - lum(x, y - 1));
                ++n;
            }
    return n ? sum / double(n) : 0.0;
}

inline void dumpPpm(const std::string& path, const std::vector<std::uint8_t>& rgb, int w, int h)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
}

constexpr std::array<Colour, 3> kWarm{Colour{235, 60, 40}, Colour{250, 200, 30}, Colour{40, 170, 220}};
constexpr std::array<Colour, 3> kCool{Colour{60, 200, 90}, Colour{200, 60, 200}, Colour{250, 130, 30}};

// An elliptic hole over parts of the letters, and how the letters are painted under it.
struct GraffitiHole
{
    bool brick;
    std::array<Colour, 3> fills;
    double outline;
    int cx, cy, rx, ry;
};

// Concrete and brick, holes 150-280 px across over the three letters' rings, curves, bars, drips,
// their overlaps and the wall between them. One hole's fill swings with the fill's path; the
// median over all of them does not.
const GraffitiHole kHoles[] = {
    GraffitiHole{false, kWarm, 8, 170, 220, 75, 75},    GraffitiHole{false, kCool, 10, 330, 220, 112, 128},
    GraffitiHole{false, kWarm, 12, 480, 220, 79, 111},  GraffitiHole{false, kCool, 6, 640, 220, 116, 94},
    GraffitiHole{false, kWarm, 8, 170, 330, 83, 77},    GraffitiHole{false, kCool, 10, 330, 330, 120, 130},
    GraffitiHole{false, kWarm, 12, 480, 330, 87, 113},  GraffitiHole{false, kCool, 6, 640, 330, 124, 96},
    GraffitiHole{true, kWarm, 8, 170, 220, 91, 79},     GraffitiHole{true, kCool, 10, 330, 220, 128, 132},
    GraffitiHole{true, kWarm, 12, 480, 220, 95, 115},   GraffitiHole{true, kCool, 6, 640, 220, 132, 98},
    GraffitiHole{true, kWarm, 8, 170, 330, 99, 81},     GraffitiHole{true, kCool, 10, 330, 330, 136, 134},
    GraffitiHole{true, kWarm, 12, 480, 330, 103, 117},  GraffitiHole{true, kCool, 6, 640, 330, 140, 100},
};

constexpr int kSceneW = 800, kSceneH = 600;

// The same hole moved by up to 24 px and scaled by 0.85-1.15 on each axis, kept 8 px inside the
// scene; draw 0 is the hole itself. Many draws judge a fill steadily where one hole swings.
inline GraffitiHole drawnHole(const GraffitiHole& c, int index, unsigned draw)
{
    if (draw == 0)
        return c;
    const auto unit = [&](int k) { return lattice(index, k, 101u + draw) * 2 - 1; };
    GraffitiHole d = c;
    d.rx = int(std::lround(c.rx * (1 + 0.15 * unit(0))));
    d.ry = int(std::lround(c.ry * (1 + 0.15 * unit(1))));
    d.rx = std::min(d.rx, kSceneW / 2 - 8);
    d.ry = std::min(d.ry, kSceneH / 2 - 8);
    d.cx = std::clamp(int(std::lround(c.cx + 24 * unit(2))), d.rx + 8, kSceneW - 9 - d.rx);
    d.cy = std::clamp(int(std::lround(c.cy + 24 * unit(3))), d.ry + 8, kSceneH - 9 - d.ry);
    return d;
}

// 1 inside the hole's ellipse.
inline std::vector<std::uint8_t> holeMask(const GraffitiHole& c)
{
    std::vector<std::uint8_t> hole(std::size_t(kSceneW) * kSceneH, 0);
    for (int y = 0; y < kSceneH; ++y)
        for (int x = 0; x < kSceneW; ++x) {
            const double u = double(x - c.cx) / c.rx, v = double(y - c.cy) / c.ry;
            hole[std::size_t(y) * kSceneW + x] = u * u + v * v <= 1.0 ? 1 : 0;
        }
    return hole;
}

struct FilledHole
{
    Painted truth;
    std::vector<std::uint8_t> hole; // 1 = rebuilt
    std::vector<std::uint8_t> filled; // RGB
    bool ok;
};

// Paints the letters, marks the hole with 4 and lets fill(SceneState&) -> bool rebuild it.
// GRAFFITI_DUMP names a folder to write both pictures to (PPM), for looking at them.
template <class Fill>
FilledHole fillGraffitiHole(const GraffitiHole& c, int index, Fill fill)
{
    FilledHole r{paint(graffiti(c.brick, c.fills, c.outline), kSceneW, kSceneH), holeMask(c), {}, false};
    retouch_test::SceneState s{kSceneW, kSceneH, 0x1cu, Orvex::DataStorage::ChannelU8};
    Orvex::DataStorage::tSetData(s.plane, s.plane.rect(), r.truth.rgb.data(), 0, Orvex::DataStorage::rgb8WorkFormat());
    s.setMarks([&](int x, int y) -> std::uint8_t { return r.hole[std::size_t(y) * kSceneW + x] ? 4 : 0; });
    r.ok = fill(s);
    r.filled = s.rgb();
    if (const char* dir = std::getenv("GRAFFITI_DUMP")) {
        const std::string stem = std::string(dir) + "/hole" + std::to_string(index);
        dumpPpm(stem + "_truth.ppm", r.truth.rgb, kSceneW, kSceneH);
        dumpPpm(stem + "_fill.ppm", r.filled, kSceneW, kSceneH);
    }
    return r;
}

struct Judged
{
    double floating; // share of the hole
    double gradient; // the fill's mean gradient over the painting's
};

inline Judged judge(const FilledHole& f)
{
    return Judged{floatingOutline(f.filled, f.hole, kSceneW, kSceneH),
                  gradientMean(f.filled, f.hole, kSceneW, kSceneH) / gradientMean(f.truth.rgb, f.hole, kSceneW, kSceneH)};
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return 0.5 * (v[v.size() / 2] + v[(v.size() - 1) / 2]);
}

} // namespace graffiti_test
