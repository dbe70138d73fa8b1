#include "restore/engines/core/detail/GuideFilters.h"

#include "foundation/JobsPool.h"
#include "restore/shared/ClaimedPieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// Work below this many lines or pixels a job is not worth handing to another thread.
constexpr unsigned kLinesPerJob = 64;
constexpr std::size_t kMinJobPixels = 65536;

struct RecursiveCoefficients
{
    float B, c1, c2, c3; // B and b1 / b0, b2 / b0, b3 / b0
};

RecursiveCoefficients recursiveCoefficients(float sigma)
{
    float q;
    if (sigma >= 2.5f)
        q = 0.98711f * sigma - 0.96330f;
    else if (sigma >= 0.5f)
        q = 3.97156f - 4.14554f * std::sqrt(1.0f - 0.26891f * sigma);
    else
        q = 0.229541f * sigma;
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -(1.4281f * q2 + 1.26661f * q3);
    const float b3 = 0.422205f * q3;
    return {1.0f - (b1 + b2 + b3) / b0, b1 / b0, b2 / b0, b3 / b0};
}

// One causal pass over n samples step apart (forward), then one anti-causal pass on its result.
void recursiveLine(const RecursiveCoefficients& k, const float* in, float* out, int n, std::ptrdiff_t step,
                   float* line)
{
    // Forward into line[].
    for (int i = 0; i < n; ++i) {
        const float x = in[i * step];
        float y;
        if (i == 0)
            y = x;
        else if (i == 1)
            y = k.B * x + (k.c1 + k.c2 + k.c3) * in[0];
        else if (i == 2)
            y = k.B * x + k.c1 * line[1] + (k.c2 + k.c3) * line[0];
        else
            y = k.B * x + (k.c1 * line[i - 1] + k.c2 * line[i - 2] + k.c3 * line[i - 3]);
        line[i] = y;
    }
    // Backward on the forward result, started the same way from its end.
    for (int j = 0; j < n; ++j) {
        const int i = n - 1 - j;
        const float x = line[i];
        float y;
        if (j == 0)
            y = x;
        else if (j == 1)
            y = k.B * x + (k.c1 + k.c2 + k.c3) * line[n - 1];
        else if (j == 2)
            y = k.B * x + k.c1 * out[(i + 1) * step] + (k.c2 + k.c3) * out[(i + 2) * step];
        else
            y = k.B * x + (k.c1 * out[(i + 1) * step] + k.c2 * out[(i + 2) * step] + k.c3 * out[(i + 3) * step]);
        out[i * step] = y;
    }
}

// recursiveLine over kLanes lines side by side, sample i of lane l at in[i * step + l] (line:
// n * kLanes floats). Lane by lane the same operations in the same order, so every line comes
// out bit for bit as recursiveLine gives it; the lanes share the latency of the recursion.
constexpr int kLanes = 16;

void recursiveLanes(const RecursiveCoefficients& k, const float* in, float* out, int n, std::ptrdiff_t step,
                    float* line)
{
    const std::ptrdiff_t L = kLanes;
    for (int i = 0; i < n; ++i) {
        const float* x = in + i * step;
        float* y = line + i * L;
        if (i == 0)
            for (int l = 0; l < kLanes; ++l)
                y[l] = x[l];
        else if (i == 1)
            for (int l = 0; l < kLanes; ++l)
                y[l] = k.B * x[l] + (k.c1 + k.c2 + k.c3) * in[l];
        else if (i == 2)
            for (int l = 0; l < kLanes; ++l)
                y[l] = k.B * x[l] + k.c1 * y[l - L] + (k.c2 + k.c3) * y[l - 2 * L];
        else
            for (int l = 0; l < kLanes; ++l)
                y[l] = k.B * x[l] + (k.c1 * y[l - L] + k.c2 * y[l - 2 * L] + k.c3 * y[l - 3 * L]);
    }
    for (int j = 0; j < n; ++j) {
        const int i = n - 1 - j;
        const float* x = line + i * L;
        float* y = out + i * step;
        if (j == 0)
            for (int l = 0; l < kLanes; ++l)
                y[l] = x[l];
        else if (j == 1)
            for (int l = 0; l < kLanes; ++l)
                y[l] = k.B * x[l] + (k.c1 + k.c2 + k.c3) * line[(n - 1) * L + l];
        else if (j == 2)
            for (int l = 0; l < kLanes; ++l)
                y[l] = k.B * x[l] + k.c1 * y[step + l] + (k.c2 + k.c3) * y[2 * step + l];
        else
            for (int l = 0; l < kLanes; ++l)
                y[l] = k.B * x[l] + (k.c1 * y[step + l] + k.c2 * y[2 * step + l] + k.c3 * y[3 * step + l]);
    }
}

