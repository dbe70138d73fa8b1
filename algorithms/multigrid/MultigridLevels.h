#pragma once
// MultigridLevels: the level stack of a multigrid solve over one region. Level 0 has the
// region's size; each further level halves the one before by integer division each way, for as
// long as the smaller side of the level before is at least 5 (a smaller side of 4 gives one
// level, 5 to 9 two, 10 to 19 three). Every level holds an 8-bit mask and two float channels of
// its size, the values and a work channel (the solver's right-hand side), all zero at start.
//
// The progress record is the job's, not owned (may be null). One stack belongs to one job and
// its thread.

#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

#include <vector>

namespace Orvex {
namespace DataStorage {

class MultigridLevels
{
public:
    struct Level
    {
        explicit Level(const ISize& size);
        DataChannel mask;    // ChannelU8
        DataChannel values;  // ChannelF32
        DataChannel rhs;     // ChannelF32, the work channel
    };

    // Negative sizes count as 0.
    MultigridLevels(int width, int height, ProgressData* progress);

    int count() const { return int(levels_.size()); }
    Level& level(int i) { return levels_[size_t(i)]; }
    const Level& level(int i) const { return levels_[size_t(i)]; }
    ProgressData* progress() const { return progress_; }

    static int levelCountFor(int width, int height);
    static ISize halved(const ISize& s) { return ISize(s.width / 2, s.height / 2); }

private:
    ProgressData* progress_;
    std::vector<Level> levels_;
};

} // namespace DataStorage
} // namespace Orvex
