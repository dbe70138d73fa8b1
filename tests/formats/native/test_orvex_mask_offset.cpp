// A layer mask keeps its place in the document through the native format: masks off the origin
// (after a crop, moved apart from their layer, partly or wholly outside the canvas) come back
// where they were with their pixels; files of masks at the origin gain nothing, files written
// without the mask's offset load with the mask at the origin, and a damaged offset is refused
// with a message.
#include "orvex_test_support.h"
#include "../format_test_support.h"

#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "formats/native/detail/OrvexTiles.h"

#include <climits>

using namespace orvextest;

namespace {

// A mask whose every row differs, so that a mask read at another size or shifted shows.
DataChannel::ptr_t patternMask(int w, int h)
{
    DataChannel::ptr_t mask(new DataChannel(ISize(w, h), ChannelU8));
    for (int y = 0; y < h; ++y) {
        const quint8 v = quint8((y * 37 + 11) % 256);
        mask->fillRect(IRect(0, y, w / 2 + y % 7, y + 1), &v);
    }
    return mask;
}

const Layer& onlyLayer(const DocumentList& list)
{
    const LayerGroup& root = list.entries[0].document->GetRoot();
    EXPECT_EQ(root.childCount(), 1);
    return *root.children()[0];
}

QByteArray saveOne(const DocumentData::ptr_t& doc)
{
    DocumentList list;
    list.entries.push_back({doc, QString()});
    return saveList(list, *patternPlane(doc->GetSize().width, doc->GetSize().height, ChannelU8, 9));
}

}  // namespace

