#pragma once
// DocPath: a named document path, also the vector mask of a layer. Its shared data holder keeps
// the path set (VPaths, in path coordinates), its placement in the document and an 8-bit coverage
// raster of the placed paths with cached bounds; copies of a path share the holder, which is
// detached before a change. The raster's pixel (0, 0) lies at the floor of the placement origin.

#include "algorithms/paths/VPaths.h"
#include "document/core/BufferMgr.h"
#include "document/core/Scriptable.h"
#include "document/layers/XFormParams.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QImage>

#include <vector>

namespace Orvex::Document {

class DocumentFormat;

class DocPath : public Scriptable
{
    Q_OBJECT

public:
    struct sDataHolder : public RefCounted<MultiThreadedLocks>
    {
        DataStorage::VPaths::ptr_t paths{new DataStorage::VPaths()};
        float angle = 0.0f;
        double scaleX = 1.0, scaleY = 1.0;
        double shearX = 0.0, shearY = 0.0;
        double perspectiveX = 0.0, perspectiveY = 0.0;
        double originX = 0.0, originY = 0.0;
        DataStorage::DataChannel raster;
        bool boundsStale = true;
        IRect rasterBounds;

        sDataHolder() = default;
        // Shares the path set; the raster is copied (its tiles shared).
        sDataHolder(const sDataHolder& other) = default;
        ~sDataHolder() override;

        // The placement: the seven fields and a box of the paths' bounds at the origin (mode 1
        // the paths' simple bounds, else the combined outline's). Empty bounds: the identity at
        // the origin.
        XFormUtils::XFormParams GetXForm(int mode = 1) const;
        XFormUtils::XFormParams GetXFormParams() const { return GetXForm(1); }
        // After a path edit: the paths moved to start at (0, 0); the origin follows through t
        // (its matrix with a box, else the corner itself when t's origin is (0, 0)).
        void Normalize(const XFormUtils::XFormParams& t);
        // The placed paths drawn into the raster (antialiased coverage, 0 elsewhere); the
        // rectangles written and cleared go to `changed` when given.
        void Render(std::vector<IRect>* changed);
    };
    using DataPtr = SharedPtr<sDataHolder, CloneViaCopyConstructor<sDataHolder>>;
    using ptr_t = SharedPtr<DocPath>;

    DocPath();
    DocPath(const DocPath& other);
    ~DocPath() override;
    DocPath* Clone() const override;

    uint32_t GetId() const { return id_; }
    void SetId(uint32_t id) { id_ = id; }
    const QString& GetName() const { return name_; }
    void SetName(const QString& name) { name_ = name; }

    const DataPtr& GetData() const { return data_; }
    // Sets the holder's bounds-stale byte and hands out the data slot.
    DataPtr& GetDataForEdit();
    // Bounds of the non-zero raster elements, refreshed in the shared holder when stale.
    const IRect& GetBounds();
    // Moves the placement origin (detaching the holder); nothing is re-rendered.
    void Translate(double dx, double dy);
    XFormUtils::XFormParams GetXForm(int mode = 1) const { return data_->GetXForm(mode); }
    // This path's data becomes the source's paths placed through t (a tool's placement of the
    // source's box), re-rendered. A true "DirectXForm" option takes t's fields as they are.
    // Nothing for a box of t without width or height.
    void Transform(const DocPath& source, const XFormUtils::XFormParams& t, const tBufferMgr<DataStorage::PixelPlane>* buffers);

    // A fresh path key into every picture when there are pictures and rekey is asked or the
    // first has none (ThumbnailFitting.cpp).
    void StampThumbnails(const DocumentFormat& document, bool rekey);
    bool NeedsThumbnailStamp(bool rekey) const;
    void SetThumbnail(const QImage& image, const QString& key);
    bool GetThumbnail(QImage& out, int size);

    const std::vector<QImage>& Thumbnails() const { return thumbnails_; }
    std::vector<QImage>& ThumbnailsForEdit() { return thumbnails_; }

private:
    uint32_t id_ = 0;
    QString name_;
    DataPtr data_;
    std::vector<QImage> thumbnails_;
};

} // namespace Orvex::Document
