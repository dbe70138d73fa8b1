#pragma once

#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"
#include "foundation/Tagged.h"
#include "storage/DataChannel.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// The retouching filter's pen map record: the stroke map and the last pen event, kept in the
// document metadata (section "/TMP/FILTER_Pentimore", key "PenMap") so that undo and redo restore
// them with the pixels. Every undo state holds its own reference; EditPenMap gives a changing
// state its own copy (the stroke-map tiles stay shared until written).
//
// The metadata tree is reached through the two small interfaces below, which the document's
// metadata implements. A metadata entry holds the record as a variant of the registered type
// "Orvex::Document::VariantDataHolder::ptr_t"; a stored document may also hold it in its byte form
// (toBytes), which is decoded on first use. A damaged byte form counts as no record.
//
// Threads: the GUI thread, in the filter's transaction steps.

namespace Orvex {
namespace Document {

// A reference-counted value that a metadata entry can hold.
class VariantDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged
{
public:
    using ptr_t = RefPtr<VariantDataHolder>;
    ~VariantDataHolder() override = default;
};

// One section of the document metadata.
class MetaDataSection
{
public:
    virtual ~MetaDataSection() = default;
    virtual bool HasValue(const QString& key) const = 0;
    // A copy of the entry (invalid when missing).
    virtual QVariant GetValue(const QString& key) const = 0;
    // Sets or appends the entry.
    virtual void SetValue(const QString& key, const QVariant& value) = 0;
    // The entry in place, or null.
    virtual QVariant* valuePtr(const QString& key) = 0;
};

// The metadata of one document state.
class MetaData
{
public:
    virtual ~MetaData() = default;
    // For reading; null when the section does not exist.
    virtual const MetaDataSection* GetSection(const QString& path) const = 0;
    // For editing: detaches shared data and creates missing sections. Outside a transaction it
    // reports "Attempt change document outside transaction\n" and returns null.
    virtual MetaDataSection* EditSection(const QString& path, const QString& key) = 0;
};

} // namespace Document
} // namespace Orvex

// Movable, so a variant keeps the reference in place and every variant copy is one more holder:
// the reference count then tells whether another undo state shares a record.
Q_DECLARE_TYPEINFO(Orvex::Document::VariantDataHolder::ptr_t, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(Orvex::Document::VariantDataHolder::ptr_t)

namespace Orvex {
namespace Document {

// Registers "Orvex::Document::VariantDataHolder::ptr_t" once and returns its id.
int variantDataHolderMetaTypeId();

namespace Filters {

constexpr const char* kPenMapSection = "/TMP/FILTER_Pentimore";
constexpr const char* kPenMapKey = "PenMap";

class PenMapRecord : public VariantDataHolder
{
public:
    using ptr_t = RefPtr<PenMapRecord>;

    PenMapRecord() = default;
    // Event fields copied, stroke-map tiles shared, rectangle list copied.
    PenMapRecord(const PenMapRecord& other);

    int eventKind = 0;
    DPoint eventPoint;
    QVariant eventData;
    DataStorage::DataChannel strokeMapCopy; // 8-bit; 0 x 0 when new
    RectRegion strokeRectsCopy;

    // The byte form of a stored document.
    QByteArray toBytes() const;
    // Null for a damaged or foreign byte form; sizes are checked before anything is allocated.
    static ptr_t fromBytes(const QByteArray& bytes);
};

// The record of a section entry, or null (no section, no entry, a value of another type, a null
// reference, a damaged byte form). Read only: a byte form is decoded into a new record that only
// the result holds.
PenMapRecord::ptr_t FindPenMap(const MetaData& document, const QString& path, const QString& key);
// A record the caller may change: the entry's own record, a copy of it when another undo state
// shares it, or a new one (also in place of a value of another type). Null only when the section
// cannot be edited (outside a transaction).
PenMapRecord* EditPenMap(MetaData& workspace, const QString& path, const QString& key);

} // namespace Filters
} // namespace Document
} // namespace Orvex
