// The post-corrections: the four adjustments against formulas written here (brightness/contrast
// by its gain and offset, black and white by a hue computed through QColor, hue/saturation by
// known colours, the vignette's full-strength border), and the main window's layers: created
// hidden at the front of the document, changed by the panels in one undo step per change,
// composited, and read back after undo.

#include "app_test_support.h"
#include "filter_test_support.h"

#include "app/PostCorrection.h"
#include "app/PostCorrectionPanels.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "formats/native/OrvexPayloads.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QColor>
#include <QSignalSpy>

#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

namespace {

struct Rgb
{
    double r, g, b;
};

// A w x 1 RGB plane of the given type holding the pixels (in the type's units).
PixelPlane rowPlane(const std::vector<Rgb>& px, int type)
{
    const int w = int(px.size());
    PixelPlane plane(0x1Cu, type, ISize(w, 1));
    for (int c = 0; c < 3; ++c) {
        auto* ch = plane.channelRW(DataStorage::ChannelId(2 + c));
        if (type == DataStorage::ChannelU8) {
            std::vector<uint8_t> v(static_cast<size_t>(w));
            for (int i = 0; i < w; ++i)
                v[size_t(i)] = uint8_t(c == 0 ? px[size_t(i)].r : c == 1 ? px[size_t(i)].g : px[size_t(i)].b);
            DataStorage::setData(*ch, ch->rect(), v.data(), unsigned(w));
        } else if (type == DataStorage::ChannelU16) {
            std::vector<uint16_t> v(static_cast<size_t>(w));
            for (int i = 0; i < w; ++i)
                v[size_t(i)] = uint16_t(c == 0 ? px[size_t(i)].r : c == 1 ? px[size_t(i)].g : px[size_t(i)].b);
            DataStorage::setData(*ch, ch->rect(), v.data(), unsigned(w * 2));
        } else {
            std::vector<float> v(static_cast<size_t>(w));
            for (int i = 0; i < w; ++i)
                v[size_t(i)] = float(c == 0 ? px[size_t(i)].r : c == 1 ? px[size_t(i)].g : px[size_t(i)].b);
            DataStorage::setData(*ch, ch->rect(), v.data(), unsigned(w * 4));
        }
    }
    return plane;
}

std::vector<Rgb> pixelsOf(const PixelPlane& plane, int type)
{
    const int w = plane.width() * plane.height();
    std::vector<Rgb> out(static_cast<size_t>(w));
    for (int c = 0; c < 3; ++c) {
        const auto* ch = plane.channel(DataStorage::ChannelId(2 + c));
        std::vector<double> v(static_cast<size_t>(w));
        if (type == DataStorage::ChannelU8) {
            std::vector<uint8_t> s(static_cast<size_t>(w));
            DataStorage::getData(*ch, ch->rect(), s.data(), unsigned(ch->width()));
            std::copy(s.begin(), s.end(), v.begin());
        } else if (type == DataStorage::ChannelU16) {
            std::vector<uint16_t> s(static_cast<size_t>(w));
            DataStorage::getData(*ch, ch->rect(), s.data(), unsigned(ch->width() * 2));
            std::copy(s.begin(), s.end(), v.begin());
        } else {
            std::vector<float> s(static_cast<size_t>(w));
            DataStorage::getData(*ch, ch->rect(), s.data(), unsigned(ch->width() * 4));
            std::copy(s.begin(), s.end(), v.begin());
        }
        for (int i = 0; i < w; ++i)
            (c == 0 ? out[size_t(i)].r : c == 1 ? out[size_t(i)].g : out[size_t(i)].b) = v[size_t(i)];
    }
    return out;
}

std::vector<Rgb> applied(const Adjustment& a, const std::vector<Rgb>& px, int type)
{
    PixelPlane plane = rowPlane(px, type);
    ChannelRegions regions;
    regions.add(0x1Cu, plane.rect());
    AdjustContext context;
    a.Apply(plane, plane, regions, 0, context);
    return pixelsOf(plane, type);
}

std::vector<Rgb> randomPixels(int n, double top, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(0, top);
    std::vector<Rgb> px(static_cast<size_t>(n));
    for (Rgb& p : px) {
        p = {d(rng), d(rng), d(rng)};
        if (top > 1)
            p = {std::floor(p.r), std::floor(p.g), std::floor(p.b)};
    }
    return px;
}

} // namespace

