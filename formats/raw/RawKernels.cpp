/*
 * Builds the sensor's lookup tables and sets up the kernels for linearising and encoding samples.
 * BuildLinearizationTable must run before a ProcessingLinearize is made from the same sensor: the
 * constructor takes the address of that table's data, so the table has to stay in place while the
 * kernel is used.
 */
#include "formats/raw/detail/RawKernels.h"

#include "formats/raw/detail/CameraSensor.h"

#include <stdexcept>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

void BuildLinearizationTable(CameraSensor& s)
{
    const float k = 1.0f / float(std::max(1u, s.whiteLevel));
    const std::vector<uint32_t>& curve = s.linearizationCurve;
    s.linearizationTable.assign(65536, 0.0f);
    for (size_t i = 0; i < 65536; ++i) {
        // Samples past the end of the curve take its last entry.
        const double v = curve.empty() ? double(i) : double(curve[std::min(i, curve.size() - 1)]);
        s.linearizationTable[i] = float(v) * k;
    }
}

void BuildToneCurveTable(CameraSensor& s)
{
    s.toneCurveTable.Build(*s.toneCurve);
}

ProcessingLinearize::ProcessingLinearize(const CameraSensor& s) : m_table(s.linearizationTable.data())
{
    if (s.linearizationTable.size() != 65536)
        throw std::logic_error("ProcessingLinearize: the linearisation table is not built");
    const float white = float(std::max(1u, s.whiteLevel));
    // White 1000 and black 200 give 0.2 and 1.25, and (1 - 0.2) * 1.25 = 1.
    for (size_t c = 0; c < 4; ++c) {
        m_black[c] = s.black[c] / white;
        m_gain[c] = white / std::max(1.0f, white - s.black[c]);
    }
}

ProcessingGamma::ProcessingGamma(const DataStorage::raw_1d_function& encoding) : m_table(4096)
{
    m_table.Build(encoding);
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
