// The native layered format: the container (directories, checksums, bounded block views), whole
// documents saved and loaded back equal layer by layer and plane by plane, tiles that several
// layers share stored once, the one-image save, the light readers (probe, image information,
// thumbnails), and damaged files (cut short, bit-flipped, declaring more than they hold) refused
// with a message.
#include "format_env.h"
#include "format_test_support.h"
#include "orvex_test_support.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/DocPath.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "formats/native/OrvexFileStruct.h"
#include "formats/native/detail/OrvexTiles.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using namespace orvextest;

namespace {

// The initialiser runs Install while the program's static objects are set up, ahead of the test
// bodies below.
formattest::Environment* const g_env = formattest::Environment::Install();

// Adds a raster layer with a default combiner under the given parent, where 0 stands for the root.
// The result is looked up again by the id AddLayer gave, so callers change the layer the document
// holds. The pointer does not own the layer: use it while the document keeps it.
RasterLayer* addRaster(DocumentData& doc, uint32_t parent, const QString& name, const PixelPlane::ptr_t& plane)
{
    Layer::ptr_t layer(new RasterLayer());
    auto* r = static_cast<RasterLayer*>(layer.get());
    r->SetName(name);
    r->SetPlane(plane);
    r->SetChannels(0x201Cu);
    r->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    const uint32_t id = doc.AddLayer(layer, parent, 0, 0);
    return static_cast<RasterLayer*>(doc.FindLayer(id).get());
}

// A document with a group holding a masked layer, a top layer with its own blend options, a
// selection, metadata of every stored kind and a profile.
DocumentData::ptr_t richDocument(ChannelType type)
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSampleType(type);
    // At 150 x 100 neither side is a multiple of the 64-element tile, so the planes and masks of
    // this size end in partly used tiles.
    doc->SetSize(150, 100);
    doc->SetColorInfo(GetDefaultProfile(2));

    MetaData::ptr_t meta(new MetaData());
    MetaDataSection::ptr_t& std = meta->GetSectionForEdit("/STD");
    std->SetValue("Author", QStringLiteral("Ann Ström"));
    std->SetValue("XResolution", 300.0);
    MetaDataSection::ptr_t& own = meta->GetSectionForEdit("/ORVEX/Nested");
    own->SetValue("Int", -7);
    // 4000000000 is above the largest signed 32-bit value, 2147483647, and the Long below needs
    // more than 32 bits. A type tag that is lost or narrowed in the file therefore changes the
    // number read back.
    own->SetValue("UInt", 4000000000u);
    own->SetValue("Bool", true);
    own->SetValue("Long", -(qlonglong(1) << 40));
    own->SetValue("Bytes", QByteArray("raw bytes"));
    own->SetValue("Colour", QColor::fromRgbF(0.25, 0.5, 0.75, 0.5));
    own->SetValue("List", QVariantList{1.5, 2.5, 3.5});
    meta->GetSectionForEdit("/EXIF")->SetValue("Make", QStringLiteral("Camera"));
    // Set so that the load test can check that it is gone again.
    meta->GetSectionForEdit("/TMP")->SetValue("Scratch", 1);
    doc->SetMetaData(meta);

    Layer::ptr_t group(new LayerGroup());
    group->SetName(QStringLiteral("Group A"));
    group->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    const uint32_t groupId = doc->AddLayer(group, 0, 0, 0);
    RasterLayer* inner = addRaster(*doc, groupId, QStringLiteral("Inner"), patternPlane(150, 100, type, 1));
    DataChannel::ptr_t mask(new DataChannel(ISize(150, 100), ChannelU8));
    const quint8 full = 255;
    // The fill covers just part of the mask, so the saved mask holds two different values and a
    // lost or misplaced one shows in the byte comparison.
    mask->fillRect(IRect(20, 10, 120, 90), &full);
    inner->SetMask(mask);
    // The negative x shows whether the offset keeps its sign through the file.
    inner->SetPixelOffset(-5, 7);

    // The top layer's plane is smaller than the document, so a loader that takes the plane size
    // from the document would fail. Its 70 columns need two tiles across, the second one used for
    // 6 columns.
    RasterLayer* top = addRaster(*doc, 0, QStringLiteral("Top"), patternPlane(70, 40, type, 2));
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetMode(ModeMultiply);
    combiner->SetOpacity(0.5f);
    top->SetCombiner(combiner);
    LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
    filter->ThisLayer.MinEnd = 30;
    filter->UnderlyingLayer.MaxBeg = 200;
    top->SetCombinerFilter(filter);
    top->SetLocks(3);
    top->SetVisible(false);

    Selection::ptr_t selection(new Selection());
    selection->SetName(QStringLiteral("Saved"));
    DataChannel::ptr_t sm(new DataChannel(ISize(150, 100), ChannelU8));
    sm->fillRect(IRect(5, 5, 50, 60), &full);
    selection->SetMask(sm);
    doc->AddSelection(selection, 0, 0);
    // Makes the later comparison of active layer ids work on a list that is not empty.
    doc->ActiveLayersForEdit().SelectLayer(top->GetId());
    return doc;
}

// Walks both trees in step and calls itself for groups. The two groups passed in are compared by
// their children alone, so their own name and flags need a separate check at the top level. A
// failing ASSERT leaves just this call, and the caller carries on with its next layer.
void expectSameLayers(const LayerGroup& a, const LayerGroup& b)
{
    ASSERT_EQ(a.childCount(), b.childCount());
    for (int i = 0; i < a.childCount(); ++i) {
        const Layer& x = *a.children()[size_t(i)];
        const Layer& y = *b.children()[size_t(i)];
        // The traces nest with the recursion, so a failure message names the layer and the groups
        // it sits in.
        SCOPED_TRACE(x.GetName().toStdString());
        EXPECT_EQ(x.GetId(), y.GetId());
        EXPECT_EQ(x.GetName(), y.GetName());
        EXPECT_EQ(x.GetLayerType(), y.GetLayerType());
        EXPECT_EQ(x.GetFlags(), y.GetFlags());
        EXPECT_EQ(x.GetLocks(), y.GetLocks());
        EXPECT_EQ(x.GetPixelOffset(), y.GetPixelOffset());
        EXPECT_EQ(x.GetChannels(), y.GetChannels());
        // Guards the dereferences of y below. The layers of the first tree must have a combiner
        // too, which addRaster and the group set-ups in these tests give them.
        ASSERT_TRUE(y.GetCombiner());
        EXPECT_EQ(x.GetCombiner()->GetMode(), y.GetCombiner()->GetMode());
        EXPECT_EQ(x.GetCombiner()->GetOpacity(), y.GetCombiner()->GetOpacity());
        // The filter is optional: first its presence must agree, then the contents are compared by
        // value when both sides have one.
        EXPECT_EQ(bool(x.GetCombinerFilter()), bool(y.GetCombinerFilter()));
        if (x.GetCombinerFilter() && y.GetCombinerFilter()) {
            EXPECT_TRUE(*x.GetCombinerFilter() == *y.GetCombinerFilter());
        }
        // An ASSERT, so that the test of x's mask below also covers y's.
        ASSERT_EQ(bool(x.GetMask()), bool(y.GetMask()));
        if (x.GetMask()) {
            EXPECT_EQ(bytesOf(*x.GetMask()), bytesOf(*y.GetMask()));
        }
        if (x.GetLayerType() == Layer::TypeRaster) {
            const PixelPlane& px = x.GetPixelPlane();
            const PixelPlane& py = y.GetPixelPlane();
            EXPECT_EQ(px.size(), py.size());
            EXPECT_EQ(px.commonType(), py.commonType());
            EXPECT_EQ(px.channelMask(0x7FFFFFFEu), py.channelMask(0x7FFFFFFEu));
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole pixel arrays on
            // failure.
            EXPECT_TRUE(bytesOf(px) == bytesOf(py)) << "pixels differ";
        } else {
            // What is not a raster layer is cast to a group without a check, so trees given to
            // this function may hold raster layers and groups and nothing else.
            expectSameLayers(static_cast<const LayerGroup&>(x), static_cast<const LayerGroup&>(y));
        }
    }
}

