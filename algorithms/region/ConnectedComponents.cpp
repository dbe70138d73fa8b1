/*
 * Labels the matching pixels in one sweep over the tiles, joining provisional labels that turn out
 * to touch, then rewrites the label tiles and merges the records. Labelling holds the parent of
 * each label and fills the caller's components while the sweep runs. Labels pass between tiles
 * through two border buffers, so tiles must be visited left to right and top to bottom. Roots are
 * final only after the whole sweep, which is why relabelling and merging follow it.
 */
#include "algorithms/region/ConnectedComponents.h"

#include "storage/DataChannel.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

// Equivalence forest over the provisional labels: parent_[n] is n for a root and a smaller label
// otherwise. Joining changes only the forest, so a record keeps just what was counted under its
// own label until the final merge.
class Labelling
{
public:
    // Slot 0 is its own parent, so find(0) gives 0 without a special case, and label n has its
    // record at n - 1.
    explicit Labelling(std::vector<ComponentInfo>& records) : records_(records) { parent_.push_back(0); }

    // Root of n, halving the path on the way (the roots, and so the result, do not depend on it).
    int find(int n)
    {
        while (parent_[size_t(n)] != n) {
            const int p = parent_[size_t(n)];
            parent_[size_t(n)] = parent_[size_t(p)];
            n = p;
        }
        return n;
    }
    // Joins two roots (0 is no label); the smaller survives.
    int join(int a, int b)
    {
        if (a == 0)
            return b;
        if (b == 0 || a == b)
            return a;
        const int lo = std::min(a, b), hi = std::max(a, b);
        parent_[size_t(hi)] = lo;
        return lo;
    }
    // May reallocate the records, so a reference from record() must not be held across this call.
    int newLabel(const IRect& bounds)
    {
        const int label = int(parent_.size());
        parent_.push_back(label);
        ComponentInfo info;
        info.label = label;
        info.bounds = bounds;
        records_.push_back(info);
        return label;
    }
    ComponentInfo& record(int label) { return records_[size_t(label - 1)]; }
    int labelCount() const { return int(parent_.size()) - 1; }

private:
    std::vector<ComponentInfo>& records_;
    std::vector<int> parent_;
};

inline void growTo(IRect& r, int x, int y) { r.unite(IRect(x, y, x + 1, y + 1)); }

} // namespace

