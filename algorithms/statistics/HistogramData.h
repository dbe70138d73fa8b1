#pragma once

#include <QtGlobal>

#include <vector>

// Histograms of channels: one record per channel with its channel kind and the counts per bin.
// Plain values; displayMax is computed once and kept in the record.

namespace Orvex::DataStorage {

class HistogramData
{
public:
    struct ChannelStat {
        int kind = 0;
        std::vector<qint64> counts;

        // The counts laid over n bins: spread when growing, split by overlap when shrinking.
        ChannelStat resampled(int n) const;
        // The largest count, at most 4 x the mean of the non-empty bins (0 when all are empty).
        qint64 displayMax() const;

    private:
        mutable qint64 displayMax_ = -1;
    };

    std::vector<ChannelStat> channels;
};

} // namespace Orvex::DataStorage
