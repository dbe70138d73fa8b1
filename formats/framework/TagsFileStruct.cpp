/*
 * Walks linked TIFF tag directories in a seekable stream and files their entries as nodes in a
 * tree of containers. ReadDirectory reads the header and starts the main chain; ReadSubDirectory
 * takes entries from ReadEntry and, by tag number, stores them or passes them to the EXIF, GPS,
 * private, XMP and IPTC readers. One visited set runs through the directory readers, so an offset
 * already read is not read again. Nested reads put the stream back where it was, which the entry
 * loops rely on, and turn an exception into false. ReadIptc parses a copied block through a stream
 * of its own.
 */
#include "formats/framework/TagsFileStruct.h"

#include "formats/framework/FileFormatError.h"

#include <QBuffer>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

enum TagType : quint16 {
    TypeNone = 0,
    TypeByte = 1,
    TypeAscii = 2,
    TypeShort = 3,
    TypeLong = 4,
    TypeRational = 5,
    TypeSByte = 6,
    TypeUndefined = 7,
    TypeSShort = 8,
    TypeSLong = 9,
    TypeSRational = 10,
    TypeFloat = 11,
    TypeDouble = 12,
    TypeIfd = 13,
};

// The values at an offset must lie in the data: checked before anything is made for them.
void requireData(BaseReadWrite& s, qint64 at, qint64 bytes, const char* error)
{
    // The sum cannot overflow for ReadEntry's calls: an offset plus base stays below 2^33 and the
    // largest size, 8 bytes times a 32-bit count, below 2^35. A range may end exactly at the end:
    // with 100 bytes of data, 4 bytes at 96 pass and 4 at 97 throw.
    if (at < 0 || bytes < 0 || at + bytes > s.GetSize())
        ThrowFileFormatError(error);
}

// Runs a directory read that keeps the stream where it was: the position comes back on every way
// out, and a failure ends only this read (false).
template <class Read>
bool keepingPosition(BaseReadWrite& s, Read read)
{
    const qint64 start = s.GetPos();
    bool ok = true;
    try {
        read();
    } catch (...) {
        ok = false;
    }
    s.SetPos(start);
    return ok;
}

// A value that does not convert to a number comes out as 0, and the directory readers take any
// offset below 8 as no directory.
quint32 firstU32(const DataNode::ptr_t& node)
{
    return node->GetValueAt(0).toUInt();
}

}  // namespace

// Relies on FindChild returning a container with an empty name, not null, when there is no match;
// that container is then named and attached.
ContainerNode::ptr_t ChildContainer(const ContainerNode::ptr_t& parent, const QByteArray& name)
{
    ContainerNode::ptr_t child = parent->FindChild(name);
    if (child->name().isEmpty()) {
        child->setName(name);
        parent->SetChild(child);
    }
    return child;
}

TagsFileStruct::TagsFileStruct(QIODevice* device, quint32 byteOrderMark) : BaseReadWrite(device, byteOrderMark) {}

TagsFileStruct::~TagsFileStruct() = default;

// The base reader ignores vendor blocks. The callers do not store the entry either, so without an
// override the tag leaves no trace in the tree.
void TagsFileStruct::ReadVendorBlock(const ContainerNode::ptr_t&, qint64, quint32, Visited&) {}

void TagsFileStruct::ReadDngPrivateData(const ContainerNode::ptr_t&, quint32) {}

