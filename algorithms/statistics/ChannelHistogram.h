#pragma once
// The histogram of one channel: its bins, its channel id and summaries computed once per change of
// the bins.

#include <cstdint>
#include <vector>

namespace Orvex::DataStorage {

class ChannelHistogram
{
public:
    std::vector<int32_t> counts;
    int32_t channel = 0;

    void setChannel(int id) { channel = id; }
    // min(largest bin, 4 x the mean of the non-empty bins), the height a drawing scales to.
    int displayMaximum() const;
    int displayMax() const { return displayMaximum(); }
    int total() const;
    int maxCount() const;
    int meanCount() const;
    // The bins stretched or squeezed onto n bins.
    void rebin(ChannelHistogram& destination, int n) const;
    // After the bins change.
    void invalidate() { displayMax_ = -1; }
    void swap(ChannelHistogram& other) noexcept;

private:
    mutable int32_t maxCount_ = 0, meanCount_ = 0, total_ = 0, displayMax_ = -1;
};

} // namespace Orvex::DataStorage
