#pragma once

#include "foundation/RectT.h"
#include "restore/shared/GridGraphCut.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>

// Choosing and pasting the source square for one target pixel of PentimoreCore.
//
// A square of radius P around (cx, cy) covers the offsets -P..P both ways. A candidate source
// square is rated against the target square over the part of the target square inside the
// field: the sum of squared RGB differences over the target pixels that are known. A candidate
// is invalid (cost kInvalidCost) when that part, moved to the source, leaves the field or meets a
// source pixel that is unknown or forbidden. Sums stop after the first row that reaches the
// bound (the best cost so far), since such a candidate cannot win; a cost is never larger than
// kWorstValidCost, so a valid candidate never reads as invalid.
//
// searchPatch draws candidate centres at random (a fixed generator seeded with tx + ty, so the
// same target in the same buffers always gives the same source) inside a window that doubles
// when a batch of draws finds no usable centre; refinePatch searches a small window
// exhaustively, the first of equal costs in row order winning; pastePatch copies the chosen
// square (edge pixels repeated where it leaves the field) into the patch buffer and lets the
// graph cut join it to the image.
//
// The functions read the caller's buffers and keep nothing but, per thread, how fast searches
// went on the job pool and in order; any thread, one field per thread. A long search may rate
// its candidates in parts on the job pool (restore/shared/PooledPathChooser.h decides); the
// choice is the one the ratings in order make. The cost has a scalar and an SSE2 form with
// identical results, picked once per search from the processor level.