TEST(PostCorrectionAdjustments, BrightnessContrastFollowsGainAndOffset)
{
    // The documented 8-bit cases.
    Adjustment_BrightnessContrast bc;
    bc.contrast = 200;
    auto out = applied(bc, {{100, 200, 60}}, DataStorage::ChannelU8);
    EXPECT_EQ(out[0].r, 72);
    EXPECT_EQ(out[0].g, 255);
    EXPECT_EQ(out[0].b, 0);
    bc.contrast = 0;
    bc.brightness = -200;
    out = applied(bc, {{100, 200, 255}}, DataStorage::ChannelU8);
    EXPECT_EQ(out[0].r + out[0].g + out[0].b, 0);
    bc.brightness = 100;
    EXPECT_EQ(applied(bc, {{200, 0, 0}}, DataStorage::ChannelU8)[0].r, 255);

    // Random samples of every type: y = f (k (x - m) + m); integers within the truncations of
    // the gain and offset scaled by 2000 and of the result.
    std::mt19937 rng(3);
    struct Case
    {
        double b, c;
    } cases[] = {{0, 0}, {30, 0}, {-45, 20}, {70, -60}, {-100, 100}, {12, 33}};
    for (int type : {DataStorage::ChannelU8, DataStorage::ChannelU16, DataStorage::ChannelF32}) {
        const double top = type == DataStorage::ChannelU8 ? 255 : type == DataStorage::ChannelU16 ? 65535 : 1;
        const double m = top / 2;
        const auto px = randomPixels(200, top, rng);
        for (const Case& c : cases) {
            Adjustment_BrightnessContrast a;
            a.brightness = c.b;
            a.contrast = c.c;
            const double f = (c.b > 0 ? 2 * c.b : c.b) / 200 + 1, k = c.c / 200 + 1;
            const auto got = applied(a, px, type);
            for (size_t i = 0; i < px.size(); ++i)
                for (int ch = 0; ch < 3; ++ch) {
                    const double x = ch == 0 ? px[i].r : ch == 1 ? px[i].g : px[i].b;
                    const double y = std::clamp(f * (k * (x - m) + m), 0.0, top);
                    const double g = ch == 0 ? got[i].r : ch == 1 ? got[i].g : got[i].b;
                    ASSERT_NEAR(g, y, type == DataStorage::ChannelF32 ? 1e-5 : 1.01 + top / 2000)
                        << "type " << type << " b " << c.b << " c " << c.c << " x " << x;
                }
        }
    }
}

TEST(PostCorrectionAdjustments, BlackAndWhiteMixesByHueAndTints)
{
    Adjustment_BlackAndWhite bw;
    auto out = applied(bw, {{255, 0, 0}, {200, 100, 50}, {77, 77, 77}}, DataStorage::ChannelU8);
    EXPECT_EQ(out[0].r, 128);
    EXPECT_EQ(out[0].b, 128);
    EXPECT_EQ(out[1].g, 125);
    EXPECT_EQ(out[2].r, 77);
    for (float& w : bw.params.weights)
        w = 0;
    bw.params.weights[0] = 1;
    out = applied(bw, {{255, 0, 0}, {0, 255, 0}}, DataStorage::ChannelU8);
    EXPECT_EQ(out[0].r, 255);
    EXPECT_EQ(out[1].r, 0);

    // Random weights against grey = min + d * (weight interpolated at QColor's hue).
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> wd(0, 1);
    Adjustment_BlackAndWhite mix;
    for (float& w : mix.params.weights)
        w = wd(rng);
    const float* w = mix.params.weights;
    const double circle[7] = {w[0], w[5], w[1], w[3], w[2], w[4], w[0]};
    const auto px = randomPixels(300, 255, rng);
    const auto got = applied(mix, px, DataStorage::ChannelU8);
    for (size_t i = 0; i < px.size(); ++i) {
        const QColor c(int(px[i].r), int(px[i].g), int(px[i].b));
        const double mx = std::max({px[i].r, px[i].g, px[i].b}), mn = std::min({px[i].r, px[i].g, px[i].b});
        const double h = c.hsvHueF() < 0 ? 0 : c.hsvHueF() * 6;
        const int k = std::min(5, int(h));
        const double weight = circle[k] + (circle[k + 1] - circle[k]) * (h - k);
        const double grey = mn + (mx - mn) * weight;
        ASSERT_NEAR(got[i].r, grey, 0.51 + 1e-3) << i;
        ASSERT_EQ(got[i].r, got[i].g);
        ASSERT_EQ(got[i].g, got[i].b);
    }

    // The tint: L 0.5 at full saturation is the pure hue.
    Adjustment_BlackAndWhite tint;
    tint.params.saturation = 1;
    const auto red = applied(tint, {{0.5, 0.5, 0.5}}, DataStorage::ChannelF32);
    EXPECT_NEAR(red[0].r, 1.0, 1e-6);
    EXPECT_NEAR(red[0].g, 0.0, 1e-6);
    EXPECT_NEAR(red[0].b, 0.0, 1e-6);
    tint.params.hue = 1.0f / 3;
    const auto green = applied(tint, {{0.5, 0.5, 0.5}}, DataStorage::ChannelF32);
    EXPECT_NEAR(green[0].g, 1.0, 1e-5);
    EXPECT_NEAR(green[0].r, 0.0, 1e-5);
    tint.params.saturation = 1e-6f; // counts as off
    EXPECT_NEAR(applied(tint, {{0.25, 0.75, 0.5}}, DataStorage::ChannelF32)[0].r, 0.5, 1e-6);
}

