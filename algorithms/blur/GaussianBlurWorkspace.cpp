#include "algorithms/blur/GaussianBlurWorkspace.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Orvex {
namespace DataStorage {

namespace {

// Radii up to 36 at three passes; wider boxes run pass after pass, whose rings are no slower once
// the chain's would leave the L1 cache too (measured at radius 50).
constexpr size_t kChainLines = 128;

// Zeroed, 64-byte aligned: lanes beyond a column's width are read by the four-lane pass and
// must hold ordinary numbers.
template <typename T>
T* allocateBlock(size_t elements)
{
    const size_t bytes = ((elements * sizeof(T) + 63) / 64) * 64;
    void* p = std::aligned_alloc(64, bytes ? bytes : 64);
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, bytes ? bytes : 64);
    return static_cast<T*>(p);
}

} // namespace

GaussianBlurWorkspace::GaussianBlurWorkspace(const ISize& bounds, const IRect& tiles, bool integerSamples, int passes)
    : bounds_(bounds), tiles_(tiles), passes_(std::max(passes, 1))
{
    const size_t side = size_t(std::max({bounds.width, bounds.height, 1}));
    elements_ = ((side - 1) / 4 + 1) * 4 * 64;
    a_.reset(allocateBlock<float>(elements_));
    b_.reset(allocateBlock<float>(elements_));
    c_.reset(allocateBlock<float>(64 * 64));
    norm_.reset(allocateBlock<float>(64 * 64));
    if (integerSamples)
        samples_.reset(allocateBlock<uint8_t>(64 * 64 * sizeof(uint16_t)));
    sums_.reset(allocateBlock<float>(64 * size_t(passes_)));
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
        chain_.reset(static_cast<float*>(std::aligned_alloc(64, elements * sizeof(float))));
        chainElements_ = chain_ ? elements : 0;
    }
    return chain_.get();
}

} // namespace DataStorage
} // namespace Orvex
