#include "foundation/StageWeights.h"

#include <cmath>

namespace Orvex {

void StageWeights::setWeight(const QString& name, double weight)
{
    const double w = std::fabs(weight);
    auto it = weights_.find(name);
    if (it == weights_.end()) {
        weights_.emplace(name, w);
        total_ += w;
        return;
    }
    // Keeping the old weight in the total would make the shares add up to less than 1.
    total_ += w - it->second;
    it->second = w;
}

double StageWeights::share(const QString& name) const
{
    const auto it = weights_.find(name);
    if (it == weights_.end())
        return 0.0;
    return it->second / (total_ == 0.0 ? 1.0 : total_);
}

} // namespace Orvex
