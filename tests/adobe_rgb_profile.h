#pragma once
// Adobe RGB (1998) built from its published definition: D65, its primaries, gamma 563/256. A
// matrix-shaper profile wider than sRGB, for tests that need a profile no model uses by default.
#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/ToneCurve.h"

#include <QString>

namespace testprofiles {

inline Orvex::CMM::cProfile::ptr_t adobeRGB(const QString &desc = QStringLiteral("Test Adobe RGB"))
{
    using namespace Orvex::CMM;
    sxyY white;
    WhitePointFromTemp(6504, white);
    const sxyY primaries[3] = {{0.64f, 0.33f, 1.0f}, {0.21f, 0.71f, 1.0f}, {0.15f, 0.06f, 1.0f}};
    sToneCurve curves[3];
    const float g[1] = {563.0f / 256.0f};
    for (sToneCurve &c : curves)
        buildParametricCurve(c, 1024, 1, g);
    cProfile::ptr_t p = cProfile::createRGB(&white, primaries, curves);
    p->setText(sig("desc"), desc);
    // version 4 keeps the curves parametric when written, so other engines evaluate the same gamma
    p->setVersion(0x04200000u);
    return p;
}

} // namespace testprofiles
