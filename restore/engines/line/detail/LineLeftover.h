#pragma once

#include <cstdint>
#include <vector>

// The marked pixels a line call's squares did not reach. A mark laid by hand over a thin line is
// rarely centred on it, and the line drawn along it wobbles: a rim of the mark beside the run
// (or pixels that only one of the two fills covered) would stay marked and keep the defect's
// colour, a thin trail the retoucher has to mark and fill again.
//
// lineLeftoverRim picks the rim: the pieces (8-connected) of still marked pixels every pixel of
// which lies within reach of a rebuilt pixel, along marked pixels. A piece that runs on beyond
// reach (the rest of a scratch the line crossed, a run past the line's end, another defect) is
// left whole for another line or the area run, and so is a piece that meets one of the
// openSides of the buffer (1 top, 2 bottom, 4 left, 8 right: the image goes on beyond them).
// marked: non-zero where the pixel was marked when the call began; known: 1 rebuilt or intact,
// 0 still marked. Returns one byte a pixel, 1 on the rim.
//
// lineFillRim gives the rim pixels the membrane (harmonic) fill of the pixels around them, once
// the run's own fill is final: the rim is a pixel or two across, where a level matters and a
// grain does not show. Returns how many pixels it filled.
//
// Buffers: row-major, width x height; image three bytes a pixel (R, G, B). Plain values on the
// calling thread; no failure beyond std::bad_alloc.

namespace Orvex {
namespace DataStorage {

std::vector<std::uint8_t> lineLeftoverRim(int width, int height, const std::uint8_t* marked, const std::uint8_t* known,
                                          int reach, unsigned openSides);

int lineFillRim(int width, int height, std::uint8_t* image, const std::uint8_t* rim);

} // namespace DataStorage
} // namespace Orvex
