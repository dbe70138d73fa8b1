// The layered load of PSD and PSB files: the layer tree (kinds, names, nesting, bounds, blend
// modes, opacity, visibility, masks) against psd-tools' reading of every suite file, groups
// built from their divider and folder records, and our composite of the layers against the
// file's own merged image.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"
#include "formats/psd/psd_save_helper.h"

#include "algorithms/resampling/QtImageFit.h"
#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/DocPath.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdToneBlocks.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/effects/EffectRegistry.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();
namespace SG = Orvex::Document::Detail;

// Per file "FILE <name>" (or "FAIL"), then one line per layer, depth first, bottom first within
// a group: depth | kind (group or pixel) | name | the record's left top right bottom ("-" for
// fill and shape layers) | blend key | opacity | visible | mask | psd-tools' kind ("+fx" with
// effects).
const char* const kOracle = R"(
import sys
from psd_tools import PSDImage
def walk(group, depth, lines):
    for layer in group:
        isGroup = layer.is_group()
        rec = layer._record
        box = '-' if isGroup else '%d %d %d %d' % (rec.left, rec.top, max(rec.left, rec.right), max(rec.top, rec.bottom))
        tb = rec.tagged_blocks
        src = tb.get_data(b'lnsr') if tb is not None and b'lnsr' in tb else None
        fill = tb is not None and any(k in tb for k in (b'SoCo', b'GdFl', b'vscg'))
        masked = tb is not None and any(k in tb for k in (b'vmsk', b'vsms'))
        # A record without pixels whose vector mask holds knots is a shape whatever its source; a
        # shape without pixels or vector mask paints the whole document.
        empty = rec.right <= rec.left or rec.bottom <= rec.top
        outlined = masked and layer.vector_mask is not None and any(len(p) > 0 for p in layer.vector_mask.paths)
        if fill and (src == b'cont' or (src == b'shap' and (masked or empty)) or (empty and outlined)):
            box = '-'  # a fill or shape layer: an outline, not stored pixels
        blend = layer._record.blend_mode.value.decode('latin-1')
        if isGroup:
            from psd_tools.constants import Tag
            for t in (Tag.SECTION_DIVIDER_SETTING, Tag.NESTED_SECTION_DIVIDER_SETTING):
                b = layer._record.tagged_blocks.get_data(t)
                if b is not None and b.blend_mode is not None:
                    blend = b.blend_mode.value.decode('latin-1')
                    break
        m = layer._record.mask_data
        # A mask drawn from the vector mask gives way to the real user mask, when there is one.
        if m is not None and m.flags.user_mask_from_render:
            real = any(int(c.id) == -3 for c in rec.channel_info) and m.real_right is not None
            mask = '1' if real and m.real_right > m.real_left and m.real_bottom > m.real_top else '0'
        else:
            mask = '1' if m is not None and m.right > m.left and m.bottom > m.top else '0'
        kind = layer.kind + ('+fx' if layer.has_effects() else '')
        lines.append('|'.join([str(depth), 'group' if isGroup else 'pixel', layer.name.rstrip('\0').encode('utf-16-le', 'surrogatepass').decode('utf-16-le'), box, blend,
                               str(layer.opacity), '1' if layer.visible else '0', mask, kind]))
        if isGroup:
            walk(layer, depth + 1, lines)
sys.stdout.reconfigure(encoding='utf-8', errors='replace')
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        lines = []
        walk(psd, 0, lines)
        print('FILE ' + path)
        for l in lines: print(l)
    except Exception as e:
        print('FAIL ' + path)
)";

QMap<QString, QStringList> oracles(const QStringList& paths)
{
    return psdtest::oracleLines(kOracle, paths);
}

QString modeKey(int mode)
{
    static const std::pair<int, const char*> keys[] = {
        {1, "pass"},  {2, "norm"},  {3, "diss"},  {10, "dark"}, {11, "mul "}, {12, "idiv"}, {13, "lbrn"},
        {14, "dkCl"}, {20, "lite"}, {21, "scrn"}, {22, "div "}, {23, "lddg"}, {24, "lgCl"}, {30, "over"},
        {31, "sLit"}, {32, "hLit"}, {33, "lLit"}, {34, "vLit"}, {35, "pLit"}, {36, "hMix"}, {40, "diff"},
        {41, "smud"}, {42, "fsub"}, {43, "fdiv"}, {51, "hue "}, {52, "sat "}, {53, "colr"}, {54, "lum "}};
    for (const auto& [id, key] : keys)
        if (id == mode)
            return QString::fromLatin1(key);
    return QStringLiteral("?");
}

// Our tree in the oracle's order: children bottom first.
void walk(const LayerGroup& group, int depth, QStringList& lines)
{
    const auto& children = group.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Layer& layer = **it;
        const bool isGroup = layer.GetLayerType() == Layer::TypeGroup;
        QString box = QStringLiteral("-");
        if (!isGroup) {
            const auto* raster = dynamic_cast<const RasterLayer*>(&layer);
            const IPoint o = layer.GetPixelOffset();
            const int w = raster && raster->GetPlane() ? raster->GetPlane()->width() : 0;
            const int h = raster && raster->GetPlane() ? raster->GetPlane()->height() : 0;
            box = QStringLiteral("%1 %2 %3 %4").arg(o.x).arg(o.y).arg(o.x + w).arg(o.y + h);
        }
        // A shapes layer has an outline, not the stored pixels whose box the oracle gives.
        if (layer.GetLayerType() == Layer::TypeShapes)
            box = QStringLiteral("-");
        const LayerCombiner* c = layer.GetCombiner().get();
        lines << QStringList{QString::number(depth),
                             isGroup ? QStringLiteral("group") : QStringLiteral("pixel"),
                             layer.GetName(),
                             box,
                             c ? modeKey(c->GetMode()) : QStringLiteral("?"),
                             QString::number(c ? qRound(c->GetOpacity() * 255) : -1),
                             layer.IsVisible() ? QStringLiteral("1") : QStringLiteral("0"),
                             layer.GetMask() ? QStringLiteral("1") : QStringLiteral("0")}
                     .join(QLatin1Char('|'));
        if (isGroup)
            walk(static_cast<const LayerGroup&>(layer), depth + 1, lines);
    }
}

QStringList withoutKinds(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        out << l.section(QLatin1Char('|'), 0, 7);
    return out;
}

// What keeps a file from the pixel bar: the first layer kind other than pixels and groups.
QString beyondPixels(const QStringList& lines);

// The lines with the effects mark taken off the kinds, shape layers as the pixels they hold.
QStringList withoutEffects(const QStringList& lines)
{
    QStringList out;
    for (QString l : lines) {
        if (l.endsWith(QLatin1String("+fx")))
            l.chop(3);
        if (l.endsWith(QLatin1String("|shape")))
            l = l.chopped(5) + QLatin1String("pixel");
        out << l;
    }
    return out;
}

bool hasEffects(const QStringList& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.endsWith(QLatin1String("+fx")); });
}

QString beyondPixels(const QStringList& lines)
{
    for (const QString& l : lines) {
        const QString kind = l.section(QLatin1Char('|'), 8);
        if (kind != QLatin1String("pixel") && kind != QLatin1String("group"))
            return kind;
    }
    return QString();
}


bool loadDocument(const QString& path, DocumentList& list, QString* error = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FileFormatPSD format;
    const bool ok = format.LoadData(&file, list, nullptr);
    if (error)
        *error = format.GetLastError();
    return ok && !list.entries.empty();
}

// Samples of a channel as floats 0..1.
std::vector<float> samples(const DataChannel& c)
{
    const int n = c.width() * c.height();
    std::vector<float> out(static_cast<size_t>(n));
    if (c.type() == ChannelU16) {
        std::vector<quint16> v(static_cast<size_t>(n));
        getData(c, c.rect(), v.data(), unsigned(c.width() * 2));
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = v[size_t(i)] / 65535.0f;
    } else if (c.type() == ChannelF32) {
        getData(c, c.rect(), out.data(), unsigned(c.width() * 4));
    } else {
        std::vector<quint8> v(static_cast<size_t>(n));
        getData(c, c.rect(), v.data(), unsigned(c.width()));
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = v[size_t(i)] / 255.0f;
    }
    return out;
}

// White of a colour channel: no ink for CMYK (ids 5-8), neutral a and b for Lab (10, 11).
float whiteOf(int id)
{
    return id >= 5 && id <= 8 ? 0.0f : id == 10 || id == 11 ? 0.5f : 1.0f;
}

// PSNR of the colour channels of our composite, flattened on white by its transparency, against
// the merged image flattened the same way by its own (the flat open takes the white out of what
// Photoshop stores; other writers store the colours as they are beside the transparency).
double psnr(const PixelPlane& ours, const PixelPlane& merged, unsigned colours, bool flattenMerged = false)
{
    const DataChannel* alpha = ours.channel(ChannelIds::Alpha);
    const std::vector<float> t = alpha ? samples(*alpha) : std::vector<float>();
    const DataChannel* mergedAlpha = merged.channel(ChannelIds::Alpha);
    const std::vector<float> mt = flattenMerged && mergedAlpha ? samples(*mergedAlpha) : std::vector<float>();
    double sum = 0;
    size_t count = 0;
    for (int id = 1; id < 13; ++id) {
        if (!(colours & (1u << id)) || !ours.channel(id) || !merged.channel(id))
            continue;
        const std::vector<float> a = samples(*ours.channel(id)), b = samples(*merged.channel(id));
        const float white = whiteOf(id);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const float w = t.empty() ? 1.0f : std::min(1.0f, std::max(0.0f, t[i]));
            const float mw = mt.empty() ? 1.0f : std::min(1.0f, std::max(0.0f, mt[i]));
            const double d = double(std::min(1.0f, std::max(0.0f, a[i])) * w + white * (1 - w)) -
                             double(std::min(1.0f, std::max(0.0f, b[i])) * mw + white * (1 - mw));
            sum += d * d;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    const double mse = sum / double(count);
    return mse <= 1e-12 ? 120.0 : 10.0 * std::log10(1.0 / mse);
}

TEST(PsdLayerTree, EverySuiteFileGivesPsdToolsLayerTree)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = oracles(files);
    ASSERT_EQ(expected.size(), files.size()) << "psd-tools (python3-psd-tools) did not answer for every file";
    int compared = 0, layers = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (expected[path] == QStringList{QStringLiteral("FAIL")} || expected[path].isEmpty())
            continue;
        DocumentList list;
        QString error;
        ASSERT_TRUE(loadDocument(path, list, &error)) << error.toStdString();
        QStringList ours;
        walk(list.entries.front().document->GetRoot(), 0, ours);
        EXPECT_EQ(ours, withoutKinds(expected[path]));
        ++compared;
        layers += ours.size();
    }
    std::printf("layer trees compared: %d files, %d layers\n", compared, layers);
    EXPECT_GT(compared, 50);
}