// Expects the stream at the start of a 12-byte entry: tag (2), type (2), count (4), value field
// (4). The field holds the values when they fit in four bytes, else their offset from base. On
// success the node has at least one value and the stream stands at the next entry; on a throw the
// position is left to the caller's keepingPosition.
void TagsFileStruct::ReadEntry(const DataNode::ptr_t& node, quint32 base)
{
    const quint16 tag = ReadU16();
    const quint16 storedType = ReadU16();
    // The throw ends the whole directory, not just this entry; nodes stored before it stay in the
    // tree.
    if (storedType > TypeIfd)
        ThrowFileFormatError("Bad TIFF tag!");
    quint32 count = ReadU32();
    // A zero count is read as one value, so callers can take the first value of any entry.
    // "Length" then says 1 as well.
    if (count == 0)
        count = 1;
    node->SetAttribute("Id", int(tag));
    // The attributes keep the stored type and count, not the adjusted ones below. Callers test
    // "Type" for TypeIfd, so tag 37500 stored as type 7 is not mistaken for a directory.
    node->SetAttribute("Type", int(storedType));
    node->SetAttribute("Length", count);
    quint16 type = storedType;
    // An IPTC block declared as longs is still a byte string, so it is read as count * 4 bytes: 10
    // longs give 40 bytes while "Length" stays 10. The limit is tested before multiplying because
    // the product could wrap: 0x40000001 * 4 is 4 in 32 bits.
    if (tag == 33723 && type == TypeLong) {
        type = TypeUndefined;
        if (count > MaxEntryBytes / 4)
            ThrowFileFormatError("Bad TIFF tag!");
        count *= 4;
    } else if (tag == 29217 || tag == 29264 || tag == 50740) {
        // These tags are wanted for the offset in their value field. Going by the stored type
        // could follow that offset and return the data there instead.
        type = TypeLong;
        count = 1;
    } else if (tag == 37500) {
        // Only the offset is taken and the vendor block itself is not loaded. ReadExifDirectory
        // passes the resulting "Offset" and the stored "Length" on to ReadVendorBlock.
        type = TypeIfd;
        count = 1;
    }
    const qint64 fieldAt = GetPos();
    // Follows the offset in the value field and checks the range before the caller allocates. With
    // base 12, a field of 100 and 3 rationals, f is 112 and 24 bytes must exist from there.
    const auto valuesAt = [&](qint64 size) -> qint64 {
        qint64 at = fieldAt;
        const qint64 f = qint64(base) + ReadU32At(at);
        requireData(*this, f, size * qint64(count), "Read error!");
        return f;
    };
    switch (type) {
    case TypeByte:
    case TypeAscii:
    case TypeUndefined:
    case TypeSByte: {
        if (count > MaxEntryBytes)
            ThrowFileFormatError("Bad TIFF tag!");
        QByteArray bytes;
        // Up to four bytes sit in the field itself. All four are read and the surplus is cut, so a
        // count of 3 keeps the first three.
        if (count <= 4) {
            bytes.resize(4);
            if (ReadBytes(bytes.data(), 4) != 4)
                ThrowFileFormatError("Bad TIFF tag!");
            bytes.truncate(int(count));
        } else {
            const qint64 f = qint64(base) + ReadU32();
            requireData(*this, f, count, "Bad TIFF tag!");
            if (type != TypeSByte)
                node->SetAttribute("Offset", quint64(f));
            bytes.resize(int(count));
            qint64 at = f;
            if (ReadBytesAt(bytes.data(), count, at) != qint64(count))
                ThrowFileFormatError("Bad TIFF tag!");
        }
        // The whole array is one value, whatever the count, so users take it with GetValueAt(0).
        node->AppendValue(bytes);
        break;
    }
    case TypeShort:
    case TypeSShort: {
        // The same 16 bits give different numbers by type: 0xFFFE is -2 as TypeSShort and 65534 as
        // TypeShort.
        const auto value = [&](quint16 v) { return type == TypeSShort ? int(qint16(v)) : int(v); };
        if (count <= 2) {
            const quint16 a = ReadU16();
            const quint16 b = ReadU16();
            node->AppendValue(value(a));
            if (count == 2)
                node->AppendValue(value(b));
        } else {
            const qint64 f = valuesAt(2);
            std::vector<quint16> v(count);
            qint64 at = f;
            if (ReadU16ArrayAt(v.data(), qint32(count), at) != qint64(count))
                ThrowFileFormatError("Read error!");
            for (quint16 x : v)
                node->AppendValue(value(x));
        }
        break;
    }
    case TypeLong:
    case TypeIfd:
    case TypeSLong:
    case TypeNone: {
        const quint32 f = ReadU32();
        // TypeNone yields the raw field whatever its count, since its value size is unknown; it
        // gets no "Offset".
        if (count <= 1 || type == TypeNone) {
            if (type == TypeSLong) {
                node->AppendValue(qint32(f));
            } else {
                node->AppendValue(f);
                // The value stays as stored, while "Offset" is counted from the start of the
                // stream: with base 12, a field of 200 gives value 200 and "Offset" 212. It is set
                // even when the number is not an offset.
                if (type != TypeNone)
                    node->SetAttribute("Offset", quint32(base + f));
            }
        } else {
            const qint64 from = qint64(base) + f;
            requireData(*this, from, 4 * qint64(count), "Read error!");
            std::vector<quint32> v(count);
            qint64 at = from;
            if (ReadU32ArrayAt(v.data(), qint32(count), at) != qint64(count))
                ThrowFileFormatError("Read error!");
            for (quint32 x : v)
                node->AppendValue(type == TypeSLong ? QVariant(qint32(x)) : QVariant(x));
        }
        break;
    }
    case TypeRational:
    case TypeSRational: {
        // A rational takes 8 bytes and cannot fit in the field, so even a single one is read
        // through the offset.
        const qint64 f = valuesAt(8);
        std::vector<quint32> v(size_t(count) * 2);
        qint64 at = f;
        if (ReadU32ArrayAt(v.data(), qint32(count * 2), at) != qint64(count) * 2)
            ThrowFileFormatError("Read error!");
        for (quint32 i = 0; i < count; ++i) {
            double q;
            if (type == TypeSRational)
                q = double(qint32(v[2 * i])) / double(qint32(v[2 * i + 1]));
            else
                q = double(v[2 * i]) / double(v[2 * i + 1]);
            // 0/0 is NaN and is stored as 0. A nonzero numerator over 0 stays infinite, and 1/250
            // gives 0.004.
            node->AppendValue(std::isnan(q) ? 0.0 : q);
        }
        break;
    }
    case TypeFloat: {
        if (count <= 1) {
            node->AppendValue(ReadFloat());
        } else {
            const qint64 f = valuesAt(4);
            std::vector<quint32> v(count);
            qint64 at = f;
            if (ReadU32ArrayAt(v.data(), qint32(count), at) != qint64(count))
                ThrowFileFormatError("Read error!");
            for (quint32 x : v) {
                float value;
                // The array read delivers integers in host order; copying the bits turns
                // 0x3F800000 into 1.0, where a cast would convert the number instead.
                std::memcpy(&value, &x, 4);
                node->AppendValue(value);
            }
        }
        break;
    }
    case TypeDouble: {
        const qint64 f = valuesAt(8);
        qint64 at = f;
        // The loop counts on ReadDoubleAt moving at on by eight bytes with each call.
        for (quint32 i = 0; i < count; ++i)
            node->AppendValue(ReadDoubleAt(at));
        break;
    }
    default: break;
    }
    // The next entry starts 12 bytes after this one, whatever its values took.
    SetPos(fieldAt + 4);
}

