#include "restore/engines/core_v3/detail/ToneGuide.h"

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
            const std::size_t cell = std::size_t(y / kBlock) * across + std::size_t(x / kBlock);
            ++counts[cell];
            for (int ch = 0; ch < 3; ++ch)
                sums[cell * 3 + std::size_t(ch)] += double((p[x] >> (8 * ch)) & 0xff);
        }
    }
    DataStorage::MembraneMask unknown(across, down);
    for (std::size_t i = 0; i < cells; ++i)
        unknown.data()[i] = counts[i] == 0 ? 1 : 0;
    for (int ch = 0; ch < 3; ++ch) {
        DataStorage::MembraneValues& tone = m_tone[ch];
        tone.resize(across, down);
        for (std::size_t i = 0; i < cells; ++i)
            tone.data()[i] = counts[i] ? float(sums[i * 3 + std::size_t(ch)] / counts[i]) : 0.0f;
        DataStorage::membraneFill(tone, unknown);
    }
}

void ToneGuide::clear()
{
    m_blocksAcross = 0;
    for (DataStorage::MembraneValues& tone : m_tone)
        tone = DataStorage::MembraneValues();
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
