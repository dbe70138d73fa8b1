#pragma once
// The noise gradient: 1024 colours along fractal gradient noise drawn from a seed, each channel
// stretched to its minimum..maximum, with an optional noise opacity; and the seeded generator
// whose draws the noise and the dithering share (a 32-bit linear congruential generator giving
// 0..32767, the same sequence for a seed on every platform).

#include <array>
#include <cstdint>
#include <vector>

namespace Orvex::Document::GradientMap {

class Lcg
{
public:
    explicit Lcg(uint32_t seed = 0) : state_(seed) {}
    void seed(uint32_t seed) { state_ = seed; }
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_;
};

// Seeded 3D gradient noise with fractal octaves.
class cPerlinNoise
{
public:
    // Seeds the generator; 256 unit gradients and a permutation from it: exactly 1024 draws.
    // Then one octave, amplitude divisor and frequency multiplier 2.
    void Seed(Lcg& random, uint32_t seed);
    void SetParams(int octaves, float divisor, float factor);
    float Noise3(float x, float y, float z) const;
    float Fractal(float x, float y, float z) const;

    // The same operations under the names of the colour functions; init draws from a generator
    // of its own.
    void init(uint32_t seed)
    {
        Lcg random;
        Seed(random, seed);
    }
    void setOctaves(int octaves, float divisor, float factor) { SetParams(octaves, divisor, factor); }
    float noise(float x, float y, float z) const { return Noise3(x, y, z); }
    float fractal(float x, float y, float z) const { return Fractal(x, y, z); }

private:
    std::array<std::array<float, 3>, 256> gradients_{};
    std::array<int, 512> permutation_{};
    float divisor_ = 2, factor_ = 2;
    int octaves_ = 1;
};

using PerlinNoise = cPerlinNoise;

// The values rescaled onto lower..upper (all the middle when they are flat).
void stretchToRange(float* values, int count, float lower, float upper);
// count colours of channels values (interleaved, each within its channel's minimum..maximum) and
// count opacities (all 1 without opacity) along the noise of the seed; roughness 0..1. Leaves
// random after its 1024 seeding draws.
void makeNoiseGradient(int count, Lcg& random, uint32_t seed, float roughness, const float* minimum,
                       const float* maximum, int channels, bool withOpacity, std::vector<float>& colours,
                       std::vector<float>& opacity);
// One draw d: (d mod (2n + 1) - n) / n x amplitude.
float ditherOffset(int draw, int n, float amplitude);
// Hue in degrees, saturation and brightness in percent, to 0..255.
std::array<int, 3> hsbToRgb255(float hue, float saturation, float brightness);

} // namespace Orvex::Document::GradientMap