// Files of pixel layers and groups whose merged image our composite cannot match, and why.
const std::pair<const char*, const char*> kBelowTheBar[] = {
    {"made/im-rgb8-2layers-raw.psd", "ImageMagick stores its first layer as the merged image"},
    {"made/im-rgb8-2layers.psb", "ImageMagick stores its first layer as the merged image"},
    {"made/im-rgb8-3layers-rle.psd", "ImageMagick stores its first layer as the merged image"},
    {"/group-divider-blend-mode.psd", "one empty group; the merged image is transparent black, not flattened on white"},
    {"/group-clipping.psd", "a group clipped to the layer below: the document compositor clips layers only"},
    {"/layer-name-emoji.psd", "no merged image (written without maximised compatibility)"},
    {"/mask_parameters.psd", "no merged image (written without maximised compatibility)"},
    {"layers-minimal/pixel-layer.psd", "no merged image (written without maximised compatibility)"},
    {"/mask-density-layervectormask.psd", "vector masks (left out by this compositor) of a density below 100 %, which is not read"},
    {"/mask-density-vectormask.psd", "vector masks (left out by this compositor) of a density below 100 %, which is not read"},
    {"/mask-vector-density.psd", "vector masks (left out by this compositor) of a density below 100 %, which is not read"},
};

const char* belowTheBar(const QString& path)
{
    for (const auto& [file, why] : kBelowTheBar)
        if (path.endsWith(QLatin1String(file)))
            return why;
    return nullptr;
}

// The document as the editor shows it: through the scene graph, with effects and vector masks
// (the synchronous compositor leaves both out).
PixelPlane sceneComposite(const DocumentData::ptr_t& doc)
{
    formattest::ensureApplication();
    SG::cSceneGraph sg(3, false);
    sg.Update(doc.get(), 0, {}, 1);
    sg.Validate(int(SG::eSGFullSync));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return sg.CompositePlane(2);
}

// Our composite of the layered load against the file's own merged image, in dB.
// Adjustment layers hidden, as if the reader had not made them.
void hideAdjustments(const LayerGroup& group)
{
    for (const Layer::ptr_t& child : group.children()) {
        if (child->GetLayerType() == Layer::TypeAdjust)
            child->SetFlags(child->GetFlags() & ~Layer::FlagVisible);
        if (child->GetLayerType() == Layer::TypeGroup)
            hideAdjustments(static_cast<const LayerGroup&>(*child));
    }
}

void hideShapes(const LayerGroup& group)
{
    for (const Layer::ptr_t& child : group.children()) {
        if (child->GetLayerType() == Layer::TypeShapes)
            child->SetFlags(child->GetFlags() & ~Layer::FlagVisible);
        if (child->GetLayerType() == Layer::TypeGroup)
            hideShapes(static_cast<const LayerGroup&>(*child));
    }
}

void dropEffects(const LayerGroup& group)
{
    for (const Layer::ptr_t& child : group.children()) {
        child->EffectsForEdit().clear();
        if (child->GetLayerType() == Layer::TypeGroup)
            dropEffects(static_cast<const LayerGroup&>(*child));
    }
}

// A merged image cut short: there is nothing to compare with.
constexpr double NoMergedImage = -2;

double compositePsnr(const QString& path, bool sceneGraph = false, bool effects = true, bool adjustments = true,
                     bool shapes = true)
{
    DocumentList list;
    if (!loadDocument(path, list))
        return -1;
    const DocumentData& doc = *list.entries.front().document;
    if (!effects)
        dropEffects(doc.GetRoot());
    if (!adjustments)
        hideAdjustments(doc.GetRoot());
    if (!shapes)
        hideShapes(doc.GetRoot());
    PixelPlane ours;
    if (sceneGraph)
        ours = sceneComposite(list.entries.front().document);
    else if (!Orvex::Document::Detail::CompositeDocument(doc, ours, nullptr))
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    FileFormatPSD format;
    PixelPlane merged;
    ProfilePtr profile;
    MetaData::ptr_t meta(new MetaData());
    if (!format.LoadPlane(&file, merged, profile, meta, nullptr, nullptr))
        return format.GetLastError() == QStringLiteral("Damaged file!") ? NoMergedImage : -1;
    file.seek(0);
    PsdFileStruct psd(&file, 1);
    psd.ReadUpToImageData();
    return psnr(ours, merged, doc.GetChannelSet(), psd.mergedAlpha);
}

// Our composite of the layers against the file's own merged image: every file of pixel layers and
// groups reaches 40 dB but those listed above; files with effects, adjustments, fills, text,
// shapes or smart objects are printed with their PSNR and the kind that keeps them from the bar.
TEST(PsdLayerTree, CompositeOfPixelLayersMatchesTheMergedImage)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = oracles(files);
    int atBar = 0;
    QStringList below, beyond, cut;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (expected[path] == QStringList{QStringLiteral("FAIL")} || expected[path].isEmpty())
            continue;
        const double db = compositePsnr(path);
        const QString name = QFileInfo(path).fileName();
        if (db == NoMergedImage) {
            cut << name;
            continue;
        }
        ASSERT_GE(db, 0.0);
        const QString kind = beyondPixels(expected[path]);
        if (!kind.isEmpty()) {
            beyond << QStringLiteral("%1 %2 dB (%3)").arg(name).arg(db, 0, 'f', 1).arg(kind);
        } else if (const char* why = belowTheBar(path)) {
            below << QStringLiteral("%1 %2 dB: %3").arg(name).arg(db, 0, 'f', 1).arg(QLatin1String(why));
        } else {
            EXPECT_GE(db, 40.0);
            ++atBar;
        }
    }
    std::printf("pixel-layer files at 40 dB: %d\nbelow the bar:\n  %s\nbeyond pixel layers: %d files\n  %s\n", atBar,
                qPrintable(below.join(QStringLiteral("\n  "))), int(beyond.size()),
                qPrintable(beyond.join(QStringLiteral("\n  "))));
    EXPECT_GE(atBar, 23);
    // Its raw merged image is cut short (psd-tools does not decode it either); its layers read.
    EXPECT_EQ(cut, QStringList{"group-divider-blend-mode.psd"});
}

// The files measured against the 30 dB bar: those not listed reach it; the listed ones with a
// merged image come closer to it with what the reader adds than without.
struct BarRun
{
    int atBar = 0, closer = 0;
    QStringList report;
};

template <size_t N>
void measureAgainstBar(BarRun& run, const QString& path, double db, double without,
                       const std::pair<const char*, const char*> (&listed)[N])
{
    const char* why = nullptr;
    for (const auto& [file, reason] : listed)
        if (path.endsWith(QLatin1String(file)))
            why = reason;
    run.report << QStringLiteral("%1 %2 dB (%3 dB without)%4")
                      .arg(QFileInfo(path).fileName())
                      .arg(db, 0, 'f', 1)
                      .arg(without, 0, 'f', 1)
                      .arg(why ? QStringLiteral(": ") + QLatin1String(why) : QString());
    if (!why) {
        EXPECT_GE(db, 30.0);
        ++run.atBar;
    } else if (!QByteArray(why).startsWith("no merged image")) {
        EXPECT_GT(db, without + 0.5);
        ++run.closer;
    }
}

// Files of pixel layers with effects whose merged image our composite cannot match, and why.
const std::pair<const char*, const char*> kEffectsBelowTheBar[] = {
    {"/effects-enabled.psd", "no merged image (written without maximised compatibility)"},
    {"/double-stroke-effects.psd", "two 1-pixel stroke effects on a shape whose own 1-pixel stroke is centred on its outline: our shape has a half-covered pixel outside the outline, which the file's stored pixels lack, so both strokes start half a pixel further out and half transparent"},
    {"/shape-fx2.psd", "a gradient overlay, which has no effect of ours (the shapes have stroke effects, no stroke of their own)"},
    {"/stroke-effect-transparent-shape.psd", "the shape reaches one pixel beyond the canvas on every side and our layers end at the canvas, so its inside stroke starts at the canvas edge and shows four pixels where the file shows three"},
    {"/layer_comps.psd", "gradient overlays, which have no effect of ours"},
};

// Pixel layers (shape layers among them, by the pixels they hold) and groups with layer effects:
// our composite (through the scene graph, which draws effects) reaches 30 dB against the merged
// image but for the files listed above, and those with a merged image come closer to it with the
// effects than without them.
TEST(PsdLayerTree, CompositeWithEffectsMatchesTheMergedImage)
{
    RegisterEffectPayloads();
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = oracles(files);
    BarRun run;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (!hasEffects(expected[path]) || !beyondPixels(withoutEffects(expected[path])).isEmpty())
            continue;
        measureAgainstBar(run, path, compositePsnr(path, true), compositePsnr(path, true, false), kEffectsBelowTheBar);
    }
    std::printf("pixel layers with effects:\n  %s\n", qPrintable(run.report.join(QStringLiteral("\n  "))));
    EXPECT_GE(run.atBar + run.closer, 4);
}

