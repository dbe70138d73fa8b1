/*
 * Blurs bytes in place with a recursive filter whose coefficients come from sigma. Each line is
 * gathered into a float buffer, scaled by the gain, run forward and backward, and truncated to
 * bytes. Columns start from the bytes the rows left, so truncation happens once per direction.
 */
#include "algorithms/blur/RecursiveGaussian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Orvex::DataStorage {

RecursiveGaussCoefficients recursiveGaussCoefficients(int sigma)
{
    const float b = float(std::max(sigma, 1));
    const float q = 1.0f / (b * b * b * b);
    // Each numerator is a cubic in b, so dividing by its fourth power leaves terms from 1/b down.
    // A large sigma drives e, f and g towards 0, the feedback sum towards 1 and B towards 0.
    const float e = (((1.1442707f * b + 0.0130625f) * b - 0.750091f) * b + 0.254673f) * q;
    const float f = (((1.2397166f * b - 0.0001644f) * b - 0.636358f) * b - 0.0536068f) * q;
    const float g = (((1.364287f * b + 0.0088755f) * b - 0.325534f) * b + 0.301621f) * q;
    const float h = std::exp(e);
    const float u = std::exp(f);
    const float t = h * std::cos(g);
    const float v = 1.0f / (h * h * u);
    RecursiveGaussCoefficients c;
    c.c1 = (2 * t * u + h * h) * v;
    c.c2 = -(2 * t + u) * v;
    c.c3 = v;
    // Makes the gain for constant input 1: away from the ends, samples of 200 enter as 200 B, the
    // forward recursion settles at 200, 200 B is stored, and the backward one settles at 200
    // again.
    c.B = 1 - c.c1 - c.c2 - c.c3;
    return c;
}

void recursiveGaussianPass(float* x, int n, float B, float c1, float c2, float c3)
{
    // Both recursions are seeded from three samples; shorter data stays as passed in, still scaled
    // by the caller.
    if (n < 3)
        return;
    // forward
    float y0 = x[0];
    float y1 = x[1] + c1 * y0;
    float y2 = x[2] + c1 * y1 + c2 * y0;
    // every forward result is stored times B, the first three too (stored unscaled they would
    // stand out by 1/B in the backward pass)
    x[0] = B * y0;
    x[1] = B * y1;
    x[2] = B * y2;
    float a = y2, bb = y1, cc = y0; // y(i-1), y(i-2), y(i-3)
    for (int i = 3; i < n; ++i) {
        const float y = x[i] + c1 * a + c2 * bb + c3 * cc;
        cc = bb;
        bb = a;
        a = y;
        x[i] = B * y;
    }
    // backward over the stored values
    float z0 = x[n - 1];
    float z1 = x[n - 2] + c1 * z0;
    float z2 = x[n - 3] + c1 * z1 + c2 * z0;
    x[n - 1] = z0;
    x[n - 2] = z1;
    x[n - 3] = z2;
    a = z2;
    bb = z1;
    cc = z0;
    for (int i = n - 4; i >= 0; --i) {
        const float z = x[i] + c1 * a + c2 * bb + c3 * cc;
        cc = bb;
        bb = a;
        a = z;
        x[i] = z;
    }
}

namespace {
unsigned char toByte(float v)
{
    // The negated test also sends NaN to 0, and the limits come before the cast because converting
    // an out-of-range float is undefined. 254.9 becomes 254.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<unsigned char>(v);
}

// n samples at stride apart, `lines` of them at lineStride apart.
void blurLines(unsigned char* data, int n, int stride, int lines, int lineStride, const RecursiveGaussCoefficients& c)
{
    std::vector<float> buffer(n);
    std::vector<unsigned char> previousIn(n), previousOut(n), current(n);
    for (int l = 0; l < lines; ++l) {
        // Widened before multiplying, so an offset beyond the int range does not overflow.
        unsigned char* line = data + std::ptrdiff_t(l) * lineStride;
        for (int i = 0; i < n; ++i)
            current[i] = line[std::ptrdiff_t(i) * stride];
        // On a match the two previous buffers need no update: they already hold this input and its
        // result.
        if (l > 0 && current == previousIn) {
            for (int i = 0; i < n; ++i)
                line[std::ptrdiff_t(i) * stride] = previousOut[i];
            continue;
        }
        for (int i = 0; i < n; ++i)
            buffer[i] = current[i] * c.B;
        recursiveGaussianPass(buffer.data(), n, c.B, c.c1, c.c2, c.c3);
        previousIn = current;
        for (int i = 0; i < n; ++i) {
            previousOut[i] = toByte(buffer[i]);
            line[std::ptrdiff_t(i) * stride] = previousOut[i];
        }
    }
}
} // namespace

void recursiveGaussianBlur8(unsigned char* data, int width, int rows, int sigma)
{
    if (!data || width <= 0 || rows <= 0 || sigma < 1)
        return;
    const RecursiveGaussCoefficients c = recursiveGaussCoefficients(sigma);
    if (width >= 4)
        blurLines(data, width, 1, rows, width, c);
    // Columns are lines of rows samples, width bytes apart, and neighbouring columns start one
    // byte apart.
    if (rows >= 4)
        blurLines(data, rows, width, width, 1, c);
}

} // namespace Orvex::DataStorage
