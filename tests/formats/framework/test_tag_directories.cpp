// TIFF tag directories and IPTC-IIM blocks: blocks built byte by byte here read into the tree as
// the TIFF and IIM layouts say (names, types, values, sub-directories, thumbnails, loops and
// damage), trees written back and read again, rational approximations, and IIM datasets.
#include "format_test_support.h"

#include "formats/framework/TagsFileStruct.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QDateTime>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// A big-endian TIFF block assembled entry by entry; offsets are positions in the block.
class Block
{
public:
    // The header is the big-endian mark, 42 and the offset 8 of the first directory. The length is
    // passed explicitly because the literal holds zero bytes, at which a plain C string would end.
    Block() { m_bytes = QByteArray("MM\x00\x2a\x00\x00\x00\x08", 8); }
    QByteArray& bytes() { return m_bytes; }
    int size() const { return m_bytes.size(); }
    void u16(quint16 v)
    {
        char b[2];
        qToBigEndian(v, b);
        m_bytes.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        m_bytes.append(b, 4);
    }
    // An entry takes 12 bytes: tag, type, count and a four-byte field. The field holds the value
    // itself when it fits into four bytes, left-aligned, and otherwise the offset of the value.
    void entry(quint16 tag, quint16 type, quint32 count, quint32 field)
    {
        u16(tag);
        u16(type);
        u32(count);
        u32(field);
    }
    // An entry whose value is an inline 16-bit number (left-aligned).
    void shortEntry(quint16 tag, quint16 value) { entry(tag, 3, 1, quint32(value) << 16); }
    void put32(int at, quint32 v) { qToBigEndian(v, m_bytes.data() + at); }

private:
    QByteArray m_bytes;
};

ContainerNode::ptr_t readTree(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The stream starts as little endian although the hand-made blocks are big endian, so the
    // reader has to take the byte order from the block's header.
    TagsFileStruct tags(&buffer, BaseReadWrite::LittleEndianMark);
    ContainerNode::ptr_t root = ContainerNode::Create("");
    tags.ReadDirectory(root);
    return root;
}

// Writes the 8-byte header and then the directory right behind it, as the offset 8 says. The order
// mark consists of two equal bytes, so it looks the same in either byte order. Callers that don't
// need the list of relocated fields pass nothing and a local one is used.
QByteArray writeTree(const ContainerNode::ptr_t& ifd0, quint16 order, TagsFileStruct::Relocations* relocations = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    TagsFileStruct out(&buffer, order);
    out.WriteU16(order);
    out.WriteU16(42);
    out.WriteU32(8);
    TagsFileStruct::Relocations r;
    quint32 next = 0;
    out.WriteDirectory(ifd0, out, relocations ? *relocations : r, next);
    return bytes;
}

}  // namespace

TEST(TagDirectories, ExifBlockReadsIntoTheTree)
{
    // IFD0 at 8: Make (ASCII 6 at an offset), Orientation, Exif pointer; next IFD1 with the thumbnail.
    Block b;
    // A directory takes 2 bytes for its count, 12 per entry and 4 for the next offset. That puts
    // Make at 50, EXIF at 56, IFD1 at 74 and the thumbnail at 116. Adding an entry means changing
    // these sums.
    const int ifd0 = 8, make = ifd0 + 2 + 3 * 12 + 4, exif = make + 6, ifd1 = exif + 2 + 12 + 4, thumb = ifd1 + 2 + 36 + 4;
    b.u16(3);
    b.entry(271, 2, 6, make);
    b.shortEntry(274, 6);
    b.entry(34665, 4, 1, exif);
    b.u32(ifd1);
    b.bytes().append("Canon\0", 6);
    b.u16(1);  // EXIF: ExposureTime 1/250 at an offset
    // The two numbers of the fraction follow the 4 thumbnail bytes, at 120.
    const int rational = thumb + 4;
    b.entry(33434, 5, 1, rational);
    b.u32(0);
    b.u16(3);
    b.shortEntry(259, 6);
    // Tags 513 and 514 give the offset and the length of the thumbnail; the reader needs both to
    // fetch the bytes.
    b.entry(513, 4, 1, thumb);
    b.entry(514, 4, 1, 4);
    b.u32(0);
    b.bytes().append("\xff\xd8\xff\xd9", 4);
    b.u32(1);
    b.u32(250);
    const ContainerNode::ptr_t root = readTree(b.bytes());
    // The plain directories are placed below TMP, while EXIF hangs directly under the root, even
    // though IFD0 points to it.
    const ContainerNode::ptr_t i0 = root->FindPath("TMP/IFD0");
    // A lookup that finds nothing returns a node with an empty name, not null. The tests here
    // recognise absence by that.
    ASSERT_FALSE(i0->name().isEmpty());
    EXPECT_EQ(i0->GetAttribute("IFD").toUInt(), 8u);
    const DataNode::ptr_t makeNode = i0->FindDataNode("Make");
    // The text is kept as raw bytes with its terminating zero, so the value agrees with the Length
    // of 6.
    EXPECT_EQ(makeNode->GetValueAt(0).toByteArray(), QByteArray("Canon\0", 6));
    EXPECT_EQ(makeNode->GetAttribute("Type").toInt(), 2);
    EXPECT_EQ(makeNode->GetAttribute("Length").toUInt(), 6u);
    EXPECT_EQ(makeNode->GetAttribute("Offset").toULongLong(), quint64(make));
    EXPECT_EQ(i0->FindDataNode("Orientation")->GetValueAt(0).toInt(), 6);
    EXPECT_TRUE(i0->FindDataNode("Exif IFD Pointer")->name().isEmpty()) << "pointers are followed, not stored";
    EXPECT_DOUBLE_EQ(root->FindPath("EXIF")->FindDataNode("ExposureTime")->GetValueAt(0).toDouble(), 1.0 / 250);
    const ContainerNode::ptr_t i1 = root->FindPath("TMP/IFD1");
    EXPECT_EQ(i1->FindDataNode("JPEGInterchangeFormatArray")->GetValueAt(0).toByteArray(),
              QByteArray("\xff\xd8\xff\xd9", 4));
    // The thumbnail node is made by the reader out of two tags and has no TIFF type of its own,
    // hence 0.
    EXPECT_EQ(i1->FindDataNode("JPEGInterchangeFormatArray")->GetAttribute("Type").toInt(), 0);
}

