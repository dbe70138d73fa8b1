#pragma once
// Record and curve indices of the PSD tone blocks: 0 is the composite, which only RGB and CMYK
// documents keep; i is the document's i-th colour channel in file order.
#include "storage/ChannelId.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex::Document::FileFormat {

// Whether the document keeps the composite entry: only RGB and CMYK documents, the adjustments of
// the others refuse one.
inline bool psdToneKeepsComposite(const std::vector<int>& channels)
{
    using namespace DataStorage::ChannelIds;
    return !channels.empty() && (channels.front() == int(Red) || channels.front() == int(Cyan));
}

// The index of a channel map key; -1 for a key the document cannot hold there.
inline int psdToneIndex(int key, const std::vector<int>& channels)
{
    if (key == 0)
        return psdToneKeepsComposite(channels) ? 0 : -1;
    const auto it = std::find(channels.begin(), channels.end(), key);
    return it == channels.end() ? -1 : int(it - channels.begin()) + 1;
}

// A value rounded and held inside the range the block's readers accept.
inline quint16 psdToneValue(double v, int low, int high)
{
    const long r = std::lround(v);
    return quint16(std::clamp<long>(r, low, high));
}

} // namespace Orvex::Document::FileFormat
