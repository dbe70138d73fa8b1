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
    // position += d and the thumbnail marked stale; plane, bounds and mask stay.
    void Translate(const DPoint& d, const ISize& documentSize, BufferMgr* buffers) override;
    // The source's content bounds mapped through the transform into a plane on the tile grid
    // (reused when it fits and nobody else holds it); document size and buffers are not read.
    void Transform(const Layer& source, const XFormUtils::XFormParams& xform, const ISize& documentSize,
                   BufferMgr* buffers, uint32_t options, DataStorage::ProgressData* progress) override;
    // The bounds rule over the plane's transparency channel.
    int CalcBounds(const IRect* dirty) override;
    const PixelPlane& GetPixelPlane() const override;
    // The base validation, then (unless only-if-marked finds 0x100 clear) the content fitted to
    // the document and rebuilt in the document's channel set, sample type and profile.
    void UpdateThumbnail(const DocumentFormat& document, int mode) override;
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

protected:
    PixelPlane* PixelPlaneForEdit() override;
    // The content fitted to the document (the rule of FitToDocument), rebuilt in the document's
    // format also when `rebuild` is set; the cached bounds follow.
    void FitContent(const DocumentFormat& document, bool live, bool rebuild);

private:
    PixelPlane::ptr_t plane_;
};

// The plane in `slot` made private to it (a plane copy shares its channels and tiles until they
// are written); returns it, or null for an empty slot.
DataStorage::PixelPlane* DetachPixelPlane(DataStorage::PixelPlane::ptr_t& slot);

} // namespace Orvex::Document