FileFormatManager::Switches nativeOn()
{
    FileFormatManager::Switches s;
    s.native = true;
    return s;
}

}  // namespace

TEST(OrvexContainer, DirectoriesChecksumsAndBlockBounds)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    OrvexFileStruct file(&buffer);
    DirectoryWriter dir;
    // The lengths sit on both sides of the 32-bit limit. No payload stands behind them: the buffer
    // holds the directory alone, and reading it back does not compare the lengths with the buffer
    // size.
    dir.entries = {{25, 10}, {0x800002, (quint64(1) << 32) - 1}, {30, quint64(1) << 32}};
    // Two short entries of 8 bytes, one wide entry of 12, then 4 bytes of checksum and 4 of
    // directory length. The entries thus fill bytes 0 to 27 and the checksum starts at byte 28.
    EXPECT_EQ(dir.Write(file), 8 + 8 + 12 + 8);
    // The stored checksum is zlib's CRC-32 of the entry bytes as written.
    const QByteArray& b = buffer.data();
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 28),
              quint32(crc32(0, reinterpret_cast<const Bytef*>(b.constData()), 28)));
    // The second entry starts at byte 8 with its tag, and its length follows at byte 12. The third
    // starts at byte 16, so byte 19 is the top byte of its tag word, where bit 31 marks the wide
    // form.
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 8), 0x800002u);
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 12), 0xFFFFFFFFu) << "2^32 - 1 still fits the short entry";
    EXPECT_EQ(quint8(b[16 + 3]), 0x80) << "a length of 2^32 takes the wide entry";
    BlockDirectory read = ReadBlockDirectory(file);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].tag, 0x800002u);
    // Offsets are not stored but summed from the lengths in entry order: the first block takes
    // bytes 0 to 9, so the second starts at 10. Reordering the entries without the blocks would
    // move them all.
    EXPECT_EQ(read[1].offset, 10u);
    EXPECT_EQ(read[2].tag, 30u);
    EXPECT_EQ(read[2].length, quint64(1) << 32);

    // Every changed entry byte is caught; bits 24-30 of a tag word are not part of the tag.
    for (int i = 0; i < 28; ++i) {
        QByteArray bad = b;
        // Flipping 0x10 leaves bit 31 of the tag words as it was, so the entries keep their sizes.
        // Byte 19 goes from 0x80 to 0x90, which changes no tag or length, and the checksum must
        // still notice it.
        bad[i] = char(bad[i] ^ 0x10);
        QBuffer bb(&bad);
        bb.open(QIODevice::ReadOnly);
        OrvexFileStruct f(&bb);
        EXPECT_EQ(formattest::errorOf([&] { ReadBlockDirectory(f); }), "CRC error!") << "byte " << i;
    }
    {
        QBuffer eb;
        eb.open(QIODevice::ReadWrite);
        OrvexFileStruct f(&eb);
        DirectoryWriter none;
        // A directory without entries still has its checksum and its length word, 4 bytes each.
        EXPECT_EQ(none.Write(f), 8);
        EXPECT_TRUE(ReadBlockDirectory(f).empty());
        QByteArray high;
        QBuffer hb(&high);
        hb.open(QIODevice::ReadWrite);
        OrvexFileStruct h(&hb);
        quint8 entry[8];
        // The entry is written by hand because its tag word has bits 24 to 30 set. Masking them
        // off leaves 0x19, which is 25, and with bit 31 clear the entry is of the short form.
        qToLittleEndian(quint32(0x7F000019u), entry);
        qToLittleEndian(quint32(3), entry + 4);
        h.WriteBytes(entry, 8);
        h.WriteU32(quint32(crc32(0, entry, 8)));
        // The directory length counts the 8 entry bytes and the 4 checksum bytes, but not itself.
        h.WriteU32(12);
        BlockDirectory d = ReadBlockDirectory(h);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].tag, 25u);
    }

    // A view reads up to its last byte and not one further; the end itself is out of reach.
    QByteArray data(32, '\x11');
    QBuffer db(&data);
    db.open(QIODevice::ReadOnly);
    OrvexFileStruct f(&db);
    // The view covers bytes 8 to 19 of the 32. Positions inside it count from its own start, so
    // position 8 leaves exactly the four bytes that ReadU32 takes. The next read must fail
    // although the file below still has 12 bytes to give.
    BlockFileStruct view(f, 8, 12);
    EXPECT_EQ(view.GetSize(), 12);
    EXPECT_TRUE(view.SetPos(8));
    EXPECT_EQ(view.ReadU32(), 0x11111111u);
    EXPECT_EQ(formattest::errorOf([&] { view.ReadU8(); }), "Read beyond of file!");
    EXPECT_FALSE(view.SetPos(12));
    // Offset 32 is the end of the data, so a block cannot start there. The next check refuses a
    // block of length 0.
    EXPECT_EQ(formattest::errorOf([&] { BlockFileStruct(f, 32, 4); }), "Invalid block size!");
    EXPECT_EQ(formattest::errorOf([&] { view.Open(BlockDirectoryEntry{25, 0, 0}, 0); }), "Invalid block size!");
}