TEST(PostCorrectionAdjustments, HueSaturationShiftsKnownColours)
{
    std::mt19937 rng(9);
    const auto px = randomPixels(200, 255, rng);
    Adjustment_HueSaturation hs;
    // Defaults: unchanged up to the rounding of two colour-space round trips.
    auto same = applied(hs, px, DataStorage::ChannelU8);
    for (size_t i = 0; i < px.size(); ++i) {
        ASSERT_NEAR(same[i].r, px[i].r, 2.0) << i;
        ASSERT_NEAR(same[i].g, px[i].g, 2.0) << i;
        ASSERT_NEAR(same[i].b, px[i].b, 2.0) << i;
    }
    // A master hue of 120 degrees turns red into green and green into blue.
    hs.params.ranges[0].hue = float(2 * M_PI / 3);
    auto out = applied(hs, {{255, 0, 0}, {0, 255, 0}}, DataStorage::ChannelU8);
    EXPECT_NEAR(out[0].g, 255, 1);
    EXPECT_NEAR(out[0].r + out[0].b, 0, 1);
    EXPECT_NEAR(out[1].b, 255, 1);
    // Saturation -1 leaves the HSL lightness as grey: (max + min) / 2.
    Adjustment_HueSaturation grey;
    grey.params.ranges[0].saturation = -1;
    out = applied(grey, px, DataStorage::ChannelU8);
    for (size_t i = 0; i < px.size(); ++i) {
        const double l = (std::max({px[i].r, px[i].g, px[i].b}) + std::min({px[i].r, px[i].g, px[i].b})) / 2;
        ASSERT_NEAR(out[i].r, l, 1.5) << i;
        ASSERT_EQ(out[i].r, out[i].g);
        ASSERT_EQ(out[i].g, out[i].b);
    }
    // Master lightness 1: white.
    Adjustment_HueSaturation white;
    white.params.ranges[0].lightness = 1;
    out = applied(white, px, DataStorage::ChannelU16);
    for (const Rgb& p : out)
        ASSERT_EQ(p.r + p.g + p.b, 3 * 65535.0);
    // Equality within 1e-6 of the fields in use.
    Adjustment_HueSaturation::sParams a, b;
    Adjustment_HueSaturation::initParams(a);
    b = a;
    b.ranges[3].saturation = 5e-7f;
    EXPECT_TRUE(a == b);
    b.ranges[3].saturation = 0.01f;
    EXPECT_FALSE(a == b);
    b = a;
    b.hueColorize = 2;  // ignored while colorize is off
    EXPECT_TRUE(a == b);
    b.colorize = true;
    EXPECT_FALSE(a == b);
}

