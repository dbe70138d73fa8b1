/*
 * Turns an 8-bit mask into boundary segments by comparing each row's inside runs with the outside
 * runs of the rows above and below. Rows go top to bottom in bands that end at tile borders:
 * buildLists makes the run lists of a band, then edgeRun emits the horizontal pieces and hands
 * their ends to toggle. There the ends are paired per grid column in columns_, and each pair
 * bounds a vertical segment. The pairing depends on that row order.
 */
#include "algorithms/outline/OutlineTrace.h"

#include "storage/DataChannel.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

// Run list of one row: [0, s1, e1, s2, e2, ..., X1 + 1]; odd positions start inside runs.
using RunList = std::vector<int>;

class OutlineTracer
{
public:
    OutlineTracer(const DataChannel& c, const IRect& r, uint8_t threshold, std::vector<OutlineSegment>& out)
        : c_(c), r_(r), threshold_(threshold), out_(out), cursor_(&c, -1)
    {
        // One pixel more on each side, so that edges on the rectangle's border are judged against
        // real neighbours. False edges at the rim of this larger area fall outside r_ and are
        // dropped when emitted.
        const IRect s = IRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1).intersected(c.rect());
        X0 = s.left;
        Y0 = s.top;
        X1 = s.right;
        Y1 = s.bottom;
        columns_.assign(size_t(X1 - X0 + 1), kNone);
        lists_.resize(TileSide + 2);
        for (RunList& l : lists_)
            l.reserve(size_t(std::max(3, (X1 - X0) / 3)));
        // One outside run across the full width, for rows beyond the scanned area. Comparing the
        // last row with it also closes the verticals still open at Y1.
        outside_ = {0, X1 + 1};
    }

    void run()
    {
        for (int band = Y0; band < Y1;) {
            const int bandEnd = std::min(Y1, ((band >> TileShift) + 1) << TileShift);
            base_ = band - 1;
            buildLists(band - 1, bandEnd + 1);
            for (int y = band; y < bandEnd; ++y) {
                const RunList& row = list(y);
                for (size_t k = 1; k + 1 < row.size(); k += 2) {
                    // The upper side has to go first: for a run one row tall, its columns open at
                    // line y and close at y + 1.
                    edgeRun(row[k], row[k + 1], y, list(y - 1), false);
                    edgeRun(row[k], row[k + 1], y + 1, list(y + 1), true);
                }
            }
            band = bandEnd;
        }
    }

