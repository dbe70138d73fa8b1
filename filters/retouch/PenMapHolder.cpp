#include "filters/retouch/PenMapHolder.h"

#include "document/data/DocumentData.h"
#include "document/workspace/WorkSpace.h"

namespace Orvex::Document::Filters {

namespace {
PenMapHolder* holderOf(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<VariantDataHolder::ptr_t>())
        return nullptr;
    return dynamic_cast<PenMapHolder*>(value.value<VariantDataHolder::ptr_t>().get());
}
} // namespace

const PenMapHolder* findPenMapHolder(const DocumentData* document)
{
    if (!document)
        return nullptr;
    const MetaDataSection::ptr_t& section = document->GetMetaSection(kPenMapSectionPath);
    if (!section)
        return nullptr;
    const QVariant* value = section->FindValue(kPenMapEntry);
    return value ? holderOf(*value) : nullptr;
}

PenMapHolder* editPenMapHolder(WorkSpace& ws)
{
    if (!ws.InTransaction())
        return nullptr;
    MetaDataSection* section = ws.EditMetaData(kPenMapSectionPath);
    if (!section)
        return nullptr;
    // A variant copy may share its holder with older versions without raising the count, so the
    // record is always replaced by a private copy (the stroke-map tiles stay shared).
    const QVariant* value = section->FindValue(kPenMapEntry);
    const PenMapHolder* old = value ? holderOf(*value) : nullptr;
    PenMapHolder::ptr_t own(old ? new PenMapHolder(*old) : new PenMapHolder);
    section->SetValue(kPenMapEntry, QVariant::fromValue(VariantDataHolder::ptr_t(own.get())));
    return own.get();
}

} // namespace Orvex::Document::Filters
