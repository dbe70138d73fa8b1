#pragma once

#include <cstdint>
#include <functional>

// The level under the pixels a line call rebuilt. Squares copied along the line bring the
// texture but each carries its level only as far as its own square: across a thin defect their
// slopes and steps are those of many small membranes. After the walk, the rebuilt pixels take a
// smooth fill of the whole run from the image around it, and keep of the copied squares only the
// fine part (their difference to that fill less its local mean): the grain and the edges that
// cross the defect stay, the copies' own shading does not. A copy that matched the image around
// it up to a plane (trust 1: a pattern or an edge copied exactly) stands as it is; trust between
// 0 and 1 keeps that share of its shading and of its fine part's colour (an untrusted copy's fine
// part is kept as luminance only, and at most 12 levels of it: its colour and its flecks are its
// own, not the image's).
//
// The smooth fill is the thin-plate one (it carries the image's slopes into the defect) where it
// stays near the membrane one, and the membrane one where the two part (a thin plate overshoots
// beside a hard edge that ends at the defect).
//
// Buffers: row-major, width x height; image three bytes a pixel (R, G, B); role one byte a pixel:
// 0 known (held), 1 rebuilt (levelled and written), 2 still unknown (never written, never read;
// solved as free within 8 pixels of a rebuilt one, left out beyond; a rebuilt pixel that no
// chain of free ones joins to a known one has no level and keeps its copy); trust one float a pixel, read at rebuilt pixels. Nothing changes without
// a rebuilt or a known pixel. The fills run until converged (a large run starts from the fills of
// coarser grids), so the same input gives the same bytes whatever its size. cancelled, when
// given, is asked before every step of the solves: once it answers true the call returns false
// and the image is left as it was. Plain values on the calling thread; no failure beyond
// std::bad_alloc.

namespace Orvex {
namespace DataStorage {

using LineLevelCancel = std::function<bool()>;

bool lineLevelRebuilt(int width, int height, std::uint8_t* image, const std::uint8_t* role, const float* trust,
                      const LineLevelCancel& cancelled = {});

// The two smooth fills under that level, one channel: over width x height, with roles 0 known,
// 1 free and 2 left out (as if beyond the buffer), the free pixels of field get in membrane the
// membrane (harmonic) fill and in plate the thin-plate fill of the known values (each free
// pixel's 4-neighbours take part, the Laplacian taken over the neighbours inside the buffer and
// not left out). Other pixels of membrane and plate are left as they were. False when
// cancelled, as above.
bool lineSmoothFills(int width, int height, const float* field, const std::uint8_t* free, float* membrane,
                     float* plate, const LineLevelCancel& cancelled = {});

} // namespace DataStorage
} // namespace Orvex
