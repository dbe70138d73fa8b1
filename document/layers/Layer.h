#pragma once
// Layer: the abstract base of every node of a document's layer tree (LayerGroup, RasterLayer and
// the generated kinds). It holds what all layers share: id, name, flags, locks, placement, cached
// bounds, the layer mask and vector mask, blend options, channel set, "Blend If" ranges, effects
// and thumbnails.
//
// Layers are Scriptable objects shared between document versions and copied on write: a holder
// that is about to change a layer with two or more holders replaces it by its Clone first
// (SharedPtr::Detach). A copy keeps the source's id (it stands for the same layer in the new
// version) and shares every heavy member (mask, vector mask, combiner, "Blend If", effects, and
// in the kinds their planes and data holders).
//
// Dirty bits: setters only mark (0x180 content changed, 0x30 mask changed, 0x100 thumbnail); the
// getters GetBounds and GetMaskBounds refresh the cached rectangles they guard. Lookups that find
// nothing answer with a reference to a static empty holder; callers test it.
//
// Threads: the GUI thread changes layers inside workspace transactions; render and thumbnail
// threads read shared versions only. The bound caches are refreshed lazily by readers and are not
// locked: read them only through a layer no other thread changes.
//
// Methods by file: Layer.cpp (state, bounds, thumbnails), LayerGroup.cpp, RasterLayer.cpp,
// LayerTransforms.cpp (Translate, Transform and the mask forms), ThumbnailFitting.cpp
// (UpdateThumbnail and the fitting to the document).

#include "document/compositing/LayerCombiner.h"
#include "document/core/BufferMgr.h"
#include "document/core/Scriptable.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/XFormParams.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace Orvex::Document {

class DocPath;
class DocumentFormat;
class LayerVisitor;

