// The EXIF block of WebP files: blocks we build read by exiftool and walked entry by entry here,
// hand-made blocks in both byte orders read by us, and damaged blocks.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/webp/detail/ExifChunk.h"
#include "formats/webp/detail/ExifChunkTags.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// Builds an unsigned number from `bytes` bytes (at most 4) at `at`, lowest byte first: 80 02 gives
// 0x80 + 0x02 * 256 = 640. The cast through quint8 keeps bytes above 0x7F from being sign-extended
// into the higher bits. The range must lie inside the array, as nothing is checked here.
quint32 le(const QByteArray& b, int at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= quint32(quint8(b[at + i])) << (8 * i);
    return v;
}

// One entry of a little-endian directory, walked independently of the writer.
struct RawEntry
{
    quint16 type;
    quint32 count;
    // A value shorter than four bytes sits in the low end: two SHORTs 100 and 200 read as 100 +
    // 200 * 65536.
    quint32 field;  // the value in place, or its offset
};

// IFD0's and the Exif directory's entries by tag; the Exif directory is found through 0x8769.
std::map<quint16, RawEntry> walk(const QByteArray& block, int ifdAt)
{
    std::map<quint16, RawEntry> out;
    const int n = int(le(block, ifdAt, 2));
    for (int i = 0; i < n; ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes, so with IFD0 at 8 the
        // second entry starts at 8 + 2 + 12 = 22.
        const int e = ifdAt + 2 + 12 * i;
        // The map sorts by tag and keeps the last of two equal tags, so neither the order of the
        // entries in the block nor a duplicate shows up in tests that use it.
        out[quint16(le(block, e, 2))] = {quint16(le(block, e + 2, 2)), le(block, e + 4, 4), le(block, e + 8, 4)};
    }
    return out;
}

// Shared by the layout, exiftool and read-back tests. The values are picked for the form they must
// take in the block, so changing one means changing what those three tests expect.
MetaData::ptr_t richMetadata()
{
    MetaData::ptr_t m(new MetaData());
    MetaDataSection::ptr_t& std = m->GetSectionForEdit("/STD");
    std->SetValue("Width", 640);
    std->SetValue("Height", 480);
    std->SetValue("Make", QStringLiteral("Acm"));          // three letters and a NUL: in place
    std->SetValue("Model", QStringLiteral("Box2"));        // four and a NUL: out of line
    std->SetValue("Author", QStringLiteral("Ren\u00e9"));  // Latin-1
    std->SetValue("XResolution", 72.0);
    std->SetValue("YResolution", 0.5);
    // Expected in the Exif directory as DateTimeOriginal (0x9003), 19 characters and a NUL.
    std->SetValue("CreationDate", QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8)));
    MetaDataSection::ptr_t& exif = m->GetSectionForEdit("/EXIF");
    // The doubled space is deliberate: splitting the text must give two numbers and no empty
    // element between them.
    exif->SetValue("ISOSpeedRatings", QStringLiteral("100  200"));
    exif->SetValue("SubjectArea", QVariantList{10, 20, 30});
    // -1.25 must come out as the fraction -5/4; the tag is a signed rational. ApertureValue below
    // is an unsigned one, where -3.0 must lose its sign.
    exif->SetValue("ExposureBiasValue", -1.25);
    exif->SetValue("ApertureValue", -3.0);
    // Held only by a lower section: not a value of "/EXIF" itself.
    m->GetSectionForEdit("/EXIF/Flash")->SetValue("Flash", 25);
    return m;
}

TEST(ExifChunkWriter, EmptyMetadataGivesHeaderAndTwoEmptyDirectories)
{
    QByteArray block;
    // Filled beforehand so that the isEmpty() check below passes only if the builder clears old
    // text.
    QString errors = QStringLiteral("stale");
    BuildExifChunk(MetaData::ptr_t(new MetaData()), block, errors, ExifFromStd);
    // The header takes 8 bytes and IFD0 2 + 12 + 4 = 18, which puts the Exif directory at 26
    // (0x1a). That directory is a zero count and a zero link, 6 bytes, for a total of 32.
    const QByteArray expected = QByteArray::fromHex("49492a0008000000"    // header, IFD0 at 8
                                                    "0100" "6987" "0400" "01000000" "1a000000"  // the Exif pointer: 26
                                                    "00000000"            // no further directory
                                                    "0000" "00000000");  // an empty Exif directory
    EXPECT_EQ(block.toHex(), expected.toHex());
    EXPECT_EQ(block.size(), 32);
    EXPECT_TRUE(errors.isEmpty());
}