TEST(OrvexFormat, DocumentsSaveAndLoadBackEqual)
{
    // Repeats the whole round trip for 8-bit and 16-bit samples, with two documents in one file.
    for (ChannelType type : {ChannelU8, ChannelU16}) {
        SCOPED_TRACE(int(type));
        DocumentList list;
        list.entries.push_back({richDocument(type), QStringLiteral("First")});
        list.entries.push_back({richDocument(type), QStringLiteral("Second")});
        list.current = 0;
        list.metadata = MetaData::ptr_t(new MetaData());
        list.metadata->GetSectionForEdit("/ORVEX")->SetValue("Shared", QStringLiteral("yes"));
        // The same key is also set in each document's own metadata, with the value "Camera". After
        // loading, the document's value must be there and this one must be gone.
        list.metadata->GetSectionForEdit("/EXIF")->SetValue("Make", QStringLiteral("dropped"));
        const PixelPlane::ptr_t flat = patternPlane(150, 100, type, 9);
        const QByteArray bytes = saveList(list, *flat);

        FileFormatOrvex format;
        QBuffer probe;
        probe.setData(bytes);
        EXPECT_TRUE(format.CheckFormat(&probe));

        DocumentList back;
        QString error;
        // An ASSERT, because the checks below index into the loaded list, and the message tells
        // why a load failed.
        ASSERT_TRUE(loadBytes(bytes, back, &error)) << error.toStdString();
        ASSERT_EQ(back.entries.size(), 2u);
        EXPECT_EQ(back.current, 0);
        EXPECT_EQ(back.entries[1].name, "Second");
        // Both documents are checked in full, so data read from the wrong document's block would
        // show unless it is the same in both; names are therefore compared apart from this loop.
        for (size_t d = 0; d < 2; ++d) {
            const DocumentData& a = *list.entries[d].document;
            const DocumentData& b = *back.entries[d].document;
            EXPECT_EQ(a.GetSize(), b.GetSize());
            EXPECT_EQ(a.GetChannelSet(), b.GetChannelSet());
            EXPECT_EQ(a.GetSampleType(), b.GetSampleType());
            ASSERT_TRUE(b.GetColorInfo());
            expectSameLayers(a.GetRoot(), b.GetRoot());
            // Active layers are compared as ids, which works because layer ids survive the file,
            // as expectSameLayers has just checked.
            EXPECT_EQ(b.GetActiveLayers().layerIds, a.GetActiveLayers().layerIds);
            ASSERT_EQ(b.Selections().size(), 1u);
            EXPECT_EQ(b.Selections()[0]->GetName(), "Saved");
            EXPECT_EQ(bytesOf(*b.Selections()[0]->GetMask()), bytesOf(*a.Selections()[0]->GetMask()));

            const MetaData& m = *b.GetMetaData();
            EXPECT_EQ(m.GetSection("/STD")->GetValue("Author").toString(), "Ann Ström");
            EXPECT_EQ(m.GetSection("/STD")->GetValue("XResolution").toDouble(), 300.0);
            ASSERT_TRUE(m.GetSection("/ORVEX/Nested"));
            const MetaDataSection& own = *m.GetSection("/ORVEX/Nested");
            EXPECT_EQ(own.GetValue("Int").toInt(), -7);
            EXPECT_EQ(own.GetValue("UInt").toUInt(), 4000000000u);
            EXPECT_EQ(own.GetValue("Bool").toBool(), true);
            EXPECT_EQ(own.GetValue("Long").toLongLong(), -(qlonglong(1) << 40));
            EXPECT_EQ(own.GetValue("Bytes").toByteArray(), "raw bytes");
            // The value went in as a QColor and comes out as a ColorExchange, so code reading
            // stored colours has to ask for that type and convert it.
            EXPECT_EQ(own.GetValue("Colour").value<Orvex::DataStorage::ColorExchange>().toQColor(), QColor::fromRgbF(0.25, 0.5, 0.75, 0.5));
            EXPECT_EQ(own.GetValue("List").toList(), (QVariantList{1.5, 2.5, 3.5}));
            EXPECT_EQ(m.GetSection("/EXIF")->GetValue("Make").toString(), "Camera");
            EXPECT_FALSE(m.GetSection("/TMP")->HasValue("Scratch")) << "temporary values are not stored";
            EXPECT_EQ(m.GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), "Orvex");
        }
        ASSERT_TRUE(back.metadata);
        EXPECT_EQ(back.metadata->GetSection("/ORVEX")->GetValue("Shared").toString(), "yes");
        EXPECT_FALSE(back.metadata->HasSection("/EXIF")) << "the file metadata never keeps EXIF";
        EXPECT_FALSE(back.entries[0].document->GetRoot().Thumbnails(false).empty()) << "the preview";

        // The flattened image alone, and the light readers.
        QBuffer buffer;
        // One buffer serves the four reading calls below without a seek in between, so each has to
        // find its own starting place whatever position the call before it left.
        buffer.setData(bytes);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t meta(new MetaData());
        QImage preview;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, meta, &preview, nullptr));
        EXPECT_EQ(bytesOf(plane), bytesOf(*flat));
        EXPECT_FALSE(preview.isNull());
        // The author was set in the documents' metadata and not in the list's, so loading the
        // flattened image alone must fetch metadata from a document.
        EXPECT_EQ(meta->GetSection("/STD")->GetValue("Author").toString(), "Ann Ström");
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&buffer, &info));
        EXPECT_EQ(info.width, 150);
        EXPECT_EQ(info.height, 100);
        EXPECT_EQ(info.channelCount, 4);
        EXPECT_EQ(info.colorModel, 2);
        EXPECT_EQ(info.bitsPerSample, type == ChannelU16 ? 16 : 8);
        EXPECT_EQ(format.GetThumbnailSizes(&buffer), (QList<QSize>{QSize(150, 100), QSize(150, 100)}));
        QImage thumb;
        ASSERT_TRUE(format.LoadThumbnail(&buffer, &thumb, 64, nullptr));
        // The limit applies to the longer side: 150 x 100 is scaled until its width is 64.
        EXPECT_EQ(thumb.width(), 64);
    }
}

// Layer and group names as users type them come back as they were: empty, non-ASCII (outside
// the basic plane too), control characters, very long, and the same name twice.
TEST(OrvexFormat, LayerNamesComeBackAsTyped)
{
    // The third name ends in a character of four UTF-8 bytes, which takes two UTF-16 units, so a
    // writer counting characters instead of units would cut it. The two equal names show that
    // layers are told apart by id and not by name.
    const QString names[] = {
        QString(),
        QStringLiteral("Sky copy 2"),
        QString::fromUtf8("Небо ☁ 空 \xF0\x9F\x8C\x84"),
        QStringLiteral("tab\there\nnew line"),
        QString(5000, QChar(0x6C34)),
        QStringLiteral("Twin"),
        QStringLiteral("Twin"),
    };
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSampleType(ChannelU8);
    doc->SetSize(40, 30);
    Layer::ptr_t group(new LayerGroup());
    group->SetName(QString::fromUtf8("Gruppe ß ✓"));
    group->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    const uint32_t groupId = doc->AddLayer(group, 0, 0, 0);
    int seed = 1;
    for (const QString& name : names)
        addRaster(*doc, seed % 2 ? groupId : 0, name, patternPlane(40, 30, ChannelU8, unsigned(seed++)));
    DocumentList list;
    list.entries.push_back({doc, QStringLiteral("Names")});
    list.metadata = MetaData::ptr_t(new MetaData());
    DocumentList back;
    QString error;
    ASSERT_TRUE(loadBytes(saveList(list, *patternPlane(40, 30, ChannelU8, 9)), back, &error)) << error.toStdString();
    ASSERT_EQ(back.entries.size(), 1u);
    expectSameLayers(doc->GetRoot(), back.entries[0].document->GetRoot());
    // expectSameLayers has already compared the trees by position. This pass goes by id: the group
    // must be found under the id it had before the save, and its layers' names are looked up in
    // the source document through their own ids.
    const LayerGroup* g = back.entries[0].document->FindLayerGroup(groupId);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetName(), group->GetName());
    for (const Layer::ptr_t& l : g->children())
        EXPECT_EQ(l->GetName(), doc->FindLayer(l->GetId())->GetName());
}

