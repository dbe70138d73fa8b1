#pragma once
// The stops of a solid gradient as the gradient map samples them: positions with values, stops
// closer than 0.001 to the one before merged (the later wins), each segment mixing its two stops
// half and half at a third of its length, odd segments easing in and out and even ones the other
// way, by an easing weight 0..0.5.

#include <vector>

namespace Orvex::Document::GradientMap {

class SolidStops
{
public:
    explicit SolidStops(int valuesPerStop) : n_(valuesPerStop) {}

    // In ascending position; values holds valuesPerStop floats.
    void add(float position, const float* values);
    void compact();
    int count() const { return int(positions_.size()); }
    // Nothing is written when there are no stops.
    void sample(float x, float easing, float* out) const;

private:
    int n_;
    std::vector<float> positions_, values_;
};

} // namespace Orvex::Document::GradientMap
