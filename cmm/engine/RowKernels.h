#pragma once
// Specialised row conversions for the common shapes (3-channel rows through a joined
// matrix-shaper or a tetrahedral link, 8-bit, 16-bit and float samples, plain channel order,
// no extra channels). Each gives exactly the result of the generic formatter / pixel routine /
// formatter loop, with per-channel tables built once per processing object.
#include <QtGlobal>
#include <memory>

namespace Orvex::CMM {

class cXForm;
class cInternalProcessing;

struct sRowState {
    virtual ~sRowState() = default;
    virtual void run(const quint8 *src, quint8 *dst, unsigned count) const = 0;
};

// nullptr when no specialised kernel fits the transform and formats. simdLevel (the processor's,
// see simd/SimdLevel.h) picks the SSE2 form at 1 and above, the portable form at 0; both give the
// same bytes.
std::unique_ptr<sRowState> chooseRowKernel(const cXForm &xf, quint32 inFormat, quint32 outFormat, int simdLevel);

} // namespace Orvex::CMM