// The smoothed derivative along one line through the sample at v[4], from v[4 + lo] .. v[4 + hi]
// (lo in [-4, 0], hi in [0, 4]), every tap clamped to that range: the sums run in the order of
// gradientEnergy's, so an unclamped line gives exactly its value.
inline float lineDerivative(const float* v, int lo, int hi, const float* g, const float* d)
{
    auto c = [lo, hi](int o) { return std::clamp(o, lo, hi); };
    auto smooth = [&](int j) {
        float t = g[0] * v[4 + j];
        t += g[1] * (v[4 + c(j - 1)] + v[4 + c(j + 1)]);
        t += g[2] * (v[4 + c(j - 2)] + v[4 + c(j + 2)]);
        return t;
    };
    float r = 0.0f;
    r += d[1] * (smooth(c(-1)) - smooth(c(1)));
    r += d[2] * (smooth(c(-2)) - smooth(c(2)));
    return r;
}

} // namespace

void recursiveGaussian(float sigma, float* image, float* scratch, int w, int h)
{
    if (!(sigma > 0.0f) || w < 1 || h < 1)
        return;
    const RecursiveCoefficients k = recursiveCoefficients(sigma);
    std::vector<float> line(std::size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y)
        recursiveLine(k, image + std::size_t(y) * w, scratch + std::size_t(y) * w, w, 1, line.data());
    for (int x = 0; x < w; ++x)
        recursiveLine(k, scratch + x, image + x, h, w, line.data());
}

void recursiveGaussianPooled(float sigma, float* image, float* scratch, int w, int h)
{
    if (!(sigma > 0.0f) || w < 1 || h < 1)
        return;
    const RecursiveCoefficients k = recursiveCoefficients(sigma);
    // Rows kLanes at a time, gathered side by side; a short last group line by line.
    const unsigned rowGroups = unsigned((h + kLanes - 1) / kLanes);
    const unsigned groupsPerJob = unsigned(std::max<std::size_t>(1, kMinJobPixels / (std::size_t(w) * kLanes)));
    forClaimedPieces(0, rowGroups, groupsPerJob, [&](unsigned from, unsigned to) {
        std::vector<float> line(std::size_t(w) * kLanes), lanes(std::size_t(w) * kLanes);
        for (unsigned g = from; g < to; ++g) {
            const int y0 = int(g) * kLanes;
            if (y0 + kLanes > h) {
                for (int y = y0; y < h; ++y)
                    recursiveLine(k, image + std::size_t(y) * w, scratch + std::size_t(y) * w, w, 1, line.data());
                continue;
            }
            for (int l = 0; l < kLanes; ++l)
                for (int x = 0; x < w; ++x)
                    lanes[std::size_t(x) * kLanes + l] = image[std::size_t(y0 + l) * w + x];
            recursiveLanes(k, lanes.data(), lanes.data(), w, kLanes, line.data());
            for (int l = 0; l < kLanes; ++l)
                for (int x = 0; x < w; ++x)
                    scratch[std::size_t(y0 + l) * w + x] = lanes[std::size_t(x) * kLanes + l];
        }
    });
    // Columns kLanes at a time lie side by side already.
    const unsigned columnGroups = unsigned((w + kLanes - 1) / kLanes);
    const unsigned columnsPerJob = unsigned(std::max<std::size_t>(1, kMinJobPixels / (std::size_t(h) * kLanes)));
    forClaimedPieces(0, columnGroups, columnsPerJob, [&](unsigned from, unsigned to) {
        std::vector<float> line(std::size_t(h) * kLanes);
        for (unsigned g = from; g < to; ++g) {
            const int x0 = int(g) * kLanes;
            if (x0 + kLanes > w) {
                for (int x = x0; x < w; ++x)
                    recursiveLine(k, scratch + x, image + x, h, w, line.data());
                continue;
            }
            recursiveLanes(k, scratch + x0, image + x0, h, w, line.data());
        }
    });
}

