#pragma once
// A levels parameter set from its five values, in the order of the settings' fields.

#include "filters/adjustments/Adjustment_Levels.h"

namespace EngineTest {

inline Orvex::Document::Adjustment_Levels::sChannelParams levelsParams(float srcDark, float srcLight, float gamma,
                                                                      float dstDark, float dstLight)
{
    Orvex::Document::Adjustment_Levels::sChannelParams p;
    p.SrcDark = srcDark;
    p.SrcLight = srcLight;
    p.Gamma = gamma;
    p.DstDark = dstDark;
    p.DstLight = dstLight;
    return p;
}

} // namespace EngineTest
