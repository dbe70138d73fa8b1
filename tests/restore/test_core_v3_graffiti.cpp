// Small Details on graffiti: the letters' flat fills and outlines over concrete and brick, under
// sixteen object holes. Where the fill cannot rebuild the letters it lays flat fills and the
// wall, not a patchwork of outline and mortar pieces: a hole holds not much more edge than the
// painting has there.

#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RestoreContext.h"
#include "foundation/ProgressData.h"
#include "graffiti_scene.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace graffiti_test;
using Orvex::Document::Filters::PentimoreCore_v3;

namespace {

Judged fillAndJudge(const GraffitiHole& c, int index)
{
    const FilledHole f = fillGraffitiHole(c, index, [](retouch_test::SceneState& s) {
        Orvex::DataStorage::ProgressData progress;
        return PentimoreCore_v3(s.filter, 4, s.plane.rect(), &progress);
    });
    EXPECT_TRUE(f.ok) << "hole " << index;
    const Judged j = judge(f);
    std::printf("hole %d: floating outline %.4f, gradient ratio %.3f\n", index, j.floating, j.gradient);
    return j;
}

// The gradient ratios of all sixteen holes, sorted.
const std::vector<double>& gradientRatios()
{
    static const std::vector<double> ratios = [] {
        std::vector<double> v;
        int index = 0;
        for (const GraffitiHole& c : kHoles)
            v.push_back(fillAndJudge(c, ++index).gradient);
        std::sort(v.begin(), v.end());
        return v;
    }();
    return ratios;
}

// Deep in a flat fill beside an outline or a mortar joint the fronts must not chase the edges'
// contrast: the holes' upper quartile of the gradient ratio stays near the painting's own.
// (With the edges read as grain by the tone guide it is 1.29, five holes above 1.25.)
TEST(PentimoreCoreV3OnGraffiti, HolesHoldNoPatchworkOfEdges)
{
    const std::vector<double>& v = gradientRatios();
    EXPECT_LT(v[v.size() * 3 / 4], 1.25);
    EXPECT_LE(std::count_if(v.begin(), v.end(), [](double r) { return r > 1.25; }), 2);
}

} // namespace
