/*
 * Gathers sources as parallel arrays with their bounding box, and counts twins by a plain loop or
 * the SSE2 form picked at run time.
 */
#include "restore/engines/core_v3/detail/NearbyTwins.h"

#include "simd/SimdLevel.h"

#include <algorithm>
#include <cstdlib>

namespace Orvex {
namespace ns_Pentimore_v3 {

int nearbyTwinsScalar(const std::int32_t* sx, const std::int32_t* sy, const std::int32_t* px,
                      const std::int32_t* py, int n, int cx, int cy)
{
    int twins = 0;
    for (int i = 0; i < n; ++i) {
        const bool near = std::abs(sx[i] - cx) <= 1 && std::abs(sy[i] - cy) <= 1;
        const bool continues = px[i] == cx && py[i] == cy;
        twins += near && !continues;
    }
    return twins;
}

NearbyTwinsFunction selectNearbyTwins()
{
    return DataStorage::simdLevel() >= 1 ? &nearbyTwinsSSE2 : &nearbyTwinsScalar;
}

void NearbyTwins::clear()
{
    m_sx.clear();
    m_sy.clear();
    m_px.clear();
    m_py.clear();
}

void NearbyTwins::add(int sx, int sy, int dx, int dy)
{
    // clear() leaves the old box standing, so the first source has to replace it, not widen it.
    if (m_sx.empty()) {
        m_left = m_right = sx;
        m_top = m_bottom = sy;
    } else {
        m_left = std::min(m_left, sx);
        m_right = std::max(m_right, sx);
        m_top = std::min(m_top, sy);
        m_bottom = std::max(m_bottom, sy);
    }
    m_sx.push_back(sx);
    m_sy.push_back(sy);
    // A target at (1, 0) copying (50, 30) stores (49, 30): candidate (50, 30) counts it, candidate
    // (49, 30) does not.
    m_px.push_back(sx - dx);
    m_py.push_back(sy - dy);
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
