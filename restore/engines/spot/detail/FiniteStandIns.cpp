/*
 * Swaps NaN and infinite samples for finite ones, keeping index and original so that samples
 * outside the healed part can be put back later.
 */
#include "restore/engines/spot/detail/FiniteStandIns.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace Filters {

FiniteStandIns::FiniteStandIns(std::vector<float>& buffer)
{
    for (std::size_t i = 0; i < buffer.size(); ++i)
        if (!std::isfinite(buffer[i])) {
            m_kept.emplace_back(i, buffer[i]);
            // A NaN fails the comparison and so becomes 0, like -inf.
            buffer[i] = buffer[i] > 0.0f ? 1.0f : 0.0f;
        }
}

void FiniteStandIns::restoreOutside(std::vector<float>& buffer, const std::function<bool(std::size_t)>& healed) const
{
    for (const auto& kept : m_kept)
        if (!healed(kept.first))
            buffer[kept.first] = kept.second;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
