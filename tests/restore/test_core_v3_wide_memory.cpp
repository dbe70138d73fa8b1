// Small Details where the rim repeats but the restorer's tables over the wider rectangle that
// shows the repeats do not fit in memory: the hole is still rebuilt over the usual rectangle.

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RestoreContext.h"
#include "test_alloc_hook.h"
#include "test_front_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {
// While set, an allocation of exactly this many bytes fails.
std::atomic<std::size_t> g_refused{0};
std::atomic<int> g_refusals{0};
} // namespace

void* operator new(std::size_t n)
{
    const std::size_t refused = g_refused.load(std::memory_order_relaxed);
    if (refused && n == refused) {
        g_refusals.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    return alloc_test::plainAllocation(n);
}
#include "test_alloc_replacement.h"

namespace {

using namespace Orvex;
using namespace front_test;
using Orvex::Document::Filters::PentimoreCore_v3;

struct ShortCase
{
    const char* name;
    int bytesPerPixel; // of the tables refused over the whole front
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class PentimoreCoreV3WiderLook : public ::testing::TestWithParam<ShortCase>
{
};

// The wider rectangle of a hole this large (its bounds grown by their longer side) is the whole
// front, while the usual one is the hole's bounds and the search margin: refusing tables of so
// many bytes a pixel over the whole front, while the engine runs, leaves the usual one room.
TEST_P(PentimoreCoreV3WiderLook, ATooLargeWiderRectangleFallsBackToTheUsualOne)
{
    const FrontCase c{"brick_windows", true, 420, 140, 150, 110, 0.0};
    FrontFill f(c, 11);
    const std::size_t refused = std::size_t(FrontFill::kW) * FrontFill::kH * std::size_t(GetParam().bytesPerPixel);
    g_refusals.store(0);
    const bool ok = f.run([refused](Orvex::Document::Filters::RestoreContext& filter, std::uint8_t hole,
                                    const IRect& rect) {
        DataStorage::ProgressData progress;
        g_refused.store(refused);
        const bool done = PentimoreCore_v3(filter, hole, rect, &progress);
        g_refused.store(0);
        return done;
    });
    ASSERT_TRUE(ok) << f.s.filter.errorText.toStdString();
    EXPECT_GT(g_refusals.load(), 0) << "the wider rectangle's tables were never asked for";
    EXPECT_TRUE(f.s.filter.errorText.isEmpty());
    // Every hole pixel was rebuilt: the marks are gone and the pixels take the front's colours.
    const std::vector<std::uint8_t> marks = f.s.strokeValues();
    int marked = 0;
    for (std::size_t i = 0; i < marks.size(); ++i)
        marked += f.hole[i] && marks[i] != 0;
    EXPECT_EQ(marked, 0);
    EXPECT_LT(washedShare(f.filled, f.hole, Front{c.brick}.palette()), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Short, PentimoreCoreV3WiderLook,
                         ::testing::Values(ShortCase{"restorer_tables", 4}, ShortCase{"wider_look_colours", 3}),
                         [](const ::testing::TestParamInfo<ShortCase>& i) { return std::string(i.param.name); });

} // namespace