bool labelComponents(DataChannel& labels, std::vector<ComponentInfo>& components, const DataChannel& input,
                     uint8_t value)
{
    components.clear();
    components.reserve(8);
    // Built apart from labels, which is replaced only at the end. A uniform tile that does not
    // match is not written below and relies on the new channel starting at 0.
    DataChannel out(input.size(), LabelChannelType);
    Labelling L(components);

    const int width = input.width(), height = input.height();
    const int across = input.sizeInTiles().width, down = input.sizeInTiles().height;
    // Labels along the bottom row of the tiles above, by x, and along the right column of the tile
    // to the left, by y. Each tile row uses its own span of columnBuffer, still 0 at its first
    // tile, so nothing is reset between rows.
    std::vector<int> rowBuffer(size_t(std::max(width, 0)), 0);
    std::vector<int> columnBuffer(size_t(std::max(height, 0)), 0);

    DataChannel::TileReadOnly reader(&input, -1);
    DataChannel::TileReadWrite writer(&out, -1, 0);
    for (int ty = 0; ty < down; ++ty) {
        for (int tx = 0; tx < across; ++tx) {
            const int n = ty * across + tx;
            const IRect t = input.validTileRect(n);
            if (input.isTileUniform(n)) {
                uint8_t v = 0;
                input.tileValue(n, &v);
                int lab = 0;
                if (v == value) {
                    // join needs roots, hence the find on each border label. With 3 above and 2 to
                    // the left, lab becomes 3, then 2, and parent_[3] is set to 2.
                    for (int x = t.left; x < t.right; ++x)
                        lab = L.join(lab, L.find(rowBuffer[size_t(x)]));
                    for (int y = t.top; y < t.bottom; ++y)
                        lab = L.join(lab, L.find(columnBuffer[size_t(y)]));
                    if (lab == 0)
                        lab = L.newLabel(t);
                    else
                        L.record(lab).bounds.unite(t);
                    L.record(lab).pixelCount += t.width() * t.height();
                    const int32_t stored = lab;
                    out.fillTile(n, &stored);
                }
                // A tile that does not match stores 0 here, which keeps components from joining
                // across it.
                std::fill(rowBuffer.begin() + t.left, rowBuffer.begin() + t.right, lab);
                std::fill(columnBuffer.begin() + t.top, columnBuffer.begin() + t.bottom, lab);
                continue;
            }

            reader.switchTo(n);
            writer.switchTo(n);
            const uint8_t* src = reader.data();
            int32_t* dst = reinterpret_cast<int32_t*>(writer.data());
            for (int y = t.top; y < t.bottom; ++y) {
                const int ry = (y & TileMask) << TileShift;
                for (int x = t.left; x < t.right; ++x) {
                    const int i = ry | (x & TileMask);
                    if (src[i] != value) {
                        dst[i] = 0;
                        continue;
                    }
                    const int left = x == t.left ? columnBuffer[size_t(y)] : dst[i - 1];
                    const int up = y == t.top ? rowBuffer[size_t(x)] : dst[i - TileSide];
                    const int a = L.find(left), b = L.find(up);
                    // Take the rows 101 and 111, with 1 for a match: the top corners get labels 1
                    // and 2, and the last pixel joins them under 1. Label 1 has then counted 4
                    // pixels and label 2 one; the merge at the end makes it 5.
                    int lab;
                    if (a != 0 || b != 0)
                        lab = L.join(a, b);
                    else
                        lab = L.newLabel(IRect(x, y, x + 1, y + 1));
                    dst[i] = lab;
                    ComponentInfo& r = L.record(lab);
                    growTo(r.bounds, x, y);
                    ++r.pixelCount;
                }
            }
            for (int x = t.left; x < t.right; ++x)
                rowBuffer[size_t(x)] = dst[(((t.bottom - 1) & TileMask) << TileShift) | (x & TileMask)];
            for (int y = t.top; y < t.bottom; ++y)
                columnBuffer[size_t(y)] = dst[((y & TileMask) << TileShift) | ((t.right - 1) & TileMask)];
            writer.commit();
        }
    }
    reader.switchTo(-1);

    // Roots of every label: a parent is always smaller than its child, so one ascending sweep.
    const int count = L.labelCount();
    std::vector<int> root(size_t(count) + 1, 0);
    for (int n = 1; n <= count; ++n)
        root[size_t(n)] = L.find(n);

    for (int n = 0; n < out.tileCount(); ++n) {
        const IRect t = out.validTileRect(n);
        if (out.isTileUniform(n)) {
            int32_t v = 0;
            out.tileValue(n, &v);
            if (v != 0 && root[size_t(v)] != v) {
                const int32_t r = root[size_t(v)];
                out.fillTile(n, &r);
            }
            continue;
        }
        writer.switchTo(n);
        int32_t* d = reinterpret_cast<int32_t*>(writer.data());
        for (int y = t.top; y < t.bottom; ++y) {
            int32_t* row = d + ((y & TileMask) << TileShift);
            for (int x = t.left; x < t.right; ++x) {
                int32_t& v = row[x & TileMask];
                if (v != 0)
                    v = root[size_t(v)];
            }
        }
        writer.commit();
    }

    // Hand every non-root record to its root, from the last down, then keep the roots.
    for (int n = count; n >= 2; --n) {
        if (root[size_t(n)] == n)
            continue;
        ComponentInfo& from = components[size_t(n - 1)];
        ComponentInfo& to = components[size_t(root[size_t(n)] - 1)];
        to.pixelCount += from.pixelCount;
        if (!from.bounds.isEmpty())
            to.bounds.unite(from.bounds);
    }
    // Compacts in place: kept never runs ahead of n - 1, so a record is read before its slot is
    // reused, and ascending n keeps the label order.
    size_t kept = 0;
    for (int n = 1; n <= count; ++n)
        if (root[size_t(n)] == n)
            components[kept++] = components[size_t(n - 1)];
    components.resize(kept);

    labels.swap(out);
    return true;
}

} // namespace DataStorage
} // namespace Orvex
