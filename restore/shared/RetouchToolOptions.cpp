#include "restore/shared/RetouchToolOptions.h"

#include <algorithm>
#include <mutex>

namespace Orvex {
namespace Document {
namespace Filters {

namespace {

std::mutex& optionsMutex()
{
    static std::mutex m;
    return m;
}

RetouchToolOptions& sharedOptions()
{
    static RetouchToolOptions options;
    return options;
}

} // namespace

RetouchToolOptions RetouchToolOptions::sanitized() const
{
    RetouchToolOptions o = *this;
    o.zone = std::clamp(zone, 1, 12);
    o.radius = std::clamp(radius, 1, 5);
    o.spotSize = std::clamp(spotSize, 7, 100);
    o.patchSize = std::clamp(patchSize, 1, 300);
    return o;
}

RetouchToolOptions RetouchToolOptions::current()
{
    std::lock_guard<std::mutex> lock(optionsMutex());
    return sharedOptions();
}

void RetouchToolOptions::store(const RetouchToolOptions& options)
{
    std::lock_guard<std::mutex> lock(optionsMutex());
    sharedOptions() = options;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