TEST(OrvexFormat, SharedTilesAreStoredOnceAndComeBackShared)
{
    // The layers built below all point at this one plane, so their tiles are the same objects
    // before the save.
    const PixelPlane::ptr_t plane = patternPlane(256, 256, ChannelU8, 5);
    auto build = [&](int layers) {
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetSize(256, 256);
        for (int i = 0; i < layers; ++i)
            addRaster(*doc, 0, QStringLiteral("L%1").arg(i), plane);
        DocumentList list;
        list.entries.push_back({doc, QString()});
        return list;
    };
    const QByteArray one = saveList(build(1), *plane);
    const QByteArray three = saveList(build(3), *plane);
    // The noisy half is ~128 KB of pixels; two more layers add only their tables of tile ids.
    EXPECT_GT(one.size(), 100000);
    // A second stored copy of the pixels would add more than 100000 bytes, so the limit of 2000
    // for two further layers fails as soon as one layer's tiles are written again.
    EXPECT_LT(three.size() - one.size(), 2000);
    DocumentList back;
    ASSERT_TRUE(loadBytes(three, back));
    const auto& kids = back.entries[0].document->GetRoot().children();
    ASSERT_EQ(kids.size(), 3u);
    // The first and the third layer are compared, with tileAt telling whether they hold the same
    // tile. Equal pixels in separate tiles would mean that sharing was lost on loading.
    const DataChannel* a = kids[0]->GetPixelPlane().channel(ChannelId(ChannelIds::Red));
    const DataChannel* b = kids[2]->GetPixelPlane().channel(ChannelId(ChannelIds::Red));
    for (int t = 0; t < a->tileCount(); ++t)
        EXPECT_EQ(a->tileAt(t), b->tileAt(t)) << "tile " << t;
}

TEST(OrvexFormat, EveryTileCodecRoundTrips)
{
    // Raw, deflate and deflate with prediction are lossless; the lossy one stays close.
    const PixelPlane::ptr_t plane = patternPlane(130, 70, ChannelU8, 3);
    for (int compression : {0, 1, 2, 3}) {
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetSize(130, 70);
        addRaster(*doc, 0, QStringLiteral("only"), plane);
        DocumentList list;
        list.entries.push_back({doc, QString()});
        DocumentList back;
        ASSERT_TRUE(loadBytes(saveList(list, *plane, compression), back)) << compression;
        const QByteArray got = bytesOf(back.entries[0].document->GetRoot().children()[0]->GetPixelPlane());
        const QByteArray want = bytesOf(*plane);
        // The sizes must agree before the loop below indexes both arrays with one counter.
        ASSERT_EQ(got.size(), want.size());
        if (compression < 3) {
            EXPECT_TRUE(got == want) << compression;
        } else {
            // For codec 3 the mean absolute difference per sample is measured and must stay below
            // 40 of 255. The check catches mixed-up tiles or channels rather than small losses.
            double err = 0;
            for (int i = 0; i < got.size(); ++i)
                err += std::abs(int(quint8(got[i])) - int(quint8(want[i])));
            EXPECT_LT(err / got.size(), 40.0);
        }
    }
}

// Channels of more coded tiles than one decode batch holds (read while the previous batch is
// decoded), tiles shared within a channel and across layers: every codec gives the
// pixels back exactly, and each layer's thumbnail is the one its plane makes.
TEST(OrvexFormat, ManyCodedTilesLoadExactWithTheirThumbnails)
{
    // That makes 770 tiles in a channel. The last column of tiles uses 24 of its 64 elements and
    // the last row 56.
    const int w = 2200, h = 1400;  // 35 x 22 tiles per channel
    const unsigned mask = 0x201Cu;
    std::vector<quint8> noise(size_t(w) * h * 4);
    quint32 seed = 11;
    for (quint8& v : noise) {
        // A fixed seed gives the same noise on each run, and the unsigned product simply wraps at
        // 32 bits. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        v = quint8(seed >> 24);
    }
    PixelPlane::ptr_t a(new PixelPlane(mask, ChannelU8, ISize(w, h))), b(new PixelPlane(mask, ChannelU8, ISize(w, h)));
    tSetData(*a, a->rect(), noise.data(), 0, PixelFormat(mask, ChannelU8));
    // Reversing the noise gives the second plane different pixels from the same buffer.
    std::reverse(noise.begin(), noise.end());
    tSetData(*b, b->rect(), noise.data(), 0, PixelFormat(mask, ChannelU8));
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {  // the top rows: one tile over and over
        DataChannel& c = *b->channelRW(*it);
        // Tiles 1 to 559 of each channel become tile 0, which is 16 of the 22 tile rows at 35
        // tiles each. The remaining 210 tiles keep their noise, so one channel mixes repeated and
        // single tiles.
        for (int n = 1; n < 16 * c.sizeInTiles().width; ++n)
            c.shareTile(n, c, 0);
    }
    DocumentData::ptr_t doc = newDocument(w, h);
    addRaster(*doc, 0, QStringLiteral("noise"), a);
    addRaster(*doc, 0, QStringLiteral("repeats"), b);
    // The same plane as the first layer, which makes its tiles shared between layers as well as
    // stored before a layer with other tiles.
    addRaster(*doc, 0, QStringLiteral("noise again"), a);
    DocumentList list;
    list.entries.push_back({doc, QString()});
    for (int compression : {0, 1, 2}) {
        DocumentList back;
        ASSERT_TRUE(loadBytes(saveList(list, *a, compression), back)) << compression;
        const auto& kids = back.entries[0].document->GetRoot().children();
        ASSERT_EQ(kids.size(), 3u);
        for (size_t i = 0; i < kids.size(); ++i) {
            const PixelPlane& got = kids[i]->GetPixelPlane();
            EXPECT_TRUE(bytesOf(got) == bytesOf(i == 1 ? *b : *a)) << compression << " layer " << i;
            QImage want;
            // The expected thumbnail is made from the loaded plane, whose pixels the line above
            // has compared. The limit of 256 has to match the one the loader uses, because the two
            // images are compared exactly, size and format included.
            ASSERT_TRUE(toQImage(want, got, 256));
            ASSERT_FALSE(kids[i]->Thumbnails(false).empty()) << compression << " layer " << i;
            EXPECT_TRUE(kids[i]->Thumbnails(false).front() == want) << compression << " layer " << i;
        }
    }
}