// Throws when the header cannot be read. Once the main chain has started, the result is true even
// if a directory fails, because ReadSubDirectory's answer is not used.
bool TagsFileStruct::ReadDirectory(const ContainerNode::ptr_t& root)
{
    if (!SetPos(0))
        ThrowFileFormatError("Read error!");
    const quint16 mark = ReadU16();
    // Both marks read the same in either byte order.
    SetByteOrder(mark);
    // Steps over the word after the mark, which brings the stream to the first directory's offset
    // at byte 4.
    ReadU16();
    const ContainerNode::ptr_t tmp = ChildContainer(root, "TMP");
    // Shared by every directory of this read, so a link back to an earlier directory, from
    // whatever branch, ends there.
    Visited visited;
    const quint32 first = ReadU32();
    int page = 0;
    ReadSubDirectory(root, tmp, first, "IFD", visited, 0, &page);
    return true;
}

bool TagsFileStruct::ReadSubDirectory(const ContainerNode::ptr_t& root, const ContainerNode::ptr_t& parent,
                                      quint32 offset, const QByteArray& name, Visited& visited, quint32 base,
                                      int* sequence)
{
    // Refused before the counter goes up and before the stream moves, so the caller can carry on
    // with its next entry.
    if (depth_ >= MaxDirectoryDepth)
        return false;
    ++depth_;
    // Numbers the SubIFD children of all directories in this chain, starting from the children
    // parent already has. Under an empty "TMP", two in IFD0 become SubIFD0 and SubIFD1, and the
    // next one, found in IFD1, is SubIFD2.
    int s = parent->childCount();
    const bool ok = keepingPosition(*this, [&] {
        // Offsets below 8 would lie in the header, and 0 is the usual end of a chain. The offset
        // goes into the set before any entry is read, so a directory that points to itself is
        // stopped too.
        while (offset >= 8 && !visited.count(offset)) {
            visited.insert(offset);
            if (!SetPos(qint64(base) + offset))
                ThrowFileFormatError("Seek error!");
            const quint16 n = ReadU16();
            if (n > 0) {
                // Each member of a numbered chain is a directory of its own; an unnumbered one
                // (a private block) gathers its chain into one.
                QByteArray dirName = name;
                // The number advances only for directories with entries, so empty ones leave no
                // gap in the names.
                if (sequence)
                    dirName += QByteArray::number((*sequence)++);
                ContainerNode::ptr_t dir = parent->FindChild(dirName);
                // Only a new container gets the "IFD" attribute. When an unnumbered chain is
                // merged into one, it keeps the offset of the first directory.
                if (dir->name().isEmpty()) {
                    dir->setName(dirName);
                    dir->SetAttribute("IFD", offset);
                    parent->SetChild(dir);
                }
                // Offset and length come from two separate entries, so the thumbnail can be read
                // only after the loop has seen them all.
                qint64 thumbOffset = 0;
                quint32 thumbLength = 0;
                for (int e = 0; e < n; ++e) {
                    DataNode::ptr_t node = DataNode::CreateEmpty();
                    ReadEntry(node, base);
                    GetTagName(node);
                    const int id = node->GetAttribute("Id").toInt();
                    const quint32 value0 = firstU32(node);
                    // Entries that lead to a directory or block of their own are followed and not
                    // stored in dir. Only 513, 514 and the ordinary tags of the default case
                    // become nodes here.
                    switch (id) {
                    case 330:
                        // Each value is the offset of a separate chain, and s carries the
                        // numbering on from one to the next.
                        for (const QVariant& v : node->values())
                            ReadSubDirectory(root, dir, v.toUInt(), "SubIFD", visited, base, &s);
                        break;
                    case 513:
                        thumbOffset = qint64(base) + value0;
                        node->SetAttribute("Offset", quint32(base + value0));
                        dir->SetDataNode(node);
                        break;
                    case 514:
                        thumbLength = value0;
                        dir->SetDataNode(node);
                        break;
                    case 700: StoreXmpPacket(root, node->GetValueAt(0).toByteArray()); break;
                    case 33424: ReadSubDirectory(root, dir, value0, "KodakDCRPrivateIFD", visited, base); break;
                    case 33723: ReadIptc(root, node->GetValueAt(0).toByteArray()); break;
                    case 34310:
                        ReadVendorBlock(root, node->GetAttribute("Offset").toLongLong(),
                                        node->GetAttribute("Length").toUInt(), visited);
                        break;
                    case 34665: ReadExifDirectory(root, value0, visited); break;
                    case 34853: ReadGpsDirectory(root, value0, visited); break;
                    case 50740: ReadDngPrivateData(dir, value0); break;
                    case 51071: ReadPrivateDirectory(dir, value0, visited); break;
                    case 65024: ReadSubDirectory(root, dir, value0, "KodakKDCPrivateIFD", visited, base); break;
                    default:
                        // An unlisted tag of type 13 is taken as a directory pointer, and only its
                        // first value is followed.
                        if (node->GetAttribute("Type").toInt() == TypeIfd)
                            ReadSubDirectory(root, dir, value0, "SubIFD", visited, base, &s);
                        else
                            dir->SetDataNode(node);
                        break;
                    }
                }
                const qint64 size = GetSize();
                // The thumbnail must lie wholly in the stream before its buffer is made: with 1000
                // bytes and offset 900, a length of 100 passes and 101 does not. One that fails is
                // left out and the chain goes on.
                if (thumbOffset > qint64(base) && thumbLength > 0 && size != 0 && thumbOffset < size &&
                    size - thumbOffset >= qint64(thumbLength)) {
                    QByteArray thumb(int(thumbLength), 0);
                    qint64 at = thumbOffset;
                    if (ReadBytesAt(thumb.data(), thumbLength, at) == qint64(thumbLength)) {
                        DataNode::ptr_t node = DataNode::CreateWithValue("JPEGInterchangeFormatArray", thumb);
                        node->SetAttribute("Type", 0);
                        dir->SetDataNode(node);
                    }
                }
            }
            // The link to the next directory follows the last entry: a directory at 8 with 3
            // entries has it at 8 + 2 + 36 = 46. The stream stands there only because ReadEntry
            // and the nested readers each put it back.
            offset = ReadU32();
        }
    });
    // Reached after a failed read too, since keepingPosition catches what the read throws;
    // otherwise depth_ would creep up to the limit.
    --depth_;
    return ok;
}

