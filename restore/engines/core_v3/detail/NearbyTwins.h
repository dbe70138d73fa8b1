#pragma once

#include <cstdint>
#include <vector>

// The targets near one judged target and the pixels they copy, gathered once for all of its
// candidates (the repeat passes ask some 70 times a target). A target at offset d from the
// judged one that copies s is a twin of candidate c when s lies within 1 px (chessboard) of c
// and s - d is not c, that is when it does not continue the judged target's copy of c.
//
// The count is a sum over the gathered targets, so neither their order nor the form (scalar or
// SSE2) changes it.

namespace Orvex {
namespace ns_Pentimore_v3 {

// How many of the n entries have (sx, sy) within 1 px of c and (px, py) other than c.
using NearbyTwinsFunction = int (*)(const std::int32_t* sx, const std::int32_t* sy, const std::int32_t* px,
                                    const std::int32_t* py, int n, int cx, int cy);

int nearbyTwinsScalar(const std::int32_t* sx, const std::int32_t* sy, const std::int32_t* px,
                      const std::int32_t* py, int n, int cx, int cy);
// Needs simdLevel() >= 1.
int nearbyTwinsSSE2(const std::int32_t* sx, const std::int32_t* sy, const std::int32_t* px, const std::int32_t* py,
                    int n, int cx, int cy);

// The SSE2 form when the processor level allows it, else the scalar one.
NearbyTwinsFunction selectNearbyTwins();

class NearbyTwins
{
public:
    explicit NearbyTwins(NearbyTwinsFunction count = selectNearbyTwins()) : m_count(count) {}

    void clear();
    // A target at (dx, dy) from the judged one that copies (sx, sy).
    void add(int sx, int sy, int dx, int dy);
    // How many of the added targets are twins of candidate (cx, cy).
    int count(int cx, int cy) const
    {
        // Beyond the sources' box grown by 1 px no source lies near c.
        if (m_sx.empty() || cx < m_left - 1 || cx > m_right + 1 || cy < m_top - 1 || cy > m_bottom + 1)
            return 0;
        return m_count(m_sx.data(), m_sy.data(), m_px.data(), m_py.data(), int(m_sx.size()), cx, cy);
    }
    int size() const { return int(m_sx.size()); }

private:
    NearbyTwinsFunction m_count;
    std::vector<std::int32_t> m_sx, m_sy, m_px, m_py; // sources, and the pixels they continue
    int m_left = 0, m_right = -1, m_top = 0, m_bottom = -1;
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
