// The layer effects in PSD files: the "lfx2" descriptor of a colour overlay byte for byte as the
// format's worked example has it; which entries a list of effects gives (several of a kind as a
// list, last first, one bevel-and-emboss entry) and the values of each, as psd-tools reads them
// from a saved file; every kind, and values at their ends, read back equal by our own reader; the
// merged image of effects drawn by the scene graph, as ImageMagick decodes it, against the shapes.

#include "effect_render_support.h"
#include "psd_save_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectRegistry.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdEffectsWriter.h"
#include "storage/ChannelId.h"

#include <QColor>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Spaces and slashes only mark the fields for the reader and are dropped before decoding, so "6E
// 75 / 6C" gives the three bytes 6E, 75 and 6C.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('/', ""));
}

// Takes ownership of the raw effects: each is wrapped in a ptr_t that the layer holds. A caller
// must not delete them, put them in a second layer, or read them once the layer is gone; a test
// that needs the values later clones them first.
Layer::ptr_t layerWith(const std::vector<LayerEffect*>& effects)
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(16, 16)));
    for (ChannelId id : {ChannelId(2), ChannelId(3), ChannelId(4), ChannelIds::Alpha}) {
        const quint8 v = id == ChannelIds::Alpha ? 255 : 90;
        // The fill value is passed by address and read as one sample, so v has to have the plane's
        // type, a quint8 for ChannelU8. Right and bottom are exclusive: (4, 4)-(12, 12) is an
        // opaque grey square of 8 x 8 pixels in the middle of the 16 x 16 plane.
        plane->channelForOverwrite(id)->fillRect(IRect(4, 4, 12, 12), &v);
    }
    // The ptr_t on the next line takes ownership; raster stays only as a typed pointer for the
    // calls that a Layer::ptr_t is not used for.
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetPlane(plane);
    raster->SetName(QStringLiteral("FX"));
    raster->SetChannels(0x201Cu);
    for (LayerEffect* e : effects)
        raster->InsertEffect(LayerEffect::ptr_t(e), -1);
    return layer;
}

TEST(EffectsInPsdFiles, ColorOverlayGivesTheWorkedExampleBytes)
{
    // This test builds the descriptor directly and does not go through savePsd, which makes this
    // call for the tests that write a file, so it has to be made here.
    RegisterEffectPayloads();
    auto* overlay = new ColorOverlay();
    // A fresh combiner is set explicitly so that the mode and opacity in the bytes do not depend
    // on what ColorOverlay starts with.
    overlay->params.combiner = LayerCombiner::ptr_t(new LayerCombiner());
    overlay->params.colour = ColorExchange(QColor(255, 0, 0));
    Layer::ptr_t layer = layerWith({overlay});
    QByteArray bytes;
    BuildLayerEffectsDescriptor(bytes, *layer);
    const QByteArray expected = hex(
        "00 00 00 01 00 00 00 00 00 00 6E 75 6C 6C 00 00 00 04"
        "00 00 00 0E 6D 61 73 74 65 72 46 58 53 77 69 74 63 68 / 62 6F 6F 6C / 01"
        "00 00 00 0E 6E 75 6D 4D 6F 64 69 66 79 69 6E 67 46 58 / 6C 6F 6E 67 / 00 00 00 01"
        "00 00 00 00 53 63 6C 20 / 55 6E 74 46 / 23 50 72 63 / 40 59 00 00 00 00 00 00"
        "00 00 00 00 53 6F 46 69 / 4F 62 6A 63"
        "00 00 00 01 00 00 / 00 00 00 00 53 6F 46 69 / 00 00 00 06"
        "00 00 00 00 65 6E 61 62 / 62 6F 6F 6C / 01"
        "00 00 00 07 70 72 65 73 65 6E 74 / 62 6F 6F 6C / 01"
        "00 00 00 0C 73 68 6F 77 49 6E 44 69 61 6C 6F 67 / 62 6F 6F 6C / 01"
        "00 00 00 00 4D 64 20 20 / 65 6E 75 6D / 00 00 00 00 42 6C 6E 4D / 00 00 00 00 4E 72 6D 6C"
        "00 00 00 00 43 6C 72 20 / 4F 62 6A 63 / 00 00 00 01 00 00 / 00 00 00 00 52 47 42 43 / 00 00 00 03"
        "00 00 00 00 52 64 20 20 / 64 6F 75 62 / 40 6F E0 00 00 00 00 00"
        "00 00 00 00 47 72 6E 20 / 64 6F 75 62 / 00 00 00 00 00 00 00 00"
        "00 00 00 00 42 6C 20 20 / 64 6F 75 62 / 00 00 00 00 00 00 00 00"
        "00 00 00 00 4F 70 63 74 / 55 6E 74 46 / 23 50 72 63 / 40 59 00 00 00 00 00 00");
    // Checks the literal itself: a byte lost or doubled while editing the table shows up here,
    // apart from any difference in what the writer gives.
    EXPECT_EQ(expected.size(), 313);
    // Compared as spaced hex text so that a failure prints two readable dumps and not raw binary.
    EXPECT_EQ(bytes.toHex(' ').toStdString(), expected.toHex(' ').toStdString());

    // bytes still holds the overlay's 313 bytes at this point, so the check also shows that
    // building for a layer without effects empties the array and does not merely leave it alone.
    Layer::ptr_t plain = layerWith({});
    BuildLayerEffectsDescriptor(bytes, *plain);
    EXPECT_TRUE(bytes.isEmpty());
}

