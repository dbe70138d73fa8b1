/*
 * Turns a pen map record into bytes and back, and finds or prepares the record behind a metadata
 * entry. toBytes and fromBytes mirror each other field by field, so a change to one needs the same
 * change in the other. Both lookups try the entry as a live record first and as bytes second; the
 * reading one leaves the entry alone, while the editing one may replace its value so that the
 * entry owns what the caller changes.
 */
#include "restore/pens/PenMap.h"

#include "storage/ChannelType.h"

#include <QDataStream>
#include <QIODevice>

#include <vector>

namespace Orvex {
namespace Document {

int variantDataHolderMetaTypeId()
{
    static const int id =
        qRegisterMetaType<VariantDataHolder::ptr_t>("Orvex::Document::VariantDataHolder::ptr_t");
    return id;
}

namespace Filters {

using DataStorage::DataChannel;

namespace {

constexpr quint32 kMagic = 0x504d4150; // "PMAP"
constexpr quint32 kVersion = 1;
// deflate cannot shrink data by more than about 1032:1; a claimed size beyond that is damage.
constexpr qint64 kMaxDeflateRatio = 1032;
constexpr qint64 kMaxElements = qint64(1) << 30;

// The pointer is borrowed: the local reference ends with the call, so the record lives on only
// through the variant passed in. A null reference or a holder of another class comes out of the
// dynamic_cast as null.
PenMapRecord* recordOf(const QVariant& v)
{
    if (v.userType() != variantDataHolderMetaTypeId())
        return nullptr;
    const VariantDataHolder::ptr_t p = v.value<VariantDataHolder::ptr_t>();
    return dynamic_cast<PenMapRecord*>(p.get());
}

} // namespace

PenMapRecord::PenMapRecord(const PenMapRecord& other)
    : VariantDataHolder(other),
      eventKind(other.eventKind),
      eventPoint(other.eventPoint),
      eventData(other.eventData),
      strokeMapCopy(other.strokeMapCopy),
      strokeRectsCopy(other.strokeRectsCopy)
{
}

QByteArray PenMapRecord::toBytes() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Pinned to the same value as in fromBytes, because the stream version governs how the
    // QVariant is encoded.
    s.setVersion(QDataStream::Qt_5_15);
    s << kMagic << kVersion << qint32(eventKind) << eventPoint.x << eventPoint.y << eventData;
    const int w = strokeMapCopy.width(), h = strokeMapCopy.height();
    s << qint32(w) << qint32(h);
    QByteArray pixels;
    if (w > 0 && h > 0) {
        pixels.resize(int(qint64(w) * h));
        DataStorage::getData(strokeMapCopy, strokeMapCopy.rect(), pixels.data(), unsigned(w));
    }
    // An empty map still gives four zero bytes here (plain size 0), which fromBytes accepts
    // without inflating.
    s << qCompress(pixels);
    s << quint32(strokeRectsCopy.size());
    for (const IRect& r : strokeRectsCopy)
        s << qint32(r.left) << qint32(r.top) << qint32(r.right) << qint32(r.bottom);
    return out;
}

PenMapRecord::ptr_t PenMapRecord::fromBytes(const QByteArray& bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0, version = 0;
    s >> magic >> version;
    if (s.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        return nullptr;
    ptr_t rec(new PenMapRecord);
    qint32 kind = 0, w = 0, h = 0;
    s >> kind >> rec->eventPoint.x >> rec->eventPoint.y >> rec->eventData >> w >> h;
    if (s.status() != QDataStream::Ok || w < 0 || h < 0 || qint64(w) * h > kMaxElements ||
        w > DataChannel::MaxSide || h > DataChannel::MaxSide)
        return nullptr;
    rec->eventKind = kind;
    QByteArray packed;
    s >> packed;
    if (s.status() != QDataStream::Ok || packed.size() < 4)
        return nullptr;
    const qint64 elements = qint64(w) * h;
    // qCompress puts the plain size first (big-endian); it must be the map's before inflating.
    const qint64 claimed = (qint64(uchar(packed[0])) << 24) | (qint64(uchar(packed[1])) << 16) |
                           (qint64(uchar(packed[2])) << 8) | qint64(uchar(packed[3]));
    // Example: 100 packed bytes can stand for at most 1032 × 100 + 1024 = 104224 elements, so a
    // 400 × 300 map (120000) is refused before its memory is claimed.
    if (claimed != elements || elements > kMaxDeflateRatio * packed.size() + 1024)
        return nullptr;
    if (elements > 0) {
        const QByteArray pixels = qUncompress(packed);
        if (pixels.size() != elements)
            return nullptr;
        rec->strokeMapCopy = DataChannel(ISize(w, h), DataStorage::ChannelU8);
        DataStorage::setData(rec->strokeMapCopy, rec->strokeMapCopy.rect(), pixels.constData(), unsigned(w));
    }
    quint32 count = 0;
    s >> count;
    // A rectangle takes 16 bytes, so the count is held against the whole input before the loop; a
    // count that still overruns the rest fails on the stream status inside it.
    if (s.status() != QDataStream::Ok || qint64(count) * 16 > qint64(bytes.size()))
        return nullptr;
    for (quint32 i = 0; i < count; ++i) {
        qint32 l, t, r, b;
        s >> l >> t >> r >> b;
        if (s.status() != QDataStream::Ok)
            return nullptr;
        rec->strokeRectsCopy.add(IRect(l, t, r, b));
    }
    if (!s.atEnd())
        return nullptr;
    return rec;
}

PenMapRecord::ptr_t FindPenMap(const MetaData& document, const QString& path, const QString& key)
{
    const MetaDataSection* section = document.GetSection(path);
    if (!section || !section->HasValue(key))
        return nullptr;
    // This copy holds a reference, which keeps the record alive until the result has taken its
    // own.
    const QVariant value = section->GetValue(key);
    if (PenMapRecord* rec = recordOf(value))
        return PenMapRecord::ptr_t(rec);
    if (value.userType() == QMetaType::QByteArray)
        return PenMapRecord::fromBytes(value.toByteArray());
    return nullptr;
}

PenMapRecord* EditPenMap(MetaData& workspace, const QString& path, const QString& key)
{
    MetaDataSection* section = workspace.EditSection(path, key);
    if (!section)
        return nullptr;
    if (QVariant* entry = section->HasValue(key) ? section->valuePtr(key) : nullptr) {
        PenMapRecord* rec = recordOf(*entry);
        PenMapRecord::ptr_t decoded;
        if (!rec && entry->userType() == QMetaType::QByteArray) {
            decoded = PenMapRecord::fromBytes(entry->toByteArray());
            rec = decoded.get();
        }
        // Unless the entry takes over the decoded record, the caller's changes would go to an
        // object that dies on return.
        if (decoded) {
            *entry = QVariant::fromValue(VariantDataHolder::ptr_t(decoded.get()));
            return decoded.get(); // the entry now holds it
        }
        if (rec) {
            // The entry holds one reference; any other holder is an older undo state.
            if (rec->refCount() > 1) {
                // recordOf has dropped its temporary reference by now, so the count shows lasting
                // holders only. After the swap the entry keeps the copy alive when own goes out of
                // scope.
                VariantDataHolder::ptr_t own(new PenMapRecord(*rec));
                *entry = QVariant::fromValue(own);
                return static_cast<PenMapRecord*>(own.get());
            }
            return rec;
        }
    }
    // Reached for a missing entry, a null reference, a foreign type and bytes that fail to decode.
    VariantDataHolder::ptr_t fresh(new PenMapRecord);
    section->SetValue(key, QVariant::fromValue(fresh));
    return static_cast<PenMapRecord*>(fresh.get());
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
