/*
 * Counts the requested channels of a plane into 256-bin records and builds the two composite
 * histograms. setChannels stores the request and marks the data dirty; update then drops records
 * no longer asked for, zeroes the rest, counts channel by channel or, for a full colour set with
 * luminosity, in one combined pass, and sums the composite last. The dirty flag falls only when a
 * run reaches its end.
 */
#include "filters/adjustments/stats/HistogramData.h"

#include "filters/adjustments/stats/HistogramKernels.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace Orvex::DataStorage {

HistogramData::ChannelStat* HistogramData::ChannelStat::detach(RefPtr<ChannelStat>& slot)
{
    // Copied before it changes: a panel may still hold the old record.
    if (slot && slot->isShared())
        slot = new ChannelStat(*slot);
    return slot.get();
}

void HistogramData::ChannelStat::reset(int id)
{
    histogram.channel = id;
    histogram.counts.assign(256, 0);
    histogram.invalidate();
}

HistogramData::~HistogramData() = default;

void HistogramData::setChannels(unsigned channels)
{
    channels_ = channels;
    // Set even for an unchanged mask, which makes this call the way to have another plane counted:
    // update returns at once while the flag is down.
    dirty_ = true;
    const unsigned luminosity = 1u << kLuminosity;
    const int model = FormatColorModel(channels & 0x1FFEu);
    if (std::bitset<32>(channels).count() > 1 && (channels & luminosity) && model != 2 && model != 3)
        channels_ &= ~luminosity;
}

std::vector<HistogramData::Stat>::iterator HistogramData::statSlot(int id)
{
    return std::find_if(stats_.begin(), stats_.end(), [id](const Stat& s) { return s->histogram.channel == id; });
}

void HistogramData::dropUnusedStats()
{
    stats_.erase(std::remove_if(stats_.begin(), stats_.end(),
                                [this](const Stat& s) { return !(channels_ & (1u << s->histogram.channel)); }),
                 stats_.end());
}

// The reference stays valid while further records are added: the vector may move its pointers, but
// the record itself lives on the heap. update relies on this when it holds the luminosity across
// the reset of the other composite.
ChannelHistogram& HistogramData::resetStat(int id)
{
    auto it = statSlot(id);
    if (it == stats_.end())
        it = stats_.insert(stats_.end(), Stat(new ChannelStat));
    ChannelStat* stat = ChannelStat::detach(*it);
    stat->reset(id);
    return stat->histogram;
}

void HistogramData::update(const PixelPlane& plane, ProgressData* progress)
{
    if (isUpToDate())
        return;
    dropUnusedStats();
    unsigned single = channels_ & ~((1u << kAll) | (1u << kLuminosity));
    for (ChannelIdIterator it(single); !it.atEnd(); ++it)
        resetStat(int(*it));
    ChannelHistogram* luminosity = (channels_ & (1u << kLuminosity)) ? &resetStat(kLuminosity) : nullptr;
    ChannelHistogram* all = (channels_ & (1u << kAll)) ? &resetStat(kAll) : nullptr;
    const unsigned colours = single & 0x1FFEu;
    const bool combined = luminosity && (colours == 0x1Cu || colours == 0x1E0u);
    // The combined pass below counts the colour ids, so they leave the one-by-one loop; otherwise
    // their pixels would be counted twice.
    if (combined)
        single &= ~colours;
    const ProgressData::SubStageGuard stage(progress);
    const size_t passes = std::bitset<32>(single).count() + (combined ? 1 : 0);
    // Equal share per pass: RGB with luminosity and channel 13 makes 1 + 1 = 2 passes at 0.5. The
    // max keeps the division defined when only composites are requested.
    const double weight = 1.0 / double(std::max<size_t>(passes, 1));
    const auto canceled = [progress] { return progress && progress->IsCanceled(); };
    const DataChannel* mask = plane.channel(ChannelId(13));
    const auto statOf = [this](int id) -> ChannelHistogram& { return (*statSlot(id))->histogram; };
    for (ChannelIdIterator it(single); !it.atEnd(); ++it) {
        if (progress)
            progress->NextStage(weight);
        const DataChannel* data = plane.channel(*it);
        // Channel 13 is the mask for the others and is itself counted in full.
        if (data)
            countChannel(statOf(int(*it)).counts.data(), *data, *it == ChannelId(13) ? nullptr : mask, progress);
        if (canceled())
            return;
    }
    if (combined) {
        std::vector<int32_t*> targets;
        std::vector<const DataChannel*> sources;
        for (ChannelIdIterator it(colours); !it.atEnd(); ++it) {
            targets.push_back(statOf(int(*it)).counts.data());
            sources.push_back(plane.channel(*it));
        }
        targets.push_back(luminosity->counts.data());
        if (progress)
            progress->NextStage(weight);
        if (std::all_of(sources.begin(), sources.end(), [](const DataChannel* c) { return c != nullptr; }))
            countColorChannels(targets.data(), sources.data(), int(sources.size()), mask, progress);
        if (canceled())
            return;
    }
    if (all) {
        // The composite sums what was counted, never transparency beside a combined pass.
        const unsigned summed = combined ? colours : single;
        for (const auto& s : stats_) {
            const ChannelHistogram& h = s->histogram;
            // Ids from 24 up are the composites, so the sum takes in neither itself nor the
            // luminosity.
            if (h.channel < 24 && (summed & (1u << h.channel)) && h.counts.size() == all->counts.size())
                for (size_t i = 0; i < h.counts.size(); ++i)
                    addSaturated(all->counts[i], h.counts[i]);
        }
    }
    // The bins were filled after reset had invalidated the summaries, so these are invalidated
    // again.
    for (const auto& s : stats_)
        s->histogram.invalidate();
    dirty_ = false;
}

} // namespace Orvex::DataStorage