void recursiveGaussianOfMask(float sigma, const std::uint8_t* mask, std::uint8_t zeroValue, int w, int h, int x0,
                             int x1, int y0, int y1, float* out, std::ptrdiff_t outStride)
{
    recursiveGaussianOfMaskPart(sigma, mask, w, zeroValue, w, h, 0, 0, w, h, x0, x1, y0, y1, out, outStride);
}

void recursiveGaussianOfMaskPart(float sigma, const std::uint8_t* mask, std::ptrdiff_t maskStride,
                                 std::uint8_t zeroValue, int w, int h, int mx0, int my0, int mw, int mh, int x0,
                                 int x1, int y0, int y1, float* out, std::ptrdiff_t outStride)
{
    // Only the part of the mask inside the image counts.
    {
        const int cx0 = std::max(mx0, 0), cy0 = std::max(my0, 0);
        const int cx1 = std::min(mx0 + mw, w), cy1 = std::min(my0 + mh, h);
        if (cx1 > cx0 && cy1 > cy0)
            mask += std::ptrdiff_t(cy0 - my0) * maskStride + (cx0 - mx0);
        mx0 = cx0;
        my0 = cy0;
        mw = std::max(0, cx1 - cx0);
        mh = std::max(0, cy1 - cy0);
    }
    auto at = [&](int x, int y) -> bool {
        // True where the mask holds zeroValue.
        return x >= mx0 && x < mx0 + mw && y >= my0 && y < my0 + mh &&
               mask[std::ptrdiff_t(y - my0) * maskStride + (x - mx0)] == zeroValue;
    };
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    if (w < 1 || h < 1 || x0 > x1 || y0 > y1)
        return;
    const int bw = x1 - x0 + 1;
    if (!(sigma > 0.0f)) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                out[(y - y0) * outStride + (x - x0)] = at(x, y) ? 0.0f : 1.0f;
        return;
    }
    const RecursiveCoefficients k = recursiveCoefficients(sigma);
    // The row pass of a row without zeroValue: computed once, shared by all such rows.
    std::vector<float> constantRow(static_cast<std::size_t>(w));
    {
        std::vector<float> line(std::size_t(std::max(w, h))), input(static_cast<std::size_t>(w), 1.0f);
        recursiveLine(k, input.data(), constantRow.data(), w, 1, line.data());
    }
    // Row-pass results of the box's columns, column-major so the column pass reads them in order.
    // Every line is filtered on its own, so bands of lines go to the job pool as they come.
    std::vector<float> columns(std::size_t(bw) * h);
    JobsPool::parallelFor(
        0, unsigned(h),
        [&](unsigned from, unsigned to) {
            std::vector<float> line(std::size_t(std::max(w, h)));
            std::vector<float> input(static_cast<std::size_t>(w)), rowOut(static_cast<std::size_t>(w));
            for (int y = int(from); y < int(to); ++y) {
                const float* r = constantRow.data();
                const bool inMask = y >= my0 && y < my0 + mh && mw > 0;
                const std::uint8_t* row = inMask ? mask + std::ptrdiff_t(y - my0) * maskStride : nullptr;
                if (inMask && std::memchr(row, zeroValue, std::size_t(mw))) {
                    std::fill(input.begin(), input.end(), 1.0f);
                    for (int x = 0; x < mw; ++x)
                        input[std::size_t(mx0 + x)] = row[x] == zeroValue ? 0.0f : 1.0f;
                    recursiveLine(k, input.data(), rowOut.data(), w, 1, line.data());
                    r = rowOut.data();
                }
                for (int i = 0; i < bw; ++i)
                    columns[std::size_t(i) * h + y] = r[x0 + i];
            }
        },
        kLinesPerJob);
    JobsPool::parallelFor(
        0, unsigned(bw),
        [&](unsigned from, unsigned to) {
            std::vector<float> line(std::size_t(std::max(w, h))), column(static_cast<std::size_t>(h));
            for (int i = int(from); i < int(to); ++i) {
                recursiveLine(k, columns.data() + std::size_t(i) * h, column.data(), h, 1, line.data());
                for (int y = y0; y <= y1; ++y)
                    out[(y - y0) * outStride + i] = column[std::size_t(y)];
            }
        },
        kLinesPerJob);
}

