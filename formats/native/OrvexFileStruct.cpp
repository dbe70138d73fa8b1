// The native container: magic, bounded block views, block directories and strings.
#include "formats/native/OrvexFileStruct.h"

#include "formats/framework/FileFormatError.h"
#include "formats/native/detail/OrvexZipCodec.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

const char OrvexMagic[8] = {'O', 'r', 'v', 'e', 'x', '\r', '\n', '\0'};

OrvexFileStruct::OrvexFileStruct(QIODevice* device) : BaseReadWrite(device, LittleEndianMark)
{
    SetCodec(std::make_shared<Codecs::OrvexZipPredCodec>(this));
}

OrvexFileStruct::~OrvexFileStruct() = default;

bool OrvexFileStruct::CheckHeader()
{
    char head[8];
    qint64 pos = 0;
    // The steps run in order: a short read stops before the compare, so a partly filled buffer is
    // never tested, and the position moves to 8 even when the magic differs.
    return ReadBytesAt(head, 8, pos) == 8 && SetPos(8) && memcmp(head, OrvexMagic, 8) == 0;
}

// The view owns no data; it keeps a reference to its parent, so the parent must outlive it.
BlockFileStruct::BlockFileStruct(BaseReadWrite& parent, qint64 start, qint64 length)
    : BaseReadWrite(parent.Device(), parent.ByteOrder()), m_parent(parent)
{
    const qint64 size = parent.GetSize();
    start = std::max<qint64>(0, start);
    // A start past the parent's end makes size - start negative; the outer max turns that into 0
    // and the check below throws.
    length = std::max<qint64>(0, std::min(length, size - start));
    if (start >= size || length <= 0)
        ThrowFileFormatError("Invalid block size!");
    m_start = start;
    m_length = length;
    SetCodec(parent.GetCodec());
    // Puts the new view at its own position 0, because positions are derived from the parent.
    parent.SetPos(start);
}

BlockFileStruct::~BlockFileStruct() = default;

qint64 BlockFileStruct::GetPos()
{
    // No position is stored here. Moving the parent or a sibling view moves this one too, so set
    // the position again after using another view.
    return m_parent.GetPos() - m_start;
}

bool BlockFileStruct::SetPos(qint64 p)
{
    // The unsigned cast turns a negative p into a huge value, so one comparison rejects both ends.
    if (quint64(p) >= quint64(m_length))
        return false;
    return m_parent.SetPos(m_start + p);
}

qint64 BlockFileStruct::Remaining()
{
    const qint64 pos = GetPos();
    return pos < 0 || pos > m_length ? 0 : m_length - pos;
}

// Called before each typed read, so a refused read leaves the position alone. With length 10, four
// bytes fit at position 6 but throw at 7.
void BlockFileStruct::need(int width)
{
    const qint64 pos = GetPos();
    if (pos < 0 || pos + width > m_length)
        ThrowFileFormatError("Read beyond of file!");
}

quint8 BlockFileStruct::ReadU8()
{
    need(1);
    return BaseReadWrite::ReadU8();
}

quint16 BlockFileStruct::ReadU16()
{
    need(2);
    return BaseReadWrite::ReadU16();
}

quint32 BlockFileStruct::ReadU32()
{
    need(4);
    return BaseReadWrite::ReadU32();
}

quint64 BlockFileStruct::ReadU64()
{
    need(8);
    return BaseReadWrite::ReadU64();
}

float BlockFileStruct::ReadFloat()
{
    need(4);
    return BaseReadWrite::ReadFloat();
}

double BlockFileStruct::ReadDouble()
{
    need(8);
    return BaseReadWrite::ReadDouble();
}

std::unique_ptr<BlockFileStruct> BlockFileStruct::Open(const BlockDirectoryEntry& entry, qint64 payloadBase)
{
    // Offsets beyond the block cannot be reached; the clamp of the constructor refuses them.
    const quint64 start = quint64(payloadBase) + entry.offset;
    // Clamped while still unsigned, so the cast cannot go negative. In a block of 100 bytes a
    // start of 250 becomes 100, which the constructor refuses.
    const qint64 s = start > quint64(m_length) ? m_length : qint64(start);
    const qint64 l = entry.length > quint64(m_length) ? m_length : qint64(entry.length);
    if (entry.length == 0)
        ThrowFileFormatError("Invalid block size!");
    return std::make_unique<BlockFileStruct>(*this, s, l);
}

