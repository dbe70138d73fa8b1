#pragma once
// The stops of a solid gradient as the gradient map samples them: positions with values, stops
// closer than 0.001 to the one before merged (the later wins), each segment mixing its two stops
// half and half at its midpoint, odd segments easing in and out and even ones the other way, by
// an easing weight s of 0..0.5.

#include <vector>

namespace Orvex::Document::GradientMap {

// A stop list: count stops of valuesPerStop values each, a midpoint per stop (that of the
// segment the stop starts).
struct SolidStops
{
    explicit SolidStops(int valuesPerStop) : valuesPerStop(valuesPerStop) {}
    void add(float position, const float* stopValues, float midpoint);
    int count() const { return int(positions.size()); }

    int valuesPerStop;
    std::vector<float> values, positions, midpoints;
};

// Fills the compacted values, positions and midpoints (room for count stops); their count.
int compactStops(int valuesPerStop, const float* values, const float* positions, const float* midpoints, int count,
                 float* outValues, float* outPositions, float* outMidpoints);
SolidStops compactStops(const SolidStops& stops);

// The values at x over count stops (at least one) into out.
void sampleGradient(float x, const float* positions, const float* values, const float* midpoints, int valuesPerStop,
                    int count, float* out, float s);
void blendSegmentSCurve(float x, float pa, float pb, const float* va, const float* vb, float midpoint, int n,
                        float* out, float s);
void blendSegmentInverseSCurve(float x, float pa, float pb, const float* va, const float* vb, float midpoint, int n,
                               float* out, float s);

} // namespace Orvex::Document::GradientMap