// The root's entries and each entry's values as psd-tools parses the saved "lfx2" block.
const char* const kOracle = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
def val(v):
    if hasattr(v, 'value') and not isinstance(v, (bytes, str)):
        v = v.value
    if isinstance(v, bytes):
        return v.decode('latin-1').strip()
    if isinstance(v, float):
        return '%g' % v
    return str(v)
def obj(d):
    out = []
    for k, v in d.items():
        key = val(k)
        if key in ('Clr ', 'Clr'):
            out.append('Clr=' + ','.join('%g' % float(x) for x in v.values()))
        elif key in ('TrnS', 'MpgS'):
            out.append(key + '=' + str(len(v['Crv '])))
        elif hasattr(v, 'items') and not hasattr(v, 'enum'):
            out.append(key + '=obj')
        else:
            out.append(key + '=' + val(getattr(v, 'enum', v)))
    return ' '.join(out)
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    d = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)
    print('ROOT ' + ' '.join(val(k) for k in d.keys()) + ' n=' + str(d[b'numModifyingFX']))
    for k, v in d.items():
        if hasattr(v, "append") and not hasattr(v, "items"):
            for e in v:
                print(val(k) + ' [' + val(e.classID) + '] ' + obj(e))
        elif hasattr(v, 'classID') and val(k) != 'Scl':
            print(val(k) + ' ' + obj(v))
)";

// The document saved as an 8-bit RGB PSD file with layers, the composite as its merged image.
void writePsd(const DocumentData::ptr_t& doc, PixelPlane& composite, const QString& path)
{
    QFile file(path);
    // The helpers use EXPECT and carry on after a failure, which is why the tests check that a
    // result is filled before they index into it.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(FilterTest::saveLayeredPsd(doc, composite, file, "PsdFxTest"));
}

// A 16 x 16 document with one layer holding the effects, saved as PSD to path.
void savePsd(const std::vector<LayerEffect*>& effects, const QString& path)
{
    // Ownership of the effects passes through layerWith to a layer in a document local to this
    // function. When it returns, the caller's raw pointers must be taken as dangling.
    RegisterEffectPayloads();
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(0x201Cu);
    doc->SetSampleType(ChannelU8);
    doc->SetSize(16, 16);
    Layer::ptr_t layer = layerWith(effects);
    doc->AddLayer(layer, 0, 0, 1);
    PixelPlane composite;
    // The file needs a merged image beside its layers, so the document is composited first and the
    // result handed to the writer.
    EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(*doc, composite, nullptr));
    writePsd(doc, composite, path);
}

