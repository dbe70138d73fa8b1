/*
 * Turns an image and its mask into per-block tone and grain maps that later queries read. build()
 * averages the known pixels of each block, solves the empty blocks as a membrane, then lets the
 * line and fade steps refine the tones before grain is measured against them. All maps share one
 * row-major block index, so the block count across must be set before anything is looked up.
 * relief() and nearLine() only read what build() left, and clear() empties it.
 */
#include "restore/engines/core_v3/detail/ToneGuide.h"

#include "restore/engines/core_v3/detail/ToneFades.h"
#include "restore/engines/core_v3/detail/ToneLines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Orvex {
namespace ns_Pentimore_v3 {

void ToneGuide::build(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                      std::uint8_t knownMarker, int width, int height)
{
    // Rounds up so that a partial block at the right or bottom edge still gets a cell: a width of
    // 17 gives 3 blocks, the last one pixel wide.
    const int across = (width + kBlock - 1) / kBlock, down = (height + kBlock - 1) / kBlock;
    // Set before the pixel loop because block() multiplies by it to find a pixel's cell.
    m_blocksAcross = across;
    m_blocksDown = down;
    const std::size_t cells = std::size_t(across) * std::size_t(down);
    std::vector<double> sums(cells * 3, 0.0);
    std::vector<std::uint32_t> counts(cells, 0);
    for (int y = 0; y < height; ++y) {
        // The mask is packed at width bytes a row, while the pixels step by pixelStride.
        const std::uint8_t* m = mask + std::size_t(y) * width;
        const std::uint32_t* p = pixels + std::size_t(y) * pixelStride;
        for (int x = 0; x < width; ++x) {
            if (m[x] != knownMarker)
                continue;
            const std::size_t cell = std::size_t(block(x, y));
            ++counts[cell];
            for (int ch = 0; ch < 3; ++ch)
                sums[cell * 3 + std::size_t(ch)] += double((p[x] >> (8 * ch)) & 0xff);
        }
    }
    DataStorage::MembraneMask unknown(across, down);
    std::vector<std::uint8_t> known(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        // One known pixel is enough to fix a block's tone; only blocks with none are left to the
        // membrane.
        unknown.data()[i] = counts[i] == 0 ? 1 : 0;
        known[i] = counts[i] != 0;
    }
    for (int ch = 0; ch < 3; ++ch) {
        DataStorage::MembraneValues& tone = m_tone[ch];
        tone.resize(across, down);
        for (std::size_t i = 0; i < cells; ++i)
            tone.data()[i] = counts[i] ? float(sums[i * 3 + std::size_t(ch)] / counts[i]) : 0.0f;
        DataStorage::membraneFill(tone, unknown);
    }
    // The order matters: the lines start from the membrane's tones and fill m_onLine, which the
    // fades read to leave those blocks alone. Grain comes last because it takes its deviations
    // from m_tone.
    continueToneLines(pixels, pixelStride, mask, knownMarker, width, height, kBlock, known, across, down, m_tone, m_onLine);
    continueToneFades(counts, kBlock, across, down, m_onLine, m_tone, m_fadeShare);
    buildGrain(pixels, pixelStride, mask, knownMarker, width, height);
}

double ToneGuide::relief(int x, int y) const
{
    const int bx = x / kBlock, by = y / kBlock;
    const int left = std::max(bx - 1, 0), right = std::min(bx + 1, m_blocksAcross - 1);
    const int top = std::max(by - 1, 0), bottom = std::min(by + 1, m_blocksDown - 1);
    double sum = 0.0;
    for (const DataStorage::MembraneValues& channel : m_tone) {
        const float* t = channel.data();
        const float* row = t + by * m_blocksAcross;
        // Dividing by the block distance keeps border blocks comparable: neighbours at 100 and 116
        // give 8 inside the grid, where they are 2 apart. A grid one block wide gives 0.
        const double across = right > left ? (double(row[right]) - double(row[left])) / (right - left) : 0.0;
        const double down =
            bottom > top ? (double(t[bottom * m_blocksAcross + bx]) - double(t[top * m_blocksAcross + bx])) / (bottom - top)
                         : 0.0;
        sum += across * across + down * down;
    }
    return std::sqrt(sum);
}

namespace {

// Squared RGB difference of two pixels.
double squaredStep(std::uint32_t a, std::uint32_t b)
{
    double sum = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
        // Converted to double before subtracting, as an unsigned difference would wrap where b's
        // channel is the larger.
        const double d = double((a >> (8 * ch)) & 0xff) - double((b >> (8 * ch)) & 0xff);
        sum += d * d;
    }
    return sum;
}

} // namespace

