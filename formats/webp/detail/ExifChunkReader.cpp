/*
 * Turns the payload of an EXIF chunk into a tree of metadata nodes. ParseExifChunk finds the byte
 * order mark, reads IFD0 and then follows the positions its entries gave to the other directories.
 * ExifBlock decodes numbers and entry values, and Walk files them under names from the tag tables.
 * Directory bounds are checked before entries are read, and value bounds before a value is
 * decoded; the raw read functions rely on those checks.
 */
#include "formats/webp/detail/ExifChunk.h"

#include "formats/webp/detail/ExifChunkTags.h"

#include <QDateTime>
#include <QStringList>

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

enum : quint16 { kExifPointer = 0x8769, kGpsPointer = 0x8825, kInteropPointer = 0xA005, kIsoTag = 0x8827,
                 kFlashTag = 0x9209 };

// Bounds-checked reads in the block's byte order; every offset counts from the start of the payload.
class ExifBlock
{
public:
    // Borrows `data`, which must outlive the block. `base` is where the byte order mark stands,
    // since the offsets stored in a TIFF block count from there.
    ExifBlock(const char* data, int size, int base, bool bigEndian)
        : data_(reinterpret_cast<const quint8*>(data)), size_(size), base_(base), big_(bigEndian)
    {
    }

    int base() const { return base_; }
    // The sum is 64-bit, so a 32-bit offset plus a large length cannot wrap.
    bool holds(qint64 offset, qint64 bytes) const { return offset >= 0 && bytes >= 0 && offset + bytes <= size_; }

    // No bounds check: callers ask holds() first. The bytes 01 02 give 258 in a big-endian block
    // and 513 in a little-endian one.
    quint64 number(qint64 offset, int bytes) const
    {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint64(data_[offset + i]) << (8 * (big_ ? bytes - 1 - i : i));
        return v;
    }
    quint16 u16(qint64 offset) const { return quint16(number(offset, 2)); }
    quint32 u32(qint64 offset) const { return quint32(number(offset, 4)); }
    QByteArray bytes(qint64 offset, qint64 count) const
    {
        return QByteArray(reinterpret_cast<const char*>(data_ + offset), int(count));
    }

    // The value of the 12-byte entry at `entry`; false when its bytes lie outside the payload.
    bool value(qint64 entry, QVariant& out) const;

private:
    QVariant element(quint16 type, qint64 offset) const;

    const quint8* data_;
    int size_;
    int base_;
    bool big_;
};