// Reads a single directory and follows no link to a next one. An offset that is too small or
// already visited, or an empty directory, returns true without creating "EXIF".
bool TagsFileStruct::ReadExifDirectory(const ContainerNode::ptr_t& root, quint32 offset, Visited& visited)
{
    return keepingPosition(*this, [&] {
        if (offset < 8 || visited.count(offset))
            return;
        visited.insert(offset);
        if (!SetPos(offset))
            ThrowFileFormatError("Seek error!");
        const quint16 n = ReadU16();
        if (n == 0)
            return;
        const ContainerNode::ptr_t exif = ChildContainer(root, "EXIF");
        // One counter serves both tag 330 and other entries of type 13, so their SubIFD names do
        // not collide.
        int e = 0;
        for (int i = 0; i < n; ++i) {
            DataNode::ptr_t node = DataNode::CreateEmpty();
            ReadEntry(node, 0);
            GetTagName(node);
            const int id = node->GetAttribute("Id").toInt();
            if (id == 330) {
                for (const QVariant& v : node->values())
                    ReadSubDirectory(root, exif, v.toUInt(), "SubIFD", visited, 0, &e);
            } else if (id == 37500) {
                ReadVendorBlock(root, node->GetAttribute("Offset").toLongLong(), node->GetAttribute("Length").toUInt(),
                                visited);
            } else if (id == 40965) {
                ReadSubDirectory(root, exif, firstU32(node), "Interoperability", visited, 0);
            } else if (node->GetAttribute("Type").toInt() == TypeIfd) {
                // Tested after the tag numbers, so 330, 37500 and 40965 keep their own handling
                // when they are stored as type 13.
                ReadSubDirectory(root, exif, firstU32(node), "SubIFD", visited, 0, &e);
            } else {
                exif->SetDataNode(node);
            }
        }
    });
}