TEST(TagDirectories, EntriesOfEveryTypeAndTheirConversions)
{
    Block b;
    // Nine entries end at 122, where the outside values start: the date takes 20 bytes, the
    // description 8, the two fractions 8 each, then the double at data + 44. The appends below
    // must keep this order.
    const int n = 9, data = 8 + 2 + n * 12 + 4;
    b.u16(n);
    b.entry(306, 2, 20, data);                // DateTime at data
    b.entry(270, 2, 8, data + 20);            // ImageDescription "abc\0def\0"
    b.entry(282, 5, 1, data + 28);            // XResolution 0/0
    b.entry(283, 5, 1, data + 36);            // YResolution 1/0
    b.entry(50000, 8, 2, 0xFFFE0003u);        // SSHORT -2, 3 inline
    b.entry(50001, 9, 1, 0xFFFFFFFBu);        // SLONG -5
    b.entry(50002, 3, 0, 0x00070000u);        // SHORT with count 0: one value, Length 1
    b.entry(50003, 11, 1, 0x3FC00000u);       // FLOAT 1.5
    b.entry(50004, 12, 1, data + 44);         // DOUBLE at an offset
    b.u32(0);
    b.bytes().append("2023:01:02 03:04:05\0", 20);
    b.bytes().append("abc\0def\0", 8);
    // Two fractions: 0/0 for XResolution, then 1/0 for YResolution.
    b.u32(0), b.u32(0), b.u32(1), b.u32(0);
    double d = -0.25;
    char raw[8];
    qToBigEndian(d, raw);
    b.bytes().append(raw, 8);
    const ContainerNode::ptr_t i0 = readTree(b.bytes())->FindPath("TMP/IFD0");
    const DataNode::ptr_t dt = i0->FindDataNode("DateTime");
    EXPECT_EQ(dt->GetValueAt(0).toDateTime(), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
    // The file says type 2; a text that parses as a date is stored as a date value and marked with
    // 14 instead.
    EXPECT_EQ(dt->GetAttribute("Type").toInt(), 14);
    // The text ends at its first zero, so the second string in the value is dropped.
    EXPECT_EQ(i0->FindDataNode("ImageDescription")->GetValueAt(0).toString(), "abc");
    // A fraction of 0/0 reads as 0, while any other numerator over 0, such as 1/0 below, gives
    // infinity.
    EXPECT_EQ(i0->FindDataNode("XResolution")->GetValueAt(0).toDouble(), 0.0);
    EXPECT_TRUE(std::isinf(i0->FindDataNode("YResolution")->GetValueAt(0).toDouble()));
    // Tags without a known name are kept under their decimal number.
    const DataNode::ptr_t ss = i0->FindDataNode("Unknown (50000)");
    ASSERT_EQ(ss->valueCount(), 2);
    EXPECT_EQ(ss->GetValueAt(0).toInt(), -2);
    EXPECT_EQ(ss->GetValueAt(1).toInt(), 3);
    EXPECT_EQ(i0->FindDataNode("Unknown (50001)")->GetValueAt(0).toInt(), -5);
    EXPECT_EQ(i0->FindDataNode("Unknown (50002)")->GetAttribute("Length").toUInt(), 1u);
    EXPECT_EQ(i0->FindDataNode("Unknown (50002)")->GetValueAt(0).toInt(), 7);
    EXPECT_FLOAT_EQ(i0->FindDataNode("Unknown (50003)")->GetValueAt(0).toFloat(), 1.5f);
    EXPECT_DOUBLE_EQ(i0->FindDataNode("Unknown (50004)")->GetValueAt(0).toDouble(), -0.25);
}

TEST(TagDirectories, LoopsDamageAndBoundsEndOnlyWhatTheyTouch)
{
    // IFD0 points back to itself as its next directory and names its own offset as EXIF.
    Block loop;
    loop.u16(2);
    loop.shortEntry(274, 1);
    loop.entry(34665, 4, 1, 8);
    loop.u32(8);
    // The offset 8 is reached three times, as the start, as EXIF and as the next directory, but it
    // is read only once, so TMP has a single child.
    EXPECT_EQ(readTree(loop.bytes())->FindPath("TMP")->childCount(), 1);

    // A type of 14 ends IFD0 after its first entry; the tree keeps that entry.
    Block bad;
    bad.u16(3);
    bad.shortEntry(274, 3);
    bad.entry(271, 14, 1, 0);
    bad.shortEntry(259, 1);
    bad.u32(0);
    const ContainerNode::ptr_t i0 = readTree(bad.bytes())->FindPath("TMP/IFD0");
    EXPECT_EQ(i0->FindDataNode("Orientation")->GetValueAt(0).toInt(), 3);
    EXPECT_TRUE(i0->FindDataNode("Compression")->name().isEmpty());

    // Byte and numeric values that claim more than the block holds end the directory; nothing
    // of that size is allocated.
    for (quint16 type : {quint16(7), quint16(3), quint16(4), quint16(5)}) {
        Block big;
        big.u16(2);
        big.shortEntry(274, 8);
        // The size must be computed in more than 32 bits: 0x7FFFFFFF fractions of 8 bytes are
        // 0x3FFFFFFF8 bytes, which would wrap to another value in 32 bits.
        big.entry(37510, type, 0x7FFFFFFFu, 30);
        big.u32(0);
        const ContainerNode::ptr_t c = readTree(big.bytes())->FindPath("TMP/IFD0");
        EXPECT_EQ(c->FindDataNode("Orientation")->GetValueAt(0).toInt(), 8) << type;
        EXPECT_EQ(c->dataNodeCount(), 1) << type;
    }

    // A thumbnail whose length runs past the end: no array, both tag nodes stay.
    Block thumb;
    thumb.u16(2);
    // The directory ends at 38 and ten more bytes make a block of 48, so 5000 bytes from offset 30
    // cannot be there.
    thumb.entry(513, 4, 1, 30);
    thumb.entry(514, 4, 1, 5000);
    thumb.u32(0);
    thumb.bytes().append(QByteArray(10, 0));
    const ContainerNode::ptr_t t = readTree(thumb.bytes())->FindPath("TMP/IFD0");
    EXPECT_EQ(t->dataNodeCount(), 2);
}

TEST(TagDirectories, DirectoriesNestedPastAnyWritersDepthAreLeftUnread)
{
    // Each directory holds its level as NewSubfileType and a pointer to the next one: as SubIFDs
    // (330), as a pointer of type IFD, or with a sub-directory chain that also names an EXIF
    // directory. Two hundred thousand levels once took a stack frame each and overflowed.
    const struct
    {
        const char* name;
        quint16 tag;
        quint16 type;
        int levels;
        // IFD0 itself counts towards the depth limit, so one level less than MaxDirectoryDepth
        // lies below it.
        int read;  // levels below IFD0 that reach the tree
    } cases[] = {
        {"SubIFDs, shallow", 330, 4, 20, 20},
        {"SubIFDs, deep", 330, 4, 200000, TagsFileStruct::MaxDirectoryDepth - 1},
        {"IFD pointers, deep", 50123, 13, 200000, TagsFileStruct::MaxDirectoryDepth - 1},
    };
    for (const auto& c : cases) {
        Block b;
        // One directory more than levels is built, because level 0 is IFD0. Each stores its own
        // level, by which the walk below checks that none was skipped or repeated.
        for (int level = 0; level <= c.levels; ++level) {
            // Two entries make a directory of 2 + 24 + 4 = 30 bytes, so the next one starts right
            // behind it.
            const int next = b.size() + 30;
            b.u16(2);
            b.entry(254, 4, 1, quint32(level));
            // The last directory gets tag 255 with the value 0 in place of a pointer, which ends
            // the nesting without changing the directory's size.
            b.entry(level < c.levels ? c.tag : 255, c.type, 1, level < c.levels ? quint32(next) : 0u);
            b.u32(0);
        }
        const ContainerNode::ptr_t root = readTree(b.bytes());
        ContainerNode::ptr_t dir = root->FindPath("TMP/IFD0");
        int depth = 0;
        // Walks down in a loop and stops at the unnamed node that a missing child gives. A
        // recursive walk would need the very stack depth that the reader avoids.
        for (ContainerNode::ptr_t sub = dir->FindChild("SubIFD0"); !sub->name().isEmpty();
             dir = sub, sub = sub->FindChild("SubIFD0")) {
            ++depth;
            ASSERT_EQ(sub->FindDataNode("NewSubfileType")->GetValueAt(0).toInt(), depth) << c.name;
        }
        EXPECT_EQ(depth, c.read) << c.name;
    }
}

TEST(TagDirectories, SubDirectoryNamesRunOnAcrossTheChain)
{
    // IFD0 at 8 (SubIFDs: two offsets in an array), IFD1 at 26 (one pointer of type IFD), three
    // one-entry directories at 44, 62 and 80, the array at 98; the one at 44 links on to a fourth
    // at 106, a further member of its SubIFD chain.
    Block b;
    b.u16(1);
    // Two offsets take 8 bytes and do not fit into the field, so it points to the array at 98. The
    // single pointer of IFD1 below is stored in its field directly.
    b.entry(330, 4, 2, 98);
    b.u32(26);
    b.u16(1);
    b.entry(50123, 13, 1, 80);
    b.u32(0);
    for (int i = 0; i < 3; ++i) {
        b.u16(1);
        b.shortEntry(254, quint16(i + 1));
        b.u32(i == 0 ? 106 : 0);
    }
    // Checks the hand-computed offsets: the five directories of 18 bytes must end exactly where
    // the array is expected.
    ASSERT_EQ(b.size(), 98);
    b.u32(44);
    b.u32(62);
    b.u16(1);
    b.shortEntry(254, 4);
    b.u32(0);
    const ContainerNode::ptr_t root = readTree(b.bytes());
    // (path, NewSubfileType, directory offset): every chain member stands alone, numbered on
    const struct
    {
        const char* path;
        int type;
        int offset;
    } dirs[] = {{"TMP/IFD0/SubIFD0", 1, 44}, {"TMP/IFD0/SubIFD1", 4, 106}, {"TMP/IFD0/SubIFD2", 2, 62},
                {"TMP/IFD1/SubIFD3", 3, 80}};
    // The chain of the first pointer is followed before the second pointer: 44 becomes SubIFD0,
    // its successor 106 SubIFD1, and only then 62 SubIFD2. The numbering does not restart in IFD1,
    // whose directory is SubIFD3. The node count of 1 shows that chain members are not merged.
    for (const auto& d : dirs) {
        const ContainerNode::ptr_t dir = root->FindPath(d.path);
        EXPECT_EQ(dir->dataNodeCount(), 1) << d.path;
        EXPECT_EQ(dir->FindDataNode("NewSubfileType")->GetValueAt(0).toInt(), d.type) << d.path;
        EXPECT_EQ(dir->GetAttribute("IFD").toInt(), d.offset) << d.path;
    }
}

TEST(TagDirectories, WrittenTreesReadBackWithTheirValues)
{
    for (quint16 order : {BaseReadWrite::BigEndianMark, BaseReadWrite::LittleEndianMark}) {
        const ContainerNode::ptr_t ifd0 = ContainerNode::Create("IFD0");
        ifd0->SetDataNode(DataNode::CreateWithValue("Orientation", 6));
        ifd0->SetDataNode(DataNode::CreateWithValue("ImageDescription", QStringLiteral("abcd")));
        ifd0->SetDataNode(DataNode::CreateWithValue("XResolution", 300.0));
        ifd0->SetDataNode(DataNode::CreateWithValue("DateTime", QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5))));
        ifd0->SetDataNode(DataNode::CreateWithValue("MakerNote", QByteArray("nope")));  // not writable
        ifd0->SetDataNode(DataNode::CreateWithValue("JPEGInterchangeFormatArray", QByteArray(5000, 'j')));
        const ContainerNode::ptr_t exif = ContainerNode::Create("EXIF");
        exif->SetDataNode(DataNode::CreateWithValue("ExposureTime", 0.004));
        exif->SetDataNode(DataNode::CreateWithValue("ExposureBiasValue", -0.5));
        // Several values in one node become one entry with a count of 3, not three entries.
        DataNode::ptr_t iso = DataNode::CreateWithValue("ISOSpeedRatings", 100);
        iso->AppendValue(200);
        iso->AppendValue(400);
        exif->SetDataNode(iso);
        // For writing, EXIF and GPS are children of IFD0; on reading they come back directly under
        // the root. That is why the paths differ between the two halves of this test.
        ifd0->SetChild(exif);
        const ContainerNode::ptr_t gps = ContainerNode::Create("GPS");
        gps->SetDataNode(DataNode::CreateWithValue("GPSVersionID", QByteArray("2.3.0.0")));
        DataNode::ptr_t lat = DataNode::CreateWithValue("GPSLatitude", 51.0);
        lat->AppendValue(30.0);
        lat->AppendValue(26.64);
        gps->SetDataNode(lat);
        ifd0->SetChild(gps);
        ifd0->SetChild(ContainerNode::Create("KodakDCRPrivateIFD"));  // no pointer for it
        TagsFileStruct::Relocations relocations;
        const QByteArray bytes = writeTree(ifd0, order, &relocations);
        // Offsets were written, so their positions must have been recorded. The loop at the end
        // uses that list.
        EXPECT_FALSE(relocations.empty());
        const ContainerNode::ptr_t root = readTree(bytes);
        const ContainerNode::ptr_t back = root->FindPath("TMP/IFD0");
        EXPECT_EQ(back->FindDataNode("Orientation")->GetValueAt(0).toInt(), 6);
        EXPECT_EQ(back->FindDataNode("ImageDescription")->GetValueAt(0).toString(), "abcd");
        // The written length counts the terminating zero: four letters and one.
        EXPECT_EQ(back->FindDataNode("ImageDescription")->GetAttribute("Length").toUInt(), 5u);
        EXPECT_DOUBLE_EQ(back->FindDataNode("XResolution")->GetValueAt(0).toDouble(), 300.0);
        EXPECT_EQ(back->FindDataNode("DateTime")->GetValueAt(0).toDateTime(),
                  QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
        EXPECT_TRUE(back->FindDataNode("MakerNote")->name().isEmpty());
        EXPECT_EQ(back->FindDataNode("JPEGInterchangeFormatArray")->GetValueAt(0).toByteArray(), QByteArray(5000, 'j'));
        const ContainerNode::ptr_t e = root->FindPath("EXIF");
        EXPECT_DOUBLE_EQ(e->FindDataNode("ExposureTime")->GetValueAt(0).toDouble(), 0.004);
        EXPECT_DOUBLE_EQ(e->FindDataNode("ExposureBiasValue")->GetValueAt(0).toDouble(), -0.5);
        ASSERT_EQ(e->FindDataNode("ISOSpeedRatings")->valueCount(), 3);
        EXPECT_EQ(e->FindDataNode("ISOSpeedRatings")->GetValueAt(2).toInt(), 400);
        const ContainerNode::ptr_t g = root->FindPath("GPS");
        EXPECT_EQ(g->FindDataNode("GPSVersionID")->GetValueAt(0).toByteArray(), QByteArray("2.3.0.0"));
        ASSERT_EQ(g->FindDataNode("GPSLatitude")->valueCount(), 3);
        // The value passes through a fraction of two 32-bit integers, so it is compared with a
        // tolerance.
        EXPECT_NEAR(g->FindDataNode("GPSLatitude")->GetValueAt(2).toDouble(), 26.64, 1e-6);
        // Every relocated field holds an offset that lies inside the block.
        QByteArray copy = bytes;
        // Each relocation is the position of a 32-bit field inside the block, stored in the
        // block's byte order. What is checked is the offset found there, not the position itself.
        for (quint32 at : relocations) {
            const quint32 v = order == BaseReadWrite::BigEndianMark ? qFromBigEndian<quint32>(copy.constData() + at)
                                                                    : qFromLittleEndian<quint32>(copy.constData() + at);
            EXPECT_LT(v, quint32(bytes.size()));
        }
    }
}

