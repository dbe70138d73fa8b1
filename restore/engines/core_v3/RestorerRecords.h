#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The plain records of ImageRestorerImpl1 (ImageRestorerImpl1.h): the parameter block
// PentimoreCore_v3 builds, the (source, target) pairs the restorer produces, the per-pixel
// node of the unknown area, the scan task of the parallel next-pixel search and the Gaussian
// weight table of the neighbourhood distance.
//
// All of them are passive data; the restorer that uses them states the threading rules.

class QImage;

namespace Orvex {
class RectRegion;
namespace DataStorage {
class DataChannel;
class PixelPlane;
class ProgressData;
} // namespace DataStorage
namespace Document {
namespace Filters {
class RestoreContext;
} // namespace Filters
} // namespace Document

namespace ns_Pentimore_v3 {

// Mask values: the known marker (0) for a known pixel, kMaskExcluded for a protected one, any
// other value for a pixel to rebuild. A protected pixel is neither rebuilt nor copied from, and
// it takes no part in the compared neighbourhoods, as if it were unknown.
constexpr std::uint8_t kMaskExcluded = 1;

// Status values of RestoreParams::status.
enum RestoreStatus : std::int32_t {
    StatusPrepared = 0,
    StatusRunning = 1, // also "built", before prepare()
    StatusStopped = 2,
    StatusDone = 3,
};

// Built by the caller, read (and its status and counters written) by the restorer. Nothing is
// owned: every pointer must outlive the restorer.
struct RestoreParams
{
    std::int32_t windowSide = 25; // 2 * Compare + 1
    std::int32_t searchSide = 41; // 2 * Search + 1
    std::atomic<std::int32_t> status{StatusRunning};
    std::int32_t total = 0;
    std::int32_t filled = 0;
    QImage* image = nullptr;        // 32-bit matching image, processing-rectangle coordinates
    std::uint8_t* mask = nullptr;   // width * height bytes, stride = width; see kMaskExcluded
    DataStorage::ProgressData* progress = nullptr;
    bool live = false;              // apply batches to the plane while running
    std::int32_t loc_rc[4] = {0, 0, 0, 0}; // left, top, right, bottom in plane coordinates
    Document::Filters::RestoreContext* filter = nullptr; // GUI signal path (live mode)
    RectRegion* updateList = nullptr;
    DataStorage::PixelPlane* plane = nullptr;
    DataStorage::DataChannel* strokeMap = nullptr;
};

// Image coordinates of one copied pixel.
struct PixelPair
{
    std::int32_t sx;
    std::int32_t sy;
    std::int32_t tx;
    std::int32_t ty;
};

// One pixel to rebuild. Links are indices into the node array; -1 is a null link. The remaining
// list is circular through a sentinel node placed after the last real node.
struct UnknownPixel
{
    // Neighbour order of `nb`: (-1,-1) (0,-1) (+1,-1) (-1,0) (+1,0) (-1,+1) (0,+1) (+1,+1).
    static constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

    std::int32_t x;
    std::int32_t y;
    std::int32_t next;
    std::int32_t prev;
    std::int32_t srcX; // -1 until filled
    std::int32_t srcY;
    std::int32_t nb[8];
    double distance;   // match distance stored when filled
    // The priority is held beside the nodes (one array of them): the update after every fill
    // walks some hundred nodes, and reads nothing else of them but x.

    bool isFilled() const { return srcX >= 0 && srcY >= 0; }
};

// A walk along the remaining list: from `node` (an index) over `count` further nodes, along next
// links when forward, else previous links. On return `node` is the first node of strictly
// greatest priority in walking order.
struct s_scanTask
{
    bool forward = true;
    std::int32_t node = -1;
    std::int32_t count = 0;
};

// Normalised Gaussian weights of the offsets -radius..radius both ways, row-major.
struct GaussKernel
{
    std::int32_t radius = 0;
    std::int32_t side = 0;
    std::vector<double> weights;
    const double* centre = nullptr; // weight of (dx, dy) at centre[dy * side + dx]

    double weight(int dx, int dy) const { return centre[dy * side + dx]; }
};

// sigma = radius / 4; the weights sum to 1. A radius of 0 or less gives an empty kernel.
void buildGaussKernel(GaussKernel& kernel, int radius);

} // namespace ns_Pentimore_v3
} // namespace Orvex
