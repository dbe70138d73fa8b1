#pragma once

#include "restore/engines/core_v3/detail/NearbyTwins.h"
#include "restore/engines/core_v3/detail/NeighbourhoodDistance.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// What one thread needs to judge a tile of the passes after the fill beside other threads: its
// own working mask (a judgement marks its target unknown while it lasts), distances over it,
// and the generator of the tile in hand. A distance reads its target's window from the image
// as it stands (within a tile's side of a tile of the colour in turn, which only that tile's
// judgements write) and its candidates' windows, which may lie anywhere, from a copy of the
// image as it stood when the colour began, brought up to date between colours (record()). So
// what a judgement reads does not depend on how far the other tiles of its colour have got.
//
// PassLanes hands the lanes out, one to each tile being judged.

namespace Orvex {
namespace ns_Pentimore_v3 {

// The shape of the window a lane's distance compares.
struct PassWindow
{
    int id; // 0 to PassLane::kWindows - 1
    int halfW;
    const GaussKernel* kernel;
};

struct PassLane
{
    static constexpr int kWindows = 3;
    NeighbourhoodDistance* by = nullptr; // of the window taken for
    NeighbourhoodDistance distances[kWindows];
    bool ready[kWindows] = {};
    std::vector<std::uint8_t> mask;
    std::vector<NeighbourhoodDistance::Point> boxPoints;
    NearbyTwins twins; // of the target in hand (the repeat passes)
    std::int64_t generator = 1;
};

class PassLanes
{
public:
    // The working mask (width x height, all but the protected pixels known) and the image the
    // passes write (height rows of stride pixels); both must outlive the lanes.
    PassLanes(int width, int height, const std::uint8_t* workMask, std::uint8_t knownMarker,
              const std::uint32_t* image, int stride);

    // A free lane set up for the window.
    PassLane& take(const PassWindow& window);
    void give(PassLane& lane);
    // Between colours (no lane taken): pixel `at` (stride included) has become value.
    void record(std::size_t at, std::uint32_t value) { m_start[at] = value; }

private:
    int m_width, m_height;
    const std::uint8_t* m_workMask;
    std::uint8_t m_known;
    const std::uint32_t* m_image;
    int m_stride;
    std::vector<std::uint32_t> m_start; // the image at the colour's start
    std::mutex m_mutex;
    std::vector<std::unique_ptr<PassLane>> m_all;
    std::vector<PassLane*> m_free;
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
