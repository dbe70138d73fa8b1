#pragma once
// Random 8-bit operands of the blend-mode benchmarks: colour and alpha of a backdrop and a layer,
// `tiles` tiles of 4096 elements each, and a destination of the same size.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace BlendBench {

constexpr int TileElements = 4096;

struct U8Operands
{
    explicit U8Operands(int tiles)
    {
        std::mt19937 rng(23);
        for (auto* v : {&x1, &a1, &x2, &a2}) {
            v->resize(size_t(tiles) * TileElements);
            for (auto& s : *v)
                s = uint8_t(5 + rng() % 246);  // alphas clear of 0 and full: nothing is settled early
        }
        dst.resize(x1.size());
    }
    std::vector<uint8_t> x1, a1, x2, a2, dst;
};

} // namespace BlendBench