// Adjustment layers the reader makes (hue/saturation and invert) over pixel layers and groups:
// our composite through the scene graph reaches 30 dB against the merged image but for the files
// listed here, and comes closer to it than the same layers without their adjustments.
const std::pair<const char*, const char*> kAdjustmentsBelowTheBar[] = {
    {"/huesaturation_rgb.psd", "four masked hue/saturation layers with edited hue ranges, whose soft edges fall differently (28 dB)"},
};

bool onlyReadAdjustments(const QStringList& lines)
{
    bool any = false;
    for (const QString& l : withoutEffects(lines)) {
        const QString kind = l.section(QLatin1Char('|'), 8);
        if (kind == QLatin1String("huesaturation") || kind == QLatin1String("invert"))
            any = true;
        else if (kind != QLatin1String("pixel") && kind != QLatin1String("group"))
            return false;
    }
    return any;
}

TEST(PsdLayerTree, CompositeWithAdjustmentsMatchesTheMergedImage)
{
    RegisterAdjustmentPayloads();
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = oracles(files);
    BarRun run;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (!onlyReadAdjustments(expected[path]))
            continue;
        measureAgainstBar(run, path, compositePsnr(path, true), compositePsnr(path, true, true, false),
                          kAdjustmentsBelowTheBar);
    }
    std::printf("adjustment layers:\n  %s\n", qPrintable(run.report.join(QStringLiteral("\n  "))));
    EXPECT_GE(run.atBar + run.closer, 3);
}

// Files of fill and shape layers whose merged image our composite does not match, and why.
const std::pair<const char*, const char*> kFillsBelowTheBar[] = {
    {"layers-minimal/gradient-fill.psd", "no merged image (written without maximised compatibility)"},
    {"layers-minimal/pattern-fill.psd", "no merged image and no stored pixels (written without maximised compatibility)"},
    {"layers-minimal/shape-layer.psd", "no merged image (written without maximised compatibility)"},
    {"layers-minimal/solid-color-fill.psd", "no merged image (written without maximised compatibility)"},
    {"layers/shape-layer.psd", "the file's stroke lies inside the outline; the stroke settings have no alignment and centre it"},
    {"/double-stroke-effects.psd", "two 1-pixel stroke effects on a shape whose own 1-pixel stroke is centred on its outline: our shape has a half-covered pixel outside the outline, which the file's stored pixels lack, so both strokes start half a pixel further out and half transparent"},
    {"/shape-fx2.psd", "a gradient overlay, which has no effect of ours (the shapes have stroke effects, no stroke of their own)"},
    {"/stroke-effect-transparent-shape.psd", "the shape reaches one pixel beyond the canvas on every side and our layers end at the canvas, so its inside stroke starts at the canvas edge and shows four pixels where the file shows three"},
    {"/layer_comps.psd", "gradient overlays, which have no effect of ours"},
    {"/dissolve.psd", "Dissolve scatters by its own noise"},
    {"/divide.psd", "a black layer over a black backdrop: the Divide kernel gives white there (the quotient is 1 where the backdrop is not below the layer), the file's editor black"},
    {"colormodes/4x4_", "a 4 x 4 reflected gradient at 30 degrees drawn in the merged image with its end point at whole "
                        "pixels, which makes it 45 degrees on so small a box (PsdFills.TinyReflectedGradient...); ours is "
                        "placed exactly; the other modes also convert and blend the stop colours differently (grey and "
                        "CMYK through the document's profile)"},
    {"/north_america_newspaper.psd", "the 4 x 4 reflected gradient of colormodes/ (whole-pixel end points, see there) "
                                     "under a newspaper RGB profile"},
    {"/mask-density-layermask.psd", "mask density, which is not read"},
    {"/layer_mask_data.psd", "feathered user masks (mask parameters, which the layer model does not hold); the merged image is lavender where the bottom layer is white, as in no composite of the layers (psd-tools' is white too)"},
    {"masks/2.psd", "no merged image (written without maximised compatibility)"},
    {"/note.psd", "no merged image (written without maximised compatibility)"},
    {"/unicode_pathname.psd", "no merged image (written without maximised compatibility)"},
    {"/vector-mask2.psd", "strokes inside their outlines below a pixel wide (drawn one pixel wide and centred) and a gradient fill whose ramp falls differently"},
};

bool onlyFillsAndShapes(const QStringList& lines)
{
    bool any = false;
    for (QString l : lines) {
        if (l.endsWith(QLatin1String("+fx")))
            l.chop(3);
        const QString kind = l.section(QLatin1Char('|'), 8);
        if (kind == QLatin1String("shape") || kind == QLatin1String("solidcolorfill") ||
            kind == QLatin1String("gradientfill") || kind == QLatin1String("patternfill"))
            any = true;
        else if (kind != QLatin1String("pixel") && kind != QLatin1String("group"))
            return false;
    }
    return any;
}

// Solid-colour, gradient and pattern fill layers (the last kept as their stored pixels) and shape
// layers (with their effects) over pixel layers and groups: our composite through the scene graph
// reaches 30 dB against the merged image but for the files listed above, whose figures (and those
// without the shapes layers) are printed.
TEST(PsdLayerTree, CompositeWithFillsMatchesTheMergedImage)
{
    RegisterEffectPayloads();
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = oracles(files);
    int atBar = 0;
    QStringList report;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (!onlyFillsAndShapes(expected[path]))
            continue;
        const double db = compositePsnr(path, true);
        const char* why = nullptr;
        for (const auto& [file, reason] : kFillsBelowTheBar)
            if (path.contains(QLatin1String(file)))
                why = reason;
        report << QStringLiteral("%1 %2 dB (%3 dB without shapes layers)%4")
                      .arg(path.section(QLatin1Char('/'), -2))
                      .arg(db, 0, 'f', 1)
                      .arg(compositePsnr(path, true, true, true, false), 0, 'f', 1)
                      .arg(why ? QStringLiteral(": ") + QLatin1String(why) : QString());
        if (!why) {
            EXPECT_GE(db, 30.0);
            ++atBar;
        }
    }
    std::printf("fill and shape layers:\n  %s\n", qPrintable(report.join(QStringLiteral("\n  "))));
    EXPECT_GE(atBar, 45);
}

// A file written without a merged image may keep its editor's own rendering beside it (a PNG of
// the same name): our composite through the scene graph, flattened on white, reaches 30 dB
// against that rendering flattened the same way.
TEST(PsdLayerTree, CompositeWithoutAMergedImageMatchesItsEditorsRendering)
{
    RegisterEffectPayloads();
    const QStringList files = psdtest::suiteFiles();
    int compared = 0;
    for (const auto& [file, why] : kFillsBelowTheBar) {
        const QString path = files.filter(QLatin1String(file)).value(0);
        const QString png = path.left(path.size() - 4) + QStringLiteral(".png");
        if (!QByteArray(why).startsWith("no merged image") || path.isEmpty() || !QFile::exists(png))
            continue;
        SCOPED_TRACE(path.toStdString());
        DocumentList list;
        ASSERT_TRUE(loadDocument(path, list));
        QImage ours;
        ASSERT_TRUE(toQImage(ours, sceneComposite(list.entries.front().document), 1 << 20));
        const auto flat = [](const QImage& image) {
            QImage out(image.size(), QImage::Format_RGB32);
            out.fill(Qt::white);
            QPainter(&out).drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32));
            return out;
        };
        const QImage a = flat(ours), b = flat(QImage(png));
        ASSERT_EQ(a.size(), b.size());
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                    sum += double(d) * d;
            }
        const double mse = sum / (3.0 * a.width() * a.height()) / (255.0 * 255.0);
        const double db = mse <= 1e-12 ? 120.0 : 10.0 * std::log10(1.0 / mse);
        std::printf("%s against its editor's rendering: %.1f dB\n", qPrintable(QFileInfo(path).fileName()), db);
        EXPECT_GE(db, 30.0);
        ++compared;
    }
    EXPECT_GE(compared, 1);
}

// Records made by hand: the tree a record list gives, and each property of a record on its layer.
struct MadeRecords
{
    QBuffer buffer;
    PsdFileStruct psd;
    DocumentData document;
    std::vector<uint32_t> selected;

    explicit MadeRecords(int channelType = ChannelU8) : psd((buffer.open(QIODevice::ReadOnly), &buffer), 1)
    {
        psd.colorKind = 2;
        psd.channelType = channelType;
        document.SetChannelSet(PsdFileStruct::ChannelSetOf(2));
        document.SetSampleType(channelType);
        document.SetSize(8, 8);
    }

    PsdLayerRecord& add(const QString& name, int section = 0)
    {
        psd.layers.emplace_back();
        PsdLayerRecord& r = psd.layers.back();
        r.name = name;
        r.sectionType = section;
        r.rect = {0, 0, 4, 4};
        return r;
    }

    QString build()
    {
        return formattest::errorOf([&] {
            auto it = psd.layers.begin();
            psd.BuildLayerTree(document, it, selected, 0);
        });
    }

    Layer& top(int i = 0) const { return *document.GetRoot().children().at(size_t(i)); }
};

QStringList treeOf(const LayerGroup& group)
{
    QStringList names;
    for (const Layer::ptr_t& child : group.children()) {
        QString name = child->GetName();
        if (child->GetLayerType() == Layer::TypeGroup)
            name += QLatin1Char('(') + treeOf(static_cast<const LayerGroup&>(*child)).join(QLatin1Char(' ')) +
                    QLatin1Char(')');
        names << name;
    }
    return names;
}

