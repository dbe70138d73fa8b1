// The records the native layer readers share, against byte layouts written out here: the font,
// the fill-style record, the smart-filter list and the vector path.
#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "formats/format_test_support.h"
#include "formats/native/OrvexFileStruct.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/native/detail/OrvexDocument.h"
#include "formats/native/detail/OrvexVectorRecords.h"

#include <QBuffer>
#include <QFontInfo>
#include <gtest/gtest.h>

#include <functional>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The bytes that write() puts into a little-endian stream.
QByteArray bytesOf(const std::function<void(BaseReadWrite&)>& write)
{
    // The buffer keeps a pointer to this array, so the array is declared first and outlives the
    // device that writes into it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BaseReadWrite stream(&buffer, BaseReadWrite::LittleEndianMark);
    write(stream);
    return bytes;
}

// read() on a block view over the bytes.
template <typename Read>
auto readBlock(const QByteArray& bytes, Read read)
{
    // QBuffer wants a pointer to a non-const array, hence the copy. The copy, the file and the
    // view all end with this call, so what read() returns must not point back into them.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    OrvexFileStruct file(&buffer);
    BlockFileStruct view(file, 0, copy.size());
    return read(view);
}

// Ten bytes follow the family name: four of size, four of weight, one of capitalization and one of
// flags. The weight goes out as the bits of a signed number.
QByteArray fontRecord(const QString& family, float size, qint32 weight, quint8 caps, quint8 flags)
{
    return bytesOf([&](BaseReadWrite& s) {
        WriteWideString(s, family);
        s.WriteFloat(size);
        s.WriteU32(quint32(weight));
        s.WriteU8(caps);
        s.WriteU8(flags);
    });
}

QFont font(const QByteArray& record)
{
    return readBlock(record, [](BlockFileStruct& v) { return ReadFont(v); });
}

// The declared length is kept apart from the data's real size, so that a test can announce more
// settings than it writes.
struct FilterEntry
{
    bool on;
    QString name, description;
    QByteArray data;
    quint64 declaredLength;
    quint32 mode;
    float opacity;
};

// A smart-filter list: the entries (tag 0x800023), each a container without sub-blocks, and
// between them a sub-block of another tag.
QByteArray filterList(const std::vector<FilterEntry>& entries)
{
    return bytesOf([&](BaseReadWrite& s) {
        DirectoryWriter list;
        for (const FilterEntry& e : entries) {
            // The running sum n must take in every byte written for this entry, since the list is
            // told sizes rather than positions: a write left out of the sum would shift the
            // entries after it.
            qint64 n = s.WriteU8(e.on ? 1 : 0);
            n += WriteWideString(s, e.name);
            n += WriteWideString(s, e.description);
            n += s.WriteU64(e.declaredLength);
            n += s.WriteBytes(e.data.constData(), e.data.size());
            n += s.WriteU32(e.mode);
            n += s.WriteFloat(e.opacity);
            DirectoryWriter none;
            // The entry is itself a container, so its own empty directory is written too and
            // counted in its size before the entry is added to the list.
            list.Add(OrvexTag::SmartFilter, n + none.Write(s));
            list.Add(0x7777u, s.WriteU32(0xDEADBEEFu));
        }
        // The directory goes out last, when the sizes of all the blocks before it are known.
        list.Write(s);
    });
}

std::vector<SmartObjectLayer::sSmartFilter> filters(const QByteArray& list)
{
    return readBlock(list, [](BlockFileStruct& v) {
        // The entries written here hold no tiles, so an empty directory is enough for the store
        // that the reader asks for.
        TileStore tiles(v, BlockDirectory(), 0);
        return ReadSmartFilterEntries(v, tiles);
    });
}

}  // namespace

