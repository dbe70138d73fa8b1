#pragma once
// Small helpers of the retouching tools' decorations: connected to the viewport at most once,
// disconnected only when connected.

#include "gpu/decoration/Decoration.h"
#include "gpu/viewport/FastViewport.h"

namespace Orvex::Document::Filters::Detail {

// Reset with the tools' contrast-ink style, identity transform, hidden until the tool shows it.
inline void initToolDecoration(GPU::Decoration& d, int mode = 9, float opacity = 1.0f, int order = 4)
{
    d.Reset(mode, opacity, true, order);
    d.SetTransform(DAffineTransform::identity());
    d.SetVisible(false);
}

inline void connectTo(GPU::FastViewport* v, GPU::Decoration& d)
{
    if (v && !v->IsConnected(&d))
        v->connectDecoration(&d);
}

inline void disconnectFrom(GPU::FastViewport* v, GPU::Decoration& d)
{
    if (v && v->IsConnected(&d))
        v->disconnectDecoration(&d);
}

} // namespace Orvex::Document::Filters::Detail
