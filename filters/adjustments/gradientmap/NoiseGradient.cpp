/*
 * Builds colour and opacity tables from seeded lattice noise, and holds two small helpers: a
 * dither offset and an HSB conversion. makeNoiseGradient seeds cPerlinNoise, samples one line of
 * noise per channel, stretches each line to 0..1 and maps it onto that channel's range. Random
 * draws happen only in Seed; sampling afterwards depends on position and settings alone, so the
 * same input gives the same tables. Seed also resets the octave settings, so SetParams has to
 * follow it.
 */
#include "filters/adjustments/gradientmap/NoiseGradient.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::GradientMap {

namespace {

float smooth(float t)
{
    // The slope is 0 at t = 0 and t = 1, so the noise runs on from one lattice cell to the next
    // without a crease.
    return t * t * (3 - 2 * t);
}

int roundHalfAway255(float x)
{
    const float r = x >= 0 ? std::trunc(x * 255 + 0.5f) : std::trunc(x * 255 - 0.5f);
    return int(std::min(255.0f, std::max(0.0f, r)));
}

} // namespace

void cPerlinNoise::Seed(Lcg& random, uint32_t seed)
{
    random.seed(seed);
    for (int i = 0; i < 256; ++i) {
        permutation_[size_t(i)] = i;
        auto& g = gradients_[size_t(i)];
        // Three draws per gradient, each mapped to -256..256, come before the 256 shuffle draws
        // below; changing their order or number changes the picture a seed gives.
        for (float& c : g)
            c = float(random.next() % 513 - 256);
        double length = std::sqrt(double(g[0]) * g[0] + double(g[1]) * g[1] + double(g[2]) * g[2]);
        // An all-zero vector stays zero instead of being divided by zero.
        if (length == 0)
            length = 1;
        for (float& c : g)
            c = float(double(c) / length);
    }
    for (int i = 0; i < 256; ++i)
        std::swap(permutation_[size_t(i)], permutation_[size_t(random.next() % 256)]);
    // The table is doubled because Noise3 adds a masked coordinate and a permutation entry, both
    // at most 255; the sum of up to 510 then needs no second mask.
    std::copy(permutation_.begin(), permutation_.begin() + 256, permutation_.begin() + 256);
    SetParams(1, 2, 2);
}

void cPerlinNoise::SetParams(int octaves, float divisor, float factor)
{
    octaves_ = octaves;
    divisor_ = divisor;
    factor_ = factor;
}

float cPerlinNoise::Noise3(float x, float y, float z) const
{
    const float tx = std::trunc(x), ty = std::trunc(y), tz = std::trunc(z);
    // Coordinates here are never negative; the masks keep any other input inside the tables.
    const int X = int(int64_t(tx) & 255), Y = int(int64_t(ty) & 255), Z = int(int64_t(tz) & 255);
    const float f[3] = {x - tx, y - ty, z - tz};
    const auto corner = [&](int i, int j, int k) {
        const int h = permutation_[size_t(((Z + k) & 255) +
                                          permutation_[size_t(((Y + j) & 255) + permutation_[size_t((X + i) & 255)])])];
        // The nested lookups above give each lattice corner a repeatable gradient. The result is
        // its dot product with the vector from the corner to the point, which is 0 at the corner
        // itself.
        const auto& g = gradients_[size_t(h & 255)];
        return g[0] * (f[0] - float(i)) + g[1] * (f[1] - float(j)) + g[2] * (f[2] - float(k));
    };
    const float u = smooth(f[0]), v = smooth(f[1]), w = smooth(f[2]);
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    const float y0 = lerp(lerp(corner(0, 0, 0), corner(1, 0, 0), u), lerp(corner(0, 1, 0), corner(1, 1, 0), u), v);
    const float y1 = lerp(lerp(corner(0, 0, 1), corner(1, 0, 1), u), lerp(corner(0, 1, 1), corner(1, 1, 1), u), v);
    return lerp(y0, y1, w);
}

float cPerlinNoise::Fractal(float x, float y, float z) const
{
    float v = Noise3(x, y, z), weight = 1;
    for (int k = 1; k < octaves_; ++k) {
        x *= factor_;
        y *= factor_;
        z *= factor_;
        // Octave k is divided by the divisor to the power k: a divisor of 10 nearly silences the
        // later octaves, while 1 gives all of them equal weight.
        weight *= divisor_;
        v += Noise3(x, y, z) / weight;
    }
    return v;
}