QStringList savedEntries(const std::vector<LayerEffect*>& effects)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fx.psd");
    savePsd(effects, path);
    QProcess p;
    // With -c, Python puts the arguments after the script text into sys.argv from index 1, which
    // is where the script looks for the path.
    p.start("/usr/bin/python3", {"-c", kOracle, path});
    p.waitForFinished(60000);
    // The interpreter's error output becomes the failure message, so a missing module or a parse
    // error shows its traceback.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Skipping empty parts drops the piece after the last newline, so the size of the list is the
    // number of lines printed.
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(EffectsInPsdFiles, EntriesFollowTheFirstOfEachKindAndListSeveralLastFirst)
{
    auto shadow = [](int distance) {
        auto* s = new DropShadow();
        s->params.distance = distance;
        return s;
    };
    // The two chokes, 11 and 22, serve as labels: they tell which inner shadow stands on which
    // line of the output.
    auto* inner1 = new InnerShadow();
    inner1->params.choke = 11;
    auto* inner2 = new InnerShadow();
    inner2->params.choke = 22;
    // The drop shadow sits between the two inner shadows, so the output can show both rules at
    // once: a kind takes the place of its first effect, and effects of one kind are gathered into
    // one entry.
    const QStringList lines = savedEntries({inner1, shadow(7), inner2});
    ASSERT_FALSE(lines.isEmpty());
    // Three effects give two entries, yet n is 3: the count is of effects, not of keys. The inner
    // shadows' entry precedes DrSh because inner1 comes first in the list.
    EXPECT_EQ(lines.front().toStdString(), "ROOT masterFXSwitch numModifyingFX Scl innerShadowMulti DrSh n=3");
    // One root line, two elements of the inner shadow list and one drop shadow. It is an ASSERT
    // because the checks below index up to lines[3].
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("innerShadowMulti [IrSh]") && lines[1].contains("Ckmt=22")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("Ckmt=11")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("DrSh ") && lines[3].contains("Dstn=7")) << lines[3].toStdString();

    // Bevel, emboss and scarf: one entry, the bevel's, counted for every one built.
    const QStringList emboss = savedEntries({new Emboss(), new Bevel(), new OuterGlow(), new OuterGlow()});
    ASSERT_FALSE(emboss.isEmpty());
    // Of the four effects, the emboss and the bevel share ebbl and count as two, while the two
    // outer glows give a single plain OrGl entry that counts as one, hence n=3.
    EXPECT_EQ(emboss.front().toStdString(), "ROOT masterFXSwitch numModifyingFX Scl ebbl OrGl n=3");
    // The Emboss is first in the list, but the style in the shared entry is that of the Bevel.
    EXPECT_TRUE(emboss.join('\n').contains("bvlS=InrB")) << emboss.join('\n').toStdString();
}

TEST(EffectsInPsdFiles, ValuesOfEachEffect)
{
    auto* shadow = new DropShadow();
    shadow->params.angle = -30;
    shadow->params.size = 12;
    shadow->params.spread = 4;
    shadow->params.colour = ColorExchange(QColor(0, 0, 255));
    shadow->params.contour.loadPreset(5);
    // Switching an effect off does not leave it out of the file: its entry is still written with
    // its values, and enab=False carries the state.
    shadow->SetDisabled(true);
    auto* stroke = new ColorStroke();
    stroke->params.size = 9;
    stroke->params.position = 2;
    auto* satin = new Satin();
    satin->params.invert = true;
    const QString all = savedEntries({shadow, stroke, satin}).join('\n');
    // The parts are looked for in the joined text of all three entries, so a new part needs a key
    // or value that no other effect here also gives.
    for (const char* part : {"enab=False", "lagl=-30", "blur=12", "Ckmt=4", "Clr=0,0,255", "TrnS=", "Styl=OutF",
                             "PntT=SClr", "Sz=9", "Invr=True", "layerConceals=True", "Md=Nrml"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(part))) << part << "\n" << all.toStdString();
}