namespace Orvex {
namespace DataStorage {

// The grain term of the cost (GrainStrength.h): a candidate whose contrast c lies below the
// contrast e expected at the target costs its squared differences times
// 1 + weight ln^2((c + kFloor) / (e + kFloor)); a sharper one, or one without a contrast (negative),
// costs them alone (they rate a sharper square's surplus already). A flat candidate (contrast
// under kFlat and under kSoft of e) costs at least kFlatFactor times them. Targets outside the
// expected box have no term.
struct GrainTerm
{
    // Levels added to both contrasts, so that the faint noise of flat ground does not count as a
    // change of grain.
    static constexpr float kFloor = 2.0f;
    // Against a target's grain a flat square's squared differences are half those of a square of
    // the same grain that does not line up: under kFloor's logarithm a faint grain (e under 1.3
    // levels) never rates it above twice them, and the fill laid flat ground over it (a faint or
    // thin ring of grain about a hole, smooth ground beyond: a quarter to a half of the hole's
    // 16 px cells under half the ring's grain; with the floor none). On the 12 mate-backgrounds
    // photos (objects, three hole sets) the mean goes 20.74 -> 20.77 dB, no picture moves by more
    // than 0.5 dB, strokes as before; a quarter of e in place of a tenth laid Garden's stamens
    // over a smooth petal (-0.4 dB), a floor of 2.2 left a tenth of the thin ring's cells flat.
    static constexpr float kFlat = 0.5f, kSoft = 0.1f, kFlatFactor = 2.5f;
    // Both as ln(contrast + kFloor): the field's size, about each pixel (negative: none); over
    // the box [x0, x0 + w) x [y0, y0 + h), w floats a row, expected at each target.
    const float* source = nullptr;
    const float* expected = nullptr;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    float weight = 0.0f;
    // A second term of its own, rated as well (none: nullptr); its targets may have none.
    const GrainTerm* next = nullptr;
};

// The stripes term of the cost (StripeLean.h): where the stripes a target is expected to show run
// coherently, a candidate whose own stripes lean another way costs its squared differences times
// 1 + weight (|s| - e . s) / 2, e the unit double-angle direction expected at the target and s the
// candidate's double-angle direction scaled by its coherence (sin^2 of the angle between them for
// clean stripes). Targets outside the box, or marked none there, have no term.
struct LeanTerm
{
    // Two floats a pixel (cos 2a, sin 2a times coherence): the field's size, about each pixel;
    // over the box [x0, x0 + w) x [y0, y0 + h), the unit direction expected (0, 0: none).
    const float* source = nullptr;
    const float* expected = nullptr;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    float weight = 0.0f;
};

class RepeatGuard;
struct ChainLimit;

// The buffers a search looks at: full resolution or the engine's reduced copies.
struct PatchField
{
    int width = 0;
    int height = 0;
    const std::uint8_t* known = nullptr;     // non-zero = known
    const std::uint8_t* forbidden = nullptr; // exactly 1 = not to be used as a source
    const std::uint8_t* image = nullptr;     // R, G, B, row-major, rows back to back
    const float* luminance = nullptr;        // needed only with brightness levelling
    const GrainTerm* grain = nullptr;        // none: the squared differences alone
    const LeanTerm* lean = nullptr;          // none: no stripes term
    // searchPatch rates a candidate that shows again what the target's surroundings show higher
    // by RepeatGuard::penalty (none: nullptr).
    const RepeatGuard* repeat = nullptr;
    // searchPatch rates a candidate deep in a chain of copies behind the shallower ones
    // (ChainLimit; none: nullptr).
    const ChainLimit* chain = nullptr;
    // Candidates pay for tones beyond their matched part's over the target's unknown part
    // (UnseenTones.h).
    bool unseenTones = false;
};

constexpr int kInvalidCost = 2147483647;
constexpr int kWorstValidCost = 2147483646;

using PatchCostFunction = int (*)(int P, int tx, int ty, int sx, int sy, const PatchField& field, int bound);

int patchCostScalar(int P, int tx, int ty, int sx, int sy, const PatchField& field, int bound);
// The scalar or the SSE2 form, by the processor level (chosen at each call; searches choose once).
int patchCost(int P, int tx, int ty, int sx, int sy, const PatchField& field, int bound);
PatchCostFunction selectPatchCost();

// The brightness ratio of the source centre (cx, cy) for a target of luminance targetLuminance:
// 1 without levelling or luminance, else target over source luminance, 1 when that is not above 0.
float levellingRatio(bool levelling, float targetLuminance, const PatchField& field, int cx, int cy);

// The cost with every source sample scaled by ratio (capped at 255) in single precision; the
// running sum goes through float after every pixel, so this form has no SIMD twin.
int patchCostScaled(int P, int tx, int ty, int sx, int sy, const PatchField& field, int bound, float ratio);

// Rates random candidates in the window of half side a around (tx, ty) until count valid ones
// were rated; false when none was found even after the window grew over the whole field.
// ratio is 1 unless levelling is on (then target luminance / source luminance, or 1 when the
// source luminance is not above 0).
// seedOffset is added to tx + ty for the generator's seed, so that a field that is a part of a
// larger one (origin ox, oy) seeded with ox + oy draws what the larger field would. With
// stopBeforeGrowing given, a search that would have to grow its window stops instead, returns
// false and sets it (the caller then searches the larger field). With startBound below
// kWorstValidCost, the cost of a source the caller holds, a candidate becomes the result only when
// it costs less (sx, sy and ratio are left as they are otherwise); the count of valid candidates
// is as without it.
// mayGrow, when given, is asked before the window grows to half side a: false makes the search
// stop there and return false (a caller that must know what a search will read ahead of it).
// stop, when given and set, makes it stop as well (soon, between candidates) and return false.
struct GrowCheck
{
    bool (*allow)(const void* context, int a) = nullptr;
    const void* context = nullptr;
    const std::atomic<bool>* stop = nullptr;
};
// Runs part(0) to part(parts - 1), each once, on whichever threads, and returns once all are
// over: the rating's parts go there in place of the job pool, for a caller whose own loops hold
// the pool's threads.
struct PartRunner
{
    void (*run)(void* context, unsigned parts, const std::function<void(unsigned)>& part) = nullptr;
    void* context = nullptr;
};
bool searchPatch(int a, int count, int P, int tx, int ty, const PatchField& field, bool levelling, int& sx,
                 int& sy, float& ratio, std::uint32_t seedOffset = 0, bool* stopBeforeGrowing = nullptr,
                 int startBound = kWorstValidCost, const GrowCheck* mayGrow = nullptr,
                 const PartRunner* parts = nullptr);

// Rates every centre of [x0, x1] x [y0, y1] (clipped to the field) in row order for which
// usable(context, x, y) holds (every one when usable is null), with the cost under bound; a cost
// below bound makes the centre the result and its cost the new bound, so the first of equal costs
// wins. True when a centre did. With parts given, a large window without levelling is rated in
// parts of rows there (usable may then be asked from any thread); the result is the same.
using CentreFilter = bool (*)(const void* context, int x, int y);
bool rateCentres(int x0, int x1, int y0, int y1, int P, int tx, int ty, const PatchField& field, bool levelling,
                 int& bound, int& sx, int& sy, float& ratio, CentreFilter usable = nullptr,
                 const void* context = nullptr, const PartRunner* parts = nullptr);

// Every centre within r of (cx * K, cy * K); (sx, sy) stay (-1, -1) when none is valid.
void refinePatch(int r, int K, int cx, int cy, int P, int tx, int ty, const PatchField& field, bool levelling,
                 int& sx, int& sy, float& ratio, const PartRunner* parts = nullptr);

// Fills patch (side 2R + 1, three bytes a pixel) from the square around (sx, sy), samples times
// ratio rounded half away from zero and clamped to 0..255; gives every pixel of the target square
// the energy of the source pixel the patch puts there and marks its unknown pixels known; then
// cuts and pastes the patch at (tx - R, ty - R), the image still holding what it held, so that
// the seam runs where patch and image agree. The graph cut must hold image (w x h) and patch as
// its buffers; it pastes every unknown pixel of the square.
// content, when given, marks the known pixels whose colour counts (pasted pixels become such).
void pastePatch(int R, int w, int h, int tx, int ty, int sx, int sy, std::uint8_t* known, std::uint8_t* image,
                std::uint8_t* patch, float* energy, GridGraphCut& graphCut, float ratio,
                std::uint8_t* content = nullptr);

// The energy of a field held over a rectangle only (w floats a row at (x0, y0)); a pixel outside
// it, whose energy never changes, is asked of outside(context, x, y). Pasting writes energy at
// target pixels only, which must lie in the rectangle. outsideRect, when given, tells the same
// energies for a whole rectangle at once (rw x rh floats, rw a row, at (rx, ry)), pixels held or
// not: a paste whose source square leaves the part asks it so, far cheaper than pixel by pixel.
struct EnergyPart
{
    float* data = nullptr;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    float (*outside)(const void* context, int x, int y) = nullptr;
    void (*outsideRect)(const void* context, int rx, int ry, int rw, int rh, float* out) = nullptr;
    const void* context = nullptr;