void stretchToRange(float* values, int count, float lower, float upper)
{
    if (count <= 0)
        return;
    const auto [lo, hi] = std::minmax_element(values, values + count);
    const float smallest = *lo, largest = *hi;
    // Written as a negation so that a NaN difference also takes the flat branch; a zero span would
    // divide by zero below.
    if (!(largest - smallest > 0)) {
        std::fill(values, values + count, (lower + upper) / 2);
        return;
    }
    for (float* v = values; v != values + count; ++v)
        *v = (*v - smallest) * (upper - lower) / (largest - smallest) + lower;
}

void makeNoiseGradient(int count, Lcg& random, uint32_t seed, float roughness, const float* minimum,
                       const float* maximum, int channels, bool withOpacity, std::vector<float>& colours,
                       std::vector<float>& opacity)
{
    count = std::max(count, 0);
    colours.assign(size_t(count) * size_t(channels), 0.0f);
    opacity.assign(size_t(count), 1.0f);
    const float m = count > 100 ? 100.0f : float(count);
    // For 1024 entries this is 100 / (1024 * 500) = 1/5120, so the first octave crosses only about
    // a fifth of a lattice cell; the finer detail comes from the higher octaves.
    const float step = 1.0f / (float(count) / m * 500.0f);
    // Rough noise below 0 has no root: it counts as smooth.
    const float divisor = 10 - 9 * std::sqrt(std::max(0.0f, roughness));
    cPerlinNoise noise;
    noise.Seed(random, seed);
    // Roughness enters as the divisor: 0 gives 10, 0.25 gives 5.5 and 1 gives 1.
    noise.SetParams(7, divisor, 4.2f);
    std::vector<float> v(static_cast<size_t>(count));
    const auto sample = [&](int layer) {
        // Each layer reads its own depth of the lattice. The added half keeps the first octave
        // between lattice planes, where the gradients' z parts contribute.
        const float z = 1007.0f * float(layer + 1) + 0.5f;
        for (int k = 0; k < count; ++k)
            v[size_t(k)] = (noise.Fractal(float(k) * step, 0, z) + 1) * 0.5f;
        stretchToRange(v.data(), count, 0, 1);
    };
    for (int c = 0; c < channels; ++c) {
        sample(c);
        // Since v spans 0..1, a minimum above the maximum reverses the channel: 0.8 to 0.2 at v =
        // 0.25 gives 0.65.
        for (int k = 0; k < count; ++k)
            colours[size_t(k) * size_t(channels) + size_t(c)] =
                std::min(1.0f, std::max(0.0f, minimum[c] + (maximum[c] - minimum[c]) * v[size_t(k)]));
    }
    if (withOpacity) {
        // With three colour channels on layers 0 to 2, layer 3 is separate noise. It takes no
        // further draws, so switching opacity on leaves the colours as they were.
        sample(3);
        for (int k = 0; k < count; ++k)
            opacity[size_t(k)] = std::min(1.0f, std::max(0.0f, v[size_t(k)]));
    }
}

float ditherOffset(int draw, int n, float amplitude)
{
    // With n = 5, draw 13 gives 13 % 11 - 5 = -3, an offset of -0.6 times the amplitude. n must
    // not be 0.
    return float(draw % (2 * n + 1) - n) / float(n) * amplitude;
}

std::array<int, 3> hsbToRgb255(float hue, float saturation, float brightness)
{
    const float s = saturation / 100, v = brightness / 100;
    if (s == 0) {
        const int x = roundHalfAway255(v);
        return {x, x, x};
    }
    float h = hue / 60;
    // Hue 360 is the same red as hue 0; without this it would reach the default case with f = 0
    // and come out magenta.
    if (h >= 6)
        h = 0;
    // The whole part picks one of six hue sectors, the fraction the place in it: hue 90 at full
    // saturation and brightness gives i = 1 and f = 0.5, hence q = 0.5 and the result 128, 255, 0.
    const int i = int(h);
    const float f = h - float(i), p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    float rgb[3];
    switch (i) {
    case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
    case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
    case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
    case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
    case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
    default: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
    }
    return {roundHalfAway255(rgb[0]), roundHalfAway255(rgb[1]), roundHalfAway255(rgb[2])};
}

} // namespace Orvex::Document::GradientMap
