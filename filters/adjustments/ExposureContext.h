#pragma once
// The tone function of the exposure adjustment with its constants, computed once per call: a
// gain e^(0.31 exposition), then a shadow offset curve (a parabola from L at black joining the
// line x + P at x = K with the same slope; its inverse for a negative offset), a clamp, the
// power 1 / gamma and a clamp again.

#include <cmath>

namespace Orvex::Document {

struct ExposureContext
{
    float maxValue = 1;
    float exposition = 0, offset = 0, gamma = 1;
    float gain = 1;
    float K = 0, L = 0, A = 0, B = 0, P = 0;

    ExposureContext(float exposition_, float offset_, float gamma_, float maxValue_ = 1)
        : maxValue(maxValue_), exposition(exposition_), offset(offset_), gamma(gamma_)
    {
        gain = std::exp(0.31f * exposition);
        const float d = std::fabs(offset);
        P = d * 0.5f * 1.136f;
        K = (1 - P) * std::cbrt(2 * d) * 1.2f;
        L = ((1 - 2 * d) * 1.16f + 2 * d * 1.033f) * std::sqrt(d);
        // Not finite for offset 0; only the branches of a non-zero offset read them.
        A = 2 * (K + P - L) / K - 1;
        B = (1 - A) / (2 * K);
    }

    // One sample normalised to 0..1 (s / maxValue), mapped to 0..1.
    float tone(float v) const
    {
        const float x = v * gain;
        float y;
        if (offset > 0) {
            y = x < K ? B * x * x + A * x + L : x + P;
        } else if (x <= L) {
            y = 0;
        } else if (x < P + K) {
            const float disc = A * A - 4 * B * (L - x);
            y = disc < 0 ? 0.0f : (std::sqrt(disc) - A) / (2 * B);
        } else {
            y = x - P;
        }
        y = y > 1 ? 1.0f : (y >= 0 ? y : 0.0f); // a NaN becomes 0
        const float z = std::pow(y, 1 / gamma);
        return z > 1 ? 1.0f : (z >= 0 ? z : 0.0f);
    }
};

} // namespace Orvex::Document
