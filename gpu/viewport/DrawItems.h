#pragma once
// The draw items through which a fast viewport shows its image sources: DrawItemWO is the draw-item
// interface with an image source; VirtualImage draws a pyramid level by level through a texture
// grid in the painter's image mode of its kind (0 base image over the checker pattern, 1 pattern
// through alpha, 2 and 7 plain image with an opacity, 3 and 4 grey renderings of a mask, 5 and 6
// colour overlays by a mask, 9 contrast-ink mask); SelectionDI (kind 8) draws the outline of a
// selection mask as moving marching ants. The viewport creates, owns and deletes them.
//
// GUI thread only; called from the viewport's passes.

#include "algorithms/pyramid/DataPyramid.h"
#include "gpu/grid/TextureGrid.h"
#include "gpu/outline/MaskOutline.h"
#include "gpu/viewport/DrawItemGPU.h"

namespace Orvex::GPU {

class DrawItemWO : public DrawItemGPU
{
public:
    virtual QObject* GetSource() const = 0;
    virtual DPoint GetOffset() const = 0;
    virtual void SetOffset(const DPoint& offset) = 0;
    virtual int GetKind() const = 0;
    virtual void SetKind(int kind) = 0;
    virtual float GetOpacity() const = 0;
    virtual void SetOpacity(float opacity) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual unsigned GetChannels() const = 0;
    virtual void SetChannels(unsigned channels) = 0;
    virtual bool IgnoresDisplayProfile() const = 0;
    virtual void Reload(int transaction) = 0;
    virtual void ReloadChanged(int transaction) = 0;
    DataStorage::DataPyramid* pyramid() const { return source_; }

protected:
    explicit DrawItemWO(DataStorage::DataPyramid* source, const DPoint& offset);
    DataStorage::DataPyramid* source_;
    unsigned channels_;
    DPoint offset_;
};

// The bounding integer rectangle of a rectangle mapped through a 3 x 3 matrix (floors and
// ceilings, an empty side moved out by one).
IRect boundingViewRect(const DAffineTransform& m, const DRectT& r);

class VirtualImage : public DrawItemWO
{
public:
    VirtualImage(FastViewport* viewport, DataStorage::DataPyramid* pyramid, const DPoint& offset, int kind,
                 float opacity);
    ~VirtualImage() override;

    bool CollectUpdate(FastViewport* viewport, RectList& updateRegion, const IRect& viewRect, bool animationTick,
                       int& pendingCount) override;
    bool IntersectsRegion(RectList& updateRegion) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    bool HasTextures() const override { return grid_.hasTextures(); }
    void ReleaseGPU(FastViewport*) override { grid_.releaseTextures(); }

    QObject* GetSource() const override { return source_; }
    DPoint GetOffset() const override { return offset_; }
    void SetOffset(const DPoint& offset) override;
    int GetKind() const override { return kind_; }
    void SetKind(int kind) override;
    float GetOpacity() const override { return opacity_; }
    void SetOpacity(float opacity) override { opacity_ = opacity; }
    bool IsVisible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    unsigned GetChannels() const override { return channels_; }
    void SetChannels(unsigned channels) override { channels_ = channels; }
    bool IgnoresDisplayProfile() const override { return grid_.isUnconverted(); }
    void Reload(int transaction) override { grid_.reset(transaction); }
    void ReloadChanged(int transaction) override { grid_.invalidate(transaction); }

    cTextureGrid& grid() { return grid_; }
    const IRect& viewBox() const { return viewBox_; }

private:
    void checkBaseOffset();

    int kind_;
    float opacity_;
    cTextureGrid grid_;
    bool visible_ = true;
    IRect viewBox_;
};

class SelectionDI : public DrawItemWO
{
public:
    SelectionDI(FastViewport* viewport, DataStorage::DataPyramid* pyramid, const DPoint& offset);
    ~SelectionDI() override;

    bool CollectUpdate(FastViewport* viewport, RectList& updateRegion, const IRect& viewRect, bool animationTick,
                       int& pendingCount) override;
    bool IntersectsRegion(RectList& updateRegion) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    bool HasTextures() const override { return false; }
    void ReleaseGPU(FastViewport*) override {}

    QObject* GetSource() const override { return source_; }
    DPoint GetOffset() const override { return offset_; }
    void SetOffset(const DPoint& offset) override { offset_ = offset; }
    int GetKind() const override { return 8; }
    void SetKind(int) override {}
    float GetOpacity() const override { return 1.0f; }
    void SetOpacity(float) override {}
    bool IsVisible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    unsigned GetChannels() const override { return channels_; }
    void SetChannels(unsigned channels) override { channels_ = channels; }
    bool IgnoresDisplayProfile() const override { return true; }
    void Reload(int) override { outline_.Invalidate(); }
    void ReloadChanged(int) override { outline_.Invalidate(); }

    DRectT bounds() const { return outline_.Bounds(); }
    MaskOutline& outline() { return outline_; }
    bool isReady() const { return ready_; }

private:
    bool visible_ = true;
    bool ready_ = false;
    MaskOutline outline_;
};

// Draws the buckets of an outline that meet the region with the viewport's selection pattern.
void drawOutlineBuckets(FastViewport* viewport, MaskOutline& outline, RectList& region);

}  // namespace Orvex::GPU