void gradientEnergy(const float* image, float* energy, int w, int h)
{
    if (w < 1 || h < 1)
        return;
    float g[3], d[3];
    for (int i = 0; i < 3; ++i) {
        g[i] = float(std::exp(-double(i * i) / 0.72));
        d[i] = float(-i * double(g[i]) / 0.36);
    }
    auto cx = [w](int x) { return std::clamp(x, 0, w - 1); };
    auto cy = [h](int y) { return std::clamp(y, 0, h - 1); };
    // The column-smoothed rows y - 2 .. y + 2 in a ring, and the row-smoothed row y: every sum
    // keeps the order of the plain definition, interior samples just skip the clamping.
    const std::size_t ws = std::size_t(w);
    std::unique_ptr<float[]> buffer(new float[ws * 6]);
    float* const sxr = buffer.get() + ws * 5;
    auto syRow = [&](int y) { return buffer.get() + ws * std::size_t(y % 5); };
    auto smoothColumns = [&](int y) {
        const float* row = image + std::size_t(y) * w;
        const float* up1 = image + std::size_t(cy(y - 1)) * w;
        const float* up2 = image + std::size_t(cy(y - 2)) * w;
        const float* dn1 = image + std::size_t(cy(y + 1)) * w;
        const float* dn2 = image + std::size_t(cy(y + 2)) * w;
        float* out = syRow(y);
        for (int x = 0; x < w; ++x) {
            float t = g[0] * row[x];
            t += g[1] * (up1[x] + dn1[x]);
            t += g[2] * (up2[x] + dn2[x]);
            out[x] = t;
        }
    };
    const int xIn0 = std::min(2, w), xIn1 = std::max(xIn0, w - 2);
    int ready = -1; // the last row in the ring
    for (int y = 0; y < h; ++y) {
        while (ready < std::min(h - 1, y + 2))
            smoothColumns(++ready);
        const float* row = image + std::size_t(y) * w;
        auto edge = [&](int x) {
            float s = g[0] * row[x];
            s += g[1] * (row[cx(x - 1)] + row[cx(x + 1)]);
            s += g[2] * (row[cx(x - 2)] + row[cx(x + 2)]);
            sxr[x] = s;
        };
        for (int x = 0; x < xIn0; ++x)
            edge(x);
        for (int x = xIn0; x < xIn1; ++x) {
            float s = g[0] * row[x];
            s += g[1] * (row[x - 1] + row[x + 1]);
            s += g[2] * (row[x - 2] + row[x + 2]);
            sxr[x] = s;
        }
        for (int x = xIn1; x < w; ++x)
            edge(x);
        const float* up1 = syRow(cy(y - 1));
        const float* up2 = syRow(cy(y - 2));
        const float* dn1 = syRow(cy(y + 1));
        const float* dn2 = syRow(cy(y + 2));
        float* er = energy + std::size_t(y) * w;
        auto at = [&](int x, int xm1, int xp1, int xm2, int xp2) {
            float gx = 0.0f, gy = 0.0f;
            gx += d[1] * (sxr[xm1] - sxr[xp1]);
            gy += d[1] * (up1[x] - dn1[x]);
            gx += d[2] * (sxr[xm2] - sxr[xp2]);
            gy += d[2] * (up2[x] - dn2[x]);
            er[x] = gx * gx + gy * gy;
        };
        for (int x = 0; x < xIn0; ++x)
            at(x, cx(x - 1), cx(x + 1), cx(x - 2), cx(x + 2));
        for (int x = xIn0; x < xIn1; ++x)
            at(x, x - 1, x + 1, x - 2, x + 2);
        for (int x = xIn1; x < w; ++x)
            at(x, cx(x - 1), cx(x + 1), cx(x - 2), cx(x + 2));
    }
}