BlockDirectory ReadBlockDirectory(BaseReadWrite& block)
{
    const qint64 size = block.GetSize();
    if (size < 4 || !block.SetPos(size - 4))
        ThrowFileFormatError("Read beyond of file!");
    // n counts the entries and the CRC but not this length field. Two short entries give n = 20,
    // so in a block of 100 bytes the directory starts at 76.
    qint64 n = block.ReadU32();
    if (size - 4 - n < 0 || !block.SetPos(size - 4 - n))
        ThrowFileFormatError("Read beyond of file!");
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 offset = 0;
    BlockDirectory entries;
    // The last 4 bytes counted by n are the CRC, so the loop leaves them for the check below.
    while (n > 4) {
        const quint32 word = block.ReadU32();
        // The checksum covers the stored little-endian bytes, so they are rebuilt here from the
        // decoded values.
        quint8 bytes[12];
        qToLittleEndian(word, bytes);
        BlockDirectoryEntry e;
        e.tag = word & 0xFFFFFFu;
        // Bit 31 marks a 64-bit length and a 12-byte entry; it is masked out of the tag but still
        // counts in the CRC.
        if (word & 0x80000000u) {
            e.length = block.ReadU64();
            qToLittleEndian(e.length, bytes + 4);
            crc = crc32(crc, bytes, 12);
            n -= 12;
        } else {
            e.length = block.ReadU32();
            qToLittleEndian(quint32(e.length), bytes + 4);
            crc = crc32(crc, bytes, 8);
            n -= 8;
        }
        // Offsets are not stored but summed: lengths 10, 20 and 5 give offsets 0, 10 and 30. Entry
        // order therefore matters.
        e.offset = offset;
        // Saturated: a sum past the block only makes the entries behind it unreachable.
        offset = e.length > quint64(size) || offset + e.length > quint64(size) ? quint64(size) : offset + e.length;
        entries.push_back(e);
    }
    if (block.ReadU32() != quint32(crc))
        ThrowFileFormatError("CRC error!");
    return entries;
}

// The result points into the directory, so it is valid only while that vector lives unchanged.
const BlockDirectoryEntry* FindEntry(const BlockDirectory& directory, quint32 tag)
{
    for (const BlockDirectoryEntry& e : directory)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

QString ReadWideString(BaseReadWrite& block)
{
    QString text;
    // On a block view, a missing terminator ends in the exception of ReadU16 at the block's end.
    for (quint16 unit = block.ReadU16(); unit != 0; unit = block.ReadU16())
        text.append(QChar(unit));
    return text;
}

QByteArray ReadByteString(BaseReadWrite& block)
{
    QByteArray text;
    for (quint8 b = block.ReadU8(); b != 0; b = block.ReadU8())
        text.append(char(b));
    return text;
}

qint64 WriteWideString(BaseReadWrite& stream, const QString& text)
{
    qint64 n = 0;
    for (QChar c : text)
        n += stream.WriteU16(c.unicode());
    return n + stream.WriteU16(0);
}

qint64 WriteByteString(BaseReadWrite& stream, const QByteArray& text)
{
    return stream.WriteBytes(text.constData(), text.size()) + stream.WriteU8(0);
}

qint64 DirectoryWriter::Write(BaseReadWrite& stream)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 sum = 0;
    for (const auto& [tag, length] : entries) {
        quint8 bytes[12];
        int n = 8;
        if (length < (quint64(1) << 32)) {
            qToLittleEndian(tag, bytes);
            qToLittleEndian(quint32(length), bytes + 4);
        } else {
            // Sets the flag that ReadBlockDirectory tests, so a tag must fit in the low 24 bits to
            // read back unchanged.
            qToLittleEndian(tag | 0x80000000u, bytes);
            qToLittleEndian(length, bytes + 4);
            n = 12;
        }
        stream.WriteBytes(bytes, n);
        crc = crc32(crc, bytes, uInt(n));
        sum += n;
    }
    stream.WriteU32(quint32(crc));
    // The 4 added is the CRC. Two short entries give sum 16 and a stored 20, while the total below
    // adds 8 to include this field.
    stream.WriteU32(quint32(sum + 4));
    // Emptied so the writer can serve another block; the total is taken before payload is reset.
    entries.clear();
    const qint64 total = payload + sum + 8;
    payload = 0;
    return total;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
