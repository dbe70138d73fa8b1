/*
 * Counts how often each sample value occurs in each sensor colour and derives the automatic
 * neutral from the counts. SensorHistograms picks the layout, splits its rows over JobsPool and
 * adds up the partial counts; MeasureLevelRatios hands the sums and the black levels to
 * AutoNeutralFromHistograms. The sensor's geometry, pattern and black levels must be set before,
 * and only levelRatios is changed.
 */
#include "formats/raw/detail/SensorLevels.h"

#include "formats/raw/detail/CfaPattern.h"
#include "foundation/JobsPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

using Histograms = std::vector<std::vector<int32_t>>;

Histograms Empty(int colours)
{
    // With 65536 bins every uint16_t sample has its bin, so the counting loops need no range check
    // on the value.
    return Histograms(size_t(colours), std::vector<int32_t>(65536, 0));
}

// Rows [a, b) of the staggered plane's stored samples.
void CountRotated(const CameraSensor& s, const SensorSamples& samples, unsigned a, unsigned b, Histograms& h)
{
    const RafGeometry& g = s.raf;
    for (unsigned row = a; row < b; ++row) {
        const uint16_t* in = samples.data + size_t(row + unsigned(g.top)) * size_t(samples.pitch) + size_t(g.left);
        for (int column = 0; column < g.columns; ++column) {
            int y, x;
            g.Place(int(row), column, &y, &x);
            ++h[size_t(g.ColorAt(x, y))][in[column]];
        }
    }
}

// Rows [a, b) of the visible area.
void CountVisible(const CameraSensor& s, const SensorSamples& samples, unsigned a, unsigned b, Histograms& h)
{
    const int colours = int(h.size()), k = samples.valuesPerSite;
    for (unsigned y = a; y < b; ++y) {
        const uint16_t* row = samples.data + size_t(y + unsigned(s.topMargin)) * size_t(samples.pitch) +
                              size_t(s.leftMargin) * size_t(k);
        for (int x = 0; x < s.width; ++x) {
            const uint16_t* site = row + size_t(x) * size_t(k);
            if (s.monochrome) {
                ++h[0][site[0]];
            } else if (s.fullColor) {
                for (int c = 0; c < colours && c < k; ++c)
                    ++h[size_t(c)][site[c]];
            } else {
                const int c = s.ColorAt(x, int(y));
                // A pattern code without a histogram, say 3 on a three-colour sensor, is skipped
                // instead of writing past the end of h.
                if (c >= 0 && c < colours)
                    ++h[size_t(c)][site[0]];
            }
        }
    }
}

}  // namespace

int SensorColours(const CameraSensor& s)
{
    return s.monochrome ? 1 : s.gmcy ? 4 : 3;
}

Histograms SensorHistograms(const CameraSensor& s, const SensorSamples& samples)
{
    const int colours = SensorColours(s);
    Histograms total = Empty(colours);
    const bool rotated = s.fujiWidth > 0 && !s.fullColor;
    // Without max a negative size would turn into a huge unsigned row count.
    const unsigned rows = unsigned(std::max(0, rotated ? s.raf.height * (s.raf.layout ? 2 : 1) : s.height));
    std::mutex merging;
    JobsPool::parallelFor(0, rows, [&](unsigned a, unsigned b) {
        // Each block counts into its own histograms and takes the lock only to add them. Integer
        // sums come out the same in whatever order the blocks finish.
        Histograms h = Empty(colours);
        if (rotated)
            CountRotated(s, samples, a, b, h);
        else
            CountVisible(s, samples, a, b, h);
        const std::lock_guard<std::mutex> lock(merging);
        for (size_t c = 0; c < h.size(); ++c)
            for (size_t v = 0; v < h[c].size(); ++v)
                total[c][v] += h[c][v];
    }, 256);
    return total;
}

void MeasureLevelRatios(CameraSensor& s, const SensorSamples& samples)
{
    const Histograms h = SensorHistograms(s, samples);
    std::vector<uint16_t> black(h.size());
    // Clamping first makes the rounded value fit the cast: 511.6 becomes 512 and -3 becomes 0.
    for (size_t c = 0; c < black.size(); ++c)
        black[c] = uint16_t(std::lround(std::clamp(s.black[c], 0.0f, 65535.0f)));
    s.levelRatios = AutoNeutralFromHistograms(h, black);
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