// A UserComment held as text goes out behind its character code: exiftool reads the same text
// from the block, and so does the reader. Text written without the code lost its first eight
// characters to readers that take them as the code, and exiftool called the encoding invalid.
TEST(TagDirectories, UserCommentTextIsWrittenBehindItsCharacterCode)
{
    // Fails the test when exiftool is missing, so a machine without the tool does not pass
    // unnoticed.
    ASSERT_TRUE(formattest::haveTool("exiftool"));
    QTemporaryDir dir;
    const struct
    {
        QString text;
        QByteArray code;
        // The size of one character behind the code: one byte for pure ASCII text, two for UTF-16.
        // The literal of the second case is split because the hex escape would otherwise swallow
        // the c that follows it.
        int bytesPerChar;
    } cases[] = {
        {QStringLiteral("Plain words"), QByteArray("ASCII\0\0\0", 8), 1},
        {QString::fromUtf8("Hello \xc3\x9cn\xc3\xaf" "code"), QByteArray("UNICODE\0", 8), 2},
        {QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac \xce\xb2"), QByteArray("UNICODE\0", 8), 2},
    };
    for (quint16 order : {BaseReadWrite::BigEndianMark, BaseReadWrite::LittleEndianMark}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text.toStdString() + (order == BaseReadWrite::BigEndianMark ? " MM" : " II"));
            const ContainerNode::ptr_t ifd0 = ContainerNode::Create("IFD0");
            ifd0->SetDataNode(DataNode::CreateWithValue("Orientation", 1));
            const ContainerNode::ptr_t exif = ContainerNode::Create("EXIF");
            exif->SetDataNode(DataNode::CreateWithValue("UserComment", c.text));
            ifd0->SetChild(exif);
            const QByteArray bytes = writeTree(ifd0, order);
            // The 8-byte code is searched for in the whole block, so the test does not depend on
            // where the writer places the value. The text starts at at + 8.
            const int at = bytes.indexOf(c.code);
            ASSERT_GE(at, 0);
            if (c.bytesPerChar == 2) {
                // UTF-16 in the block's byte order
                const bool big = order == BaseReadWrite::BigEndianMark;
                // For the H of the second case, 0x0048, a big-endian block holds 00 48 and a
                // little-endian one 48 00.
                const ushort first = c.text[0].unicode();
                EXPECT_EQ(quint8(bytes[at + 8 + (big ? 0 : 1)]), first >> 8);
                EXPECT_EQ(quint8(bytes[at + 8 + (big ? 1 : 0)]), first & 0xFF);
            }
            const ContainerNode::ptr_t root = readTree(bytes);
            const DataNode::ptr_t back = root->FindPath("EXIF")->FindDataNode("UserComment");
            EXPECT_EQ(back->GetValueAt(0).toString(), c.text);
            // The length counts bytes and includes the code: 8 + 11 = 19 for the first case and 8
            // + 2 * 13 = 34 for the second.
            EXPECT_EQ(back->GetAttribute("Length").toInt(), 8 + c.bytesPerChar * c.text.size());
            QFile file(dir.filePath("block.exif"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            // Closing flushes the block to disk; exiftool opens the file by name right after.
            file.close();
            // With -b the bare value is printed without a line break, so it can be compared as it
            // is.
            const formattest::ToolRun tool = formattest::runTool("exiftool", {"-b", "-UserComment", file.fileName()});
            EXPECT_EQ(QString::fromUtf8(tool.out), c.text);
            const formattest::ToolRun warnings = formattest::runTool("exiftool", {"-s3", "-Warning", file.fileName()});
            EXPECT_TRUE(warnings.out.trimmed().isEmpty()) << warnings.out.toStdString();
        }
    }
}

TEST(TagDirectories, RationalsApproximateTheirDoubles)
{
    struct Case
    {
        double x;
        qint32 n, d;
    };
    // Small fractions come back exactly, such as 14/5 for 2.8. Others stop at a close one: 355/113
    // for pi and 13907/270 = 51.507407 for 51.5074. The sign sits in the numerator, and 0 has the
    // denominator 1.
    for (const Case& c : {Case{0.5, 1, 2}, Case{2.8, 14, 5}, Case{0.004, 1, 250}, Case{72, 72, 1},
                          Case{3.141592653589793, 355, 113}, Case{51.5074, 13907, 270}, Case{0, 0, 1},
                          Case{-2.5, -5, 2}}) {
        qint32 n = 0, d = 0;
        RationalFromDouble(c.x, n, d);
        EXPECT_EQ(n, c.n) << c.x;
        EXPECT_EQ(d, c.d) << c.x;
    }
    // Values with many digits still end in a fraction that fits and approximates.
    for (double x : {1234567.891234, 0.000123456789, 1e9 + 0.5, 2e10}) {
        qint32 n = 0, d = 0;
        RationalFromDouble(x, n, d);
        ASSERT_GT(d, 0) << x;
        // 2e10 is beyond what a 32-bit numerator can hold over any whole denominator, so for it
        // only a positive denominator is required.
        if (std::fabs(x) < 2e9) {
            EXPECT_NEAR(double(n) / d, x, std::fabs(x) * 1e-5 + 1e-9) << x;
        }
    }
}

TEST(TagDirectories, IptcBlocksReadAndWrite)
{
    // Builds one IIM dataset: marker, record number, dataset number, 16-bit big-endian length,
    // data. dataset(2, 25, "two") gives 1C 02 19 00 03 74 77 6F.
    const auto dataset = [](int record, int ds, const QByteArray& data) {
        QByteArray b;
        b += char(0x1C);
        b += char(record);
        b += char(ds);
        b += char(data.size() >> 8);
        b += char(data.size() & 0xFF);
        return b + data;
    };
    const QByteArray block = dataset(1, 90, "\x1b%G") + dataset(2, 25, QString::fromUtf8("Müller").toUtf8()) +
        dataset(2, 25, "two") + dataset(2, 120, QByteArray("cap\0tion", 8)) + dataset(1, 5, "x") +
        dataset(3, 10, "skip") + dataset(2, 60, "142530+0200") + dataset(2, 55, "20230102") +
        dataset(2, 40, QByteArray(100, 'a')).left(5 + 20);  // cut short: 20 bytes of 100
    ContainerNode::ptr_t root = ContainerNode::Create("");
    // The dataset cut short at the end does not make the read fail; the 20 bytes present are kept,
    // as checked below.
    EXPECT_TRUE(TagsFileStruct::ReadIptc(root, block));
    const ContainerNode::ptr_t iptc = root->FindChild("IPTC");
    const DataNode::ptr_t keywords = iptc->FindDataNode("Keywords");
    // Repeated datasets of one kind collect as values of a single node, in the order of the block.
    ASSERT_EQ(keywords->valueCount(), 2);
    EXPECT_EQ(keywords->GetValueAt(0).toString(), QString::fromUtf8("Müller"));
    // The id is the record times 65536 plus the dataset number: 2 * 65536 + 25 = 131097.
    EXPECT_EQ(keywords->GetAttribute("Id").toUInt(), 131097u);
    EXPECT_EQ(iptc->FindDataNode("Caption")->GetValueAt(0).toString(), "cap");
    EXPECT_EQ(iptc->FindDataNode("Destination")->valueCount(), 0);
    // The zone suffix +0200 is not applied; the time stays as written.
    EXPECT_EQ(iptc->FindDataNode("TimeCreated")->GetValueAt(0).toTime(), QTime(14, 25, 30));
    EXPECT_EQ(iptc->FindDataNode("DateCreated")->GetValueAt(0).toDate(), QDate(2023, 1, 2));
    EXPECT_EQ(iptc->FindDataNode("SpecialInstructions")->GetValueAt(0).toString(), QString(20, 'a'));
    // 3 * 65536 + 10 = 196618 is the id under which record 3 would have appeared.
    EXPECT_TRUE(iptc->FindDataNode("Unknown (196618)")->name().isEmpty()) << "record 3 is skipped";
    // 2:0 at the end without its two bytes: false, the rest stays.
    ContainerNode::ptr_t cut = ContainerNode::Create("");
    EXPECT_FALSE(TagsFileStruct::ReadIptc(cut, dataset(2, 5, "name") + dataset(2, 0, "")));
    EXPECT_EQ(cut->FindChild("IPTC")->FindDataNode("ObjectName")->GetValueAt(0).toString(), "name");

    // Writing: UTF-8 designation first, then the datasets in the section's order.
    MetaData::ptr_t md(new MetaData());
    MetaDataSection::ptr_t& s = md->GetSectionForEdit("IPTC");
    s->SetValue("CodeCharacterSet", QByteArray("\x1b%G"));
    s->SetValue("City", QString::fromUtf8("ü"));
    s->SetValue("Keywords", QVariantList{"a", "b", "c"});
    s->SetValue("TimeCreated", QTime(14, 25, 30));
    s->SetValue("DateCreated", QDate(2023, 1, 2));
    // A name that matches no dataset is left out of the block without an error.
    s->SetValue("NotADataset", "x");
    const QByteArray written = TagsFileStruct::WriteIptc(md);
    // The first 8 bytes are dataset 1:90 with the three-byte UTF-8 designation, the next 7 are
    // 2:90 with the two UTF-8 bytes of the letter.
    EXPECT_TRUE(written.startsWith(QByteArray("\x1c\x01\x5a\x00\x03\x1b\x25\x47\x1c\x02\x5a\x00\x02\xc3\xbc", 15)));
    ContainerNode::ptr_t again = ContainerNode::Create("");
    EXPECT_TRUE(TagsFileStruct::ReadIptc(again, written));
    const ContainerNode::ptr_t back = again->FindChild("IPTC");
    EXPECT_EQ(back->FindDataNode("City")->GetValueAt(0).toString(), QString::fromUtf8("ü"));
    EXPECT_EQ(back->FindDataNode("Keywords")->valueCount(), 3);
    EXPECT_EQ(back->FindDataNode("TimeCreated")->GetValueAt(0).toTime(), QTime(14, 25, 30));
    EXPECT_EQ(back->FindDataNode("DateCreated")->GetValueAt(0).toDate(), QDate(2023, 1, 2));
    EXPECT_TRUE(TagsFileStruct::WriteIptc(MetaData::ptr_t(new MetaData())).isEmpty());
    quint32 id = 0;
    EXPECT_TRUE(TagsFileStruct::IptcDatasetFromName("ObjectTypeReference", id));
    EXPECT_EQ(id, 2u * 65536 + 3);
    // The designation is written by WriteIptc, yet this lookup does not resolve its name.
    EXPECT_FALSE(TagsFileStruct::IptcDatasetFromName("CodeCharacterSet", id));
}

namespace {

// Walks a written block as a TIFF reader does: every directory's tags must rise, and every value
// kept apart from its entry and every nested directory must start on a word boundary.
void checkLayout(const QByteArray& b, quint32 at, const char* name, int depth = 0)
{
    // Interoperability inside EXIF reaches depth 2, so 4 is never met by a sound block, and a
    // pointer loop ends here. An ASSERT leaves only the current call; the caller continues with
    // its next entry.
    ASSERT_LT(depth, 4);
    const bool big = b.startsWith("MM");
    const auto u16 = [&](quint32 p) {
        return big ? qFromBigEndian<quint16>(b.constData() + p) : qFromLittleEndian<quint16>(b.constData() + p);
    };
    const auto u32 = [&](quint32 p) {
        return big ? qFromBigEndian<quint32>(b.constData() + p) : qFromLittleEndian<quint32>(b.constData() + p);
    };
    // Bytes per element, indexed by TIFF type. Index 0 is no type and only fills the place, so the
    // range check on type has to come before the lookup.
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    EXPECT_EQ(at % 2, 0u) << name << " directory at " << at;
    ASSERT_LE(at + 2, quint32(b.size()));
    const int n = u16(at);
    // Starts below 0 because tag 0 is valid: GPSVersionID has it.
    int previous = -1;
    for (int k = 0; k < n; ++k) {
        // Behind the two-byte count each entry takes 12 bytes: entry 2 of the directory at 8
        // starts at 8 + 2 + 24 = 34.
        const quint32 e = at + 2 + 12 * quint32(k);
        ASSERT_LE(e + 12, quint32(b.size()));
        const int tag = u16(e), type = u16(e + 2);
        const quint32 count = u32(e + 4), field = u32(e + 8);
        EXPECT_GT(tag, previous) << name << " entry " << k;
        previous = tag;
        ASSERT_TRUE(type >= 1 && type <= 13) << name << " tag " << tag;
        // Only values over four bytes lie elsewhere; for smaller ones the field is the value
        // itself and may well be odd. The 64-bit product keeps a large count from wrapping.
        if (quint64(count) * sizes[type] > 4) {
            EXPECT_EQ(field % 2, 0u) << name << " tag " << tag << " value at " << field;
        }
        // These three tags point to nested directories. Their offset fits into the field, so the
        // check above does not cover it; the call tests the directory's own alignment.
        if (tag == 34665 || tag == 34853 || tag == 40965)
            checkLayout(b, field, tag == 34665 ? "EXIF" : tag == 34853 ? "GPS" : "Interoperability", depth + 1);
    }
}

}  // namespace

// IIM text without the UTF-8 designation is in the writer's 8-bit code page; Latin-1 is what IIM
// and exiftool assume. Where the local code page is UTF-8, bytes that are no UTF-8 are read as
// Latin-1 (they became U+FFFD before, and were saved so), and text that is not ASCII is written as
// designated UTF-8, which exiftool then reads back.
TEST(TagDirectories, IptcTextWithoutADesignationKeepsItsLetters)
{
    struct LocalCodePage
    {
        // The old codec is saved before the new one is set, and the destructor puts it back
        // however the scope is left. The locale codec is global to the process, so a change left
        // in place would reach later tests.
        explicit LocalCodePage(const char* name) : saved(QTextCodec::codecForLocale())
        {
            QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
        }
        ~LocalCodePage() { QTextCodec::setCodecForLocale(saved); }
        QTextCodec* saved;
    };
    const auto dataset = [](int record, int ds, const QByteArray& data) {
        // Starting from an empty QByteArray makes each + append a byte; adding the chars to one
        // another first would sum them as integers.
        return QByteArray() + char(0x1C) + char(record) + char(ds) + char(data.size() >> 8) + char(data.size() & 0xFF) +
               data;
    };
    const QByteArray designation = dataset(1, 90, "\x1b%G");
    const QString munich = QString::fromUtf8("M\xc3\xbcnchen");
    const struct
    {
        const char* codePage;
        QByteArray block;
        QString city;
    } reads[] = {
        {"UTF-8", dataset(2, 90, "M\xfcnchen"), munich},
        {"UTF-8", dataset(2, 90, "M\xc3\xbcnchen"), munich},
        {"UTF-8", designation + dataset(2, 90, "M\xc3\xbcnchen"), munich},
        {"UTF-8", designation + dataset(2, 90, "M\xfcnchen"), QString::fromUtf8("M\xef\xbf\xbdnchen")},
        {"Windows-1252", dataset(2, 90, "M\xfcnchen"), munich},
    };
    // The lone byte FC is not valid UTF-8. Without a designation it falls back to Latin-1 and
    // gives the right letter; with one the block claims to be UTF-8, so the same byte becomes
    // U+FFFD.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.codePage + (" " + r.block.toHex()).toStdString());
        LocalCodePage page(r.codePage);
        ContainerNode::ptr_t root = ContainerNode::Create("");
        EXPECT_TRUE(TagsFileStruct::ReadIptc(root, r.block));
        EXPECT_EQ(root->FindChild("IPTC")->FindDataNode("City")->GetValueAt(0).toString(), r.city);
    }
    const struct
    {
        const char* codePage;
        QString city;
        QByteArray block;
    } writes[] = {
        {"UTF-8", munich, designation + dataset(2, 90, "M\xc3\xbcnchen")},
        {"UTF-8", QStringLiteral("Paris"), dataset(2, 90, "Paris")},
        {"Windows-1252", munich, dataset(2, 90, "M\xfcnchen")},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(std::string(w.codePage) + " " + w.city.toStdString());
        LocalCodePage page(w.codePage);
        MetaData::ptr_t md(new MetaData());
        md->GetSectionForEdit("IPTC")->SetValue("City", w.city);
        const QByteArray written = TagsFileStruct::WriteIptc(md);
        // The whole block is compared, so a designation that is missing or not needed fails as
        // well: plain ASCII text goes out without one, and under Windows-1252 the letter is the
        // single byte FC. Hex keeps a failure readable.
        EXPECT_EQ(written.toHex(), w.block.toHex());
        ContainerNode::ptr_t root = ContainerNode::Create("");
        // Read back while the same code page is still set, because a block without a designation
        // is decoded by it.
        EXPECT_TRUE(TagsFileStruct::ReadIptc(root, written));
        EXPECT_EQ(root->FindChild("IPTC")->FindDataNode("City")->GetValueAt(0).toString(), w.city);
    }
}

