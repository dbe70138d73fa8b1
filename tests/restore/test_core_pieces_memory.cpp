// General Processing on flat paint when memory runs out while the floating outline pieces are
// filled anew: the first fill stands, whole, and nothing of the pieces' run is left marked.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "first_fill_steps.h"
#include "graffiti_scene.h"
#include "test_alloc_hook.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Allocations of at least this many bytes are refused while armed.
constexpr std::size_t kRefusedFrom = 4096;
std::atomic<bool> g_armed{false};
std::atomic<int> g_refusals{0};
} // namespace

void* operator new(std::size_t n)
{
    if (n >= kRefusedFrom && g_armed.load(std::memory_order_relaxed)) {
        g_refusals.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    return alloc_test::plainAllocation(n);
}
#include "test_alloc_replacement.h"

namespace {

using namespace graffiti_test;
using Orvex::Document::Filters::PentimoreCore;

TEST(PentimoreCorePiecesMemory, FirstFillStandsWhenThePiecesRunLacksMemory)
{
    const GraffitiHole& c = kHoles[0];
    const std::vector<std::uint8_t> hole = holeMask(c);
    retouch_test::PiecesRunWatch progress(std::count(hole.begin(), hole.end(), std::uint8_t(1)),
                                          [](retouch_test::PiecesRunWatch&) { g_armed = true; });
    long long marked = 0;
    QString error;
    const FilledHole f = fillGraffitiHole(c, 1, [&](retouch_test::SceneState& s) {
        bool ok = false;
        try {
            ok = PentimoreCore(s.filter, 4, s.plane.rect(), &progress);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "out of memory escaped the fill";
        }
        g_armed = false;
        error = s.filter.errorText;
        marked = retouch_test::marksOf(s, 4);
        return ok;
    });
    EXPECT_GT(g_refusals.load(), 0);
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(marked, 0);
}

} // namespace
