#pragma once
// Live-slot counts of a list with holes, as a Fenwick tree: the slot of the k-th live entry is found
// in O(log n), so positional reads need not squeeze the holes out first.

#include <vector>

namespace Orvex::Document {

class SlotRanks
{
public:
    int slotCount() const { return tree_.empty() ? 0 : int(tree_.size()) - 1; }

    // Appends a live slot.
    void pushLive()
    {
        // The new entry covers (i - lowbit(i), i]: itself plus the entries it spans below it.
        if (tree_.empty())
            tree_.push_back(0);
        const int i = int(tree_.size());
        int sum = 1;
        for (int j = i - 1, stop = i - (i & -i); j > stop; j -= j & -j)
            sum += tree_[size_t(j)];
        tree_.push_back(sum);
    }

    // Marks a live slot as a hole.
    void kill(int slot)
    {
        for (int i = slot + 1; i < int(tree_.size()); i += i & -i)
            --tree_[size_t(i)];
    }

    // The slot of the live entry of that rank (from 0); the rank must be below the live count.
    int slotOf(int rank) const
    {
        const int n = slotCount();
        int step = 1;
        while (step <= n / 2)
            step *= 2;
        int pos = 0;
        int left = rank + 1;
        for (; step > 0; step /= 2)
            if (pos + step <= n && tree_[size_t(pos + step)] < left) {
                pos += step;
                left -= tree_[size_t(pos)];
            }
        return pos;
    }

    // n slots, all live.
    void resetLive(int n)
    {
        tree_.assign(n > 0 ? size_t(n) + 1 : 0, 0);
        for (int i = 1; i <= n; ++i) {
            tree_[size_t(i)] += 1;
            const int up = i + (i & -i);
            if (up <= n)
                tree_[size_t(up)] += tree_[size_t(i)];
        }
    }

private:
    std::vector<int> tree_; // 1-based, entry 0 unused; empty until the first slot (most containers)
};

} // namespace Orvex::Document