// Corner points survive a save and our own reading: the flags are written when an inner point
// is a corner, and a contour whose only corner flags are on its ends reads back smooth.
TEST(EffectsInPsdFiles, ContourCornersRoundTrip)
{
    // Points run from 0 to 1 on both axes. Only the middle one is an inner point, the kind whose
    // corner flag decides whether flags are written.
    const std::vector<EffectContour::Point> three{{0.0f, 0.2f}, {0.4f, 0.9f}, {1.0f, 0.0f}};
    EffectContour sawtooth;
    sawtooth.loadPreset(11);
    // In smooth and read, 1 is a smooth point and 0 a corner. smooth is what goes into the effect
    // and read what must come back; they differ where the ends are flagged, since {0, 1, 0}
    // returns as {1, 1, 1}, and an inner corner as in {1, 0, 1} is kept.
    const struct
    {
        const char* name;
        std::vector<EffectContour::Point> points;
        std::vector<unsigned char> smooth, read;
    } cases[] = {
        {"inner corner", three, {1, 0, 1}, {1, 0, 1}},
        {"corner flags on the ends only", three, {0, 1, 0}, {1, 1, 1}},
        {"all smooth", three, {1, 1, 1}, {1, 1, 1}},
        {"Sawtooth 1", sawtooth.points, sawtooth.smooth, {1, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* shadow = new DropShadow();
        shadow->params.contour.name = QStringLiteral("Custom");
        // points and smooth are parallel arrays, one flag per point, so a new case must give both
        // the same length.
        shadow->params.contour.points = c.points;
        shadow->params.contour.smooth = c.smooth;
        QTemporaryDir dir;
        const QString path = dir.filePath("corners.psd");
        // The shadow belongs to the saved document from here on, so the checks below compare with
        // the case's own data and not with shadow.
        savePsd({shadow}, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FileFormatPSD format;
        DocumentList list;
        ASSERT_TRUE(format.LoadData(&file, list, nullptr)) << format.GetLastError().toStdString();
        // Borrowed from the loaded document, so it is valid only as long as list lives; both stay
        // in scope to the end of the loop body.
        const DropShadow* read = nullptr;
        for (const Layer::ptr_t& layer : list.entries.front().document->GetRoot().children())
            for (const LayerEffect::ptr_t& e : layer->GetEffects())
                if (auto* d = dynamic_cast<const DropShadow*>(e.get()))
                    read = d;
        ASSERT_NE(read, nullptr);
        const EffectContour& got = read->params.contour;
        // Compared with c.read and not c.smooth, because the end flags are not expected to
        // survive.
        EXPECT_EQ(got.smooth, c.read);
        ASSERT_EQ(got.points.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            // A coordinate may come back up to half a step of 1/255 off. 0.2 and 0.4 fall on whole
            // steps, 51 and 102, but 0.9 lies at 229.5, between two of them.
            EXPECT_NEAR(got.points[i].x, c.points[i].x, 0.5 / 255) << i;
            EXPECT_NEAR(got.points[i].y, c.points[i].y, 0.5 / 255) << i;
        }
    }
}

}  // namespace

namespace {

// The effects of the first layer of a PSD file read back by our reader.
std::vector<LayerEffect::ptr_t> readBack(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    FileFormatPSD format;
    DocumentList list;
    EXPECT_TRUE(format.LoadData(&file, list, nullptr)) << format.GetLastError().toStdString();
    std::vector<LayerEffect::ptr_t> out;
    // After a failed load the list can be empty, and front() on it would be undefined. The empty
    // result then fails the caller's size check instead.
    if (list.entries.empty())
        return out;
    for (const Layer::ptr_t& layer : list.entries.front().document->GetRoot().children())
        for (const LayerEffect::ptr_t& e : layer->GetEffects())
            out.push_back(e);
    return out;
}

} // namespace

// Every kind with values off its defaults (a shadow the layer does not knock out among them) reads
// back equal from the file.
TEST(EffectsInPsdFiles, EveryKindComesBackEqualFromOurOwnReader)
{
    auto* shadow = new DropShadow();
    shadow->params.distance = 31;
    shadow->params.angle = -40;
    shadow->params.spread = 12;
    shadow->params.size = 17;
    shadow->params.layerKnocks = false;
    shadow->params.colour = ColorExchange(QColor(200, 10, 30));
    shadow->params.contour.loadPreset(5);
    auto* glow = new OuterGlow();
    glow->params.range = 64;
    glow->params.spread = 12;
    glow->params.size = 21;
    glow->params.colour = ColorExchange(QColor(0, 250, 20));
    auto* overlay = new ColorOverlay();
    overlay->params.colour = ColorExchange(QColor(10, 20, 30));
    auto* inner = new InnerShadow();
    inner->params.choke = 33;
    inner->params.distance = 7;
    inner->params.angle = 60;
    inner->params.size = 13;
    inner->params.contour.loadPreset(11);
    auto* satin = new Satin();
    satin->params.invert = true;
    satin->params.size = 14;
    satin->params.distance = 9;
    satin->params.angle = 20;
    auto* innerGlow = new InnerGlow();
    innerGlow->params.choke = 20;
    innerGlow->params.size = 17;
    innerGlow->params.range = 30;
    auto* stroke = new ColorStroke();
    stroke->params.size = 9;
    stroke->params.position = 2;
    stroke->params.colour = ColorExchange(QColor(1, 2, 250));
    auto* bevel = new Bevel();
    bevel->params.depth = 80;
    bevel->params.isUp = false;
    bevel->params.size = 12;
    bevel->params.smooth = 4;
    bevel->params.angle = 70;
    bevel->params.altitude = 40;
    const std::vector<LayerEffect*> effects{shadow, glow, overlay, inner, satin, innerGlow, stroke, bevel};
    // Clones taken before saving, because savePsd takes over the originals and they are gone when
    // it returns.
    std::vector<LayerEffect::ptr_t> kept;
    for (LayerEffect* e : effects)
        kept.push_back(LayerEffect::ptr_t(e->Clone()));
    QTemporaryDir dir;
    const QString path = dir.filePath("every.psd");
    savePsd(effects, path);
    const std::vector<LayerEffect::ptr_t> read = readBack(path);
    // Together with the search by type below, equal sizes mean that each of the eight kinds came
    // back exactly once, with nothing extra.
    ASSERT_EQ(read.size(), kept.size());
    // Effects are paired by type and not by position, so the test makes no demand on the order in
    // which the reader returns them. This works because each kind occurs once.
    for (const LayerEffect::ptr_t& want : kept) {
        SCOPED_TRACE(want->GetEffectType());
        const LayerEffect* got = nullptr;
        for (const LayerEffect::ptr_t& r : read)
            if (r->GetEffectType() == want->GetEffectType())
                got = r.get();
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(want->IsEqual(*got));
    }
}

// Values at the ends of what a PSD file holds come back equal from our own reader: every blend
// mode at opacity 0, 0.37 and 1 (the bevel's two), sizes and distances from 0 to 250 (the
// satin's up to 300), spread and choke 100, angles on either side of the half turn.
TEST(EffectsInPsdFiles, ValuesAtTheirEndsComeBackEqual)
{
    std::vector<EffectTest::EffectCase> cases = EffectTest::everyBlendModeCase({0.0f, 0.37f, 1.0f});
    // 250 is the last value for the shadows and the glow; 300 goes to the satin alone, whose case
    // stands outside the condition.
    for (int v : {0, 1, 100, 200, 250, 300}) {
        const std::string at = std::to_string(v);
        if (v <= 250) {
            // The lambdas capture by copy because they run in a later loop, when v no longer
            // exists.
            cases.push_back({"drop shadow " + at, [=] {
                                 auto* e = new DropShadow();
                                 e->params.size = v;
                                 e->params.distance = v;
                                 // Spread is a percentage-like range ending at 100 while size and
                                 // distance go on: v = 250 gives size 250, distance 250 and spread
                                 // 100.
                                 e->params.spread = std::min(v, 100);
                                 return e;
                             }});
            cases.push_back({"inner shadow " + at, [=] {
                                 auto* e = new InnerShadow();
                                 e->params.size = v;
                                 e->params.distance = v;
                                 e->params.choke = std::min(v, 100);
                                 return e;
                             }});
            cases.push_back({"outer glow " + at, [=] {
                                 auto* e = new OuterGlow();
                                 e->params.size = v;
                                 e->params.spread = std::min(v, 100);
                                 // Range is kept from 1 to 100, so v = 0 gives 1 and v = 200 gives
                                 // 100.
                                 e->params.range = std::max(1, std::min(v, 100));
                                 return e;
                             }});
        }
        cases.push_back({"satin " + at, [=] {
                             auto* e = new Satin();
                             e->params.size = v;
                             e->params.distance = v;
                             return e;
                         }});
    }
    for (int angle : {-179, -90, 0, 90, 179, 180}) {
        const std::string at = std::to_string(angle);
        cases.push_back({"drop shadow angle " + at, [=] {
                             auto* e = new DropShadow();
                             e->params.angle = angle;
                             e->params.contour.noise = 100;
                             // The preset is loaded after the noise is set. What the contour holds
                             // after both steps is what the clone keeps and what has to come back.
                             e->params.contour.loadPreset(3);
                             return e;
                         }});
        cases.push_back({"satin angle " + at, [=] {
                             auto* e = new Satin();
                             e->params.angle = angle;
                             e->params.invert = true;
                             e->params.contour.loadPreset(4);
                             return e;
                         }});
        // A scarf shares its entry in the file with bevel and emboss, so this also checks that a
        // scarf saved alone is restored from that entry.
        cases.push_back({"scarf angle " + at, [=] {
                             auto* e = new Scarf();
                             e->params.angle = angle;
                             e->params.isUp = false;
                             return e;
                         }});
    }
    for (const EffectTest::EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own with a single effect, so neither the list form for
        // several of a kind nor the shared bevel entry can mix two cases. The clone is taken
        // before savePsd takes over the effect.
        LayerEffect* effect = c.make();
        const LayerEffect::ptr_t want(effect->Clone());
        QTemporaryDir dir;
        const QString path = dir.filePath("ends.psd");
        savePsd({effect}, path);
        const std::vector<LayerEffect::ptr_t> read = readBack(path);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_TRUE(want->IsEqual(*read[0]));
    }
}

// A white backdrop under a blue square (16, 16)-(40, 44) carrying the effect, drawn by the scene
// graph and saved with that composite as the merged image; ImageMagick's decoding of the merged
// image against the square, its shadow moved by (7, 7) and the effect colour. A shadow of size 0
// is the moved square itself, hard up to the layer's edge and to its own far edge.
TEST(EffectsInPsdFiles, MergedImageHoldsTheEffectsAsImageMagickReadsIt)
{
    DocTest::ensureApp();
    RegisterEffectPayloads();
    const int side = 64;
    const IRect square(16, 16, 40, 44);
    // Tells whether a pixel lies in the square moved by (dx, dy), by moving the pixel back
    // instead. Right and bottom are exclusive: with (7, 7), pixel (46, 50) maps to (39, 43) and is
    // inside, while (47, 50) maps to (40, 43) and is outside.
    const auto inSquare = [&](int x, int y, int dx = 0, int dy = 0) {
        return x - dx >= square.left && x - dx < square.right && y - dy >= square.top && y - dy < square.bottom;
    };
    // The shadow's transparency for a blur: the moved square blurred with the shadow's sigma.
    const auto blurredShadow = [&](float sigma) {
        cv::Mat m(side, side, CV_32F, cv::Scalar(0));
        // The offset 7 matches the distance of 10 that both shadow cases use: on a diagonal that
        // is 10 / 1.414 = 7.07 along each axis, taken as 7 whole pixels. A different distance in a
        // case needs a different offset here.
        m(cv::Rect(square.left + 7, square.top + 7, square.width(), square.height())) = 1.0f;
        cv::Mat out;
        // A zero kernel size lets OpenCV derive it from sigma, and the constant border counts
        // everything outside the 64 x 64 area as empty.
        cv::GaussianBlur(m, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
        return out;
    };
    // The sigma belongs to the size of 8 in the soft shadow case; the two have to be changed
    // together.
    const cv::Mat soft = blurredShadow(3.2f);
    struct Case
    {
        const char* name;
        std::function<LayerEffect*()> make;
        std::function<int(int x, int y)> red;  // the merged image's red sample
        int tolerance;
    };
    // The red functions hold inSquare and soft by reference, so the cases must not outlive this
    // test body.
    const std::vector<Case> cases{
        {"hard black shadow",
         [] {
             auto* e = new DropShadow();
             e->params.size = 0;
             e->params.spread = 0;
             e->params.distance = 10;
             // Normal mode at full opacity leaves the shadow's plain black, so red is exactly 0
             // there and the case can do with a tolerance of 0. The square is asked first in its
             // red function because the layer covers its own shadow.
             e->params.combiner = SceneTest::blend(ModeNormal, 1.0f);
             return e;
         },
         [&](int x, int y) { return inSquare(x, y) ? 20 : inSquare(x, y, 7, 7) ? 0 : 250; }, 0},
        {"soft multiplied shadow",
         [] {
             auto* e = new DropShadow();
             e->params.size = 8;
             e->params.distance = 10;
             return e;
         },
         [&](int x, int y) {
             // Multiplying black at opacity 0.65 scales the backdrop's red: where the shadow is
             // full, 250 * 0.35 gives about 87.5, and where it is absent 250 stays. The matrix is
             // addressed by row first, so y precedes x.
             return inSquare(x, y) ? 20 : int(std::lround(250.0 * (1.0 - 0.65 * soft.at<float>(y, x))));
         },
         3},
        {"red overlay",
         [] {
             auto* e = new ColorOverlay();
             e->params.colour = ColorExchange(QColor(255, 0, 0));
             return e;
         },
         [&](int x, int y) { return inSquare(x, y) ? 255 : 250; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentData::ptr_t doc = SceneTest::newDocument(side, side, 0x1c, ChannelU8);
        // The backdrop covers the whole document, so every pixel of the merged image is opaque and
        // its red sample can be compared directly.
        SceneTest::add(doc, EffectTest::squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
        RasterLayer::ptr_t top = EffectTest::squareLayer(side, square, 20, 60, 200);
        top->InsertEffect(LayerEffect::ptr_t(c.make()), -1);
        SceneTest::add(doc, top);
        SceneTest::Graph graph;
        PixelPlane composite(graph.run(doc));
        QTemporaryDir dir;
        const QString path = dir.filePath("merged.psd");
        writePsd(doc, composite, path);
        QProcess magick;
        // Index [0] picks the merged image, which ImageMagick lists before the layers, and rgba:-
        // sends bare samples to standard output, four bytes per pixel without a header.
        magick.start("convert", {path + "[0]", "-depth", "8", "rgba:-"});
        ASSERT_TRUE(magick.waitForFinished(60000));
        const QByteArray pixels = magick.readAllStandardOutput();
        ASSERT_EQ(pixels.size(), side * side * 4) << magick.readAllStandardError().toStdString();
        int bad = 0;
        std::string first;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // QByteArray holds char, which may be signed: without the cast a red of 250 could
                // read as -6. Rows are 64 pixels wide, so pixel (1, 2) has its red at byte (2 * 64
                // + 1) * 4 = 516.
                const int got = uint8_t(pixels[(y * side + x) * 4]), want = c.red(x, y);
                // The count goes up only for a pixel beyond the tolerance, and the text is kept
                // for the first of these in row order. A wrong image thus gives one message, not
                // thousands.
                if (std::abs(got - want) > c.tolerance && bad++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) + " for " +
                            std::to_string(want);
            }
        EXPECT_EQ(bad, 0) << "first at " << first;
    }
}