bool TagsFileStruct::ReadGpsDirectory(const ContainerNode::ptr_t& root, quint32 offset, Visited& visited)
{
    return keepingPosition(*this, [&] {
        ContainerNode::ptr_t gps;
        while (offset >= 8 && !visited.count(offset)) {
            visited.insert(offset);
            if (!SetPos(offset))
                ThrowFileFormatError("Seek error!");
            const quint16 n = ReadU16();
            // "GPS" is created at the first directory with entries and then shared by the rest of
            // the chain. With n at 0 the loop below does not run, so a null gps is not used.
            if (n > 0 && !gps)
                gps = ChildContainer(root, "GPS");
            for (int i = 0; i < n; ++i) {
                DataNode::ptr_t node = DataNode::CreateEmpty();
                ReadEntry(node, 0);
                NameGpsTag(node);
                gps->SetDataNode(node);
            }
            offset = ReadU32();
        }
    });
}

bool TagsFileStruct::ReadPrivateDirectory(const ContainerNode::ptr_t& directory, quint32 offset, Visited& visited)
{
    return keepingPosition(*this, [&] {
        const ContainerNode::ptr_t orvex = ChildContainer(directory, "ORVEX");
        // Counts only directories with entries, and from 0 in each call. A second call for the
        // same parent would therefore add to the existing SubIFD0.
        int k = 0;
        while (offset >= 8 && !visited.count(offset)) {
            visited.insert(offset);
            if (!SetPos(offset))
                ThrowFileFormatError("Seek error!");
            const quint16 n = ReadU16();
            if (n > 0) {
                const ContainerNode::ptr_t sub = ChildContainer(orvex, "SubIFD" + QByteArray::number(k++));
                for (int i = 0; i < n; ++i) {
                    DataNode::ptr_t node = DataNode::CreateEmpty();
                    ReadEntry(node, 0);
                    NamePrivateTag(node);
                    sub->SetDataNode(node);
                }
            }
            offset = ReadU32();
        }
    });
}

bool TagsFileStruct::StoreXmpPacket(const ContainerNode::ptr_t& root, const QByteArray& packet)
{
    // The packet is kept as raw bytes; nothing is parsed or checked here.
    ChildContainer(root, "XMP")->SetDataNode(DataNode::CreateWithValue("XMLPacket", packet));
    return true;
}

