#pragma once
// Histograms of a plane's channels for the adjustment panels: 256 bins per requested channel id,
// optionally counted only under the plane's transparency, plus two composites: 24, the bin sum of
// the counted channels, and 25, the luminosity (299 R + 587 G + 114 B) / 1000 of an RGB or CMYK
// plane (CMYK as the complements of its inks). Records are shared and copied before they change.
// One thread at a time.

#include "algorithms/statistics/ChannelHistogram.h"
#include "foundation/ProgressData.h"
#include "foundation/RefCounted.h"
#include "storage/PixelPlane.h"

#include <vector>

namespace Orvex::DataStorage {

class HistogramData
{
public:
    static constexpr int kAll = 24, kLuminosity = 25;

    // The histogram of one channel id, shared by reference count and copied before it changes.
    class ChannelStat : public RefCounted<MultiThreadedLocks>
    {
    public:
        ChannelHistogram histogram;

        // The slot's stat, replaced first by a copy when someone else holds it too.
        static ChannelStat* detach(RefPtr<ChannelStat>& slot);
        // 256 zero bins for the id, summaries to be computed.
        void reset(int id);
    };

    HistogramData() = default;
    ~HistogramData();
    HistogramData(const HistogramData&) = delete;
    HistogramData& operator=(const HistogramData&) = delete;

    // Bit n for channel id n; 25 is kept only with the colour ids of RGB or CMYK (or alone).
    void setChannels(unsigned channels);
    unsigned channels() const { return channels_; }
    // Counts the requested channels of the plane (each must be present) when anything changed.
    // A cancel leaves partial counts and the data still dirty, so the next update recounts.
    void update(const PixelPlane& plane, ProgressData* progress = nullptr);
    int count() const { return int(stats_.size()); }
    const ChannelHistogram& histogram(int index) const { return stats_[size_t(index)]->histogram; }

private:
    using Stat = RefPtr<ChannelStat>;

    bool isUpToDate() const { return !dirty_; }
    void dropUnusedStats();
    // The slot of the stat of a channel id, or end() when there is none.
    std::vector<Stat>::iterator statSlot(int id);
    ChannelHistogram& resetStat(int id);

    unsigned channels_ = 0;
    bool dirty_ = true;
    std::vector<Stat> stats_;
};

} // namespace Orvex::DataStorage
