// Saving PSD and PSB files: layered documents of every colour model and depth written by us and
// read back by psd-tools (the layer tree, the records' values and every channel's pixels), by
// ImageMagick (the merged image) and by our own reader; the flat image; the record bytes of the
// cases the layout fixes; the options page.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"
#include "formats/psd/psd_save_helper.h"

#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/Adjustment.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/psd/FileFormatPSB.h"
#include "formats/psd/FileSaveOptionsPSD.h"
#include "formats/psd/SaveOptionsPSD.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdEngineDataWriter.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdLayerVisitor.h"
#include "formats/psd/detail/PsdNumbers.h"
#include "formats/psd/detail/PsdRowPacking.h"
#include "formats/psd/detail/PsdRowSource.h"
#include "formats/psd/detail/PsdTypeToolWriter.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFontDatabase>
#include <QTextDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtEndian>

#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// Per file: one line per layer, depth first, top first within a group (psd-tools' order):
// depth | group or pixel | name | left top right bottom | blend key | opacity byte | visible |
// mask rectangle | each channel as id:md5 of psd-tools' decoded bytes. Then "MERGED" and the
// md5 of each merged channel.
const char* const kOracle = R"(
import sys, hashlib
from psd_tools import PSDImage
from psd_tools.constants import Tag
def walk(psd, group, depth, lines):
    h = psd._record.header
    for layer in reversed(list(group)):
        rec = layer._record
        g = layer.is_group()
        blend = rec.blend_mode.value.decode('latin-1')
        if g:
            b = rec.tagged_blocks.get_data(Tag.SECTION_DIVIDER_SETTING)
            if b is not None and b.blend_mode is not None:
                blend = b.blend_mode.value.decode('latin-1')
        m = rec.mask_data
        mask = '%d %d %d %d' % (m.left, m.top, m.right, m.bottom) if m is not None and m.right > m.left else '-'
        chans = []
        for ci, cd in zip(rec.channel_info, layer._channels):
            if ci.id.value == -2:
                w, hh = m.right - m.left, m.bottom - m.top
            else:
                w, hh = rec.right - rec.left, rec.bottom - rec.top
            if w <= 0 or hh <= 0:
                chans.append('%d:-' % ci.id.value)
                continue
            d = cd.get_data(w, hh, h.depth, h.version)
            chans.append('%d:%s' % (ci.id.value, hashlib.md5(d).hexdigest()[:12]))
        box = '-' if g else '%d %d %d %d' % (rec.left, rec.top, rec.right, rec.bottom)
        lines.append('|'.join([str(depth), 'group' if g else 'pixel', layer.name, box, blend, str(rec.opacity),
                               '1' if layer.visible else '0', mask, ' '.join(chans)]))
        if g:
            walk(psd, layer, depth + 1, lines)
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        lines = []
        walk(psd, psd, 0, lines)
        print('FILE ' + path)
        for l in lines: print(l)
        print('MERGED ' + ' '.join(hashlib.md5(c).hexdigest()[:12] for c in psd._record.image_data.get_data(psd._record.header)))
    except Exception as e:
        print('FAIL ' + path)
        sys.stderr.write('%s: %r\n' % (path, e))
)";

int bytesOf(int type)
{
    return type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
}

// A sample of channel c at x, y: runs on the left (PackBits repeats), a ramp elsewhere.
void fillPattern(DataChannel& ch, int c, int seed)
{
    const int W = ch.width(), H = ch.height(), k = bytesOf(ch.type());
    std::vector<quint8> buf(size_t(W) * size_t(H) * size_t(k));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int v8 = x < 4 ? (seed * 40 + c * 30) & 255 : (x * 7 + y * 13 + c * 50 + seed * 17) & 255;
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            if (ch.type() == ChannelU16)
                reinterpret_cast<quint16*>(buf.data())[i] = quint16(v8 * 257 + (x & 3));
            else if (ch.type() == ChannelF32)
                reinterpret_cast<float*>(buf.data())[i] = float(v8) / 255.0f;
            else
                buf[i] = quint8(v8);
        }
    setData(ch, ch.rect(), buf.data(), unsigned(W * k));
}

// Transparency that is never 0, so the layer's bounds are its plane.
void fillAlpha(DataChannel& ch, bool opaque)
{
    if (opaque) {
        ch.fillRectMax(ch.rect());
        return;
    }
    DataChannel a8(ch.size(), ChannelU8);
    std::vector<quint8> buf(size_t(ch.width()) * size_t(ch.height()));
    for (int y = 0; y < ch.height(); ++y)
        for (int x = 0; x < ch.width(); ++x)
            buf[size_t(y * ch.width() + x)] = quint8(std::min(255, 1 + x * 12 + y * 5));
    setData(a8, a8.rect(), buf.data(), unsigned(ch.width()));
    ch = DataChannel(a8, ch.type());
}

struct Spec
{
    const char* name;
    int x, y, w, h;
    int mode;
    float opacity, fill;
    bool visible;
    bool mask;
    int parent;  // index of the group in the list, -1 the root
    bool group;
};

// Bottom first; opacities are whole steps of the file's byte.
const Spec kLayers[] = {
    {"Background", 0, 0, 40, 30, 2, 1.0f, 1.0f, true, false, -1, false},
    {"Folder", 0, 0, 0, 0, 1, 1.0f, 1.0f, true, false, -1, true},
    {"Multiply", 5, 4, 20, 10, 11, 128 / 255.0f, 1.0f, true, false, 1, false},
    {"Hidden", 0, 0, 8, 8, 2, 1.0f, 1.0f, false, false, 1, false},
    {"Masked", 10, 10, 12, 12, 21, 1.0f, 0.6f, true, true, 1, false},
    {"Top \xC3\xA9t\xC3\xA9", -3, -2, 10, 10, 30, 0.8f, 1.0f, true, false, -1, false},
};

struct Made
{
    DocumentData::ptr_t doc{new DocumentData()};
    std::vector<uint32_t> ids;
};

Made makeDocument(unsigned colors, int type)
{
    Made m;
    DocumentData& d = *m.doc;
    d.SetChannelSet(colors | 0x2000u);
    d.SetSampleType(type);
    d.SetSize(40, 30);
    d.SetColorInfo(GetDefaultProfile(ColorModelOfChannels(colors)));
    int seed = 0;
    for (const Spec& s : kLayers) {
        const uint32_t parent = s.parent < 0 ? 0 : m.ids[size_t(s.parent)];
        Layer::ptr_t layer;
        if (s.group) {
            layer = Layer::ptr_t(new LayerGroup());
        } else {
            PixelPlane::ptr_t plane(new PixelPlane(colors | 0x2000u, ChannelType(type), ISize(s.w, s.h)));
            int c = 0;
            for (ChannelId id = 1; id <= 12; ++id)
                if (colors & (1u << id))
                    fillPattern(*plane->channelForOverwrite(id), c++, seed);
            fillAlpha(*plane->channelForOverwrite(ChannelIds::Alpha), seed == 0);
            plane->setProfile(d.GetColorInfo());
            auto* raster = new RasterLayer();
            layer = Layer::ptr_t(raster);
            raster->SetPlane(plane);
            raster->SetPixelOffset(s.x, s.y);
        }
        ++seed;
        layer->SetName(QString::fromUtf8(s.name));
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetMode(s.mode);
        combiner->SetOpacity(s.opacity);
        combiner->SetFillOpacity(s.fill);
        layer->SetCombiner(combiner);
        layer->SetVisible(s.visible);
        uint32_t channels = colors | 0x2000u;
        if (s.mask) {
            DataChannel::ptr_t mask(new DataChannel(ISize(s.w, s.h), ChannelU8));
            fillPattern(*mask, 3, 9);
            layer->SetMask(mask);
            layer->SetMaskOffset(s.x, s.y);
            channels |= Layer::ChannelMaskApplied;
        }
        layer->SetChannels(channels);
        m.ids.push_back(d.AddLayer(layer, parent, 0, 1));
    }
    return m;
}

// The bytes a channel must hold in the file: big-endian samples, CMYK inks inverted.
QString md5Of(const DataChannel& source, int type, bool inverted)
{
    const DataChannel ch(source, type);
    const int k = bytesOf(type);
    QByteArray host(ch.width() * ch.height() * k, '\0');
    getData(ch, ch.rect(), host.data(), unsigned(ch.width() * k));
    QByteArray file(host.size(), '\0');
    for (int i = 0; i < host.size(); i += k)
        for (int b = 0; b < k; ++b) {
            quint8 v = quint8(host[i + k - 1 - b]);
            file[i + b] = char(inverted ? quint8(255 - v) : v);
        }
    return QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex().left(12));
}

QString keyOf(int mode)
{
    const quint32 k = BlendModeToKey(mode);
    const char s[5] = {char(k >> 24), char(k >> 16), char(k >> 8), char(k), 0};
    return QString::fromLatin1(s);
}

// What psd-tools must report for kLayers, top first.
QStringList expectedLines(const Made& m, unsigned colors, int type)
{
    QStringList lines;
    const bool cmyk = colors == 0x1E0u;
    std::function<void(const LayerGroup&, int)> walk = [&](const LayerGroup& g, int depth) {
        for (const Layer::ptr_t& l : g.children()) {
            const int i = int(std::find(m.ids.begin(), m.ids.end(), l->GetId()) - m.ids.begin());
            const Spec& s = kLayers[i];
            QStringList chans;
            QString mask = QStringLiteral("-");
            if (s.mask) {
                mask = QStringLiteral("%1 %2 %3 %4").arg(s.x).arg(s.y).arg(s.x + s.w).arg(s.y + s.h);
                chans << QStringLiteral("-2:") + md5Of(*l->GetMask(), type, false);
            }
            if (s.group) {
                chans << QStringLiteral("-1:-");
            } else {
                const PixelPlane& p = l->GetPixelPlane();
                chans << QStringLiteral("-1:") + md5Of(*p.channel(ChannelIds::Alpha), type, false);
            }
            int c = 0;
            for (ChannelId id = 1; id <= 12; ++id)
                if (colors & (1u << id)) {
                    chans << QStringLiteral("%1:%2").arg(c++).arg(
                        s.group ? QStringLiteral("-")
                                : md5Of(*l->GetPixelPlane().channel(id), type, cmyk && type != ChannelF32));
                }
            const QString box = s.group ? QStringLiteral("-")
                                        : QStringLiteral("%1 %2 %3 %4").arg(s.x).arg(s.y).arg(s.x + s.w).arg(s.y + s.h);
            lines << QStringList{QString::number(depth), s.group ? "group" : "pixel", QString::fromUtf8(s.name), box,
                                 keyOf(s.mode), QString::number(int(std::lround(s.opacity * 255))),
                                 s.visible ? "1" : "0", mask, chans.join(' ')}
                         .join('|');
            if (s.group)
                walk(static_cast<const LayerGroup&>(*l), depth + 1);
        }
    };
    walk(m.doc->GetRoot(), 0);
    return lines;
}

