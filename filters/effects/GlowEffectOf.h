#pragma once
// GlowEffectOf: what the outer and inner glow share. Both blur the layer's shape by the size and
// shape the blurred mask by the contour over the range's share; the outer glow first grows the
// shape by its spread and draws around it (every channel), the inner glow first chokes it,
// inverts the mask and draws inside (colour channels only). Derived names its amount (spread or
// choke) through a static glowAmount(const Params&).

#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectOf.h"
#include "storage/ChannelId.h"

namespace Orvex::Document {

template <class Derived, class Params, int KindId, int TypeId, bool Outer>
class GlowEffectOf : public EffectOf<Derived, Params, KindId, TypeId>
{
public:
    void AddAffectedRegion(const IRect& bounds, uint32_t channels, DataStorage::ChannelRegions& regions) const override
    {
        const Params p = scaled(1.0f);
        addReach(regions, IPoint(0, 0), effectMargin(p.size), bounds,
                 Outer ? channels : channels & DataStorage::ChannelMasks::Color);
    }

    IRect GetSourceRect(const IRect& rect, float scale) const override
    {
        return effectSourceRect(rect, IPoint(0, 0), effectMargin(scaled(scale).size));
    }

    void Apply(const DataStorage::ChannelRegions& changes, const DataStorage::DataChannel& layerAlpha, float scale,
               DataStorage::PixelPlane& output, IRect& area, const std::atomic<int>& cancel,
               BufferMgr& buffers) const override
    {
        const Params p = scaled(scale);
        MaskEffectJob job;
        job.size = p.size;
        (Outer ? job.spread : job.choke) = Derived::glowAmount(p);
        job.invert = !Outer;
        job.areaRule = Outer ? MaskEffectJob::AreaRule::BecomesReach : MaskEffectJob::AreaRule::Kept;
        job.contour = ContourMapping{p.contour, Outer, p.range, 1001};
        job.colour = p.colour;
        renderMaskEffect(job, changes, layerAlpha, output, area, cancel, buffers);
    }

private:
    Params scaled(float scale) const
    {
        Params p(this->params);
        p.scale(scale);
        return p;
    }
};

} // namespace Orvex::Document
