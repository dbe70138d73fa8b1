#pragma once

#include <cstdint>
#include <vector>

// A two-level summary of the unfilled nodes' priorities (blocks of 64 nodes, groups of 64
// blocks) so that the next-pixel scan need not walk every remaining node: the scan of the first
// (or last) k remaining nodes reads whole blocks by their summary and walks nodes only at its
// ends. Its answers equal a node-by-node walk exactly: the earliest node of the greatest
// priority among the first k, or the latest among the last k.
//
// A node counts as remaining until remove(); priorities may only grow while a node remains
// (raised() after every increase). Queries read only, so two threads may query at once while
// nothing changes; changes come from one thread.

namespace Orvex {
namespace ns_Pentimore_v3 {

class PriorityIndex
{
public:
    // Every one of the count nodes remains; priority[i] is node i's priority, read in place.
    void reset(const double* priority, int count);
    void clear();

    // The node's priority grew (it still remains).
    void raised(int index);
    // The priorities of the remaining nodes in [begin, end) grew; the same as raised() for each.
    void raisedRange(int begin, int end);
    // The same as raisedRange() over a run within one block, from its summary: max is the
    // greatest priority among the run's remaining nodes (all of which grew), firstMax and
    // lastMax the first and last of them that have it.
    void raisedRun(double max, int firstMax, int lastMax);
    // The node no longer remains.
    void remove(int index);

    // Among the first k remaining nodes in index order, the earliest of the greatest priority;
    // -1 when nothing remains or k < 1.
    int bestOfFirst(int k) const;
    // Among the last k remaining nodes, the latest of the greatest priority; -1 likewise.
    int bestOfLast(int k) const;

    int remaining() const { return m_remaining; }
    // Nodes i and j share a block when i >> kBlockShift == j >> kBlockShift.
    static constexpr int kBlockShift = 6;
    // Whether the node remains (was not removed).
    bool remains(int index) const { return m_alive[std::size_t(index)] != 0; }

private:
    struct Summary
    {
        std::int32_t alive = 0;
        std::int32_t firstMax = -1;
        std::int32_t lastMax = -1;
        double max = 0.0;
    };
    static constexpr int kShift = kBlockShift;
    static constexpr int kSize = 1 << kShift;

    static void mergeRun(Summary& s, double max, int firstMax, int lastMax);
    void rebuildBlock(int block);
    void rebuildGroup(int group);

    const double* m_priority = nullptr;
    int m_count = 0;
    int m_remaining = 0;
    std::vector<std::uint8_t> m_alive;
    std::vector<Summary> m_blocks; // kSize nodes each
    std::vector<Summary> m_groups; // kSize blocks each
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
