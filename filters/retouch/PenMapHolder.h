#pragma once
// The stroke-map record of a document: the end of the last committed pen stroke, the marks and the
// exact rectangles of the last transaction's pen marks. It lives in the document metadata (section
// "/TMP/FILTER_Pentimore", entry "PenMap") as a VariantDataHolder::ptr_t, so that undo and redo
// bring the marks back with the pixels. Versions share one record until one of them changes it:
// editPenMapHolder copies a shared record first (its stroke map shares the tiles).
//
// GUI thread only (the filter's transaction steps).

#include "document/metadata/MetaData.h"
#include "filters/retouch/PenEvent.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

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

    PenEvent strokeEnd;               // kind 0 at (0, 0) with no data when new
    DataStorage::DataChannel strokeMap; // 8-bit, 0 x 0 when new
    RectRegion strokeRects;
};

// The record of the document, or null.
const PenMapHolder* findPenMapHolder(const DocumentData* document);
// The record of the workspace's edited document, created when missing and copied when shared;
// null outside a transaction.
PenMapHolder* editPenMapHolder(WorkSpace& ws);

} // namespace Orvex::Document::Filters