QVariant ExifBlock::element(quint16 type, qint64 offset) const
{
    switch (ExifType(type)) {
    case ExifType::BYTE: return int(number(offset, 1));
    case ExifType::SHORT: return int(u16(offset));
    case ExifType::LONG: return uint(u32(offset));
    case ExifType::SBYTE: return int(qint8(number(offset, 1)));
    case ExifType::SSHORT: return int(qint16(u16(offset)));
    case ExifType::SLONG: return int(qint32(u32(offset)));
    case ExifType::RATIONAL: return double(u32(offset)) / double(u32(offset + 4));
    case ExifType::SRATIONAL: return double(qint32(u32(offset))) / double(qint32(u32(offset + 4)));
    case ExifType::FLOAT: {
        // u32 has already settled the byte order; memcpy then reinterprets the bits.
        const quint32 bits = u32(offset);
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    case ExifType::DOUBLE: {
        const quint64 bits = number(offset, 8);
        double d;
        memcpy(&d, &bits, 8);
        return d;
    }
    default: return QVariant();
    }
}

// An entry is tag (2 bytes), type (2), count (4) and value or offset (4). One number gives a plain
// value and several give a list; a count of 0 of a numeric type gives an empty list.
bool ExifBlock::value(qint64 entry, QVariant& out) const
{
    const quint16 type = u16(entry + 2);
    const quint32 count = u32(entry + 4);
    const int size = ExifElementSize(type);
    const qint64 total = qint64(count) * size;
    // Up to four bytes sit in the entry itself: two SHORTs do, while three take 6 bytes and are
    // found through the offset.
    const qint64 at = total <= 4 ? entry + 8 : qint64(base_) + u32(entry + 8);
    // This also limits `count`, so the loop below cannot build a list longer than the payload
    // could hold.
    if (!holds(at, total))
        return false;
    switch (ExifType(type)) {
    case ExifType::ASCII: {
        QByteArray text = bytes(at, total);
        // With a closing NUL the text ends at the first NUL in it; without one it is kept whole.
        if (!text.isEmpty() && text.endsWith('\0'))
            text.truncate(text.indexOf('\0'));
        out = QString::fromLatin1(text);
        return true;
    }
    case ExifType::UNDEFINED: out = bytes(at, total); return true;
    default: break;
    }
    // An unknown type still succeeds, with a null value, so the tag's presence is recorded.
    if (size == 0) {
        out = QVariant();
        return true;
    }
    if (count == 1) {
        out = element(type, at);
        return true;
    }
    QVariantList list;
    for (quint32 i = 0; i < count; ++i)
        list.append(element(type, at + qint64(i) * size));
    out = list;
    return true;
}

// The name of a tag that the tables do not list: 0x00FE becomes "tag:00fe".
QByteArray tagName(quint16 tag)
{
    return "tag:" + QByteArray::number(tag, 16).rightJustified(4, '0');
}

void setEntry(const ContainerNode::ptr_t& c, const QByteArray& name, const QVariant& value)
{
    c->SetDataNode(DataNode::CreateWithValue(name, value));
}

// The document-property mirror of a row of the "STD" group; the first value wins.
void mirror(const ContainerNode::ptr_t& std, const ExifTagRow& row, const QVariant& value)
{
    // The pixel dimensions are marked as document properties in the table but are not mirrored.
    if (row.tag == 0x0100 || row.tag == 0x0101 || row.tag == 0xA002 || row.tag == 0xA003)
        return;
    const QByteArray name = row.tag == 0x013B ? "Author" : row.tag == 0x9003 ? "CreationDate"
                          : row.tag == 0x9286 ? "Comment" : row.name;
    // The node handed back for an absent name has an empty name.
    if (!std->FindDataNode(name)->name().isEmpty())
        return;
    QVariant mirrored = value;
    if (row.tag == 0x9003) {
        // The other formats' writers take the creation date as a date-time.
        const QDateTime when = QDateTime::fromString(value.toString(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (when.isValid())
            mirrored = when;
    }
    setEntry(std, name, mirrored);
}

void storeIso(const ContainerNode::ptr_t& exif, const ExifTagRow& row, const QVariant& value)
{
    // A single 400 becomes a list of one and fills the first entry; 400 and 200 fill both.
    const QVariantList list = ExifElementList(value);
    const ContainerNode::ptr_t iso = ContainerNode::Create(row.name);
    if (!list.isEmpty())
        setEntry(iso, "ISO Speed", list[0].toInt());
    if (list.size() > 1)
        setEntry(iso, "ISO Latitude", list[1].toInt());
    exif->SetChild(iso);
    // The value itself too, under the name the writers know: the container alone is not written
    // back, and every save lost the ISO.
    setEntry(exif, "ISOSpeedRatings", value);
}

void storeFlash(const ContainerNode::ptr_t& exif, const ExifTagRow& row, const QVariant& value)
{
    static const char* const modes[] = {"Unknown", "On", "Off", "Auto"};
    const int f = value.toInt();
    const auto truth = [](bool b) { return QStringLiteral("%1").arg(b ? "True" : "False"); };
    const ContainerNode::ptr_t flash = ContainerNode::Create(row.name);
    // For example, 0x19 gives Fired True, Return 0, Mode Auto (0x18 >> 3 is 3), Function False and
    // RedEyeMode False. The mode mask leaves two bits, so the index stays within `modes`.
    setEntry(flash, "Fired: ", truth(f & 0x01));
    setEntry(flash, "Return: ", QString::number(f & 0x06));
    setEntry(flash, "Mode: ", QString::fromLatin1(modes[(f & 0x18) >> 3]));
    setEntry(flash, "Function: ", truth(f & 0x20));
    setEntry(flash, "RedEyeMode: ", truth(f & 0x40));
    exif->SetChild(flash);
    setEntry(exif, "Flash", f);  // as for the ISO
}

// State of one parse. The directory positions start at 0, which stands for not seen; pointer()
// fills them in while entries are read, and ParseExifChunk follows them afterwards. The block is
// held by reference and must outlive this. ParseExifChunk sets the first four members by position,
// so their order matters.
struct Walk
{
    const ExifBlock& block;
    ContainerNode::ptr_t root, std, exif;
    qint64 exifAt = 0, gpsAt = 0, interopAt = 0;

    // The entry count at `at` when the directory's entries lie inside the payload, else -1.
    int entriesAt(qint64 at) const
    {
        if (!block.holds(at, 2))
            return -1;
        const int n = block.u16(at);
        return block.holds(at + 2, 12 * qint64(n)) ? n : -1;
    }

    // The three directory pointers; the Exif directory's own pointer counts in IFD0 only.
    bool pointer(quint16 tag, const QVariant& value, bool exifDirectory)
    {
        qint64* target = tag == kGpsPointer ? &gpsAt : tag == kInteropPointer ? &interopAt
                       : tag == kExifPointer && !exifDirectory ? &exifAt : nullptr;
        // Made absolute: with the byte order mark at byte 6, a pointer of 26 means byte 32.
        if (target)
            *target = value.toLongLong() + block.base();
        return target != nullptr;
    }

    void store(quint16 tag, const QVariant& value)
    {
        const ExifTagRow* row = ExifChunkTags.find(tag);
        if (!row) {
            setEntry(exif, tagName(tag), value);
            return;
        }
        setEntry(exif, row->name, value);
        if (row->documentProperty)
            mirror(std, *row, value);
    }

    // The entries of IFD0 or of the Exif directory, `n` of them at `at`.
    void entries(qint64 at, int n, bool exifDirectory)
    {
        // The link to a further directory that follows the entries is not read.
        for (int i = 0; i < n; ++i) {
            const qint64 entry = at + 2 + 12 * qint64(i);
            const quint16 tag = block.u16(entry);
            QVariant value;
            if (!block.value(entry, value))
                continue;  // its value lies outside the payload
            // Ahead of the storing branches, so a followed pointer does not appear as metadata.
            if (pointer(tag, value, exifDirectory))
                continue;
            // The result of find() is used without a test, so the main table must keep rows for
            // both tags. In IFD0 the two are stored like other entries.
            if (exifDirectory && tag == kIsoTag)
                storeIso(exif, *ExifChunkTags.find(tag), value);
            else if (exifDirectory && tag == kFlashTag)
                storeFlash(exif, *ExifChunkTags.find(tag), value);
            else
                store(tag, value);
        }
    }

    // Reads a directory that needs no special handling into a child `name` of `parent`. Entries
    // whose value lies outside the payload are left out. False means the directory itself does not
    // fit and nothing was added.
    bool leaf(qint64 at, const char* name, const ExifTagTable& names, const ContainerNode::ptr_t& parent)
    {
        const int n = entriesAt(at);
        if (n < 0)
            return false;
        const ContainerNode::ptr_t c = ContainerNode::Create(name);
        for (int i = 0; i < n; ++i) {
            const qint64 entry = at + 2 + 12 * qint64(i);
            const quint16 tag = block.u16(entry);
            QVariant value;
            if (!block.value(entry, value))
                continue;
            const ExifTagRow* row = names.find(tag);
            setEntry(c, row ? QByteArray(row->name) : tagName(tag), value);
        }
        parent->SetChild(c);
        return true;
    }
};

}  // namespace

ContainerNode::ptr_t ParseExifChunk(const char* data, int size)
{
    const ContainerNode::ptr_t root = ContainerNode::Create("/");
    const ContainerNode::ptr_t std = ContainerNode::Create("STD"), exif = ContainerNode::Create("EXIF");
    root->SetChild(std);
    root->SetChild(exif);
    int base = 0;
    // A six-byte prefix of "Exif" and two zero bytes, for example, puts `base` at 6.
    while (base + 1 < size && !((data[base] == 'I' && data[base + 1] == 'I') || (data[base] == 'M' && data[base + 1] == 'M')))
        ++base;
    // No mark found, as with an empty payload: the tree has its two empty sections.
    if (base + 1 >= size)
        return root;
    const ExifBlock block(data, size, base, data[base] == 'M');
    // IFD0 may lie anywhere after the header: exiftool puts a marker before it.
    if (!block.holds(base, 8) || block.u16(base + 2) != 42 || block.u32(base + 4) < 8)
        return root;
    Walk walk{block, root, std, exif};
    const qint64 ifd0 = qint64(base) + block.u32(base + 4);
    const int n0 = walk.entriesAt(ifd0);
    if (n0 < 0)
        return root;
    walk.entries(ifd0, n0, false);
    if (walk.exifAt >= 1) {
        const int n = walk.entriesAt(walk.exifAt);
        if (n < 0)
            return root;
        // Read before the next two because this directory may itself set interopAt and gpsAt.
        walk.entries(walk.exifAt, n, true);
    }
    // Interoperability tags 0x0001 and 0x0002 have rows in the main table; GPS reuses those
    // numbers and needs its own. An Interoperability directory that does not fit also ends the
    // parse before GPS.
    if (walk.interopAt >= 1 && !walk.leaf(walk.interopAt, "Interoperability", ExifChunkTags, exif))
        return root;
    if (walk.gpsAt >= 1)
        walk.leaf(walk.gpsAt, "GPS", ExifChunkGpsTags, root);
    return root;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