TEST(OrvexSharedRecords, FontFieldsAndFlags)
{
    // Qt's font classes need an application object, so this comes before the first QFont.
    formattest::ensureApplication();
    // The resolved family is used, so the record names a font that this machine really has.
    const QString family = QFontInfo(QFont()).family();
    // 11.5 has an exact single-precision form, so the size can be compared for equality after it
    // is widened to double.
    const QFont plain = font(fontRecord(family, 11.5f, 75, QFont::AllUppercase, 0x00));
    EXPECT_EQ(plain.pointSizeF(), 11.5) << "the size as stored";
    EXPECT_EQ(plain.weight(), 75);
    EXPECT_EQ(plain.capitalization(), QFont::AllUppercase);
    EXPECT_FALSE(plain.italic() || plain.underline() || plain.strikeOut());
    EXPECT_EQ(plain.styleStrategy(), QFont::NoAntialias);

    // 0x0A sets bits 1 and 3, which have to give underline and antialiasing; 0x05 below sets the
    // other two, bits 0 and 2, for italic and strike-out. The two values share no bit, so a flag
    // read from the wrong pair shows up.
    const QFont flagged = font(fontRecord(family, 12, 50, 0, 0x0A));
    EXPECT_TRUE(flagged.underline());
    EXPECT_FALSE(flagged.strikeOut());
    EXPECT_FALSE(flagged.italic());
    EXPECT_EQ(flagged.styleStrategy(), QFont::PreferAntialias);
    const QFont italic = font(fontRecord(family, 12, 50, 0, 0x05));
    EXPECT_TRUE(italic.italic());
    EXPECT_TRUE(italic.strikeOut());

    // Values no font can have leave the defaults; a short record is refused.
    const QFont odd = font(fontRecord(family, std::nanf(""), 1000, 9, 0));
    EXPECT_EQ(odd.pointSizeF(), QFont().pointSizeF());
    // The weight is brought into range rather than dropped: 1000 comes back as 99, while the size
    // that is not a number and the unknown capitalization 9 fall back to the defaults.
    EXPECT_EQ(odd.weight(), 99);
    EXPECT_EQ(odd.capitalization(), QFont::MixedCase);
    // Eight bytes are fewer than the ten that follow the name, so the reader runs out whatever the
    // length of the family.
    EXPECT_EQ(formattest::errorOf([&] { font(fontRecord(family, 12, 50, 0, 0).left(8)); }), "Read beyond of file!");
}

TEST(OrvexSharedRecords, FillStyleRecordInItsOrder)
{
    const auto record = [](quint8 type) {
        // The record has a fixed size of 43 bytes: two 32-bit numbers, three single bytes and four
        // doubles. All four doubles are exact in binary and differ from one another, so two fields
        // read in swapped order would fail.
        return bytesOf([&](BaseReadWrite& s) {
            s.WriteU32(55);
            s.WriteU32(3);
            s.WriteU8(1);
            s.WriteU8(0);
            s.WriteU8(type);
            for (double d : {0.25, -0.5, 45.0, 1.5})
                s.WriteDouble(d);
        });
    };
    const auto read = [](const QByteArray& b) {
        return readBlock(b, [](BlockFileStruct& v) { return ReadFillStyleRecord(v); });
    };
    const sGradientParams p = read(record(3));
    EXPECT_EQ(p.opacity, 55);
    EXPECT_EQ(p.interpolation, 3u);
    EXPECT_EQ(p.reverse, 1);
    EXPECT_EQ(p.dither, 0);
    EXPECT_EQ(p.type, 3u);
    EXPECT_EQ(p.offsetX, 0.25);
    EXPECT_EQ(p.offsetY, -0.5);
    EXPECT_EQ(p.angle, 45.0);
    EXPECT_EQ(p.scale, 1.5);
    // An unknown type is replaced by 0 and the record is still accepted, unlike a record that is
    // too short.
    EXPECT_EQ(read(record(7)).type, 0u) << "a type beyond 0 to 4";
    // Writing the values just read must give the same bytes again, which ties the writer to the
    // layout spelled out above. Hex keeps a mismatch readable.
    EXPECT_EQ(bytesOf([&](BaseReadWrite& s) { WriteFillStyleRecord(s, p); }).toHex(), record(3).toHex());
    // Thirty bytes hold the 11 bytes before the doubles, both offsets (16 more) and 3 bytes of the
    // angle, so the data ends inside a field.
    EXPECT_EQ(formattest::errorOf([&] { read(record(3).left(30)); }), "Read beyond of file!");
}

TEST(OrvexSharedRecords, SmartFilterEntriesInOrder)
{
    // The explicit length of 12 (8 + 1 + 3) keeps the zero byte and what follows it; without it
    // the array would stop at "radius=2".
    const QByteArray settings("radius=2\0bin", 12);
    const std::vector<SmartObjectLayer::sSmartFilter> two =
        filters(filterList({{true, "Blur", "{FN}Blur", settings, quint64(settings.size()), 11, 0.5f},
                            {false, "Sharpen", "", QByteArray(), 0, 2, 1.0f}}));
    ASSERT_EQ(two.size(), 2u) << "the other sub-blocks are passed over";
    EXPECT_EQ(two[0].disabled, 1);
    EXPECT_EQ(two[0].className, "Blur");
    EXPECT_EQ(two[0].label, "{FN}Blur");
    EXPECT_EQ(two[0].settings, settings);
    // This has to be fatal, since the next lines dereference the blend.
    ASSERT_TRUE(two[0].blend);
    EXPECT_EQ(two[0].blend->GetMode(), 11);
    EXPECT_EQ(two[0].blend->GetOpacity(), 0.5f);
    EXPECT_FALSE(two[0].mask) << "no selection sub-block, no mask";
    EXPECT_EQ(two[1].disabled, 0);
    EXPECT_EQ(two[1].className, "Sharpen");
    EXPECT_TRUE(two[1].settings.isEmpty());

    // Settings declared longer than their entry are refused.
    EXPECT_EQ(formattest::errorOf([&] { filters(filterList({{true, "Blur", "", settings, 1000, 2, 1.0f}})); }),
              "Damaged file!");
}

