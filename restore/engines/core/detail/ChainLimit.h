#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// How deep in a chain of copies a candidate source of PentimoreCore's search lies.
//
// On large photos the reduced search, deep in a hole, took the squares the fill had just made
// again and again, each copy a copy of the one before at the same shift: a few marks of the
// rim's grain came back in bars of 5-12 copies across the fill. A candidate whose square holds a
// pixel more than `most` copies deep (PasteSources::depths; read at its centre, corners and edges'
// middles) and whose photo pixel the fill already shows `shown` times or more (PasteSources::shown)
// rates behind every other valid one; among such candidates the cheapest still wins, so no search
// fails for it. A square mixes the pieces of several pastes: its centre alone let the chains grow
// through its edges. Deep copies of what the fill shows only once or twice stay: ruling out every
// copy of a copy forced ill-matching squares in and left blocky, jagged piece edges over busy
// ground (YellowFlower, Garden).
//
// A photo pixel's count changes with any paste that copies it, however far off, and no fence
// keeps such writes from a search run ahead: that search notes each count it judged (`seen`), and
// the fill keeps its pick only while every judgement still stands (holds()), as the same search
// in turn would judge.

namespace Orvex {
namespace DataStorage {

struct ChainLimit
{
    // Added to a deep candidate's cost: far above what a square that matches at all costs.
    static constexpr int kDeepCost = 1 << 30;

    const std::uint8_t* depths = nullptr; // full resolution, width x height
    const std::int32_t* sources = nullptr; // PasteSources::data
    const std::atomic<std::uint16_t>* counts = nullptr; // PasteSources::shown
    int width = 0, height = 0;
    // Pixels a cell of the searched field spans: cell (cx, cy) is read at (scale cx, scale cy).
    int scale = 1;
    int most = 255;
    int shown = 0;

    // Full-resolution pixels from a square's centre to its edge.
    int reach = 0;
    // Run ahead: each photo pixel whose count was judged, and whether it was at `shown` or more
    // (none: nullptr).
    using Seen = std::vector<std::pair<std::int32_t, bool>>;
    Seen* seen = nullptr;

    bool deep(int cx, int cy) const
    {
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                if (stacked(at(cx * scale + i * reach, cy * scale + j * reach)))
                    return true;
        return false;
    }
    std::size_t at(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return std::size_t(y) * std::size_t(width) + std::size_t(x);
    }
    bool stacked(std::size_t p) const
    {
        if (depths[p] <= most || sources[p] < 0)
            return false;
        const std::int32_t origin = sources[p];
        const bool over = counts[std::size_t(origin)].load(std::memory_order_relaxed) >= shown;
        if (seen && (seen->empty() || seen->back() != std::make_pair(origin, over)))
            seen->emplace_back(origin, over);
        return over;
    }
    // Whether each judgement in `judged` still stands on the counts now.
    bool holds(const Seen& judged) const
    {
        return std::all_of(judged.begin(), judged.end(), [&](const std::pair<std::int32_t, bool>& j) {
            return (counts[std::size_t(j.first)].load(std::memory_order_relaxed) >= shown) == j.second;
        });
    }
};

} // namespace DataStorage
} // namespace Orvex