// Checks the raw bytes without our reader, so a mistake shared by writer and reader cannot hide
// here. IFD0 is walked from offset 8 and the Exif directory from the offset held in the 0x8769
// entry.
TEST(ExifChunkWriter, RowsTakeTheirTypeCountAndPlace)
{
    QByteArray block;
    QString errors;
    BuildExifChunk(richMetadata(), block, errors, ExifFromStd);
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    const std::map<quint16, RawEntry> ifd0 = walk(block, 8);
    ASSERT_TRUE(ifd0.count(0x8769));
    const std::map<quint16, RawEntry> exif = walk(block, int(ifd0.at(0x8769).field));

    EXPECT_EQ(ifd0.at(0x0100).field, 640u) << "Width is written as ImageWidth";
    EXPECT_EQ(ifd0.at(0x0101).field, 480u);
    EXPECT_EQ(ifd0.at(0x010F).count, 4u);
    // Reading the expected four bytes through le() gives the same number walk() stored for the
    // field. The explicit length 4 keeps the NUL in the array.
    EXPECT_EQ(ifd0.at(0x010F).field, le(QByteArray("Acm\0", 4), 0, 4)) << "four bytes stay in place";
    EXPECT_EQ(ifd0.at(0x0110).count, 5u);
    EXPECT_EQ(block.mid(int(ifd0.at(0x0110).field), 5), QByteArray("Box2\0", 5)) << "five bytes go out of line";
    EXPECT_EQ(block.mid(int(ifd0.at(0x013B).field), 5), QByteArray("Ren\xe9\0", 5));
    // A rational takes eight bytes and so lies out of line: the field is the offset of the
    // numerator, and the denominator follows four bytes later. Both are read as signed so that
    // -5/4 can be compared directly.
    const auto rational = [&](const RawEntry& e) {
        return std::make_pair(qint32(le(block, int(e.field), 4)), qint32(le(block, int(e.field) + 4, 4)));
    };
    EXPECT_EQ(rational(ifd0.at(0x011A)), std::make_pair(72, 1));
    EXPECT_EQ(rational(ifd0.at(0x011B)), std::make_pair(1, 2));
    EXPECT_EQ(rational(exif.at(0x9204)), std::make_pair(-5, 4)) << "SRATIONAL keeps the sign";
    EXPECT_EQ(rational(exif.at(0x9202)), std::make_pair(3, 1)) << "RATIONAL drops it";
    EXPECT_EQ(exif.at(0x8827).count, 2u) << "a text of two numbers is two elements";
    EXPECT_EQ(exif.at(0x8827).field, 100u | (200u << 16));
    EXPECT_EQ(exif.at(0x9214).count, 3u);
    // Three SHORTs need six bytes, too many for the field, so they lie at its offset; the third
    // one starts 2 * 2 = 4 bytes in.
    EXPECT_EQ(le(block, int(exif.at(0x9214).field) + 4, 2), 30u);
    EXPECT_EQ(block.mid(int(exif.at(0x9003).field), 20), QByteArray("2023:04:05 06:07:08\0", 20));
    EXPECT_FALSE(exif.count(0x9209)) << "a value held only by a lower section is not written";
    EXPECT_FALSE(ifd0.count(0x0112)) << "nothing is written that the metadata does not hold";
}

