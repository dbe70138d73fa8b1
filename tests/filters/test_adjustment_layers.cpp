// Adjustment layers in a document, one of each kind: the scene graph composites each to what the
// engine makes of the photo below (in the engine's working format where it asks for one), and a
// native save and load keeps the layers, their values and so the composite.

#include "adjustment_test_support.h"
#include "filter_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <limits>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

namespace {

// Every pixel list here has W * H = 6720 entries, row by row. engineOutput builds its plane at
// this width and savedBytes passes the size to the save options, so the photo and the expected
// pixels change size together.
constexpr int W = 96, H = 70;

// Like the other makers, it returns a new object on each call and leaves ownership to the caller.
// The first test depends on that: one call feeds the document, a second one the engine. Two
// different channel entries are set, so a stored form that kept entry 0 alone would lose a value.
Adjustment* levels()
{
    auto* a = new Adjustment_Levels();
    a->channels[0].SrcDark = 0.1f;
    a->channels[0].Gamma = 1.6f;
    a->channels[3].DstLight = 0.7f;
    return a;
}

Adjustment* threshold()
{
    auto* a = new Adjustment_Threshold();
    a->threshold = 42;
    return a;
}

Adjustment* posterize()
{
    auto* a = new Adjustment_Posterize();
    a->levels = 6;
    return a;
}

Adjustment* curves()
{
    auto* a = new Adjustment_Curves();
    // The outer points do not reach 0 and 1 on the output side, and the middle one lifts 0.4 to
    // 0.6, so both the ends and the inside of the curve matter.
    a->channels[0].points = {{0, 0.05f}, {0.4f, 0.6f}, {1, 0.95f}};
    // This curve has its first point at 0.2 instead of 0, so inputs below the first point occur
    // too.
    a->channels[4].points = {{0.2f, 0}, {1, 1}};
    return a;
}

Adjustment* exposure()
{
    auto* a = new Adjustment_Exposure();
    a->exposition = 0.8f;
    a->offset = 0.05f;
    a->gamma = 1.4f;
    return a;
}

// Has no values to set, so the round trip rests on the type alone.
Adjustment* invert()
{
    return new Adjustment_Invert();
}

Adjustment* vibrance()
{
    auto* a = new Adjustment_VibranceSaturation();
    a->vibrance = 60;
    a->saturation = -25;
    return a;
}

Adjustment* selectiveColor()
{
    auto* a = new Adjustment_SelectiveColor();
    a->params.relative = false;
    a->params.range(Adjustment_SelectiveColor::Greens)[Adjustment_SelectiveColor::Magenta] = 0.8f;
    a->params.range(Adjustment_SelectiveColor::Greens)[Adjustment_SelectiveColor::Black] = -0.3f;
    return a;
}

Adjustment* photoFilter()
{
    auto* a = new Adjustment_PhotoFilter();
    a->params.density = 70;
    a->params.filterType = 3;
    return a;
}

Adjustment* colorBalance()
{
    auto* a = new Adjustment_ColorBalance();
    a->params.shifts = {-40, 0, 20, 30, -50, 0, 0, 10, 60};
    return a;
}

// A warping table of its own, carried by the document (no LUT file).
Adjustment* lut3d()
{
    auto* a = new Adjustment_LUT3D();
    a->params.name = QStringLiteral("LayersTest.cube");
    auto t = std::make_shared<cLUT_1D3_3D>();
    t->resize3D(5);
    // Raises the values that resize3D left in the grid to the power 1.0, 1.3 or 1.6 in turn. For
    // example 0.5 stays 0.5, becomes about 0.41 or about 0.33, while 0 and 1 keep their place.
    for (size_t i = 0; i < t->grid.values().size(); ++i)
        t->grid.values()[i] = std::pow(t->grid.values()[i], 1.0f + 0.3f * float(i % 3));
    t->gridActive = true;
    a->params.table = t;
    return a;
}

Adjustment* brightnessContrast()
{
    auto* a = new Adjustment_BrightnessContrast();
    a->brightness = 20;
    a->contrast = 35;
    return a;
}

Adjustment* hueSaturation()
{
    auto* a = new Adjustment_HueSaturation();
    a->params.ranges[0].hue = 0.2f;
    a->params.ranges[0].saturation = 0.3f;
    return a;
}

Adjustment* gradientMapSolid()
{
    auto* a = new Adjustment_GradientMapSolid();
    DataStorage::GradientStop mid;
    mid.position = 0.45f;
    mid.color = DataStorage::ColorExchange(QColor(200, 40, 90));
    // Inserting at index 1 needs at least one stop in the default gradient already; the new stop
    // goes right after the first.
    a->params.gradient.stops.insert(1, mid);
    a->params.smoothness = 80;
    return a;
}

Adjustment* gradientMapNoise()
{
    auto* a = new Adjustment_GradientMapNoise();
    // A fixed seed, because the document and the engine each get an object from a separate call
    // and both must yield the same gradient.
    a->params.seed = 31;
    a->params.colorModel = 1;
    // Dithering makes the result depend on a pixel's position as well as its colour, which is why
    // engineOutput keeps the photo's row width.
    a->params.dithering = true;
    return a;
}

Adjustment* blackAndWhite()
{
    return new Adjustment_BlackAndWhite();
}

WorkSpace::ptr_t workspaceOf(const DocumentData::ptr_t& doc)
{
    // The workspace must be constructed between this call and the reset below: the factory is set
    // for that one construction and emptied again, so it does not stay in force for code that runs
    // later.
    Orvex::Document::Detail::RegisterCompositingSceneGraph();
    WorkSpace::ptr_t ws = new WorkSpace();
    Orvex::Document::Detail::SetSceneGraphFactory({});
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws->SetDocument(s, QString(), true);
    return ws;
}

std::vector<Rgb> compositeOf(const WorkSpace::ptr_t& ws)
{
    // Converts to 8-bit values, the same depth engineOutput returns, so that the two lists can be
    // compared exactly.
    return pixelsOf(ws->GetSceneGraph()->CompositePlane(2), DataStorage::ChannelU8);
}

// The photo with adjustment layers over it, bottom first.
DocumentData::ptr_t documentWith(const std::vector<Adjustment*>& adjustments)
{
    DocumentData::ptr_t doc = FilterTest::makePhoto(W, H);
    // At this point the photo is the root's only child, so front() finds it. Once adjustments are
    // added it is the last child, and loaded() therefore looks it up with back().
    Layer::ptr_t& photo = doc->FindLayer(doc->GetRoot().children().front()->GetId());
    photo->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    photo->CalcBounds(nullptr);
    for (Adjustment* a : adjustments) {
        AdjustLayer::ptr_t layer(new AdjustLayer());
        // The smart pointer takes over the raw object here, so the caller must not wrap or reuse
        // the same pointer elsewhere.
        layer->SetAdjustment(Adjustment::ptr_t(a));
        layer->SetName(QString::number(a->GetAdjustmentType()));
        layer->SetChannels(doc->GetChannelSet());
        layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        Layer::ptr_t holder(layer);
        doc->AddLayer(holder, 0, 0, 1);
    }
    return doc;
}

// The engines applied one after the other to the photo's pixels.
std::vector<Rgb> engineOutput(const std::vector<Adjustment::ptr_t>& adjustments)
{
    // Rebuilds the photo from the same background function instead of reading the document, so the
    // expectation does not pass through the scene graph. With an empty adjustment list the loop
    // further down does nothing and the plain photo comes back, which the first test uses as its
    // baseline.
    std::vector<Rgb> px(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[size_t(y) * W + size_t(x)] = {double(FilterTest::background(x, y, 0)),
                                             double(FilterTest::background(x, y, 1)),
                                             double(FilterTest::background(x, y, 2))};
    // The photo's own shape: a dither's noise belongs to the pixel's place.
    PixelPlane plane = rowPlane(px, DataStorage::ChannelU8, W);
    // Each engine receives the result of the one before, so the list order has to match the
    // bottom-first order given to documentWith.
    for (const Adjustment::ptr_t& a : adjustments) {
        ChannelRegions regions;
        regions.add(0x1Cu, plane.rect());
        // A new holder for each engine, so nothing precalculated for one adjustment reaches the
        // next.
        PrecalcHolder context;
        // The mask and the type start as the plane's own format, and RequestFormat may change
        // them. Both must be unchanged for the engine to run in place on the 8-bit plane; a change
        // in either one leads to the working copy.
        uint32_t ch = 0x1Cu;
        int type = DataStorage::ChannelU8;
        DataStorage::ProfilePtr profile;
        a->RequestFormat(ch, type, profile);
        if (type == DataStorage::ChannelU8 && ch == 0x1Cu) {
            a->Apply(plane, plane, regions, 0, nullptr, context);
            continue;
        }
        // The working copy the compositor makes for an engine that asks for another format.
        PixelPlane working(ch, type, plane.size());
        working.copyRegion(plane, RectRegion(plane.rect()), IPoint(0, 0));
        a->Apply(working, working, regions, 0, nullptr, context);
        // Going back to 8 bits after each such engine means the next one starts from rounded
        // values. Keeping the higher precision across the stack could shift later results and
        // break the exact comparison.
        plane.copyRegion(working, RectRegion(plane.rect()), IPoint(0, 0));
    }
    std::vector<Rgb> out = pixelsOf(plane, DataStorage::ChannelU8);
    return out;
}

// An empty string means equal, so the tests compare the result with "" for both equality and
// difference. There is no tolerance, since both lists come from 8-bit data. The index reported is
// row by row: with a width of 96, pixel 100 is x = 4, y = 1.
std::string firstDifference(const std::vector<Rgb>& got, const std::vector<Rgb>& want)
{
    if (got.size() != want.size())
        return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].r != want[i].r || got[i].g != want[i].g || got[i].b != want[i].b)
            return "pixel " + std::to_string(i) + ": " + std::to_string(got[i].r) + "," + std::to_string(got[i].g) +
                   "," + std::to_string(got[i].b) + " for " + std::to_string(want[i].r) + "," +
                   std::to_string(want[i].g) + "," + std::to_string(want[i].b);
    return {};
}

