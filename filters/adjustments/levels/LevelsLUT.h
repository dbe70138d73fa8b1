#pragma once
// LevelsLUT: the lookup tables of the levels adjustment for one sample type, one per channel with
// levels of its own, the composite's (id 0) merged into each so that a sample needs one lookup:
// 256 entries for 8-bit samples, 2048 for 16-bit and float ones (read with interpolation), on
// ink values (1 - x) when inverted (CMYK). Channels at the identity share the composite's table.
// Tables are immutable once built and may be shared by threads that read them.

#include "filters/adjustments/Adjustment_Levels.h"
#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"

#include <map>
#include <vector>

namespace Orvex::DataStorage {

using LevelsChannelParams = Document::Adjustment_Levels::sChannelParams;
using LevelsParams = Document::Adjustment_Levels::ChannelMap;

struct LevelsLUT_Base : public RefCounted<MultiThreadedLocks>
{
    explicit LevelsLUT_Base(const LevelsChannelParams& p) : params(p) {}
    ~LevelsLUT_Base() override = default;
    LevelsChannelParams params;
};

using LevelsTableSet = std::map<int, RefPtr<LevelsLUT_Base>>;

template <typename T>
struct LevelsLUT : public LevelsLUT_Base
{
    // A table filled from the parameters.
    LevelsLUT(const LevelsChannelParams& p, bool invert);
    // The table refilled from the parameter copy and the inversion flag: the mapping of each
    // entry's input (1 - c of the mapping of 1 - x when inverted), held to 0..1 before it becomes
    // a sample, so that damaged parameters (NaN, outside 0..1) give entries in range.
    void fill();
    // The table's value at a sample (16-bit and float with interpolation; a float below 0 or NaN
    // reads the first entry, at or above 1 the last).
    T lookup(T e) const { return lookup(table, e); }
    static T lookup(const std::vector<T>& table, T e);
    // The set emptied and refilled from the channel map in key order: each channel's own table
    // followed by the composite's (key 0); identity channels share the composite's table or get none.
    static void build(LevelsTableSet& set, const LevelsParams& params, bool inverted);

    std::vector<T> table;
    bool inverted = false;
};

// Each of the five values within 1e-6.
inline bool levelsChannelParamsEqual(const LevelsChannelParams& a, const LevelsChannelParams& b)
{
    return a.equals(b);
}
// Same ids in the same order with values within 1e-6.
bool levelsParamsEqual(const LevelsParams& a, const LevelsParams& b);

} // namespace Orvex::DataStorage
