/*
 * Finds and replaces the pen's stroke-map record in a document's metadata and looks up raster
 * layers by id. Reading hands out the stored record, while editing puts a new copy in its place
 * first.
 */
#include "filters/retouch/PenMapHolder.h"

#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"

namespace Orvex::Document::Filters {

namespace {
// Null for a variant of another type or a holder of another class. The pointer is borrowed and
// lives only as long as something keeps the holder.
PenMapHolder* holderOf(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<VariantDataHolder::ptr_t>())
        return nullptr;
    return dynamic_cast<PenMapHolder*>(value.value<VariantDataHolder::ptr_t>().get());
}
} // namespace

const PenMapHolder* FindPenMap(const DocumentData* document, const char* sectionPath, const char* key)
{
    if (!document)
        return nullptr;
    const MetaDataSection::ptr_t& section = document->GetMetaSection(sectionPath);
    if (!section)
        return nullptr;
    const QVariant* value = section->FindValue(key);
    return value ? holderOf(*value) : nullptr;
}

// Each call stores a new copy, so a pointer from an earlier call no longer refers to the
// document's record.
PenMapHolder* EditPenMap(WorkSpace& ws, const char* sectionPath, const char* key)
{
    if (!ws.InTransaction())
        return nullptr;
    MetaDataSection* section = ws.EditMetaData(sectionPath);
    if (!section)
        return nullptr;
    // A variant copy may share its holder with older versions without raising the count, so the
    // record is always replaced by a private copy (the stroke-map tiles stay shared).
    const QVariant* value = section->FindValue(key);
    // An entry that is not a pen map counts as missing and is replaced by an empty record.
    const PenMapHolder* old = value ? holderOf(*value) : nullptr;
    PenMapHolder::ptr_t own(old ? new PenMapHolder(*old) : new PenMapHolder);
    section->SetValue(key, QVariant::fromValue(VariantDataHolder::ptr_t(own.get())));
    return own.get();
}

const Layer::ptr_t& FindRasterLayer(const DocumentData* document, uint32_t id)
{
    // Static, because the function returns a reference that must outlive the call.
    static const Layer::ptr_t none;
    if (!document)
        return none;
    const Layer::ptr_t& layer = document->FindLayer(id);
    return qobject_cast<const RasterLayer*>(layer.get()) ? layer : none;
}

} // namespace Orvex::Document::Filters
