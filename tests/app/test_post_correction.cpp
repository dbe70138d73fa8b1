// The post-corrections in the main window's layers: created hidden at the front of the document,
// changed by the panels in one undo step per change, composited, and read back after undo (the
// adjustments themselves: tests/filters/test_adjustments.cpp).

#include "adjustment_test_support.h"
#include "app_test_support.h"
#include "filter_test_support.h"

#include "app/PostCorrection.h"
#include "app/PostCorrectionPanels.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "document/workspace/DocumentCrop.h"
#include "document/workspace/WorkSpace.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "formats/native/OrvexPayloads.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QBuffer>
#include <QCheckBox>
#include <QColor>
#include <QSignalSpy>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

using namespace AdjustmentTest;

class PostCorrectionLayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        FilterTest::ensureApp();
        DocumentData::ptr_t doc = FilterTest::makePhoto(96, 64);
        // The scene graph draws a layer through its blend options, within its cached bounds.
        Layer::ptr_t& photo = doc->FindLayer(doc->GetRoot().children().front()->GetId());
        photo->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        photo->CalcBounds(nullptr);
        pc.createPostCorrectionLayers(*doc);
        // The compositing scene graph: it composites adjustment layers.
        Orvex::Document::Detail::RegisterCompositingSceneGraph();
        ws = new WorkSpace();
        Orvex::Document::Detail::SetSceneGraphFactory({});
        sDocumentSnapshots s;
        s.entries.push_back({doc, QString()});
        ws->SetDocument(s, QString(), true);
        sepia = std::make_unique<QCheckBox>();
        post = new Adj_PostUI(&pc.hueSaturation, &pc.brightnessContrast);
        vignette = new Adj_VignetteUI(&pc.vignetteParams);
        pc.setWorkSpace(ws.get());
        pc.setPanels(post, vignette, sepia.get());
        QObject::connect(post, &Adj_PostUI::DefferedUpdateBC, &pc, &PostCorrection::OnBrightnessContrastChanged);
        QObject::connect(post, &Adj_PostUI::DefferedUpdateHS, &pc, &PostCorrection::OnHueSaturationChanged);
        QObject::connect(vignette, &Adj_VignetteUI::DefferedUpdate, &pc, &PostCorrection::OnVignetteChanged);
        QObject::connect(sepia.get(), &QCheckBox::toggled, &pc, &PostCorrection::OnColorOverlayChanged);
        stepsBefore = FilterTest::undoSteps(*ws);
        pc.documentInstalled();
        original = composite();
        ASSERT_GT(original[0].r + original[0].g + original[0].b, 100.0); // the photo, not an empty composite
    }
    void TearDown() override
    {
        delete post;
        delete vignette;
    }

    std::vector<Rgb> composite() { return pixelsOf(ws->GetSceneGraph()->CompositePlane(2), DataStorage::ChannelU8); }
    const AdjustLayer* layer(uint32_t id) const
    {
        return qobject_cast<const AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
    }

    PostCorrection pc;
    WorkSpace::ptr_t ws;
    Adj_PostUI* post = nullptr;
    Adj_VignetteUI* vignette = nullptr;
    std::unique_ptr<QCheckBox> sepia;
    std::vector<Rgb> original;
    int stepsBefore = 0;
    int steps() { return FilterTest::undoSteps(*ws) - stepsBefore; }
};

