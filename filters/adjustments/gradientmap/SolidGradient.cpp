#include "filters/adjustments/gradientmap/SolidGradient.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::GradientMap {

namespace {

constexpr float kMidpoint = 0.33f;

} // namespace

void SolidStops::add(float position, const float* values)
{
    positions_.push_back(position);
    values_.insert(values_.end(), values, values + n_);
}

void SolidStops::compact()
{
    if (positions_.empty())
        return;
    const std::vector<float> inPos = positions_, inVal = values_;
    positions_.assign(1, inPos[0]);
    values_.assign(inVal.begin(), inVal.begin() + n_);
    for (size_t i = 1; i < inPos.size(); ++i) {
        // Compared with the input stop before the last kept one's place, as merging goes.
        const size_t k = positions_.size();
        const auto from = inVal.begin() + std::ptrdiff_t(i) * n_;
        if (std::fabs(inPos[i] - inPos[k - 1]) > 0.001f) {
            positions_.push_back(inPos[i]);
            values_.insert(values_.end(), from, from + n_);
        } else {
            positions_.back() = inPos[i];
            std::copy(from, from + n_, values_.end() - n_);
        }
    }
}

void SolidStops::sample(float x, float s, float* out) const
{
    const int count = this->count();
    if (count == 0)
        return;
    const auto valuesOf = [&](int i) { return values_.data() + size_t(i) * size_t(n_); };
    if (count == 1 || !(x > positions_[0])) {
        std::copy(valuesOf(0), valuesOf(0) + n_, out);
        return;
    }
    if (x >= positions_.back()) {
        std::copy(valuesOf(count - 1), valuesOf(count - 1) + n_, out);
        return;
    }
    int e = 1;
    while (e < count - 1 && positions_[size_t(e)] < x)
        ++e;
    const float pa = positions_[size_t(e - 1)], pb = positions_[size_t(e)];
    const float t = std::fabs(pb - pa) > 0.001f ? (x - pa) / (pb - pa) : 1.0f;
    float h = t <= kMidpoint ? t / kMidpoint * 0.5f : (t - kMidpoint) / (1 - kMidpoint) * 0.5f + 0.5f;
    h = std::min(1.0f, std::max(0.0f, h));
    const float curve = 3 * h * h - 2 * h * h * h;
    const float eased = e % 2 == 1 ? s * curve + (1 - s) * h : s * (2 * h - curve) + (1 - s) * h;
    const float* a = valuesOf(e - 1);
    const float* b = valuesOf(e);
    for (int c = 0; c < n_; ++c)
        out[c] = (1 - eased) * a[c] + eased * b[c];
}

} // namespace Orvex::Document::GradientMap
