#include "restore/engines/core_v3/detail/ColouredTiles.h"

#include <algorithm>
#include <unordered_map>

namespace Orvex {
namespace ns_Pentimore_v3 {

void ColouredTiles::build(int side, const std::vector<std::int32_t>& x, const std::vector<std::int32_t>& y)
{
    m_side = std::max(side, 1);
    const std::size_t n = std::min(x.size(), y.size());
    // Tiles are numbered by where they lie (row, then column), so that their numbers do not
    // depend on the targets' order.
    std::vector<std::uint64_t> keyOf(n);
    for (std::size_t k = 0; k < n; ++k)
        keyOf[k] = (std::uint64_t(std::uint32_t(y[k] / m_side)) << 32) | std::uint32_t(x[k] / m_side);
    m_keys = keyOf;
    std::sort(m_keys.begin(), m_keys.end());
    m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
    std::unordered_map<std::uint64_t, int> number;
    number.reserve(m_keys.size());
    for (std::size_t t = 0; t < m_keys.size(); ++t)
        number.emplace(m_keys[t], int(t));
    std::vector<int> tileOf(n);
    m_first.assign(m_keys.size() + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        tileOf[k] = number[keyOf[k]];
        ++m_first[std::size_t(tileOf[k]) + 1];
    }
    for (std::size_t t = 0; t < m_keys.size(); ++t)
        m_first[t + 1] += m_first[t];
    std::vector<std::size_t> fillAt(m_first.begin(), m_first.end() - 1);
    m_members.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        m_members[fillAt[std::size_t(tileOf[k])]++] = k;
    for (auto& c : m_colours)
        c.clear();
    for (std::size_t t = 0; t < m_keys.size(); ++t) {
        const std::uint64_t column = m_keys[t] & 0xffffffffu, row = m_keys[t] >> 32;
        m_colours[std::size_t((column & 1) + 2 * (row & 1))].push_back(int(t));
    }
    // The largest tiles first, so that the last ones a colour waits for are small.
    for (auto& c : m_colours)
        std::stable_sort(c.begin(), c.end(), [&](int a, int b) { return size(a) > size(b); });
}

std::int64_t ColouredTiles::seed(std::int64_t base, int stage, int pass, std::uint64_t key, std::int64_t modulus)
{
    // splitmix64 over the tile's place, the pass and the stage.
    std::uint64_t z = std::uint64_t(base) ^ (key * 0x9E3779B97F4A7C15ull)
                      ^ (std::uint64_t(std::uint32_t(stage)) << 56) ^ (std::uint64_t(std::uint32_t(pass)) << 40);
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return 1 + std::int64_t(z % std::uint64_t(modulus - 1));
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