TEST_F(PostCorrectionLayers, LayersAreHiddenAtTheFrontInTheirOrder)
{
    const auto& children = ws->GetDocument()->GetRoot().children();
    ASSERT_EQ(children.size(), 5u);
    const uint32_t order[] = {pc.vignetteLayerId, pc.hueSaturationLayerId, pc.brightnessContrastLayerId,
                              pc.blackAndWhiteLayerId};
    // The names in the context "Adjustments" as the catalogue gives them (Hue/Saturation), but the
    // black-and-white layer's, which is not translated.
    const auto adjustments = [](const char* name) { return QCoreApplication::translate("Adjustments", name); };
    const QString names[] = {adjustments("Vignette"), adjustments("HueSaturation"), adjustments("Brightness/Contrast"),
                             QStringLiteral("BlackAndWhite")};
    EXPECT_EQ(names[1], QStringLiteral("Hue/Saturation"));
    for (int i = 0; i < 4; ++i) {
        const AdjustLayer* l = layer(order[i]);
        ASSERT_NE(l, nullptr) << i;
        EXPECT_EQ(children[size_t(i)].get(), l) << i;
        EXPECT_EQ(l->GetName(), names[i]);
        EXPECT_FALSE(l->IsVisible());
    }
    // Defaults make no undo step and leave the photo as it is.
    EXPECT_EQ(steps(), 0);
    const auto* sepiaLayer = qobject_cast<const Adjustment_BlackAndWhite*>(layer(pc.blackAndWhiteLayerId)->GetAdjustment().get());
    ASSERT_NE(sepiaLayer, nullptr);
    EXPECT_FLOAT_EQ(sepiaLayer->params.hue, 0.1f);
    EXPECT_FLOAT_EQ(sepiaLayer->params.saturation, 0.3f);
}

TEST_F(PostCorrectionLayers, EachChangeIsOneUndoStepAndUndoReadsTheValuesBack)
{
    post->vBrightness->setValue(10);
    EXPECT_EQ(pc.brightnessContrast.brightness, 10);
    EXPECT_EQ(steps(), 1);
    EXPECT_TRUE(layer(pc.brightnessContrastLayerId)->IsVisible());
    // The composite is the photo through the brightness formula (f = 1.1, integer arithmetic).
    const auto bright = composite();
    for (size_t i = 0; i < bright.size(); i += 7)
        ASSERT_NEAR(bright[i].r, std::min(255.0, 1.1 * original[i].r), 1.0) << i;

    // The same property again joins its step; another property is a step of its own.
    post->vBrightness->setValue(20);
    EXPECT_EQ(steps(), 1);
    sepia->setChecked(true);
    EXPECT_EQ(steps(), 2);
    post->vBrightness->setValue(0);
    EXPECT_EQ(steps(), 3);
    EXPECT_FALSE(layer(pc.brightnessContrastLayerId)->IsVisible());

    ws->Undo();
    pc.syncPostCorrectionFromLayers();
    EXPECT_EQ(pc.brightnessContrast.brightness, 20);
    EXPECT_EQ(post->vBrightness->value(), 20);
    EXPECT_TRUE(layer(pc.brightnessContrastLayerId)->IsVisible());
    EXPECT_TRUE(sepia->isChecked());
    ws->Undo();
    pc.syncPostCorrectionFromLayers();
    EXPECT_FALSE(sepia->isChecked());
    EXPECT_FALSE(pc.sepiaOn);
    EXPECT_EQ(steps(), 1);

    // The vignette: undo puts the earlier values back into the panel.
    vignette->vintageAmount->setValue(40);
    pc.vignetteParams.amount = 40;
    pc.OnVignetteChanged();
    EXPECT_TRUE(layer(pc.vignetteLayerId)->IsVisible());
    EXPECT_EQ(steps(), 2);
    ws->Undo();
    pc.syncPostCorrectionFromLayers();
    EXPECT_EQ(pc.vignetteParams.amount, 0);
    EXPECT_EQ(vignette->vintageAmount->value(), 0);
    EXPECT_FALSE(layer(pc.vignetteLayerId)->IsVisible());
}

