/*
 * Answers which remaining node has the greatest priority among the first or last k, reading
 * summaries of blocks and of groups of blocks where it can. reset() builds both levels from the
 * caller's priority array, which is not copied and so has to stay valid until clear() or the next
 * reset(). Growth is merged straight into the two summaries above a node, while a removal rebuilds
 * them, since their maximum may drop. A priority written to the array has to be reported before
 * the next query, because queries mix stored maxima with values read from the array.
 */
#include "restore/engines/core_v3/detail/PriorityIndex.h"

#include <algorithm>

namespace Orvex {
namespace ns_Pentimore_v3 {

// With no groups left both queries return -1, and raised(), raisedRange() and remove() find no
// index in range.
void PriorityIndex::clear()
{
    m_priority = nullptr;
    m_count = 0;
    m_remaining = 0;
    m_alive.clear();
    m_blocks.clear();
    m_groups.clear();
}

void PriorityIndex::reset(const double* priority, int count)
{
    m_priority = priority;
    m_count = count < 0 ? 0 : count;
    m_remaining = m_count;
    m_alive.assign(std::size_t(m_count), 1);
    // Both counts round up so that a short last block or group gets its summary: 5000 nodes make
    // 79 blocks and 2 groups.
    const int blocks = (m_count + kSize - 1) >> kShift;
    const int groups = (blocks + kSize - 1) >> kShift;
    m_blocks.assign(std::size_t(blocks), Summary());
    m_groups.assign(std::size_t(groups), Summary());
    for (int b = 0; b < blocks; ++b)
        rebuildBlock(b);
    // Groups are built from the block summaries, so the blocks must be finished first.
    for (int g = 0; g < groups; ++g)
        rebuildGroup(g);
}

void PriorityIndex::raised(int index)
{
    if (index < 0 || index >= m_count || !m_alive[std::size_t(index)])
        return;
    const double p = m_priority[index];
    // Only growth is possible, so a summary changes only where the node reaches its maximum.
    mergeRun(m_blocks[std::size_t(index >> kShift)], p, index, index);
    // Shifting by kShift twice leads from node to group: node 5000 is in block 78 and group 1.
    mergeRun(m_groups[std::size_t(index >> (2 * kShift))], p, index, index);
}

// An empty summary, known by its firstMax of -1, takes the run whatever its priority, so
// priorities of 0 or below work too. On a tie the ends only move outward, so the run may lie
// before, after or among the nodes already recorded.
void PriorityIndex::mergeRun(Summary& s, double max, int firstMax, int lastMax)
{
    if (s.firstMax < 0 || max > s.max) {
        s.max = max;
        s.firstMax = firstMax;
        s.lastMax = lastMax;
    } else if (max == s.max) {
        s.firstMax = std::min(s.firstMax, firstMax);
        s.lastMax = std::max(s.lastMax, lastMax);
    }
}

void PriorityIndex::raisedRange(int begin, int end)
{
    begin = std::max(begin, 0);
    end = std::min(end, m_count);
    // Growth only: each summary takes the greatest of the run's new priorities, with the run's
    // first and last node of that priority, as node-by-node updates would leave it.
    while (begin < end) {
        const int block = begin >> kShift;
        // Cut at block ends, so that each run belongs to one block and thereby to one group: [60,
        // 130) is handled as 60-63, 64-127 and 128-129.
        const int stop = std::min(end, (block + 1) << kShift);
        int first = -1, last = -1;
        double max = 0.0;
        for (int i = begin; i < stop; ++i) {
            if (!m_alive[std::size_t(i)])
                continue;
            const double p = m_priority[i];
            if (first < 0 || p > max) {
                max = p;
                first = last = i;
            } else if (p == max) {
                last = i;
            }
        }
        if (first >= 0) {
            mergeRun(m_blocks[std::size_t(block)], max, first, last);
            mergeRun(m_groups[std::size_t(block >> kShift)], max, first, last);
        }
        begin = stop;
    }
}

// Block and group are found from firstMax alone and nothing is checked, so the run must hold at
// least one remaining node and must not cross a block end.
void PriorityIndex::raisedRun(double max, int firstMax, int lastMax)
{
    mergeRun(m_blocks[std::size_t(firstMax >> kShift)], max, firstMax, lastMax);
    mergeRun(m_groups[std::size_t(firstMax >> (2 * kShift))], max, firstMax, lastMax);
}

void PriorityIndex::remove(int index)
{
    // A second removal of the same node stops here, which keeps m_remaining exact.
    if (index < 0 || index >= m_count || !m_alive[std::size_t(index)])
        return;
    m_alive[std::size_t(index)] = 0;
    --m_remaining;
    // The flag is cleared before the rebuilds that read it, and the block goes before the group
    // that sums it up. The cost is a pass over at most 64 nodes and 64 blocks.
    rebuildBlock(index >> kShift);
    rebuildGroup(index >> (2 * kShift));
}

void PriorityIndex::rebuildBlock(int block)
{
    // A block with nothing left ends as the default summary, with alive 0 and firstMax -1.
    Summary s;
    const int begin = block << kShift;
    const int end = std::min(m_count, begin + kSize);
    for (int i = begin; i < end; ++i) {
        if (!m_alive[std::size_t(i)])
            continue;
        ++s.alive;
        const double p = m_priority[i];
        if (s.firstMax < 0 || p > s.max) {
            s.max = p;
            s.firstMax = s.lastMax = i;
        } else if (p == s.max) {
            s.lastMax = i;
        }
    }
    m_blocks[std::size_t(block)] = s;
}

void PriorityIndex::rebuildGroup(int group)
{
    Summary s;
    const int begin = group << kShift;
    const int end = std::min(int(m_blocks.size()), begin + kSize);
    for (int b = begin; b < end; ++b) {
        const Summary& k = m_blocks[std::size_t(b)];
        // An empty block still carries the default max of 0, which must not compete with real
        // priorities.
        if (k.alive == 0)
            continue;
        s.alive += k.alive;
        if (s.firstMax < 0 || k.max > s.max) {
            s.max = k.max;
            s.firstMax = k.firstMax;
            s.lastMax = k.lastMax;
        } else if (k.max == s.max) {
            // Blocks come in index order, so a tie keeps the earlier firstMax and takes this
            // block's lastMax.
            s.lastMax = k.lastMax;
        }
    }
    m_groups[std::size_t(group)] = s;
}

int PriorityIndex::bestOfFirst(int k) const
{
    int best = -1;
    double bestP = 0.0;
    auto take = [&](double p, int i) {
        // Nodes are offered in ascending order, so the strict comparison keeps the earliest of
        // equals.
        if (best < 0 || p > bestP) {
            best = i;
            bestP = p;
        }
    };
    const int groups = int(m_groups.size());
    for (int g = 0; g < groups && k > 0; ++g) {
        const Summary& G = m_groups[std::size_t(g)];
        if (G.alive == 0)
            continue;
        // A summary counts only when all its remaining nodes are among the k still wanted;
        // otherwise its maximum might lie past the end. With 4000 alive in group 0 and k = 4050,
        // that group is taken whole and 50 nodes are left to find from group 1 on.
        if (G.alive <= k) {
            take(G.max, G.firstMax);
            k -= G.alive;
            continue;
        }
        const int bEnd = std::min(int(m_blocks.size()), (g + 1) << kShift);
        for (int b = g << kShift; b < bEnd && k > 0; ++b) {
            const Summary& B = m_blocks[std::size_t(b)];
            if (B.alive == 0)
                continue;
            if (B.alive <= k) {
                take(B.max, B.firstMax);
                k -= B.alive;
                continue;
            }
            // The k-th node lies in this block, so its nodes are read one by one until k reaches
            // 0, which also ends the outer loops.
            const int iEnd = std::min(m_count, (b + 1) << kShift);
            for (int i = b << kShift; i < iEnd && k > 0; ++i) {
                if (!m_alive[std::size_t(i)])
                    continue;
                take(m_priority[i], i);
                --k;
            }
        }
    }
    return best;
}

// Mirrors bestOfFirst(): groups, blocks and nodes are walked from the highest index down, so the
// strict comparison keeps the latest of equals, and whole summaries offer lastMax to match.
int PriorityIndex::bestOfLast(int k) const
{
    int best = -1;
    double bestP = 0.0;
    auto take = [&](double p, int i) {
        if (best < 0 || p > bestP) {
            best = i;
            bestP = p;
        }
    };
    for (int g = int(m_groups.size()) - 1; g >= 0 && k > 0; --g) {
        const Summary& G = m_groups[std::size_t(g)];
        if (G.alive == 0)
            continue;
        if (G.alive <= k) {
            take(G.max, G.lastMax);
            k -= G.alive;
            continue;
        }
        const int bBegin = g << kShift;
        const int bLast = std::min(int(m_blocks.size()), (g + 1) << kShift) - 1;
        for (int b = bLast; b >= bBegin && k > 0; --b) {
            const Summary& B = m_blocks[std::size_t(b)];
            if (B.alive == 0)
                continue;
            if (B.alive <= k) {
                take(B.max, B.lastMax);
                k -= B.alive;
                continue;
            }
            const int iBegin = b << kShift;
            // The last block may be short: with 5000 nodes, block 78 starts at 4992 and the walk
            // begins at 4999, not 5055.
            const int iLast = std::min(m_count, (b + 1) << kShift) - 1;
            for (int i = iLast; i >= iBegin && k > 0; --i) {
                if (!m_alive[std::size_t(i)])
                    continue;
                take(m_priority[i], i);
                --k;
            }
        }
    }
    return best;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