TEST(PsdLayerTree, DividersAndFolderRecordsBracketTheirGroups)
{
    struct Case
    {
        std::vector<std::pair<const char*, int>> records;  // bottom first: name, section type
        QString error;
        QStringList tree;  // top first, a group's members in brackets
    };
    const Case cases[] = {
        {{{"A", 0}, {"", 3}, {"B", 0}, {"G", 2}, {"C", 0}}, "(no error)", {"C", "G(B)", "A"}},
        {{{"", 3}, {"", 3}, {"B", 0}, {"Inner", 1}, {"Outer", 1}}, "(no error)", {"Outer(Inner(B))"}},
        {{{"G", 1}, {"A", 0}}, "Damaged file!", {}},
        {{{"A", 0}, {"", 3}, {"B", 0}}, "(no error)", {"(B)", "A"}},  // a divider without its folder
        {{{"", 3}, {"G", 1}, {"H", 2}}, "Damaged file!", {}},
    };
    for (const Case& c : cases) {
        MadeRecords made;
        for (const auto& [name, section] : c.records)
            made.add(QString::fromLatin1(name), section);
        SCOPED_TRACE(treeOf(made.document.GetRoot()).join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(made.build(), c.error);
        if (c.error == QLatin1String("(no error)")) {
            EXPECT_EQ(treeOf(made.document.GetRoot()), c.tree);
        }
    }
    // Nesting deeper than any editor makes is refused rather than recursed into.
    MadeRecords deep;
    for (int i = 0; i < 2000; ++i)
        deep.add(QString(), 3);
    EXPECT_EQ(deep.build(), QStringLiteral("Damaged file!"));
    MadeRecords closed;
    closed.add("A");
    closed.add("", 3);
    closed.add("G", 2).blendKey = 0x70617373u;  // "pass"
    ASSERT_EQ(closed.build(), QStringLiteral("(no error)"));
    EXPECT_TRUE(closed.top().GetFlags() & Layer::FlagCollapsed);
    EXPECT_EQ(closed.top().GetCombiner()->GetMode(), 1);
}


// A sound file with one layer record taken out, its channel data with it: the cut that loses a
// group's divider or folder record. Layer and mask section lengths follow; PSD (not PSB) only.
struct RecordCut
{
    QByteArray bytes;
    int sectionType = 0;  // of the record taken out, from its "lsct" block
};

quint32 be32(const QByteArray& b, qint64 at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

void setBe32(QByteArray& b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[int(at) + i] = char(v >> (24 - 8 * i));
}

// Where the layer section's lengths, count, records and channel data lie.
struct LayerInfoLayout
{
    qint64 sectionLength = 0, infoLength = 0, countAt = 0;
    qint16 count = 0;
    struct Record
    {
        qint64 start, end, dataLength;
    };
    std::vector<Record> records;
    qint64 dataStart = 0;
};

LayerInfoLayout layoutOf(const QByteArray& file)
{
    LayerInfoLayout l;
    qint64 p = 26;
    p += 4 + be32(file, p);  // colour mode data
    p += 4 + be32(file, p);  // image resources
    l.sectionLength = p;
    l.infoLength = p + 4;
    l.countAt = p + 8;
    l.count = qint16(quint16(uchar(file[int(l.countAt)]) << 8 | uchar(file[int(l.countAt) + 1])));
    p = l.countAt + 2;
    for (int i = 0; i < std::abs(l.count); ++i) {
        const qint64 start = p;
        const int channels = uchar(file[int(p) + 16]) << 8 | uchar(file[int(p) + 17]);
        qint64 data = 0;
        for (int c = 0; c < channels; ++c)
            data += be32(file, p + 18 + 6 * c + 2);
        p += 18 + 6 * channels + 12;
        p += 4 + be32(file, p);
        l.records.push_back({start, p, data});
    }
    l.dataStart = p;
    return l;
}

// False when the file has no record of that index.
bool cutRecord(const QByteArray& file, int index, RecordCut& cut)
{
    const LayerInfoLayout l = layoutOf(file);
    if (index >= int(l.records.size()))
        return false;
    const LayerInfoLayout::Record& r = l.records[size_t(index)];
    const QByteArray record = file.mid(int(r.start), int(r.end - r.start));
    const int lsct = std::max(record.indexOf("8BIMlsct"), record.indexOf("8BIMlsdk"));
    cut.sectionType = lsct >= 0 ? int(be32(record, lsct + 12)) : 0;
    qint64 dataAt = l.dataStart;
    for (int i = 0; i < index; ++i)
        dataAt += l.records[size_t(i)].dataLength;
    const quint16 count = quint16(l.count < 0 ? l.count + 1 : l.count - 1);
    QByteArray out = file.left(int(l.countAt));
    out.append(char(count >> 8)).append(char(count));
    out += file.mid(int(l.countAt) + 2, int(r.start - l.countAt - 2));
    out += file.mid(int(r.end), int(dataAt - r.end));
    qint64 removed = (r.end - r.start) + r.dataLength;
    // The layer info keeps an even length: an odd cut leaves a pad byte behind the channel data.
    if (removed % 2) {
        out.append('\0');
        --removed;
    }
    out += file.mid(int(dataAt + r.dataLength));
    setBe32(out, l.infoLength, be32(file, l.infoLength) - quint32(removed));
    setBe32(out, l.sectionLength, be32(file, l.sectionLength) - quint32(removed));
    cut.bytes = out;
    return true;
}

// Our pixel layers, file order, without their depth: what no cut of a group's markers may lose.
QStringList pixelLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.section(QLatin1Char('|'), 1, 1) == QLatin1String("pixel"))
            out << l.section(QLatin1Char('|'), 1);
    return out;
}

// Every divider or folder record of the files cut out in turn. A folder record gone leaves its
// divider's group open to the top, which keeps it; a divider gone leaves a folder record that
// closes nothing: refused with the damage message. Never a file opened short of a pixel layer
// that psd-tools reads in the sound file.
TEST(PsdLayerTree, GroupsWithoutTheirDividerOrFolderKeepTheirLayersOrFail)
{
    const QStringList files = {"psd/psd-tools/group.psd", "psd/psd-tools/hidden-groups.psd",
                               "psd/psd-tools/layer_comps.psd", "psd/psd-tools/blend-modes/pass-through.psd",
                               "psd/psd-tools/adjustments/adjustment_nested_composition_4.psd",
                               "psd/psd-tools/passthrough_clipping_mask_adjustment.psd"};
    QStringList paths;
    for (const QString& f : files)
        paths << formattest::testdata(f);
    const QMap<QString, QStringList> expected = oracles(paths);
    int folders = 0, dividers = 0;
    for (const QString& path : paths) {
        ASSERT_FALSE(expected[path].isEmpty() || expected[path] == QStringList{QStringLiteral("FAIL")})
            << path.toStdString();
        const QStringList sound = pixelLines(withoutKinds(expected[path]));
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray file = in.readAll();
        RecordCut cut;
        for (int i = 0; cutRecord(file, i, cut); ++i) {
            if (cut.sectionType == 0)
                continue;
            SCOPED_TRACE(QStringLiteral("%1 without record %2").arg(path).arg(i).toStdString());
            QBuffer buffer(&cut.bytes);
            DocumentList list;
            FileFormatPSD format;
            const bool opened = format.LoadData(&buffer, list, nullptr);
            ++(cut.sectionType == 3 ? dividers : folders);
            if (cut.sectionType == 3 && !opened) {
                EXPECT_EQ(format.GetLastError(), QStringLiteral("Damaged file!"));
                continue;
            }
            ASSERT_TRUE(opened) << format.GetLastError().toStdString();
            ASSERT_EQ(list.entries.size(), 1u);
            QStringList ours;
            walk(list.entries.front().document->GetRoot(), 0, ours);
            EXPECT_EQ(pixelLines(ours), sound);
        }
    }
    EXPECT_GE(folders, 10);
    EXPECT_GE(dividers, 10);
}

