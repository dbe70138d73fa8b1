#pragma once
// DrawItemGPU: what a fast viewport asks of everything it draws (decorations and image sources).
// The test pass calls CollectUpdate (bring view-space geometry up to date, add the view area to
// redraw to the region, ask for more frames through pendingCount) and then, in the paint pass,
// IntersectsRegion and Draw; HasTextures and ReleaseGPU let the viewport drop device resources;
// GetClipper names the clip item the viewport applies before drawing this one.
//
// GUI thread only; called from the viewport's passes inside the widget's frame.

#include "foundation/RectT.h"

#include <QObject>

namespace Orvex::GPU {

class ClipperItem;
class FastViewport;
class RectList;

class NotCopyable
{
public:
    NotCopyable() = default;
    NotCopyable(const NotCopyable&) = delete;
    NotCopyable& operator=(const NotCopyable&) = delete;
};

class DrawItemGPU : public NotCopyable
{
public:
    virtual ~DrawItemGPU() = default;
    virtual bool CollectUpdate(FastViewport* viewport, RectList& updateRegion, const IRect& viewRect,
                               bool animationTick, int& pendingCount) = 0;
    virtual bool IntersectsRegion(RectList& updateRegion) = 0;
    virtual void Draw(FastViewport* viewport, RectList& updateRegion) = 0;
    virtual bool HasTextures() const = 0;
    virtual void ReleaseGPU(FastViewport* viewport) = 0;
    virtual ClipperItem* GetClipper() const { return nullptr; }
};

}  // namespace Orvex::GPU

Q_DECLARE_INTERFACE(Orvex::GPU::DrawItemGPU, "DrawItemGPU")
