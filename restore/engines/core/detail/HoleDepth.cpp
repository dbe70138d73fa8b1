#include "restore/engines/core/detail/HoleDepth.h"

#include "restore/shared/ChamferDistance.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Orvex {
namespace DataStorage {

std::vector<int> holeDistances(const std::uint8_t* marks, int w, int h, std::uint8_t hole)
{
    if (!marks || w <= 0 || h <= 0)
        return {};
    std::vector<std::uint8_t> rim(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < rim.size(); ++i)
        rim[i] = marks[i] != hole;
    const std::vector<std::uint32_t> d = chamferDistances(rim, w, h, true);
    std::vector<int> out(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        out[i] = int((d[i] + kChamferStep / 2) / kChamferStep);
    return out;
}

int holeDepth(const std::uint8_t* marks, int w, int h, std::uint8_t hole)
{
    const std::vector<int> d = holeDistances(marks, w, h, hole);
    return d.empty() ? 0 : *std::max_element(d.begin(), d.end());
}

int patchSizeForDepth(int patchSize, int K, int depth)
{
    const int grown = depth / (kDepthPerPatchStep * std::max(1, K));
    return std::max(patchSize, std::min(kMaxGrownPatchSize, grown));
}

} // namespace DataStorage
} // namespace Orvex