TEST_F(PostCorrectionLayers, SepiaAndResetsMakeStepsOnlyForChanges)
{
    sepia->setChecked(true);
    EXPECT_TRUE(pc.sepiaOn);
    EXPECT_TRUE(layer(pc.blackAndWhiteLayerId)->IsVisible());
    EXPECT_EQ(steps(), 1);
    const auto toned = composite();
    // Sepia: every pixel is a tint of hue 0.1 (36 degrees) at HSL saturation 0.3 or grey.
    for (size_t i = 0; i < toned.size(); i += 11) {
        const QColor c = QColor::fromRgbF(toned[i].r / 255, toned[i].g / 255, toned[i].b / 255);
        if (c.hslSaturationF() > 0.05) {
            ASSERT_NEAR(c.hslHueF(), 0.1, 0.02) << i;
        }
    }
    ws->Undo();
    pc.syncPostCorrectionFromLayers();
    EXPECT_FALSE(sepia->isChecked());
    EXPECT_FALSE(pc.sepiaOn);

    // The colour reset with everything at the defaults makes no step.
    const int steps = FilterTest::undoSteps(*ws);
    post->OnRestoreDefaults();
    pc.OnColorOverlayDefaults();
    EXPECT_EQ(FilterTest::undoSteps(*ws), steps);

    // The same saturation twice emits once; a change below 1e-6 emits nothing.
    QSignalSpy hs(post, &Adj_PostUI::DefferedUpdateHS);
    post->vSaturation->setValue(30);
    post->vSaturation->setValue(30);
    EXPECT_EQ(hs.count(), 1);
    EXPECT_FLOAT_EQ(pc.hueSaturation.ranges[0].saturation, 0.3f);
    EXPECT_TRUE(layer(pc.hueSaturationLayerId)->IsVisible());
    post->OnRestoreDefaults();
    EXPECT_FALSE(layer(pc.hueSaturationLayerId)->IsVisible());
    EXPECT_EQ(post->vSaturation->value(), 0);
}

// Every value a colour control takes shows again after an undo reads the values back from the
// layers: saturation is kept as value / 100 and hue as value * pi / 180 in floats, and some of
// them come back a hair below the integer they were (0.53f * 100 = 52.9999962).
TEST_F(PostCorrectionLayers, EveryColourValueComesBackToItsControl)
{
    const struct
    {
        const char* name;
        GUI::Param* control;
        int lo, hi;
    } controls[] = {{"saturation", post->vSaturation, -100, 100}, {"hue", post->vHue, -180, 180}};
    for (const auto& c : controls) {
        for (int v = c.lo; v <= c.hi; ++v) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(v));
            c.control->setValue(v);
            sepia->setChecked(!sepia->isChecked()); // a later step to undo
            ws->Undo();
            pc.syncPostCorrectionFromLayers();
            ASSERT_EQ(c.control->value(), v);
        }
        c.control->setValue(0);
    }
}

// Typed into the spin box by hand, the same.
TEST_F(PostCorrectionLayers, ATypedSaturationComesBackAfterUndoAndRedo)
{
    for (const char* typed : {"53", "-59", "100", "-100", "7"}) {
        SCOPED_TRACE(typed);
        QSpinBox* box = post->vSaturation->spinBox()->spinBox();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(typed));
        QTest::keyClick(box, Qt::Key_Return);
        const int want = QString::fromLatin1(typed).toInt();
        ASSERT_EQ(post->vSaturation->value(), want);
        ASSERT_FLOAT_EQ(pc.hueSaturation.ranges[0].saturation, want / 100.0f);
        post->vBrightness->setValue(want / 2 + 1);
        ws->Undo();
        pc.syncPostCorrectionFromLayers();
        EXPECT_EQ(post->vSaturation->value(), want);
        ws->Redo();
        pc.syncPostCorrectionFromLayers();
        EXPECT_EQ(post->vSaturation->value(), want);
        EXPECT_EQ(post->vBrightness->value(), want / 2 + 1);
    }
}