TEST(OrvexFormat, OneImageThroughTheManagerAndItsTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("image.orvex");
    const PixelPlane::ptr_t plane = patternPlane(90, 65, ChannelU8, 4);
    // The profile is attached to the plane itself, since this save goes through the manager with a
    // plane and metadata and no document list.
    plane->setProfile(GetDefaultProfile(2));
    MetaData::ptr_t meta(new MetaData());
    meta->GetSectionForEdit("/STD")->SetValue("Author", QStringLiteral("me"));
    FileFormatManager m(nativeOn());
    SaveOptionsPtr options = m.PrepareSave(path, *plane, meta, QString());
    ASSERT_TRUE(options);
    ASSERT_TRUE(m.Save(options, nullptr)) << m.GetLastError().toStdString();
    // After a successful save no file with the added .tmp ending may remain beside the target.
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    DocumentList list;
    ASSERT_TRUE(m.LoadDocument(path, list, nullptr)) << m.GetLastError().toStdString();
    ASSERT_EQ(list.entries.size(), 1u);
    const DocumentData& doc = *list.entries[0].document;
    // A single image is stored as a document with one layer, so opening the file as a document
    // must give exactly that layer, with id 1.
    ASSERT_EQ(doc.GetRoot().childCount(), 1);
    const Layer& layer = *doc.GetRoot().children()[0];
    EXPECT_EQ(layer.GetId(), 1u);
    EXPECT_EQ(bytesOf(layer.GetPixelPlane()), bytesOf(*plane));
    EXPECT_EQ(doc.GetMetaData()->GetSection("/STD")->GetValue("Author").toString(), "me");
    // The layer's tiles are the flattened image's: the file is not much more than one image.
    EXPECT_LT(QFileInfo(path).size(), 90 * 65 * 4 / 2 + 20000);
}

// The flattened image opened alone (as the batch and the manager's LoadImage do) keeps the
// resolution the file stored; 72 per inch only stands in for a file that stored none.
TEST(OrvexFormat, TheFlattenedImageKeepsTheStoredResolution)
{
    struct Case
    {
        const char* name;
        // When false, nothing is put into the metadata, and x, y and unit are just the values
        // expected after loading.
        bool stored;
        double x, y;
        int unit;
    } const cases[] = {
        {"per inch", true, 300.0, 150.0, 2},
        {"per centimetre", true, 47.25, 94.5, 3},
        {"none stored", false, 72.0, 72.0, 2},
    };
    QTemporaryDir dir;
    const PixelPlane::ptr_t plane = patternPlane(41, 29, ChannelU8, 3);
    plane->setProfile(GetDefaultProfile(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetaData::ptr_t meta(new MetaData());
        if (c.stored) {
            MetaDataSection::ptr_t& std = meta->GetSectionForEdit("/STD");
            std->SetValue("XResolution", c.x);
            std->SetValue("YResolution", c.y);
            std->SetValue("ResolutionUnit", c.unit);
        }
        // Unit and resolution form a distinct name for each case, here 2300, 3047 and 2072, so no
        // case can read a file left by another.
        const QString path = dir.filePath(QStringLiteral("%1.orvex").arg(c.unit * 1000 + int(c.x)));
        FileFormatManager m(nativeOn());
        SaveOptionsPtr options = m.PrepareSave(path, *plane, meta, QString());
        ASSERT_TRUE(options);
        ASSERT_TRUE(m.Save(options, nullptr)) << m.GetLastError().toStdString();

        PixelPlane back;
        MetaData::ptr_t got(new MetaData());
        ASSERT_TRUE(m.LoadImage(path, back, got, nullptr, nullptr)) << m.GetLastError().toStdString();
        const MetaDataSection::ptr_t& std = got->GetSection("/STD");
        ASSERT_TRUE(std);
        EXPECT_EQ(std->GetValue("XResolution").toDouble(), c.x);
        EXPECT_EQ(std->GetValue("YResolution").toDouble(), c.y);
        EXPECT_EQ(std->GetValue("ResolutionUnit").toInt(), c.unit);
        // The test sets no width or height in the metadata; they have to come from the image
        // itself.
        EXPECT_EQ(std->GetValue("Width").toUInt(), 41u);
        EXPECT_EQ(std->GetValue("Height").toUInt(), 29u);
        EXPECT_EQ(bytesOf(back), bytesOf(*plane));

        // The whole document says the same.
        DocumentList list;
        ASSERT_TRUE(m.LoadDocument(path, list, nullptr)) << m.GetLastError().toStdString();
        const MetaDataSection::ptr_t& docStd = list.entries[0].document->GetMetaData()->GetSection("/STD");
        ASSERT_TRUE(docStd);
        EXPECT_EQ(docStd->GetValue("XResolution").toDouble(), c.x);
        EXPECT_EQ(docStd->GetValue("ResolutionUnit").toInt(), c.unit);
    }
}

// The file numbers selections and paths afresh in their order; the one that was current before
// the save is current after the reload, whatever ids the document had given them (gaps left by
// deleted ones, an order that is not the ids').
TEST(OrvexFormat, TheCurrentSelectionAndPathStayCurrent)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> selectionIds;
        // An index into selectionIds, not an id; activePath below works the same way for pathIds.
        int activeSelection;  // index, -1 none
        std::vector<uint32_t> pathIds;
        int activePath;
    } const cases[] = {
        {"numbered in order", {1, 2, 3}, 1, {1, 2, 3}, 2},
        {"the first deleted", {2, 3}, 1, {3, 4}, 1},
        {"ids against the order", {3, 2, 1}, 0, {5, 2}, 0},
        {"a work path after others", {7}, 0, {4, 1, 9}, 2},
        {"none current", {4, 6}, -1, {2, 6}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentData::ptr_t doc = newDocument(40, 30);
        const quint8 full = 255;
        // Holds the id of the selection added last, and passing it to AddSelection puts the next
        // one after it. The order therefore follows the list even when the ids run backwards, as
        // in 3, 2, 1. The path loop does the same.
        int32_t previous = 0;
        for (size_t i = 0; i < c.selectionIds.size(); ++i) {
            Selection::ptr_t s(new Selection());
            s->SetId(c.selectionIds[i]);
            // The index goes into the name because the ids may be different after loading. The
            // name is what identifies a selection or path on both sides of the save.
            s->SetName(QStringLiteral("selection %1").arg(i));
            DataChannel::ptr_t mask(new DataChannel(ISize(40, 30), ChannelU8));
            // The rectangle moves by one column per selection, so no two masks of a case are
            // alike.
            mask->fillRect(IRect(int(i), 0, int(i) + 5, 5), &full);
            s->SetMask(mask);
            previous = int32_t(doc->AddSelection(s, previous, 0));
        }
        uint32_t previousPath = 0;
        for (size_t i = 0; i < c.pathIds.size(); ++i) {
            DocPath::ptr_t p(new DocPath());
            p->SetId(c.pathIds[i]);
            p->SetName(QStringLiteral("path %1").arg(i));
            previousPath = doc->AddPath(p, previousPath, 0, true);
        }
        // Turns the index into the id the document knows, and -1 into 0, which means that none is
        // current. In "the first deleted", index 1 becomes id 3.
        doc->SetActiveSelection(c.activeSelection < 0 ? 0 : int32_t(c.selectionIds[size_t(c.activeSelection)]));
        doc->SetActivePath(c.activePath < 0 ? 0 : int32_t(c.pathIds[size_t(c.activePath)]));
        // Makes sure the document took all the entries with their odd ids before the file is
        // judged by them.
        ASSERT_EQ(doc->Selections().size(), c.selectionIds.size());
        ASSERT_EQ(doc->Paths().size(), c.pathIds.size());

        DocumentList list;
        list.entries.push_back({doc, QStringLiteral("ids")});
        DocumentList back;
        QString error;
        ASSERT_TRUE(loadBytes(saveList(list, *patternPlane(40, 30, ChannelU8, 1)), back, &error)) << error.toStdString();
        const DocumentData& got = *back.entries[0].document;
        ASSERT_EQ(got.Selections().size(), c.selectionIds.size());
        ASSERT_EQ(got.Paths().size(), c.pathIds.size());

        // The loaded id is not compared with the old one. It has to lead to an existing selection,
        // and that one's name must carry the expected index; with none current the id must be 0.
        const int32_t selection = got.GetActiveLayers().activeSelectionId;
        if (c.activeSelection < 0) {
            EXPECT_EQ(selection, 0);
        } else {
            const Selection::ptr_t& current = got.FindSelection(selection, false);
            ASSERT_TRUE(current) << selection;
            EXPECT_EQ(current->GetName(), QStringLiteral("selection %1").arg(c.activeSelection));
        }
        const int32_t path = got.GetActiveLayers().activePathId;
        if (c.activePath < 0) {
            EXPECT_EQ(path, 0);
        } else {
            const DocPath::ptr_t& current = got.FindPath(uint32_t(path));
            ASSERT_TRUE(current) << path;
            EXPECT_EQ(current->GetName(), QStringLiteral("path %1").arg(c.activePath));
        }
    }
}

