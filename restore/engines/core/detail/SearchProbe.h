#pragma once

#include "foundation/RectT.h"
#include "restore/shared/GridGraphCut.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// What one source search of PentimoreCore read, so that a search run ahead of its turn can be
// told still to hold: the rectangles (work-buffer pixels, full resolution, exclusive right and
// bottom) it looked at, each noted before it is read. A search run on another thread while the
// fill goes on is fenced off the pixels the fill writes meanwhile: the fill notes each
// rectangle it is about to write under the search's guard first, and the search stops before it
// would read any of them (its result is then not kept).

namespace Orvex {
namespace DataStorage {

class SearchSnapshot;

struct PartRunner;

struct SearchProbe
{
    IRect fence;                            // pixels written meanwhile; empty: none
    // Run beside the fill: its rectangles written meanwhile and a stop asked for, both read
    // under guard.
    std::mutex* guard = nullptr;
    const std::vector<IRect>* fences = nullptr;
    const std::atomic<bool>* stop = nullptr;
    std::vector<IRect> reads;               // what the search read so far
    // Reads before this one were made by a part that has ended (a search ahead that goes on to
    // plan its paste's cut reads only what it notes after): the fill may write over them
    // without waiting, the result being of no use then.
    std::size_t liveFrom = 0;
    std::vector<std::pair<int, int>> offsets; // scratch of the continued sources
    // Run beside the fill: the photo pixels' counts the chain rule judged (ChainLimit::seen),
    // which no fence covers.
    std::vector<std::pair<std::int32_t, bool>> counted;
    const char* step = "";                  // which search chose the source, for the fill-order log
    bool aborted = false;                   // it met the fence
    // Run beside the fill: the vector loads of the costs read up to `overread` pixels past a
    // rectangle's right edge (more than its row holds at the field's right edge, in the rows
    // below), which the fill must not write meanwhile either; width is the field's.
    int overread = 0, width = 0;
    // The search in turn: where its random ratings' parts run (null: on the job pool).
    const PartRunner* parts = nullptr;

    // Inclusive bounds, clamped so that the rectangle's edges stay in range.
    static IRect span(long long x0, long long x1, long long y0, long long y1)
    {
        constexpr long long lo = -(1LL << 30), hi = 1LL << 30;
        return IRect(int(std::clamp(x0, lo, hi)), int(std::clamp(y0, lo, hi)), int(std::clamp(x1 + 1, lo, hi)),
                     int(std::clamp(y1 + 1, lo, hi)));
    }
    // Notes the rectangle; false (and aborted) when the fence covers any of it.
    bool read(long long x0, long long x1, long long y0, long long y1) { return read(span(x0, x1, y0, y1)); }
    bool read(const IRect& r)
    {
        if (!guard) {
            reads.push_back(r);
            if (r.intersects(fence))
                aborted = true;
            return !aborted;
        }
        const IRect wide(r.left, r.top, r.right + overread, r.bottom);
        const IRect wrapped = overread > 0 && wide.right > width
                                  ? IRect(0, r.top, wide.right - width, r.bottom + overread)
                                  : IRect();
        std::lock_guard<std::mutex> lock(*guard);
        if (aborted || stop->load(std::memory_order_relaxed) ||
            std::any_of(fences->begin(), fences->end(),
                        [&](const IRect& f) { return wide.intersects(f) || wrapped.intersects(f); })) {
            aborted = true;
            return false;
        }
        reads.push_back(wide);
        if (!wrapped.isEmpty())
            reads.push_back(wrapped);
        return true;
    }
    void reset(const IRect& writing)
    {
        fence = writing;
        guard = nullptr;
        fences = nullptr;
        stop = nullptr;
        reads.clear();
        counted.clear();
        liveFrom = 0;
        step = "";
        aborted = false;
        parts = nullptr;
    }
    // Run while the fill goes on: what it will read must be told before.
    bool fenced() const { return guard || !fence.isEmpty(); }
    bool meets(const IRect& written, std::size_t from = 0) const
    {
        return std::any_of(reads.begin() + std::ptrdiff_t(std::min(from, reads.size())), reads.end(),
                           [&](const IRect& r) { return r.intersects(written); });
    }
    // Under guard, before a part that reads only what it notes from now on.
    void endPart()
    {
        std::lock_guard<std::mutex> lock(*guard);
        liveFrom = reads.size();
    }
};

// A search run ahead of its turn: its target, the source it chose and what it read.
struct ForeseenSource
{
    int x = 0, y = 0, sx = -1, sy = -1;
    float ratio = 1.0f;
    bool done = false; // it came to a source without meeting the fence
    SearchProbe probe;
    // Run beside the fill: the cut of its paste, found on the buffers it read (the probe holds
    // what the cut read too), when planned.
    bool planned = false;
    GridGraphCut::PlannedCut cut;
    // Run on a snapshot: the window it searched at last, the fill's change count it saw, and the
    // count up to which no change touched what it read.
    IRect window;
    std::size_t since = 0;
    std::size_t checked = 0;
};

// A search run ahead on another thread while the fill goes on.
struct AheadSearch
{
    enum State { kQueued, kRunning, kFinished, kCancelled };

    ForeseenSource source;
    std::mutex guard;
    std::vector<IRect> fences;      // what the fill wrote since the search was queued
    std::atomic<bool> stop{false};  // the fill no longer wants it
    std::atomic<int> state{kQueued};
    bool stale = false;             // the fill wrote what it had read (the fill's own flag)
    const SearchSnapshot* snapshot = nullptr; // what it reads, when not the fill's buffers
    // A part of the search in turn, run in place of a search ahead (source.done: it ended
    // without a fault); it reads only buffers no paste writes while the fill waits for it.
    std::function<void()> part;

    AheadSearch()
    {
        source.probe.guard = &guard;
        source.probe.fences = &fences;
        source.probe.stop = &stop;
    }
    bool over() const
    {
        const int s = state.load(std::memory_order_acquire);
        return s == kFinished || s == kCancelled;
    }
    // Before the fill writes w: whether the search read some of it already (it stops at its
    // next read; what it found is of no use), and whether the fill must wait for it to end
    // before writing (some of it is still being read).
    enum Fence { kClear, kStale, kWait };
    Fence fenceOff(const IRect& w)
    {
        std::lock_guard<std::mutex> lock(guard);
        fences.push_back(w);
        if (!source.probe.meets(w))
            return kClear;
        return source.probe.meets(w, source.probe.liveFrom) ? kWait : kStale;
    }
};

} // namespace DataStorage
} // namespace Orvex
