#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// A straight structure line found at a reduced hole's rim and filled across the hole first.
//
// The reduced fill grows from the rim in concentric shells, so a groove that runs across the hole
// is met by the surfaces beside it from both sides and ends half way. Here every line across the
// hole is rated by its cross profiles beyond both ends (each the mean along a long stretch, split in
// a near and a far half, smoothed across at a scale wider than a grain's period): an edge of one
// sign in all four, the profiles agreeing. A line is taken only when it is strong and clearly ahead
// of every other, parallel ones included; grain, many fine lines alike, gives none (a tone line
// through its end at one rim and off it at the other asks only where the edge goes on: that one it
// need only beat plainly; of two such lines close in score, the one lying worse along the known
// edges beyond its far end leaves the structure there and gives way). Where tone gives
// no line, a band in focus across a soft ground (grain within it only) is found the same way on
// the cells' local contrast, when both its edges cross the hole. The hole cells
// within a strip along it (as wide as the structure's edges found beside it, and past another
// edge close to a side that runs on beside the line) are copies of the
// line's known parts beyond the nearer end, moved along the line by whole tile lengths so its
// profile and texture go on; the two ends' copies fade into each other where they meet, and at full
// resolution over the whole length between the ends. So does the ground beside the strip once the
// fill has brought either end's ground there, less the farther off the strip, or the two would
// meet in a step below where the ends meet. The strip becomes known for the fill that
// follows (no source for the rest of the reduced fill; the settle keeps it and its full-resolution
// targets take the guide's square).

namespace Orvex {
namespace DataStorage {

// The line found: its normal angle (radians, [0, pi)) and offset (x cos + y sin), its score, the
// best score of any other line and of those through its end at one rim only, and the strip the
// structure takes across it: offsets lo to hi from the line.
struct RimLine
{
    bool found = false;
    double angle = 0.0, offset = 0.0;
    double score = 0.0, runnerUp = 0.0, forkRunnerUp = 0.0;
    int lo = 0, hi = 0;
    int edgeLo = 0, edgeHi = 0; // the structure's own edges within the strip
    bool byGrain = false; // found on the cells' local contrast
    int forkA = -1, forkR = -1; // the strongest line through its end at one rim only (angle, offset index)
};

RimLine findRimLine(int w, int h, const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& marks,
                    std::uint8_t hole, std::uint8_t blind);

struct RimLineFill
{
    bool found = false;
    double angle = 0.0, offset = 0.0; // normal angle (radians) and offset of the line
    double score = 0.0;
    int edgeLo = 0, edgeHi = 0; // offsets from the line of the structure's own edges
    int lo = 0, hi = 0;         // and of the strip's sides
    bool byGrain = false;
    // A border's end copied from a stretch that leaves the line's grounds, as far as its drift was
    // followed: a course the rim alone does not hold fast, which the rest of the fill must not
    // follow.
    bool followedBeyondGrounds = false;
    // Carried by one end's copies alone, which bend to meet the far rim's edge.
    bool bent = false;
    // Filled cells, each with the known cell its colour came from most (the nearer end).
    std::vector<std::pair<int, int>> copies;
    // Filled cells whose full resolution fades towards the farther end's copy (its cell) by a
    // weight: none at either end, half at the middle between them, tapering off at the strip's
    // sides. The two ends differ (focus and tone change along a line), so each end's texture
    // copied up to the middle would meet the other's in a step.
    struct Fade
    {
        int target, other;
        float weight;
    };
    std::vector<Fade> fades;
    // Hole cells beside the strip (up to a reach off its sides), each with the copy from both ends
    // on its own cross offset (ends[0] at the lesser position along the line) and the weight by
    // which its full resolution fades towards the copy from the end its ground did not come from:
    // half at most, rising from the strip's edge, tapering off farther off it and by the rims (at
    // full resolution, only near where the two ends' grounds meet).
    struct GroundFade
    {
        int target;
        int ends[2];
        float weight;
    };
    std::vector<GroundFade> groundFades;
    // Known cells along the strip made no source (with a no-source mark only).
    std::vector<int> kept;
};

// image: three bytes a cell; marks: hole for cells to rebuild, blind for known cells whose colour
// does not count. Fills the strip's cells in image and sets their marks to known (0, or the
// no-source mark to keep the rest of the fill from copying the strip; the known cells along the
// strip then get it too).
RimLineFill fillAlongRimLine(int w, int h, std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& marks,
                             std::uint8_t hole, std::uint8_t blind, std::uint8_t known);

} // namespace DataStorage
} // namespace Orvex