// Saves the document (or, with flat, its composite alone) as the format does for the editor.
bool save(FileFormatPSD& format, const Made& m, const QString& path, PixelPlane& composite, bool flat = false,
          bool alpha = true)
{
    EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(*m.doc, composite, nullptr));
    composite.setProfile(m.doc->GetColorInfo());
    const int used = Feature::Transparency | Feature::Layers | Feature::Profile;
    SaveOptionsPtr options = format.CreateSaveOptions(ColorModelOfChannels(m.doc->GetChannelSet() & 0x1FFEu),
                                                      m.doc->GetSampleType(), m.doc->GetSize(), used, 0,
                                                      QStringLiteral("PsdWriteTest"));
    options->SetUseAlpha(alpha);
    options->SetUseLayers(true);
    options->SetUseProfile(true);
    if (flat) {
        format.SetSaveImage(options, composite, composite.profile(), MetaData::ptr_t());
    } else {
        DocumentList list;
        list.entries.push_back({m.doc, QString()});
        format.SetSaveDocument(options, list, composite);
    }
    return psdtest::saveBound(format, options, path);
}

QString md5Merged(const PixelPlane& plane, ChannelId id, int type, bool inverted)
{
    return md5Of(*plane.channel(id), type, inverted);
}

// The bytes an 8-bit colour channel of a transparent merged image holds: blended over white,
// c' = c · a + 255 · (1 − a), rounded.
QString md5MergedOverWhite(const PixelPlane& plane, ChannelId id)
{
    const DataChannel& c = *plane.channel(id);
    const DataChannel& a = *plane.channel(ChannelIds::Alpha);
    QByteArray colour(c.width() * c.height(), '\0'), alpha(colour.size(), '\0');
    getData(c, c.rect(), colour.data(), unsigned(c.width()));
    getData(a, a.rect(), alpha.data(), unsigned(a.width()));
    for (int i = 0; i < colour.size(); ++i) {
        const double t = quint8(alpha[i]) / 255.0;
        colour[i] = char(int(std::lround(quint8(colour[i]) * t + 255.0 * (1.0 - t))));
    }
    return QString::fromLatin1(QCryptographicHash::hash(colour, QCryptographicHash::Md5).toHex().left(12));
}

struct Model
{
    const char* name;
    unsigned colors;
    int type;
    quint16 version;
};

const Model kModels[] = {
    {"rgb8", 0x1Cu, ChannelU8, 1},    {"grey8", 0x2u, ChannelU8, 1},     {"cmyk8", 0x1E0u, ChannelU8, 1},
    {"lab8", 0xE00u, ChannelU8, 1},   {"rgb16", 0x1Cu, ChannelU16, 1},   {"cmyk16", 0x1E0u, ChannelU16, 1},
    {"grey16", 0x2u, ChannelU16, 1},  {"rgb32", 0x1Cu, ChannelF32, 1},   {"grey32", 0x2u, ChannelF32, 1},
    {"rgb8b", 0x1Cu, ChannelU8, 2},   {"lab16b", 0xE00u, ChannelU16, 2}, {"rgb32b", 0x1Cu, ChannelF32, 2},
};

std::unique_ptr<FileFormatPSD> formatOf(quint16 version)
{
    return version == 2 ? std::unique_ptr<FileFormatPSD>(new FileFormatPSB()) : std::make_unique<FileFormatPSD>();
}

// Every model and depth: psd-tools reads our layer tree, records and channel pixels as written,
// and the merged image as our composite.
TEST(PsdWrite, PsdToolsReadsTheLayerTreeAndPixelsOfEveryModelAndDepth)
{
    QTemporaryDir dir;
    QStringList paths;
    std::vector<Made> made;
    std::vector<PixelPlane> composites(std::size(kModels));
    for (size_t i = 0; i < std::size(kModels); ++i) {
        const Model& md = kModels[i];
        made.push_back(makeDocument(md.colors, md.type));
        const QString path = dir.filePath(QString::fromLatin1(md.name) + (md.version == 2 ? ".psb" : ".psd"));
        auto format = formatOf(md.version);
        ASSERT_TRUE(save(*format, made.back(), path, composites[i])) << md.name << " " << format->GetLastError().toStdString();
        paths << path;
    }
    const QMap<QString, QStringList> got = psdtest::oracleLines(kOracle, paths);
    for (size_t i = 0; i < std::size(kModels); ++i) {
        const Model& md = kModels[i];
        SCOPED_TRACE(md.name);
        QStringList lines = got.value(paths[int(i)]);
        ASSERT_FALSE(lines.isEmpty());
        ASSERT_NE(lines.front(), QStringLiteral("FAIL"));
        const QString merged = lines.takeLast();
        EXPECT_EQ(lines, expectedLines(made[i], md.colors, md.type));
        QStringList want;
        const bool cmyk = md.colors == 0x1E0u && md.type != ChannelF32;
        for (ChannelId id = 1; id <= 12; ++id)
            if (md.colors & (1u << id))
                want << md5Merged(composites[i], id, md.type, cmyk);
        want << md5Merged(composites[i], ChannelIds::Alpha, md.type, false);
        EXPECT_EQ(merged, QStringLiteral("MERGED ") + want.join(' '));
    }
}

// The layer channels of 16- and 32-bit files are one zlib stream each at the default level, as
// psd-tools finds them: the header's level bits say so (0x9C after 0x78).
TEST(PsdWrite, LayerChannelsAreDeflatedAtTheDefaultLevel)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const int type : {int(ChannelU16), int(ChannelF32)}) {
        Made m = makeDocument(0x1Cu, type);
        const QString path = dir.filePath(QStringLiteral("zip%1.psd").arg(paths.size()));
        PixelPlane composite;
        FileFormatPSD format;
        ASSERT_TRUE(save(format, m, path, composite));
        paths << path;
    }
    const char* script = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
for path in sys.argv[1:]:
    print('FILE ' + path)
    tb = PSDImage.open(path)._record.layer_and_mask_information.tagged_blocks
    li = tb.get_data(Tag.LAYER_16) if Tag.LAYER_16 in tb else tb.get_data(Tag.LAYER_32)
    heads = set()
    for channels in li.channel_image_data:
        for c in channels:
            if len(c.data) >= 2:
                heads.add('%d %s' % (int(c.compression), c.data[:2].hex()))
    print(' '.join(sorted(heads)))
)";
    const QMap<QString, QStringList> got = psdtest::oracleLines(script, paths);
    for (const QString& path : paths)
        EXPECT_EQ(got.value(path), QStringList{"3 789c"}) << path.toStdString();
}