TEST(PsdLayerTree, RecordPropertiesGoToTheirLayer)
{
    MadeRecords made;
    PsdLayerRecord& r = made.add("L");
    r.rect = {2, 3, 4, 7};  // top 2, left 3, bottom 4, right 7
    r.clipping = 1;
    r.blendClipped = 0;
    r.flags = 0x02;
    r.blendKey = 0x6D756C20u;  // "mul "
    r.opacity = 0.5f;
    r.fillOpacity = 0.25f;
    r.blendRanges[3] = 254;
    PsdLayerRecord& plain = made.add("P");
    plain.rect = {0, 0, 0, 0};
    ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
    Layer& l = made.top(1);
    EXPECT_EQ(l.GetName(), QStringLiteral("L"));
    EXPECT_EQ(l.GetPixelOffset().x, 3);
    EXPECT_EQ(l.GetPixelOffset().y, 2);
    EXPECT_TRUE(l.GetFlags() & Layer::FlagClipped);
    EXPECT_FALSE(l.GetFlags() & Layer::FlagBlendClippedAsGroup);
    EXPECT_FALSE(l.IsVisible());
    EXPECT_EQ(l.GetCombiner()->GetMode(), 11);
    EXPECT_FLOAT_EQ(l.GetCombiner()->GetOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(l.GetCombiner()->GetFillOpacity(), 0.25f);
    ASSERT_TRUE(l.GetCombinerFilter());
    EXPECT_EQ(l.GetCombinerFilter()->ThisLayer.MaxEnd, 254);
    Layer& p = made.top(0);
    EXPECT_TRUE(p.IsVisible());
    EXPECT_TRUE(p.GetFlags() & Layer::FlagBlendClippedAsGroup);
    EXPECT_FALSE(p.GetCombinerFilter());  // the plain ranges give none
}

TEST(PsdLayerTree, BackgroundWithoutTransparencyIsOpaqueAtEveryDepth)
{
    const std::pair<int, float> depths[] = {{ChannelU8, 1.0f}, {ChannelU16, 1.0f}, {ChannelF32, 1.0f}};
    for (const auto& [type, full] : depths) {
        MadeRecords made(type);
        made.add("Background");
        ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
        const auto& plane = static_cast<const RasterLayer&>(made.top()).GetPlane();
        ASSERT_TRUE(plane && plane->channel(ChannelIds::Alpha));
        for (float v : samples(*plane->channel(ChannelIds::Alpha)))
            ASSERT_EQ(v, full) << type;
    }
}

// A user mask of the rectangle's size, all `value`, on the record.
void giveUserMask(PsdLayerRecord& r, const PsdRect& rect, quint8 defaultColor, quint8 value)
{
    r.hasMask = true;
    r.maskRect = rect;
    r.maskDefaultColor = defaultColor;
    PsdChannelEntry e;
    e.psdId = -2;
    e.systemId = 14;
    const ISize size(int(rect.Width()), int(rect.Height()));
    e.data = std::make_shared<DataChannel>(size, ChannelU8);
    e.data->fillRect(IRect(0, 0, size.width, size.height), &value);
    r.channels.push_back(e);
}

TEST(PsdLayerTree, UserMaskKeepsItsPlaceAndDefaultColour)
{
    struct Case
    {
        quint8 defaultColor, maskFlags;
        int width, height;  // of the mask we keep
        bool applied, linked;
    };
    const Case cases[] = {
        {0, 0, 2, 2, true, true}, {255, 0, 4, 4, true, true}, {0, 0x02, 2, 2, false, true}, {0, 0x01, 2, 2, true, false}};
    for (const Case& c : cases) {
        MadeRecords made;
        PsdLayerRecord& r = made.add("M");
        giveUserMask(r, {1, 1, 3, 3}, c.defaultColor, 128);
        r.maskFlags = c.maskFlags;
        ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
        Layer& l = made.top();
        ASSERT_TRUE(l.GetMask());
        EXPECT_EQ(l.GetMask()->width(), c.width);
        EXPECT_EQ(l.GetMask()->height(), c.height);
        EXPECT_EQ(bool(l.GetChannels() & Layer::ChannelMaskApplied), c.applied);
        EXPECT_EQ(bool(l.GetFlags() & Layer::FlagMaskState), c.linked);
        const std::vector<float> v = samples(*l.GetMask());
        if (c.defaultColor == 255) {
            EXPECT_EQ(l.GetMaskPixelOffset().x, 0);
            EXPECT_FLOAT_EQ(v[0], 1.0f);                          // outside the mask's rectangle
            EXPECT_NEAR(v[size_t(1 * 4 + 1)], 128 / 255.0f, 1e-6);  // inside
        } else {
            EXPECT_EQ(l.GetMaskPixelOffset().x, 1);
            EXPECT_NEAR(v[0], 128 / 255.0f, 1e-6);
        }
    }
}

// Per file "FILE <path>", then per record with mask data: name | mask flags bit 0 (the mask keeps
// its place when the layer moves: not linked) | bit 1 (disabled). With "--unlink SOURCE TARGET"
// first, TARGET is written as SOURCE with that bit set on every user mask.
const char* const kMaskFlagsOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
paths = sys.argv[1:]
if paths[0] == '--unlink':
    psd = PSDImage.open(paths[1])
    for l in psd.descendants():
        m = l._record.mask_data
        if m is not None and m.flags is not None:
            m.flags.pos_relative_to_layer = True
    psd.save(paths[2])
    paths = paths[3:]
for path in paths:
    print('FILE ' + path)
    for l in PSDImage.open(path).descendants():
        m = l._record.mask_data
        if m is not None and m.flags is not None:
            print('%s|%d|%d' % (l.name, m.flags.pos_relative_to_layer, m.flags.mask_disabled))
)";

// A mask that is not linked to its layer, on an adjustment layer or a group, is still not linked
// after a save: psd-tools reads the same mask flags from our file as from the original.
TEST(PsdLayerTree, UnlinkedMasksStayUnlinkedThroughASave)
{
    QTemporaryDir dir;
    const QString unlinked = dir.filePath(QStringLiteral("unlinked.psd"));
    const QStringList sources = {unlinked,
                                 formattest::testdata(QStringLiteral("psd/psd-tools/passthrough_clipping_mask_adjustment.psd"))};
    QStringList saved;
    for (int i = 0; i < sources.size(); ++i)
        saved << dir.filePath(QStringLiteral("saved%1.psd").arg(i));
    const QMap<QString, QStringList> original = psdtest::oracleLines(
        kMaskFlagsOracle, QStringList{QStringLiteral("--unlink"),
                                      formattest::testdata(QStringLiteral("psd/psd-tools/adjustments/invert_rgb.psd")),
                                      unlinked} + sources);
    ASSERT_EQ(original.size(), sources.size()) << "psd-tools (python3-psd-tools) did not answer for every file";
    for (int i = 0; i < sources.size(); ++i) {
        DocumentList list;
        ASSERT_TRUE(loadDocument(sources[i], list)) << sources[i].toStdString();
        FileFormatPSD format;
        ASSERT_TRUE(psdtest::saveLayered(format, list.entries.front().document, saved[i], 0, QStringLiteral("MaskLink")))
            << format.GetLastError().toStdString();
    }
    const QMap<QString, QStringList> written = psdtest::oracleLines(kMaskFlagsOracle, saved);
    int unlinkedMasks = 0;
    for (int i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].toStdString());
        const QStringList& theirs = original[sources[i]];
        ASSERT_FALSE(written[saved[i]].isEmpty());
        // Masks that hide nothing are not written; every mask written keeps its flags.
        for (const QString& line : written[saved[i]]) {
            EXPECT_TRUE(theirs.contains(line)) << line.toStdString() << " not among " << theirs.join(' ').toStdString();
            unlinkedMasks += line.section(QLatin1Char('|'), 1, 1) == QLatin1String("1");
        }
    }
    EXPECT_EQ(unlinkedMasks, 2);
}

// Per file "FILE <path>", then per record whose stored user mask was drawn from its vector mask
// (mask flags 0x08) and that keeps a real user mask (channel -3): name | the real rectangle
// left top right bottom | the real default colour | the record's rectangle | the document's size.
const char* const kRealMaskOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
sys.stdout.reconfigure(encoding='utf-8', errors='replace')
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
        print('FILE ' + path)
        for l in psd.descendants():
            r = l._record
            m = r.mask_data
            if m is None or not m.flags.user_mask_from_render or m.real_right is None: continue
            if not any(int(c.id) == -3 and c.length > 2 for c in r.channel_info): continue
            print('|'.join([l.name, '%d %d %d %d' % (m.real_left, m.real_top, m.real_right, m.real_bottom),
                            str(m.real_background_color), '%d %d %d %d' % (r.left, r.top, r.right, r.bottom),
                            '%d %d' % (psd.width, psd.height)]))
    except Exception as e:
        print('FAIL ' + path)
)";

void layersByName(const LayerGroup& group, QMap<QString, const Layer*>& out)
{
    for (const Layer::ptr_t& child : group.children()) {
        out[child->GetName()] = child.get();
        if (child->GetLayerType() == Layer::TypeGroup)
            layersByName(static_cast<const LayerGroup&>(*child), out);
    }
}

// A mask drawn from the vector mask (with its density and feather) is not the layer's own: the
// real user mask takes its place in the real rectangle, which may differ from the stored one,
// widened over the layer (or the document) by a white default colour.
TEST(PsdLayerTree, MasksDrawnFromVectorMasksGiveWayToTheRealMask)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kRealMaskOracle, files);
    int compared = 0;
    for (const QString& path : files) {
        if (expected[path].isEmpty() || expected[path] == QStringList{QStringLiteral("FAIL")})
            continue;
        DocumentList list;
        ASSERT_TRUE(loadDocument(path, list));
        QMap<QString, const Layer*> layers;
        layersByName(list.entries.front().document->GetRoot(), layers);
        for (const QString& line : expected[path]) {
            SCOPED_TRACE((path + QLatin1Char(' ') + line).toStdString());
            const QStringList f = line.split(QLatin1Char('|'));
            ASSERT_EQ(f.size(), 5);
            const Layer* layer = layers.value(f[0]);
            ASSERT_TRUE(layer && layer->GetMask());
            const auto box = [](const QString& t) {
                const QStringList v = t.split(QLatin1Char(' '));
                return IRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
            };
            IRect want = box(f[1]);
            if (f[2].toInt() != 0) {
                IRect over = box(f[3]);
                if (over.isEmpty())
                    over = IRect(0, 0, f[4].section(QLatin1Char(' '), 0, 0).toInt(), f[4].section(QLatin1Char(' '), 1).toInt());
                want = want.united(over);
            }
            const IPoint at = layer->GetMaskPixelOffset();
            EXPECT_EQ(IRect(at.x, at.y, at.x + layer->GetMask()->width(), at.y + layer->GetMask()->height()), want);
            ++compared;
        }
    }
    std::printf("real user masks compared: %d\n", compared);
    EXPECT_GE(compared, 3);
}

