#pragma once
// The form in which the levels and curves panels hand their per-channel maps on: with a
// composite entry (id 0) that is not the identity, every channel of the set gets an entry and
// nothing goes; otherwise the identity entries go, the composite's too. An empty set changes
// nothing.

#include <cstdint>
#include <map>

namespace Orvex::Document {

template <class Entry>
void NormalizeChannelMap(std::map<int, Entry>& map, uint32_t channels)
{
    channels &= 0x1FFEu;
    if (channels == 0)
        return;
    const auto composite = map.find(0);
    if (composite != map.end() && !composite->second.isIdentity()) {
        for (int c = 1; c <= 12; ++c)
            if (channels & (1u << c))
                map.try_emplace(c);
        return;
    }
    for (auto it = map.begin(); it != map.end();)
        it = it->second.isIdentity() ? map.erase(it) : std::next(it);
}

// The map without its identity entries.
template <class Entry>
void DropIdentityEntries(std::map<int, Entry>& map)
{
    for (auto it = map.begin(); it != map.end();)
        it = it->second.isIdentity() ? map.erase(it) : std::next(it);
}

} // namespace Orvex::Document
