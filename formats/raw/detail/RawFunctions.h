#pragma once
// The 1-D functions of RAW development on [0, 1]: the sRGB encoding, a 1.8 gamma with a toe that
// starts linear, the default tone curve (a fixed rising curve with its inverse), each one shared
// instance; and raw_1d_table, a function sampled at N + 1 points with a flat extension entry, read
// by linear interpolation. All immutable once built, read from any thread.

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

class raw_1d_function
{
public:
    virtual ~raw_1d_function();
    virtual bool isIdentity() const { return false; }
    virtual double evaluate(double x) const = 0;
    // A secant search on [0, 1]; the classes below override it with their closed forms.
    virtual double evaluateInverse(double y) const;
};

class raw_function_GammaEncode_sRGB final : public raw_1d_function
{
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    static const raw_function_GammaEncode_sRGB& Instance();
};

class raw_function_GammaEncode_1_8 final : public raw_1d_function
{
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    static const raw_function_GammaEncode_1_8& Instance();
};

class raw_tone_curve_acr3_default final : public raw_1d_function
{
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    static const raw_tone_curve_acr3_default& Instance();
};

class raw_1d_table
{
public:
    explicit raw_1d_table(uint32_t size);
    virtual ~raw_1d_table();
    raw_1d_table(const raw_1d_table&) = delete;
    raw_1d_table& operator=(const raw_1d_table&) = delete;

    void Build(const raw_1d_function& f);
    // x in (-1/N, (N + 1)/N): below 0 extrapolates from the first two entries, above 1 reads the
    // flat extension; outside throws std::runtime_error.
    float Interpolate(float x) const;

private:
    std::vector<float> m_entries;
    uint32_t m_size;
};

}  // namespace DataStorage
}  // namespace Orvex
