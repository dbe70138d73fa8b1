// The writable-tag tables of the tag-directory writer: their rows as the TIFF, EXIF, GPS and
// interoperability directories define them, no tag or name twice, and every name the one the
// reader gives that tag, so that a directory read and written again keeps its tags.
#include "formats/framework/TagsFileStruct.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Bits of a row's typeMask. They may be combined: kShort | kLong gives 24, the mask expected for
// PixelXDimension.
constexpr quint16 kShort = 8, kLong = 16, kRational = 32, kDateTime = 16384;

struct Table
{
    const char* what;
    // Returns the first row and writes the number of rows through the reference, so call it before
    // using the count.
    const TagTableEntry* (*rows)(int&);
    int count;
    // Ids expected in the first and last rows by position. They are not computed as minimum and
    // maximum.
    quint16 first, last;
};

// The tests pick TIFF as kTables[0] and EXIF as kTables[1], so these two must keep their places; a
// new table goes after them.
const Table kTables[] = {
    {"TIFF", TagsFileStruct::TiffTagTable, 56, 254, 34853},
    {"EXIF", TagsFileStruct::ExifTagTable, 49, 33434, 42016},
    {"GPS", TagsFileStruct::GpsTagTable, 32, 0, 31},
    {"interoperability", TagsFileStruct::InteropTagTable, 5, 1, 4098},
};

// Compares the text of the names, not the pointers. An absent name yields a zeroed row, so the
// caller's id check fails with the name printed.
TagTableEntry rowNamed(const Table& table, const char* name)
{
    int n = 0;
    const TagTableEntry* rows = table.rows(n);
    for (int i = 0; i < n; ++i)
        if (std::string(rows[i].name) == name)
            return rows[i];
    return TagTableEntry{0, 0, 0, ""};
}

// The name the reader gives a tag of a directory of that table.
QByteArray readerName(TagsFileStruct& reader, const Table& table, quint16 tag, bool privateDirectory = false)
{
    // The naming calls return their result through this node: they are given the id and a dummy
    // value, and the name is read back from it. The directory has to select the call because ids
    // overlap: id 1 is in both the GPS and the interoperability table.
    const DataNode::ptr_t node = DataNode::CreateEmpty();
    node->SetAttribute("Id", quint32(tag));
    node->SetValue(QByteArray("x"));
    if (privateDirectory)
        reader.NamePrivateTag(node);
    else if (table.rows == TagsFileStruct::GpsTagTable)
        reader.NameGpsTag(node);
    else
        reader.GetTagName(node);
    return node->name();
}

} // namespace

TEST(TagTables, RowsAsTheDirectoriesDefineThem)
{
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.what);
        int n = 0;
        const TagTableEntry* rows = t.rows(n);
        // Must be an ASSERT: it leaves the test before rows[n - 1] and the loop can index a table
        // of the wrong size.
        ASSERT_EQ(n, t.count);
        EXPECT_EQ(rows[0].id, t.first);
        EXPECT_EQ(rows[n - 1].id, t.last);
        std::set<quint16> tags;
        std::set<std::string> names;
        for (int i = 0; i < n; ++i) {
            tags.insert(rows[i].id);
            names.insert(rows[i].name);
            EXPECT_NE(rows[i].typeMask, 0u) << rows[i].name;
        }
        // A set drops repeats, so its size equals n only when all the rows differ.
        EXPECT_EQ(int(tags.size()), n) << "no tag twice";
        EXPECT_EQ(int(names.size()), n) << "no name twice";
    }
    int n = 0;
    const TagTableEntry* gps = TagsFileStruct::GpsTagTable(n);
    // With the count of 32 checked above, id equal to index means 0 to 31 in order, without gaps.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(gps[i].id, i);

    const Table& tiff = kTables[0];
    const Table& exif = kTables[1];
    const struct
    {
        const Table& table;
        const char* name;
        quint16 id, typeMask;
        quint32 count;
    } rows[] = {
        {exif, "DateTimeOriginal", 36867, kDateTime, 20},
        {exif, "DateTimeDigitized", 36868, kDateTime, 20},
        {exif, "PixelXDimension", 40962, kShort | kLong, 1},
        {exif, "GainControl", 41991, kShort, 1},
        {exif, "ImageUniqueID", 42016, 4, 33},
        {exif, "ExposureTime", 33434, kRational, 1},
        {tiff, "DateTime", 306, kDateTime, 20},
        {tiff, "Exif IFD Pointer", 34665, kLong, 1},
        {tiff, "GPSIFD", 34853, kLong, 1},
        {tiff, "ImageWidth", 256, kLong, 1},
    };
    for (const auto& r : rows) {
        const TagTableEntry e = rowNamed(r.table, r.name);
        EXPECT_EQ(e.id, r.id) << r.name;
        EXPECT_EQ(e.typeMask, r.typeMask) << r.name;
        EXPECT_EQ(e.count, r.count) << r.name;
    }
}

TEST(TagTables, TheWriterKnowsEachTagByTheNameTheReaderGivesIt)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The buffer stays empty, as only the naming methods are used. It is declared first so that it
    // outlives the reader holding its address.
    TagsFileStruct reader(&buffer, BaseReadWrite::BigEndianMark);
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.what);
        int n = 0;
        const TagTableEntry* rows = t.rows(n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(readerName(reader, t, rows[i].id), QByteArray(rows[i].name)) << rows[i].id;
    }
    // The private layer directory: 61441 to 61453 and 61472 to 61482 have names of their own,
    // the ids between fall back to the tag names.
    std::set<QByteArray> names;
    for (quint16 id = 61441; id <= 61482; ++id) {
        const QByteArray name = readerName(reader, kTables[0], id, true);
        const bool own = id <= 61453 || id >= 61472;
        EXPECT_EQ(name.startsWith("Unknown ("), !own) << id << " " << name.constData();
        if (own)
            names.insert(name);
    }
    // 13 ids in the first range and 11 in the second make 24. Being a set, it also shows that no
    // two of them share a name.
    EXPECT_EQ(names.size(), 24u);
    EXPECT_EQ(readerName(reader, kTables[0], 61477, true), QByteArray("ArtisticBackColor1"));
}
