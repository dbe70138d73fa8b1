#pragma once
// ShapesLayer: vector shapes (a path set placed in the document by a shape transform) filled and
// stroked, rendered into the layer's own plane so that compositing, thumbnails, merging and saving
// treat it like any pixel layer. Type 5. Everything but the base fields lives in one shared record
// (paths, transform, fill, stroke, origin, plane); copies share it and the first change detaches
// it (the path set stays shared until the paths themselves are moved).
//
// Whoever creates the layer installs a record (SetDataHolder) before using it. GUI thread inside
// the workspace's transaction, or a reader's load thread on a layer nobody else sees.
//
// A reader may defer the render (DeferRender): a drawing of many small shapes then costs its
// vector data, not a plane per shape, until the pixels are first asked for. The first reader of
// the plane (GetPixelPlane, CalcBounds, a detach, a copy of the record) renders it, on whichever
// thread asks, under the record's lock; the pixels are those the eager render makes.

#include "algorithms/paths/VPaths.h"
#include "document/layers/Layer.h"
#include "document/layers/VectorPaint.h"
#include "foundation/Tagged.h"

#include <atomic>
#include <mutex>

namespace Orvex::Document {

class ShapesLayer : public Layer
{
    Q_OBJECT

public:
    struct sDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged
    {
        using ptr_t = RefPtr<sDataHolder>;

        sDataHolder();
        // Every field copied; paths and plane shared by reference.
        sDataHolder(const sDataHolder& other);
        sDataHolder& operator=(const sDataHolder&) = delete;
        ~sDataHolder() override;

        DataStorage::VPaths::ptr_t paths;
        float angle = 0.0f;
        double scaleX = 1.0, scaleY = 1.0;
        double shearX = 0.0, shearY = 0.0;
        double perspectiveX = 0.0, perspectiveY = 0.0;
        sFillParams fill;
        sStrokeParams stroke;
        double originX = 0.0, originY = 0.0;
        DataStorage::PixelPlane plane;

        float StrokeOutset() const { return stroke.Outset(); }
        bool IsIdentity() const;
        bool HasPerspective() const;
        // The placement of the shape: the box of the paths (combined shape, or plain union with
        // plainUnion) at the origin with the shape transform; size zero at the origin when empty.
        XFormUtils::XFormParams GetXForm(bool plainUnion) const;
        // Paths moved to start at (0, 0), the origin taken from the transform, the layer's
        // position set to origin minus the stroke outset.
        void UpdatePlacement(Layer& layer, const XFormUtils::XFormParams& transform);
        // Renders into plane; changedOut receives the painted, then the cleared rectangles.
        void Render(const ISize& documentSize, BufferMgr* buffers, std::vector<IRect>* changedOut);
        // The render left for the first reader of the plane, for a document of documentSize.
        void DeferRender(const ISize& documentSize);
        // Renders a deferred plane now; at most once, and safe from any thread.
        void EnsureRendered() const;
        bool RenderPending() const { return pending_.load(std::memory_order_acquire); }
        // A deferred plane rendered into out, the record left as it is (false when none is
        // deferred). Safe from any thread.
        bool RenderCopy(DataStorage::PixelPlane& out) const;
        // The size the plane has once a render is made now.
        ISize DeferredPlaneSize() const;

        // Set when other records reach the same paths (their lazy caches are not thread-safe):
        // renders of such records run one at a time.
        bool sharedPaths = false;

    private:
        enum Plan { PlanClear, PlanNothing, PlanPaint };
        // The geometry of a render: whether it clears the plane, leaves it or paints the job.
        int planRender(VectorRenderJob& job) const;
        void renderLocked(DataStorage::PixelPlane& target, const ISize& documentSize, BufferMgr* buffers,
                          std::vector<IRect>* changedOut) const;

        mutable std::mutex renderLock_;
        std::atomic<bool> pending_{false};
        ISize pendingSize_;
    };
    using DataPtr = sDataHolder::ptr_t;

    ShapesLayer();
    ShapesLayer(const ShapesLayer& other);
    ~ShapesLayer() override;

    ShapesLayer* Clone() const override;
    int GetLayerType() const override { return TypeShapes; }
    void GetCapabilities(uint32_t& capabilities) const override { capabilities = 38; }
    XFormUtils::XFormParams GetXForm() const override;
    // Moves position and origin; only a document-anchored gradient is rendered again.
    void Translate(const DPoint& d, const ISize& documentSize, BufferMgr* buffers) override;
    // The source's shape placed through the transform and rendered; nothing for a transform
    // without a positive box.
    void Transform(const Layer& source, const XFormUtils::XFormParams& xform, const ISize& documentSize,
                   BufferMgr* buffers, uint32_t options, DataStorage::ProgressData* progress) override;
    int CalcBounds(const IRect* dirty) override;
    const PixelPlane& GetPixelPlane() const override;
    const PixelPlane& StoredPixelPlane() const override;
    bool RenderTransient(PixelPlane& out) const override;
    bool PixelsDeferred(IRect* reach) const override;
    // The base validation, then (unless bit 0 of mode) the plane in the document's format.
    void UpdateThumbnail(const DocumentFormat& document, int mode) override;
    void CommitTransform() override {}
    void Accept(LayerVisitor& visitor) override;

    const DataPtr& GetData() const { return data_; }
    // Takes the record and marks the layer changed.
    void SetDataHolder(const DataPtr& data);
    // Marks the layer changed and hands out the record slot for change.
    DataPtr& GetDataForEdit();

private:
    DataPtr data_;
};

// The record in slot made unique (copied when its count is 2 or more); returns it.
ShapesLayer::sDataHolder* DetachShapesData(ShapesLayer::DataPtr& slot);

} // namespace Orvex::Document
