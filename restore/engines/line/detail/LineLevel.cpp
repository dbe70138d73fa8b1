#include "restore/engines/line/detail/LineLevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// Where the thin plate and the membrane part by more than this (levels, the larger channel), the
// membrane takes over, wholly at twice it.
constexpr float kPlateTrust = 16.f;
constexpr int kMaxIterations = 400;

// The pixels the solves touch: the free ones (role non-zero) and their 4-neighbours, each with
// its neighbours inside the buffer. Free pixels come first.
struct Stencil
{
    std::vector<std::size_t> pixel;        // buffer index of each stencil pixel
    std::vector<int> neighbour;            // 4 a pixel: stencil index, -1 none or outside the stencil
    std::vector<std::size_t> neighbourPix; // 4 a pixel: buffer index, SIZE_MAX outside the buffer
    std::vector<int> count;                // neighbours inside the buffer
    int freeCount = 0;
};

Stencil makeStencil(int width, int height, const std::uint8_t* role)
{
    const std::size_t n = std::size_t(width) * height;
    std::vector<int> index(n, -1);
    Stencil s;
    for (std::size_t p = 0; p < n; ++p)
        if (role[p]) {
            index[p] = int(s.pixel.size());
            s.pixel.push_back(p);
        }
    s.freeCount = int(s.pixel.size());
    // Calls f(side, buffer index) for each 4-neighbour of buffer pixel p inside the buffer.
    const auto neighbours = [width, height](std::size_t p, const auto& f) {
        const int x = int(p % std::size_t(width)), y = int(p / std::size_t(width));
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int d = 0; d < 4; ++d) {
            const int u = x + dx[d], v = y + dy[d];
            if (u >= 0 && v >= 0 && u < width && v < height)
                f(d, std::size_t(v) * width + u);
        }
    };
    for (int k = 0; k < s.freeCount; ++k)
        neighbours(s.pixel[std::size_t(k)], [&](int, std::size_t q) {
            if (index[q] < 0) {
                index[q] = int(s.pixel.size());
                s.pixel.push_back(q);
            }
        });
    s.neighbour.assign(s.pixel.size() * 4, -1);
    s.neighbourPix.assign(s.pixel.size() * 4, SIZE_MAX);
    s.count.assign(s.pixel.size(), 0);
    for (std::size_t k = 0; k < s.pixel.size(); ++k)
        neighbours(s.pixel[k], [&](int d, std::size_t q) {
            s.neighbourPix[k * 4 + std::size_t(d)] = q;
            s.neighbour[k * 4 + std::size_t(d)] = index[q];
            ++s.count[k];
        });
    return s;
}

// Conjugate gradients on the free values x (A symmetric positive definite, given by apply), from
// the x given; a fixed number of steps at most, so the result is the same on every run.
template <typename Apply>
void conjugateGradients(const Apply& apply, const std::vector<double>& b, std::vector<double>& x)
{
    const std::size_t n = b.size();
    std::vector<double> r(n), p(n), q(n);
    apply(x, q);
    double rr = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = b[i] - q[i];
        p[i] = r[i];
        rr += r[i] * r[i];
        bb += b[i] * b[i];
    }
    const double stop = std::max(1e-12 * bb, 1e-8 * double(n));
    for (int it = 0; it < kMaxIterations && rr > stop; ++it) {
        apply(p, q);
        double pq = 0;
        for (std::size_t i = 0; i < n; ++i)
            pq += p[i] * q[i];
        if (!(pq > 0))
            break;
        const double alpha = rr / pq;
        double next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            next += r[i] * r[i];
        }
        const double beta = next / rr;
        rr = next;
        for (std::size_t i = 0; i < n; ++i)
            p[i] = r[i] + beta * p[i];
    }
}

// The membrane (harmonic) fill of one channel's free values: -L x = (known neighbours' sum).
void membrane(const Stencil& s, const std::vector<float>& known, std::vector<double>& x)
{
    const int n = s.freeCount;
    std::vector<double> b(std::size_t(n), 0.0);
    for (int k = 0; k < n; ++k)
        for (int d = 0; d < 4; ++d) {
            const int j = s.neighbour[std::size_t(k) * 4 + d];
            if (j >= n)
                b[std::size_t(k)] += known[std::size_t(j)];
        }
    auto apply = [&](const std::vector<double>& v, std::vector<double>& out) {
        for (int k = 0; k < n; ++k) {
            double acc = s.count[std::size_t(k)] * v[std::size_t(k)];
            for (int d = 0; d < 4; ++d) {
                const int j = s.neighbour[std::size_t(k) * 4 + d];
                if (j >= 0 && j < n)
                    acc -= v[std::size_t(j)];
            }
            out[std::size_t(k)] = acc;
        }
    };
    conjugateGradients(apply, b, x);
}

