#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A band that crosses a hole, as the tone lines (ToneLines) read it from the rim: the known
// pixels beside a rim block in bins across a run, the band they show (a ridge or a valley with
// ground on both sides), whether the two ends of a run show the same one, and the band laid
// along the run from one end's profile to the other's. A soft band's rim blocks are means of
// what of each is known and differ by where a block sits across the band; its profiles hold
// the band's cross-section itself. Plain values on the calling thread.

namespace Orvex {
namespace ns_Pentimore_v3 {

// Profiles: the known pixels over the blocks within kProfileWindow of a rim block, in bins of
// kProfileBin px up to kProfileReach px each side of the run, bins of kProfileCount pixels and
// more held; two ends agree where their luma correlates by kProfileAgreement over at least
// kProfileShared bins, one end moved by the bands' distance.
constexpr int kProfileWindow = 3;
constexpr int kProfileBin = 2;
constexpr int kProfileReach = 32;
constexpr int kProfileCount = 4;
constexpr int kProfileShared = 8;
constexpr double kProfileAgreement = 0.8;
// The band that both ends' profiles must show: at least kBandDepth of luma (three channels)
// from the ground on either side and kBandFlankShare of its height over the other, no lobe on
// the other side of the line through the profile's ends beyond kBandOpposite of it; the two
// ends' bands no more than kBandShift px apart, their widths within kBandWidthShare of the wider
// one, the shallower at least kBandDepthShare as deep as the other.
constexpr double kBandDepth = 36.0;
constexpr double kBandOpposite = 0.35;
constexpr double kBandFlankShare = 0.25;
constexpr double kBandShift = 8.0;
constexpr double kBandWidthShare = 0.35;
constexpr double kBandDepthShare = 0.5;

// The picture as the lines read it: the sum of the three channels of the known pixels.
struct LumaPlane
{
    const std::uint32_t* pixels;
    int stride;
    const std::uint8_t* mask;
    std::uint8_t knownMarker;
    int width, height;

    bool known(int x, int y) const { return mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] == knownMarker; }
    int luma(int x, int y) const
    {
        const std::uint32_t p = pixels[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        return int(p & 255) + int((p >> 8) & 255) + int((p >> 16) & 255);
    }
};

// Pixel bounds [x0, x1) x [y0, y1) of the blocks within `reach` of (bx, by), inside the picture.
struct Window
{
    int x0, y0, x1, y1;
    Window(const LumaPlane& plane, int bx, int by, int block, int reach)
        : x0(std::max((bx - reach) * block, 0))
        , y0(std::max((by - reach) * block, 0))
        , x1(std::min((bx + reach + 1) * block, plane.width))
        , y1(std::min((by + reach + 1) * block, plane.height))
    {
    }
};

// The known pixels of one end in bins by their signed distance to a run: channel sums, counts.
struct Profile
{
    static constexpr int kBins = 2 * kProfileReach / kProfileBin + 1;
    double sum[kBins][3] = {};
    int count[kBins] = {};

    bool held(int i) const { return i >= 0 && i < kBins && count[i] >= kProfileCount; }
    double luma(int i) const { return (sum[i][0] + sum[i][1] + sum[i][2]) / count[i]; }
};

// The run from rim block (ax, ay) to (bx, by), along (ux, uy): whether the known pixels beside
// both ends show one band across it, which the run follows. `ends` gets the two ends' profiles,
// `centres` the band's place across the run at each.
bool sameBand(const LumaPlane& plane, int ax, int ay, int bx, int by, int block, double ux, double uy,
              Profile (&ends)[2], double (&centres)[2]);

// Adds to `sums` (three channels a block) and `runs` the tone of every hole block between the
// run's ends within the profiles' reach of it.
void layProfile(const Profile (&ends)[2], const double (&centres)[2], int ax, int ay, int bx, int by, int block,
                const std::vector<std::uint8_t>& known, int across, int down, std::vector<double>& sums,
                std::vector<std::uint32_t>& runs);

} // namespace ns_Pentimore_v3
} // namespace Orvex