TEST(PostCorrectionValues, BeforeAnyDocumentOnlyTheValuesChange)
{
    OrvexTest::testApplication();
    PostCorrection pc;
    Adj_PostUI post(&pc.hueSaturation, &pc.brightnessContrast);
    QObject::connect(&post, &Adj_PostUI::DefferedUpdateBC, &pc, &PostCorrection::OnBrightnessContrastChanged);
    post.vContrast->setValue(-20);
    EXPECT_EQ(pc.brightnessContrast.contrast, -20);
    pc.OnAdjustmentsChanged();
    pc.OnColorOverlayChanged(true);
    EXPECT_TRUE(pc.sepiaOn);
    EXPECT_TRUE(pc.blackAndWhiteCorrection());
    EXPECT_TRUE(pc.brightnessContrastCorrection());
    EXPECT_FALSE(pc.vignetteCorrection());
    EXPECT_FALSE(pc.hueSaturationCorrection());
}

TEST_F(PostCorrectionLayers, TheVignetteLayerLaysItsColourAtTheAmount)
{
    pc.vignetteParams.color = QColor(0, 0, 0);
    pc.vignetteParams.amount = 60;
    pc.OnVignetteChanged();
    const auto shaded = composite();
    // The corner lies outside the outer curve: 40 % of the photo is left.
    EXPECT_NEAR(shaded[0].r, 0.4 * original[0].r, 1.0);
    EXPECT_NEAR(shaded[0].b, 0.4 * original[0].b, 1.0);
    const size_t centre = size_t(32 * 96 + 48);
    EXPECT_EQ(shaded[centre].g, original[centre].g);
}

// A change while the retouching filter's transaction is still open (a stroke it works on) must
// neither end that transaction nor join its undo step: it follows as a step of its own, whether
// the stroke is kept or given up.
TEST_F(PostCorrectionLayers, AChangeDuringAnotherTransactionWaitsForIt)
{
    const int strokeFlags = 6;
    const int noStep = 0x20000;
    const struct
    {
        bool kept;
        int brightness;
        bool sepiaOn;
        int vignetteAmount;
    } strokes[] = {{true, 25, true, 30}, {false, -10, false, 0}};
    for (const auto& s : strokes) {
        SCOPED_TRACE(s.kept ? "stroke kept" : "stroke given up");
        const bool shownBefore = layer(pc.brightnessContrastLayerId)->IsVisible();
        const int before = steps();
        ws->BeginTransaction(QStringLiteral("Stroke"), QString(), strokeFlags);
        post->vBrightness->setValue(s.brightness);
        sepia->setChecked(s.sepiaOn);
        pc.vignetteParams.amount = s.vignetteAmount;
        pc.OnVignetteChanged();
        QCoreApplication::processEvents();
        EXPECT_TRUE(ws->InTransaction()) << "the stroke's transaction was ended by a panel change";
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(layer(pc.brightnessContrastLayerId)->IsVisible(), shownBefore);
        if (s.kept)
            ws->CommitTransaction();
        else
            ws->EndTransaction(noStep);
        const int afterStroke = steps();

        QCoreApplication::processEvents();
        EXPECT_EQ(steps(), afterStroke + 3) << "then one step for each change";
        EXPECT_TRUE(layer(pc.brightnessContrastLayerId)->IsVisible());
        EXPECT_EQ(layer(pc.blackAndWhiteLayerId)->IsVisible(), s.sepiaOn);
        EXPECT_EQ(layer(pc.vignetteLayerId)->IsVisible(), s.vignetteAmount != 0);
        const auto* bc = qobject_cast<const Adjustment_BrightnessContrast*>(
            layer(pc.brightnessContrastLayerId)->GetAdjustment().get());
        ASSERT_TRUE(bc);
        EXPECT_EQ(bc->brightness, s.brightness);
    }
}

