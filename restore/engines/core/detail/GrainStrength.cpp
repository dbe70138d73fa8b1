#include "restore/engines/core/detail/GrainStrength.h"

#include "restore/engines/core/detail/GuideFilters.h"
#include "foundation/JobsPool.h"
#include "restore/solver/MembraneFill.h"

#include <cmath>

namespace Orvex {
namespace DataStorage {

// Integer sums over the windows (luminance rounded to whole levels), so that the result does not
// depend on the order of the additions. The contrast of a pixel is the least of the four
// quadrants of side R + 1 that meet at it, each over the pixels whose colour counts and only when
// they are at least half of it: an edge or a line beside the pixel, which the squared differences
// already see, lies in some quadrants only and leaves the grain of the others.
void GrainStrength::measure(const std::uint8_t* image, bool grey, const std::uint8_t* content, int R)
{
    const int w = m_w, h = m_h, side = R + 1;
    m_source.assign(std::size_t(w) * std::size_t(h), 0.0f);
    std::vector<std::int32_t> level;
    levels(image, grey, content, level);
    // Column sums over rows [y, y + R]; the quadrants' contrasts of the last side rows (-1: too
    // few pixels), a row each.
    std::vector<long long> s1(std::size_t(w), 0), s2(std::size_t(w), 0), n(std::size_t(w), 0);
    std::vector<float> quadrant(std::size_t(side) * std::size_t(w), -1.0f);
    const long long least = (long long)(side) * side / 2;
    const auto addRow = [&](int y, int sign) {
        const std::int32_t* row = level.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            if (row[x] >= 0) {
                s1[std::size_t(x)] += sign * row[x];
                s2[std::size_t(x)] += sign * row[x] * row[x];
                n[std::size_t(x)] += sign;
            }
    };
    for (int y = 0; y < std::min(h, R); ++y)
        addRow(y, 1);
    for (int y = 0; y < h; ++y) {
        if (y + R < h)
            addRow(y + R, 1);
        if (y > 0)
            addRow(y - 1, -1);
        // The quadrants [x, x + R] x [y, y + R].
        float* q = quadrant.data() + std::size_t(y % side) * std::size_t(w);
        long long a = 0, b = 0, c = 0;
        for (int x = 0; x < std::min(w, R); ++x) {
            a += s1[std::size_t(x)];
            b += s2[std::size_t(x)];
            c += n[std::size_t(x)];
        }
        for (int x = 0; x < w; ++x) {
            if (x + R < w) {
                a += s1[std::size_t(x + R)];
                b += s2[std::size_t(x + R)];
                c += n[std::size_t(x + R)];
            }
            if (x > 0) {
                a -= s1[std::size_t(x - 1)];
                b -= s2[std::size_t(x - 1)];
                c -= n[std::size_t(x - 1)];
            }
            q[x] = -1.0f;
            if (c >= least) {
                const double mean = double(a) / double(c);
                q[x] = float(std::sqrt(std::max(0.0, double(b) / double(c) - mean * mean)));
            }
        }
        // Pixel row y has its four quadrants now: those of rows y - R (above) and y (below).
        const float* above = y >= R ? quadrant.data() + std::size_t((y - R) % side) * std::size_t(w) : nullptr;
        float* out = m_source.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            float best = -1.0f;
            const auto take = [&best](float v) {
                if (v >= 0.0f && (best < 0.0f || v < best))
                    best = v;
            };
            take(q[x]);
            if (x >= R)
                take(q[x - R]);
            if (above) {
                take(above[x]);
                if (x >= R)
                    take(above[x - R]);
            }
            out[x] = best;
        }
    }
}

// The levels whose deviation is measured (-1: none): the luminance rounded to whole levels, or
// for the fine kind its Laplacian (offset to stay positive), where the pixel and its four
// neighbours count.
void GrainStrength::levels(const std::uint8_t* image, bool grey, const std::uint8_t* content,
                           std::vector<std::int32_t>& out) const
{
    const int w = m_w, h = m_h;
    out.assign(std::size_t(w) * std::size_t(h), -1);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (content[i])
            out[i] = std::int32_t(std::lround(rgb8Luminance(image + i * 3, grey)));
    if (m_kind != Kind::Fine)
        return;
    std::vector<std::int32_t> lum(std::size_t(w) * std::size_t(h), -1);
    lum.swap(out);
    constexpr std::int32_t kOffset = 4 * 255;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const std::int32_t c = lum[i], l = lum[i - 1], r = lum[i + 1], u = lum[i - w], d = lum[i + w];
            if (c >= 0 && l >= 0 && r >= 0 && u >= 0 && d >= 0)
                out[i] = 4 * c - l - r - u - d + kOffset;
        }
}

