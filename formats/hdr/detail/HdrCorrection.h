#pragma once
// The tone step of HDR loading: a histogram of the decoded samples (keyed by exact value), the
// bounds that cut off at most 1/128 of the samples at either end without passing the mean, the
// midpoint that is mapped to 0.5, and the kernel y = (clamp((x - lower) / range, 0, 1))^exponent
// run over each colour channel of a float plane. Stateless after construction; any thread.

#include "processing/BaseDataProcessing.h"
#include "storage/PixelPlane.h"

#include <QtGlobal>

#include <unordered_map>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct HdrHistogram
{
    std::unordered_map<float, qint64> counts;
    double sum = 0;  // in double: a float sum stalls on large pictures

    void Add(float v, qint64 n = 1)
    {
        counts[v] += n;
        sum += double(v) * double(n);
    }
};

struct HdrCorrectionParams
{
    bool apply = false;
    float lower = 0;
    float range = 1;
    float exponent = 1;
};

// With fewer than two distinct values nothing is applied; bounds that meet only clamp into 0..1.
HdrCorrectionParams ComputeHdrCorrection(const HdrHistogram& histogram, qint64 samples);

class HdrCorrection : public DataStorage::BaseDataProcessing
{
public:
    explicit HdrCorrection(const HdrCorrectionParams& p) : m_p(p) {}
    int argumentType(int) const override;
    using BaseDataProcessing::process;
    void process(void* dst, const void* src, const ISize* size, int tileIndex) override;
    float Apply(float x) const;

private:
    HdrCorrectionParams m_p;
};

// The kernel over the red, green and blue channels of the plane.
void ApplyHdrCorrection(DataStorage::PixelPlane& plane, const HdrCorrectionParams& p);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