TEST(OrvexMaskOffset, LayersAndMasksComeBackWhereTheyWere)
{
    struct Case
    {
        const char* what;
        IPoint layer, mask;
        ISize size;
        bool group;  // the mask on a group holding the layer
    };
    const Case cases[] = {
        {"at the origin", {0, 0}, {0, 0}, {150, 100}, false},
        {"cropped: layer and mask up and left", {-64, -64}, {-64, -64}, {150, 100}, false},
        {"mask right and down of its layer", {0, 0}, {30, 20}, {120, 90}, false},
        {"partly outside the canvas", {150, 60}, {150, 60}, {100, 80}, false},
        {"negative x, positive y, apart", {-10, 5}, {-70, 90}, {90, 70}, false},
        {"wholly outside the canvas", {0, 0}, {-500, 300}, {64, 64}, false},
        {"a group's mask, cropped", {-64, -64}, {-64, -64}, {150, 100}, true},
        {"a group's mask far right", {0, 0}, {1000, 0}, {70, 65}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentData::ptr_t doc = newDocument(200, 100);
        uint32_t parent = 0;
        Layer* holder = nullptr;
        if (c.group) {
            holder = addLayer(*doc, new LayerGroup(), QStringLiteral("G"));
            parent = holder->GetId();
        }
        RasterLayer* made = new RasterLayer();
        Layer::ptr_t p(made);
        made->SetName(QStringLiteral("R"));
        made->SetChannels(0x201Cu);
        made->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        made->SetPlane(patternPlane(c.size.width, c.size.height, ChannelU8, 3));
        made->SetPixelOffset(c.layer.x, c.layer.y);
        auto* raster = static_cast<RasterLayer*>(doc->FindLayer(doc->AddLayer(p, parent, 0, 0)).get());
        if (!holder)
            holder = raster;
        const DataChannel::ptr_t mask = patternMask(c.size.width, c.size.height);
        holder->SetMask(mask);
        holder->SetMaskOffset(c.mask.x, c.mask.y);

        const QByteArray file = saveOne(doc);
        DocumentList back;
        QString error;
        ASSERT_TRUE(loadBytes(file, back, &error)) << error.toStdString();
        const Layer* top = &onlyLayer(back);
        const Layer* gotRaster = top;
        if (c.group) {
            ASSERT_EQ(top->GetLayerType(), Layer::TypeGroup);
            const auto* g = qobject_cast<const LayerGroup*>(top);
            ASSERT_TRUE(g && g->childCount() == 1);
            gotRaster = g->children()[0].get();
        }
        const Layer& gotHolder = *top;
        EXPECT_EQ(gotRaster->GetPixelOffset(), c.layer);
        EXPECT_EQ(bytesOf(gotRaster->GetPixelPlane()), bytesOf(*raster->GetPlane()));
        ASSERT_TRUE(gotHolder.GetMask());
        EXPECT_EQ(gotHolder.GetMaskPixelOffset(), c.mask);
        EXPECT_EQ(gotHolder.GetMask()->size(), mask->size());
        EXPECT_EQ(bytesOf(*gotHolder.GetMask()), bytesOf(*mask));

        // The same document with the mask at the origin: the offset costs one directory entry
        // (8 bytes) and its payload (8 bytes), and nothing when the mask is at the origin.
        holder->SetMaskOffset(0, 0);
        const qint64 extra = (c.mask.x != 0 || c.mask.y != 0) ? 16 : 0;
        EXPECT_EQ(qint64(file.size()), qint64(saveOne(doc).size()) + extra);
    }
}

// Files assembled from the layout: a raster layer with its plane, a mask and, as the case says,
// the mask's offset entry (tag 51: two int32). Older files have no such entry.
TEST(OrvexMaskOffset, OlderFilesLoadAndDamagedOffsetsAreRefused)
{
    struct Case
    {
        const char* what;
        bool withMask;
        int entryBytes;  // -1: no entry
        qint32 x, y;
        bool loads;
        const char* error;
        IPoint expected;
    };
    const int limit = 1 << 28;
    const Case cases[] = {
        {"an older file without the entry", true, -1, 0, 0, true, "", {0, 0}},
        {"the entry of a cropped mask", true, 8, -64, -64, true, "", {-64, -64}},
        {"a longer entry: the rest passed over", true, 12, 17, -3, true, "", {17, -3}},
        {"offsets beyond the placement limit are bounded", true, 8, INT_MIN, INT_MAX, true, "", {-limit, limit}},
        {"an entry without a mask is passed over", false, 8, 40, 40, true, "", {0, 0}},
        {"an entry too short for two offsets", true, 4, 5, 5, false, "Read beyond of file!", {0, 0}},
        {"an entry of length 0", true, 0, 5, 5, false, "Invalid block size!", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = fileWithOneLayer(OrvexTag::Raster, 40, 30, [&](OrvexFileStruct& f, DirectoryWriter& layer, TileWriter& tiles) {
            BindCodecByKind(f, 0);
            layer.Add(OrvexTag::LayerPlane, tiles.WritePlane(*patternPlane(40, 30, ChannelU8, 4)));
            if (c.withMask)
                layer.Add(OrvexTag::Mask, tiles.WriteChannel(*patternMask(40, 30)));
            if (c.entryBytes < 0)
                return;
            qint64 n = 0;
            if (c.entryBytes >= 4)
                n += f.WriteU32(quint32(c.x));
            if (c.entryBytes >= 8)
                n += f.WriteU32(quint32(c.y));
            for (; n < c.entryBytes; ++n)
                f.WriteU8(0xAB);
            if (n == 0)
                layer.entries.emplace_back(OrvexTag::MaskOffset, 0);  // Add leaves out empty entries
            else
                layer.Add(OrvexTag::MaskOffset, n);
        });
        DocumentList back;
        QString error;
        ASSERT_EQ(loadBytes(file, back, &error), c.loads) << error.toStdString();
        if (!c.loads) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        const Layer& got = onlyLayer(back);
        EXPECT_EQ(got.GetPixelOffset(), IPoint(0, 0));
        ASSERT_EQ(bool(got.GetMask()), c.withMask);
        if (c.withMask) {
            EXPECT_EQ(got.GetMaskPixelOffset(), c.expected);
            EXPECT_EQ(bytesOf(*got.GetMask()), bytesOf(*patternMask(40, 30)));
        }
    }
}

// An independent walker of the container (python3 and its zlib): every block directory's CRC,
// and in layer directories each mask (26) and mask offset (51) entry, from the file's end down.
const char* const kWalker = R"(
import struct, sys, zlib
b = sys.stdin.buffer.read()
assert b[:8] == b'Orvex\r\n\0'
def walk(start, end):
    dl = struct.unpack_from('<I', b, end - 4)[0]
    es = end - 4 - dl
    assert zlib.crc32(b[es:end - 8]) == struct.unpack_from('<I', b, end - 8)[0]
    ents, p = [], es
    while p < end - 8:
        w = struct.unpack_from('<I', b, p)[0]
        wide = w & 0x80000000
        n = struct.unpack_from('<Q' if wide else '<I', b, p + 4)[0]
        p += 12 if wide else 8
        ents.append((w & 0xffffff, n))
    base = es - sum(n for _, n in ents)
    for t, n in ents:
        if t == 26:
            print('mask')
        if t == 51:
            print('offset %d %d %d' % ((n,) + struct.unpack_from('<ii', b, base)))
        if (t & 0x800000 and t != 0x800003) or t in (9, 35):
            walk(base, base + n)
        base += n
walk(8, len(b))
)";

TEST(OrvexMaskOffset, TheEntryAsAnIndependentWalkerReadsIt)
{
    if (!formattest::haveTool(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "python3 missing";
    struct Case
    {
        IPoint mask;
        const char* seen;
    };
    const Case cases[] = {
        {{0, 0}, "mask\n"},
        {{-64, -64}, "mask\noffset 8 -64 -64\n"},
        {{0, 7}, "mask\noffset 8 0 7\n"},
    };
    for (const Case& c : cases) {
        DocumentData::ptr_t doc = newDocument(80, 60);
        RasterLayer* r = addLayer(*doc, new RasterLayer(), QStringLiteral("L"));
        r->SetPlane(patternPlane(70, 50, ChannelU8, 1));
        r->SetMask(patternMask(70, 50));
        r->SetMaskOffset(c.mask.x, c.mask.y);
        const formattest::ToolRun run = formattest::runTool(QStringLiteral("/usr/bin/python3"), {"-c", kWalker}, saveOne(doc));
        ASSERT_TRUE(run.ran && run.exitCode == 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), c.seen);
    }
}

// A saved file with masks off the origin, cut short or bit-flipped anywhere: refused with a
// message or loaded, never a crash or a read past a block.
TEST(OrvexMaskOffset, DamagedFilesWithMaskOffsetsNeverCrash)
{
    DocumentData::ptr_t doc = newDocument(80, 60);
    for (int i = 0; i < 2; ++i) {
        RasterLayer* r = addLayer(*doc, new RasterLayer(), QStringLiteral("L%1").arg(i));
        r->SetPlane(patternPlane(70, 50, ChannelU8, unsigned(i)));
        r->SetPixelOffset(-64 + i * 100, -64);
        r->SetMask(patternMask(70, 50));
        r->SetMaskOffset(-64 + i * 100, -64);
    }
    const QByteArray good = saveOne(doc);
    writeSeedIfAsked(good);
    expectDamageRefused(good, 40, 400, char(0x5A));
}
