#pragma once
// RasterLayer: the layer kind that holds pixels in a shared PixelPlane (none, or one with area).
// A copy shares the plane; a writer takes the plane slot (GetPlaneForEdit) and replaces or
// detaches the plane, so other document versions keep theirs. GUI thread for changes.

#include "document/layers/Layer.h"

namespace Orvex::Document {

class RasterLayer : public Layer
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<RasterLayer>;

    RasterLayer();
    RasterLayer(const RasterLayer& other);
    ~RasterLayer() override;

    RasterLayer* Clone() const override;
    int GetLayerType() const override { return TypeRaster; }
    void GetCapabilities(uint32_t& capabilities) const override { capabilities = 11; }
    // The bounds rule over the plane's transparency channel.
    int CalcBounds(const IRect* dirty) override;
    const PixelPlane& GetPixelPlane() const override;
    // Multiplies the transparency by the mask (aligned by the whole-pixel offset between mask
    // and layer position) in a private copy of the plane; the mask stays attached. Nothing without
    // a mask or a transparency channel.
    void ApplyMask() override;
    void Accept(LayerVisitor& visitor) override;

    const PixelPlane::ptr_t& GetPlane() const { return plane_; }
    // The plane slot, without marking anything (readers that hand the slot on).
    PixelPlane::ptr_t& PlaneSlot() { return plane_; }
    // Marks the content changed; a plane without area leaves no plane.
    void SetPlane(const PixelPlane::ptr_t& plane);
    // Marks the content changed and hands out the plane slot for replacement.
    PixelPlane::ptr_t& GetPlaneForEdit();

private:
    PixelPlane::ptr_t plane_;
};

// The plane in `slot` made private to it (a plane copy shares its channels and tiles until they
// are written); returns it, or null for an empty slot.
DataStorage::PixelPlane* DetachPixelPlane(DataStorage::PixelPlane::ptr_t& slot);

} // namespace Orvex::Document
