/*
 * Lends lanes from a pool that grows only when no free lane is left. A lane's mask and distances
 * are prepared on first use and kept when it comes back, so later takes are cheap.
 */
#include "restore/engines/core_v3/detail/PassLanes.h"

namespace Orvex {
namespace ns_Pentimore_v3 {

PassLanes::PassLanes(int width, int height, const std::uint8_t* workMask, std::uint8_t knownMarker,
                     const std::uint32_t* image, int stride)
    : m_width(width), m_height(height), m_workMask(workMask), m_known(knownMarker), m_image(image), m_stride(stride),
      m_start(image, image + std::size_t(height) * std::size_t(stride))
{
}

PassLane& PassLanes::take(const PassWindow& window)
{
    PassLane* lane = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            lane = m_free.back();
            m_free.pop_back();
        } else {
            // Held by pointer, so references already handed out survive growth of m_all.
            m_all.push_back(std::make_unique<PassLane>());
            lane = m_all.back().get();
        }
    }
    // Only as many lanes as tiles judged at once; each is set up on the thread that takes it,
    // outside the lock.
    if (lane->mask.empty())
        lane->mask.assign(m_workMask, m_workMask + std::size_t(m_width) * std::size_t(m_height));
    NeighbourhoodDistance& by = lane->distances[window.id];
    // The distance keeps pointers to the lane's mask and m_start, so record() changes reach it
    // without another reset.
    if (!lane->ready[window.id]) {
        by.reset(m_width, m_height, window.halfW, window.kernel, lane->mask.data(), m_known, m_start.data(),
                 m_stride);
        by.readTargetFrom(m_image);
        lane->ready[window.id] = true;
    }
    lane->by = &by;
    return *lane;
}

void PassLanes::give(PassLane& lane)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The mask is not copied again, so a judgement's marks must be undone before this.
    m_free.push_back(&lane);
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
