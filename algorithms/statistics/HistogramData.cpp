/*
 * Resizes the bins of one channel's statistics and computes the height for drawing them.
 * Resampling builds a new object and leaves the source unchanged, while the height is cached in
 * displayMax_, where a negative value means not yet computed.
 */
#include "algorithms/statistics/HistogramData.h"

#include <algorithm>

namespace Orvex::DataStorage {

HistogramData::ChannelStat HistogramData::ChannelStat::resampled(int n) const
{
    ChannelStat out;
    out.kind = kind;
    const int m = int(counts.size());
    if (n <= 0)
        return out;
    out.counts.assign(n, 0);
    if (m == 0)
        return out;
    if (n == m) {
        out.counts = counts;
        return out;
    }
    if (n > m) {
        // The integer index stays below m because j is below n; counts are repeated, not divided.
        for (int j = 0; j < n; ++j)
            out.counts[j] = counts[size_t(qint64(j) * m / n)];
        return out;
    }
    // source bin i covers [i n / m, (i + 1) n / m) in new bins: one or two of them
    for (int i = 0; i < m; ++i) {
        const double start = double(i) * n / m, end = double(i + 1) * n / m;
        const int first = int(start);
        // The small offset keeps a bin that ends exactly on a boundary out of the next one: with
        // four bins onto two, bin 1 ends at 1.0 and stays in bin 0.
        const int last = std::min(n - 1, int(end - 1e-9));
        if (first == last) {
            out.counts[first] += counts[i];
            continue;
        }
        const double width = end - start;
        const double inFirst = (first + 1) - start;
        const qint64 part = qint64(counts[i] * (inFirst / width));
        out.counts[first] += part;
        out.counts[last] += qint64(counts[i] * ((end - last) / width));
    }
    return out;
}

qint64 HistogramData::ChannelStat::displayMax() const
{
    if (displayMax_ >= 0)
        return displayMax_;
    qint64 largest = 0, sum = 0, used = 0;
    for (qint64 c : counts) {
        largest = std::max(largest, c);
        if (c > 0) {
            sum += c;
            ++used;
        }
    }
    // The mean keeps its fraction until after the multiplication: a sum of 29 over 10 used bins
    // gives 11, not 8.
    displayMax_ = used == 0 ? 0 : std::min(largest, qint64(4.0 * double(sum) / double(used)));
    return displayMax_;
}

} // namespace Orvex::DataStorage
