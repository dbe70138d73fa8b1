/*
 * Checks how declared stage weights become shares: a share is the stage's absolute weight over the
 * sum of absolute weights, and zero when that sum is zero or the name is undeclared.
 */
#include "foundation/StageWeights.h"

#include <gtest/gtest.h>

#include <vector>

using Orvex::StageWeights;

namespace {

struct Case
{
    const char* what;
    std::vector<std::pair<const char*, double>> weights;
    std::vector<std::pair<const char*, double>> shares;
};

} // namespace

TEST(StageWeights, SharesOfDeclaredStages)
{
    // In the last row "a" goes from 5 to 3, so its share is 3 / (3 + 1) = 0.75; adding the two
    // would give 8 / 9.
    const std::vector<Case> cases = {
        {"zero weights beside one", {{"Shift", 0}, {"Blur", 0}, {"Remove", 10}}, {{"Remove", 1.0}, {"Shift", 0.0}, {"Blur", 0.0}}},
        {"one one ten", {{"a", 1}, {"b", 1}, {"c", 10}}, {{"a", 1.0 / 12}, {"b", 1.0 / 12}, {"c", 10.0 / 12}}},
        {"negative counts as absolute", {{"a", -3}, {"b", 1}}, {{"a", 0.75}, {"b", 0.25}}},
        {"all zero", {{"a", 0}, {"b", 0}}, {{"a", 0.0}, {"b", 0.0}}},
        {"undeclared", {{"a", 2}}, {{"zzz", 0.0}, {"a", 1.0}}},
        {"redeclared replaces", {{"a", 5}, {"b", 1}, {"a", 3}}, {{"a", 0.75}, {"b", 0.25}}},
    };
    for (const Case& c : cases) {
        StageWeights w;
        for (const auto& [name, weight] : c.weights)
            w.setWeight(name, weight);
        for (const auto& [name, share] : c.shares)
            EXPECT_DOUBLE_EQ(w.share(name), share) << c.what << ": " << name;
    }
}

TEST(StageWeights, AskingForAnUndeclaredNameDoesNotAddIt)
{
    StageWeights w;
    w.setWeight("a", 1);
    EXPECT_EQ(w.share("b"), 0.0);
    // Had the question stored "b" with a weight, the total below would exceed 1 + 1 = 2.
    w.setWeight("c", 1);
    EXPECT_DOUBLE_EQ(w.share("a"), 0.5);
    EXPECT_DOUBLE_EQ(w.total(), 2.0);
}
