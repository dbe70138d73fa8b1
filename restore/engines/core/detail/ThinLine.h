#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Thin structures (a stalk, a wire, a crack) that cross a reduced hole's rim and run on through
// it, found and filled before the rest of the reduced fill.
//
// A structure line's profiles are means along long stretches, where a thin stalk weighs little,
// and a line is straight where a stalk bends. Here a stalk is found where it meets the rim: a
// ridge or groove of its own tone and width running up to the rim, read at the scale of its
// width, its direction at the rim read on its part nearest the rim. Two such crossings whose
// sign, width, colour and directions agree, each the other's only match even within looser
// limits, are the two ends of one stalk; the curve that leaves each end along its own direction
// (a cubic through both ends and tangents) is its path through the hole, and a narrow strip along
// it takes copies of the stalk's known parts beyond the nearer end (its centre line traced
// outward from the rim, out and back), at the same offset across it, their tone moved onto a
// ramp from one end's tone at the rim to the other's (a stalk's tone drifts along it, and each
// end brings its own); where one end's stretch is much rougher than the other's (a hairy edge),
// it is copied once at most and the other's takes the rest, as a repeat of it would show. Many
// ridges (grain, plain texture) give no pairing: each then has several matches or none; a broad
// soft band is left to the structure line unless it stands out as strongly as a stem. A structure
// read as several pieces side by side (a seed's dark edges and paler core, where a filament runs
// into it) is one end: its pieces are no rivals to the partner, and the strip narrows from its
// whole width to the other end's, so that the seed tapers into the filament instead of ending
// square.

namespace Orvex {
namespace DataStorage {

// One crossing of a thin structure at the rim: the first hole cell on its axis, its direction
// into the hole (unit), its half width and mean colour, and whether it is brighter than its sides.
struct ThinCrossing
{
    double x = 0, y = 0;
    double ux = 0, uy = 0;
    double half = 0;
    double contrast = 0; // over the mean of its two sides, luminance levels
    double colour[3] = {0, 0, 0};
    bool bright = true;
};

// The two crossings of one structure, each the other's only match. Where an end's structure is
// read as several pieces side by side (a seed's dark edges and paler core), that end stands for
// all of them, and the strip narrows from its width to the other end's (tapered).
struct ThinLine
{
    ThinCrossing ends[2];
    bool tapered = false;
};

// image: three bytes a cell; marks: hole for cells to rebuild, blind for known cells whose colour
// does not count.
std::vector<ThinCrossing> findThinCrossings(int w, int h, const std::vector<std::uint8_t>& image,
                                            const std::vector<std::uint8_t>& marks, std::uint8_t hole,
                                            std::uint8_t blind);
std::vector<ThinLine> pairThinCrossings(const std::vector<ThinCrossing>& crossings, int w, int h,
                                        const std::vector<std::uint8_t>& marks, std::uint8_t hole);

struct ThinCopyPlace
{
    int line = 0;
    float along = 0, across = 0, held = 0;
    float shift[3] = {0, 0, 0}; // the copy's colour over its source's
};

struct ThinLineFill
{
    int lines = 0;
    // Filled cells, each with the known cell its copy came from (beyond the nearer end).
    std::vector<std::pair<int, int>> copies;
    // Each copy's tone lies on a ramp between the two ends' tones, its source's texture kept (its
    // shift). Where each copy lies (its line, its arc length along the path and offset across
    // it) and how firmly (0 to 1) a finer fill that follows the copies is held to its tone: wholly
    // over the structure, none on the ground beside it (a copy of either end's), less towards the
    // rims.
    std::vector<ThinCopyPlace> places;
    // Known cells along the stalk beyond its ends made no source (with a no-source mark only).
    std::vector<int> kept;
};

// Fills the hole cells of a strip along each line's path in image and sets their marks to known.
ThinLineFill fillAlongThinLines(int w, int h, const std::vector<ThinLine>& lines, std::vector<std::uint8_t>& image,
                                std::vector<std::uint8_t>& marks, std::uint8_t hole, std::uint8_t blind,
                                std::uint8_t known);

} // namespace DataStorage
} // namespace Orvex
