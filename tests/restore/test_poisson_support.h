#pragma once
// Plain-array helpers and reference formulas for the Poisson solver tests: channels to and from
// vectors, random masks, and the solver's equations written out directly (in double).

#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace PoissonTest {

using Orvex::IRect;
using Orvex::ISize;
using Orvex::DataStorage::DataChannel;

// A w x h grid of samples, row by row.
template <typename T>
struct Grid
{
    int w = 0, h = 0;
    std::vector<T> v;
    Grid() = default;
    Grid(int w, int h, T fill = T(0)) : w(w), h(h), v(size_t(w) * size_t(h), fill) {}
    T& operator()(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    T operator()(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};
using Floats = Grid<float>;
using Bytes = Grid<uint8_t>;

// A progress record that counts its steps and can cancel itself after a number of them.
class CountingProgress : public Orvex::DataStorage::ProgressData
{
public:
    int steps = 0;
    int cancelAfter = -1;
    void step() override
    {
        ProgressData::step();
        if (++steps == cancelAfter)
            Cancel();
    }
};

inline DataChannel channelOf(const Floats& f)
{
    DataChannel c(ISize(f.w, f.h), Orvex::DataStorage::ChannelF32);
    if (f.w > 0 && f.h > 0)
        Orvex::DataStorage::setData(c, IRect(0, 0, f.w, f.h), f.v.data(), unsigned(f.w * sizeof(float)));
    return c;
}

inline DataChannel channelOf(const Bytes& b)
{
    DataChannel c(ISize(b.w, b.h), Orvex::DataStorage::ChannelU8);
    if (b.w > 0 && b.h > 0)
        Orvex::DataStorage::setData(c, IRect(0, 0, b.w, b.h), b.v.data(), unsigned(b.w));
    return c;
}

inline Floats floatsOf(const DataChannel& c)
{
    Floats f(c.width(), c.height());
    if (f.w > 0 && f.h > 0)
        Orvex::DataStorage::getData(c, c.rect(), f.v.data(), unsigned(f.w * sizeof(float)));
    return f;
}

inline Bytes bytesOf(const DataChannel& c)
{
    Bytes b(c.width(), c.height());
    if (b.w > 0 && b.h > 0)
        Orvex::DataStorage::getData(c, c.rect(), b.v.data(), unsigned(b.w));
    return b;
}

inline Floats randomFloats(int w, int h, std::mt19937& rng, float lo = 0.0f, float hi = 1.0f)
{
    Floats f(w, h);
    std::uniform_real_distribution<float> d(lo, hi);
    for (float& x : f.v)
        x = d(rng);
    return f;
}

// Per 64 x 64 tile one of: uniformly fixed, uniformly free, random pixels, a few discs. So the
// passes meet their uniform shortcuts as well as mixed tiles.
inline Bytes tiledMask(int w, int h, std::mt19937& rng)
{
    Bytes m(w, h, 1);
    std::uniform_int_distribution<int> kindOf(0, 3);
    std::uniform_int_distribution<int> bit(0, 1);
    for (int ty = 0; ty * 64 < h; ++ty) {
        for (int tx = 0; tx * 64 < w; ++tx) {
            const int kind = kindOf(rng);
            for (int y = ty * 64; y < std::min(h, ty * 64 + 64); ++y) {
                for (int x = tx * 64; x < std::min(w, tx * 64 + 64); ++x) {
                    if (kind == 0)
                        m(x, y) = 1;
                    else if (kind == 1)
                        m(x, y) = 0;
                    else if (kind == 2)
                        m(x, y) = uint8_t(bit(rng));
                    else
                        m(x, y) = ((x / 7 + y / 5) % 3) ? 0 : 1;
                }
            }
        }
    }
    return m;
}

// Free discs of random centres and radii on a fixed background; with a frame, the outermost
// ring stays fixed so that every free pixel has four neighbours and every free area a boundary.
inline Bytes blobMask(int w, int h, std::mt19937& rng, int blobs, bool frame)
{
    Bytes m(w, h, 1);
    std::uniform_real_distribution<double> ux(0, w), uy(0, h), ur(2.0, std::max(3.0, std::min(w, h) / 3.0));
    for (int b = 0; b < blobs; ++b) {
        const double cx = ux(rng), cy = uy(rng), r = ur(rng);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    m(x, y) = 0;
    }
    if (frame) {
        for (int x = 0; x < w; ++x)
            m(x, 0) = m(x, h - 1) = 1;
        for (int y = 0; y < h; ++y)
            m(0, y) = m(w - 1, y) = 1;
    }
    return m;
}

inline int freeCount(const Bytes& m)
{
    int n = 0;
    for (uint8_t v : m.v)
        n += v == 0;
    return n;
}

// The four side neighbours of (x, y) inside a w x h grid, in the order up, left, right, down.
template <class F>
inline void forNeighbours(int x, int y, int w, int h, F&& f)
{
    if (y > 0)
        f(x, y - 1);
    if (x > 0)
        f(x - 1, y);
    if (x + 1 < w)
        f(x + 1, y);
    if (y + 1 < h)
        f(x, y + 1);
}

// untouched with f(x, y) written at every free pixel of m (a pass's output channel: fixed pixels
// keep what they held).
template <class F>
inline Floats atFreePixels(const Bytes& m, const Floats& untouched, F&& f)
{
    Floats out = untouched;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (!m(x, y))
                out(x, y) = float(f(x, y));
    return out;
}

// The right-hand side of the solver's equation, from the content itself.
inline Floats referenceRhs(const Floats& v, const Bytes& m, const Floats& untouched)
{
    return atFreePixels(m, untouched, [&](int x, int y) {
        double s = 0;
        forNeighbours(x, y, v.w, v.h, [&](int nx, int ny) {
            if (!m(nx, ny))
                s += double(v(x, y)) - v(nx, ny);
        });
        return s;
    });
}

// rhs + sum of (v(n) - v(i)) at free pixels, in double.
inline double residualAt(const Floats& v, const Floats& rhs, int x, int y)
{
    double s = rhs(x, y);
    forNeighbours(x, y, v.w, v.h, [&](int nx, int ny) { s += double(v(nx, ny)) - double(v(x, y)); });
    return s;
}

// Solves k v(i) - sum v(n) = rhs(i) at the free pixels by conjugate gradients in double; fixed
// pixels keep the values of start and enter as boundary values. Every free area must touch a
// fixed pixel (the system is then positive definite).
inline Floats referenceSolve(const Floats& start, const Floats& rhs, const Bytes& m)
{
    const int w = start.w, h = start.h;
    std::vector<int> index(size_t(w) * h, -1);
    std::vector<int> px, py;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!m(x, y)) {
                index[size_t(y) * w + x] = int(px.size());
                px.push_back(x);
                py.push_back(y);
            }
    const size_t n = px.size();
    std::vector<double> b(n), u(n, 0.0), r(n), p(n), q(n);
    for (size_t i = 0; i < n; ++i) {
        double s = rhs(px[i], py[i]);
        forNeighbours(px[i], py[i], w, h, [&](int nx, int ny) {
            if (m(nx, ny))
                s += start(nx, ny);
        });
        b[i] = s;
    }
    auto apply = [&](const std::vector<double>& in, std::vector<double>& out) {
        for (size_t i = 0; i < n; ++i) {
            int k = 0;
            double s = 0;
            forNeighbours(px[i], py[i], w, h, [&](int nx, int ny) {
                ++k;
                const int j = index[size_t(ny) * w + nx];
                if (j >= 0)
                    s += in[size_t(j)];
            });
            out[i] = k * in[i] - s;
        }
    };
    r = b;
    p = r;
    double rr = 0;
    for (double x : r)
        rr += x * x;
    for (size_t it = 0; it < 20 * n + 100 && rr > 1e-26; ++it) {
        apply(p, q);
        double pq = 0;
        for (size_t i = 0; i < n; ++i)
            pq += p[i] * q[i];
        const double alpha = rr / pq;
        double rr2 = 0;
        for (size_t i = 0; i < n; ++i) {
            u[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            rr2 += r[i] * r[i];
        }
        const double beta = rr2 / rr;
        rr = rr2;
        for (size_t i = 0; i < n; ++i)
            p[i] = r[i] + beta * p[i];
    }
    Floats out = start;
    for (size_t i = 0; i < n; ++i)
        out(px[i], py[i]) = float(u[i]);
    return out;
}

} // namespace PoissonTest
