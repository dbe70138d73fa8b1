#pragma once
// The stroke-map record of a document: the end of the last committed pen stroke, the marks and the
// exact rectangles of the last transaction's pen marks. It lives in the document metadata (section
// "/TMP/FILTER_Pentimore", entry "PenMap") as a VariantDataHolder::ptr_t, so that undo and redo
// bring the marks back with the pixels. Versions share one record until one of them changes it:
// EditPenMap copies a shared record first (its stroke map shares the tiles).
//
// GUI thread only (the filter's transaction steps).

#include "document/layers/Layer.h"
#include "document/metadata/MetaData.h"
#include "filters/retouch/PenEvent.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

#include <cstdint>

namespace Orvex::Document {
class DocumentData;
class WorkSpace;
} // namespace Orvex::Document

namespace Orvex::Document::Filters {

inline constexpr const char* kPenMapSectionPath = "/TMP/FILTER_Pentimore";
inline constexpr const char* kPenMapEntry = "PenMap";

struct PenMapHolder : public VariantDataHolder
{
    using ptr_t = RefPtr<PenMapHolder>;

    PenMapHolder() = default;
    PenMapHolder(const PenMapHolder& other) = default;

    // The last pen event: kind 0 at (0, 0) with no data when new.
    int eventKind = PenPoint;
    DPoint eventPoint;
    QVariant eventData;
    DataStorage::DataChannel strokeMapCopy; // 8-bit, 0 x 0 when new
    RectRegion strokeRectsCopy;

    PenEvent event() const { return PenEvent{eventKind, eventPoint, eventData}; }
    void setEvent(const PenEvent& e)
    {
        eventKind = e.kind;
        eventPoint = e.point;
        eventData = e.data;
    }
};

// The record under the section path and key of the document, or null; nothing is detached.
const PenMapHolder* FindPenMap(const DocumentData* document, const char* sectionPath, const char* key);
// The record of the workspace's edited document, created when missing and copied when shared;
// null outside a transaction.
PenMapHolder* EditPenMap(WorkSpace& ws, const char* sectionPath, const char* key);
// The holder of the document's raster layer of that id; a shared empty holder for any other layer
// or none.
const Layer::ptr_t& FindRasterLayer(const DocumentData* document, uint32_t id);

} // namespace Orvex::Document::Filters
