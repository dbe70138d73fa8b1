// The loop whose pieces the job pool's threads claim one after another: every item is run once,
// in pieces of the grain (the last one shorter), at every thread count and from inside a loop
// that already runs on the pool.

#include "restore/shared/ClaimedPieces.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

struct Visits
{
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> pieceOf; // the first item of the piece that ran each item
    explicit Visits(unsigned n) : runs(n), pieceOf(n)
    {
        for (unsigned i = 0; i < n; ++i) {
            runs[i].store(0);
            pieceOf[i].store(-1);
        }
    }
};

void visit(Visits& v, unsigned offset, unsigned from, unsigned to)
{
    for (unsigned i = from; i < to; ++i) {
        v.runs[i - offset].fetch_add(1);
        v.pieceOf[i - offset].store(int(from));
    }
}

} // namespace

TEST(ClaimedPieces, EveryItemRunsOnceInPiecesOfTheGrainAtEveryThreadCount)
{
    struct Case
    {
        unsigned begin, end, grain;
    };
    // Empty, a grain of 0 (taken as 1), one short piece, fewer pieces than threads, many more,
    // and a range that does not start at 0.
    const Case cases[] = {{0, 0, 4}, {5, 5, 1}, {0, 7, 0}, {0, 3, 10}, {0, 10, 4}, {0, 1000, 3}, {17, 540, 16}};
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {1, 2, 7, 15}) {
        Orvex::parallelChunkLimit = threads;
        for (const Case& c : cases) {
            const unsigned n = c.end - c.begin, grain = c.grain ? c.grain : 1;
            Visits v(n);
            forClaimedPieces(c.begin, c.end, c.grain, [&](unsigned from, unsigned to) { visit(v, c.begin, from, to); });
            for (unsigned i = 0; i < n; ++i) {
                EXPECT_EQ(v.runs[i].load(), 1) << threads << " threads, item " << c.begin + i << " of " << c.end;
                EXPECT_EQ(unsigned(v.pieceOf[i].load()), c.begin + i / grain * grain)
                    << threads << " threads, item " << c.begin + i << " of " << c.end;
            }
        }
    }
    Orvex::parallelChunkLimit = saved;
}

// Claimed from inside a loop on the pool (a blend's plane inside its pieces): nothing waits for a
// piece that no thread would take.
TEST(ClaimedPieces, RunsFromInsideALoopOnThePool)
{
    constexpr unsigned kOuter = 6, kItems = 300;
    std::vector<std::unique_ptr<Visits>> visits;
    for (unsigned k = 0; k < kOuter; ++k)
        visits.push_back(std::make_unique<Visits>(kItems));
    Orvex::JobsPool::parallelFor(0, kOuter, [&](unsigned from, unsigned to) {
        for (unsigned k = from; k < to; ++k)
            forClaimedPieces(0, kItems, 7, [&](unsigned a, unsigned b) { visit(*visits[k], 0, a, b); });
    });
    for (unsigned k = 0; k < kOuter; ++k)
        for (unsigned i = 0; i < kItems; ++i)
            EXPECT_EQ(visits[k]->runs[i].load(), 1) << "loop " << k << ", item " << i;
}