TEST(OrvexFormat, DamagedFilesAreRefusedWithAMessage)
{
    DocumentList list;
    list.entries.push_back({richDocument(ChannelU8), QStringLiteral("doc")});
    const QByteArray good = saveList(list, *patternPlane(150, 100, ChannelU8, 9));

    // Not the magic: seven bytes of it without the 0.
    {
        FileFormatOrvex format;
        QBuffer b;
        // The text is eight bytes long like the magic and differs from it in the last one. The
        // rest of the file is kept, so the format check can fail on nothing but that byte.
        b.setData(QByteArray("Orvex\r\nX") + good.mid(8));
        EXPECT_FALSE(format.CheckFormat(&b));
        EXPECT_EQ(format.GetLastError(), "Bad File Format");
    }
    // Cut short anywhere (the root directory is gone or points elsewhere) or bit-flipped anywhere
    // (AddressSanitizer runs watch overreads).
    expectDamageRefused(good, 400, 600, 0x24);
    // A channel that declares 65535 x 65535 tiled elements in a few bytes: refused before any
    // allocation.
    QBuffer hostile;
    // Built with the project's own writer, so magic, checksums and directory lengths are right and
    // the reader gets as far as the channel's declared size.
    hostile.open(QIODevice::ReadWrite);
    {
        OrvexFileStruct f(&hostile);
        f.WriteBytes(OrvexMagic, 8);
        f.WriteU16(0);
        DirectoryWriter root;
        // Taken after the magic and the 16-bit field, so the difference below is the length of the
        // plane block alone: 4 bytes of channel set, 11 of channel and 16 of directory, 31 in all.
        const qint64 start = f.GetPos();
        f.WriteU32(0x4);  // channel set: grey
        // 65535 elements need 1024 tiles a side, over a million tile ids, while the channel has a
        // single byte left for them.
        f.WriteU32(65535);
        f.WriteU32(65535);
        f.WriteU8(0xFF);
        f.WriteU8(0);
        f.WriteU8(0);
        DirectoryWriter plane;
        // 11 is the size of the channel just written: two 32-bit sides and three single bytes. The
        // channel set before it is a fixed field and gets no entry.
        plane.Add(OrvexTag::Channel, 11);
        plane.Write(f);
        root.Add(OrvexTag::FlatImage, f.GetPos() - start);
        root.Write(f);
    }
    FileFormatOrvex format;
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t meta;
    // The message is compared as well as the result, because a refusal for another reason would
    // not show that the declared size was checked.
    EXPECT_FALSE(format.LoadPlane(&hostile, plane, profile, meta, nullptr, nullptr));
    EXPECT_EQ(format.GetLastError(), "Damaged file!");
}

TEST(OrvexFormat, AnEmbeddedProfileComesBackAndCanBeLeftOut)
{
    const QByteArray icc = formattest::readFile(formattest::testdata("icc/compact-icc/DisplayP3-v4.icc"));
    ProfilePtr p3(new CMM::cProfile);
    // A profile that cannot be parsed stops the test here, since the comparisons below would mean
    // nothing.
    ASSERT_TRUE(p3->fromMemoryBlock(icc.constData(), icc.size()));
    for (bool keep : {true, false}) {
        DocumentList list;
        list.entries.push_back({richDocument(ChannelU8), QString()});
        list.entries[0].document->SetColorInfo(p3);
        FileFormatOrvex format;
        const PixelPlane::ptr_t flat = patternPlane(150, 100, ChannelU8, 9);
        SaveOptionsPtr options = format.CreateSaveOptions(2, -1, flat->size(), 0x7FF, 0, QString());
        // Has to be set before Save. Nothing else differs between the two passes, so the profile
        // found after loading depends on this switch alone.
        options->SetUseProfile(keep);
        format.SetSaveDocument(options, list, *flat);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        // The options keep a plain pointer and do not own the buffer, so it has to stay alive and
        // open until Save returns.
        options->device = &buffer;
        ASSERT_TRUE(format.Save(options, nullptr));
        DocumentList back;
        ASSERT_TRUE(loadBytes(buffer.data(), back));
        const ProfilePtr& got = back.entries[0].document->GetColorInfo();
        // A document gets a profile in both cases, so code using it after a load finds one even
        // when the file has none embedded.
        ASSERT_TRUE(got);
        if (keep)
            EXPECT_EQ(got->description(), p3->description());
        else
            EXPECT_NE(got->description(), p3->description()) << "left out: the default profile";
    }
}

TEST(OrvexFormat, ALayerWithoutPixelsStillLoads)
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(20, 10);
    // SetPlane is deliberately missing here. The channels and the combiner are set, so the absent
    // pixels are the one thing that sets this layer apart from those of addRaster.
    Layer::ptr_t layer(new RasterLayer());
    layer->SetName(QStringLiteral("empty"));
    layer->SetChannels(0x201C);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    doc->AddLayer(layer, 0, 0, 0);
    DocumentList list;
    list.entries.push_back({doc, QString()});
    DocumentList back;
    QString error;
    ASSERT_TRUE(loadBytes(saveList(list, *patternPlane(20, 10, ChannelU8, 1)), back, &error)) << error.toStdString();
    ASSERT_EQ(back.entries[0].document->GetRoot().childCount(), 1);
    const Layer& got = *back.entries[0].document->GetRoot().children()[0];
    EXPECT_EQ(got.GetName(), "empty");
    // The missing plane comes back as an empty one of width 0, which callers can query like
    // another plane.
    EXPECT_EQ(got.GetPixelPlane().width(), 0);
}