void gradientEnergyOfKnown(const float* image, const std::uint8_t* known, float* energy, int w, int h)
{
    gradientEnergy(image, energy, w, h);
    if (!known || w < 1 || h < 1)
        return;
    float g[3], d[3];
    for (int i = 0; i < 3; ++i) {
        g[i] = float(std::exp(-double(i * i) / 0.72));
        d[i] = float(-i * double(g[i]) / 0.36);
    }
    constexpr int kReach = 4; // the taps of the derivative of the smoothed line
    std::vector<std::uint8_t> rowHole(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rowHole[std::size_t(y)] = std::memchr(known + std::size_t(y) * w, 0, std::size_t(w)) ? 1 : 0;
    int lastHole = -kReach - 1; // the last row with an unknown pixel at or above y + kReach
    for (int y = 0; y < h; ++y) {
        for (int v = std::max(lastHole + 1, y); v <= std::min(h - 1, y + kReach); ++v)
            if (rowHole[std::size_t(v)])
                lastHole = v;
        if (lastHole < y - kReach)
            continue;
        const std::size_t row = std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const std::size_t p = row + x;
            if (!known[p]) {
                energy[p] = 0.0f;
                continue;
            }
            // How far the pixel's runs of known pixels reach, and whether a hole (not the image's
            // edge) stops one of them short.
            bool blocked = false;
            auto reach = [&](int limit, std::ptrdiff_t step) {
                int n = 0;
                while (n < kReach && n < limit) {
                    if (!known[std::ptrdiff_t(p) + (n + 1) * step]) {
                        blocked = true;
                        break;
                    }
                    ++n;
                }
                return n;
            };
            const int left = reach(x, -1), right = reach(w - 1 - x, 1);
            const int up = reach(y, -std::ptrdiff_t(w)), down = reach(h - 1 - y, std::ptrdiff_t(w));
            if (!blocked)
                continue;
            float hv[9], vv[9];
            for (int o = -left; o <= right; ++o)
                hv[4 + o] = image[std::ptrdiff_t(p) + o];
            for (int o = -up; o <= down; ++o)
                vv[4 + o] = image[std::ptrdiff_t(p) + o * std::ptrdiff_t(w)];
            const float gx = lineDerivative(hv, -left, right, g, d);
            const float gy = lineDerivative(vv, -up, down, g, d);
            energy[p] = gx * gx + gy * gy;
        }
    }
}

void gradientEnergyOfKnownRgb8(const std::uint8_t* rgb, bool grey, const std::uint8_t* known, float* energy, int w,
                               int h)
{
    gradientEnergyOfKnownRgb8Part(rgb, grey, known, w, h, 0, 0, w, h, energy);
}

