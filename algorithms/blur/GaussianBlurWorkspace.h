#pragma once

#include "foundation/RectT.h"
#include "foundation/SizeT.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// The memory of one Gaussian blur: the line blocks of one tile column (64 lanes times the longer
// side of the bounds; the passes use them as rings of lines), one tile of the last pass's
// transposed lines, one tile of 8-bit or 16-bit staging and of normalising values, running sums,
// the short rings of passes run in step and the per-tile-row run marks. Owns its blocks; one blur
// at a time uses it, on one thread.

namespace Orvex {
namespace DataStorage {

class GaussianBlurWorkspace
{
public:
    // bounds: the size of the area whose samples exist; tiles: first and past-last tile column
    // (left, right) and row (top, bottom) of the work rectangle. integerSamples creates the
    // staging tile of 8-bit and 16-bit samples. passes: most box passes per direction. Throws std::bad_alloc when the blocks
    // cannot be had.
    GaussianBlurWorkspace(const ISize& bounds, const IRect& tiles, bool integerSamples = true, int passes = 3);
    ~GaussianBlurWorkspace();
    GaussianBlurWorkspace(const GaussianBlurWorkspace&) = delete;
    GaussianBlurWorkspace& operator=(const GaussianBlurWorkspace&) = delete;

    // Elements of every block: 64 lanes times the longer bounds side rounded up to 4.
    size_t blockElements() const { return elements_; }
    // Most lines a block can hold in one direction.
    int maxLines() const { return int(elements_ / 64); }

    float* lineA() const { return a_.get(); }
    float* lineB() const { return b_.get(); }
    // Tiles of 64 x 64: transposed lines, normalising values, 8-bit or 16-bit samples (null
    // without integerSamples).
    float* lineC() const { return c_.get(); }
    float* normalisingTile() const { return norm_.get(); }
    uint8_t* samples() const { return samples_.get(); }
    uint16_t* samples16() const { return reinterpret_cast<uint16_t*>(samples_.get()); }
    // Running sums: one per lane and pass.
    float* sums(int pass) const { return sums_.get() + 64 * pass; }
    // The rings between passes run in step (BoxPassChain): passes - 1 rings of `lines` lines
    // each, one after the other; made when first asked for, null when lines exceeds chainLines()
    // or the memory cannot be had.
    float* chainRings(int lines);
    int chainLines() const { return chainLines_; }

    // Per tile row of the current column: run tiles, run tiles shrunk by the all-passes margin,
    // and shrunk once more by the one-pass margin; the run value of each marked tile.
    std::vector<uint8_t> runTiles;
    std::vector<uint8_t> shrunk;
    std::vector<uint8_t> shrunkTwice;
    std::vector<float> runValues;

    const ISize& boundsSize() const { return bounds_; }
    const IRect& tileRange() const { return tiles_; }
    int passes() const { return passes_; }

private:
    // Frees the allocation a block was carved from.
    struct Free
    {
        void* base;  // value-initialised (null) by the owning pointer
        void operator()(void*) const { std::free(base); }
    };

    ISize bounds_;
    IRect tiles_;
    size_t elements_ = 0;
    int passes_ = 3;
    int chainLines_ = 0;
    size_t chainElements_ = 0;
    std::unique_ptr<float, Free> a_;
    std::unique_ptr<float, Free> b_;
    std::unique_ptr<float, Free> c_;
    std::unique_ptr<float, Free> norm_;
    std::unique_ptr<uint8_t, Free> samples_;
    std::unique_ptr<float, Free> sums_;
    std::unique_ptr<float, Free> chain_;
};

} // namespace DataStorage
} // namespace Orvex
