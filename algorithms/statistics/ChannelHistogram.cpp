/*
 * Summarises a channel's bins and resizes them. One scan fills the largest count, mean, total and
 * display height together, and the getters run it first. A negative displayMax_ marks these cached
 * values as stale, so code that edits the bins directly must call invalidate() before it reads a
 * summary again.
 */
#include "algorithms/statistics/ChannelHistogram.h"

#include <algorithm>
#include <limits>

namespace Orvex::DataStorage {

int ChannelHistogram::displayMaximum() const
{
    if (displayMax_ >= 0)
        return displayMax_;
    // Zero is a valid cached height, so a histogram with only empty bins is not scanned again.
    maxCount_ = meanCount_ = total_ = displayMax_ = 0;
    // Counts of a very large image can sum beyond 32 bits: the sums run in 64 bits and the total
    // is held at the largest 32-bit value.
    int64_t sum = 0;
    int nonEmpty = 0;
    for (int32_t c : counts)
        if (c != 0) {
            maxCount_ = std::max(maxCount_, c);
            sum += c;
            ++nonEmpty;
        }
    if (nonEmpty == 0)
        return 0;
    total_ = int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
    meanCount_ = total_ / nonEmpty;
    // With one bin of 1000 and nine of 1, the total is 1009, the truncated mean 100 and the height
    // 400.
    displayMax_ = int32_t(std::min<int64_t>(maxCount_, 4 * int64_t(meanCount_)));
    return displayMax_;
}

int ChannelHistogram::total() const
{
    displayMaximum();
    return total_;
}

int ChannelHistogram::maxCount() const
{
    displayMaximum();
    return maxCount_;
}

int ChannelHistogram::meanCount() const
{
    displayMaximum();
    return meanCount_;
}

void ChannelHistogram::swap(ChannelHistogram& o) noexcept
{
    counts.swap(o.counts);
    std::swap(channel, o.channel);
    std::swap(maxCount_, o.maxCount_);
    std::swap(meanCount_, o.meanCount_);
    std::swap(total_, o.total_);
    std::swap(displayMax_, o.displayMax_);
}

// When the bin counts differ, d must be another object, because its bins are cleared before these
// are read.
void ChannelHistogram::rebin(ChannelHistogram& d, int n) const
{
    const int m = int(counts.size());
    if (n == m) {
        d = *this;
        return;
    }
    d.channel = channel;
    d.counts.assign(size_t(std::max(n, 0)), 0);
    d.maxCount_ = d.meanCount_ = d.total_ = 0;
    d.displayMax_ = -1;
    if (n <= 0 || m == 0)
        return;
    if (n > m) {
        // Stretching repeats counts instead of sharing them out, so two bins put onto four double
        // the total.
        double s = 0;
        for (int i = 0; i < n; ++i, s += double(m) / n)
            d.counts[size_t(i)] += counts[size_t(std::min(m - 1, int(s)))];
        return;
    }
    // Several large bins squeezed into one can pass 32 bits: the sums run in 64 bits and stop at
    // the largest count.
    std::vector<int64_t> sums(size_t(n), 0);
    const double c = double(n) / m;
    double s = 0;
    for (int i = 0; i < m; ++i) {
        const int lo = int(s);
        s += c;
        const int hi = int(s);
        if (lo == hi || hi >= n) {
            sums[size_t(std::min(lo, n - 1))] += counts[size_t(i)];
        } else {
            // e is the share of bin i beyond the boundary hi. With four bins onto three, bin 1
            // spans 0.75 to 1.5, so e is 2/3 and a count of 10 adds 3 and 6; truncation drops the
            // rest.
            const double e = (s - hi) / c;
            sums[size_t(lo)] += int32_t((1 - e) * counts[size_t(i)]);
            sums[size_t(hi)] += int32_t(e * counts[size_t(i)]);
        }
    }
    for (int i = 0; i < n; ++i)
        d.counts[size_t(i)] = int32_t(std::clamp<int64_t>(sums[size_t(i)], 0, std::numeric_limits<int32_t>::max()));
}

} // namespace Orvex::DataStorage