class Layer : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<Layer>;
    using PixelPlane = DataStorage::PixelPlane;
    using DataChannel = DataStorage::DataChannel;

    // Flag word.
    static constexpr uint32_t FlagVisible = 0x1;
    static constexpr uint32_t FlagMaskState = 0x2;
    static constexpr uint32_t FlagEffectsOff = 0x4;
    static constexpr uint32_t FlagMaskBoundsRescan = 0x8;
    static constexpr uint32_t FlagMaskBoundsUpdate = 0x10;
    static constexpr uint32_t FlagMaskToValidate = 0x20;
    static constexpr uint32_t FlagBoundsRescan = 0x40;
    static constexpr uint32_t FlagBoundsUpdate = 0x80;
    static constexpr uint32_t FlagThumbnailStale = 0x100;
    static constexpr uint32_t FlagCollapsed = 0x200;
    static constexpr uint32_t FlagClipped = 0x400;
    static constexpr uint32_t FlagBlendClippedAsGroup = 0x800;
    static constexpr uint32_t FlagVectorMaskLinked = 0x1000;
    static constexpr uint32_t FlagLiveTransform = 0x2000;
    static constexpr uint32_t DefaultFlags = 0x96B;
    static constexpr uint32_t ContentChangedBits = 0x180;
    static constexpr uint32_t MaskChangedBits = 0x30;

    // Lock word.
    static constexpr uint32_t LockPosition = 0x1;
    static constexpr uint32_t LockPixels = 0x2;
    static constexpr uint32_t LockTransparency = 0x4;
    static constexpr uint32_t LockAll = 0x10;

    // Type ids (2 and 6 belong to no class).
    enum Type : int {
        TypeGroup = 0,
        TypeRaster = 1,
        TypeText = 3,
        TypeAdjust = 4,
        TypeShapes = 5,
        TypeTextOnPath = 7,
        TypeSmartObject = 8,
    };

    // Capability bit: pixels generated from the layer's own data, copied as a raster.
    static constexpr uint32_t CapRasterCopy = 0x4;

    // Channel-set bits beyond the document's colour channels.
    static constexpr uint32_t ChannelTransparency = 0x2000;
    static constexpr uint32_t ChannelMaskApplied = 0x4000;
    static constexpr uint32_t ChannelVectorMaskApplied = 0x20000;

    Layer();
    Layer(const Layer& other);
    ~Layer() override;

    // ---- Virtual operations (slot order).
    Layer* Clone() const override = 0;
    virtual int GetLayerType() const = 0;
    virtual void GetCapabilities(uint32_t& capabilities) const = 0;
    virtual bool IsDisplayed() const;
    virtual XFormUtils::XFormParams GetXForm() const;
    // Moves the content by d (document pixels); the mask has its own TranslateMask.
    virtual void Translate(const DPoint& d, const ISize& documentSize, BufferMgr* buffers);
    // Resamples `source` (the state before the tool began) through the placement transform into
    // this layer, which the caller has made unique. The options word chooses the resampling mode
    // (0x1 or 0x400 nearest, 0x800 bilinear, else supersampled); a transform without a positive
    // box changes nothing. Cancelling leaves the content as far as it was written and the
    // position unchanged.
    virtual void Transform(const Layer& source, const XFormUtils::XFormParams& xform, const ISize& documentSize,
                           BufferMgr* buffers, uint32_t options, DataStorage::ProgressData* progress);
    // Refreshes the cached content bounds (an optional changed rectangle); the result word is 0.
    virtual int CalcBounds(const IRect* dirty) = 0;
    virtual const PixelPlane& GetPixelPlane() const;
    // The plane as the layer holds it, without rendering pixels left for their first use (empty
    // then); for comparing planes by identity and for reading their format.
    virtual const PixelPlane& StoredPixelPlane() const { return GetPixelPlane(); }
    // Pixels not rendered yet rendered into out without the layer keeping them, which goes on
    // holding only its vector data; false (out untouched) when GetPixelPlane has them at hand.
    virtual bool RenderTransient(PixelPlane& out) const;
    // Whether the pixels wait for their first use (GetPixelPlane would render them now); reach
    // then receives the document rectangle their plane will cover.
    virtual bool PixelsDeferred(IRect* reach) const;
    // The pixels for a reader that keeps its own copy: a transient render into scratch (with the
    // bounds taken from it) where the layer has one, else GetPixelPlane.
    const PixelPlane& PixelsForOneRead(PixelPlane& scratch);
    // Validation against the document (ThumbnailFitting.cpp). Mode bit 0: only objects marked
    // stale, fitting only; bit 1: every stored picture gets a fresh key. The base fits the mask
    // to the document, gives the plane the document's profile, repairs the channel set and keys
    // the pictures; the kinds fit their content.
    virtual void UpdateThumbnail(const DocumentFormat& document, int mode);
    // Bakes the layer mask into the transparency (pixel kinds); the base does nothing.
    virtual void ApplyMask();
    virtual void CommitTransform();
    virtual void SetCombiner(const LayerCombiner::ptr_t& combiner);
    virtual void SetChannels(uint32_t channels);
    virtual void SetCombinerFilter(const LayerCombinerFilter::ptr_t& filter);
    virtual ptr_t& FindLayer(uint32_t id);
    virtual ptr_t& FindLayerForEdit(uint32_t id);
    virtual void Accept(LayerVisitor& visitor);

    // ---- Identity and state.
    uint32_t GetId() const { return id_; }
    void SetId(uint32_t id) { id_ = id; }
    const QString& GetName() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    uint32_t GetLocks() const { return locks_; }
    void SetLocks(uint32_t locks) { locks_ = locks; }
    bool IsVisible() const { return flags_ & FlagVisible; }
    void SetVisible(bool on) { setFlag(FlagVisible, on); }
    void SetMaskStateBit(bool on) { setFlag(FlagMaskState, on); }
    void SetEffectsHidden(bool on) { setFlag(FlagEffectsOff, on); }
    bool IsClipped() const { return flags_ & FlagClipped; }
    void MarkChanged() { flags_ |= ContentChangedBits; }
    void MarkMaskChanged() { flags_ |= MaskChangedBits; }

    // ---- Placement.
    const DPoint& GetPosition() const { return position_; }
    // The position rounded down to whole pixels.
    IPoint GetPixelOffset() const;
    void SetPosition(double x, double y);
    void SetPixelOffset(int x, int y);
    const DPoint& GetMaskPosition() const { return maskPosition_; }
    IPoint GetMaskPixelOffset() const;
    void SetMaskPosition(double x, double y);
    void SetMaskOffset(int x, int y);

    // ---- Bounds (layer coordinates), refreshed when stale.
    const IRect& GetBounds();
    const IRect& GetCachedBounds() const { return bounds_; }
    void SetCachedBounds(const IRect& rect, bool settle);
    const IRect& GetMaskBounds();
    const IRect& GetCachedMaskBounds() const { return maskBounds_; }
    void SetCachedMaskBounds(const IRect& rect, bool settle);
    // The bounds update rule over a transparency channel (content) or the mask.
    void UpdateContentBounds(const DataChannel* channel, const IRect* dirty);
    void UpdateMaskBounds(const IRect* dirty);

    // ---- Masks, blend options, channels, effects.
    const DataChannel::ptr_t& GetMask() const { return mask_; }
    // Marks the mask changed; a channel without area leaves no mask.
    void SetMask(const DataChannel::ptr_t& mask);
    const SharedPtr<DocPath>& GetVectorMask() const { return vectorMask_; }
    void SetVectorMask(const SharedPtr<DocPath>& path);
    const LayerCombiner::ptr_t& GetCombiner() const { return combiner_; }
    LayerCombiner::ptr_t& CombinerSlot() { return combiner_; }
    const LayerCombinerFilter::ptr_t& GetCombinerFilter() const { return combinerFilter_; }
    uint32_t GetChannels() const { return channels_; }
    const std::vector<LayerEffect::ptr_t>& GetEffects() const { return effects_; }
    std::vector<LayerEffect::ptr_t>& EffectsForEdit() { return effects_; }
    // Before the entry at index when 0 <= index < count, else appended; returns the index used.
    int InsertEffect(const LayerEffect::ptr_t& effect, int index);
    // Kind 3: all effects; otherwise those that report the kind.
    int GetEffectCount(int kind) const;

    // The mask moved by d (flag 0x20), and resampled from the source's mask (which must have
    // non-empty mask bounds) as Transform does the content (LayerTransforms.cpp); documentSize,
    // when given, bounds a perspective whose vanishing line crosses the mask (TransformedBoundsWithin).
    void TranslateMask(const DPoint& d);
    void TransformMask(const Layer& source, const XFormUtils::XFormParams& xform, uint32_t options,
                       DataStorage::ProgressData* progress, const ISize& documentSize = ISize());

    // Identity, or the box of the mask channel's size at the mask position (or at 0, 0).
    XFormUtils::XFormParams GetMaskXForm(bool useMaskPosition);
    // For kinds with CapRasterCopy: the plane and the position rounded down; otherwise untouched.
    void GetRasterCopy(PixelPlane& plane, IPoint& origin) const;

    // ---- Thumbnails.
    void SetThumbnail(const QImage& image, bool forMask, const QString& key);
    bool GetThumbnail(QImage& out, bool forMask, int size);
    QString GetThumbnailKey(bool forMask) const;
    const std::vector<QImage>& Thumbnails(bool forMask) const { return forMask ? maskThumbnails_ : thumbnails_; }
    std::vector<QImage>& ThumbnailsForEdit(bool forMask) { return forMask ? maskThumbnails_ : thumbnails_; }

    // The process-wide empty plane and the static empty holders of the lookups.
    static const PixelPlane& EmptyPlane();
    static ptr_t& EmptyHolder();
    static ptr_t& EmptyEditHolder();