// ImageMagick's reading of the merged image of our 8-bit files equals our composite.
TEST(PsdWrite, ImageMagickReadsTheMergedImage)
{
    if (!formattest::haveTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick missing";
    QTemporaryDir dir;
    const std::pair<unsigned, const char*> cases[] = {{0x1Cu, "rgb"}, {0x2u, "gray"}};
    for (const auto& [colors, map] : cases) {
        SCOPED_TRACE(map);
        Made m = makeDocument(colors, ChannelU8);
        const QString path = dir.filePath(QString::fromLatin1(map) + ".psd");
        PixelPlane composite;
        FileFormatPSD format;
        ASSERT_TRUE(save(format, m, path, composite));
        const formattest::ToolRun r = formattest::runTool(
            QStringLiteral("convert"), {path + "[0]", "-alpha", "off", "-depth", "8", QString::fromLatin1(map) + ":-"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const int n = colors == 0x1Cu ? 3 : 1;
        ASSERT_EQ(r.out.size(), 40 * 30 * n);
        std::vector<ChannelId> ids;
        for (ChannelId id = 1; id <= 12; ++id)
            if (colors & (1u << id))
                ids.push_back(id);
        int wrong = 0;
        for (int c = 0; c < n; ++c) {
            std::vector<quint8> v(40 * 30);
            getData(*composite.channel(ids[size_t(c)]), IRect(0, 0, 40, 30), v.data(), 40);
            for (int i = 0; i < 40 * 30; ++i)
                wrong += quint8(r.out[i * n + c]) != v[size_t(i)];
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A 32-bit file carries the 74-byte HDR toning block as its colour mode data; ImageMagick reads
// past it to the merged image, which equals our composite within one 16-bit step.
TEST(PsdWrite, ImageMagickReadsThirtyTwoBitFilesPastTheirToningBlock)
{
    if (!formattest::haveTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick missing";
    QTemporaryDir dir;
    Made m = makeDocument(0x1Cu, ChannelF32);
    const QString path = dir.filePath(QStringLiteral("rgb32.psd"));
    PixelPlane composite;
    FileFormatPSD format;
    ASSERT_TRUE(save(format, m, path, composite));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.mid(26, 12).toHex(), QByteArray("0000004a6864727400000003"));
    const formattest::ToolRun r = formattest::runTool(
        QStringLiteral("convert"), {path + "[0]", "-alpha", "off", "-depth", "16", "-endian", "MSB", "rgb:-"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 40 * 30 * 3 * 2);
    int wrong = 0;
    for (int c = 0; c < 3; ++c) {
        std::vector<float> v(40 * 30);
        getData(*composite.channel(ChannelId(ChannelIds::Red + c)), IRect(0, 0, 40, 30), v.data(), 40 * 4);
        for (int i = 0; i < 40 * 30; ++i) {
            const int theirs = quint8(r.out[(i * 3 + c) * 2]) << 8 | quint8(r.out[(i * 3 + c) * 2 + 1]);
            const double ours = std::clamp(double(v[size_t(i)]), 0.0, 1.0) * 65535.0;
            wrong += std::fabs(theirs - ours) > 1.0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Our reader's reload: the same tree, values and pixels, and a composite equal within 1/255.
TEST(PsdWrite, OurReloadGivesTheSameLayersAndComposite)
{
    QTemporaryDir dir;
    for (const Model& md : kModels) {
        SCOPED_TRACE(md.name);
        Made m = makeDocument(md.colors, md.type);
        const QString path = dir.filePath(QString::fromLatin1(md.name) + ".psd");
        PixelPlane composite;
        auto format = formatOf(md.version);
        ASSERT_TRUE(save(*format, m, path, composite));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        DocumentList list;
        ASSERT_TRUE(format->LoadData(&file, list, nullptr)) << format->GetLastError().toStdString();
        const DocumentData& back = *list.entries.front().document;
        std::function<void(const LayerGroup&, const LayerGroup&)> compare = [&](const LayerGroup& a,
                                                                                const LayerGroup& b) {
            ASSERT_EQ(a.children().size(), b.children().size());
            for (size_t i = 0; i < a.children().size(); ++i) {
                const Layer& x = *a.children()[i];
                const Layer& y = *b.children()[i];
                SCOPED_TRACE(x.GetName().toStdString());
                EXPECT_EQ(x.GetName(), y.GetName());
                EXPECT_EQ(x.GetLayerType(), y.GetLayerType());
                EXPECT_EQ(x.IsVisible(), y.IsVisible());
                EXPECT_EQ(x.GetLocks(), y.GetLocks());
                EXPECT_EQ(x.GetCombiner()->GetMode(), y.GetCombiner()->GetMode());
                EXPECT_NEAR(x.GetCombiner()->GetOpacity(), y.GetCombiner()->GetOpacity(), 0.5 / 255 + 1e-6);
                EXPECT_NEAR(x.GetCombiner()->GetFillOpacity(), y.GetCombiner()->GetFillOpacity(), 0.5 / 255 + 1e-6);
                EXPECT_EQ(bool(x.GetMask()), bool(y.GetMask()));
                if (x.GetLayerType() == Layer::TypeGroup) {
                    compare(static_cast<const LayerGroup&>(x), static_cast<const LayerGroup&>(y));
                    continue;
                }
                EXPECT_EQ(x.GetPixelOffset().x, y.GetPixelOffset().x);
                EXPECT_EQ(x.GetPixelOffset().y, y.GetPixelOffset().y);
                for (ChannelId id = 1; id <= 13; ++id) {
                    if ((md.colors | 0x2000u) & (1u << id)) {
                        EXPECT_EQ(md5Of(*x.GetPixelPlane().channel(id), md.type, false),
                                  md5Of(*y.GetPixelPlane().channel(id), md.type, false))
                            << int(id);
                    }
                }
            }
        };
        compare(m.doc->GetRoot(), back.GetRoot());
        PixelPlane again;
        ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(back, again, nullptr));
        for (ChannelId id = 1; id <= 13; ++id)
            if ((md.colors | 0x2000u) & (1u << id)) {
                const DataChannel a(*composite.channel(id), ChannelF32), b(*again.channel(id), ChannelF32);
                std::vector<float> va(40 * 30), vb(40 * 30);
                getData(a, a.rect(), va.data(), 160);
                getData(b, b.rect(), vb.data(), 160);
                float worst = 0;
                for (size_t i = 0; i < va.size(); ++i)
                    worst = std::max(worst, std::fabs(va[i] - vb[i]));
                EXPECT_LE(worst, 1.0f / 255 + 1e-5f) << int(id);
            }
    }
}

// A flat image: transparency kept gives the one record "Layer 1" over the transparency's content
// and a negated layer count; without it the file has three channels and no layer records.
TEST(PsdWrite, FlatImageHasOneRecordOnlyWithTransparency)
{
    QTemporaryDir dir;
    Made m = makeDocument(0x1Cu, ChannelU8);
    const struct
    {
        bool alpha;
        int channels;
        size_t records;
    } cases[] = {{true, 4, 1}, {false, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        const QString path = dir.filePath(c.alpha ? "a.psd" : "b.psd");
        PixelPlane composite;
        FileFormatPSD format;
        ASSERT_TRUE(save(format, m, path, composite, true, c.alpha));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PsdFileStruct psd(&file, 1);
        psd.ReadUpToImageData();
        EXPECT_EQ(psd.channels, c.channels);
        EXPECT_EQ(psd.mergedAlpha, c.alpha);
        psd.ReadLayerAndMaskInfo();
        ASSERT_EQ(psd.layers.size(), c.records);
        if (c.alpha) {
            EXPECT_EQ(psd.layers[0].name, QStringLiteral("Layer 1"));
            EXPECT_EQ(psd.layers[0].rect.Width(), 40);
        }
    }
}

// Record values that only the bytes show: hidden and locked layers, the lock word, fill opacity.
TEST(PsdWrite, RecordFlagsLocksAndFillOpacity)
{
    QTemporaryDir dir;
    Made m = makeDocument(0x1Cu, ChannelU8);
    Layer::ptr_t& top = m.doc->FindLayer(m.ids.back());
    Layer::ptr_t::Detach(top)->SetLocks(Layer::LockPixels);
    const QString path = dir.filePath("flags.psd");
    PixelPlane composite;
    FileFormatPSD format;
    ASSERT_TRUE(save(format, m, path, composite));
    const char* script = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
print('FILE ' + sys.argv[1])
for l in psd.descendants():
    r = l._record
    lspf = r.tagged_blocks.get_data(Tag.PROTECTED_SETTING)
    iopa = r.tagged_blocks.get_data(Tag.BLEND_FILL_OPACITY)
    print('%s|%d|%s|%s|%s' % (l.name, r.flags.visible is False and 1 or 0, r.flags.transparency_protected,
          lspf if lspf is None else int(lspf), iopa))
)";
    const QStringList lines = psdtest::oracleLines(script, {path}).value(path);
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Top \xC3\xA9t\xC3\xA9|0|True|2|None"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Masked|0|False|0|153"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Hidden|1|False|0|None"))) << lines.join('\n').toStdString();

    // Every lock word comes back from our own reload.
    for (const uint32_t locks : {0u, Layer::LockPixels, Layer::LockPosition, Layer::LockTransparency | Layer::LockPosition,
                                 Layer::LockTransparency | Layer::LockPixels | Layer::LockPosition, Layer::LockAll}) {
        SCOPED_TRACE(locks);
        Layer::ptr_t::Detach(m.doc->FindLayer(m.ids.back()))->SetLocks(locks);
        ASSERT_TRUE(save(format, m, path, composite));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        DocumentList list;
        FileFormatPSD reader;
        ASSERT_TRUE(reader.LoadData(&file, list, nullptr)) << reader.GetLastError().toStdString();
        const LayerGroup& root = list.entries.front().document->GetRoot();
        const auto top = std::find_if(root.children().begin(), root.children().end(), [&](const Layer::ptr_t& l) {
            return l->GetName() == m.doc->FindLayer(m.ids.back())->GetName();
        });
        ASSERT_NE(top, root.children().end());
        EXPECT_EQ((*top)->GetLocks(), locks);
    }
}

// The page: every used choice checked, unused ones disabled; unchecking warns and reports.
TEST(PsdWrite, OptionsPageShowsAndReportsTheChoices)
{
    formattest::ensureApplication();
    FileFormatPSD format;
    const int used = Feature::Transparency | Feature::Layers | Feature::Profile;
    SaveOptionsPtr options = format.CreateSaveOptions(2, ChannelU8, ISize(4, 4), used, 0, QStringLiteral("PsdPageTest"));
    options->SetUseAlpha(true);
    options->SetUseLayers(true);
    options->SetUseProfile(true);
    options->SetUseDocPaths(true);
    SaveOptionsPSD page(OptionsAs<FileSaveOptionsPSD>(options));
    auto* alpha = page.findChild<QCheckBox*>(QStringLiteral("chAlpha"));
    auto* paths = page.findChild<QCheckBox*>(QStringLiteral("chDocPath"));
    auto* layers = page.findChild<QCheckBox*>(QStringLiteral("chLayers"));
    ASSERT_TRUE(alpha && paths && layers);
    EXPECT_TRUE(alpha->isEnabled() && alpha->isChecked());
    EXPECT_TRUE(layers->isChecked());
    EXPECT_FALSE(paths->isEnabled());
    EXPECT_FALSE(paths->isChecked());
    QSignalSpy spy(&page, &SaveOptionsBaseWidget::Attention);
    layers->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.front().front().toInt() & Lost::Layers);
    EXPECT_FALSE(options->choices & Feature::Layers);
    EXPECT_EQ(OptionsAs<FileSaveOptionsPSD>(options)->version, 1);
    FileFormatPSB psb;
    EXPECT_EQ(OptionsAs<FileSaveOptionsPSD>(psb.CreateSaveOptions(2, ChannelU16, ISize(4, 4), used, 0, QString()))->bitsPerChannel, 16);
}

// PackBits rows decode back (through the reader's decoder) to what was packed, for runs at the
// ends, runs of two, runs longer than a packet and long literals; the SSE2 run search agrees with
// its scalar twin.
TEST(PsdWrite, PackBitsRowsUnpackToTheirBytes)
{
    std::vector<std::vector<quint8>> rows = {{7}, {7, 7}, {1, 2}, {5, 5, 5}, {1, 2, 2}, {1, 2, 2, 2}, {3, 3, 1}};
    std::vector<quint8> ramp(1000), runs(1000), mixed(777);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = quint8(i * 7);
        runs[i] = quint8(i / 300);
    }
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = (i / 40) % 2 ? quint8(9) : quint8(i * 13 % 251);
    rows.push_back(ramp);
    rows.push_back(runs);
    rows.push_back(mixed);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size());
        std::vector<quint8> packed;
        const qint64 n = PackBitsRow(row.data(), qint32(row.size()), packed);
        ASSERT_EQ(n, qint64(packed.size()));
        EXPECT_LE(packed.size(), row.size() + row.size() / 128 + 1);
        std::vector<quint8> back(row.size(), 0xEE);
        ASSERT_TRUE(UnpackBitsRow(packed.data(), qint64(packed.size()), back.data(), qint32(back.size())));
        EXPECT_EQ(back, row);
        for (qint32 from = 0; from + 3 <= qint32(row.size()); from += 5)
            EXPECT_EQ(FindTripleForTest(row.data(), from, qint32(row.size()) - 2, true),
                      FindTripleForTest(row.data(), from, qint32(row.size()) - 2, false));
    }
    std::vector<quint8> packed;
    PackBitsRow(runs.data(), 300, packed);
    EXPECT_EQ(packed.size(), 6u);  // three packets of 128, 128 and 44 repeats
}

// The packets chosen, worked out by hand: a run of three or more is one repeat packet (at most
// 128), a run of two only at the row's end, literals stop where a run of three starts.
TEST(PsdWrite, PackBitsPacketsAreTheHandMadeOnes)
{
    const auto repeat = [](int n, quint8 v) { return std::vector<quint8>(size_t(n), v); };
    const auto cat = [](std::vector<quint8> a, const std::vector<quint8>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<quint8> ramp(130);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = quint8(i);
    std::vector<quint8> ramp130Code = {127};
    ramp130Code.insert(ramp130Code.end(), ramp.begin(), ramp.begin() + 128);
    ramp130Code.insert(ramp130Code.end(), {1, 128, 129});
    const struct
    {
        std::vector<quint8> row, code;
    } cases[] = {
        {{5, 5, 5}, {0xFE, 5}},
        {{7, 7}, {0xFF, 7}},
        {{1, 2, 2}, {2, 1, 2, 2}},
        {{3, 3, 1}, {2, 3, 3, 1}},
        {{1, 2, 2, 2}, {0, 1, 0xFE, 2}},
        {repeat(130, 9), {0x81, 9, 0xFF, 9}},
        {repeat(129, 9), {0x81, 9, 0, 9}},
        {cat(repeat(20, 4), {1}), {0xED, 4, 0, 1}},
        {cat({1}, repeat(17, 6)), {0, 1, 0xF0, 6}},
        {cat(cat(repeat(63, 2), repeat(66, 3)), {8, 9}), {0xC2, 2, 0xBF, 3, 1, 8, 9}},
        {ramp, ramp130Code},
    };
    for (const auto& c : cases) {
        std::vector<quint8> packed;
        PackBitsRow(c.row.data(), qint32(c.row.size()), packed);
        EXPECT_EQ(packed, c.code) << "row of " << c.row.size();
    }
}

// An 8-bit RGB document of one layer "Wide" of the given size at 0, 0.
Made oneLayer(const ISize& document, const ISize& layerSize, PixelPlane::ptr_t& plane)
{
    Made m;
    DocumentData& d = *m.doc;
    d.SetChannelSet(0x201Cu);
    d.SetSampleType(ChannelU8);
    d.SetSize(document.width, document.height);
    plane = PixelPlane::ptr_t(new PixelPlane(0x201Cu, ChannelU8, layerSize));
    for (ChannelId id = 2; id <= 4; ++id)
        fillPattern(*plane->channelForOverwrite(id), id, 1);
    fillAlpha(*plane->channelForOverwrite(ChannelIds::Alpha), false);
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetPlane(plane);
    raster->SetName(QStringLiteral("Wide"));
    raster->SetChannels(0x201Cu);
    m.ids.push_back(d.AddLayer(layer, 0, 0, 1));
    return m;
}

// A side beyond PSD's 30000 pixels goes to PSB, which psd-tools reads back with its layer.
TEST(PsdWrite, PsbKeepsSidesBeyondThePsdLimit)
{
    FileFormatPSD psd;
    FileFormatPSB psb;
    EXPECT_EQ(psd.GetMaxImageSide(), 30000);
    EXPECT_GT(psb.GetMaxImageSide(), 30001);
    PixelPlane::ptr_t plane;
    Made m = oneLayer(ISize(30001, 3), ISize(30001, 3), plane);
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.psb");
    PixelPlane composite;
    ASSERT_TRUE(save(psb, m, path, composite));
    const QStringList lines = psdtest::oracleLines(kOracle, {path}).value(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("0|pixel|Wide|0 0 30001 3|norm|255|1|-|-1:" + md5Of(*plane->channel(ChannelIds::Alpha), ChannelU8, false)))
        << lines[0].toStdString();
}

// Saved while every worker of the job pool is held by another loop: the writer then packs
// every band itself.
bool saveWithPoolBusy(FileFormatPSD& format, const Made& m, const QString& path, PixelPlane& composite)
{
    Orvex::JobsPool& pool = Orvex::JobsPool::instance();
    const int workers = pool.threadCount();
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool release = false;
    const int batch = pool.submitBatch(
        [&](uint64_t, uint64_t) {
            std::unique_lock<std::mutex> lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        },
        0, uint64_t(workers), 1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held == workers; });
    }
    const bool ok = save(format, m, path, composite);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    pool.waitBatch(batch);
    return ok;
}

// Channels of several bands each, more bands in all than are packed ahead, written with the
// pool free and with it busy: psd-tools reads every layer channel and the merged image as ours.
TEST(PsdWrite, ChannelsOfManyBandsAreWrittenInOrder)
{
    PixelPlane::ptr_t plane;
    Made m = oneLayer(ISize(2500, 1700), ISize(2500, 1700), plane);
    QTemporaryDir dir;
    FileFormatPSD format;
    PixelPlane composites[2];
    const QStringList paths = {dir.filePath("free.psd"), dir.filePath("busy.psd")};
    ASSERT_TRUE(save(format, m, paths[0], composites[0])) << format.GetLastError().toStdString();
    ASSERT_TRUE(saveWithPoolBusy(format, m, paths[1], composites[1])) << format.GetLastError().toStdString();
    QString layer = QStringLiteral("0|pixel|Wide|0 0 2500 1700|norm|255|1|-|-1:") +
                    md5Of(*plane->channel(ChannelIds::Alpha), ChannelU8, false);
    for (ChannelId id = 2; id <= 4; ++id)
        layer += QStringLiteral(" %1:%2").arg(id - 2).arg(md5Of(*plane->channel(id), ChannelU8, false));
    const QMap<QString, QStringList> got = psdtest::oracleLines(kOracle, paths);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        QStringList merged;
        for (ChannelId id : {2, 3, 4})
            merged << md5MergedOverWhite(composites[i], id);
        merged << md5Merged(composites[i], ChannelIds::Alpha, ChannelU8, false);
        EXPECT_EQ(got.value(paths[i]), (QStringList{layer, QStringLiteral("MERGED ") + merged.join(' ')}));
    }
}

// Cancels its job at the given step.
class CancelAt : public ProgressData
{
public:
    explicit CancelAt(int at) : m_at(at) {}
    void step() override
    {
        if (++m_steps >= m_at)
            Cancel();
        ProgressData::step();
    }

private:
    int m_at, m_steps = 0;
};

// A cancel in the merged image, with bands of later channels still being packed, fails the save
// with the message; the next save of the same format is whole.
TEST(PsdWrite, ACancelledSaveStopsItsPackers)
{
    PixelPlane::ptr_t plane;
    Made m = oneLayer(ISize(2500, 1700), ISize(2500, 1700), plane);
    PixelPlane composite;
    ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*m.doc, composite, nullptr));
    QTemporaryDir dir;
    FileFormatPSD format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, ChannelU8, m.doc->GetSize(),
                                                      Feature::Transparency | Feature::Layers, 0,
                                                      QStringLiteral("PsdWriteTest"));
    options->SetUseAlpha(true);
    options->SetUseLayers(true);
    DocumentList list;
    list.entries.push_back({m.doc, QString()});
    format.SetSaveDocument(options, list, composite);
    format.ConvertForSave(options);
    QFile file(dir.filePath("cancelled.psd"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    CancelAt progress(1700 + 100);
    options->device = &file;
    EXPECT_FALSE(format.Save(options, &progress));
    options->device = nullptr;
    EXPECT_EQ(format.GetLastError(), QStringLiteral("Canceled by user"));
    const QString path = dir.filePath("whole.psd");
    PixelPlane again;
    ASSERT_TRUE(save(format, m, path, again)) << format.GetLastError().toStdString();
    const QStringList lines = psdtest::oracleLines(kOracle, {path}).value(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("MERGED ") + md5MergedOverWhite(again, 2) + " " + md5MergedOverWhite(again, 3) +
                            " " + md5MergedOverWhite(again, 4) + " " +
                            md5Merged(again, ChannelIds::Alpha, ChannelU8, false));
}

// An adjustment of the type the format knows without parameters.
class TypedAdjustment : public Adjustment
{
public:
    explicit TypedAdjustment(int type) : type_(type) {}
    TypedAdjustment* Clone() const override { return new TypedAdjustment(*this); }
    int GetAdjustmentType() const override { return type_; }
    void Apply(PixelPlane&, const PixelPlane&, const ChannelRegions&, int, Orvex::DataStorage::ProgressData*,
               PrecalcHolder&) const override
    {
    }
    bool IsEqual(const Adjustment& o) const override { return o.GetAdjustmentType() == type_; }

private:
    int type_;
};

// Adjustment layers are "cont" records without pixels; an invert carries its "nvrt" block, a type
// no block function knows (this stand-in is no curves class) none.
TEST(PsdWrite, AdjustmentLayersAreContentRecords)
{
    QTemporaryDir dir;
    Made m = makeDocument(0x1Cu, ChannelU8);
    for (int type : {6, 1}) {
        auto* adjust = new AdjustLayer();
        Layer::ptr_t layer(adjust);
        adjust->SetName(type == 6 ? QStringLiteral("Invert") : QStringLiteral("Curves"));
        adjust->SetAdjustment(Adjustment::ptr_t(new TypedAdjustment(type)));
        adjust->SetChannels(0x201Cu);
        m.doc->AddLayer(layer, 0, 0, 1);
    }
    const QString path = dir.filePath("adjust.psd");
    PixelPlane composite;
    FileFormatPSD format;
    ASSERT_TRUE(save(format, m, path, composite));
    const char* script = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
print('FILE ' + sys.argv[1])
for l in list(psd)[-2:]:
    r = l._record
    print('%s|%s|%s|%d' % (l.name, l.kind, Tag.INVERT in r.tagged_blocks, r.right - r.left))
)";
    const QStringList lines = psdtest::oracleLines(script, {path}).value(path);
    EXPECT_EQ(lines, (QStringList{"Invert|invert|True|0", "Curves|pixel|False|0"}));
}

// What a PSD cannot hold (a PackBits row longer than its 16-bit count) fails the save with the
// format's message, and through the manager the file that was there stays as it was.
TEST(PsdWrite, AnUnwritableLayerFailsTheSaveAndKeepsTheTarget)
{
    formattest::ensureApplication();
    QTemporaryDir dir;
    PixelPlane::ptr_t plane;
    Made m = oneLayer(ISize(16, 2), ISize(70000, 2), plane);
    const QString path = dir.filePath("kept.psd");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    PixelPlane composite;
    FileFormatPSD format;
    EXPECT_FALSE(save(format, m, dir.filePath("direct.psd"), composite));
    EXPECT_EQ(format.GetLastError(), QStringLiteral("Write error!"));

    FileFormatManager manager;
    DocumentList list;
    list.entries.push_back({m.doc, QString()});
    SaveOptionsPtr options = manager.PrepareSaveDocument(path, list, composite, QStringLiteral("PsdWriteTest"));
    ASSERT_TRUE(options);
    EXPECT_FALSE(manager.Save(options, nullptr));
    EXPECT_EQ(formattest::readFile(path), QByteArray("the old file"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp").size(), 0);
}

// The line-breaking sets: their sizes, and the first and last characters of each.
TEST(PsdWrite, KinsokuSetsOfTheTextEngineData)
{
    const struct
    {
        QString text;
        int count;
        char16_t first, last;
    } sets[] = {{KinsokuHardNoStart(), 65, 0x3001, 0x2030}, {KinsokuHardNoEnd(), 21, 0x2018, 0xFF03},
                {KinsokuSoftNoStart(), 25, 0x3001, 0x3005}, {KinsokuSoftNoEnd(), 11, 0x2018, 0x3010},
                {KinsokuKeep(), 2, 0x2015, 0x2025},         {KinsokuHanging(), 4, 0x3001, u','}};
    for (const auto& set : sets) {
        ASSERT_EQ(set.text.size(), set.count);
        EXPECT_EQ(set.text.front().unicode(), set.first);
        EXPECT_EQ(set.text.back().unicode(), set.last);
    }
    EXPECT_TRUE(KinsokuHardNoStart().contains(QStringLiteral("?!)]},.:;")));
}

TEST(PsdWrite, EngineDataNumbersAndLayout)
{
    const std::pair<double, const char*> reals[] = {{0.583, ".583"}, {0, "0.0"}, {36, "36.0"}, {1.2, "1.2"},
                                                    {-0.5, "-0.5"},  {0.5, ".5"}, {2, "2.0"},   {0.33333, ".3333"},
                                                    {1.5, "1.5"},    {0.25, ".25"}, {12.34567, "12.3457"}};
    for (const auto& [v, text] : reals)
        EXPECT_EQ(EngineDataWriter::WriteValue(v), QByteArray(text)) << v;
    EngineDataWriter w;
    w.WriteNamedContainer("EngineDict");
    w.Int("AntiAlias", 3);
    w.Bool("UseFractionalGlyphWidths", true);
    w.WriteNamedContainer("Editor");
    w.String("Text", QStringLiteral("H(i"));
    w.End();
    w.Array("RunArray");
    w.Element();
    w.Ints("RunLengthArray", {2});
    w.End();
    w.EndArray();
    const QByteArray out = w.Finish();
    // "(" inside a string is 00, a backslash and the character.
    const QByteArray text = QByteArray::fromHex("28 fe ff 00 48 00 5c 28 00 69 29");
    const QByteArray expected = "\n\n<<\n\t/EngineDict\n\t<<\n\t\t/AntiAlias 3\n\t\t/UseFractionalGlyphWidths true\n"
                                "\t\t/Editor\n\t\t<<\n\t\t\t/Text " +
                                text +
                                "\n\t\t>>\n\t\t/RunArray [\n\t\t<<\n\t\t\t/RunLengthArray [ 2 ]\n\t\t>>\n\t\t]\n\t>>\n>>\n";
    EXPECT_EQ(out.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
}

// A text layer "Caption" at (2, 3) on top of the document: point text, or with box a rotated,
// warped box text whose second paragraph is italic.
const TextLayer* addTextLayer(Made& m, bool box, const QString& plain)
{
    auto* text = new TextLayer();
    Layer::ptr_t layer(text);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
    TextLayer::sDataHolder& t = *data;
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPointSizeF(12);
    t.document->setDefaultFont(font);
    if (box) {
        t.document->setHtml(QString::fromUtf8("<p>Hello</p><p><i>W\xC3\xB6rld</i></p>"));
        t.boxWidth = 30, t.boxHeight = 20;
        t.document->setTextWidth(t.boxWidth);
        t.angle = 7.5f;
        t.warp.style = 1;
        t.warp.bend = 30;
        t.UpdateWarpBounds();
    } else {
        t.document->setPlainText(plain);
    }
    t.plane = PixelPlane::ptr_t(new PixelPlane(0x201Cu, ChannelU8, ISize(0, 0)));
    t.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    text->SetPosition(2, 3);
    text->SetDataHolder(data);
    text->SetName(QStringLiteral("Caption"));
    text->SetChannels(0x201Cu);
    m.doc->AddLayer(layer, 0, 0, 1);
    return text;
}

// A text layer keeps its text for other editors: psd-tools finds a type layer with the text, its
// paragraphs and style runs, the font by its PostScript name, the transform and the warp; point
// text and a rotated, warped box text with two formats.
TEST(PsdWrite, TextLayersCarryTheirTypeToolData)
{
    formattest::ensureApplication();
    struct Case
    {
        bool box;
        const char* runs;
        const char* transform;  // xx yy of the matrix, rounded
        const char* warp;
        const char* fonts;  // font table entries; the italic run has a face of its own
    };
    const Case cases[] = {{false, "[6, 5] [12]", "1.00 1.00", "warpNone", "1 True"},
                          {true, "[6, 5] [6, 6]", "0.99 0.99", "warpArc", "2 True"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QTemporaryDir dir;
        Made m = makeDocument(0x1Cu, ChannelU8);
        const TextLayer* text = addTextLayer(m, c.box, QString::fromUtf8("Hello\nW\xC3\xB6rld"));
        ASSERT_GT(text->GetPixelPlane().width(), 0);
        const QString path = dir.filePath("text.psd");
        PixelPlane composite;
        FileFormatPSD format;
        format.SetOptionFlags(0x2);
        ASSERT_TRUE(save(format, m, path, composite));
        const char* script = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
print('FILE ' + sys.argv[1])
l = list(psd)[-1]
e = l.engine_dict
print(l.kind)
print(repr(l.text))
print(list(e['ParagraphRun']['RunLengthArray']), list(e['StyleRun']['RunLengthArray']))
print(len(l.resource_dict['FontSet']), str(l.resource_dict['FontSet'][0]['Name']) != "''")
print('%.2f %.2f' % (l.transform[0], l.transform[3]))
ty = l._record.tagged_blocks.get_data(Tag.TYPE_TOOL_OBJECT_SETTING)
print(ty.warp[b'warpStyle'].enum.decode())
)";
        const QStringList lines = psdtest::oracleLines(script, {path}).value(path);
        ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0], "type");
        EXPECT_EQ(lines[1], QString::fromUtf8("'Hello\\rW\xC3\xB6rld'"));
        EXPECT_EQ(lines[2], QString::fromLatin1(c.runs));
        EXPECT_EQ(lines[3], QString::fromLatin1(c.fonts));
        EXPECT_EQ(lines[4], QString::fromLatin1(c.transform));
        EXPECT_EQ(lines[5], QString::fromLatin1(c.warp));
    }
}

// The type tool block holds its fields and descriptors made even, as psd-tools parses them, for
// texts of every length modulo 4; the rectangle is four floats (box width and height when warped).
TEST(PsdWrite, TypeToolBlockIsMadeEvenAndEndsWithItsRectangle)
{
    formattest::ensureApplication();
    QTemporaryDir dir;
    QStringList paths;
    std::vector<QByteArray> blocks;
    for (int n = 1; n <= 5; ++n) {
        Made m = makeDocument(0x1Cu, ChannelU8);
        // Each "(" is escaped in the text-engine data: one byte more than its code unit.
        addTextLayer(m, n == 5, QStringLiteral("A") + QString(n - 1, QLatin1Char('(')));
        const QString path = dir.filePath(QStringLiteral("text%1.psd").arg(n));
        PixelPlane composite;
        FileFormatPSD format;
        format.SetOptionFlags(0x2);
        ASSERT_TRUE(save(format, m, path, composite));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PsdFileStruct psd(&file, 1);
        psd.ReadUpToImageData();
        psd.ReadLayerAndMaskInfo();
        blocks.push_back(psd.layers.back().blocks[PsdKey("TySh")]);
        paths << path;
    }
    const char* script = R"(
import sys, io, struct
from psd_tools.psd.tagged_blocks import TypeToolObjectSetting
for path in sys.argv[1:]:
    print('FILE ' + path)
    raw = open(path, 'rb').read()
    at = raw.index(b'8BIMTySh') + 8
    size = struct.unpack('>I', raw[at:at + 4])[0]
    fp = io.BytesIO(raw[at + 4:at + 4 + size])
    ty = TypeToolObjectSetting.read(fp)
    n = fp.tell()
    r = [struct.unpack('>f', struct.pack('>i', v))[0] for v in (ty.left, ty.top, ty.right, ty.bottom)]
    print(n + n % 2, ' '.join('%g' % v for v in r))
)";
    const QMap<QString, QStringList> got = psdtest::oracleLines(script, paths);
    QSet<int> remainders;
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        const QStringList lines = got.value(paths[i]);
        ASSERT_EQ(lines.size(), 1);
        const QStringList f = lines.front().split(' ');
        ASSERT_EQ(f.size(), 5);
        EXPECT_EQ(QString::number(blocks[size_t(i)].size()), f[0]);
        EXPECT_EQ(f.mid(1).join(' '), i == 4 ? QStringLiteral("0 0 30 20") : QStringLiteral("0 0 0 0"));
        remainders << blocks[size_t(i)].size() % 4;
    }
    // Lengths that a padding to 4 would have changed are among them.
    EXPECT_TRUE(remainders.contains(2));
}

