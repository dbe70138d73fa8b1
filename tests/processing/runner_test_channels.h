#pragma once
// Source and destination channels for the runner tests: 8 x 8 tiles of 502 x 492 pixels (the
// last column 54 wide, the last row 44 high), each tile random or uniform, with their contents
// kept on the host for the models.

#include "kernel_test_support.h"

#include "storage/DataChannel.h"

#include <optional>
#include <random>
#include <vector>

namespace KernelTest {
namespace RunnerChannels {

constexpr int W = 502, H = 492;
constexpr int TilesX = 8;

// A channel and its contents. Tile kinds: 0 random, 1 zero, 2 full, 3 a mid value.
template <typename T> struct HostChannel
{
    Orvex::DataStorage::DataChannel::ptr_t channel;
    std::vector<T> px;
    std::vector<int> kind;

    T at(int x, int y) const { return px[size_t(y) * W + x]; }
    bool isUniform(int x, int y) const { return kind[size_t(y / 64) * TilesX + x / 64] != 0; }
    std::optional<T> uniform(int x, int y) const
    {
        return isUniform(x, y) ? std::optional<T>(at(x, y)) : std::nullopt;
    }
};

// A channel of type C whose tile n has kind kindOf(n); uniform tiles of kind 3 hold mid.
template <int C, class KindOf> HostChannel<S<C>> makeHostChannel(KindOf&& kindOf, S<C> mid, std::mt19937& rng)
{
    using T = S<C>;
    HostChannel<T> h;
    h.px.resize(size_t(W) * H);
    h.kind.resize(64);
    for (int n = 0; n < 64; ++n)
        h.kind[n] = kindOf(n);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int k = h.kind[size_t(y / 64) * TilesX + x / 64];
            h.px[size_t(y) * W + x] = k == 0 ? randomSample<T>(rng, Range::Nominal)
                                     : k == 1 ? T(0)
                                     : k == 2 ? full<T>()
                                              : mid;
        }
    h.channel = new Orvex::DataStorage::DataChannel(Orvex::ISize(W, H), C);
    setData(*h.channel, h.channel->rect(), h.px.data(), unsigned(W * sizeof(T)));
    return h;
}

template <typename T> std::vector<T> readBack(const Orvex::DataStorage::DataChannel& c)
{
    std::vector<T> v(size_t(W) * H);
    getData(c, c.rect(), v.data(), unsigned(W * sizeof(T)));
    return v;
}

} // namespace RunnerChannels
} // namespace KernelTest
