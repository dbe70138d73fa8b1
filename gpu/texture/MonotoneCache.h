#pragma once
// MonotoneCache: the device context's shared single-colour and blank textures, an ordered
// multimap from a key (the colour, 0 for blank) to owned Texture objects. A texture whose upload
// turns out to be one colour (or has no usable data) shows the cache's texture of equal shape
// instead of a device texture of its own. Entries are only added; clear() (the context's full
// clean-up) releases and deletes them all. GUI thread only.

#include <cstdint>
#include <map>

namespace Orvex::GPU {

class Texture;
struct TextureLock;

class MonotoneCache
{
public:
    MonotoneCache() = default;
    ~MonotoneCache();
    MonotoneCache(const MonotoneCache&) = delete;
    MonotoneCache& operator=(const MonotoneCache&) = delete;

    // The lock's texture shows the shared texture of the key (made on first need): blank when the
    // lock is marked "no data", else a copy of its staged single colour.
    void share(uint32_t key, TextureLock& lock);
    void clear();
    bool isEmpty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

private:
    std::multimap<uint32_t, Texture*> entries_;
};

}  // namespace Orvex::GPU
