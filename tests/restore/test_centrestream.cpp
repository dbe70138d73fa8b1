// The random search's stream of candidate centres, looked up in parts: against the generator
// stepped one draw at a time with plain division (the search's definition), at several thread
// counts and with parts run in any order.

#include "restore/engines/core/detail/CentreStream.h"

#include "foundation/JobsPool.h"
#include "restore/engines/core/detail/AheadWorkers.h"
#include "test_patch_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

std::uint32_t step(std::uint32_t s) { return s * 214013u + 2531011u; }

using Grid = retouch_test::FieldBuffers;

// Mostly unknown, as deep in a hole; forbidden bytes other than 1 do not forbid.
Grid sparseGrid(int w, int h, int usablePercent, unsigned seed)
{
    Grid g(w, h);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < g.known.size(); ++i) {
        g.known[i] = int(rng() % 100) < usablePercent ? std::uint8_t(1 + rng() % 2) : 0;
        g.forbidden[i] = std::uint8_t(rng() % 7 == 0 ? 1 : rng() % 5 == 0 ? 2 : 0);
    }
    return g;
}

// The usable candidates of [from, to), the generator stepped draw by draw from origin.
std::vector<CentreHit> walk(const Grid& g, int cMin, int rMin, int columns, int rows, std::uint32_t origin,
                            std::uint64_t from, std::uint64_t to)
{
    std::vector<CentreHit> hits;
    std::uint32_t s = origin;
    for (std::uint64_t i = 0; i < to; ++i) {
        s = step(s);
        const int x = cMin + int(((s >> 16) & 0x7fff) % unsigned(columns));
        s = step(s);
        const int y = rMin + int(((s >> 16) & 0x7fff) % unsigned(rows));
        const std::size_t p = std::size_t(y) * g.w + x;
        if (i >= from && g.known[p] != 0 && g.forbidden[p] != 1)
            hits.push_back({i, x, y, s});
    }
    return hits;
}

bool same(const std::vector<CentreHit>& a, const std::vector<CentreHit>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].index != b[i].index || a[i].x != b[i].x || a[i].y != b[i].y || a[i].stateAfter != b[i].stateAfter)
            return false;
    return true;
}

void runPartsBackwards(void*, unsigned parts, const std::function<void(unsigned)>& part)
{
    for (unsigned k = parts; k-- > 0;)
        part(k);
}

} // namespace

TEST(CentreStream, JumpEqualsDrawsOneAfterAnother)
{
    for (const std::uint64_t steps : {0ull, 1ull, 2ull, 3ull, 7ull, 64ull, 1000ull, 65537ull, 200003ull})
        for (const std::uint32_t origin : {0u, 1u, 77u, 0xdeadbeefu}) {
            std::uint32_t s = origin;
            for (std::uint64_t k = 0; k < steps; ++k)
                s = step(s);
            EXPECT_EQ(generatorJump(steps).of(origin), s) << steps << " draws from " << origin;
        }
}

// Stretches shorter than a part, of many parts, starting inside a part and past a part's end;
// windows of a few columns and of the whole grid, sparse and dense; each at several thread
// counts, on the pool, on the fill's loops and with the parts last to first.
TEST(CentreStream, PartsGiveTheHitsOfTheDrawsInOrder)
{
    struct Case
    {
        int cMin, rMin, columns, rows, usablePercent;
        std::uint32_t origin;
        std::uint64_t from, count;
    };
    const Case cases[] = {{0, 0, 120, 90, 2, 5u, 0, 300},
                          {10, 20, 101, 61, 1, 123u, 0, 5 * kCentreScanPart + 17},
                          {3, 4, 7, 5, 30, 99u, kCentreScanPart / 2, 3 * kCentreScanPart},
                          {0, 0, 120, 90, 60, 0xfffffff0u, 2 * kCentreScanPart + 1, 2 * kCentreScanPart - 1},
                          {50, 40, 70, 50, 0, 7u, 0, 4 * kCentreScanPart}};
    for (const Case& c : cases) {
        const Grid grid = sparseGrid(120, 90, c.usablePercent, unsigned(c.origin + c.count));
        const PatchField field = grid.view();
        const CentreWindow window{c.cMin, c.rMin, FixedModulo(std::uint32_t(c.columns)),
                                  FixedModulo(std::uint32_t(c.rows)), &field};
        const std::vector<CentreHit> expected =
            walk(grid, c.cMin, c.rMin, c.columns, c.rows, c.origin, c.from, c.from + c.count);
        const auto expectSame = [&](const PartRunner* runner, const std::string& how) {
            std::vector<CentreHit> hits{{0, -1, -1, 0}}; // appended to, not replaced
            scanCentres(window, c.origin, c.from, c.count, hits, runner);
            hits.erase(hits.begin());
            EXPECT_TRUE(same(hits, expected)) << how << ": " << hits.size() << " hits, " << expected.size()
                                              << " expected; from " << c.from << " count " << c.count;
        };
        const PartRunner backwards{&runPartsBackwards, nullptr};
        expectSame(&backwards, "backwards");
        const int saved = Orvex::parallelChunkLimit;
        for (const int threads : {1, 2, 7, 15}) {
            Orvex::parallelChunkLimit = threads;
            expectSame(nullptr, std::to_string(threads) + " threads on the pool");
            AheadWorkers loops;
            if (threads > 1) {
                ASSERT_TRUE(loops.start(threads - 1, [](AheadSearch& s) {
                    s.state.store(AheadSearch::kFinished, std::memory_order_release);
                }));
            }
            const PartRunner onLoops{&AheadWorkers::runPartsOn, &loops};
            expectSame(&onLoops, std::to_string(threads) + " threads on the loops");
            loops.stop();
        }
        Orvex::parallelChunkLimit = saved;
        // Any single candidate, usable or not, is the one the draws in order give.
        std::uint32_t s = c.origin;
        for (std::uint64_t i = 0; i < 40; ++i) {
            s = step(s);
            const int x = c.cMin + int(((s >> 16) & 0x7fff) % unsigned(c.columns));
            s = step(s);
            const int y = c.rMin + int(((s >> 16) & 0x7fff) % unsigned(c.rows));
            const CentreHit at = centreAt(window, c.origin, i);
            EXPECT_EQ(at.x, x) << i;
            EXPECT_EQ(at.y, y) << i;
            EXPECT_EQ(at.stateAfter, s) << i;
        }
    }
}