// Pixels of far more contrast than the box's typical one hold an edge or an object rather than
// the ground's grain: the squared differences see those, and spread into the hole they would ask
// for their contrast where the ground goes on. Negative when no pixel around the hole has one.
float GrainStrength::outlierLimit(const std::vector<std::uint8_t>& solved) const
{
    std::vector<float> known;
    for (int y = 0; y < m_term.h; ++y)
        for (int x = 0; x < m_term.w; ++x) {
            const float v = boxSource(x, y);
            if (!solved[std::size_t(y) * std::size_t(m_term.w) + std::size_t(x)] && v >= 0.0f)
                known.push_back(v);
        }
    if (known.empty())
        return -1.0f;
    std::nth_element(known.begin(), known.begin() + std::ptrdiff_t(known.size() / 2), known.end());
    const float typical = known[known.size() / 2];
    // A grain that rings the hole all round is the ground the hole lies in, though smooth ground
    // fills the box's corners; a band or an edge across the hole is sharp on a few sides only.
    const float round = allRoundRim(solved);
    return kOutlier * (round > kAllRound * typical ? round : typical);
}

// The contrast the rim carries on nearly every side of the hole: the rim's pixels (known, beside
// a solved one) fall into sectors by their direction from the box's centre, and the lowest
// quarter of the sectors' medians stands for all. Negative when too few sides have a rim.
float GrainStrength::allRoundRim(const std::vector<std::uint8_t>& solved) const
{
    const int bw = m_term.w, bh = m_term.h;
    std::vector<std::vector<float>> sectors(static_cast<std::size_t>(kSectors));
    const float cx = 0.5f * float(bw), cy = 0.5f * float(bh);
    const auto isSolved = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < bw && y < bh && solved[std::size_t(y) * std::size_t(bw) + std::size_t(x)];
    };
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const float v = boxSource(x, y);
            if (solved[std::size_t(y) * std::size_t(bw) + std::size_t(x)] || v < 0.0f)
                continue;
            if (!isSolved(x - 1, y) && !isSolved(x + 1, y) && !isSolved(x, y - 1) && !isSolved(x, y + 1))
                continue;
            const double turn = std::atan2(double(float(y) + 0.5f - cy), double(float(x) + 0.5f - cx));
            const int s = int(std::floor((turn / (2.0 * M_PI) + 0.5) * kSectors));
            sectors[std::size_t(std::clamp(s, 0, kSectors - 1))].push_back(v);
        }
    std::vector<float> medians;
    for (std::vector<float>& one : sectors)
        if (one.size() >= std::size_t(kSectorLeast)) {
            std::nth_element(one.begin(), one.begin() + std::ptrdiff_t(one.size() / 2), one.end());
            medians.push_back(one[one.size() / 2]);
        }
    if (medians.size() * 4 < std::size_t(kSectors) * 3)
        return -1.0f;
    std::sort(medians.begin(), medians.end());
    return medians[medians.size() / 4];
}

void GrainStrength::expect(const std::vector<std::uint8_t>& solved)
{
    const int bw = m_term.w, bh = m_term.h;
    m_expected.assign(std::size_t(bw) * std::size_t(bh), 0.0f);
    const float limit = bw > 0 && bh > 0 ? outlierLimit(solved) : -1.0f;
    // Without a pixel around the hole there is nothing to expect: the term stays off (0 weight).
    if (limit < 0.0f) {
        m_term.weight = 0.0f;
        return;
    }
    MembraneValues values(bw, bh);
    MembraneMask mask(bw, bh);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(bw) + std::size_t(x);
            const float v = boxSource(x, y);
            const bool unknown = solved[i] || v < 0.0f || v > limit;
            values.data()[i] = unknown ? 0.0f : v;
            mask.data()[i] = unknown ? 1 : 0;
        }
    if (bw >= 2 && bh >= 2)
        membraneFill(values, mask);
    if (m_kind == Kind::Fine)
        keepFinerAcross(values.data(), solved);
    std::copy(values.data(), values.data() + m_expected.size(), m_expected.begin());
}

namespace {
constexpr int kRimReach = 3;          // a rim's grain is read within this many patch radii
constexpr float kRimQuantile = 0.25f; // a low quantile: drops, petals and edges on a rim are few
} // namespace

// The fill of the whole rim mixes all of it: across a band in focus it asks for the soft
// ground's grain of either side. The fine term holds only at solved pixels whose row or column
// meets finer rims on both sides (their grain asked for there); elsewhere it is off (-1).
void GrainStrength::keepFinerAcross(float* values, const std::vector<std::uint8_t>& solved) const
{
    const std::vector<float> across = acrossRims(solved);
    for (std::size_t i = 0; i < across.size(); ++i)
        values[i] = solved[i] && across[i] > kFinerAcross * values[i] ? across[i] : -1.0f;
}

