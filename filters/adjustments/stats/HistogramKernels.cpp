#include "filters/adjustments/stats/HistogramKernels.h"

#include "storage/TileCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex::DataStorage {

namespace {

// Bin of a sample; -1 for none (a NaN).
template <typename T>
int binOf(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        return v;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return int(uint32_t(v) * 255u / 65535u);
    } else {
        if (v != v)
            return -1;
        const T s = v * T(255);
        return s <= 0 ? 0 : (s >= 255 ? 255 : int(s));
    }
}

template <typename T>
T complement(T v)
{
    if constexpr (std::is_floating_point_v<T>)
        return T(1) - v;
    else
        return T(~v);
}

template <typename T>
T luminosity(T r, T g, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return (r * 299 + g * 587 + b * 114) / 1000;
    else
        return T((uint32_t(r) * 299 + uint32_t(g) * 587 + uint32_t(b) * 114) / 1000);
}

template <typename M>
bool passes(const uint8_t* p)
{
    M m;
    std::memcpy(&m, p, sizeof(M));
    return m != M(0);
}

template <typename D>
void add(int32_t* bins, D v, int32_t n = 1)
{
    const int b = binOf(v);
    if (b >= 0)
        bins[b] += n;
}

// Whether a mask tile lets everything through (1), nothing (0) or decides per pixel (-1).
template <typename M>
int maskTile(const DataChannel* mask, int n)
{
    if (!mask)
        return 1;
    if (!mask->isTileUniform(n))
        return -1;
    M v;
    mask->tileValue(n, &v);
    return v != M(0) ? 1 : 0;
}

template <typename D, typename M>
void countOne(int32_t* bins, const DataChannel& data, const DataChannel* mask)
{
    for (int n = 0; n < data.tileCount(); ++n) {
        const IRect r = data.validTileRect(n);
        if (r.isEmpty())
            continue;
        const int gate = maskTile<M>(mask, n);
        if (gate == 0)
            continue;
        TileReadOnly m;
        if (gate < 0)
            m = TileReadOnly(mask, n);
        if (data.isTileUniform(n)) {
            // One addition for the tile; under a mask only the pixels it lets through count.
            int32_t area = 0;
            for (int y = r.top; y < r.bottom && gate < 0; ++y)
                for (int x = r.left; x < r.right; ++x)
                    area += passes<M>(m.element(x, y)) ? 1 : 0;
            D v;
            data.tileValue(n, &v);
            add(bins, v, gate > 0 ? r.width() * r.height() : area);
            continue;
        }
        TileReadOnly d(&data, n);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (gate > 0 || passes<M>(m.element(x, y))) {
                    D v;
                    std::memcpy(&v, d.element(x, y), sizeof(D));
                    add(bins, v);
                }
    }
}

template <typename D, typename M>
void countColours(int32_t* const* targets, const DataChannel* const* sources, int count, const DataChannel* mask)
{
    const bool cmyk = count != 3;
    const int channels = cmyk ? 4 : 3;
    const DataChannel& first = *sources[0];
    for (int n = 0; n < first.tileCount(); ++n) {
        const IRect r = first.validTileRect(n);
        const int gate = maskTile<M>(mask, n);
        if (r.isEmpty() || gate == 0)
            continue;
        TileReadOnly t[4];
        for (int c = 0; c < channels; ++c)
            t[c] = TileReadOnly(sources[c], n);
        TileReadOnly m;
        if (gate < 0)
            m = TileReadOnly(mask, n);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                if (gate < 0 && !passes<M>(m.element(x, y)))
                    continue;
                D v[4];
                for (int c = 0; c < channels; ++c) {
                    std::memcpy(&v[c], t[c].element(x, y), sizeof(D));
                    if (cmyk)
                        v[c] = complement(v[c]);
                    add(targets[c], v[c]);
                }
                add(targets[channels], luminosity(v[0], v[1], v[2]));
            }
    }
}

// Calls fn(D(), M()) for the sample types of data and mask (no mask: M is 8-bit).
template <class Fn>
void dispatch(int dataType, int maskType, Fn fn)
{
    const auto withMask = [&](auto d) {
        switch (maskType) {
        case ChannelU16:
            fn(d, uint16_t());
            break;
        case ChannelF32:
            fn(d, float());
            break;
        case ChannelF64:
            fn(d, double());
            break;
        default:
            fn(d, uint8_t());
        }
    };
    switch (dataType) {
    case ChannelU8:
        withMask(uint8_t());
        break;
    case ChannelU16:
        withMask(uint16_t());
        break;
    case ChannelF32:
        withMask(float());
        break;
    case ChannelF64:
        withMask(double());
        break;
    default:
        break;
    }
}

} // namespace

void countChannel(int32_t* bins, const DataChannel& data, const DataChannel* mask)
{
    if (mask && mask->size() != data.size())
        return;
    dispatch(data.type(), mask ? mask->type() : ChannelU8, [&](auto d, auto m) {
        countOne<decltype(d), decltype(m)>(bins, data, mask);
    });
}

void countColorChannels(int32_t* const* targets, const DataChannel* const* sources, int count, const DataChannel* mask)
{
    const int channels = count == 3 ? 3 : 4;
    for (int c = 0; c < channels; ++c)
        if (sources[c]->size() != sources[0]->size() || sources[c]->type() != sources[0]->type())
            return;
    if (mask && mask->size() != sources[0]->size())
        return;
    dispatch(sources[0]->type(), mask ? mask->type() : ChannelU8, [&](auto d, auto m) {
        countColours<decltype(d), decltype(m)>(targets, sources, count, mask);
    });
}

} // namespace Orvex::DataStorage