// After a crop to odd sizes the vignette lies on the new canvas: centred on it and as wide as it.
TEST_F(PostCorrectionLayers, TheVignetteFollowsACrop)
{
    const int W0 = 96;
    const IRect cut(7, 5, 88, 58); // 81 x 53
    ws->BeginTransaction(QStringLiteral("Crop"), QString(), 0);
    const unsigned changes = CropDocument(nullptr, *ws, cut, XFormUtils::XFormParams(), false);
    ASSERT_NE(changes, 0u);
    ws->NotifyChanges(changes);
    ws->CommitTransaction();
    ASSERT_EQ(ws->GetDocument()->GetSize(), ISize(81, 53));

    pc.vignetteParams.color = QColor(0, 0, 0);
    pc.vignetteParams.amount = 100;
    pc.OnVignetteChanged();
    const auto shaded = composite();
    const int W = cut.width(), H = cut.height();
    ASSERT_EQ(shaded.size(), size_t(W * H));
    // Black at full amount leaves (1 - mask) of the photo. On the middle row (y + 0.5 = H / 2)
    // the mask is the smoothstep of |x + 0.5 - W / 2| between 0.65 and 1.35 of W / 2.
    const int y = H / 2;
    const double rx = W / 2.0, rxi = 0.65 * rx, rxo = 1.35 * rx;
    for (int x = 0; x < W; ++x) {
        const Rgb before = original[size_t((y + cut.top) * W0 + x + cut.left)];
        const double t = std::clamp((std::fabs(x + 0.5 - rx) - rxi) / (rxo - rxi), 0.0, 1.0);
        const double kept = 1 - (3 * t * t - 2 * t * t * t);
        EXPECT_NEAR(shaded[size_t(y * W + x)].g, kept * before.g, 1.5) << "at x " << x;
    }
}

// Loading a grey picture: no colour to saturate or tint, so hue/saturation and Sepia go back to
// their defaults and their controls are disabled; brightness, contrast and the vignette stay.
TEST_F(PostCorrectionLayers, AGreyPictureResetsOnlyTheColourCorrections)
{
    post->vBrightness->setValue(20);
    post->vSaturation->setValue(50);
    sepia->setChecked(true);
    pc.vignetteParams.amount = 40;
    pc.OnVignetteChanged();
    const VignetteParams vignetteBefore = pc.vignetteParams;

    PixelPlane::ptr_t plane(new PixelPlane(0x2002u, DataStorage::ChannelU8, ISize(40, 30)));
    plane->channelRW(DataStorage::ChannelIds::Gray)->fillRectMax(IRect(0, 0, 40, 30));
    plane->channelRW(DataStorage::ChannelIds::Alpha)->fillRectMax(IRect(0, 0, 40, 30));
    RasterLayer::ptr_t raster(new RasterLayer());
    raster->SetPlane(plane);
    raster->SetChannels(0x2002u);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    DocumentData::ptr_t grey(new DocumentData());
    grey->SetSize(40, 30);
    grey->SetChannelSet(0x2002u);
    Layer::ptr_t held(raster);
    grey->AddLayer(held, 0, 0, 0);
    pc.createPostCorrectionLayers(*grey);
    sDocumentSnapshots s;
    s.entries.push_back({grey, QString()});
    ws->SetDocument(s, QString(), true);
    pc.documentInstalled();

    EXPECT_TRUE(pc.hueSaturation == [] {
        Adjustment_HueSaturation::sParams p;
        Adjustment_HueSaturation::initParams(p);
        return p;
    }());
    EXPECT_FALSE(pc.sepiaOn);
    EXPECT_FALSE(sepia->isChecked());
    EXPECT_FALSE(sepia->isEnabled());
    EXPECT_FALSE(post->vSaturation->isEnabled());
    EXPECT_EQ(post->vSaturation->value(), 0);
    EXPECT_TRUE(post->vBrightness->isEnabled());
    EXPECT_EQ(pc.brightnessContrast.brightness, 20);
    EXPECT_TRUE(pc.vignetteParams == vignetteBefore);
    // the new layers carry what was kept, and only that shows
    ASSERT_TRUE(layer(pc.brightnessContrastLayerId) && layer(pc.vignetteLayerId));
    EXPECT_TRUE(layer(pc.brightnessContrastLayerId)->IsVisible());
    EXPECT_TRUE(layer(pc.vignetteLayerId)->IsVisible());
    EXPECT_FALSE(layer(pc.hueSaturationLayerId)->IsVisible());
    EXPECT_FALSE(layer(pc.blackAndWhiteLayerId)->IsVisible());
    const auto* v = qobject_cast<const Adjustment_Vignette*>(layer(pc.vignetteLayerId)->GetAdjustment().get());
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->params == vignetteBefore);
}