TEST(OrvexSharedRecords, AListOfNoEntriesClearsTheLayersFilters)
{
    SmartObjectLayer layer;
    // The layer starts with two filters, so the final check can pass only if reading removes them.
    layer.FiltersForEdit().resize(2);
    const QByteArray block = bytesOf([&](BaseReadWrite& s) {
        s.WriteU32(0x01020304u);  // a layer block's fixed fields
        DirectoryWriter dir;
        DirectoryWriter empty;
        // The filter list is present but holds an empty directory, which is not the same input as
        // a layer without the sub-block.
        dir.Add(OrvexTag::SmartFilters, empty.Write(s));
        dir.Write(s);
    });
    readBlock(block, [&](BlockFileStruct& v) {
        const BlockDirectory dir = ReadBlockDirectory(v);
        TileStore tiles(v, BlockDirectory(), 0);
        // The 4 is the size of the fixed fields written above; the two have to change together.
        ReadSmartFilters(v, layer, tiles, dir, 4);
        return 0;
    });
    EXPECT_TRUE(layer.Filters().empty());
}

namespace {

// A path of figures, each closed or not, built through the path's own operations.
DataStorage::VPath::ptr_t figuresPath(const std::vector<std::pair<std::vector<DPoint>, bool>>& figures)
{
    // Every figure needs at least one point, as its first one is read unconditionally. A closed
    // figure gets a last line back to that point, so the triangle has four points when closed and
    // three when open.
    DataStorage::VPath::ptr_t p(new DataStorage::VPath());
    for (const auto& f : figures) {
        p->MoveTo(f.first[0].x, f.first[0].y);
        for (size_t i = 1; i < f.first.size(); ++i)
            p->LineTo(f.first[i].x, f.first[i].y);
        if (f.second)
            p->LineTo(f.first[0].x, f.first[0].y);
    }
    return p;
}

}  // namespace

// A path comes back with the start of its last subpath, so it is closed exactly when it was.
TEST(OrvexSharedRecords, PathsComeBackClosedAsTheyWere)
{
    const std::vector<DPoint> tri = {DPoint(0, 0), DPoint(10, 0), DPoint(0, 10)};
    const std::vector<DPoint> far = {DPoint(50, 50), DPoint(60, 50), DPoint(60, 60)};
    const std::vector<DPoint> backHome = {DPoint(50, 50), DPoint(20, 20), DPoint(0, 0)};  // ends on point 0
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::vector<DPoint>, bool>> figures;
        bool closed;
    };
    // The case that runs back to the first point tells two rules apart: its last figure starts at
    // (50, 50) and ends at (0, 0), where the whole path began. Measured against the path's first
    // point it would seem closed; measured against its own start it is open.
    const Case cases[] = {
        {"one closed figure", {{tri, true}}, true},
        {"one open figure", {{tri, false}}, false},
        {"open, then closed", {{tri, false}, {far, true}}, true},
        {"closed, then open", {{tri, true}, {far, false}}, false},
        {"closed, then open back to the first point", {{tri, true}, {backHome, false}}, false},
        {"three figures, the last closed", {{tri, true}, {far, false}, {tri, true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataStorage::VPath::ptr_t path = figuresPath(c.figures);
        // The path is checked before it is stored, so a failure further down can be put down to
        // writing or reading.
        ASSERT_EQ(path->IsClosed(), c.closed);
        const QByteArray bytes = bytesOf([&](BaseReadWrite& s) { WriteVPath(s, *path); });
        const DataStorage::VPath::ptr_t back =
            readBlock(bytes, [](BlockFileStruct& v) { return ReadVPath(v, 4); });
        ASSERT_EQ(back->points.size(), path->points.size());
        EXPECT_EQ(back->subpathStart, path->subpathStart);
        EXPECT_EQ(back->IsClosed(), c.closed);
        // The loaded path is held to the answer the original gives, whichever that is.
        EXPECT_EQ(back->IsValid(true, false), path->IsValid(true, false));
    }
}