TEST(OrvexFormat, PathsAreStoredNotReportedAsLost)
{
    DocumentList list;
    list.entries.push_back({richDocument(ChannelU8), QString()});
    FileFormatOrvex format;
    int used = 0, lost = 0;
    format.GetDocumentFeatures(list, *patternPlane(150, 100, ChannelU8, 1), &used, &lost);
    EXPECT_TRUE(used & Feature::Layers);
    EXPECT_TRUE(used & Feature::Selections);
    // The flags are joined with | and the result must be 0, so a single one of the five being
    // reported fails the check.
    EXPECT_EQ(lost & (Lost::Layers | Lost::Selections | Lost::Transparency | Lost::Profile | Lost::Exif), 0);
    DocPath::ptr_t path(new DocPath());
    list.entries[0].document->AddPath(path, 0, 0, false);
    // Both results are cleared before each call, so a bit reported by the call before cannot pass
    // for one reported now.
    used = lost = 0;
    format.GetDocumentFeatures(list, *patternPlane(150, 100, ChannelU8, 1), &used, &lost);
    EXPECT_FALSE(lost & Lost::Paths);
    EXPECT_FALSE(lost & Lost::NonRasterLayers);
    // Shapes layers are stored too: no warning.
    Layer::ptr_t shapes(new ShapesLayer());
    // The layer is added to a document that already has the path, so the last call covers both
    // together.
    list.entries[0].document->AddLayer(shapes, 0, 0, 0);
    used = lost = 0;
    format.GetDocumentFeatures(list, *patternPlane(150, 100, ChannelU8, 1), &used, &lost);
    EXPECT_FALSE(lost & Lost::NonRasterLayers);
}

TEST(OrvexFormat, CancellingTheSaveReportsIt)
{
    const PixelPlane::ptr_t plane = patternPlane(200, 200, ChannelU8, 6);
    FileFormatOrvex format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, plane->size(), 0, 0, QString());
    format.SetSaveImage(options, *plane, ProfilePtr(), MetaData::ptr_t());
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    options->device = &buffer;
    ProgressData progress;
    // Cancelled before the save starts, so the result does not depend on how far a running save
    // gets.
    progress.Cancel();
    EXPECT_FALSE(format.Save(options, &progress));
    EXPECT_EQ(format.GetLastError(), "Canceled by user");

    // Loading honours the same request, and a load that runs fills the progress record.
    DocumentList list;
    list.entries.push_back({richDocument(ChannelU8), QString()});
    const QByteArray bytes = saveList(list, *plane);
    QBuffer in;
    in.setData(bytes);
    DocumentList back;
    // The same record is passed on, still cancelled. The bytes are valid, as the load below shows,
    // so the refusal comes from the request and not from the data.
    EXPECT_FALSE(format.LoadData(&in, back, &progress));
    EXPECT_EQ(format.GetLastError(), "Canceled by user");
    ProgressData running;
    DocumentList loaded;
    // A fresh record with the same format object and buffer: an earlier cancelled load must not
    // stop the next one.
    EXPECT_TRUE(format.LoadData(&in, loaded, &running));
    // Anything up to one half fails, so the loader has to report progress into the later part of
    // its work.
    EXPECT_GT(running.value(), 0.5);
}