    bool holds(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
    float& at(int x, int y) const { return data[std::size_t(y - y0) * std::size_t(w) + std::size_t(x - x0)]; }
    float get(int x, int y) const { return holds(x, y) ? at(x, y) : outside(context, x, y); }
};

// Where fronts of the fill meet, the earlier pastes leave a mosaic of small pieces that a later
// square, cut within itself, can only be clipped by. A ring of reach pixels around the square
// lets the cut take such pixels back: a ring pixel may take the patch where mayRecut holds for
// it and sourceUsable for the source pixel the patch puts there (inside the field); every other
// ring pixel keeps the image. The patch buffer then has side 2 (R + reach) + 1; energies, the
// known flags and content change over the square alone.
struct Recut
{
    int reach = 0;
    CentreFilter mayRecut = nullptr;
    CentreFilter sourceUsable = nullptr;
    const void* context = nullptr;
};

// pastePatch with the energy held over a part of the field. known may be null: the graph cut's
// labels then tell the known pixels (non-zero), and the cut marks the pasted ones.
// planned, when given (known null), is the cut planPaste found for this paste while nothing it
// read has changed since: it is pasted as it stands.
void pastePatch(int R, int w, int h, int tx, int ty, int sx, int sy, std::uint8_t* known, std::uint8_t* image,
                std::uint8_t* patch, const EnergyPart& energy, GridGraphCut& graphCut, float ratio,
                std::uint8_t* content = nullptr, const Recut& recut = Recut(),
                const GridGraphCut::PlannedCut* planned = nullptr);

// The cut pastePatch (known null) would make, found without writing anything: it reads the
// image, the labels and kept seams over the placement (side 2 (R + reach) + 1 at the target) and
// the image and recut's marks over as much around the source. May run beside the fill on
// another thread while none of that is written.
void planPaste(int R, int w, int h, int tx, int ty, int sx, int sy, const std::uint8_t* image,
               const GridGraphCut& graphCut, float ratio, const Recut& recut, GridGraphCut::PlannedCut& cut);
// planPaste's reads: what the cut depends on goes into graph, and GridGraphCut::solveCut then
// finds the cut without reading any buffer.
void readPaste(int R, int w, int h, int tx, int ty, int sx, int sy, const std::uint8_t* image,
               const GridGraphCut& graphCut, float ratio, const Recut& recut, GridGraphCut::CutGraph& graph);
// Every pixel planPaste reads lies in one of these (exclusive right and bottom): the placement
// at the target, and as much around the source.
void planPasteReads(int R, int tx, int ty, int sx, int sy, const Recut& recut, IRect& target, IRect& source);

} // namespace DataStorage
} // namespace Orvex
