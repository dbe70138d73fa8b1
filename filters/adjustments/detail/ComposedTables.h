#pragma once
// The channel maps of levels and curves: whether a map fits a colour model and whether two maps
// are equal; and plain tables per channel (each channel's own mapping followed by the
// composite's, key 0, which also reaches the colour channels of an RGB or CMYK plane that have no
// entry of their own) with their apply sample by sample, which copies the channels without a
// table between two planes: the plain form the counted table sets (TableSets.h) are held to.

#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <map>
#include <vector>

namespace Orvex::Document::detail {

// Whether every entry fits the colour model: a channel entry of that model's channels, the
// composite only on RGB and CMYK.
template <class Entry>
bool channelMapFits(const std::map<int, Entry>& channels, int model)
{
    if (model == 0)
        return false;
    for (const auto& entry : channels) {
        const int key = entry.first;
        if (key == 0 ? model != 2 && model != 3 : !(key > 0 && key < 13 && DataStorage::SubsetColorModel(1u << key) == model))
            return false;
    }
    return true;
}

// Same keys in the same order with entries equal by their own tolerance.
template <class Entry>
bool channelMapsEqual(const std::map<int, Entry>& a, const std::map<int, Entry>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !i->second.equals(j->second))
            return false;
    return true;
}

// table(entry) gives the entry's table, lookup(table, sample) reads one.
template <typename T, class Entry, class Table, class Lookup>
std::map<int, std::vector<T>> composedTables(const std::map<int, Entry>& channels, unsigned colours, Table table,
                                            Lookup lookup)
{
    std::map<int, std::vector<T>> tables;
    const auto composite = channels.find(0);
    const bool hasComposite = composite != channels.end() && !composite->second.isIdentity();
    const std::vector<T> top = hasComposite ? table(composite->second) : std::vector<T>();
    if (hasComposite) {
        const int model = DataStorage::FormatColorModel(colours);
        if (model == 2 || model == 3)
            for (DataStorage::ChannelIdIterator it(colours); !it.atEnd(); ++it)
                tables[int(*it)] = top;
    }
    for (const auto& [key, entry] : channels) {
        if (key <= 0 || key > 12)
            continue;
        if (entry.isIdentity()) {
            if (hasComposite)
                tables[key] = top;
            continue;
        }
        std::vector<T> own = table(entry);
        if (hasComposite)
            for (T& e : own)
                e = lookup(top, e);
        tables[key] = std::move(own);
    }
    return tables;
}

template <typename T, class Lookup>
void applyTables(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                 const DataStorage::ChannelRegions& regions, const std::map<int, std::vector<T>>& tables, Lookup lookup,
                 DataStorage::ProgressData* progress)
{
    forEachChannel(regions.mask(), progress, [&](DataStorage::ChannelId id) {
        const auto found = tables.find(int(id));
        const RectRegion& region = regions.region(id);
        if (found != tables.end()) {
            const std::vector<T>& table = found->second;
            mapChannel<T>(destination, source, region, id, progress,
                          [&table, &lookup](T v) { return lookup(table, v); });
        } else if (&source != &destination && source.channel(id) && destination.channel(id)) {
            destination.channelRW(id)->copyRects(*source.channel(id), region, IPoint(0, 0));
        }
    });
}

} // namespace Orvex::Document::detail