namespace {

// A native file put together byte by byte from the layout (not by the writer): little-endian
// fields, every container ending with its entries, their CRC-32 and the directory length.
struct Bytes
{
    QByteArray b;
    // Keeps the low eight bits, so 255 and 0x80 can be passed as plain ints. Each call returns the
    // object itself, which lets a header be written as one chain in file order.
    Bytes& u8(int v) { b.append(char(v)); return *this; }
    Bytes& u16(int v) { return u8(v & 255).u8((v >> 8) & 255); }
    // Built on u16, which puts the low byte first, so the bytes are little-endian on every
    // machine.
    Bytes& u32(quint32 v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    // Copies the bit pattern into an integer and writes that, so the float gets the same byte
    // order as the other fields.
    Bytes& f32(float f) { quint32 v; memcpy(&v, &f, 4); return u32(v); }
    // UTF-16 units followed by a zero unit, with no length in front. An empty name is therefore
    // two zero bytes.
    Bytes& wide(const QString& s) { for (QChar c : s) u16(c.unicode()); return u16(0); }
    Bytes& raw(const QByteArray& a) { b.append(a); return *this; }
};

// Writes the fixed fields, then the blocks, then one short entry for each in the same order,
// because a block's offset follows from the lengths before it. The checksum covers the entries
// alone. With one block the entries take 8 bytes and the last word is 12, the checksum being
// counted and the word itself not.
QByteArray containerOf(const QByteArray& fixed, const std::vector<std::pair<quint32, QByteArray>>& subs)
{
    Bytes out;
    out.raw(fixed);
    Bytes dir;
    for (const auto& [tag, payload] : subs) {
        out.raw(payload);
        dir.u32(tag).u32(quint32(payload.size()));
    }
    out.raw(dir.b);
    out.u32(quint32(crc32(0, reinterpret_cast<const Bytef*>(dir.b.constData()), uInt(dir.b.size()))));
    out.u32(quint32(dir.b.size() + 4));
    return out.b;
}

// A document of one 80 x 10 layer whose 70 x 2 plane names tiles 0 and 1 of `tileTable` (its
// kind byte, then each tile as a 16-bit length and its bytes), with a constant third channel.
QByteArray layoutFile(const QByteArray& tileTable)
{
    // The first form (tag 2) has no storage byte.
    auto tiled = [](quint32 w, quint32 h, std::initializer_list<int> ids, bool current = true) {
        // A tiled channel is its two sides, the byte 0xFF, the storage byte in the current form,
        // and then one tile id per tile from left to right.
        Bytes c;
        c.u32(w).u32(h).u8(0xFF);
        if (current)
            c.u8(0);
        for (int id : ids)
            c.u8(id);
        return c.b;
    };
    Bytes constant;
    // The constant channel has 'M' in place of the storage byte 0 and one value instead of tile
    // ids; the test expects 9 in all its pixels.
    constant.u32(70).u32(2).u8(0xFF).u8('M').u8(9);
    // The second channel names the same two tiles in reverse order and uses the older form, so a
    // reader that takes its first id for a storage byte gives wrong pixels.
    const QByteArray plane = containerOf(Bytes().u32(0x1C).b, {{25, tiled(70, 2, {0, 1})},
                                                                {2, tiled(70, 2, {1, 0}, false)},
                                                                {25, constant.b}});
    Bytes header;
    // The test reads some of these back: id 7, the name, the offset 3, 4, the plane size 70 x 2
    // and the opacity 0.75. The fields carry no tags, so moving or leaving out one shifts those
    // after it.
    header.u32(7).wide("Seven").u32(1).u32(0).u32(3).u32(4).u32(70).u32(2).u32(0x1C).u32(2).f32(0.75f);
    for (int v : {0, 0, 255, 255, 0, 0, 255, 255})
        header.u8(v);
    header.u8(1);
    const QByteArray raster = containerOf(header.b, {{0x800002, plane}});
    Bytes rootHeader;
    rootHeader.u32(0).wide("").u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(1).f32(1.0f);
    for (int v : {0, 0, 255, 255, 0, 0, 255, 255})
        rootHeader.u8(v);
    rootHeader.u8(0);
    // The block with tag 77 has to be skipped. Its length in the directory is enough for that, so
    // the layer beside it still loads.
    const QByteArray group = containerOf(rootHeader.b, {{0x800007, raster}, {77, QByteArray("unknown")}});
    Bytes docFields;
    docFields.wide("doc").u32(80).u32(10).u32(0x1C).u8(0xFF).u32(0).u32(0);
    const QByteArray doc = containerOf(docFields.b, {{0x800006, group}});
    // The tile table is a block of the root and not of the layer, and the ids in the channels are
    // positions in it.
    const QByteArray root = containerOf(Bytes().u16(0).b, {{0x800017, doc}, {30, tileTable}});
    // The length is given because the magic ends in a zero byte, where a plain C string would
    // stop.
    QByteArray file(OrvexMagic, 8);
    file += root;
    return file;
}

}  // namespace

TEST(OrvexFormat, ReadsAFileAssembledFromTheLayout)
{
    // Tile 0: a raw 8-bit tile (kind 0) of i * 7; tile 1: uniform 0x80. Channels of 70 x 2
    // elements span two tiles across.
    Bytes tiles;
    // The kind is given once for the whole table. 4096 is the byte count of a full 64 x 64 tile of
    // 8-bit samples, although the plane uses just two of its rows.
    tiles.u8(0).u16(4096);
    for (int i = 0; i < 4096; ++i)
        tiles.u8((i * 7) & 255);
    // A length of 1 stands for a tile filled with that one byte.
    tiles.u16(1).u8(0x80);
    const QByteArray file = layoutFile(tiles.b);

    DocumentList list;
    QString error;
    ASSERT_TRUE(loadBytes(file, list, &error)) << error.toStdString();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "doc");
    const DocumentData& d = *list.entries[0].document;
    EXPECT_EQ(d.GetSize(), ISize(80, 10));
    ASSERT_EQ(d.GetRoot().childCount(), 1);
    const Layer& layer = *d.GetRoot().children()[0];
    EXPECT_EQ(layer.GetId(), 7u);
    EXPECT_EQ(layer.GetName(), "Seven");
    EXPECT_EQ(layer.GetPixelOffset(), IPoint(3, 4));
    EXPECT_FLOAT_EQ(layer.GetCombiner()->GetOpacity(), 0.75f);
    EXPECT_EQ(d.GetActiveLayers().layerIds, std::vector<uint32_t>{7});
    const PixelPlane& p = layer.GetPixelPlane();
    ASSERT_EQ(p.size(), ISize(70, 2));
    const QByteArray px = bytesOf(p);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 70; ++x) {
            // bytesOf gives the three channels interleaved, hence the factor 3. At x = 65, y = 1
            // the place in the tile is 64 + 1 = 65, and 65 * 7 = 455 leaves 199. The first channel
            // has 0x80 there, from tile 1, and the second has the 199 of tile 0.
            const int i = (y * 70 + x) * 3;
            const int inTile = y * 64 + (x & 63);
            const int tile0 = (inTile * 7) & 255;
            EXPECT_EQ(quint8(px[i]), x < 64 ? tile0 : 0x80) << x << "," << y;
            EXPECT_EQ(quint8(px[i + 1]), x < 64 ? 0x80 : tile0) << x << "," << y;
            EXPECT_EQ(quint8(px[i + 2]), 9);
        }
    // The two channels name the same tiles: one decoded tile, shared.
    EXPECT_EQ(p.channel(ChannelId(ChannelIds::Red))->tileAt(0), p.channel(ChannelId(ChannelIds::Green))->tileAt(1));
}

// An empty coded tile (no bytes after its length) goes through the decode batch with no bytes to
// copy: refused as unreadable, in every kind. The sanitizer build checks the copy.
TEST(OrvexFormat, AnEmptyCodedTileIsRefused)
{
    for (int kind : {0, 1, 2}) {
        Bytes tiles;
        // The first tile has length 0 and the second is a valid uniform one, so the refusal can
        // come from the empty tile alone.
        tiles.u8(kind).u16(0).u16(1).u8(0x80);
        DocumentList list;
        QString error;
        EXPECT_FALSE(loadBytes(layoutFile(tiles.b), list, &error)) << kind;
        EXPECT_FALSE(error.isEmpty()) << kind;
    }
}

TEST(OrvexFormat, OlderFilesWithAJpegThumbnail)
{
    const QByteArray jpeg = formattest::readFile(formattest::testdata("jpeg/made/baseline-420-q90.jpg"));
    ASSERT_FALSE(jpeg.isEmpty());
    Bytes rootHeader;
    rootHeader.u32(0).wide("").u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(1).f32(1.0f);
    for (int v : {0, 0, 255, 255, 0, 0, 255, 255})
        rootHeader.u8(v);
    rootHeader.u8(0);
    Bytes docFields;
    docFields.wide("old").u32(96).u32(64).u32(0x1C).u8(0xFF).u32(0);  // first form: no active path
    // The document's root group has no layers, and the file has no flattened image either. The
    // JPEG block is the one picture in it.
    const QByteArray doc = containerOf(docFields.b, {{0x800006, containerOf(rootHeader.b, {})}});
    QByteArray file(OrvexMagic, 8);
    file += containerOf(Bytes().u16(0).b, {{0x800003, jpeg}, {0x80000d, doc}});

    FileFormatOrvex format;
    QBuffer buffer;
    buffer.setData(file);
    EXPECT_EQ(format.GetThumbnailSizes(&buffer), (QList<QSize>{QSize(96, 64)}));
    QImage thumb;
    ASSERT_TRUE(format.LoadThumbnail(&buffer, &thumb, 200, nullptr)) << format.GetLastError().toStdString();
    // The call allows 200 pixels, yet the width stays at 96, so a small thumbnail is not enlarged
    // to fill the limit.
    EXPECT_EQ(thumb.width(), 96) << "a JPEG thumbnail is drawn at most 160 pixels wide";
    DocumentList list;
    ASSERT_TRUE(loadBytes(file, list));
    EXPECT_EQ(list.entries[0].name, "old");
    // The JPEG must also reach the loaded document, where it becomes the root group's thumbnail.
    EXPECT_FALSE(list.entries[0].document->GetRoot().Thumbnails(false).empty());
}