// The block's layout from its parts: 2 + 48 + 6 + text + 6 + warp + 16 bytes and a pad byte when
// that is odd; without a warp descriptor its two versions stay. psd-tools reads the whole block.
TEST(PsdWrite, TypeToolBlockLayoutFromItsParts)
{
    const double transform[6] = {1, 0, 0, 1, 12.5, 40};
    const double bounds[4] = {0, 0, 30, 20};
    PsdDescriptor text("TxLr"), oddText("TxLr"), warp("warp");
    text.Text("Txt ", QStringLiteral("Hi")).Long("TextIndex", 0);
    oddText.Text("Txt ", QStringLiteral("Hi")).Bool("Md", true);
    warp.Enum("warpStyle", "warpStyle", "warpNone").Double("warpValue", 0);
    const struct
    {
        const char* what;
        const PsdDescriptor* text;
        const PsdDescriptor* warp;
    } cases[] = {{"both", &text, &warp}, {"an odd text", &oddText, &warp}, {"no warp", &text, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray out("head");
        const qint64 written = WriteTypeToolBlock(out, transform, c.text, c.warp, bounds);
        const int t = c.text->WriteDescriptor().size(), w = c.warp ? c.warp->WriteDescriptor().size() : 0;
        const int sum = 2 + 48 + 6 + t + 6 + w + 16;
        ASSERT_EQ(written, sum + sum % 2);
        const QByteArray block = out.mid(4);
        ASSERT_EQ(block.size(), written);
        EXPECT_EQ(block.mid(50, 6), QByteArray::fromHex("003200000010"));
        EXPECT_EQ(block.mid(56 + t, 6), QByteArray::fromHex("000100000010"));
        if (sum % 2) {
            EXPECT_EQ(block.back(), '\0');
        }
        if (!c.warp)
            continue;
        const char* script = R"(
import sys, io, struct
from psd_tools.psd.tagged_blocks import TypeToolObjectSetting
fp = io.BytesIO(sys.stdin.buffer.read())
ty = TypeToolObjectSetting.read(fp)
r = [struct.unpack('>f', struct.pack('>i', v))[0] for v in (ty.left, ty.top, ty.right, ty.bottom)]
print(fp.tell(), ' '.join('%g' % v for v in ty.transform), ' '.join('%g' % v for v in r))
)";
        const formattest::ToolRun r =
            formattest::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)}, block);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), QStringLiteral("%1 1 0 0 1 12.5 40 0 0 30 20").arg(sum));
    }
}

