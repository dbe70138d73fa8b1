/*
 * Smooths a float image with a recursive Gaussian, whose cost per pixel does not grow with sigma,
 * and turns an image into a map of squared gradients. The smoothing takes rows from image into
 * scratch and columns back into image, with one set of coefficients for both. The two filters
 * share no state, and both expect tightly packed rows of w floats.
 */
#include "restore/GuideFilters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

struct RecursiveCoefficients
{
    float B, c1, c2, c3; // B and b1 / b0, b2 / b0, b3 / b0
};

RecursiveCoefficients recursiveCoefficients(float sigma)
{
    // q takes the place of sigma in the polynomials below. The two lower branches meet at sigma
    // 0.5, where both give about 0.1148, and below 2.5 the root's argument stays above 0.32.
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
    // B is one minus the three feedback weights, so the four sum to 1 and a constant line comes
    // out unchanged, up to rounding.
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
        // The first samples lack some of their three predecessors; in[0] stands for those, as if
        // the line had held that value before its start.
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
        // out is first written after the forward pass has read the whole line, so in and out may
        // be the same line.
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

} // namespace

void recursiveGaussian(float sigma, float* image, float* scratch, int w, int h)
{
    // The negated test also catches a NaN sigma; image then stays as it was.
    if (!(sigma > 0.0f) || w < 1 || h < 1)
        return;
    const RecursiveCoefficients k = recursiveCoefficients(sigma);
    std::vector<float> line(std::size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y)
        recursiveLine(k, image + std::size_t(y) * w, scratch + std::size_t(y) * w, w, 1, line.data());
    for (int x = 0; x < w; ++x)
        recursiveLine(k, scratch + x, image + x, h, w, line.data());
}

void gradientEnergy(const float* image, float* energy, int w, int h)
{
    // Also keeps std::clamp valid below, whose upper bound must not be less than 0.
    if (w < 1 || h < 1)
        return;
    float g[3], d[3];
    for (int i = 0; i < 3; ++i) {
        g[i] = float(std::exp(-double(i * i) / 0.72));
        // Negative for i > 0 (d[1] is about -0.69), which pairs with left minus right below:
        // brightness rising to the right gives a positive gx.
        d[i] = float(-i * double(g[i]) / 0.36);
    }
    const std::size_t n = std::size_t(w) * h;
    std::vector<float> sx(n), sy(n);
    auto cx = [w](int x) { return std::clamp(x, 0, w - 1); };
    auto cy = [h](int y) { return std::clamp(y, 0, h - 1); };
    for (int y = 0; y < h; ++y) {
        const float* row = image + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            float s = g[0] * row[x];
            float t = g[0] * row[x];
            for (int i = 1; i < 3; ++i) {
                s += g[i] * (row[cx(x - i)] + row[cx(x + i)]);
                t += g[i] * (image[std::size_t(cy(y - i)) * w + x] + image[std::size_t(cy(y + i)) * w + x]);
            }
            sx[std::size_t(y) * w + x] = s;
            sy[std::size_t(y) * w + x] = t;
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float gx = 0.0f, gy = 0.0f;
            for (int i = 1; i < 3; ++i) {
                gx += d[i] * (sx[std::size_t(y) * w + cx(x - i)] - sx[std::size_t(y) * w + cx(x + i)]);
                gy += d[i] * (sy[std::size_t(cy(y - i)) * w + x] - sy[std::size_t(cy(y + i)) * w + x]);
            }
            energy[std::size_t(y) * w + x] = gx * gx + gy * gy;
        }
}

} // namespace DataStorage
} // namespace Orvex
