#pragma once
// Float samples the spot healing can work with. A NaN or an infinity in the read square would
// spread through every sweep of the healing and over the whole spot; while the spot is rated and
// healed they stand in as finite values (NaN and -inf as 0, +inf as 1). Outside the healed part
// every sample gets its own bits back before anything is written; inside it the healing's value
// stays, so no NaN is left where the spot was healed.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

class FiniteStandIns
{
public:
    // Replaces the non-finite samples of buffer and keeps them.
    explicit FiniteStandIns(std::vector<float>& buffer);
    // Puts the kept samples back outside the healed part: healed(i) tells whether the sample at
    // index i of buffer lies in it.
    void restoreOutside(std::vector<float>& buffer, const std::function<bool(std::size_t)>& healed) const;

private:
    std::vector<std::pair<std::size_t, float>> m_kept; // index, original sample
};

} // namespace Filters
} // namespace Document
} // namespace Orvex