// The document written by the native format into memory.
QByteArray savedBytes(const WorkSpace::ptr_t& ws)
{
    using namespace Orvex::Document::FileFormat;
    DocumentList list;
    list.entries.push_back({ws->GetDocument(), QString()});
    FileFormatOrvex format;
    int used = 0, lost = 0;
    // Fills two bit masks: the features used go on to CreateSaveOptions, while the lost ones are
    // tested just for the layer bit. The check does not stop the function, so a failure there
    // still lets the save run.
    format.GetDocumentFeatures(list, ws->GetSceneGraph()->CompositePlane(2), &used, &lost);
    EXPECT_FALSE(lost & Lost::NonRasterLayers) << "every adjustment here has a stored form";
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(W, H), used, 0, QString());
    format.SetSaveDocument(options, list, ws->GetSceneGraph()->CompositePlane(2));
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    // The options hold a plain pointer to this local buffer, so they must not be used after the
    // function returns. The device has to be set before Save.
    options->device = &file;
    EXPECT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();
    // A failed save is reported but still returns whatever was written; the second test checks for
    // an empty result itself.
    return file.data();
}

// A native file read back; null when it holds no single document.
DocumentData::ptr_t loaded(const QByteArray& bytes)
{
    using namespace Orvex::Document::FileFormat;
    FileFormatOrvex format;
    DocumentList back;
    QBuffer in;
    in.setData(bytes);
    // A failed load is recorded without leaving the function; the entry count below then decides
    // whether a document or null is returned, so callers must test the pointer.
    EXPECT_TRUE(format.LoadData(&in, back, nullptr)) << format.GetLastError().toStdString();
    if (back.entries.size() != 1)
        return {};
    DocumentData::ptr_t doc = back.entries[0].document;
    Layer::ptr_t& photo = doc->FindLayer(doc->GetRoot().children().back()->GetId());
    photo->CalcBounds(nullptr);
    return doc;
}

