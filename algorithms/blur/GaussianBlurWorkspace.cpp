#include "algorithms/blur/GaussianBlurWorkspace.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace Orvex {
namespace DataStorage {

namespace {

// Radii up to 36 at three passes; wider boxes run pass after pass, whose rings are no slower once
// the chain's would leave the L1 cache too (measured at radius 50).
constexpr size_t kChainLines = 128;

// Zeroed, 64-byte aligned: lanes beyond a column's width are read by the four-lane pass and
// must hold ordinary numbers. From calloc, which has large blocks mapped zeroed: a blur that uses
// only part of a line block (the rings of a tall column, or none of it in bands) touches, and
// page-faults in, only that part.
template <typename T>
T* allocateBlock(size_t elements, void*& base)
{
    const size_t bytes = ((elements * sizeof(T) + 63) / 64) * 64;
    base = std::calloc(1, (bytes ? bytes : 64) + 64);
    if (!base)
        throw std::bad_alloc();
    const uintptr_t at = (reinterpret_cast<uintptr_t>(base) + 63) & ~uintptr_t(63);
    return reinterpret_cast<T*>(at);
}

} // namespace

GaussianBlurWorkspace::GaussianBlurWorkspace(const ISize& bounds, const IRect& tiles, bool integerSamples, int passes)
    : bounds_(bounds), tiles_(tiles), passes_(std::max(passes, 1))
{
    const size_t side = size_t(std::max({bounds.width, bounds.height, 1}));
    elements_ = ((side - 1) / 4 + 1) * 4 * 64;
    a_.reset(allocateBlock<float>(elements_, a_.get_deleter().base));
    b_.reset(allocateBlock<float>(elements_, b_.get_deleter().base));
    c_.reset(allocateBlock<float>(64 * 64, c_.get_deleter().base));
    norm_.reset(allocateBlock<float>(64 * 64, norm_.get_deleter().base));
    if (integerSamples)
        samples_.reset(allocateBlock<uint8_t>(64 * 64 * sizeof(uint16_t), samples_.get_deleter().base));
    sums_.reset(allocateBlock<float>(64 * size_t(passes_), sums_.get_deleter().base));
    chainLines_ = int(std::min<size_t>(kChainLines, elements_ / 64));
    const size_t rows = size_t(std::max(tiles.height(), 0));
    runTiles.assign(rows, 0);
    shrunk.assign(rows, 0);
    shrunkTwice.assign(rows, 0);
    runValues.assign(rows, 0.0f);
}

GaussianBlurWorkspace::~GaussianBlurWorkspace() = default;

float* GaussianBlurWorkspace::chainRings(int lines)
{
    if (lines <= 0 || lines > chainLines_)
        return nullptr;
    const size_t elements = size_t(std::max(passes_ - 1, 1)) * size_t(lines) * 64;
    if (elements > chainElements_) {
        // Written before they are read: no need to clear them.
        chain_.reset();
        chain_.get_deleter().base = std::aligned_alloc(64, elements * sizeof(float));
        chain_.reset(static_cast<float*>(chain_.get_deleter().base));
        chainElements_ = chain_ ? elements : 0;
    }
    return chain_.get();
}

} // namespace DataStorage
} // namespace Orvex