// A second opinion on the layout from an independent reader, given the bare block as a file.
TEST(ExifChunkWriter, ExiftoolReadsTheBlock)
{
    ASSERT_TRUE(formattest::haveTool("exiftool")) << "exiftool (scripts/install-deps)";
    QByteArray block;
    QString errors;
    BuildExifChunk(richMetadata(), block, errors, ExifFromStd);
    QTemporaryDir dir;
    const QString path = dir.filePath("block.exif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(block);
    // Closing flushes the bytes to disk before the other process opens the file.
    f.close();
    // -n turns off the conversion to readable text, so numbers compare as numbers; -G1 puts the
    // directory in each key, as in "IFD0:Make"; the charset option makes the byte E9 read as é.
    // The JSON is an array with one object per file, hence at(0).
    const formattest::ToolRun r = formattest::runTool("exiftool", {"-j", "-n", "-G1", "-charset", "exif=Latin", path});
    const QJsonObject e = QJsonDocument::fromJson(r.out).array().at(0).toObject();
    EXPECT_EQ(e["IFD0:ImageWidth"].toInt(), 640);
    EXPECT_EQ(e["IFD0:Make"].toString(), "Acm");
    EXPECT_EQ(e["IFD0:Model"].toString(), "Box2");
    EXPECT_EQ(e["IFD0:Artist"].toString(), QString::fromUtf8("René"));
    EXPECT_DOUBLE_EQ(e["IFD0:YResolution"].toDouble(), 0.5);
    EXPECT_EQ(e["ExifIFD:DateTimeOriginal"].toString(), "2023:04:05 06:07:08");
    EXPECT_EQ(e["ExifIFD:ISO"].toString(), "100 200");
    EXPECT_DOUBLE_EQ(e["ExifIFD:ExposureCompensation"].toDouble(), -1.25);
    EXPECT_FALSE(e.contains("ExifTool:Error")) << r.out.toStdString();
}

// A block of the given entries (tag, type, count, value bytes in the block's order) in either
// byte order, IFD0 then an Exif directory, values out of line after each directory.
struct HandEntry
{
    // Types are the TIFF codes: 2 text, 3 SHORT, 4 LONG, 5 RATIONAL, 7 raw bytes, 10 SRATIONAL.
    quint16 tag, type;
    // Written as given, never derived from `bytes`; the two have to agree for a well-formed entry.
    quint32 count;
    QByteArray bytes;  // little-endian element bytes
};

// Lays out the header, IFD0 with its values, then the Exif directory with its values. IFD0 needs
// an entry 0x8769, or nothing in the block points to the second directory.
QByteArray handBlock(const std::vector<HandEntry>& ifd0, const std::vector<HandEntry>& exif, bool big)
{
    // Appends the low `bytes` bytes of v in the block's order: 42 in two bytes is 2A 00 for "II"
    // and 00 2A for "MM".
    const auto put = [big](QByteArray& out, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * (big ? bytes - 1 - i : i))) & 0xFF));
    };
    const auto swapped = [big](const HandEntry& e) {
        const int size = ExifElementSize(e.type);
        QByteArray b = e.bytes;
        // Plain elements are reversed whole, and one-byte types stay as they are. Rationals are
        // left to the next step: reversing all eight bytes would also swap numerator and
        // denominator, so each four-byte half is turned on its own.
        if (big && size > 1 && e.type != 5 && e.type != 10)
            for (int i = 0; i + size <= b.size(); i += size)
                std::reverse(b.begin() + i, b.begin() + i + size);
        if (big && (e.type == 5 || e.type == 10))
            for (int i = 0; i + 4 <= b.size(); i += 4)
                std::reverse(b.begin() + i, b.begin() + i + 4);
        return b;
    };
    QByteArray out(big ? "MM" : "II");
    put(out, 42, 2);
    put(out, 8, 4);
    const auto directory = [&](const std::vector<HandEntry>& entries, quint32 next) {
        QByteArray values;
        // `out` still ends where this directory begins, because the directory is gathered in `dir`
        // and appended last. For the eight entries of sampleIfd0() at offset 8, the values start
        // at 8 + 2 + 96 + 4 = 110.
        const quint32 valuesAt = quint32(out.size() + 2 + 12 * entries.size() + 4);
        QByteArray dir;
        put(dir, quint32(entries.size()), 2);
        for (const HandEntry& e : entries) {
            put(dir, e.tag, 2);
            put(dir, e.type, 2);
            put(dir, e.count, 4);
            QByteArray b = e.tag == 0x8769 ? QByteArray() : swapped(e);
            if (e.tag == 0x8769) {
                put(dir, next, 4);
            } else if (b.size() <= 4) {
                // Short values fill the field from its first byte in both orders, so a big-endian
                // SHORT 1 is 00 01 00 00, not 00 00 00 01.
                dir.append(b.leftJustified(4, '\0'));
            } else {
                put(dir, valuesAt + quint32(values.size()), 4);
                values.append(b);
            }
        }
        put(dir, 0, 4);
        out.append(dir).append(values);
    };
    // The Exif directory follows IFD0 and its values: lay IFD0 out once to learn where.
    QByteArray probe = out;
    // The pointer takes four bytes whatever its value, so this trial run with 0 has the same
    // length as the final one. For sampleIfd0() the one value out of line is the 8-byte
    // XResolution, which gives 110 + 8 = 118 for the Exif directory.
    directory(ifd0, 0);
    const quint32 exifAt = quint32(out.size());
    out = probe;
    directory(ifd0, exifAt);
    directory(exif, 0);
    return out;
}

