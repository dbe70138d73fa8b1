#pragma once

// How far the strands of a fur picture (test_fur_scene.h) run unbroken, measured without knowing
// how the picture was made beyond the field the fur was drawn along: a strand pixel is one whose
// tone stands kStrand levels or more off the mean of its 9 x 9 box; from it the run is traced
// along the drawn field both ways, in half pixel steps, while the tone stays on the same side of
// its box mean by half as much. Fur broken into dashes reads short runs; a smeared blotch reads
// few strand pixels.

#include "test_fur_scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fur_test {

struct RunReading
{
    static constexpr double kStrand = 10.0; // levels off the box mean
    static constexpr double kShort = 6.0;   // px: a run this short or shorter is a dash
    static constexpr double kCap = 40.0;    // px traced each way at most
    int strandPixels = 0;   // of the pixels read (every second pixel each way)
    int pixelsRead = 0;
    double meanRun = 0;     // px
    double shortShare = 0;  // of the strand pixels, whose run is kShort or shorter
    double strandShare() const { return pixelsRead ? double(strandPixels) / pixelsRead : 0.0; }
};

// The tone less its 9 x 9 box mean (the box clipped to the picture).
inline std::vector<float> strandContrast(const std::vector<std::uint8_t>& rgb)
{
    const int w = FurScene::kW, h = FurScene::kH, r = 4;
    std::vector<double> tone(std::size_t(w) * h), sum(std::size_t(w + 1) * (h + 1), 0.0);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = (double(rgb[i * 3]) + rgb[i * 3 + 1] + rgb[i * 3 + 2]) / 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum[std::size_t(y + 1) * (w + 1) + x + 1] = tone[std::size_t(y) * w + x] +
                                                       sum[std::size_t(y) * (w + 1) + x + 1] +
                                                       sum[std::size_t(y + 1) * (w + 1) + x] -
                                                       sum[std::size_t(y) * (w + 1) + x];
    std::vector<float> out(tone.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
            const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
            const double box = sum[std::size_t(y1) * (w + 1) + x1] - sum[std::size_t(y0) * (w + 1) + x1] -
                               sum[std::size_t(y1) * (w + 1) + x0] + sum[std::size_t(y0) * (w + 1) + x0];
            out[std::size_t(y) * w + x] = float(tone[std::size_t(y) * w + x] - box / ((x1 - x0) * (y1 - y0)));
        }
    return out;
}

// Bilinear, the picture's edge held.
inline double contrastAt(const std::vector<float>& c, double x, double y)
{
    const int w = FurScene::kW, h = FurScene::kH;
    x = std::clamp(x, 0.0, w - 1.0);
    y = std::clamp(y, 0.0, h - 1.0);
    const int x0 = std::min(int(x), w - 2), y0 = std::min(int(y), h - 2);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int u, int v) { return double(c[std::size_t(v) * w + u]); };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
           fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// The length the strand through (x, y) of the given sign runs one way along the field.
inline double runOneWay(const FurScene& s, const std::vector<float>& c, double x, double y, double sign, double way)
{
    double length = 0;
    while (length < RunReading::kCap) {
        double dx = 0, dy = 0;
        s.direction(x, y, dx, dy);
        x += 0.5 * way * dx;
        y += 0.5 * way * dy;
        if (sign * contrastAt(c, x, y) < 0.5 * RunReading::kStrand)
            break;
        length += 0.5;
    }
    return length;
}

// The runs of the strand pixels for which `take` holds, read on every second pixel each way.
template <class Take>
RunReading readRuns(const FurScene& s, const std::vector<std::uint8_t>& rgb, Take take)
{
    const std::vector<float> c = strandContrast(rgb);
    RunReading r;
    double sum = 0;
    int shortRuns = 0;
    for (int y = 0; y < FurScene::kH; y += 2)
        for (int x = 0; x < FurScene::kW; x += 2) {
            if (!take(x, y))
                continue;
            ++r.pixelsRead;
            const double v = c[std::size_t(y) * FurScene::kW + x];
            if (std::fabs(v) < RunReading::kStrand)
                continue;
            const double sign = v > 0 ? 1.0 : -1.0;
            const double run = runOneWay(s, c, x, y, sign, 1.0) + runOneWay(s, c, x, y, sign, -1.0);
            sum += run;
            shortRuns += run <= RunReading::kShort;
            ++r.strandPixels;
        }
    if (r.strandPixels) {
        r.meanRun = sum / r.strandPixels;
        r.shortShare = double(shortRuns) / r.strandPixels;
    }
    return r;
}

} // namespace fur_test
