#pragma once
// cShapeImage (shape type 8): a rectangle of pixels inside a decoration: a brush or patch preview, a
// page of the print preview, the viewport's caption, a mask. The pixels come from a plane or a
// pyramid, copied into the shape's own pyramid (with a colour profile: the source's, else the
// working profile of its colour model) or shown from the caller's pyramid by reference. It draws
// through a texture grid in the image mode of its style (1 to 9; 0 draws nothing); in style mode 8
// it draws the marching-ants outline of the mask instead.
//
// Every new content takes a stamp of one process-wide generation counter (skipping 0), which
// resets the grid so that its nodes load again. GUI thread only.

#include "algorithms/pyramid/DataPyramid.h"
#include "gpu/decoration/DecoShapes.h"
#include "gpu/grid/TextureGrid.h"
#include "gpu/outline/MaskOutline.h"

namespace Orvex::GPU {

class cShapeImage : public cDecoShape
{
public:
    struct ByReference_t
    {
    };
    static constexpr ByReference_t ByReference{};

    cShapeImage(Decoration* o, int id, bool v, const sDecoStyle& s, const DataStorage::DataPyramid& pyramid,
                const IRect& source, const DPoint& offset);
    cShapeImage(Decoration* o, int id, bool v, const sDecoStyle& s, const DataStorage::PixelPlane& plane,
                const IRect& source, const DPoint& offset);
    cShapeImage(Decoration* o, int id, bool v, const sDecoStyle& s, DataStorage::DataPyramid* pyramid,
                const IRect& source, const DPoint& offset, ByReference_t);
    ~cShapeImage() override;

    void reload(const DataStorage::PixelPlane& plane, const IRect& source, const DPoint& offset);
    void rebind(DataStorage::DataPyramid* pyramid, const IRect& source, const DPoint& offset);
    // True while textures are still being loaded.
    bool PrepareImage(FastViewport* viewport, RectList& scratch, const IRect& viewRect);

    int GetType() const override { return Decoration::Image; }
    DRectT GetBounds() override;
    void HitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void Prepare(const IRect&) override {}
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    bool ResetColorTransform() override;
    bool HasTextures() const override { return grid_.hasTextures(); }
    void ReleaseGPU(FastViewport*) override { grid_.releaseTextures(); }

    bool isEmpty() const;
    bool isReady() const { return !notReady_; }
    const DataStorage::DataPyramid& source() const { return ref_ ? *ref_ : own_; }
    const DRectT& imageRect() const { return imageRect_; }
    const DPoint& offset() const { return offset_; }
    cTextureGrid& grid() { return grid_; }
    MaskOutline& outline() { return outline_; }
    // The next stamp of the process-wide generation counter.
    static uint32_t nextStamp();
    // Test seam: the counter's next value is value + 1 (skipping 0).
    static void setStamp(uint32_t value);

private:
    void copyFrom(const DataStorage::DataPyramid& pyramid, const IRect& source);
    void copyFrom(const DataStorage::PixelPlane& plane, const IRect& source);
    void empty();
    void newStamp();
    DAffineTransform sourceToView() const;

    DataStorage::DataPyramid own_;
    DataStorage::DataPyramid* ref_ = nullptr;
    bool notReady_ = true;
    DRectT imageRect_;
    DPoint offset_;
    cTextureGrid grid_;
    MaskOutline outline_;
};

}  // namespace Orvex::GPU
