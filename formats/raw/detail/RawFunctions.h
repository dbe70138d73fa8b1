#pragma once
// The 1-D functions of RAW development: the default tone curve (a fixed rising curve with its
// inverse), the sRGB encoding, and Table, a function sampled at N + 1 points on [0, 1] with a
// flat extension entry, read by linear interpolation.

#include <cstddef>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

double ToneCurve(double x);
double ToneCurveInverse(double y);
double EncodeSRGB(double x);
double DecodeSRGB(double y);

class Table
{
public:
    template <class F>
    Table(int n, F f) : m_n(n), m_entries(size_t(n) + 2)
    {
        for (int i = 0; i <= n; ++i)
            m_entries[size_t(i)] = float(f((1.0 / n) * i));
        m_entries[size_t(n) + 1] = m_entries[size_t(n)];
    }
    // x pinned into [0, 1] first.
    float operator()(float x) const
    {
        x = x > 0 ? (x < 1 ? x : 1) : 0;
        const float p = float(m_n) * x;
        const int i = int(p);
        const float f = p - float(i);
        return (1 - f) * m_entries[size_t(i)] + f * m_entries[size_t(i) + 1];
    }

private:
    int m_n;
    std::vector<float> m_entries;
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