void ToneGuide::buildGrain(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                           std::uint8_t knownMarker, int width, int height)
{
    const int down = (height + kBlock - 1) / kBlock;
    const std::size_t cells = std::size_t(m_blocksAcross) * std::size_t(down);
    DataStorage::MembraneMask few(m_blocksAcross, down);
    m_grain.resize(m_blocksAcross, down);
    std::vector<float> spread(cells); // of each block, uncapped
    std::vector<double> steps;
    steps.reserve(kBlock * kBlock);
    for (std::size_t i = 0; i < cells; ++i) {
        const BlockGrain g = blockGrain(pixels, pixelStride, mask, knownMarker, width, height, i, steps);
        // With 8 x 8 blocks the limit is 16 pixels, so a block with 15 is solved from its
        // neighbours even though it has known pixels.
        few.data()[i] = g.count < kBlock * kBlock / 4 ? 1 : 0;
        spread[i] = float(g.spread);
        // A spread of 40 with a median step of 3 enters the membrane as 15; a spread of 1.5 with a
        // step of 0 stays 1.5.
        m_grain.data()[i] = float(g.spread <= kFaintGrain ? g.spread : std::min(g.spread, kEdgeGrainCap * g.step));
    }
    // The hole's blocks take the capped spread; a candidate's block is judged by all it holds.
    DataStorage::membraneFill(m_grain, few);
    // Must follow the solve, or the uncapped spreads would flow into the hole.
    for (std::size_t i = 0; i < cells; ++i)
        if (!few.data()[i])
            m_grain.data()[i] = spread[i];
}

ToneGuide::BlockGrain ToneGuide::blockGrain(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                                            std::uint8_t knownMarker, int width, int height, std::size_t cell,
                                            std::vector<double>& steps) const
{
    const int bx = int(cell % std::size_t(m_blocksAcross)), by = int(cell / std::size_t(m_blocksAcross));
    double squares = 0.0;
    int count = 0;
    steps.clear();
    // Stops one pixel short of the image border, so the 3 x 3 test and the right and lower
    // neighbours stay inside the image.
    for (int y = std::max(by * kBlock, 1); y < std::min((by + 1) * kBlock, height - 1); ++y) {
        const std::uint32_t* p = pixels + std::size_t(y) * pixelStride;
        for (int x = std::max(bx * kBlock, 1); x < std::min((bx + 1) * kBlock, width - 1); ++x) {
            if (!knownAround(mask, knownMarker, width, x, y))
                continue;
            ++count;
            for (int ch = 0; ch < 3; ++ch) {
                // The mean covers all the block's known pixels, including those skipped here for
                // an unknown neighbour.
                const double d = double((p[x] >> (8 * ch)) & 0xff) - double(m_tone[ch].data()[cell]);
                squares += d * d;
            }
            steps.push_back(std::max(squaredStep(p[x], p[x + 1]), squaredStep(p[x], p[x + pixelStride])));
        }
    }
    if (count == 0)
        return BlockGrain{};
    // Divided by pixels, not by channel samples, so the channels add up: a deviation of 2 in each
    // of the three gives about 3.46.
    return BlockGrain{count, std::sqrt(squares / count), medianStep(steps)};
}

bool ToneGuide::knownAround(const std::uint8_t* mask, std::uint8_t knownMarker, int width, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        const std::uint8_t* m = mask + std::size_t(y + dy) * width + x;
        if (m[-1] != knownMarker || m[0] != knownMarker || m[1] != knownMarker)
            return false;
    }
    return true;
}

double ToneGuide::medianStep(std::vector<double>& steps)
{
    if (steps.empty())
        return 0.0;
    // For an even count this is the upper of the two middle values: 0, 4, 9, 100 picks 9, a step
    // of 3.
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return std::sqrt(*middle);
}

bool ToneGuide::nearLine(int x, int y) const
{
    // Also keeps the division below from running with m_blocksAcross at 0, as it is before build()
    // and after clear().
    if (m_onLine.empty())
        return false;
    const int bx = x / kBlock, by = y / kBlock, down = int(m_onLine.size()) / m_blocksAcross;
    for (int j = std::max(by - 1, 0); j <= std::min(by + 1, down - 1); ++j)
        for (int i = std::max(bx - 1, 0); i <= std::min(bx + 1, m_blocksAcross - 1); ++i)
            if (m_onLine[std::size_t(j) * std::size_t(m_blocksAcross) + std::size_t(i)])
                return true;
    return false;
}

// Afterwards nearLine() answers false, but the tone, grain and fade lookups index their maps
// unchecked and need a new build() first.
void ToneGuide::clear()
{
    m_blocksAcross = 0;
    m_blocksDown = 0;
    m_onLine.clear();
    m_fadeShare.clear();
    for (DataStorage::MembraneValues& tone : m_tone)
        tone = DataStorage::MembraneValues();
    m_grain = DataStorage::MembraneValues();
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
