#pragma once
// SmartObjectLayer: a raster layer whose pixels are not edited directly. It keeps its content
// (the embedded image at its own size, or a link to a file), a placement of that content in the
// document (the seven fields of XFormParams around the origin), the content placed by them (the
// source plane, from which the smart filters start) and a list of smart-filter entries. The
// layer shows the rendered result as its ordinary raster plane. Type 8; while it is being
// rasterised it answers type 1 and the plain raster placement.
//
// Copies share content, planes and entries; changes go to private copies (Detach). GUI thread;
// the smart-filter id counter is atomic.

#include "document/compositing/LayerCombiner.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/Selection.h"
#include "foundation/RefCounted.h"

#include <QDateTime>

namespace Orvex::Document {

// What a smart object keeps of the workspace's smart-filter cache: the cache is retired when it
// stops serving the layer, and the layer drops a retired one the next time its slot is used.
struct sBaseSOFsCache : public RefCounted<MultiThreadedLocks>
{
    using ptr_t = RefPtr<sBaseSOFsCache>;
    ~sBaseSOFsCache() override;
    uint8_t retired = 0;
};

class SmartObjectLayer : public RasterLayer
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<SmartObjectLayer>;

    // Smart-object flags.
    static constexpr uint32_t BoundsStale = 0x1;     // rendered (source) bounds to be taken from alpha
    static constexpr uint32_t RenderNeeded = 0x2;    // the filters have to run again
    static constexpr uint32_t FiltersOff = 0x4;
    static constexpr uint32_t Rasterising = 0x8;     // answers as a plain raster layer

    // One applied filter: which class ran, with which parameters (XML settings text), through
    // which mask and with which blend over its input. Copies share mask and blend.
    struct sSmartFilter
    {
        int id = 0;
        uint8_t disabled = 0;  // hidden: skipped when the chain runs
        QString className;
        QString label;  // "{FN}name" with "{FD}description" when the class has one
        QByteArray settings;
        Selection::ptr_t mask;
        LayerCombiner::ptr_t blend;
    };

    SmartObjectLayer();
    SmartObjectLayer(const SmartObjectLayer& other);
    ~SmartObjectLayer() override;
    SmartObjectLayer* Clone() const override;

    int GetLayerType() const override { return (soFlags_ & Rasterising) ? TypeRaster : TypeSmartObject; }
    XFormUtils::XFormParams GetXForm() const override;
    void Accept(LayerVisitor& visitor) override;
    // Moves layer and source by d (nothing for d = 0); the masks of the entries follow.
    void Translate(const DPoint& d, const ISize& documentSize, BufferMgr* buffers) override;
    // The placement fields composed with the transform (taken as they are with a non-zero
    // "DirectXForm" block), the content resampled into a new source plane, the entries' masks
    // transformed alike; the layer then shows the source.
    void Transform(const Layer& source, const XFormUtils::XFormParams& xform, const ISize& documentSize,
                   BufferMgr* buffers, uint32_t options, DataStorage::ProgressData* progress) override;
    // The base validation, entries numbered and their masks validated; then (unless only marked
    // objects are asked and 0x100 is clear) the content and source planes in the document's
    // format, and the layer showing its source when no filter stands in between.
    void UpdateThumbnail(const DocumentFormat& document, int mode) override;

    uint32_t GetSmartFlags() const { return soFlags_; }
    void SetRasterising(bool on) { setSmartFlag(Rasterising, on); }
    void SetTreatAsRaster(bool on) { setSmartFlag(Rasterising, on); }
    void SetRenderedBoundsStale(bool on) { setSmartFlag(BoundsStale, on); }
    void SetFiltersOff(bool on) { setSmartFlag(FiltersOff, on); }
    // 0x100 into the layer flags (content changed, bounds untouched) and rendering needed.
    void MarkRenderNeeded();
    void MarkFiltersChanged() { MarkRenderNeeded(); }
    void ClearRenderNeeded() { setSmartFlag(RenderNeeded, false); }
    // Not switched off and at least one entry enabled.
    bool HasActiveFilters() const;
    bool HasEnabledSmartFilter() const { return HasActiveFilters(); }

    // ---- Content and placement.
    const PixelPlane::ptr_t& GetContent() const { return content_; }
    void SetContent(const PixelPlane::ptr_t& content) { content_ = content; }
    float angle = 0.0f;
    double scaleX = 1.0, scaleY = 1.0, shearX = 0.0, shearY = 0.0, perspectiveX = 0.0, perspectiveY = 0.0;
    double originX = 0.0, originY = 0.0;

    // The content placed: the start of the smart filters.
    const PixelPlane::ptr_t& GetSourcePlane() const { return source_; }
    void SetSource(const PixelPlane::ptr_t& plane, const DPoint& position, const IRect& bounds);
    const DPoint& GetSourcePosition() const { return sourcePosition_; }
    const IRect& GetSourceBounds() const { return sourceBounds_; }
    // The layer shows the source plane at the source position; bounds from its transparency when
    // they are stale, else the source bounds.
    void ResetToSource();

    // ---- The rendered result (the filters' output).
    const PixelPlane::ptr_t& GetRenderedPlane() const { return rendered_; }
    void SetRenderedPlane(const PixelPlane::ptr_t& plane) { rendered_ = plane; }
    // The layer shows the rendered plane at the placement origin, with the rendered bounds.
    void UseRenderedPlane();
    const IRect& GetRenderedBounds();

    // ---- Smart filters.
    const std::vector<sSmartFilter>& Filters() const { return filters_; }
    std::vector<sSmartFilter>& FiltersForEdit() { return filters_; }
    static int NextSmartFilterId();
    // The id of a new mask of the layer's smart filters: n x 0x1000000 + the layer id's low 24
    // bits, n the smallest number from 1 that no entry mask of the layer carries.
    uint32_t NextFilterMaskId() const;
    // The smart-filter cache serving this layer; a retired one is dropped first.
    sBaseSOFsCache::ptr_t& GetCacheSlot();
    const sBaseSOFsCache::ptr_t& CacheSlot() const { return cache_; }

    // ---- Link: 0 embedded or unchanged, 1 the file is missing, 2 the file changed.
    QString linkPath;
    qint64 linkSize = 0;
    QDateTime linkTime;
    QString embeddedSource;  // not empty for an embedded smart object
    int GetLinkState() const;

protected:
    PixelPlane* PixelPlaneForEdit() override;

private:
    void setSmartFlag(uint32_t bit, bool on) { soFlags_ = on ? (soFlags_ | bit) : (soFlags_ & ~bit); }
    IRect alphaBounds(const PixelPlane* plane) const;

    uint32_t soFlags_ = BoundsStale;
    PixelPlane::ptr_t content_;
    PixelPlane::ptr_t source_;
    DPoint sourcePosition_;
    IRect sourceBounds_;
    PixelPlane::ptr_t rendered_;
    IRect renderedBounds_;
    std::vector<sSmartFilter> filters_;
    sBaseSOFsCache::ptr_t cache_;
};

} // namespace Orvex::Document
