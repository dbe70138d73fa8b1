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
    explicit Lcg(uint32_t seed) : state_(seed) {}
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_;
};

class PerlinNoise
{
public:
    // 256 unit gradients and a permutation from the generator: exactly 1024 draws.
    void init(Lcg& random);
    void setOctaves(int octaves, float divisor, float factor);
    float noise(float x, float y, float z) const;
    float fractal(float x, float y, float z) const;

private:
    std::array<std::array<float, 3>, 256> gradients_{};
    std::array<int, 512> permutation_{};
    float divisor_ = 2, factor_ = 2;
    int octaves_ = 1;
};

struct NoiseGradient
{
    std::vector<float> colours; // 1024 x 3, in the gradient's own model
    std::vector<float> opacity; // 1024
};

// The values rescaled onto lower..upper (all the middle when they are flat).
void stretchToRange(std::vector<float>& values, float lower, float upper);
// Roughness 0..100; leaves random after its 1024 draws.
NoiseGradient makeNoiseGradient(Lcg& random, float roughness, const float minimum[3], const float maximum[3],
                                bool withOpacity);
// Hue in degrees, saturation and brightness in percent, to 0..255.
std::array<int, 3> hsbToRgb255(float hue, float saturation, float brightness);

} // namespace Orvex::Document::GradientMap