// The thin-plate fill of one channel's free values: the least sum of squared Laplacians over the
// stencil, the Laplacian of a pixel taken over its neighbours inside the buffer. outside holds each
// stencil pixel's known neighbours' sum outside the stencil (the Laplacian's fixed part there).
void thinPlate(const Stencil& s, const std::vector<float>& known, const std::vector<double>& outside,
               std::vector<double>& x)
{
    const int n = s.freeCount;
    const std::size_t m = s.pixel.size();
    std::vector<double> lap(m);
    // The Laplacian over the stencil of the field that is v on the free pixels and, with
    // withKnown, the image on the others.
    auto laplacian = [&](const std::vector<double>& v, bool withKnown) {
        for (std::size_t k = 0; k < m; ++k) {
            auto value = [&](int j) { return j < n ? v[std::size_t(j)] : (withKnown ? double(known[std::size_t(j)]) : 0.0); };
            double acc = -s.count[k] * value(int(k));
            for (int d = 0; d < 4; ++d) {
                const int j = s.neighbour[k * 4 + d];
                if (j >= 0)
                    acc += value(j);
            }
            lap[k] = acc + (withKnown ? outside[k] : 0.0);
        }
    };
    // Free rows of L (L applied to lap): the Laplacian is symmetric over the buffer.
    auto rows = [&](std::vector<double>& out) {
        for (int k = 0; k < n; ++k) {
            double acc = -s.count[std::size_t(k)] * lap[std::size_t(k)];
            for (int d = 0; d < 4; ++d) {
                const int j = s.neighbour[std::size_t(k) * 4 + d];
                if (j >= 0)
                    acc += lap[std::size_t(j)];
            }
            out[std::size_t(k)] = acc;
        }
    };
    std::vector<double> b(std::size_t(n), 0.0);
    const std::vector<double> zero(std::size_t(n), 0.0);
    laplacian(zero, true);
    rows(b);
    for (double& v : b)
        v = -v;
    auto apply = [&](const std::vector<double>& v, std::vector<double>& out) {
        laplacian(v, false);
        rows(out);
    };
    conjugateGradients(apply, b, x);
}

// The mean of d over the rebuilt pixels of the 5 x 5 around each rebuilt pixel, Gaussian weights
// of deviation 1.
std::vector<float> localMean(int width, int height, const std::uint8_t* role, const std::vector<float>& d)
{
    float g[3];
    for (int k = 0; k < 3; ++k)
        g[k] = std::exp(-0.5f * float(k * k));
    std::vector<float> mean(d.size(), 0.f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * width + x;
            if (role[p] != 1)
                continue;
            float sum[3] = {0.f, 0.f, 0.f}, weight = 0.f;
            for (int v = std::max(0, y - 2); v <= std::min(height - 1, y + 2); ++v)
                for (int u = std::max(0, x - 2); u <= std::min(width - 1, x + 2); ++u) {
                    const std::size_t q = std::size_t(v) * width + u;
                    if (role[q] != 1)
                        continue;
                    const float w = g[std::abs(u - x)] * g[std::abs(v - y)];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * d[q * 3 + c];
                    weight += w;
                }
            for (int c = 0; c < 3; ++c)
                mean[p * 3 + c] = sum[c] / weight;
        }
    return mean;
}

} // namespace

void lineLevelRebuilt(int width, int height, std::uint8_t* image, const std::uint8_t* role, const float* trust)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t count = std::size_t(width) * height;
    bool rebuilt = false, held = false;
    for (std::size_t p = 0; p < count; ++p) {
        rebuilt = rebuilt || role[p] == 1;
        held = held || role[p] == 0;
    }
    if (!rebuilt || !held)
        return;
    const Stencil s = makeStencil(width, height, role);
    const int n = s.freeCount;
    const std::size_t m = s.pixel.size();
    std::vector<float> membraneValue(std::size_t(n) * 3), plateValue(std::size_t(n) * 3);
    std::vector<float> known(m, 0.f);
    std::vector<double> outside(m, 0.0);
    for (int c = 0; c < 3; ++c) {
        for (std::size_t k = std::size_t(n); k < m; ++k)
            known[k] = float(image[s.pixel[k] * 3 + c]);
        // Known neighbours of ring pixels that lie beyond the stencil.
        for (std::size_t k = std::size_t(n); k < m; ++k) {
            double acc = 0;
            for (int d = 0; d < 4; ++d)
                if (s.neighbour[k * 4 + d] < 0 && s.neighbourPix[k * 4 + d] != SIZE_MAX)
                    acc += image[s.neighbourPix[k * 4 + d] * 3 + c];
            outside[k] = acc;
        }
        std::vector<double> x(std::size_t(n), 0.0);
        membrane(s, known, x);
        for (int k = 0; k < n; ++k)
            membraneValue[std::size_t(k) * 3 + c] = float(x[std::size_t(k)]);
        thinPlate(s, known, outside, x);
        for (int k = 0; k < n; ++k)
            plateValue[std::size_t(k) * 3 + c] = float(x[std::size_t(k)]);
    }
    // The level, and the copies' difference to it, on the buffer.
    std::vector<float> level(count * 3, 0.f), detail(count * 3, 0.f);
    for (int k = 0; k < n; ++k) {
        const std::size_t p = s.pixel[std::size_t(k)];
        if (role[p] != 1)
            continue;
        const float* a = &plateValue[std::size_t(k) * 3];
        const float* h = &membraneValue[std::size_t(k) * 3];
        const float apart = std::max({std::fabs(a[0] - h[0]), std::fabs(a[1] - h[1]), std::fabs(a[2] - h[2])});
        const float plate = std::clamp(2.f - apart / kPlateTrust, 0.f, 1.f);
        for (int c = 0; c < 3; ++c) {
            level[p * 3 + c] = plate * a[c] + (1.f - plate) * h[c];
            detail[p * 3 + c] = float(image[p * 3 + c]) - level[p * 3 + c];
        }
    }
    const std::vector<float> mean = localMean(width, height, role, detail);
    for (std::size_t p = 0; p < count; ++p) {
        if (role[p] != 1)
            continue;
        for (int c = 0; c < 3; ++c) {
            const float v = level[p * 3 + c] + detail[p * 3 + c] - (1.f - trust[p]) * mean[p * 3 + c];
            image[p * 3 + c] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    }
}

} // namespace DataStorage
} // namespace Orvex