// The metadata resources: EXIF (with the EXIF choice), IPTC and XMP as exiftool reads them from the
// saved file, and the guides as psd-tools reads resource 1032.
TEST(PsdWrite, MetadataResourcesAreWhatExiftoolReads)
{
    if (!formattest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool missing";
    formattest::ensureApplication();
    const formattest::Loaded source = formattest::loadThroughManager(
        QStringLiteral(ORVEX_TESTDATA_DIR "/jpeg/made/metadata-exif-gps-iptc-xmp-thumb.jpg"));
    ASSERT_TRUE(source.ok) << source.error.toStdString();
    MetaData::ptr_t metadata = source.metadata;
    MetaData::ptr_t::Detach(metadata)->GetSectionForEdit("/ORVEX")->SetValue("Guidelines",
                                                                         QStringLiteral("10:20:0;30:40:90;5:5:45"));
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.psd");
    FileFormatPSD format;
    int used = 0, lost = 0;
    format.GetImageFeatures(source.plane, source.plane.profile(), metadata, &used, &lost);
    // The guides are the format's to keep: no own data is lost; another section of ours would be.
    EXPECT_FALSE(used & Feature::OwnData);
    EXPECT_FALSE(lost & Lost::OwnData);
    {
        MetaData::ptr_t more = metadata;
        MetaData::ptr_t::Detach(more)->GetSectionForEdit("/ORVEX/Tools")->SetValue("Brush", 3);
        int u = 0, l = 0;
        format.GetImageFeatures(source.plane, source.plane.profile(), more, &u, &l);
        EXPECT_TRUE(u & Feature::OwnData);
        EXPECT_TRUE(l & Lost::OwnData);
    }
    SaveOptionsPtr options = format.CreateSaveOptions(2, ChannelU8, source.plane.size(), used, lost, "PsdMetaTest");
    options->SetUseExif(true);
    format.SetSaveImage(options, source.plane, source.plane.profile(), metadata);
    format.ConvertForSave(options);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        options->device = &file;
        ASSERT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();
        options->device = nullptr;
    }
    const formattest::ToolRun r = formattest::runTool("exiftool", {"-j", "-n", "-G1", "-s", "-a", path});
    const QJsonObject tool = QJsonDocument::fromJson(r.out).array().at(0).toObject();
    EXPECT_EQ(tool.value("IFD0:Make").toString(), "TestCam");
    EXPECT_EQ(tool.value("IFD0:Artist").toString(), "Test Artist");
    EXPECT_NEAR(tool.value("ExifIFD:FNumber").toDouble(), 5.6, 1e-9);
    EXPECT_EQ(tool.value("ExifIFD:DateTimeOriginal").toString(), "2024:01:02 03:04:05");
    EXPECT_NEAR(tool.value("GPS:GPSLatitude").toDouble(), 48.8584, 1e-4);
    EXPECT_EQ(tool.value("IPTC:ObjectName").toString(), "Test object");
    EXPECT_EQ(tool.value("XMP-dc:Title").toString(), "XMP title");
    const char* script = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Resource
psd = PSDImage.open(sys.argv[1])
print('FILE ' + sys.argv[1])
g = psd.image_resources.get_data(Resource.GRID_AND_GUIDES_INFO)
print(g.version, g.horizontal, g.vertical, ' '.join('%d:%d' % tuple(d) for d in g.data))
)";
    const QStringList lines = psdtest::oracleLines(script, {path}).value(path);
    ASSERT_EQ(lines.size(), 1);
    // version 1, grid 576 x 576, two guides: y 20 horizontal, then x 30 vertical, in 1/32 pixel
    EXPECT_EQ(lines[0], "1 576 576 640:1 960:0");

    // Reading the file back gives what exiftool and psd-tools found in it, in the sections the
    // JPEG's reading put them; each guide becomes a point on the centre line with its angle.
    QFile file(path);
    MetaData::ptr_t again(new MetaData());
    ASSERT_TRUE(format.LoadMetaInfo(&file, again)) << format.GetLastError().toStdString();
    const struct
    {
        const char* section;
        const char* name;
    } entries[] = {{"/TMP/IFD0", "Make"}, {"/TMP/IFD0", "Artist"}, {"/EXIF", "FNumber"},
                   {"/EXIF", "DateTimeOriginal"}, {"/GPS", "GPSLatitude"}, {"/IPTC", "ObjectName"},
                   {"/XMP", "XMLPacket"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(std::string(e.section) + " " + e.name);
        const MetaDataSection::ptr_t& read = again->GetSection(e.section);
        const MetaDataSection::ptr_t& written = metadata->GetSection(e.section);
        ASSERT_TRUE(read && written);
        EXPECT_EQ(read->GetValue(e.name), written->GetValue(e.name));
    }
    EXPECT_TRUE(again->GetSection("/XMP")->GetValue("XMLPacket").toString().contains("XMP title"));
    EXPECT_EQ(again->GetSection("/ORVEX")->GetValue("Guidelines").toString(),
              QStringLiteral("%1:20:0;30:%2:90;").arg(source.plane.width() / 2.0).arg(source.plane.height() / 2.0));
    EXPECT_EQ(again->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), "PSD");
    EXPECT_EQ(again->GetSection("/STD")->GetValue("Make").toString(), tool.value("IFD0:Make").toString());
    EXPECT_EQ(again->GetSection("/STD")->GetValue("Author").toString(), tool.value("IFD0:Artist").toString());
}