protected:
    // The layer's own plane made private for a change of its profile; null for kinds whose plane
    // is rendered or absent.
    virtual PixelPlane* PixelPlaneForEdit();
    void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
    // The shared bounds rule; `keepOnEmptyDisjoint` leaves everything as it was when a disjoint
    // changed rectangle holds nothing (the mask form).
    bool updateBoundsRule(const DataChannel* channel, const IRect* dirty, IRect& cache, uint32_t rescanBit,
                          uint32_t updateBit, bool keepOnEmptyDisjoint);

private:
    uint32_t id_ = 0;
    QString name_;
    uint32_t flags_ = DefaultFlags;
    uint32_t locks_ = 0;
    DPoint position_;
    IRect bounds_;
    DPoint maskPosition_;
    IRect maskBounds_;
    DataChannel::ptr_t mask_;
    SharedPtr<DocPath> vectorMask_;
    LayerCombiner::ptr_t combiner_;
    uint32_t channels_ = 0;
    LayerCombinerFilter::ptr_t combinerFilter_;
    std::vector<LayerEffect::ptr_t> effects_;
    std::vector<QImage> thumbnails_;
    std::vector<QImage> maskThumbnails_;
};

// The content bounds of the elements of a channel inside rect that differ from zero, clipped to
// the channel; an empty rectangle (all zeros) when there are none.
IRect channelContentBounds(const DataStorage::DataChannel& channel, const IRect& rect);

} // namespace Orvex::Document