// A corrected photo saved in the native format and opened again shows the same composite: the
// brightness/contrast, hue/saturation and sepia layers keep their values; only the vignette has
// no stored form, and the save says so.
TEST_F(PostCorrectionLayers, ANativeSaveKeepsTheCorrections)
{
    using namespace Orvex::Document::FileFormat;
    post->vBrightness->setValue(15);
    post->vContrast->setValue(-25);
    pc.hueSaturation.ranges[0].hue = 0.6f;
    pc.hueSaturation.ranges[0].saturation = 0.2f;
    pc.hueSaturation.ranges[2].lightness = -0.3f;
    pc.OnHueSaturationChanged();
    sepia->setChecked(true);
    const auto corrected = composite();
    ASSERT_NE(corrected[0].r, original[0].r);

    DocumentList list;
    list.entries.push_back({ws->GetDocument(), QString()});
    FileFormatOrvex format;
    int used = 0, lost = 0;
    format.GetDocumentFeatures(list, ws->GetSceneGraph()->CompositePlane(2), &used, &lost);
    EXPECT_TRUE(lost & Lost::NonRasterLayers) << "the vignette cannot be stored";
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(96, 64), used, 0, QString());
    format.SetSaveDocument(options, list, ws->GetSceneGraph()->CompositePlane(2));
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    options->device = &file;
    ASSERT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();

    DocumentList back;
    QBuffer in;
    in.setData(file.data());
    ASSERT_TRUE(format.LoadData(&in, back, nullptr)) << format.GetLastError().toStdString();
    ASSERT_EQ(back.entries.size(), 1u);
    const DocumentData::ptr_t doc = back.entries[0].document;
    for (uint32_t id : {pc.brightnessContrastLayerId, pc.hueSaturationLayerId, pc.blackAndWhiteLayerId}) {
        const auto* a = layer(id);
        const auto* b = qobject_cast<const AdjustLayer*>(doc->FindLayer(id).get());
        ASSERT_TRUE(a && b && b->GetAdjustment()) << id;
        EXPECT_EQ(a->IsVisible(), b->IsVisible());
        EXPECT_TRUE(a->GetAdjustment()->IsEqual(*b->GetAdjustment())) << id;
    }
    Layer::ptr_t& photo = doc->FindLayer(doc->GetRoot().children().back()->GetId());
    photo->CalcBounds(nullptr);
    Orvex::Document::Detail::RegisterCompositingSceneGraph();
    WorkSpace::ptr_t reopened = new WorkSpace();
    Orvex::Document::Detail::SetSceneGraphFactory({});
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    reopened->SetDocument(s, QString(), true);
    const auto again = pixelsOf(reopened->GetSceneGraph()->CompositePlane(2), DataStorage::ChannelU8);
    ASSERT_EQ(again.size(), corrected.size());
    for (size_t i = 0; i < again.size(); ++i) {
        ASSERT_EQ(again[i].r, corrected[i].r) << i;
        ASSERT_EQ(again[i].g, corrected[i].g) << i;
        ASSERT_EQ(again[i].b, corrected[i].b) << i;
    }

    // Without the vignette nothing is reported lost.
    DocumentData::ptr_t plain(new DocumentData());
    plain->SetSize(8, 8);
    for (Adjustment* a : std::initializer_list<Adjustment*>{new Adjustment_BrightnessContrast(),
                                                           new Adjustment_HueSaturation(),
                                                           new Adjustment_BlackAndWhite()}) {
        Layer::ptr_t l(new AdjustLayer());
        static_cast<AdjustLayer*>(l.get())->SetAdjustment(Adjustment::ptr_t(a));
        plain->AddLayer(l, 0, 0, 0);
    }
    DocumentList only;
    only.entries.push_back({plain, QString()});
    used = lost = 0;
    format.GetDocumentFeatures(only, PixelPlane(0x1Cu, DataStorage::ChannelU8, ISize(8, 8)), &used, &lost);
    EXPECT_FALSE(lost & Lost::NonRasterLayers);
}