TEST(TagDirectories, WrittenDirectoriesKeepTheTiffLayout)
{
    for (quint16 order : {BaseReadWrite::BigEndianMark, BaseReadWrite::LittleEndianMark}) {
        // nodes out of tag order, odd-length strings before further out-of-line values, and nested
        // directories whose pointers are not the highest tags of their parents
        const ContainerNode::ptr_t ifd0 = ContainerNode::Create("IFD0");
        ifd0->SetDataNode(DataNode::CreateWithValue("Software", QStringLiteral("Pentimore")));
        // With its terminating zero this text takes 9 bytes, so the value after it would start at
        // an odd offset unless the writer pads.
        ifd0->SetDataNode(DataNode::CreateWithValue("Make", QStringLiteral("Nikon Co")));
        ifd0->SetDataNode(DataNode::CreateWithValue("XResolution", 300.0));
        ifd0->SetDataNode(DataNode::CreateWithValue("Orientation", 6));
        ifd0->SetDataNode(DataNode::CreateWithValue("Copyright", QStringLiteral("abcdefg")));
        const ContainerNode::ptr_t exif = ContainerNode::Create("EXIF");
        exif->SetDataNode(DataNode::CreateWithValue("ColorSpace", 1));
        exif->SetDataNode(DataNode::CreateWithValue("DateTimeOriginal", QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5))));
        exif->SetDataNode(DataNode::CreateWithValue("ExposureTime", 0.004));
        // Its tag 41991 is above the Interoperability pointer 40965, so the pointer has to be
        // sorted in among the plain entries instead of appended. The same holds in IFD0, where the
        // EXIF pointer 34665 must come before the GPS pointer 34853.
        exif->SetDataNode(DataNode::CreateWithValue("GainControl", 1));
        const ContainerNode::ptr_t interop = ContainerNode::Create("Interoperability");
        interop->SetDataNode(DataNode::CreateWithValue("InteroperabilityIndex", QStringLiteral("R98")));
        exif->SetChild(interop);
        ifd0->SetChild(exif);
        const ContainerNode::ptr_t gps = ContainerNode::Create("GPS");
        gps->SetDataNode(DataNode::CreateWithValue("GPSAltitude", 12.5));
        gps->SetDataNode(DataNode::CreateWithValue("GPSVersionID", QByteArray("2.3.0.0")));
        ifd0->SetChild(gps);
        TagsFileStruct::Relocations relocations;
        const QByteArray bytes = writeTree(ifd0, order, &relocations);
        // Walks from the first directory behind the header; the nested ones are reached through
        // their pointers.
        checkLayout(bytes, 8, "IFD0");
        // the moved entries still point at their own values
        const ContainerNode::ptr_t root = readTree(bytes);
        const ContainerNode::ptr_t back = root->FindPath("TMP/IFD0");
        EXPECT_EQ(back->FindDataNode("Make")->GetValueAt(0).toString(), "Nikon Co");
        EXPECT_EQ(back->FindDataNode("Software")->GetValueAt(0).toString(), "Pentimore");
        EXPECT_EQ(back->FindDataNode("Copyright")->GetValueAt(0).toString(), "abcdefg");
        EXPECT_DOUBLE_EQ(back->FindDataNode("XResolution")->GetValueAt(0).toDouble(), 300.0);
        EXPECT_EQ(back->FindDataNode("Orientation")->GetValueAt(0).toInt(), 6);
        const ContainerNode::ptr_t e = root->FindPath("EXIF");
        EXPECT_DOUBLE_EQ(e->FindDataNode("ExposureTime")->GetValueAt(0).toDouble(), 0.004);
        EXPECT_EQ(e->FindDataNode("DateTimeOriginal")->GetValueAt(0).toDateTime(),
                  QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
        // Interoperability stays below EXIF on reading, unlike EXIF itself, which moves up to the
        // root.
        EXPECT_EQ(root->FindPath("EXIF/Interoperability")->FindDataNode("InteroperabilityIndex")->GetValueAt(0).toString(),
                  "R98");
        EXPECT_DOUBLE_EQ(root->FindPath("GPS")->FindDataNode("GPSAltitude")->GetValueAt(0).toDouble(), 12.5);
        QByteArray copy = bytes;
        for (quint32 at : relocations) {
            const quint32 v = order == BaseReadWrite::BigEndianMark ? qFromBigEndian<quint32>(copy.constData() + at)
                                                                    : qFromLittleEndian<quint32>(copy.constData() + at);
            EXPECT_LT(v, quint32(bytes.size()));
        }
    }
}
