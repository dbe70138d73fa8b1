#pragma once
// ExposureParams: the exposure adjustment's values as its panel edits them and its renderer
// takes them: exposure, shadow offset and gamma, and the black, grey and white colours the
// panel's samplers pick (compared and carried, neither stored in settings nor used in rendering).

#include <QColor>

namespace Orvex::Document {

class Adjustment_Exposure;

struct ExposureParams
{
    float exposition = 0, offset = 0, gamma = 1;
    QColor blackPoint{0, 0, 0}, grayPoint{128, 128, 128}, whitePoint{255, 255, 255};
    // The three numbers within 1e-6, the colours equal.
    bool operator==(const ExposureParams& o) const;
    bool operator!=(const ExposureParams& o) const { return !(*this == o); }
    void readFrom(const Adjustment_Exposure& a);
    void writeTo(Adjustment_Exposure& a) const;
};

} // namespace Orvex::Document