// Halves round away from zero, in float and in double; angles come into -180 to 180 with both
// ends kept; values no 32-bit number holds are held at its ends.
TEST(PsdWrite, RoundingAndAngleRanges)
{
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToInt(2.5), 3);
    EXPECT_EQ(RoundToInt(-2.5f), -3);
    EXPECT_EQ(RoundToInt(2.4999f), 2);
    EXPECT_EQ(RoundToInt(1e300), 2147483647);
    EXPECT_EQ(RoundToInt(-1e30f), qint32(-2147483647 - 1));
    EXPECT_EQ(RoundToInt(std::nan("")), 0);
    EXPECT_EQ(NormalizeAngle180(540), 180);
    EXPECT_EQ(NormalizeAngle180(-190), 170);
    EXPECT_EQ(NormalizeAngle180(180), 180);
    EXPECT_EQ(NormalizeAngle180(-180), -180);
    EXPECT_EQ(NormalizeAngle180(-540), -180);
}

// Resolution with two units takes the horizontal one (both values stay per inch, as stored);
// global light angles come into -180 to 180.
TEST(PsdWrite, ResolutionUnitsAndGlobalAnglesAsRead)
{
    const auto resources = [](quint16 hUnit, double v, quint16 vUnit, qint32 angle) {
        QByteArray b;
        const auto block = [&](quint16 id, const QByteArray& data) {
            b += "8BIM";
            AppendU16(b, id);
            AppendU16(b, 0);
            AppendU32(b, quint32(data.size()));
            b += data;
        };
        QByteArray res;
        AppendU32(res, quint32(qRound(300.0 * 65536)));
        AppendU16(res, hUnit);
        AppendU16(res, 1);
        AppendU32(res, quint32(qRound(v * 65536)));
        AppendU16(res, vUnit);
        AppendU16(res, 1);
        block(1005, res);
        QByteArray a;
        AppendU32(a, quint32(angle));
        block(1037, a);
        QByteArray file("8BPS\0\1\0\0\0\0\0\0", 12);
        AppendU16(file, 3);
        AppendU32(file, 1);
        AppendU32(file, 1);
        AppendU16(file, 8);
        AppendU16(file, 3);
        AppendU32(file, 0);
        AppendU32(file, quint32(b.size()));
        return file + b;
    };
    const struct
    {
        quint16 hUnit;
        double v;
        quint16 vUnit;
        qint32 angle;
        int unit;
        double y, globalAngle;
    } cases[] = {{1, 300.0, 1, 200, 2, 300.0, -160}, {2, 254.0, 1, -190, 3, 254.0, 170},
                 {2, 118.0, 2, 540, 3, 118.0, 180},  {1, 100.0, 2, 30, 2, 100.0, 30}};
    for (const auto& c : cases) {
        QByteArray bytes = resources(c.hUnit, c.v, c.vUnit, c.angle);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        PsdFileStruct psd(&buffer, 1);
        psd.ReadHeader();
        psd.ReadColorModeData();
        psd.ReadImageResources();
        EXPECT_EQ(psd.resolutionUnit, c.unit);
        EXPECT_NEAR(psd.xResolution, 300.0, 1e-9);
        EXPECT_NEAR(psd.yResolution, c.y, 1e-3);
        EXPECT_EQ(psd.globalAngle, c.globalAngle);
    }
}

// Content an SVG places beyond any pixel (a rectangle at x = -1e300, an image moved by -3e9)
// opens and saves as PSD and as SVG; psd-tools reads every layer record within int range.
TEST(PsdWrite, LayersPlacedBeyondAnyPixelSave)
{
    formattest::ensureApplication();
    QTemporaryDir dir;
    const QString source = dir.filePath("far.svg");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                "<rect width='100' height='100' fill='white'/>"
                "<rect x='-1e300' width='10' height='10' fill='red'/>"
                "<g transform='translate(-3e9 0)'><rect width='10' height='10' fill='blue'/></g></svg>");
    }
    FileFormatManager m;
    DocumentList list;
    ASSERT_TRUE(m.LoadDocument(source, list, nullptr)) << m.GetLastError().toStdString();
    const formattest::Loaded flat = formattest::loadThroughManager(source);
    ASSERT_TRUE(flat.ok) << flat.error.toStdString();
    for (const char* suffix : {"psd", "svg"}) {
        SCOPED_TRACE(suffix);
        const QString target = dir.filePath(QStringLiteral("saved.") + suffix);
        SaveOptionsPtr save = m.PrepareSaveDocument(target, list, flat.plane, QString());
        ASSERT_TRUE(save);
        ASSERT_TRUE(m.Save(save, nullptr)) << m.GetLastError().toStdString();
        const formattest::Loaded back = formattest::loadThroughManager(target);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_EQ(back.plane.size(), ISize(100, 100));
    }
    const char* script = R"(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
