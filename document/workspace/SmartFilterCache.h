#pragma once
// WorkSpace::sSOFsCache: the results of a smart object's filter chain. It owns a private
// workspace whose document holds one raster layer (the working layer) and re-runs an entry by
// installing the entry's real filter there. Per entry it keeps the raw filter output and the
// blended result, so that a change of entry k runs entries k and later only. The working layer's
// name tells which state it holds: "-1" the source, a decimal index k the result of entry k.
//
// The cache shows a result by giving the smart object of the current document that plane; the
// shown plane is a function of source and entries, so every version sharing that layer object
// shows the same pixels. GUI thread only.

#include "document/workspace/WorkSpace.h"

#include <QPointer>

namespace Orvex::Document {

class SmartObjectLayer;

struct WorkSpace::sSOFsCache : public sBaseSOFsCache
{
    using ptr_t = RefPtr<sSOFsCache>;
    using PixelPlane = DataStorage::PixelPlane;

    // State word of an entry.
    static constexpr uint32_t RunAgain = 0x1;    // the filter must run again
    static constexpr uint32_t BlendAgain = 0x2;  // the blend must be done again

    struct sEntry
    {
        uint32_t state = RunAgain | BlendAgain;
        PixelPlane::ptr_t raw;     // the filter's output
        PixelPlane::ptr_t result;  // the output blended over the entry's input
        DataStorage::DataChannel::ptr_t maskChannel;
        DPoint position;
        IRect bounds;
        std::vector<QImage> thumbnails;
    };

    ~sSOFsCache() override;

    // A cache for the smart object; upTo 0 or more saves the shown state first.
    static ptr_t Create(WorkSpace* owner, const DocumentData& document, SmartObjectLayer* layer, int upTo);

    // Runs the chain up to entry upTo (-1 the source, below -1 the saved state or the last entry)
    // and shows it; true when the smart object's content changed.
    bool Apply(int upTo);
    // Entries from `from` on get `bits`; a filter to run again drops its output, a blend to do
    // again drops the result.
    void Invalidate(int from, uint32_t bits);
    bool RestoreSaved();
    // Keeps the smart object's shown state for RestoreSaved.
    void SaveShown();
    // The bound layer shows its whole chain again: its saved state, or the chain run to its end.
    // The cache calls it before it leaves a layer the history shares.
    bool ShowWhole();
    // The smart object's shown state into entry index.
    void StoreEntryState(int index, sEntry& entry);
    // The working layer's output of entry index into its cache entry (blended unless normal at
    // full opacity).
    void StoreFilterResult(int index, RasterLayer& result, const PixelPlane::ptr_t& input);
    // Shows the entry's mask in the owner's document (index -1 removes it).
    void SelectEntrySelection(int index, bool makeActive);
    // Before a document state is stored: the remembered active selection back, a shown mask out.
    void Settle(DocumentData& document);

    SmartObjectLayer* GetLayer() const { return layer_.data(); }
    uint32_t LayerId() const { return layerId_; }
    bool Bound() const { return !layer_.isNull(); }
    void Bind(SmartObjectLayer* layer);
    bool HasSaved() const { return bool(savedPlane_); }
    bool ShowsPart() const { return showsPart_; }
    bool InEditMode() const { return editMode_; }
    std::vector<sEntry>& Entries() { return entries_; }
    WorkSpace* Owner() const { return owner_; }
    void SetOwner(WorkSpace* ws) { owner_ = ws; }
    uint32_t DocumentId() const { return documentId_; }
    // The private workspace ends when the owner lets the cache go, so that a cache kept by layers
    // of the history holds planes only; it is made again when an entry has to run.
    void ReleasePrivate();

private:
    sSOFsCache() = default;
    RasterLayer* workingLayer() const;
    void show(const PixelPlane::ptr_t& plane, const DPoint& position, const IRect& bounds,
              const std::vector<QImage>& thumbnails);
    bool runEntry(int index);
    bool ensurePrivate();
    // The working layer takes the plane in a private transaction; holds: what it then holds.
    void setWorking(const PixelPlane::ptr_t& plane, const DPoint& position, const IRect& bounds, int holds);

    WorkSpace* owner_ = nullptr;
    uint32_t documentId_ = 0;
    QPointer<SmartObjectLayer> layer_;
    uint32_t layerId_ = 0;
    PixelPlane::ptr_t savedPlane_;
    DPoint savedPosition_;
    IRect savedBounds_;
    std::vector<QImage> savedThumbnails_;
    bool editMode_ = false;
    bool showsPart_ = false;  // the layer shows the chain only up to an entry before its end
    int32_t rememberedSelectionId_ = 0;
    WorkSpace::ptr_t private_;
    uint32_t channels_ = 0;
    int sampleType_ = 0;
    DataStorage::ProfilePtr profile_;
    ISize size_;
    uint32_t workingId_ = 0;
    int workingHolds_ = -2;  // -1 the source, k the result of entry k, -2 unknown
    std::vector<sEntry> entries_;
};

// While a command copies, merges or rasterises layers: a smart object whose earlier smart filter is
// selected (so that it shows the chain only up to it) shows the result of all its filters, and
// the active selection is the document's own rather than a shown smart-filter mask. The release
// puts both back.
class SmartFilterStageGuard
{
public:
    explicit SmartFilterStageGuard(WorkSpace* ws);
    ~SmartFilterStageGuard();
    SmartFilterStageGuard(const SmartFilterStageGuard&) = delete;
    SmartFilterStageGuard& operator=(const SmartFilterStageGuard&) = delete;

private:
    WorkSpace* ws_;
    WorkSpace::sSOFsCache::ptr_t cache_;
    int index_ = -1;
    uint32_t flags_ = 0;  // 1: the whole chain is shown; 2: the active selection was a mask
    int32_t savedSelectionId_ = 0;
};

} // namespace Orvex::Document
