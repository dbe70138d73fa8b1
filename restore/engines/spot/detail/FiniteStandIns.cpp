#include "restore/engines/spot/detail/FiniteStandIns.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace Filters {

namespace {

float standIn(float v) { return v > 0.0f ? 1.0f : 0.0f; }

} // namespace

FiniteStandIns::FiniteStandIns(std::vector<float>& buffer)
{
    for (std::size_t i = 0; i < buffer.size(); ++i)
        if (!std::isfinite(buffer[i])) {
            m_kept.emplace_back(i, buffer[i]);
            buffer[i] = standIn(buffer[i]);
        }
}

void FiniteStandIns::restoreUntouched(std::vector<float>& buffer) const
{
    for (const auto& kept : m_kept)
        if (buffer[kept.first] == standIn(kept.second))
            buffer[kept.first] = kept.second;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
