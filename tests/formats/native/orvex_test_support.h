#pragma once
// Shared by the native-format tests: pattern planes, pixel bytes for comparing, and a document
// list saved to and loaded from memory.
#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "formats/native/OrvexFileStruct.h"
#include "formats/native/detail/OrvexTiles.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace orvextest {

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

// A plane with a noisy left part (incompressible tiles) and a uniform right part.
inline PixelPlane::ptr_t patternPlane(int w, int h, ChannelType type, unsigned seed)
{
    const unsigned mask = 0x201Cu;
    PixelPlane::ptr_t p(new PixelPlane(mask, type, ISize(w, h)));
    const int es = type == ChannelU16 ? 2 : 1;
    std::vector<quint8> v(size_t(w) * size_t(h) * 4 * size_t(es));
    quint32 s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4 * es; ++c) {
                s = s * 1664525u + 1013904223u;
                v[((size_t(y) * size_t(w) + size_t(x)) * 4) * size_t(es) + size_t(c)] =
                    x < w / 2 ? quint8(s >> 24) : quint8(c * 50 + 10);
            }
    tSetData(*p, p->rect(), v.data(), 0, PixelFormat(mask, type));
    return p;
}

inline QByteArray bytesOf(const PixelPlane& p)
{
    const unsigned mask = p.channelMask(0x7FFFFFFEu);
    const int es = p.commonType() == ChannelU16 ? 2 : 1;
    QByteArray b(p.width() * p.height() * __builtin_popcount(mask) * es, '\0');
    tGetData(p, p.rect(), b.data(), 0, PixelFormat(mask, p.commonType()));
    return b;
}

inline QByteArray bytesOf(const DataChannel& c)
{
    PixelPlane p(c, ChannelId(ChannelIds::Gray));
    return bytesOf(p);
}

inline QByteArray saveList(const DocumentList& list, const PixelPlane& flat, int compression = 2)
{
    FileFormatOrvex format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, flat.size(), 0x7FF, 0, QString());
    OptionsAs<FileSaveOptionsOrvex>(options)->compression = compression;
    format.SetSaveDocument(options, list, flat);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    options->device = &buffer;
    EXPECT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();
    return buffer.data();
}

inline bool loadBytes(const QByteArray& bytes, DocumentList& list, QString* error = nullptr)
{
    FileFormatOrvex format;
    QBuffer buffer;
    buffer.setData(bytes);
    const bool ok = format.LoadData(&buffer, list, nullptr);
    if (error)
        *error = format.GetLastError();
    return ok;
}

// An empty 8-bit RGBA document.
inline DocumentData::ptr_t newDocument(int width = 200, int height = 100)
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSampleType(ChannelU8);
    doc->SetSize(width, height);
    return doc;
}

// The layer added at the top of the root group, RGBA with plain blend options.
template <class L>
L* addLayer(DocumentData& doc, L* layer, const QString& name)
{
    Layer::ptr_t p(layer);
    layer->SetName(name);
    layer->SetChannels(0x201Cu);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    return static_cast<L*>(doc.FindLayer(doc.AddLayer(p, 0, 0, 0)).get());
}

// A fuzz target's seed: the file written where ORVEX_SEED_OUT names, when it does.
inline void writeSeedIfAsked(const QByteArray& file)
{
    if (qEnvironmentVariableIsEmpty("ORVEX_SEED_OUT"))
        return;
    QFile seed(qEnvironmentVariable("ORVEX_SEED_OUT"));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(file);
}

// The file cut short at `cuts` places must be refused with a message; flipped (xor `flip`) at
// `flips` places it is loaded or refused with a message, never a crash.
inline void expectDamageRefused(const QByteArray& good, int cuts, int flips, char flip)
{
    for (int cut = 9; cut < good.size(); cut += std::max(1, good.size() / cuts)) {
        DocumentList back;
        QString error;
        EXPECT_FALSE(loadBytes(good.left(cut), back, &error)) << "cut at " << cut;
        EXPECT_FALSE(error.isEmpty());
    }
    for (int i = 8; i < good.size(); i += std::max(1, good.size() / flips)) {
        QByteArray bad = good;
        bad[i] = char(bad[i] ^ flip);
        DocumentList back;
        QString error;
        if (!loadBytes(bad, back, &error)) {
            EXPECT_FALSE(error.isEmpty()) << "flip at " << i;
        }
    }
}

// A file of one 8-bit RGBA document (width x height) whose root group holds one layer block of
// the tag: its header (id 5), then what body writes (fixed fields and sub-blocks, entered in the
// layer's directory); tiles the body queues are stored at the end.
using LayerBody = std::function<void(OrvexFileStruct&, DirectoryWriter& layer, TileWriter& tiles)>;
inline QByteArray fileWithOneLayer(quint32 tag, int width, int height, const LayerBody& body)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    OrvexFileStruct f(&out);
    TileWriter tiles(f);
    f.WriteBytes(OrvexMagic, 8);
    f.WriteU16(0);
    DirectoryWriter root;
    const qint64 docStart = f.GetPos();
    WriteWideString(f, QStringLiteral("d"));
    f.WriteU32(quint32(width));
    f.WriteU32(quint32(height));
    f.WriteU32(0x201Cu);
    f.WriteU8(0xFF);
    f.WriteU32(0);
    f.WriteU32(0);
    const quint8 ranges[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    const auto header = [&](quint32 id, quint32 mode) {
        f.WriteU32(id);
        WriteWideString(f, id ? QStringLiteral("x") : QString());
        f.WriteU32(1);  // visible
        for (quint32 v : {0u, 0u, 0u, id ? quint32(width) : 0u, id ? quint32(height) : 0u, id ? 0x201Cu : 0u})
            f.WriteU32(v);  // locks, x, y, width, height, channels
        f.WriteU32(mode);
        f.WriteFloat(1);
        f.WriteBytes(ranges, 8);
        f.WriteU8(0);
    };
    DirectoryWriter doc;
    const qint64 groupStart = f.GetPos();
    header(0, 1);
    DirectoryWriter group;
    const qint64 layerStart = f.GetPos();
    header(5, 2);
    DirectoryWriter layer;
    body(f, layer, tiles);
    layer.Write(f);
    group.Add(tag, f.GetPos() - layerStart);
    group.Write(f);
    doc.Add(OrvexTag::Group, f.GetPos() - groupStart);
    doc.Write(f);
    root.Add(OrvexTag::Document, f.GetPos() - docStart);
    if (tiles.QueuedTiles() > 0)
        tiles.WriteTileStore(root, nullptr);
    root.Write(f);
    return out.data();
}

}  // namespace orvextest