print('FILE ' + sys.argv[1])
for layer in psd.descendants():
    print(layer.name, layer.left, layer.top)
)";
    const QStringList lines = psdtest::oracleLines(script, {dir.filePath("saved.psd")}).value(dir.filePath("saved.psd"));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        ASSERT_GE(f.size(), 3) << line.toStdString();
        for (const QString& v : {f[f.size() - 2], f[f.size() - 1]})
            EXPECT_LE(std::abs(v.toLongLong()), 1LL << 28) << line.toStdString();
    }
}

}  // namespace

// The document saved as dir/name; empty when the save failed.
QString savedIn(const QTemporaryDir& dir, const Made& m, const char* name)
{
    const QString path = dir.filePath(QLatin1String(name));
    PixelPlane composite;
    FileFormatPSD format;
    return save(format, m, path, composite) ? path : QString();
}

// psd-tools' lines for a file: the body runs with `psd` open on it and sys and Tag imported.
QStringList psdToolsLines(const QString& path, const char* body)
{
    const QByteArray script = QByteArray("import sys\nfrom psd_tools import PSDImage\nfrom psd_tools.constants import Tag\n"
                                         "psd = PSDImage.open(sys.argv[1])\nprint('FILE ' + sys.argv[1])\n") + body;
    return psdtest::oracleLines(script.constData(), {path}).value(path);
}

// The thumbnail resource as psd-tools and Pillow read it: format 1, the size of the image fitted to
// 160, bytes a row rounded to four, 24 bits in one plane, a JPEG of quality 100 (every quantiser
// 1) with a JFIF header of 72 dots per inch and an Adobe marker, whose pixels are the merged
// image's.
TEST(PsdWrite, ThumbnailResourceIsAJpegOfTheMergedImage)
{
    const char* body = R"(
import io, struct
from PIL import Image, ImageChops, ImageStat
t = psd._record.image_resources.get_data(1036)
jpeg = t.data
compressed = struct.unpack('>I', t.tobytes()[20:24])[0]
print('header %d %d %d %d %d %d %d %d %d' % (t.fmt, t.width, t.height, t.row, t.total_size, compressed, t.bits, t.planes, len(jpeg)))
im = Image.open(io.BytesIO(jpeg))
print('jpeg %s %dx%d unit %s density %s adobe %s' % (im.mode, im.size[0], im.size[1], im.info.get('jfif_unit'),
      im.info.get('jfif_density'), 'adobe' in im.info))
print('quantisers %d' % max(max(q) for q in im.quantization.values()))
merged = psd.topil().convert('RGB').resize(im.size)
print('difference %d' % round(max(ImageStat.Stat(ImageChops.difference(im.convert('RGB'), merged)).mean)))
)";
    QTemporaryDir dir;
    const QString path = savedIn(dir, makeDocument(0x1Cu, ChannelU8), "thumb.psd");
    ASSERT_FALSE(path.isEmpty());
    const QStringList lines = psdToolsLines(path, body);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0].section(QLatin1Char(' '), 0, 4), QStringLiteral("header 1 40 30 120"));
    const QStringList h = lines[0].split(QLatin1Char(' '));
    EXPECT_EQ(h[5], QStringLiteral("3600"));
    EXPECT_EQ(h[6], h[9]);  // the compressed size is the JPEG's
    EXPECT_EQ(h[7] + h[8], QStringLiteral("241"));
    EXPECT_EQ(lines[1], QStringLiteral("jpeg RGB 40x30 unit 1 density (72, 72) adobe True"));
    EXPECT_EQ(lines[2], QStringLiteral("quantisers 1"));
    EXPECT_LE(lines[3].section(QLatin1Char(' '), 1).toInt(), 2) << lines[3].toStdString();

    // Our own reader takes it back as the thumbnail of its size.
    QFile file(path);
    QImage image;
    FileFormatPSD format;
    ASSERT_TRUE(format.LoadThumbnail(&file, &image, 40, nullptr));
    EXPECT_EQ(image.size(), QSize(40, 30));
}

// The thumbnail of a transparent document shows it on white, as Pillow flattens the merged image.
TEST(PsdWrite, ThumbnailOfATransparentDocumentIsOnWhite)
{
    const char* body = R"(
import io
from PIL import Image, ImageChops, ImageStat
im = Image.open(io.BytesIO(psd._record.image_resources.get_data(1036).data)).convert('RGB')
merged = psd.topil().convert('RGBA')
white = Image.new('RGBA', merged.size, (255, 255, 255, 255))
flat = Image.alpha_composite(white, merged).convert('RGB').resize(im.size)
print('difference %d' % round(max(ImageStat.Stat(ImageChops.difference(im, flat)).mean)))
)";
    QTemporaryDir dir;
    PixelPlane::ptr_t plane;
    const QString path = savedIn(dir, oneLayer(ISize(40, 30), ISize(40, 30), plane), "clear.psd");
    ASSERT_FALSE(path.isEmpty());
    const QStringList lines = psdToolsLines(path, body);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_LE(lines[0].section(QLatin1Char(' '), 1).toInt(), 2) << lines[0].toStdString();
}

// A smart-object layer has no record: the file keeps every other layer in its place.
TEST(PsdWrite, SmartObjectLayersWriteNoRecord)
{
    QTemporaryDir dir;
    Made m = makeDocument(0x1Cu, ChannelU8);
    auto* smart = new SmartObjectLayer();
    Layer::ptr_t layer(smart);
    smart->SetName(QStringLiteral("Smart"));
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(6, 6)));
    plane->channelForOverwrite(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, 6, 6));
    smart->SetPlane(plane);
    smart->SetChannels(0x201Cu);
    m.doc->AddLayer(layer, m.ids[1], 0, 1);
    const QString path = savedIn(dir, m, "smart.psd");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(psdToolsLines(path, "print(' '.join(l.name for l in psd.descendants()))\n"), QStringList{QString::fromUtf8("Background Folder Multiply Hidden Masked Top \xC3\xA9t\xC3\xA9")});
}

// A layer that leaves a colour channel out of blending keeps it so through the file: psd-tools
// reads the channel's index in "brst", and our reload clears the channel in the layer's set.
TEST(PsdWrite, ChannelsLeftOutOfBlendingComeBack)
{
    QTemporaryDir dir;
    Made m = makeDocument(0x1Cu, ChannelU8);
    const uint32_t multiply = m.ids[2];
    Layer::ptr_t::Detach(m.doc->FindLayer(multiply))->SetChannels(0x2000u | 0x4u | 0x10u);  // no green
    const QString path = savedIn(dir, m, "brst.psd");
    ASSERT_FALSE(path.isEmpty());
    const char* body = R"(
for l in psd.descendants():
    b = l._record.tagged_blocks.get_data(Tag.CHANNEL_BLENDING_RESTRICTIONS_SETTING)
    if b is not None:
        print('%s|%s' % (l.name, ' '.join(str(v) for v in b)))
)";
    EXPECT_EQ(psdToolsLines(path, body), QStringList{"Multiply|1"});
    QFile file(path);
    DocumentList list;
    FileFormatPSD format;
    ASSERT_TRUE(format.LoadData(&file, list, nullptr)) << format.GetLastError().toStdString();
    bool found = false;
    for (const Layer::ptr_t& group : list.entries.front().document->GetRoot().children())
        if (group->GetLayerType() == Layer::TypeGroup)
            for (const Layer::ptr_t& child : static_cast<const LayerGroup&>(*group).children())
                if (child->GetName() == QLatin1String("Multiply")) {
                    found = true;
                    EXPECT_EQ(child->GetChannels() & 0x1Cu, 0x14u);
                }
    EXPECT_TRUE(found);
}

// Fill opacity as psd-tools reads the "iOpa" byte: truncated, none at all above 0.99; a byte read
// from a file (k / 255) is written back as k.
TEST(PsdWrite, FillOpacityByteIsTruncated)
{
    QTemporaryDir dir;
    Made m = makeDocument(0x1Cu, ChannelU8);
    const std::pair<float, const char*> cases[] = {
        {0.5f, "127"}, {0.995f, "None"}, {0.3f, "76"}, {0.0f, "0"}, {153 / 255.0f, "153"}, {1 / 255.0f, "1"}};
    for (const auto& [fill, expected] : cases) {
        SCOPED_TRACE(fill);
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetFillOpacity(fill);
        Layer::ptr_t::Detach(m.doc->FindLayer(m.ids.back()))->SetCombiner(combiner);
        const QString path = savedIn(dir, m, "fill.psd");
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(psdToolsLines(path, "print(list(psd)[-1]._record.tagged_blocks.get_data(Tag.BLEND_FILL_OPACITY))\n"),
                  QStringList{QLatin1String(expected)});
    }
}

namespace {

// A channel's samples as fractions of the top value.
std::vector<double> fractionsOf(const DataChannel& ch)
{
    const int k = bytesOf(ch.type()), n = ch.width() * ch.height();
    std::vector<quint8> raw(size_t(n) * size_t(k));
    getData(ch, ch.rect(), raw.data(), unsigned(ch.width() * k));
    std::vector<double> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (k == 1)
            out[size_t(i)] = raw[size_t(i)] / 255.0;
        else if (k == 2)
            out[size_t(i)] = reinterpret_cast<const quint16*>(raw.data())[i] / 65535.0;
        else
            out[size_t(i)] = reinterpret_cast<const float*>(raw.data())[i];
    }
    return out;
}

// The flat image of a file as our reader opens it.
bool loadFlat(const QString& path, PixelPlane& plane)
{
    QFile file(path);
    FileFormatPSD reader;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    return reader.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr);
}

}  // namespace

