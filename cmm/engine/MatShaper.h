#pragma once
// sMatShaper: curves, 3x3 matrix, curves on 16-bit words in fixed point, for grey and RGB
// matrix-shaper profiles (device to XYZ, XYZ to device, or both joined). Empty (no routine)
// when the profile lacks what it needs. Read-only once built.
#include "cmm/engine/Colorimetry.h"

#include <QtGlobal>
#include <array>
#include <vector>

namespace Orvex::CMM {

class cProfile;
struct sToneCurve;

struct sMatShaper {
    enum : quint32 { HasMatrix = 0x1, HasA = 0x2, HasB = 0x4, Input = 0x8, Output = 0x10, Both = 0x18 };
    using Routine = void (*)(const sMatShaper &m, const quint16 *in, quint16 *out);

    quint32 flags = 0;
    qint32 matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    int entriesA = 0, domainA = 0;
    std::array<std::vector<quint16>, 3> A;
    int entriesB = 0, domainB = 0;
    std::array<std::vector<quint16>, 3> B;
    Routine routine = nullptr;

    bool isValid() const { return routine != nullptr; }
    void evaluate(const quint16 *in, quint16 *out) const { routine(*this, in, out); }
    void swap(sMatShaper &o) noexcept;

    bool alloc(const sMat3 &m, const sToneCurve *curves, quint32 direction);
    bool allocSmelted(const sMat3 &m, const sToneCurve *inCurves, const sToneCurve *outCurves);
};

sMatShaper buildInputMatShaper(const cProfile &p);
sMatShaper buildOutputMatShaper(const cProfile &p);
sMatShaper buildSmeltedMatShaper(const cProfile &in, const cProfile &out);

} // namespace Orvex::CMM
