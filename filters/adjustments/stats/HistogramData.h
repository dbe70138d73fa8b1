#pragma once
// Histograms of a plane's channels for the adjustment panels: 256 bins per requested channel id,
// optionally counted only under the plane's transparency, plus two composites: 24, the bin sum of
// the counted channels, and 25, the luminosity (299 R + 587 G + 114 B) / 1000 of an RGB or CMYK
// plane (CMYK as the complements of its inks). Records are shared and copied before they change.
// One thread at a time.

#include "storage/PixelPlane.h"

#include <memory>
#include <vector>

namespace Orvex::DataStorage {

class ChannelHistogram
{
public:
    std::vector<int32_t> counts;
    int32_t channel = 0;

    void setChannel(int id) { channel = id; }
    // min(largest bin, 4 x the mean of the non-empty bins), the height a drawing scales to.
    int displayMax() const;
    int total() const;
    int maxCount() const;
    int meanCount() const;
    // The bins stretched or squeezed onto n bins.
    void resample(ChannelHistogram& destination, int n) const;
    // After the bins change.
    void invalidate() { displayMax_ = -1; }
    void swap(ChannelHistogram& other) noexcept;

private:
    mutable int32_t maxCount_ = 0, meanCount_ = 0, total_ = 0, displayMax_ = -1;
};

class HistogramData
{
public:
    static constexpr int kAll = 24, kLuminosity = 25;

    // Bit n for channel id n; 25 is kept only with the colour ids of RGB or CMYK (or alone).
    void setChannels(unsigned channels);
    unsigned channels() const { return channels_; }
    // Counts the requested channels of the plane (each must be present) when anything changed.
    void update(const PixelPlane& plane);
    int count() const { return int(stats_.size()); }
    const ChannelHistogram& histogram(int index) const { return *stats_[size_t(index)]; }

private:
    ChannelHistogram& resetStat(int id);

    unsigned channels_ = 0;
    bool dirty_ = true;
    std::vector<std::shared_ptr<ChannelHistogram>> stats_;
};

} // namespace Orvex::DataStorage
