#include "restore/engines/core_v3/detail/ToneGuide.h"

#include "restore/engines/core_v3/detail/ToneLines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex {
namespace ns_Pentimore_v3 {

void ToneGuide::build(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                      std::uint8_t knownMarker, int width, int height)
{
    const int across = (width + kBlock - 1) / kBlock, down = (height + kBlock - 1) / kBlock;
    m_blocksAcross = across;
    const std::size_t cells = std::size_t(across) * std::size_t(down);
    std::vector<double> sums(cells * 3, 0.0);
    std::vector<std::uint32_t> counts(cells, 0);
    for (int y = 0; y < height; ++y) {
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
    continueToneLines(pixels, pixelStride, mask, knownMarker, width, height, kBlock, known, across, down, m_tone, m_onLine);
    buildGrain(pixels, pixelStride, mask, knownMarker, width, height);
}

void ToneGuide::buildGrain(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                           std::uint8_t knownMarker, int width, int height)
{
    const int down = (height + kBlock - 1) / kBlock;
    const std::size_t cells = std::size_t(m_blocksAcross) * std::size_t(down);
    std::vector<double> squares(cells, 0.0);
    std::vector<std::uint32_t> counts(cells, 0);
    auto knownAround = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            const std::uint8_t* m = mask + std::size_t(y + dy) * width + x;
            if (m[-1] != knownMarker || m[0] != knownMarker || m[1] != knownMarker)
                return false;
        }
        return true;
    };
    for (int y = 1; y + 1 < height; ++y) {
        const std::uint32_t* p = pixels + std::size_t(y) * pixelStride;
        for (int x = 1; x + 1 < width; ++x) {
            if (!knownAround(x, y))
                continue;
            const int cell = block(x, y);
            ++counts[std::size_t(cell)];
            for (int ch = 0; ch < 3; ++ch) {
                const double d = double((p[x] >> (8 * ch)) & 0xff) - double(m_tone[ch].data()[cell]);
                squares[std::size_t(cell)] += d * d;
            }
        }
    }
    DataStorage::MembraneMask few(m_blocksAcross, down);
    m_grain.resize(m_blocksAcross, down);
    for (std::size_t i = 0; i < cells; ++i) {
        few.data()[i] = counts[i] < kBlock * kBlock / 4 ? 1 : 0;
        m_grain.data()[i] = counts[i] ? float(std::sqrt(squares[i] / counts[i])) : 0.0f;
    }
    DataStorage::membraneFill(m_grain, few);
}

bool ToneGuide::nearLine(int x, int y) const
{
    if (m_onLine.empty())
        return false;
    const int bx = x / kBlock, by = y / kBlock, down = int(m_onLine.size()) / m_blocksAcross;
    for (int j = std::max(by - 1, 0); j <= std::min(by + 1, down - 1); ++j)
        for (int i = std::max(bx - 1, 0); i <= std::min(bx + 1, m_blocksAcross - 1); ++i)
            if (m_onLine[std::size_t(j) * std::size_t(m_blocksAcross) + std::size_t(i)])
                return true;
    return false;
}

void ToneGuide::clear()
{
    m_blocksAcross = 0;
    m_onLine.clear();
    for (DataStorage::MembraneValues& tone : m_tone)
        tone = DataStorage::MembraneValues();
    m_grain = DataStorage::MembraneValues();
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
