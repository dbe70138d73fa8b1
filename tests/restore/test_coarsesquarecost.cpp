// The two forms of the reduced fill's square cost: the same sums and the same early stop,
// checked against the row sums written out directly, on random squares of odd widths whose last
// row ends at the end of its buffer.

#include "restore/engines/core/detail/CoarseSquareCost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// What either form must answer: rows summed in order, the sum returned once it reaches bound.
int expectedCost(const std::vector<int>& rowSums, int bound)
{
    int sum = 0;
    for (int s : rowSums) {
        sum += s;
        if (sum >= bound)
            break;
    }
    return sum;
}

} // namespace

TEST(CoarseSquareCost, BothFormsGiveTheDirectSumsAndStopAtTheSameRow)
{
    std::mt19937 random(27);
    for (int trial = 0; trial < 400; ++trial) {
        const int cells = 1 + int(random() % 25), rows = 1 + int(random() % 25);
        const int rowBytes = cells * 3, stride = rowBytes + 3 * int(random() % 4);
        // The two squares share one plane; the last row of each ends at the end of the buffer.
        const std::size_t size = std::size_t(stride) * (rows - 1) + rowBytes;
        std::vector<std::uint8_t> a(size), b(size);
        const bool extreme = trial % 5 == 0; // 0 against 255 everywhere: the largest sums
        for (std::size_t i = 0; i < size; ++i) {
            a[i] = extreme ? 0 : std::uint8_t(random());
            b[i] = extreme ? 255 : std::uint8_t(random());
        }
        std::vector<int> rowSums(std::size_t(rows), 0);
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < rowBytes; ++k) {
                const int d = int(a[std::size_t(r) * stride + k]) - int(b[std::size_t(r) * stride + k]);
                rowSums[std::size_t(r)] += d * d;
            }
        // Bounds: none, zero, one, exactly a prefix (reaching it stops), one past it, random.
        std::vector<int> bounds = {INT_MAX, 0, 1};
        const int cut = int(random() % unsigned(rows));
        int prefix = 0;
        for (int r = 0; r <= cut; ++r)
            prefix += rowSums[std::size_t(r)];
        bounds.push_back(prefix);
        bounds.push_back(prefix + 1);
        bounds.push_back(int(random() % unsigned(prefix + 2)));
        for (int bound : bounds) {
            const int want = expectedCost(rowSums, bound);
            EXPECT_EQ(coarseSquareCostScalar(a.data(), b.data(), rowBytes, rows, std::size_t(stride), bound), want)
                << "trial " << trial << " bound " << bound;
            EXPECT_EQ(coarseSquareCostSSE2(a.data(), b.data(), rowBytes, rows, std::size_t(stride), bound), want)
                << "trial " << trial << " bound " << bound;
        }
    }
}

TEST(CoarseSquareCost, EmptySquaresCostNothing)
{
    const std::uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    EXPECT_EQ(coarseSquareCostScalar(a, b, 3, 0, 3, 0), 0);
    EXPECT_EQ(coarseSquareCostSSE2(a, b, 3, 0, 3, 0), 0);
}