bool TagsFileStruct::LocalCodePageIsUtf8()
{
    const QTextCodec* local = QTextCodec::codecForLocale();
    // 106 is the MIB number of UTF-8, which Qt reports whatever alias the codec goes by.
    return local && local->mibEnum() == 106;
}

QString TagsFileStruct::IptcText(const QByteArray& bytes, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(bytes);
    if (!LocalCodePageIsUtf8())
        return QString::fromLocal8Bit(bytes);
    // The state reveals bad input that plain decoding would hide: invalidChars counts broken
    // sequences and remainingChars an unfinished one at the end. The bytes 63 61 66 E9 end in an
    // unfinished sequence, so they are read as Latin-1 "café".
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 ? text : QString::fromLatin1(bytes);
}

bool TagsFileStruct::ReadIptc(const ContainerNode::ptr_t& root, const QByteArray& block)
{
    const ContainerNode::ptr_t iptc = ChildContainer(root, "IPTC");
    // QBuffer needs a modifiable array that outlives it, so the copy is declared before the
    // buffer.
    QByteArray data = block;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct s(&buffer, BigEndianMark);
    qint64 remaining = data.size();
    // Set when dataset 1:90 is met and applied only to text after it; earlier values are not
    // decoded again.
    bool utf8 = false;
    try {
        // A dataset header takes five bytes: marker and record (2), dataset number (1), length
        // (2). Fewer left over are ignored as a tail.
        while (remaining >= 5) {
            const quint16 word = s.ReadU16();
            const quint8 ds = s.ReadU8();
            quint32 length = s.ReadU16();
            remaining -= 5;
            if (length & 0x8000u) {
                // An extended dataset: the length follows in (length & 0x7FFF) bytes; cut to the block.
                const quint32 bytes = length & 0x7FFFu;
                length = 0;
                // Builds the length from its high byte down: 0x8004 followed by 00 00 90 00 gives
                // 36864. The length bytes also count against remaining.
                for (quint32 i = 0; i < bytes && remaining > 0; ++i, --remaining)
                    length = (length << 8) | s.ReadU8();
            }
            const qint64 n = qint64(length) < remaining ? qint64(length) : remaining;
            if (word == 0x1C01 || word == 0x1C02) {
                const quint32 record = word & 0xFFu;
                // Record and dataset number share one key: 2:25 becomes 2 * 65536 + 25 = 131097.
                const quint32 id = record * 65536u + ds;
                DataNode::ptr_t node = iptc->FindDataNodeByAttribute("Id", id);
                // No name and no values marks a node that was not found and must be attached. A
                // repeated dataset finds its earlier node, so three 2:25 keywords become one node
                // with three values.
                if (node->name().isEmpty() && node->valueCount() == 0) {
                    node->SetAttribute("Id", id);
                    iptc->SetDataNode(node);
                }
                qint64 consumed = n;
                if (ds == 0) {
                    // The version is a 16-bit number whatever the length says.
                    node->AppendValue(int(s.ReadU16()));
                    if (n > 2)
                        s.Skip(n - 2);
                    // At least two bytes were read for the version, so a declared length of 0 or 1
                    // still counts as 2 and remaining keeps in step with the stream.
                    consumed = std::max<qint64>(n, 2);
                } else {
                    QByteArray bytes(int(n), 0);
                    if (n > 0 && s.ReadBytes(bytes.data(), n) != n)
                        ThrowFileFormatError("Read error!");
                    if (record == 1) {
                        if (ds == 90) {
                            node->AppendValue(bytes);
                            // ESC % G is the ISO 2022 sequence that announces UTF-8. Other
                            // character sets are stored but leave the decoding as it was.
                            if (bytes == QByteArray("\x1b%G", 3))
                                utf8 = true;
                        }
                    } else {
                        // Text ends at the first zero byte, which drops padding and whatever
                        // follows it.
                        const int zero = bytes.indexOf('\0');
                        const QByteArray text = zero < 0 ? bytes : bytes.left(zero);
                        node->AppendValue(IptcText(text, utf8));
                    }
                }
                NameIptcDataset(node);
                remaining -= consumed;
            } else {
                // Datasets outside records 1 and 2 are passed over by their length, so the next
                // header is still found.
                s.Skip(n);
                remaining -= n;
            }
        }
    } catch (...) {
        // Datasets read before the failure stay in "IPTC"; false only tells the caller that the
        // block was not read to its end.
        return false;
    }
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