// A group's record has no rectangle: a mask whose default colour is white covers the document
// outside its own rectangle.
TEST(PsdLayerTree, GroupMaskOfAWhiteDefaultCoversTheDocument)
{
    MadeRecords made;
    made.psd.width = 8;
    made.psd.height = 8;
    made.add("", 3);
    made.add("A").rect = {0, 0, 8, 8};
    PsdLayerRecord& g = made.add("G", 1);
    g.rect = {0, 0, 0, 0};
    giveUserMask(g, {2, 3, 4, 5}, 255, 0);  // top 2, left 3, bottom 4, right 5
    ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
    Layer& group = made.top();
    ASSERT_TRUE(group.GetMask());
    EXPECT_EQ(group.GetMask()->width(), 8);
    EXPECT_EQ(group.GetMask()->height(), 8);
    EXPECT_EQ(group.GetMaskPixelOffset().x, 0);
    const std::vector<float> v = samples(*group.GetMask());
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[size_t(7 * 8 + 7)], 1.0f);
    EXPECT_FLOAT_EQ(v[size_t(2 * 8 + 3)], 0.0f);  // the mask's own pixels
    // A rectangle far outside the document gets no giant channel: the mask stays as stored.
    MadeRecords far;
    far.psd.width = 8;
    far.psd.height = 8;
    PsdLayerRecord& f = far.add("F");
    f.rect = {0, 0, 0, 0};
    giveUserMask(f, {-2000000000, -2000000000, -1999999998, -1999999998}, 255, 0);
    ASSERT_EQ(far.build(), QStringLiteral("(no error)"));
    ASSERT_TRUE(far.top().GetMask());
    EXPECT_EQ(far.top().GetMask()->width(), 2);
}

// A path record: the selector and 24 bytes; knots as (x, y) fractions of the document.
QByteArray pathRecord(quint16 selector, std::initializer_list<double> xy = {}, quint16 a = 0, quint16 b = 0)
{
    QByteArray r;
    r.append(char(selector >> 8)).append(char(selector));
    if (xy.size() == 2) {
        const double x = *xy.begin(), y = *(xy.begin() + 1);
        for (int i = 0; i < 3; ++i)
            for (double v : {y, x}) {
                const qint32 f = qint32(std::lround(v * 16777216.0));
                for (int sh = 24; sh >= 0; sh -= 8)
                    r.append(char(quint32(f) >> sh));
            }
    } else {
        r.append(char(a >> 8)).append(char(a)).append(char(b >> 8)).append(char(b));
        r.append(20, '\0');
    }
    return r;
}

QByteArray vectorMaskBlock(quint32 flags, const QByteArray& records)
{
    QByteArray b;
    for (quint32 v : {3u, flags})
        for (int sh = 24; sh >= 0; sh -= 8)
            b.append(char(v >> sh));
    return b + records;
}

