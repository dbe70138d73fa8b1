// The selection of path points: adding and replacing, and whether it fits a path set.
#include "algorithms/paths/PathPointSelection.h"
#include "algorithms/paths/VPaths.h"

#include <gtest/gtest.h>

using Orvex::DPoint;
using Orvex::DataStorage::PathPointSelection;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPaths;

namespace {

TEST(PathPointSelection, SelectAddsOrReplaces)
{
    PathPointSelection s;
    s.Select(0, 3, false);
    s.Select(0, 1, false);
    s.Select(2, 0, false);
    EXPECT_EQ(s.entries, (std::map<int, std::set<int>>{{0, {1, 3}}, {2, {0}}}));
    s.Select(1, 4, true);
    EXPECT_EQ(s.entries, (std::map<int, std::set<int>>{{1, {4}}}));
    // Every point of a path stays every point; every path is replaced even without replace.
    s.Select(1, -1, true);
    s.Select(1, 2, false);
    EXPECT_EQ(s.entries, (std::map<int, std::set<int>>{{1, {-1}}}));
    s.Select(-1, -1, true);
    s.Select(0, 2, false);
    EXPECT_EQ(s.entries, (std::map<int, std::set<int>>{{0, {2}}}));
}

TEST(PathPointSelection, ValidityForAPathSet)
{
    VPaths set;
    for (int i = 0; i < 3; ++i) {
        VPath::ptr_t p(new VPath);
        p->MoveTo(0, 0);
        p->CurveTo(DPoint(1, 1), DPoint(2, 1), DPoint(3, 0)); // points 1, 2 control, 3 anchor
        p->LineTo(4, 4);
        set.push_back(p);
    }
    struct Case
    {
        std::map<int, std::set<int>> entries;
        bool anchorsOnly, valid;
    };
    const Case cases[] = {
        {{}, true, true},
        {{{-1, {}}}, true, true},
        {{{-1, {-1}}}, true, true},
        {{{-1, {2}}}, true, false},
        {{{0, {0, 3, 4}}, {2, {-1}}}, true, true},
        {{{0, {2}}}, true, false}, // second control point
        {{{0, {2}}}, false, true},
        {{{0, {1}}}, true, false},  // first control point
        {{{0, {5}}}, false, false}, // past the points
        {{{5, {0}}}, true, false},  // no such path
        {{{0, {0}}, {1, {0}}, {2, {0}}, {3, {0}}}, true, false},
    };
    for (const Case& c : cases) {
        PathPointSelection s;
        s.entries = c.entries;
        s.anchorsOnly = c.anchorsOnly;
        EXPECT_EQ(s.IsValidFor(set), c.valid) << (c.entries.empty() ? -9 : c.entries.begin()->first);
    }
}

} // namespace
