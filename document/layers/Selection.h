#pragma once
// Selection: a raster selection mask of a document (an 8-bit DataChannel at a position), with
// lazily cached bounds and thumbnails. Ordinary selections have ids 1 to 0xFFFFFF; the masks of
// smart filters are stored among the selections with ids of 0x1000000 and above. Shared between
// document versions and copied on write like the layers (the mask channel is shared by copies).

#include "document/core/BufferMgr.h"
#include "document/core/Scriptable.h"
#include "document/layers/XFormParams.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"

#include <QImage>

#include <vector>

namespace Orvex::Document {

class DocumentFormat;

class Selection : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<Selection>;

    static constexpr uint32_t FlagBoundsInvalid = 0x2;
    static constexpr uint32_t FlagBoundsStale = 0x4;
    static constexpr uint32_t FlagChanged = 0x8;
    static constexpr uint32_t FlagLive = 0x10;
    static constexpr uint32_t DefaultFlags = 10;

    Selection();
    Selection(const Selection& other);
    ~Selection() override;
    Selection* Clone() const override;

    uint32_t GetId() const { return id_; }
    void SetId(uint32_t id) { id_ = id; }
    const QString& GetName() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool IsVisible() const { return visible_; }
    void SetVisible(bool on) { visible_ = on; }
    const DPoint& GetPosition() const { return position_; }
    IPoint GetPixelOffset() const;
    void SetPosition(double x, double y);
    void SetPixelOffset(int x, int y);

    const DataStorage::DataChannel::ptr_t& GetMask() const { return mask_; }
    // Marks the bounds stale; a channel without area leaves no mask.
    void SetMask(const DataStorage::DataChannel::ptr_t& mask);
    void MarkChanged() { flags_ |= FlagBoundsStale | FlagChanged; }
    // Bounds of the non-zero mask elements (mask coordinates), recomputed when stale.
    const IRect& GetBounds();
    void SetCachedBounds(const IRect& rect, bool settle);
    XFormUtils::XFormParams GetXForm() const;

    // Placement transforms (LayerTransforms.cpp): position += d (flag 0x8); the source's mask
    // (which must exist) resampled through the transform as a layer mask is, documentSize too.
    void Translate(const DPoint& d);
    void Transform(const Selection& source, const XFormUtils::XFormParams& xform, const NamedOptions* blocks,
                   uint32_t options, DataStorage::ProgressData* progress, const ISize& documentSize = ISize());

    // Fits the mask to the document and keys the pictures (ThumbnailFitting.cpp); only-if-marked
    // (mode bit 0) does nothing while flag 0x8 is clear.
    void UpdateThumbnail(const DocumentFormat& document, int mode);
    void SetThumbnail(const QImage& image, const QString& key);
    bool GetThumbnail(QImage& out, int size);

    const std::vector<QImage>& Thumbnails() const { return thumbnails_; }
    std::vector<QImage>& ThumbnailsForEdit() { return thumbnails_; }

private:
    uint32_t id_ = 0;
    QString name_;
    uint32_t flags_ = DefaultFlags;
    DPoint position_;
    IRect bounds_;
    DataStorage::DataChannel::ptr_t mask_;
    std::vector<QImage> thumbnails_;
    bool visible_ = true;
};

} // namespace Orvex::Document