TEST(PostCorrectionAdjustments, VignetteAtFullStrengthPaintsTheBorders)
{
    PixelPlane plane(0x1Cu, DataStorage::ChannelU8, ISize(200, 100));
    for (int id = 2; id <= 4; ++id)
        plane.channelRW(DataStorage::ChannelId(id))->fillRectMax(plane.rect());
    Adjustment_Vignette v;
    v.params.color = QColor(0, 0, 0);
    v.params.amount = 100;
    ChannelRegions regions;
    regions.add(0x1Cu, plane.rect());
    AdjustContext context;
    v.Apply(plane, plane, regions, 0, context);
    const auto px = pixelsOf(plane, DataStorage::ChannelU8);
    EXPECT_EQ(px[0].r, 0);                   // corner: outside the outer curve
    EXPECT_EQ(px[size_t(50 * 200 + 100)].g, 255); // centre: inside the inner curve
    v.params.amount = 0;
    PixelPlane white(0x1Cu, DataStorage::ChannelU8, ISize(20, 20));
    white.channelRW(2)->fillRectMax(white.rect());
    ChannelRegions r2;
    r2.add(0x1Cu, white.rect());
    v.Apply(white, white, r2, 0, context);
    EXPECT_EQ(pixelsOf(white, DataStorage::ChannelU8)[0].r, 255); // amount 0 changes nothing

    // An opaque plane with transparency: the colour at the amount's opacity over the pixels.
    for (bool withAlpha : {false, true}) {
        PixelPlane p(withAlpha ? 0x201Cu : 0x1Cu, DataStorage::ChannelU8, ISize(200, 100));
        for (int id : {2, 3, 4, 13})
            if (p.channel(DataStorage::ChannelId(id)))
                p.channelRW(DataStorage::ChannelId(id))->fillRectMax(p.rect());
        v.params.amount = 60;
        ChannelRegions r3;
        r3.add(p.channelMask(0xFFFFFFFEu), p.rect());
        v.Apply(p, p, r3, 0, context);
        EXPECT_NEAR(pixelsOf(p, DataStorage::ChannelU8)[0].r, 0.4 * 255, 1.0) << withAlpha;
    }
}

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
    const char* names[] = {"Vignette", "HueSaturation", "Brightness/Contrast", "BlackAndWhite"};
    for (int i = 0; i < 4; ++i) {
        const AdjustLayer* l = layer(order[i]);
        ASSERT_NE(l, nullptr) << i;
        EXPECT_EQ(children[size_t(i)].get(), l) << i;
        EXPECT_EQ(l->GetName(), QString::fromLatin1(names[i]));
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
        EXPECT_TRUE(a->GetAdjustment()->ParametersEqual(*b->GetAdjustment())) << id;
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

// The stored hue/saturation block: the short form (seven ranges only) keeps colorize off with its
// defaults, the long one reads colorize first; values no panel gives become the defaults.
TEST(PostCorrectionValues, HueSaturationBlocksShortLongAndDamaged)
{
    using namespace Orvex::Document::FileFormat;
    PostCorrection registers;
    const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(Adjustment_HueSaturation().GetAdjustmentType());
    ASSERT_TRUE(payload && payload->read);
    const auto readBlock = [&](bool colorize, float hue) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        OrvexFileStruct f(&buffer);
        if (colorize) {
            f.WriteU32(1);
            for (float v : {1.5f, 0.75f, -0.5f})
                f.WriteFloat(v);
        }
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 7; ++k)
                f.WriteFloat(k == 0 ? hue : 0.125f * float(k));
        EXPECT_EQ(buffer.size(), colorize ? 212 : 196);
        BlockFileStruct block(f, 0, buffer.size());
        block.SetPos(0);
        Adjustment_HueSaturation hs;
        hs.params.colorize = true;
        payload->read(block, hs);
        return hs.params;
    };
    const auto shortForm = readBlock(false, 0.5f);
    EXPECT_FALSE(shortForm.colorize);
    EXPECT_EQ(shortForm.hueColorize, 0.0f);
    EXPECT_EQ(shortForm.saturationColorize, 0.25f);
    EXPECT_EQ(shortForm.lightnessColorize, 0.0f);
    EXPECT_EQ(shortForm.ranges[6].hue, 0.5f);
    EXPECT_EQ(shortForm.ranges[6].pH3, 0.75f);
    const auto longForm = readBlock(true, 0.5f);
    EXPECT_TRUE(longForm.colorize);
    EXPECT_EQ(longForm.hueColorize, 1.5f);
    EXPECT_EQ(longForm.saturationColorize, 0.75f);
    EXPECT_EQ(longForm.lightnessColorize, -0.5f);
    EXPECT_EQ(longForm.ranges[0].saturation, 0.125f);
    const auto damaged = readBlock(false, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(damaged.ranges[3].hue, 0.0f);
    EXPECT_EQ(readBlock(false, 1e30f).ranges[3].hue, 3.14159265358979f);
}
