#pragma once
// DocPath: a named document path, also the vector mask of a layer. Its shared data holder keeps
// the placement of the path set and an 8-bit coverage raster with cached bounds; copies of a path
// share the holder, which is detached before a change.
//
// The vector content itself (the path set) belongs to the vector-path area and is added to the
// holder there; this class carries what the document model needs: identity, placement, raster
// bounds and thumbnails.

#include "document/core/Scriptable.h"
#include "algorithms/paths/VPaths.h"
#include "document/layers/XFormParams.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"

#include <QImage>

#include <vector>

namespace Orvex::Document {

class DocumentData;

class DocPath : public Scriptable
{
    Q_OBJECT

public:
    struct sDataHolder : public RefCounted<MultiThreadedLocks>
    {
        float angle = 0.0f;
        double scaleX = 1.0, scaleY = 1.0;
        double shearX = 0.0, shearY = 0.0;
        double perspectiveX = 0.0, perspectiveY = 0.0;
        double originX = 0.0, originY = 0.0;
        DataStorage::DataChannel raster;
        DataStorage::VPaths::ptr_t pathSet;  // the vector content; null for none
        bool boundsStale = true;
        IRect rasterBounds;

        sDataHolder() = default;
        sDataHolder(const sDataHolder& other) = default;
        ~sDataHolder() override;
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

    // A fresh path key into every picture when there are pictures and rekey is asked or the
    // first has none (ThumbnailFitting.cpp).
    void StampThumbnails(const DocumentData& document, bool rekey);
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