// A transparent document's merged image opens in ImageMagick with its true colours: we store
// them over white, as Photoshop does, and ImageMagick takes the white out (of RGB; grey and CMYK
// it shows as stored, which shows the white). Our own flat open
// gives them back within the rounding of the stored sample: half a step over the transparency.
TEST(PsdWrite, TransparentMergedImageOpensElsewhereWithItsColours)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick is a test oracle: run scripts/install-deps";
    struct Case
    {
        const char* name;
        unsigned colors;
        int type;
    };
    const Case cases[] = {
        {"rgb8", 0x1Cu, ChannelU8},   {"rgb16", 0x1Cu, ChannelU16}, {"rgb32", 0x1Cu, ChannelF32},
        {"grey8", 0x2u, ChannelU8},   {"grey16", 0x2u, ChannelU16}, {"cmyk8", 0x1E0u, ChannelU8},
        {"cmyk16", 0x1E0u, ChannelU16},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Made m;
        m.doc->SetChannelSet(c.colors | 0x2000u);
        m.doc->SetSampleType(c.type);
        m.doc->SetSize(40, 30);
        m.doc->SetColorInfo(GetDefaultProfile(ColorModelOfChannels(c.colors)));
        PixelPlane::ptr_t plane(new PixelPlane(c.colors | 0x2000u, ChannelType(c.type), ISize(40, 30)));
        int k = 0;
        for (ChannelId id = 1; id <= 12; ++id)
            if (c.colors & (1u << id))
                fillPattern(*plane->channelForOverwrite(id), k++, 3);
        fillAlpha(*plane->channelForOverwrite(ChannelIds::Alpha), false);
        plane->setProfile(m.doc->GetColorInfo());
        auto* raster = new RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetPlane(plane);
        raster->SetChannels(c.colors | 0x2000u);
        m.ids.push_back(m.doc->AddLayer(layer, 0, 0, 1));
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".psd");
        FileFormatPSD format;
        PixelPlane composite;
        ASSERT_TRUE(save(format, m, path, composite)) << format.GetLastError().toStdString();

        const bool cmyk = c.colors == 0x1E0u;
        const int stride = cmyk ? 10 : 8;
        const formattest::ToolRun r = formattest::runTool(
            QStringLiteral("convert"), {path + "[0]", "-depth", "16", "-endian", "MSB", cmyk ? "cmyka:-" : "rgba:-"});
        ASSERT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
        ASSERT_EQ(r.out.size(), 40 * 30 * stride);
        PixelPlane again;
        ASSERT_TRUE(loadFlat(path, again));

        // Floats are stored exactly; ImageMagick reads them at 16 bits.
        const double top = c.type == ChannelU8 ? 255.0 : 65535.0;
        const std::vector<double> alpha = fractionsOf(*composite.channel(ChannelIds::Alpha));
        EXPECT_EQ(fractionsOf(*again.channel(ChannelIds::Alpha)), alpha);
        int checked = 0;
        for (ChannelId id = 1; id <= 12; ++id) {
            if (!(c.colors & (1u << id)))
                continue;
            const int at = c.colors == 0x2u ? 0 : cmyk ? id - ChannelIds::Cyan : id - ChannelIds::Red;
            const std::vector<double> want = fractionsOf(*composite.channel(id));
            const std::vector<double> ours = fractionsOf(*again.channel(id));
            for (size_t i = 0; i < want.size(); ++i) {
                const double tolerance = 0.5 / (top * alpha[i]) + 1.0 / top + 1e-9;
                const double magick =
                    qFromBigEndian<quint16>(r.out.constData() + i * size_t(stride) + size_t(at) * 2) / 65535.0;
                if (c.colors == 0x2u) {
                    // ImageMagick shows grey as stored: over white, c · a + 1 − a.
                    ASSERT_NEAR(magick, want[i] * alpha[i] + 1.0 - alpha[i], 0.5 / top + 1.0 / 65535.0)
                        << "pixel " << i;
                } else if (cmyk) {
                    // and CMYK inks as stored: over white, which is no ink, ink · a.
                    ASSERT_NEAR(magick, want[i] * alpha[i], 0.5 / top + 1.0 / 65535.0) << "pixel " << i << " channel " << id;
                } else {
                    ASSERT_NEAR(magick, want[i], tolerance + 1.0 / 65535.0) << "pixel " << i << " channel " << id;
                }
                ASSERT_NEAR(ours[i], want[i], tolerance) << "pixel " << i << " channel " << id;
                ++checked;
            }
        }
        EXPECT_GT(checked, 1000);
    }
}

// The byte-counted name holds at most 255 bytes: a long name is cut between characters, so that
// readers of those bytes (ImageMagick, psd-tools' record) get text of the local encoding and no
// broken sequence at its end. psd-tools reads the bytes back as they stand.
TEST(PsdWrite, LongLayerNamesAreCutBetweenCharacters)
{
    if (QTextCodec::codecForLocale()->mibEnum() != 106)
        GTEST_SKIP() << "the local 8-bit encoding is not UTF-8";
    const char* body = R"(
for rec in psd._record.layer_and_mask_information.layer_info.layer_records:
    b = rec.name.encode('macroman')
    try:
        print('%d %s' % (len(b), b.decode('utf-8')))
    except UnicodeDecodeError:
        print('%d broken' % len(b))
)";
    const QString e(QChar(0xE9)), smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct
    {
        const char* file;
        QString name;
        QString stored;
    } cases[] = {{"two-byte.psd", e.repeated(200), e.repeated(127)},
                 {"fits.psd", QStringLiteral("a") + e.repeated(200), QStringLiteral("a") + e.repeated(127)},
                 {"surrogates.psd", smile.repeated(70), smile.repeated(63)},
                 {"short.psd", QStringLiteral("Layer ") + e, QStringLiteral("Layer ") + e}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        PixelPlane::ptr_t plane;
        Made m = oneLayer(ISize(8, 6), ISize(8, 6), plane);
        m.doc->FindLayer(m.ids[0])->SetName(c.name);
        const QString path = savedIn(dir, m, c.file);
        ASSERT_FALSE(path.isEmpty());
        const QString expected = QStringLiteral("%1 %2").arg(c.stored.toUtf8().size()).arg(c.stored);
        EXPECT_EQ(psdToolsLines(path, body), QStringList{expected});
    }
}

namespace {

// sRGB of a CIE Lab colour taken relative to D65 (as ImageMagick converts it), unclipped.
std::array<double, 3> srgbOfLab(double L, double a, double b)
{
    const auto finv = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    const double fy = (L + 16) / 116;
    const double X = 0.95047 * finv(fy + a / 500), Y = finv(fy), Z = 1.08883 * finv(fy - b / 200);
    const double lin[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                           0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
    std::array<double, 3> out{};
    for (int k = 0; k < 3; ++k)
        out[size_t(k)] = lin[k] <= 0.0031308 ? 12.92 * lin[k] : 1.055 * std::pow(lin[k], 1 / 2.4) - 0.055;
    return out;
}

}  // namespace

// A transparent Lab document: no reader takes Lab's white (L 100, a and b 0) out of a merged image,
// so its colours are stored as they are and its transparency is not marked as matted (no
// identifier 0); ImageMagick, psd-tools and our flat open all give the true colours. The document
// is a gradient in L across and in a and b down, at half cover above and a ramp of cover below.
TEST(PsdWrite, TransparentLabMergedImageKeepsItsColoursForEveryReader)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick is a test oracle: run scripts/install-deps";
    const int W = 40, H = 30;
    QTemporaryDir dir;
    for (const int type : {int(ChannelU8), int(ChannelU16)}) {
        SCOPED_TRACE(type);
        const double top = type == ChannelU8 ? 255.0 : 65535.0, step = type == ChannelU8 ? 1.0 : 257.0;
        // the samples of L, a, b and the transparency at each pixel
        std::vector<quint16> samples[4];
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double L = 35 + 40.0 * x / (W - 1), a = -25 + 50.0 * y / (H - 1), b = 20 - 40.0 * x / (W - 1);
                samples[0].push_back(quint16(std::lround(L * top / 100)));
                samples[1].push_back(quint16(std::lround((a + 128) * step)));
                samples[2].push_back(quint16(std::lround((b + 128) * step)));
                samples[3].push_back(quint16(std::lround((y < H / 2 ? 0.5 : double(x) / (W - 1)) * top)));
            }
        Made m;
        m.doc->SetChannelSet(0xE00u | 0x2000u);
        m.doc->SetSampleType(type);
        m.doc->SetSize(W, H);
        m.doc->SetColorInfo(GetDefaultProfile(4));
        PixelPlane::ptr_t plane(new PixelPlane(0xE00u | 0x2000u, ChannelType(type), ISize(W, H)));
        const ChannelId ids[4] = {ChannelIds::L, ChannelIds::A, ChannelIds::B, ChannelIds::Alpha};
        for (int k = 0; k < 4; ++k) {
            std::vector<quint8> bytes(samples[k].size());
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = quint8(samples[k][i]);
            DataChannel& ch = *plane->channelForOverwrite(ids[k]);
            if (type == ChannelU8)
                setData(ch, ch.rect(), bytes.data(), unsigned(W));
            else
                setData(ch, ch.rect(), samples[k].data(), unsigned(W * 2));
        }
        plane->setProfile(m.doc->GetColorInfo());
        auto* raster = new RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetPlane(plane);
        raster->SetChannels(0xE00u | 0x2000u);
        m.ids.push_back(m.doc->AddLayer(layer, 0, 0, 1));
        const QString path = dir.filePath(QStringLiteral("lab%1.psd").arg(type));
        FileFormatPSD format;
        PixelPlane composite;
        ASSERT_TRUE(save(format, m, path, composite)) << format.GetLastError().toStdString();

        // psd-tools: the identifiers, the channel it takes as the transparency and its samples
        const QStringList lines = psdToolsLines(path, R"(
from psd_tools.api.numpy_io import get_transparency_index
print('ids %s' % psd.image_resources.get_data(1053))
print('transparency %d' % (get_transparency_index(psd) % psd.channels))
d = psd.numpy()
print(' '.join('%.0f' % v for v in (d * (255 if psd.depth == 8 else 65535)).transpose(2, 0, 1).reshape(-1)))
)");
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], "ids None");
        EXPECT_EQ(lines[1], "transparency 3");
        const QStringList theirs = lines[2].split(' ');
        ASSERT_EQ(theirs.size(), 4 * W * H);

        const formattest::ToolRun r =
            formattest::runTool(QStringLiteral("convert"), {path + "[0]", "-depth", "16", "-endian", "MSB", "rgba:-"});
        ASSERT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
        ASSERT_EQ(r.out.size(), W * H * 8);

        PixelPlane again;
        ASSERT_TRUE(loadFlat(path, again));
        std::vector<double> ours[4];
        for (int k = 0; k < 4; ++k)
            ours[k] = fractionsOf(*again.channel(ids[k]));

        double worst = 0;
        for (int i = 0; i < W * H; ++i) {
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(theirs[k * W * H + i].toInt(), samples[k][size_t(i)]) << "pixel " << i << " channel " << k;
                ASSERT_EQ(ours[k][size_t(i)] * top, samples[k][size_t(i)]) << "pixel " << i << " channel " << k;
            }
            const auto magick = [&](int k) { return qFromBigEndian<quint16>(r.out.constData() + i * 8 + k * 2) / 65535.0; };
            ASSERT_EQ(magick(3), samples[3][size_t(i)] / top) << "pixel " << i;
            // ImageMagick reads a and b half a unit up (its zero is 127.5 of 255).
            const std::array<double, 3> want = srgbOfLab(samples[0][size_t(i)] * 100 / top,
                                                         samples[1][size_t(i)] / step - 127.5,
                                                         samples[2][size_t(i)] / step - 127.5);
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(magick(k) - want[size_t(k)]));
        }
        EXPECT_LT(worst, 0.5 / 255) << "ImageMagick's sRGB";
    }
}