private:
    static constexpr int kNone = -0x7fffffff;

    const RunList& list(int y) const
    {
        if (y < Y0 || y >= Y1)
            return outside_;
        return lists_[size_t(y - base_)];
    }

    // In {0, 3, 6, 11}, x = 4 has one entry (3) at or below it and is inside; x = 6 has two and is
    // outside.
    static bool insideAt(const RunList& l, int x)
    {
        // Number of entries <= x, less the leading 0: odd means x lies in an inside run.
        const auto it = std::upper_bound(l.begin() + 1, l.end() - 1, x);
        return ((it - (l.begin() + 1)) & 1) != 0;
    }

    // Run lists of rows [y0, y1) clipped to the scanned area, read one tile row at a time.
    void buildLists(int y0, int y1)
    {
        y0 = std::max(y0, Y0);
        y1 = std::min(y1, Y1);
        // Whether each row is inside a run at the current column, kept from tile to tile so that a
        // run across a tile border stays one run.
        std::vector<char> inRun(size_t(std::max(y1 - y0, 0)), 0);
        for (int y = y0; y < y1; ++y) {
            RunList& l = lists_[size_t(y - base_)];
            l.clear();
            l.push_back(0);
        }
        const int across = c_.sizeInTiles().width;
        for (int ty = y0 >> TileShift; y0 < y1 && ty <= (y1 - 1) >> TileShift; ++ty) {
            const int ra = std::max(y0, ty << TileShift), rb = std::min(y1, (ty + 1) << TileShift);
            for (int tx = X0 >> TileShift; tx <= (X1 - 1) >> TileShift; ++tx) {
                const int xa = std::max(X0, tx << TileShift), xb = std::min(X1, (tx + 1) << TileShift);
                const int n = ty * across + tx;
                // A uniform tile can change a row's state only at its left edge, so no pixels are
                // read.
                if (c_.isTileUniform(n)) {
                    uint8_t v = 0;
                    c_.tileValue(n, &v);
                    const char in = v > threshold_;
                    for (int y = ra; y < rb; ++y) {
                        char& state = inRun[size_t(y - y0)];
                        if (in != state) {
                            lists_[size_t(y - base_)].push_back(xa);
                            state = in;
                        }
                    }
                    continue;
                }
                cursor_.switchTo(n);
                for (int y = ra; y < rb; ++y) {
                    const uint8_t* p = cursor_.data() + ((y & TileMask) << TileShift);
                    RunList& l = lists_[size_t(y - base_)];
                    char state = inRun[size_t(y - y0)];
                    for (int x = xa; x < xb; ++x) {
                        const char in = p[x & TileMask] > threshold_;
                        if (in != state) {
                            l.push_back(x);
                            state = in;
                        }
                    }
                    inRun[size_t(y - y0)] = state;
                }
            }
        }
        cursor_.switchTo(-1);
        for (int y = y0; y < y1; ++y) {
            RunList& l = lists_[size_t(y - base_)];
            // A run that reaches X1 ends there, and the X1 + 1 entry closes a last outside run
            // that is never empty. With X1 = 10 and columns 8 and 9 inside, the list is {0, 8, 10,
            // 11}; its length is always even.
            if (inRun[size_t(y - y0)])
                l.push_back(X1);
            l.push_back(X1 + 1);
        }
    }

    // One side of the inside run [s, e) of a row: against the outside runs of the neighbour row,
    // on grid line c.
    void edgeRun(int s, int e, int c, const RunList& nb, bool lowerSide)
    {
        // Outside runs are (nb[2i], nb[2i + 1]); start at the first that ends after s.
        size_t i = 0;
        {
            const auto it = std::upper_bound(nb.begin(), nb.end(), s);
            size_t k = size_t(it - nb.begin());
            i = k & 1 ? k - 1 : k;  // k odd: inside an outside run; even: the next one starts there
            if (i >= nb.size())
                return;
        }
        const RunList& above = lowerSide ? list(c - 1) : nb;  // the row holding line c's upper pixels
        // For the run [2, 8) against {0, 3, 6, 11} this gives the pieces [2, 3) and [6, 8),
        // toggling columns 2, 3, 6 and 8.
        for (; i + 1 < nb.size(); i += 2) {
            const int a = std::max(s, nb[i]), b = std::min(e, nb[i + 1]);
            if (nb[i] >= e)
                break;
            if (a >= b)
                continue;
            toggle(a, c, above);
            toggle(b, c, above);
            emitHorizontal(a, b, c, lowerSide ? OutlineSegment::Horizontal | OutlineSegment::InsideLower
                                              : OutlineSegment::Horizontal);
        }
    }

    // An end point on vertical line x at grid line c: a vertical segment begins or ends there.
    void toggle(int x, int c, const RunList& rowAbove)
    {
        // At a checkerboard corner the column is toggled twice on the same line: the row above
        // ends one vertical, then the row below starts the next, which splits the line there.
        int& state = columns_[size_t(x - X0)];
        if (state == kNone) {
            state = c;
            return;
        }
        // Row c - 1 is the last one beside the closing vertical, so its pixel left of x tells
        // which side is inside.
        const int flags = insideAt(rowAbove, x - 1) ? OutlineSegment::InsideLower : 0;
        emitVertical(x, state, c, flags);
        state = kNone;
    }

    void emitVertical(int x, int u, int v, int flags)
    {
        const int a = std::max(u, r_.top), b = std::min(v, r_.bottom);
        if (x >= r_.left && x <= r_.right && a < b)
            out_.push_back(OutlineSegment{x, a, x, b, flags});
    }

    void emitHorizontal(int a, int b, int c, int flags)
    {
        const int l = std::max(a, r_.left), r = std::min(b, r_.right);
        if (c >= r_.top && c <= r_.bottom && l < r)
            out_.push_back(OutlineSegment{l, c, r, c, flags});
    }

    const DataChannel& c_;
    IRect r_;
    uint8_t threshold_;
    std::vector<OutlineSegment>& out_;
    DataChannel::TileReadOnly cursor_;
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    int base_ = 0;
    // Per grid line X0 to X1, the y where its open vertical began, or kNone.
    std::vector<int> columns_;
    std::vector<RunList> lists_;
    RunList outside_;
};

} // namespace

void traceOutline(const DataChannel& channel, const IRect& rect, uint8_t threshold,
                  std::vector<OutlineSegment>& segments)
{
    segments.clear();
    const IRect r = rect.intersected(channel.rect());
    if (r.isEmpty())
        return;
    if (segments.capacity() < 1024)
        segments.reserve(1024);
    OutlineTracer(channel, r, threshold, segments).run();
}

} // namespace DataStorage
} // namespace Orvex