TEST(PsdLayerTree, VectorMaskOfARecordBoundsItsLayer)
{
    // A closed square subpath (x 0.5..1, y 0..0.25 of the 8 × 8 document) after a fill rule
    // record, and a selector of 9 that is skipped.
    const QByteArray square = pathRecord(6, {}, 1) + pathRecord(0, {}, 4, 1) + pathRecord(1, {0.5, 0}) +
                              pathRecord(2, {1, 0}) + pathRecord(1, {1, 0.25}) + pathRecord(1, {0.5, 0.25}) +
                              pathRecord(9) + QByteArray(4, '\0');
    struct Case
    {
        const char* what;
        QByteArray block;
        bool mask, applied, linked;
    } cases[] = {
        {"a square", vectorMaskBlock(0, square), true, true, true},
        {"disabled and not linked", vectorMaskBlock(0x06, square), true, false, false},
        {"a length record without knots", vectorMaskBlock(0, pathRecord(0, {}, 0, 1)), false, false, false},
        {"cut inside its header", QByteArray(5, '\0'), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeRecords made;
        made.psd.width = 8;
        made.psd.height = 8;
        made.add("V").blocks[PsdKey("vmsk")] = c.block;
        ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
        Layer& l = made.top();
        ASSERT_EQ(bool(l.GetVectorMask()), c.mask);
        EXPECT_EQ(bool(l.GetChannels() & Layer::ChannelVectorMaskApplied), c.applied);
        EXPECT_EQ(bool(l.GetFlags() & Layer::FlagVectorMaskLinked), c.linked);
        if (!c.mask)
            continue;
        const DocPath::sDataHolder& d = *l.GetVectorMask()->GetData();
        EXPECT_DOUBLE_EQ(d.originX, 4.0);
        EXPECT_DOUBLE_EQ(d.originY, 0.0);
        ASSERT_EQ(d.paths->size(), 1u);
        EXPECT_TRUE((*d.paths)[0]->IsClosed());
        EXPECT_TRUE((*d.paths)[0]->isWindingFill());
        const IRect b = l.GetVectorMask()->GetBounds();
        EXPECT_EQ(b, IRect(0, 0, 4, 2));  // in the raster, whose (0, 0) lies at the origin
    }
    // The composite of an opaque layer under the square shows it only inside the square.
    MadeRecords made;
    made.psd.width = 8;
    made.psd.height = 8;
    PsdLayerRecord& r = made.add("V");
    r.rect = {0, 0, 8, 8};
    r.blocks[PsdKey("vmsk")] = vectorMaskBlock(0, square);
    ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
    DocumentData::ptr_t doc(new DocumentData(made.document));
    const PixelPlane ours = sceneComposite(doc);
    const std::vector<float> alpha = samples(*ours.channel(ChannelIds::Alpha));
    EXPECT_NEAR(alpha[size_t(1 * 8 + 5)], 1.0f, 1e-3);
    EXPECT_NEAR(alpha[size_t(1 * 8 + 2)], 0.0f, 1e-3);
    EXPECT_NEAR(alpha[size_t(5 * 8 + 5)], 0.0f, 1e-3);
}

// How the file's editor combines a mask's shapes (psd-tools draws them the same way): a first
// shape that takes away (operation 2) is a hole in the whole document, and a subpath whose
// operation word is all ones is another figure of the shape before it, not an intersection.
TEST(PsdLayerTree, VectorMaskShapesCombineAsTheirEditorDrawsThem)
{
    const auto square = [](double x, double y, quint16 operation) {
        return pathRecord(0, {}, 4, operation) + pathRecord(1, {x, y}) + pathRecord(1, {x + 0.25, y}) +
               pathRecord(1, {x + 0.25, y + 0.25}) + pathRecord(1, {x, y + 0.25});
    };
    struct Case
    {
        const char* what;
        QByteArray records;
        float inFirst, inSecond, outside;  // composite transparency at (1, 1), (5, 5) and (1, 6)
    };
    const Case cases[] = {
        {"a union", square(0, 0, 1), 1, 0, 0},
        {"a first shape taken away", square(0, 0, 2), 0, 1, 1},
        {"a first shape excluded", square(0, 0, 0), 1, 0, 0},
        {"a second figure of the first shape", square(0, 0, 1) + square(0.5, 0.5, 0xFFFF), 1, 1, 0},
        {"a second shape intersected", square(0, 0, 1) + square(0.5, 0.5, 3), 0, 0, 0},
        {"a hole and a second figure of it", square(0, 0, 2) + square(0.5, 0.5, 0xFFFF), 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeRecords made;
        made.psd.width = 8;
        made.psd.height = 8;
        PsdLayerRecord& r = made.add("V");
        r.rect = {0, 0, 8, 8};
        r.blocks[PsdKey("vmsk")] = vectorMaskBlock(0, c.records);
        ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
        DocumentData::ptr_t doc(new DocumentData(made.document));
        const PixelPlane ours = sceneComposite(doc);
        const std::vector<float> alpha = samples(*ours.channel(ChannelIds::Alpha));
        EXPECT_NEAR(alpha[size_t(1 * 8 + 1)], c.inFirst, 1e-3);
        EXPECT_NEAR(alpha[size_t(5 * 8 + 5)], c.inSecond, 1e-3);
        EXPECT_NEAR(alpha[size_t(6 * 8 + 1)], c.outside, 1e-3);
    }
}

// A "hue2" block: version, colorize flag and padding, then 3 + 3 + 6 × 7 signed 16-bit values.
QByteArray hue2Block(bool colorize, std::initializer_list<qint16> colorization, std::initializer_list<qint16> master,
                     qint16 firstEdge)
{
    QByteArray b("\0\0", 2);
    b.append(char(colorize)).append('\0');
    auto put = [&b](qint16 v) { b.append(char(quint16(v) >> 8)).append(char(v)); };
    for (qint16 v : colorization)
        put(v);
    for (qint16 v : master)
        put(v);
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 7; ++i)
            put(r == 0 && i == 0 ? firstEdge : 0);
    return b;
}

// A "hue2" block without colorize whose range r (0 reds .. 5 magentas) alone is set: its four
// edges and its hue shift.
QByteArray hue2Range(int range, std::array<qint16, 4> edges, qint16 hue)
{
    QByteArray b = hue2Block(false, {0, 0, 0}, {0, 0, 0}, 0);
    auto set = [&b](int at, qint16 v) {
        b[at] = char(quint16(v) >> 8);
        b[at + 1] = char(v);
    };
    const int at = 16 + range * 14;
    for (int e = 0; e < 4; ++e)
        set(at + 2 * e, edges[size_t(e)]);
    set(at + 8, hue);
    return b;
}

void put16be(QByteArray& b, int v)
{
    b.append(char(quint16(v) >> 8)).append(char(v));
}

// A "levl" block: version 2, then 29 records (input low, high, output low, high, gamma × 100);
// those not given are the identity.
QByteArray levlBlock(std::initializer_list<std::array<int, 5>> records)
{
    QByteArray b;
    put16be(b, 2);
    int n = 0;
    for (const auto& r : records) {
        for (int v : r)
            put16be(b, v);
        ++n;
    }
    for (; n < 29; ++n)
        for (int v : {0, 255, 0, 255, 100})
            put16be(b, v);
    return b;
}

// One stored curve: its point count and points as (output, input) pairs.
QByteArray curvePoints(std::initializer_list<std::pair<int, int>> outputInput)
{
    QByteArray b;
    put16be(b, int(outputInput.size()));
    for (const auto& [y, x] : outputInput) {
        put16be(b, y);
        put16be(b, x);
    }
    return b;
}

// A version 1 "curv" block of point curves: the bit mask of curve indices, then the curves.
QByteArray curvBlock(quint32 mask, const QByteArray& curves, bool isMap = false)
{
    QByteArray b;
    b.append(char(isMap));
    put16be(b, 1);
    put16be(b, int(mask >> 16));
    put16be(b, int(mask & 0xFFFF));
    return b + curves;
}

TEST(PsdLayerTree, AdjustmentBlocksBecomeAdjustmentLayers)
{
    RegisterAdjustmentPayloads();
    struct Case
    {
        const char* what;
        quint32 key;
        QByteArray block;
        std::vector<std::pair<const char*, double>> values;  // settings of the adjustment
    } cases[] = {
        {"colorized", PsdKey("hue2"), hue2Block(true, {120, 75, -20}, {0, 0, 0}, 0),
         {{"HueSaturation/Params/Colorize", 1}, {"HueSaturation/Params/HueColorize", 1.2},
          {"HueSaturation/Params/SaturationColorize", 0.75}, {"HueSaturation/Params/LightnessColorize", -0.2}}},
        {"master and ranges", PsdKey("hue2"), hue2Block(false, {0, 25, 0}, {90, -100, 50}, 315),
         {{"HueSaturation/Params/Colorize", 0}, {"HueSaturation/Params/1/Hue", 90 * 0.017453292},
          {"HueSaturation/Params/1/Saturation", -1.0}, {"HueSaturation/Params/1/Lightness", 0.5}}},
        {"invert", PsdKey("nvrt"), QByteArray(), {}},
        // Stored edges are 0..359, so a range across 0 has an edge below the one before it; the
        // reds' last two edges are kept a turn lower (the adjustment adds it back).
        {"yellows across 0", PsdKey("hue2"), hue2Range(1, {330, 359, 29, 59}, 30),
         {{"HueSaturation/Params/1/Model", 2}, {"HueSaturation/Params/1/pH0", (330 - 180) * 0.017453292},
          {"HueSaturation/Params/1/pH1", (359 - 180) * 0.017453292},
          {"HueSaturation/Params/1/pH2", (389 - 180) * 0.017453292},
          {"HueSaturation/Params/1/pH3", (419 - 180) * 0.017453292}}},
        {"reds across 0 at the end", PsdKey("hue2"), hue2Range(0, {207, 239, 351, 37}, 10),
         {{"HueSaturation/Params/1/Model", 1}, {"HueSaturation/Params/1/pH0", (207 - 180) * 0.017453292},
          {"HueSaturation/Params/1/pH2", (351 - 540) * 0.017453292},
          {"HueSaturation/Params/1/pH3", (397 - 540) * 0.017453292}}},
        {"reds as the panel makes them", PsdKey("hue2"), hue2Range(0, {315, 345, 15, 45}, 10),
         {{"HueSaturation/Params/1/pH1", (345 - 180) * 0.017453292},
          {"HueSaturation/Params/1/pH2", (15 - 180) * 0.017453292},
          {"HueSaturation/Params/1/pH3", (45 - 180) * 0.017453292}}},
        // Record 0 is the composite, record i the i-th colour channel; gamma is stored × 100.
        {"levels", PsdKey("levl"), levlBlock({{10, 240, 5, 250, 150}, {0, 255, 0, 255, 100}, {0, 255, 20, 230, 47}}),
         {{"Levels/Channels/(None)/SrcDark", 10 / 255.0}, {"Levels/Channels/(None)/SrcLight", 240 / 255.0},
          {"Levels/Channels/(None)/DstDark", 5 / 255.0}, {"Levels/Channels/(None)/DstLight", 250 / 255.0},
          {"Levels/Channels/(None)/Gamma", 1.5}, {"Levels/Channels/Green/DstDark", 20 / 255.0},
          {"Levels/Channels/Green/DstLight", 230 / 255.0}, {"Levels/Channels/Green/Gamma", 0.47},
          {"Levels/Channels/Red/Gamma", 0}}},
        // Points are stored output first; bit i of the mask names curve i.
        {"curves", PsdKey("curv"),
         curvBlock(0xA, curvePoints({{0, 0}, {200, 100}, {255, 255}}) + curvePoints({{30, 0}, {255, 240}})),
         {{"Curves/Channels/Red/SplineMode", 1}, {"Curves/Channels/Red/Points/2/X", 100 / 255.0},
          {"Curves/Channels/Red/Points/2/Y", 200 / 255.0}, {"Curves/Channels/Blue/Points/1/Y", 30 / 255.0},
          {"Curves/Channels/Blue/Points/2/X", 240 / 255.0}, {"Curves/Channels/Green/Points/1/Y", 0}}},
        // The newer list after the legacy curves names each curve by its index, and wins.
        {"curves with the newer list", PsdKey("curv"),
         curvBlock(0x2, curvePoints({{0, 0}, {200, 100}, {255, 255}})) + QByteArray("Crv \0\4\0\0\0\1\0\3", 12) +
             curvePoints({{10, 0}, {128, 64}, {250, 255}}),
         {{"Curves/Channels/Blue/Points/2/X", 64 / 255.0}, {"Curves/Channels/Blue/Points/3/Y", 250 / 255.0},
          {"Curves/Channels/Red/Points/2/X", 0}}},
        {"curves as maps", PsdKey("curv"),
         curvBlock(0x1, [] {
             QByteArray m;
             for (int i = 0; i < 256; ++i)
                 m.append(char(255 - i));
             return m;
         }(), true),
         {{"Curves/Channels/(None)/SplineMode", 0}, {"Curves/Channels/(None)/Curves/1/M", 1.0},
          {"Curves/Channels/(None)/Curves/65/M", 191 / 255.0}, {"Curves/Channels/(None)/Curves/256/M", 0.0}}},
    };
    const std::map<quint32, int> types = {{PsdKey("nvrt"), 6}, {PsdKey("hue2"), 4}, {PsdKey("levl"), 0},
                                          {PsdKey("curv"), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeRecords made;
        made.add("A").blocks[c.key] = c.block;
        ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
        ASSERT_EQ(made.top().GetLayerType(), Layer::TypeAdjust);
        const auto& adjustment = static_cast<const AdjustLayer&>(made.top()).GetAdjustment();
        ASSERT_TRUE(adjustment);
        EXPECT_EQ(adjustment->GetAdjustmentType(), types.at(c.key));
        EXPECT_TRUE(made.top().GetEffects().empty());
        Orvex::SettingsMap map;
        Orvex::SettingsGroupRW root(&map, QString());
        adjustment->SaveSettings(root);
        for (const auto& [key, value] : c.values)
            EXPECT_NEAR(map.value(QLatin1String(key)).toDouble(), value, 1e-6) << key;
    }
    // A hue/saturation block cut short is no adjustment: the record stays a pixel layer.
    MadeRecords made;
    made.add("A").blocks[PsdKey("hue2")] = QByteArray(40, '\0');
    ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
    EXPECT_EQ(made.top().GetLayerType(), Layer::TypeRaster);
}

// The tone blocks number their records and curves 0 for the composite and i for the document's
// i-th colour channel; only RGB and CMYK documents keep the composite (the others' levels and
// curves refuse it, and the layer would drop the whole adjustment).
TEST(PsdLayerTree, ToneBlocksNameTheDocumentsChannels)
{
    const QByteArray levels = levlBlock({{10, 240, 0, 255, 100}, {20, 255, 0, 255, 100}, {30, 255, 0, 255, 100},
                                         {40, 255, 0, 255, 100}, {50, 255, 0, 255, 100}});
    const QByteArray curves =
        curvBlock(0x1F, curvePoints({{10, 0}, {255, 255}}) + curvePoints({{20, 0}, {255, 255}}) +
                            curvePoints({{30, 0}, {255, 255}}) + curvePoints({{40, 0}, {255, 255}}) +
                            curvePoints({{50, 0}, {255, 255}}));
    struct Case
    {
        const char* what;
        std::vector<int> channels;
        QStringList groups;  // the channel groups written, each from its record's value
    } cases[] = {
        {"grey", {1}, {"Gray"}},
        {"RGB", {2, 3, 4}, {"(None)", "Blue", "Green", "Red"}},
        {"CMYK", {5, 6, 7, 8}, {"(None)", "Black", "Cyan", "Magenta", "Yellow"}},
        {"Lab", {9, 10, 11}, {"A", "B", "L"}},
    };
    const std::map<QString, int> record = {{"(None)", 0}, {"Gray", 1}, {"Red", 1}, {"Green", 2}, {"Blue", 3},
                                           {"Cyan", 1}, {"Magenta", 2}, {"Yellow", 3}, {"Black", 4},
                                           {"L", 1}, {"A", 2}, {"B", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Orvex::SettingsMap levelsMap, curvesMap;
        ASSERT_TRUE(WritePsdLevels(levels, c.channels, levelsMap));
        ASSERT_TRUE(WritePsdCurves(curves, c.channels, curvesMap));
        QStringList written = Orvex::SettingsGroupRO(&levelsMap, QStringLiteral("Levels/Channels")).childGroups();
        written.sort();
        EXPECT_EQ(written, c.groups);
        written = Orvex::SettingsGroupRO(&curvesMap, QStringLiteral("Curves/Channels")).childGroups();
        written.sort();
        EXPECT_EQ(written, c.groups);
        for (const QString& g : c.groups) {
            const double v = (record.at(g) + 1) * 10 / 255.0;
            EXPECT_NEAR(levelsMap.value("Levels/Channels/" + g + "/SrcDark").toDouble(), v, 1e-9) << g.toStdString();
            EXPECT_NEAR(curvesMap.value("Curves/Channels/" + g + "/Points/1/Y").toDouble(), v, 1e-9) << g.toStdString();
        }
    }
}

// The record list after the post-pass, bottom first: name (a bracket the pass added shows as
// "+"), then "/" and the section type when it is not 0.
QStringList sectionsOf(const std::vector<PsdLayerRecord>& records)
{
    QStringList out;
    for (const PsdLayerRecord& r : records) {
        QString s = r.index == PsdLayerRecord::NoIndex ? QStringLiteral("+") : r.name;
        if (r.sectionType)
            s += QLatin1Char('/') + QString::number(r.sectionType);
        out << s;
    }
    return out;
}

// The smart objects of the suite as psd-tools draws their stored pixels: name | bounds | sums of
// red, green, blue and alpha.
const char* const kSmartObjectOracle = R"(
import sys, logging, warnings
import numpy as np
from psd_tools import PSDImage
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
for path in sys.argv[1:]:
    print('FILE ' + path)
    for l in PSDImage.open(path).descendants():
        if l.kind == 'smartobject':
            a = np.asarray(l.topil().convert('RGBA')).astype(np.int64).sum(axis=(0, 1))
            print('%s|%d %d %d %d|%s' % ((l.name,) + tuple(l.bbox) + (' '.join(str(v) for v in a),)))
)";

// A placed (smart-object) record is loaded as a raster layer of its stored pixels: the layer model's
// smart objects hold content the file does not carry in a form we read.
TEST(PsdLayerTree, PlacedLayersLoadAsTheirPixels)
{
    QStringList files;
    for (const char* f : {"psd-tools/placedLayer.psd", "psd-tools/layers/smartobject-layer.psd"})
        files << formattest::testdata(QStringLiteral("psd/") + QLatin1String(f));
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kSmartObjectOracle, files);
    int compared = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        DocumentList list;
        ASSERT_TRUE(loadDocument(path, list));
        QMap<QString, const Layer*> byName;
        layersByName(list.entries.front().document->GetRoot(), byName);
        for (const QString& line : expected.value(path)) {
            const QStringList f = line.split(QLatin1Char('|'));
            ASSERT_EQ(f.size(), 3) << line.toStdString();
            SCOPED_TRACE(f[0].toStdString());
            const Layer* layer = byName.value(f[0]);
            ASSERT_TRUE(layer);
            ASSERT_EQ(layer->GetLayerType(), Layer::TypeRaster);
            const auto& plane = static_cast<const RasterLayer&>(*layer).GetPlane();
            ASSERT_TRUE(plane);
            const IPoint at = layer->GetPixelOffset();
            EXPECT_EQ(QStringLiteral("%1 %2 %3 %4").arg(at.x).arg(at.y).arg(at.x + plane->width()).arg(at.y + plane->height()),
                      f[1]);
            QStringList sums;
            for (const ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
                qint64 sum = 0;
                for (const float v : samples(*plane->channel(id)))
                    sum += qint64(std::lround(v * 255));
                sums << QString::number(sum);
            }
            EXPECT_EQ(sums.join(QLatin1Char(' ')), f[2]);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 4);
}

// An adjustment clipped to the record below it, both blending their clipped layers as a group,
// is bracketed with that record; the brackets balance in every arrangement, so the tree loads.
TEST(PsdLayerTree, ClippedAdjustmentsAreBracketedWithTheirBase)
{
    RegisterAdjustmentPayloads();
    struct Rec
    {
        const char* name;
        int section;
        bool adjustment, clipped, blendClipped;
    };
    struct Case
    {
        const char* what;
        std::vector<Rec> records;  // bottom first
        QStringList after;
        QStringList tree;  // top first
        const char* unclipped = nullptr;  // a top-level layer read as not clipped
    };
    const Case cases[] = {
        {"clipped adjustment over a layer",
         {{"Bg", 0, false, false, true}, {"L", 0, false, false, true}, {"A", 0, true, true, true}},
         {"Bg", "+/3", "L", "A", "+/2"},
         {"(A L)", "Bg"}},
        {"the layer below does not blend its clipped layers as a group",
         {{"Bg", 0, false, false, true}, {"L", 0, false, false, false}, {"A", 0, true, true, true}},
         {"Bg", "L", "A"},
         {"A", "L", "Bg"}},
        // Not clipped, it acts on everything below: a bracket would keep Bg from it.
        {"adjustment not clipped",
         {{"Bg", 0, false, false, true}, {"L", 0, false, false, true}, {"A", 0, true, false, true}},
         {"Bg", "L", "A"},
         {"A", "L", "Bg"}},
        {"the bottom record is never bracketed",
         {{"L", 0, false, false, true}, {"A", 0, true, true, true}},
         {"L", "A"},
         {"A", "L"}},
        {"clipped adjustment over a group",
         {{"Bg", 0, false, false, true}, {"", 3, false, false, true}, {"M", 0, false, false, true},
          {"G", 1, false, false, true}, {"A", 0, true, true, true}},
         {"Bg", "+/3", "/3", "M", "G/1", "A", "+/2"},
         {"(A G(M))", "Bg"}},
        {"clipped adjustment at the bottom of a group",
         {{"Bg", 0, false, false, true}, {"", 3, false, false, true}, {"A", 0, true, true, true},
          {"G", 1, false, false, true}},
         {"Bg", "/3", "A", "G/1"},
         {"G(A)", "Bg"}},
        {"unclipped adjustment over a group",
         {{"Bg", 0, false, false, true}, {"", 3, false, false, true}, {"M", 0, false, false, true},
          {"G", 2, false, false, true}, {"A", 0, true, false, true}},
         {"Bg", "/3", "M", "G/2", "A"},
         {"A", "G(M)", "Bg"}},
        {"two clipped adjustments over a layer",
         {{"Bg", 0, false, false, true}, {"L", 0, false, false, true}, {"A1", 0, true, true, true},
          {"A2", 0, true, true, true}},
         {"Bg", "+/3", "+/3", "L", "A1", "+/2", "A2", "+/2"},
         {"(A2 (A1 L))", "Bg"}},
        // An adjustment has no pixels to clip to: what is clipped to it acts as it does, on
        // everything below (clipped, or bracketed with it, the two showed nothing).
        {"adjustment clipped to an adjustment",
         {{"Bg", 0, false, false, true}, {"L", 0, false, false, true}, {"A1", 0, true, false, true},
          {"A2", 0, true, true, true}},
         {"Bg", "L", "A1", "A2"},
         {"A2", "A1", "L", "Bg"},
         "A2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeRecords made;
        for (const Rec& rec : c.records) {
            PsdLayerRecord& r = made.add(QString::fromLatin1(rec.name), rec.section);
            r.index = quint32(made.psd.layers.size() - 1);
            r.clipping = rec.clipped;
            r.blendClipped = rec.blendClipped;
            if (rec.adjustment)
                r.blocks[PsdKey("nvrt")] = QByteArray();
        }
        made.psd.NormalizeLayerRecords();
        EXPECT_EQ(sectionsOf(made.psd.layers), c.after);
        ASSERT_EQ(made.build(), QStringLiteral("(no error)"));
        EXPECT_EQ(treeOf(made.document.GetRoot()), c.tree);
        for (const Layer::ptr_t& layer : made.document.GetRoot().children())
            if (c.unclipped && layer->GetName() == QLatin1String(c.unclipped))
                EXPECT_FALSE(layer->GetFlags() & Layer::FlagClipped);
    }
}

// Per file "FILE <path>", then per path resource (work path 1025, saved paths 2000 to 2998) of a
// file with layers a line: name | anchors of each subpath in pixels (x,y to 0.01, the first again
// for a closed one) separated by ";".
const char* const kPathsOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.psd.vector import Path, Subpath
sys.stdout.reconfigure(encoding='utf-8', errors='replace')
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
    except Exception:
        print('FAIL ' + path); continue
    print('FILE ' + path)
    li = psd._record.layer_and_mask_information.layer_info
    if not (li and li.layer_records): continue
    w, h = psd.width, psd.height
    for k, v in psd.image_resources.items():
        if not (int(k) == 1025 or 2000 <= int(k) <= 2998): continue
        subs = []
        for p in Path.frombytes(v.data):
            if not isinstance(p, Subpath) or len(p) == 0: continue
            pts = ['%.2f,%.2f' % (n.anchor[1] * w, n.anchor[0] * h) for n in p]
            if p.is_closed(): pts.append(pts[0])
            subs.append(' '.join(pts))
        print(v.name + '|' + ';'.join(subs))
)";

QString anchorsOf(const DocPath& path)
{
    const DocPath::sDataHolder& d = *path.GetData();
    QStringList subs;
    for (const VPath::ptr_t& p : *d.paths) {
        QStringList pts;
        for (size_t i = 0; i < p->points.size(); ++i) {
            const VPathPoint& q = p->points[i];
            const bool end = q.kind == VPathPoint::MoveTo ||
                             (q.kind == VPathPoint::CurveData && i >= 2 && p->points[i - 2].kind == VPathPoint::CurveTo);
            if (end)
                pts << QString::asprintf("%.2f,%.2f", q.x + d.originX, q.y + d.originY);
        }
        subs << pts.join(QLatin1Char(' '));
    }
    return path.GetName() + QLatin1Char('|') + subs.join(QLatin1Char(';'));
}

TEST(PsdLayerTree, PathResourcesBecomeDocumentPaths)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kPathsOracle, files);
    int paths = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (expected[path].isEmpty() || expected[path] == QStringList{QStringLiteral("FAIL")})
            continue;
        DocumentList list;
        ASSERT_TRUE(loadDocument(path, list));
        QStringList ours;
        for (const DocPath::ptr_t& p : list.entries.front().document->Paths())
            ours << anchorsOf(*p);
        EXPECT_EQ(ours, expected[path]);
        paths += ours.size();
    }
    EXPECT_GE(paths, 8);
}

}  // namespace
