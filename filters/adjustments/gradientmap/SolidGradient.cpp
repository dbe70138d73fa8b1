/*
 * Evaluates a gradient made of stops at a single position. Stop lists are collected with add and
 * then run through compactStops, which merges stops lying close together. sampleGradient finds the
 * segment around x and hands it to one of two easing functions, which share segmentFraction for
 * the midpoint bend and mix for the blend. Stops must come in ascending position, as nothing here
 * sorts them.
 */
#include "filters/adjustments/gradientmap/SolidGradient.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::GradientMap {

namespace {

// The segment's own fraction, bent so that the midpoint falls at a half.
float segmentFraction(float x, float pa, float pb, float m)
{
    // A segment no wider than 0.001 counts as fully crossed, which avoids dividing by a width near
    // zero.
    const float t = std::fabs(pb - pa) > 0.001f ? (x - pa) / (pb - pa) : 1.0f;
    // With m = 0.33, t = 0.33 gives 0.5 and t = 0.665 gives 0.75. Both m and 1 - m serve as
    // divisors, so m belongs strictly between 0 and 1.
    const float h = t <= m ? t / m * 0.5f : (t - m) / (1 - m) * 0.5f + 0.5f;
    return std::min(1.0f, std::max(0.0f, h));
}

void mix(const float* va, const float* vb, int n, float h, float* out)
{
    for (int c = 0; c < n; ++c)
        out[c] = (1 - h) * va[c] + h * vb[c];
}

} // namespace

void SolidStops::add(float position, const float* stopValues, float midpoint)
{
    // The three lists must grow together: count reads positions alone, and stop i's values start
    // at i * valuesPerStop.
    positions.push_back(position);
    midpoints.push_back(midpoint);
    values.insert(values.end(), stopValues, stopValues + valuesPerStop);
}

int compactStops(int n, const float* values, const float* positions, const float* midpoints, int count,
                 float* outValues, float* outPositions, float* outMidpoints)
{
    // An empty list returns before element 0 is read.
    if (count <= 0)
        return 0;
    std::copy(values, values + n, outValues);
    outPositions[0] = positions[0];
    outMidpoints[0] = midpoints[0];
    int kept = 1;
    // Positions 0, 0.5, 0.5005, 1 become 0, 0.5005, 1: the third stop overwrites the second's
    // slot.
    for (int i = 1; i < count; ++i) {
        // Compared with the input stop before the last kept one's place, as merging goes.
        const float* from = values + std::ptrdiff_t(i) * n;
        const int at = std::fabs(positions[i] - positions[kept - 1]) > 0.001f ? kept++ : kept - 1;
        std::copy(from, from + n, outValues + std::ptrdiff_t(at) * n);
        outPositions[at] = positions[i];
        outMidpoints[at] = midpoints[i];
    }
    return kept;
}

SolidStops compactStops(const SolidStops& stops)
{
    SolidStops out(stops.valuesPerStop);
    // Room for the case where nothing merges; the lists are cut to the kept count afterwards.
    out.values.resize(stops.values.size());
    out.positions.resize(stops.positions.size());
    out.midpoints.resize(stops.midpoints.size());
    const int kept = compactStops(stops.valuesPerStop, stops.values.data(), stops.positions.data(),
                                  stops.midpoints.data(), stops.count(), out.values.data(), out.positions.data(),
                                  out.midpoints.data());
    out.values.resize(size_t(kept) * size_t(stops.valuesPerStop));
    out.positions.resize(size_t(kept));
    out.midpoints.resize(size_t(kept));
    return out;
}

void blendSegmentSCurve(float x, float pa, float pb, const float* va, const float* vb, float m, int n, float* out,
                        float s)
{
    const float h = segmentFraction(x, pa, pb, m);
    // s weighs the curve against a straight line: h = 0.25 with s = 0.5 gives 0.5 * 0.15625 + 0.5
    // * 0.25 = 0.203125.
    mix(va, vb, n, s * (3 * h * h - 2 * h * h * h) + (1 - s) * h, out);
}

void blendSegmentInverseSCurve(float x, float pa, float pb, const float* va, const float* vb, float m, int n,
                               float* out, float s)
{
    const float h = segmentFraction(x, pa, pb, m);
    // The S-curve mirrored about the straight line: h = 0.25 with s = 0.5 gives 0.296875. Both
    // curves keep 0, 0.5 and 1 in place.
    mix(va, vb, n, s * (2 * h - (3 * h * h - 2 * h * h * h)) + (1 - s) * h, out);
}

void sampleGradient(float x, const float* positions, const float* values, const float* midpoints, int n, int count,
                    float* out, float s)
{
    const auto valuesOf = [&](int i) { return values + std::ptrdiff_t(i) * n; };
    // The negated test also sends a NaN to the first stop.
    if (count == 1 || !(x > positions[0])) {
        std::copy(valuesOf(0), valuesOf(0) + n, out);
        return;
    }
    if (x >= positions[count - 1]) {
        std::copy(valuesOf(count - 1), valuesOf(count - 1) + n, out);
        return;
    }
    int e = 1;
    // e becomes the first stop at or past x, so an x exactly on an inner stop belongs to the
    // segment ending there. With stops at 0, 0.5 and 1, x = 0.7 gives e = 2, an even segment.
    while (e < count - 1 && positions[e] < x)
        ++e;
    const auto blend = e % 2 == 1 ? blendSegmentSCurve : blendSegmentInverseSCurve;
    blend(x, positions[e - 1], positions[e], valuesOf(e - 1), valuesOf(e), midpoints[e - 1], n, out, s);
}

} // namespace Orvex::Document::GradientMap
