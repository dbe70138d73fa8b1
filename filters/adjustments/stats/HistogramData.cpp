#include "filters/adjustments/stats/HistogramData.h"

#include "filters/adjustments/stats/HistogramKernels.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace Orvex::DataStorage {

int ChannelHistogram::displayMax() const
{
    if (displayMax_ >= 0)
        return displayMax_;
    maxCount_ = meanCount_ = total_ = displayMax_ = 0;
    int nonEmpty = 0;
    for (int32_t c : counts)
        if (c != 0) {
            maxCount_ = std::max(maxCount_, c);
            total_ += c;
            ++nonEmpty;
        }
    if (nonEmpty == 0)
        return 0;
    meanCount_ = total_ / nonEmpty;
    displayMax_ = std::min(maxCount_, 4 * meanCount_);
    return displayMax_;
}

int ChannelHistogram::total() const
{
    displayMax();
    return total_;
}

int ChannelHistogram::maxCount() const
{
    displayMax();
    return maxCount_;
}

int ChannelHistogram::meanCount() const
{
    displayMax();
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

void ChannelHistogram::resample(ChannelHistogram& d, int n) const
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
        double s = 0;
        for (int i = 0; i < n; ++i, s += double(m) / n)
            d.counts[size_t(i)] += counts[size_t(std::min(m - 1, int(s)))];
        return;
    }
    const double c = double(n) / m;
    double s = 0;
    for (int i = 0; i < m; ++i) {
        const int lo = int(s);
        s += c;
        const int hi = int(s);
        if (lo == hi || hi >= n) {
            d.counts[size_t(std::min(lo, n - 1))] += counts[size_t(i)];
        } else {
            const double e = (s - hi) / c;
            d.counts[size_t(lo)] += int32_t((1 - e) * counts[size_t(i)]);
            d.counts[size_t(hi)] += int32_t(e * counts[size_t(i)]);
        }
    }
}

void HistogramData::setChannels(unsigned channels)
{
    channels_ = channels;
    dirty_ = true;
    const unsigned luminosity = 1u << kLuminosity;
    const int model = FormatColorModel(channels & 0x1FFEu);
    if (std::bitset<32>(channels).count() > 1 && (channels & luminosity) && model != 2 && model != 3)
        channels_ &= ~luminosity;
}

ChannelHistogram& HistogramData::resetStat(int id)
{
    auto it = std::find_if(stats_.begin(), stats_.end(), [id](const auto& s) { return s->channel == id; });
    if (it == stats_.end())
        it = stats_.insert(stats_.end(), std::make_shared<ChannelHistogram>());
    // Copied before it changes: a panel may still hold the old record.
    if (it->use_count() > 1)
        *it = std::make_shared<ChannelHistogram>(**it);
    ChannelHistogram& h = **it;
    h.channel = id;
    h.counts.assign(256, 0);
    h.invalidate();
    return h;
}

void HistogramData::update(const PixelPlane& plane)
{
    if (!dirty_)
        return;
    stats_.erase(std::remove_if(stats_.begin(), stats_.end(),
                                [this](const auto& s) { return !(channels_ & (1u << s->channel)); }),
                 stats_.end());
    unsigned single = channels_ & ~((1u << kAll) | (1u << kLuminosity));
    for (ChannelIdIterator it(single); !it.atEnd(); ++it)
        resetStat(int(*it));
    ChannelHistogram* luminosity = (channels_ & (1u << kLuminosity)) ? &resetStat(kLuminosity) : nullptr;
    ChannelHistogram* all = (channels_ & (1u << kAll)) ? &resetStat(kAll) : nullptr;
    const unsigned colours = single & 0x1FFEu;
    const bool combined = luminosity && (colours == 0x1Cu || colours == 0x1E0u);
    if (combined)
        single &= ~colours;
    const DataChannel* mask = plane.channel(ChannelId(13));
    const auto statOf = [this](int id) -> ChannelHistogram& {
        return **std::find_if(stats_.begin(), stats_.end(), [id](const auto& s) { return s->channel == id; });
    };
    for (ChannelIdIterator it(single); !it.atEnd(); ++it) {
        const DataChannel* data = plane.channel(*it);
        if (data)
            countChannel(statOf(int(*it)).counts.data(), *data, *it == ChannelId(13) ? nullptr : mask);
    }
    if (combined) {
        std::vector<int32_t*> targets;
        std::vector<const DataChannel*> sources;
        for (ChannelIdIterator it(colours); !it.atEnd(); ++it) {
            targets.push_back(statOf(int(*it)).counts.data());
            sources.push_back(plane.channel(*it));
        }
        targets.push_back(luminosity->counts.data());
        if (std::all_of(sources.begin(), sources.end(), [](const DataChannel* c) { return c != nullptr; }))
            countColorChannels(targets.data(), sources.data(), int(sources.size()), mask);
    }
    if (all) {
        // The composite sums what was counted, never transparency beside a combined pass.
        const unsigned summed = combined ? colours : single;
        for (const auto& s : stats_)
            if (s->channel < 24 && (summed & (1u << s->channel)) && s->counts.size() == all->counts.size())
                for (size_t i = 0; i < s->counts.size(); ++i)
                    all->counts[i] += s->counts[i];
    }
    for (const auto& s : stats_)
        s->invalidate();
    dirty_ = false;
}

} // namespace Orvex::DataStorage