// The document written by the native format into memory and read back.
DocumentData::ptr_t savedAndLoaded(const WorkSpace::ptr_t& ws)
{
    return loaded(savedBytes(ws));
}

} // namespace

// For each case the expected pixels come from the engines alone and are compared with two
// composites, one before the save and one after the reload. A failed ASSERT leaves the whole test,
// so the cases after it do not run, while a failed EXPECT lets them go on.
TEST(AdjustmentLayers, EachCompositesToItsEngineAndSurvivesANativeSave)
{
    FilterTest::ensureApp();
    RegisterAdjustmentPayloads();
    using Make = Adjustment* (*)();
    const struct
    {
        const char* name;
        // Holds functions instead of objects, since each case needs two separate sets of
        // adjustments.
        std::vector<Make> stack;
    } cases[] = {{"levels", {levels}},
                 {"threshold", {threshold}},
                 {"posterize", {posterize}},
                 {"invert", {invert}},
                 {"exposure", {exposure}},
                 {"curves", {curves}},
                 {"vibrance", {vibrance}},
                 {"selective colour", {selectiveColor}},
                 {"photo filter", {photoFilter}},
                 {"colour balance", {colorBalance}},
                 {"3D LUT", {lut3d}},
                 {"brightness/contrast", {brightnessContrast}},
                 {"hue/saturation", {hueSaturation}},
                 {"black and white", {blackAndWhite}},
                 {"solid gradient map", {gradientMapSolid}},
                 {"noise gradient map", {gradientMapNoise}},
                 {"all", {levels, curves, exposure, vibrance, selectiveColor, photoFilter, colorBalance, lut3d,
                          brightnessContrast, hueSaturation, posterize, invert, blackAndWhite, threshold}},
                 {"gradient maps", {levels, gradientMapSolid, gradientMapNoise}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Adjustment*> layers;
        std::vector<Adjustment::ptr_t> engines;
        for (Make make : c.stack) {
            layers.push_back(make());
            engines.emplace_back(make());
        }
        const auto want = engineOutput(engines);
        const auto photo = engineOutput({});
        // Without this check, an adjustment that changes nothing would pass even if its layer were
        // ignored by the compositor.
        ASSERT_NE(firstDifference(want, photo), "") << "the case must change the photo";

        const DocumentData::ptr_t doc = documentWith(layers);
        const WorkSpace::ptr_t ws = workspaceOf(doc);
        EXPECT_EQ(firstDifference(compositeOf(ws), want), "");

        const DocumentData::ptr_t back = savedAndLoaded(ws);
        ASSERT_TRUE(back);
        // The extra child is the photo: the "all" case has 14 adjustments and so expects 15
        // children.
        ASSERT_EQ(back->GetRoot().children().size(), c.stack.size() + 1);
        for (size_t i = 0; i < c.stack.size(); ++i) {
            // The adjustments occupy the indexes before the photo, in the same order in both
            // documents. The cast gives null for any other kind of layer, which the ASSERT below
            // catches before the pointers are used.
            const auto* was = qobject_cast<const AdjustLayer*>(doc->GetRoot().children()[i].get());
            const auto* is = qobject_cast<const AdjustLayer*>(back->GetRoot().children()[i].get());
            ASSERT_TRUE(was && is && is->GetAdjustment()) << i;
            EXPECT_EQ(is->GetAdjustment()->GetAdjustmentType(), was->GetAdjustment()->GetAdjustmentType());
            EXPECT_TRUE(is->GetAdjustment()->IsEqual(*was->GetAdjustment())) << i;
        }
        // Compared with the engine's output and not with the first composite, so an error common
        // to both composites would still show.
        EXPECT_EQ(firstDifference(compositeOf(workspaceOf(back)), want), "");
    }
}

// A native document whose stored exposure values were damaged by hand (the bytes of one float
// patched in the saved file): a value that is no finite number loads as the field's default, one
// beyond the panel's range as its nearest end, and the composite is the engine's with what the
// layer holds, never black.
TEST(AdjustmentLayers, ANativeFileWithValuesThatAreNotFiniteLoadsTheDefaults)
{
    FilterTest::ensureApp();
    RegisterAdjustmentPayloads();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Markers no other float of the file holds.
    constexpr float kExposition = 0.8125f, kOffset = 0.0546875f, kGamma = 1.4375f;
    const struct
    {
        const char* name;
        // The marker selects the field to damage and stored is what replaces it. The markers are
        // sums of powers of two, such as 0.8125 = 13/16, so they are exact as floats and can be
        // found by their bytes and compared with ==.
        float marker, stored;
        // The two fields not patched keep their markers. An infinity counts as not finite and
        // gives the default, not the end of the range: for gamma, inf gives 1 but 1e30 gives 10.
        float exposition, offset, gamma; // what the layer then holds
    } cases[] = {
        {"exposition nan", kExposition, nan, 0, kOffset, kGamma},
        {"exposition -inf", kExposition, -inf, 0, kOffset, kGamma},
        {"exposition beyond", kExposition, 1e30f, 20, kOffset, kGamma},
        {"offset inf", kOffset, inf, kExposition, 0, kGamma},
        {"offset -nan", kOffset, -nan, kExposition, 0, kGamma},
        {"gamma nan", kGamma, nan, kExposition, kOffset, 1},
        {"gamma inf", kGamma, inf, kExposition, kOffset, 1},
        {"gamma beyond", kGamma, 1e30f, kExposition, kOffset, 10},
    };
    // Hides the maker of the same name inside this test, as the values must vary by case.
    const auto exposure = [](float e, float o, float g) {
        auto* a = new Adjustment_Exposure();
        a->exposition = e;
        a->offset = o;
        a->gamma = g;
        return a;
    };
    // Saved once; each case patches its own copy of these bytes.
    const QByteArray saved = savedBytes(workspaceOf(documentWith({exposure(kExposition, kOffset, kGamma)})));
    ASSERT_FALSE(saved.isEmpty());
    // Gives the float's bit pattern in little-endian order whatever the machine: 0.8125 is
    // 0x3F500000, so the bytes are 00 00 50 3F. The length is passed explicitly because a zero
    // byte would otherwise end the array early.
    const auto bytesOf = [](float f) {
        quint32 u = 0;
        std::memcpy(&u, &f, 4);
        char le[4];
        qToLittleEndian(u, le);
        return QByteArray(le, 4);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = saved;
        const int at = bytes.indexOf(bytesOf(c.marker));
        ASSERT_GE(at, 0);
        // Searching on from at + 1 also finds an overlapping match. A second hit would leave it
        // unclear whether the patch reaches the intended field.
        ASSERT_EQ(bytes.indexOf(bytesOf(c.marker), at + 1), -1) << "the marker must be unique";
        // Four bytes replace four, so the file keeps its length and the data after them keeps its
        // offsets.
        bytes.replace(at, 4, bytesOf(c.stored));
        const DocumentData::ptr_t doc = loaded(bytes);
        ASSERT_TRUE(doc);
        const auto* layer = qobject_cast<const AdjustLayer*>(doc->GetRoot().children().front().get());
        ASSERT_TRUE(layer);
        const auto* held = qobject_cast<const Adjustment_Exposure*>(layer->GetAdjustment().get());
        ASSERT_TRUE(held);
        // A NaN that got through would fail here too, since NaN is equal to nothing, itself
        // included.
        EXPECT_EQ(held->exposition, c.exposition);
        EXPECT_EQ(held->offset, c.offset);
        EXPECT_EQ(held->gamma, c.gamma);
        // Built from the expected values, not from what the layer holds, so the picture is checked
        // independently of the field checks above.
        const auto want = engineOutput({Adjustment::ptr_t(exposure(c.exposition, c.offset, c.gamma))});
        const auto black = std::vector<Rgb>(want.size(), Rgb{0, 0, 0});
        // Makes sure the expected picture is not black itself; otherwise a black composite would
        // match it.
        ASSERT_NE(firstDifference(want, black), "");
        EXPECT_EQ(firstDifference(compositeOf(workspaceOf(doc)), want), "");
    }
}
