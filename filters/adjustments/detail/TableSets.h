#pragma once
// What levels and curves share about their counted table sets (one table per channel key, the
// channels at the identity sharing the composite's): the channel map the tables are made from,
// and the check whether a kept set still fits a map.

#include "foundation/RefPtr.h"
#include "storage/ChannelId.h"

#include <map>

namespace Orvex::Document::detail {

// The entries of the composite and the colour channels, and on RGB and CMYK planes with a
// composite that is not the identity an identity entry for every colour channel without one, so
// that the composite reaches all of them.
template <class Entry>
std::map<int, Entry> reachedChannels(const std::map<int, Entry>& channels, unsigned colours)
{
    std::map<int, Entry> map;
    for (const auto& [key, entry] : channels)
        if (key >= 0 && key <= 12)
            map.emplace(key, entry);
    const auto composite = map.find(0);
    const int model = DataStorage::FormatColorModel(colours);
    if (composite != map.end() && !composite->second.isIdentity() && (model == 2 || model == 3))
        for (DataStorage::ChannelIdIterator it(colours); !it.atEnd(); ++it)
            map.emplace(int(*it), Entry());
    return map;
}

// Whether the set must be made anew for the map: an entry without its table or with a table of
// other parameters (paramsOf(table)), or a table no entry asks for. An identity entry matches
// the composite's table, or no table when there is no composite.
template <class Entry, class Table, class ParamsOf>
bool tableSetDiffers(const std::map<int, Entry>& channels, const std::map<int, RefPtr<Table>>& tables,
                     ParamsOf paramsOf)
{
    const auto top = tables.find(0);
    const Table* composite = top == tables.end() ? nullptr : top->second.get();
    size_t expected = 0;
    for (const auto& [key, entry] : channels) {
        const auto found = tables.find(key);
        const Table* table = found == tables.end() ? nullptr : found->second.get();
        if (entry.isIdentity()) {
            if (key != 0 && composite) {
                if (table != composite)
                    return true;
                ++expected;
            } else if (table) {
                return true;
            }
            continue;
        }
        if (!table || !entry.equals(paramsOf(*table)))
            return true;
        ++expected;
    }
    return tables.size() != expected;
}

} // namespace Orvex::Document::detail