// The grain of the ground about a known pixel beside the hole (box coordinates): a low quantile
// of the grain of the known pixels near it, so that an object or an edge on the rim does not
// count as the ground's. Negative: none there.
float GrainStrength::rimContrast(int x, int y, const std::vector<std::uint8_t>& solved) const
{
    const int bw = m_term.w, bh = m_term.h, a = std::max(8, kRimReach * m_R);
    std::vector<float> near;
    for (int v = std::max(0, y - a); v <= std::min(bh - 1, y + a); v += 2)
        for (int u = std::max(0, x - a); u <= std::min(bw - 1, x + a); u += 2) {
            const float c = boxSource(u, v);
            if (!solved[std::size_t(v) * std::size_t(bw) + std::size_t(u)] && c >= 0.0f)
                near.push_back(c);
        }
    if (near.empty())
        return -1.0f;
    const auto k = near.begin() + std::ptrdiff_t(float(near.size() - 1) * kRimQuantile);
    std::nth_element(near.begin(), k, near.end());
    return *k;
}

// For each solved pixel of the box, the lesser of the grains of the two rims its row meets, or
// its column, whichever is more (negative: no line meets a rim on both sides). A grain on the
// rim on both sides goes on between them; an object on one rim does not.
std::vector<float> GrainStrength::acrossRims(const std::vector<std::uint8_t>& solved) const
{
    const int bw = m_term.w, bh = m_term.h;
    std::vector<float> rim(solved.size(), -1.0f), across(solved.size(), -1.0f);
    std::vector<std::uint8_t> end(solved.size(), 0);
    const auto known = [&](std::size_t i) {
        return !(solved[i] || boxSource(int(i % std::size_t(bw)), int(i / std::size_t(bw))) < 0.0f);
    };
    // One line of n pixels, the k-th at index first + k * step: each solved run between two
    // known pixels, given the two (first + last * step and i).
    const auto eachRun = [&](std::size_t first, std::size_t step, int n, auto&& run) {
        long long last = -1;
        for (int k = 0; k < n; ++k) {
            const std::size_t i = first + std::size_t(k) * step;
            if (!known(i))
                continue;
            if (last >= 0 && last + 1 < k)
                run(first + std::size_t(last) * step, i, last, k);
            last = k;
        }
    };
    // Rows, then columns, on the job pool: each line writes only its own pixels.
    const auto rowsThenColumns = [&](auto&& line) {
        JobsPool::parallelFor(0, unsigned(bh), [&](unsigned from, unsigned to) {
            for (unsigned y = from; y < to; ++y)
                line(std::size_t(y) * std::size_t(bw), std::size_t(1), bw);
        });
        JobsPool::parallelFor(0, unsigned(bw), [&](unsigned from, unsigned to) {
            for (unsigned x = from; x < to; ++x)
                line(std::size_t(x), std::size_t(bw), bh);
        });
    };
    // The rims' grains take most of the time: those at the runs' ends, each worked out once.
    rowsThenColumns([&](std::size_t first, std::size_t step, int n) {
        eachRun(first, step, n, [&](std::size_t a, std::size_t b, long long, int) { end[a] = end[b] = 1; });
    });
    JobsPool::parallelFor(0, unsigned(bh), [&](unsigned from, unsigned to) {
        for (std::size_t i = std::size_t(from) * bw; i < std::size_t(to) * bw; ++i)
            if (end[i])
                rim[i] = rimContrast(int(i % std::size_t(bw)), int(i / std::size_t(bw)), solved);
    });
    rowsThenColumns([&](std::size_t first, std::size_t step, int n) {
        eachRun(first, step, n, [&](std::size_t a, std::size_t b, long long last, int k) {
            const float both = std::min(rim[a], rim[b]);
            for (long long j = last + 1; j < k; ++j) {
                float& o = across[first + std::size_t(j) * step];
                o = std::max(o, both);
            }
        });
    });
    return across;
}

// The term holds ln(contrast + kFloor), so that a rating subtracts where it would divide and
// take a logarithm.
void GrainStrength::toLogarithms()
{
    for (float& v : m_source)
        v = v < 0.0f ? -1.0f : std::log(v + GrainTerm::kFloor);
    // The fine term is off where its expectation is negative.
    const bool off = m_kind == Kind::Fine;
    for (float& v : m_expected)
        v = off && v < 0.0f ? -1.0f : std::log(std::max(0.0f, v) + GrainTerm::kFloor);
}

float GrainStrength::contrast(int x, int y) const
{
    const float v = m_source[std::size_t(y) * std::size_t(m_w) + std::size_t(x)];
    return v < 0.0f ? -1.0f : std::exp(v) - GrainTerm::kFloor;
}

float GrainStrength::expected(int x, int y) const
{
    return std::exp(m_expected[std::size_t(y - m_term.y0) * std::size_t(m_term.w) + std::size_t(x - m_term.x0)]) -
           GrainTerm::kFloor;
}

} // namespace DataStorage
} // namespace Orvex
