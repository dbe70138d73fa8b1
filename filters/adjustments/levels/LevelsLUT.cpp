/*
 * Each channel's levels are worked out once into a table, which samples are then read through.
 * build walks the channel map in key order, has the constructor fill a table for each channel that
 * is not at the identity, and passes the later tables through the composite's with lookup. Samples
 * are read with the same lookup, so both interpolate alike.
 */
#include "filters/adjustments/levels/LevelsLUT.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Orvex::DataStorage {

namespace {

// The mapping held to 0..1; NaN gives 0.
float levelsValue(const LevelsChannelParams& p, float x)
{
    const float y = p.map(x);
    return y > 0.0f ? (y < 1.0f ? y : 1.0f) : 0.0f;
}

template <typename T>
constexpr int entriesOf()
{
    return std::is_same_v<T, uint8_t> ? 256 : 2048;
}

} // namespace

template <typename T>
LevelsLUT<T>::LevelsLUT(const LevelsChannelParams& p, bool invert) : LevelsLUT_Base(p), inverted(invert)
{
    fill();
}

template <typename T>
void LevelsLUT<T>::fill()
{
    const int n = entriesOf<T>();
    table.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const float x = float(i) / float(n - 1);
        float y = levelsValue(params, inverted ? 1.0f - x : x);
        if (inverted)
            y = 1.0f - y;
        // y is at most 1, so adding a half before truncation cannot pass the top: 255.5 becomes
        // 255.
        if constexpr (std::is_same_v<T, uint8_t>)
            table[size_t(i)] = T(int(y * 255.0f + 0.5f));
        else if constexpr (std::is_same_v<T, uint16_t>)
            table[size_t(i)] = T(int(y * 65535.0f + 0.5f));
        else
            table[size_t(i)] = y;
    }
}

template <typename T>
T LevelsLUT<T>::lookup(const std::vector<T>& c, T e)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        return c[e];
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        // 65504 is 2047 * 32, so d holds an entry number and 32nds: 32768 gives 32752, which is
        // entry 1023 with f = 16, halfway to 1024. 65535 gives entry 2047 with f = 0, so entry
        // 2048 is never read. The product still fits 32 bits.
        const uint32_t d = uint32_t(e) * 65504u / 65535u, k = d / 32u, f = d % 32u;
        return f == 0 ? c[k] : T((f * c[k + 1] + (32u - f) * c[k]) / 32u);
    } else {
        const float x = (e > 0.0f ? (e < 1.0f ? e : 1.0f) : 0.0f) * 2047.0f;
        const int k = int(x);
        return k < 2047 ? (1.0f - (x - float(k))) * c[size_t(k)] + (x - float(k)) * c[size_t(k + 1)] : c[2047];
    }
}

template <typename T>
void LevelsLUT<T>::build(LevelsTableSet& set, const LevelsParams& params, bool inverted)
{
    set.clear();
    // Key 0 has to come first: a table made before the composite would not be merged with it.
    RefPtr<LevelsLUT<T>> composite;
    for (const auto& [id, p] : params) {
        if (p.isIdentity()) {
            if (composite)
                set[id] = composite;
            continue;
        }
        RefPtr<LevelsLUT<T>> t(new LevelsLUT<T>(p, inverted));
        if (id == 0)
            composite = t;
        else if (composite)
            for (T& e : t->table)
                e = composite->lookup(e);
        set[id] = t;
    }
}

bool levelsParamsEqual(const LevelsParams& a, const LevelsParams& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !levelsChannelParamsEqual(i->second, j->second))
            return false;
    return true;
}

// The template bodies live here, so a further sample type needs its own line.
template struct LevelsLUT<uint8_t>;
template struct LevelsLUT<uint16_t>;
template struct LevelsLUT<float>;

} // namespace Orvex::DataStorage