void gradientEnergyOfKnownRgb8Part(const std::uint8_t* rgb, bool grey, const std::uint8_t* known, int w, int h,
                                   int ex, int ey, int ew, int eh, float* energy)
{
    if (w < 1 || h < 1 || ew < 1 || eh < 1 || ex < 0 || ey < 0 || ex + ew > w || ey + eh > h)
        return;
    // A pixel's energy reads 4 pixels along its row and its column; each band of rows gets them
    // on all sides, so its own pixels come out exactly as from the whole image.
    constexpr int kBand = 32, kReach = 4;
    const int c0 = std::max(0, ex - kReach), c1 = std::min(w, ex + ew + kReach), bw = c1 - c0;
    const std::size_t bws = std::size_t(bw);
    const std::size_t cells = bws * std::size_t(std::min(h, kBand + 2 * kReach));
    // Bands are independent: they go to the job pool, each with buffers of its own.
    const unsigned bands = unsigned((eh + kBand - 1) / kBand);
    JobsPool::parallelFor(
        0, bands,
        [&](unsigned from, unsigned to) {
            std::vector<float> luminance(cells), part(cells);
            std::vector<std::uint8_t> knownBand(known ? cells : 0);
            for (unsigned band = from; band < to; ++band) {
                const int s0 = ey + int(band) * kBand;
                const int s1 = std::min(ey + eh, s0 + kBand);
                const int r0 = std::max(0, s0 - kReach), r1 = std::min(h, s1 + kReach);
                for (int y = r0; y < r1; ++y) {
                    const std::uint8_t* p = rgb + (std::size_t(y) * std::size_t(w) + std::size_t(c0)) * 3;
                    float* l = luminance.data() + std::size_t(y - r0) * bws;
                    for (int x = 0; x < bw; ++x)
                        l[x] = rgb8Luminance(p + std::size_t(x) * 3, grey);
                    if (known)
                        std::memcpy(knownBand.data() + std::size_t(y - r0) * bws,
                                    known + std::size_t(y) * std::size_t(w) + std::size_t(c0), bws);
                }
                gradientEnergyOfKnown(luminance.data(), known ? knownBand.data() : nullptr, part.data(), bw, r1 - r0);
                for (int y = s0; y < s1; ++y)
                    std::memcpy(energy + std::size_t(y - ey) * std::size_t(ew),
                                part.data() + std::size_t(y - r0) * bws + std::size_t(ex - c0),
                                std::size_t(ew) * sizeof(float));
            }
        },
        std::max(1u, unsigned(kMinJobPixels / std::max<std::size_t>(1, cells))));
}

float gradientEnergyOfKnownAt(const std::uint8_t* rgb, bool grey, const std::uint8_t* known, int w, int h, int x,
                              int y)
{
    const std::size_t p = std::size_t(y) * std::size_t(w) + std::size_t(x);
    if (known && !known[p])
        return 0.0f;
    float g[3], d[3];
    for (int i = 0; i < 3; ++i) {
        g[i] = float(std::exp(-double(i * i) / 0.72));
        d[i] = float(-i * double(g[i]) / 0.36);
    }
    constexpr int kReach = 4;
    // The runs of known pixels (clamped to the image) that the taps may use, as the whole-image
    // filter clamps them.
    auto reach = [&](int limit, std::ptrdiff_t step) {
        int n = 0;
        while (n < kReach && n < limit) {
            if (known && !known[std::ptrdiff_t(p) + (n + 1) * step])
                break;
            ++n;
        }
        return n;
    };
    const int left = reach(x, -1), right = reach(w - 1 - x, 1);
    const int up = reach(y, -std::ptrdiff_t(w)), down = reach(h - 1 - y, std::ptrdiff_t(w));
    float hv[9], vv[9];
    for (int o = -left; o <= right; ++o)
        hv[4 + o] = rgb8Luminance(rgb + (std::ptrdiff_t(p) + o) * 3, grey);
    for (int o = -up; o <= down; ++o)
        vv[4 + o] = rgb8Luminance(rgb + (std::ptrdiff_t(p) + o * std::ptrdiff_t(w)) * 3, grey);
    const float gx = lineDerivative(hv, -left, right, g, d);
    const float gy = lineDerivative(vv, -up, down, g, d);
    return gx * gx + gy * gy;
}

} // namespace DataStorage
} // namespace Orvex