// `size` is the width of one element: {300, 1} at 4 gives 2C 01 00 00 01 00 00 00. Negative
// numbers are passed as their two's complement in a quint32.
QByteArray leBytes(std::initializer_list<quint32> values, int size)
{
    QByteArray b;
    for (quint32 v : values)
        for (int i = 0; i < size; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// Make has to stay first, since the duplicate test inserts its second Make right behind the first
// entry.
std::vector<HandEntry> sampleIfd0()
{
    return {{0x010F, 2, 4, QByteArray("ABCD")},          // no NUL: all four letters
            {0x0110, 2, 4, QByteArray("ABC\0", 4)},     // ends at its NUL
            {0x011A, 5, 1, leBytes({300, 1}, 4)},
            {0x011C, 3, 1, leBytes({1}, 2)},
            {0x0123, 3, 2, leBytes({7, 9}, 2)},
            {0x013B, 2, 3, QByteArray("Bo\0", 3)},
            {0xC4A5, 7, 2, QByteArray("xy")},           // not in the dictionary
            {0x8769, 4, 1, QByteArray()}};
}

// Flash 0x19 is binary 0011001: bit 0 fired, bits 1-2 return 0, bits 3-4 mode 3 (auto), bits 5 and
// 6 clear. The reader tests expect these as separate nodes.
std::vector<HandEntry> sampleExif()
{
    return {{0x8827, 3, 2, leBytes({400, 3}, 2)},
            {0x9003, 2, 20, QByteArray("2020:01:02 03:04:05\0", 20)},
            {0x9209, 3, 1, leBytes({0x19}, 2)},
            {0x9204, 10, 1, leBytes({quint32(-2), 0}, 4)},  // denominator 0
            {0x9206, 5, 1, leBytes({1, 4}, 4)}};
}

// Takes the first value of a named node. A name that is absent has to yield a null QVariant, as
// the ImageWidth check at the end of the file relies on.
QVariant at(const ContainerNode::ptr_t& root, const char* path, const char* name)
{
    return root->FindPath(path)->FindDataNode(name)->GetValueAt(0);
}

// A comment held as text (as the JPEG and TIFF readers give it, or "/STD" "Comment") goes out
// behind its character code: exiftool reads the text back without a warning. Bare UTF-8 bytes
// lost their first eight characters to readers that take them as the code.
TEST(ExifChunkWriter, ACommentTextIsWrittenBehindItsCharacterCode)
{
    ASSERT_TRUE(formattest::haveTool("exiftool"));
    QTemporaryDir dir;
    const struct
    {
        const char* section;
        const char* name;
        QString text;
        // The eight-byte code that must come before the text: ASCII when all characters are ASCII,
        // UNICODE as soon as one is not.
        QByteArray code;
    } cases[] = {
        {"/EXIF", "UserComment", QStringLiteral("Plain words"), QByteArray("ASCII\0\0\0", 8)},
        {"/EXIF", "UserComment", QString::fromUtf8("Hello \xc3\x9cn\xc3\xaf" "code \xe6\x97\xa5"),
         QByteArray("UNICODE\0", 8)},
        {"/STD", "Comment", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"), QByteArray("UNICODE\0", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        MetaData::ptr_t m(new MetaData());
        m->GetSectionForEdit(c.section)->SetValue(c.name, c.text);
        QByteArray block;
        QString errors;
        BuildExifChunk(m, block, errors, ExifFromStd);
        EXPECT_GE(block.indexOf(c.code), 0);
        QFile f(dir.filePath("block.exif"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(block);
        f.close();
        // -b writes the value without a line end, so the output can be compared with the text
        // exactly.
        EXPECT_EQ(QString::fromUtf8(formattest::runTool("exiftool", {"-b", "-UserComment", f.fileName()}).out), c.text);
        EXPECT_TRUE(formattest::runTool("exiftool", {"-s3", "-Warning", f.fileName()}).out.trimmed().isEmpty());
    }
}

// One set of entries is laid out in both orders and held to the same expectations, so a value the
// reader fails to swap shows up in the big-endian pass.
TEST(ExifChunkReader, BothByteOrdersGiveTheSameTree)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // Offsets in the block count from the byte-order mark, not from this six-byte prefix, so
        // the reader has to step over it before using them. The other reader tests pass blocks
        // without the prefix.
        const QByteArray block = QByteArray("Exif\0\0", 6) + handBlock(sampleIfd0(), sampleExif(), big);
        const ContainerNode::ptr_t root = ParseExifChunk(block.constData(), block.size());
        EXPECT_EQ(at(root, "EXIF", "Make").toString(), "ABCD");
        EXPECT_EQ(at(root, "EXIF", "Model").toString(), "ABC");
        EXPECT_DOUBLE_EQ(at(root, "EXIF", "XResolution").toDouble(), 300.0);
        EXPECT_EQ(at(root, "EXIF", "PlanarConfiguration").toInt(), 1);
        EXPECT_EQ(at(root, "EXIF", "GrayResponseCurve").toList(), (QVariantList{7, 9}));
        EXPECT_EQ(at(root, "EXIF", "tag:c4a5").toByteArray(), QByteArray("xy"));
        // The two SHORTs of 0x8827 become named children of a container; the check on the empty
        // name below makes sure that no plain value of that name is left beside it.
        EXPECT_EQ(at(root, "EXIF/PhotographicSensitivity", "ISO Speed").toInt(), 400);
        EXPECT_EQ(at(root, "EXIF/PhotographicSensitivity", "ISO Latitude").toInt(), 3);
        EXPECT_TRUE(root->FindPath("EXIF")->FindDataNode("PhotographicSensitivity")->name().isEmpty());
        const ContainerNode::ptr_t flash = root->FindPath("EXIF/Flash");
        EXPECT_EQ(flash->FindDataNode("Fired: ")->GetValueAt(0).toString(), "True");
        EXPECT_EQ(flash->FindDataNode("Return: ")->GetValueAt(0).toString(), "0");
        EXPECT_EQ(flash->FindDataNode("Mode: ")->GetValueAt(0).toString(), "Auto");
        EXPECT_EQ(flash->FindDataNode("Function: ")->GetValueAt(0).toString(), "False");
        EXPECT_EQ(flash->FindDataNode("RedEyeMode: ")->GetValueAt(0).toString(), "False");
        // The stored fraction is -2/0: a zero denominator must give an infinity instead of
        // stopping the read. The sign is not checked.
        EXPECT_TRUE(std::isinf(at(root, "EXIF", "ExposureBiasValue").toDouble()));
        EXPECT_DOUBLE_EQ(at(root, "EXIF", "SubjectDistance").toDouble(), 0.25);
        // Document properties: Artist as Author, the date as CreationDate; no ImageWidth.
        EXPECT_EQ(at(root, "STD", "Author").toString(), "Bo");
        EXPECT_EQ(at(root, "STD", "Make").toString(), "ABCD");
        EXPECT_EQ(at(root, "STD", "CreationDate").toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        EXPECT_EQ(at(root, "EXIF", "DateTimeOriginal").toString(), "2020:01:02 03:04:05");
    }
}

// Duplicates are treated differently in the two sections: "STD" keeps the first value, while
// "EXIF" ends up with the last. The comment "one" is shorter than an eight-byte character code and
// must come through whole.
TEST(ExifChunkReader, TheFirstValueOfADocumentPropertyWins)
{
    std::vector<HandEntry> ifd0 = sampleIfd0();
    std::vector<HandEntry> exif = {{0x9003, 2, 20, QByteArray("2020:01:02 03:04:05\0", 20)},
                                   {0x9286, 7, 3, QByteArray("one")}};
    const QByteArray a = handBlock(ifd0, exif, false);
    const ContainerNode::ptr_t root = ParseExifChunk(a.constData(), a.size());
    EXPECT_EQ(at(root, "STD", "Comment").toByteArray(), QByteArray("one"));
    // A second IFD0 Make later in the directory does not replace the first mirror.
    ifd0.insert(ifd0.begin() + 1, HandEntry{0x010F, 2, 2, QByteArray("Z\0", 2)});
    const QByteArray b = handBlock(ifd0, exif, false);
    const ContainerNode::ptr_t twice = ParseExifChunk(b.constData(), b.size());
    EXPECT_EQ(at(twice, "STD", "Make").toString(), "ABCD");
    EXPECT_EQ(at(twice, "EXIF", "Make").toString(), "Z");
}

TEST(ExifChunkReader, DamagedBlocksKeepWhatWasReadAndNeverReadOutside)
{
    const QByteArray good = handBlock(sampleIfd0(), sampleExif(), false);
    // Cuts the block at each length from nothing to complete, so the end falls inside the header,
    // entries, offsets and values in turn. Both sections must exist even when nothing could be
    // read.
    for (int n = 0; n <= good.size(); ++n) {
        const QByteArray cut = good.left(n);  // a copy: reading past it is seen by the sanitizer
        const ContainerNode::ptr_t root = ParseExifChunk(cut.constData(), cut.size());
        EXPECT_TRUE(root->FindChild("STD") && root->FindChild("EXIF"));
    }
    QByteArray hostile = good;
    // Starting at 8 leaves the header valid, so the reader gets into the directory. The first hit
    // turns IFD0's count of 8 into 255, which would need 3060 bytes of entries. As 5 and 12 share
    // no factor, the later hits drift through all positions of an entry.
    for (int i = 8; i + 4 < hostile.size(); i += 5)
        hostile[i] = char(0xFF);
    // The tree is not examined: the point is that the call returns without reading outside the
    // block.
    ParseExifChunk(hostile.constData(), hostile.size());

    // The directories behind each header are intact, so an empty result comes from the header
    // check alone. The last three rows change one header field each: offset 4, offset 65535, and
    // 43 in place of 42.
    const struct
    {
        const char* what;
        QByteArray block;
    } refused[] = {
        {"a false mark before the header", QByteArray("MMxx") + good},
        {"IFD0 before the end of the header", QByteArray::fromHex("49492a0004000000") + good.mid(8)},
        {"IFD0 past the end", QByteArray::fromHex("49492a00ffff0000") + good.mid(8)},
        {"not 42", QByteArray::fromHex("49492b0008000000") + good.mid(8)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const ContainerNode::ptr_t root = ParseExifChunk(c.block.constData(), c.block.size());
        // A refused block still gives an "EXIF" section, with no values in it.
        EXPECT_EQ(root->FindChild("EXIF")->dataNodeCount(), 0);
    }
}

// Round trip through our own writer and reader; it shows that they agree, while the raw and
// exiftool tests above show that the layout itself is right.
TEST(ExifChunkReader, TheWritersBlockReadsBack)
{
    QByteArray block;
    QString errors;
    BuildExifChunk(richMetadata(), block, errors, ExifFromStd);
    const ContainerNode::ptr_t root = ParseExifChunk(block.constData(), block.size());
    EXPECT_EQ(at(root, "STD", "Model").toString(), "Box2");
    EXPECT_EQ(at(root, "STD", "Author").toString(), QString::fromUtf8("René"));
    EXPECT_EQ(at(root, "EXIF", "SubjectArea").toList(), (QVariantList{10, 20, 30}));
    EXPECT_DOUBLE_EQ(at(root, "EXIF", "ExposureBiasValue").toDouble(), -1.25);
    // Width was set to 640 and is written as ImageWidth in IFD0, so the null here comes from the
    // reader not copying it into "STD".
    EXPECT_TRUE(at(root, "STD", "ImageWidth").isNull()) << "sizes are not document properties";
}

}  // namespace
