#pragma once
// The colours of an indexed plane: up to 256 ARGB values (alpha in the top byte, then red, green,
// blue). Shared by reference between a plane, its copies and its pyramids; treat it as read-only
// once shared (the count guards only the lifetime).

#include "foundation/RefCounted.h"

#include <algorithm>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

class DataPalette : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<DataPalette>;
    static constexpr int MaxColors = 256;

    DataPalette() = default;
    DataPalette(const uint32_t* argb, int count) { setColors(argb, count); }

    int colorCount() const { return count_; }
    uint32_t color(int i) const { return i >= 0 && i < count_ ? colors_[i] : 0u; }
    const uint32_t* colors() const { return colors_; }
    // Takes at most 256 colours; a negative count gives none. The entries beyond the count become
    // 0, as color() reads them: readers of colors() index all 256 by sample value.
    void setColors(const uint32_t* argb, int count)
    {
        count_ = std::clamp(count, 0, MaxColors);
        std::copy(argb, argb + count_, colors_);
        std::fill(colors_ + count_, colors_ + MaxColors, 0u);
    }

private:
    int count_ = 0;
    uint32_t colors_[MaxColors] = {};
};

// Two palettes are equal when their counts and their first count colours match.
inline bool palettesEqual(const DataPalette& a, const DataPalette& b)
{
    return a.colorCount() == b.colorCount() && std::equal(a.colors(), a.colors() + a.colorCount(), b.colors());
}

}  // namespace DataStorage
}  // namespace Orvex
