#pragma once

#include "foundation/RectT.h"
#include "restore/engines/core/detail/PatchSearch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Every pixel of PentimoreCore's search buffers that the fill changed while searches ran on
// snapshots of them (SearchSnapshot), numbered in order, and whether a target or a source sees
// it changed. A search finds its source from the target square's known pixels and their colours,
// and from whether each pixel of its window is a usable source (known, forbidden byte not 1) and,
// where it is, its colour: a search run on a snapshot holds as long as no change since is one of
// those. Plain value, one thread.

namespace Orvex {
namespace DataStorage {

class SearchSnapshot;

class ChangeLog
{
public:
    // Around a change of the field inside rect: note what its pixels hold before, then log those
    // that changed after.
    void before(const PatchField& field, const IRect& rect);
    void after(const PatchField& field);
    // The number of changes logged so far.
    std::size_t now() const { return m_from + m_changes.size(); }
    // No change from change `since` on is a pixel of the square of radius R around (x, y) as a
    // target sees it, nor one of window as a source sees it.
    bool holds(std::size_t since, int x, int y, int R, const IRect& window) const;
    // Copies into snapshot the pixels of the changes from `since` on; false when some of them
    // are forgotten already (the snapshot is then to be taken whole).
    bool bringUp(SearchSnapshot& snapshot, const PatchField& field, std::size_t since) const;
    // The changes before `oldest` are of no further use (they go some time later).
    void forgetBefore(std::size_t oldest);

private:
    struct Change
    {
        int x, y;
        bool asTarget, asSource;
    };
    IRect m_rect;
    std::vector<std::uint8_t> m_before;
    std::vector<Change> m_changes; // m_changes[i] is change m_from + i
    std::size_t m_from = 0;
};

} // namespace DataStorage
} // namespace Orvex