namespace {

// Every channel of a plane, transparency included, as its bytes.
std::vector<uint8_t> planeBytes(const PixelPlane& p)
{
    std::vector<uint8_t> out;
    const int size = DataStorage::elementSizeOf(p.commonType());
    for (DataStorage::ChannelIdIterator id(p.channelMask(DataStorage::ChannelMasks::AllIds)); !id.atEnd(); ++id) {
        std::vector<uint8_t> c(size_t(p.width()) * size_t(p.height()) * size_t(size));
        DataStorage::getData(*p.channel(*id), p.rect(), c.data(), unsigned(p.width() * size));
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

std::vector<uint8_t> alphaOf(const PixelPlane& p)
{
    std::vector<uint8_t> a(size_t(p.width()) * size_t(p.height()));
    DataStorage::getData(*p.channel(DataStorage::ChannelIds::Alpha), p.rect(), a.data(), unsigned(p.width()));
    return a;
}

// Types a value into a spin box by hand and finishes the edit with Return.
void typeInto(QSpinBox* box, int value)
{
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// On a photo with transparency each correction, made through its control, changes the
// composite but not its transparency; undo gives back the composite's very bytes and redo the
// corrected ones.
TEST_F(PostCorrectionLayers, EachCorrectionUndoesAndRedoesToTheSameBytes)
{
    const int W = 96, H = 64;
    std::vector<uint8_t> rgb(size_t(W) * H * 3), alpha(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * W + size_t(x)) * 3 + size_t(c)] = uint8_t((x * 7 + y * 3 + c * 50) % 256);
            alpha[size_t(y) * W + size_t(x)] = uint8_t((x * 11 + y * 5) % 256); // 0 and 255 included
        }
    DocumentData::ptr_t doc = FilterTest::makePhotoOf(W, H, rgb, alpha);
    Layer::ptr_t& photo = doc->FindLayer(doc->GetRoot().children().front()->GetId());
    photo->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    photo->CalcBounds(nullptr);
    pc.createPostCorrectionLayers(*doc);
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws->SetDocument(s, QString(), true);
    pc.documentInstalled();
    auto plane = [&] { return ws->GetSceneGraph()->CompositePlane(2); };
    const std::vector<uint8_t> before = planeBytes(plane()), alphaBefore = alphaOf(plane());
    ASSERT_EQ(alphaBefore, alpha);

    const struct
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"brightness", [&] { typeInto(post->vBrightness->spinBox()->spinBox(), 40); }},
        {"contrast", [&] { typeInto(post->vContrast->spinBox()->spinBox(), -100); }},
        {"saturation", [&] { typeInto(post->vSaturation->spinBox()->spinBox(), -70); }},
        {"sepia", [&] { QTest::keyClick(sepia.get(), Qt::Key_Space); }},
        {"vignette", [&] { typeInto(vignette->vintageAmount->spinBox(), 80); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int stepsBefore = steps();
        c.change();
        ASSERT_EQ(steps(), stepsBefore + 1);
        const std::vector<uint8_t> after = planeBytes(plane());
        EXPECT_NE(after, before);
        EXPECT_EQ(alphaOf(plane()), alphaBefore);
        ws->Undo();
        pc.syncPostCorrectionFromLayers();
        EXPECT_EQ(planeBytes(plane()), before);
        ws->Redo();
        pc.syncPostCorrectionFromLayers();
        EXPECT_EQ(planeBytes(plane()), after);
        ws->Undo();
        pc.syncPostCorrectionFromLayers();
    }
}

// After an undo has put a control back, typing the value it had before is a change again.
TEST_F(PostCorrectionLayers, AValueTypedAgainAfterUndoIsAChangeAgain)
{
    const struct
    {
        const char* name;
        QAbstractSpinBox* box;
        const char* typed;
        std::function<double()> stored;
    } cases[] = {
        {"brightness", post->vBrightness->spinBox()->spinBox(), "35", [&] { return pc.brightnessContrast.brightness; }},
        {"contrast", post->vContrast->spinBox()->spinBox(), "-45", [&] { return pc.brightnessContrast.contrast; }},
        {"saturation", post->vSaturation->spinBox()->spinBox(), "60",
         [&] { return std::lround(pc.hueSaturation.ranges[0].saturation * 100.0); }},
        {"amount", vignette->vintageAmount->spinBox(), "40", [&] { return pc.vignetteParams.amount; }},
        {"size", vignette->vintageMidp->spinBox(), "80", [&] { return pc.vignetteParams.midpoint; }},
        {"shape", vignette->vintageRndss->spinBox(), "-60", [&] { return pc.vignetteParams.roundness; }},
        {"smoothness", vignette->vintageFeather->spinBox(), "90", [&] { return pc.vignetteParams.feather; }},
        {"shift x", vignette->vintageShift_X, "0.25", [&] { return pc.vignetteParams.shiftX / 100.0; }},
        {"shift y", vignette->vintageShift_Y, "-0.5", [&] { return pc.vignetteParams.shiftY / 100.0; }},
    };
    pc.vignetteParams.amount = 30; // a vignette to shape
    pc.OnVignetteChanged();
    sepia->setChecked(true); // and a step of another property after it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double was = c.stored(), want = QString::fromLatin1(c.typed).toDouble();
        auto type = [&] {
            c.box->selectAll();
            QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
            QTest::keyClick(c.box, Qt::Key_Return);
        };
        type();
        ASSERT_DOUBLE_EQ(c.stored(), want);
        const int typedOnce = steps();
        ws->Undo();
        pc.syncPostCorrectionFromLayers();
        ASSERT_DOUBLE_EQ(c.stored(), was);
        type();
        EXPECT_DOUBLE_EQ(c.stored(), want);
        EXPECT_EQ(steps(), typedOnce);
        ws->Undo();
        pc.syncPostCorrectionFromLayers();
    }
}

// The shift picker's point lands on the spin boxes as the hundredths the vignette stores, also
// at points halfway between two of them (the picker's eighths); typing the other coordinate then
// keeps this one.
TEST_F(PostCorrectionLayers, TheShiftPickerAndItsSpinBoxesAgree)
{
    const struct
    {
        double x, y;
        int shiftX, shiftY; // rounded half away from zero
    } points[] = {
        {0.125, -0.375, 13, -38}, {-0.125, 0.875, -13, 88}, {0.625, -0.625, 63, -63},
        {1.0, -1.0, 100, -100},   {0.3333, 0.0, 33, 0},      {-0.005, 0.995, -1, 100},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        vignette->OnShiftChanged(QPointF(p.x, p.y));
        EXPECT_EQ(pc.vignetteParams.shiftX, p.shiftX);
        EXPECT_EQ(pc.vignetteParams.shiftY, p.shiftY);
        EXPECT_DOUBLE_EQ(vignette->vintageShift_X->value(), p.shiftX / 100.0);
        EXPECT_DOUBLE_EQ(vignette->vintageShift_Y->value(), p.shiftY / 100.0);
        // Y typed by hand: X stays where the picker put it
        vignette->vintageShift_Y->selectAll();
        QTest::keyClicks(vignette->vintageShift_Y, QStringLiteral("0.5"));
        QTest::keyClick(vignette->vintageShift_Y, Qt::Key_Return);
        EXPECT_EQ(pc.vignetteParams.shiftY, 50);
        EXPECT_EQ(pc.vignetteParams.shiftX, p.shiftX);
    }
}
