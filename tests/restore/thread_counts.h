#pragma once
// A fill run at several thread counts, each expected to hold the bytes of the first.
#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace retouch_test {

// fill() builds its own scene, fills it and returns the result (empty: the fill failed); it runs
// once per count with the pool limited to that many threads.
template <class Fill>
void expectSameBytesAtThreadCounts(Fill fill, std::initializer_list<int> counts = {1, 2, 7, 15})
{
    std::vector<std::vector<std::uint8_t>> results;
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : counts) {
        Orvex::parallelChunkLimit = threads;
        std::vector<std::uint8_t> result = fill();
        Orvex::parallelChunkLimit = saved;
        ASSERT_FALSE(result.empty()) << threads << " threads";
        results.push_back(std::move(result));
    }
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i]) << "run " << i;
}

} // namespace retouch_test
