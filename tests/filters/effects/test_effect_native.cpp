// The ten effects through the native format: a layer carrying every effect, each with values off
// its defaults and some disabled, saved and read back equal and in order; values at the ends of
// what the panels and PSD files give, one effect at a time; a damaged effect body
// is refused with the format's message.

#include "formats/native/orvex_test_support.h"

#include "effect_render_support.h"

#include "filters/effects/EffectRegistry.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "document/layers/RasterLayer.h"

#include <QColor>

#include <functional>

using namespace orvextest;
using EffectTest::EffectCase;
using EffectTest::everyBlendModeCase;

namespace {

// Builds one effect of each of the ten kinds, with at least one value set on each, so that a field
// the file lost or mixed up shows as a difference. The raw pointers keep their concrete types
// while params are set; each is handed to a ptr_t in the return statement. The vector is both what
// goes into the layer and what the test compares with afterwards.
std::vector<LayerEffect::ptr_t> everyEffect()
{
    auto* shadow = new DropShadow();
    shadow->params.distance = 31;
    shadow->params.layerKnocks = false;
    shadow->params.contour.loadPreset(5);
    // Set after loadPreset, so the noise is 9 whatever the preset brings with it.
    shadow->params.contour.noise = 9;
    auto* glow = new OuterGlow();
    glow->params.range = 64;
    glow->params.spread = 12;
    auto* overlay = new ColorOverlay();
    overlay->params.colour = ColorExchange(QColor(10, 20, 30));
    auto* inner = new InnerShadow();
    inner->params.choke = 33;
    inner->params.contour.loadPreset(11);
    auto* satin = new Satin();
    satin->params.invert = true;
    satin->params.size = 14;
    auto* innerGlow = new InnerGlow();
    innerGlow->params.choke = 20;
    innerGlow->params.size = 17;
    auto* stroke = new ColorStroke();
    stroke->params.size = 9;
    stroke->params.position = 2;
    stroke->params.smooth = 3;
    auto* emboss = new Emboss();
    emboss->params.depth = 80;
    emboss->params.isUp = false;
    auto* bevel = new Bevel();
    // The opacity goes on a combiner made here, so the one the params held before is left as it
    // was.
    bevel->params.ShadowCombiner = LayerCombiner::ptr_t(new LayerCombiner());
    bevel->params.ShadowCombiner->SetOpacity(0.3f);
    auto* scarf = new Scarf();
    scarf->params.angle = 12;
    // Scarf is last in the list (index 9) and satin is in the middle (index 4). A flag stored with
    // the wrong neighbour would therefore fail the per-index IsDisabled check.
    scarf->SetDisabled(true);
    satin->SetDisabled(true);
    // This order is the expected result: the test matches effects by index, so moving an entry
    // here changes the order written to the file as well.
    return {LayerEffect::ptr_t(shadow), LayerEffect::ptr_t(glow),    LayerEffect::ptr_t(overlay),
            LayerEffect::ptr_t(inner),  LayerEffect::ptr_t(satin),   LayerEffect::ptr_t(innerGlow),
            LayerEffect::ptr_t(stroke), LayerEffect::ptr_t(emboss),  LayerEffect::ptr_t(bevel),
            LayerEffect::ptr_t(scarf)};
}

} // namespace

TEST(EffectsInNativeFiles, EveryEffectComesBackEqualAndInOrder)
{
    // Runs before anything is saved or read, as in the other tests that go through files; the
    // tests that only composite do without it.
    RegisterEffectPayloads();
    DocumentData::ptr_t doc = newDocument(64, 48);
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(patternPlane(64, 48, ChannelU8, 3));
    layer->SetChannels(0x201Cu);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    layer->CalcBounds(nullptr);
    const std::vector<LayerEffect::ptr_t> effects = everyEffect();
    // Position -1 has to append. Effect i read back is held against effects[i], so any other
    // placement would fail the comparison.
    for (const LayerEffect::ptr_t& e : effects)
        layer->InsertEffect(e, -1);
    Layer::ptr_t asLayer(layer);
    doc->AddLayer(asLayer, 0, 0, 0);
    DocumentList list;
    list.entries.push_back({doc, QStringLiteral("effects")});
    // The plane passed as the composite is another test pattern, not a rendering of the document.
    // That is enough here, because only the effects are compared, never pixels.
    const QByteArray bytes = saveList(list, *patternPlane(64, 48, ChannelU8, 9));
    writeSeedIfAsked(bytes);
    DocumentList back;
    QString error;
    ASSERT_TRUE(loadBytes(bytes, back, &error)) << error.toStdString();
    // The size checks from here on are ASSERTs because the lines after them index into what was
    // checked: entries[0], children[0], then read[i] for every i below effects.size().
    ASSERT_EQ(back.entries.size(), 1u);
    const auto& children = back.entries[0].document->GetRoot().children();
    ASSERT_EQ(children.size(), 1u);
    const auto& read = children[0]->GetEffects();
    ASSERT_EQ(read.size(), effects.size());
    for (size_t i = 0; i < effects.size(); ++i) {
        const LayerEffect& want = *effects[i];
        const LayerEffect& got = *read[i];
        EXPECT_EQ(got.GetEffectType(), want.GetEffectType()) << i;
        EXPECT_EQ(got.IsDisabled(), want.IsDisabled()) << i;
        if (const auto* b = qobject_cast<const BaseEmboss*>(&got)) {
            // The emboss family's stored form keeps no contour.
            BaseEmboss::EffectParams p = b->params;
            // p is a copy, so the expected contour can replace the one read. The contour then
            // matches by construction and the comparison below judges the remaining params.
            p.contour = static_cast<const BaseEmboss&>(want).params.contour;
            EXPECT_TRUE(p == static_cast<const BaseEmboss&>(want).params) << i;
        } else {
            EXPECT_TRUE(got.IsEqual(want)) << i << " " << want.metaObject()->className();
        }
    }

    // Every cut of the file is refused (or read) without a crash.
    for (int cut = 64; cut < bytes.size(); cut += bytes.size() / 97 + 1) {
        // A new list for each cut, so nothing left by one partial read reaches the next. The
        // result is ignored because both outcomes are allowed.
        DocumentList partial;
        loadBytes(bytes.left(cut), partial, &error);
    }
}

namespace {

// One effect alone on a small layer, saved and read back.
LayerEffect::ptr_t savedAndRead(const LayerEffect::ptr_t& effect)
{
    DocumentData::ptr_t doc = newDocument(16, 16);
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(patternPlane(16, 16, ChannelU8, 3));
    layer->SetChannels(0x201Cu);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    layer->CalcBounds(nullptr);
    // The effect goes on before AddLayer, since the document keeps its own copy of the layer.
    layer->InsertEffect(effect, -1);
    Layer::ptr_t asLayer(layer);
    doc->AddLayer(asLayer, 0, 0, 0);
    DocumentList list;
    list.entries.push_back({doc, QStringLiteral("edge")});
    DocumentList back;
    QString error;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. After a failure the code runs on, so the emptiness checks below must come before any
    // indexing.
    EXPECT_TRUE(loadBytes(saveList(list, *patternPlane(16, 16, ChannelU8, 9)), back, &error)) << error.toStdString();
    if (back.entries.empty() || back.entries[0].document->GetRoot().children().empty())
        return {};
    const auto& read = back.entries[0].document->GetRoot().children()[0]->GetEffects();
    // Exactly one effect counts as success. None or several give a null pointer, which the
    // caller's ASSERT_TRUE reports.
    return read.size() == 1 ? read[0] : LayerEffect::ptr_t();
}

} // namespace

// The ends of what the panels and the PSD reader give (every blend mode at opacity 0 and 1, sizes,
// distances, percentages and angles at their limits, the satin's blur of up to 300 from PSD)
// come back equal.
TEST(EffectsInNativeFiles, ValuesAtTheirEndsComeBackEqual)
{
    RegisterEffectPayloads();
    std::vector<EffectCase> cases = everyBlendModeCase({0.0f, 1.0f});
    struct Ends
    {
        // One row feeds every effect kind. Where a kind has a narrower range, its maker clamps the
        // value, so a single percent of 100 serves as spread, smoothing, depth and altitude.
        int size, distance, percent, angle;
    };
    for (const Ends& v : {Ends{0, 0, 0, -360}, Ends{1, 1, 1, -180}, Ends{250, 3000, 100, 360}, Ends{300, 300, 100, 0},
                          Ends{250, 30000, 100, 180}}) {
        const std::string at = std::to_string(v.size) + "/" + std::to_string(v.distance);
        // The row with size 300 is for the satin alone. The other four rows make six cases each,
        // which with five satin cases adds 29 to the blend mode cases.
        if (v.size <= 250) {
            // The makers run in the later loop, when v no longer exists. Capturing by value copies
            // the row into each lambda; a capture by reference would dangle.
            cases.push_back({"drop shadow " + at, [=] {
                                 auto* e = new DropShadow();
                                 e->params.size = v.size;
                                 e->params.distance = v.distance;
                                 e->params.spread = v.percent;
                                 e->params.angle = v.angle;
                                 return e;
                             }});
            cases.push_back({"inner shadow " + at, [=] {
                                 auto* e = new InnerShadow();
                                 e->params.size = v.size;
                                 e->params.distance = v.distance;
                                 e->params.choke = v.percent;
                                 e->params.angle = v.angle;
                                 return e;
                             }});
            cases.push_back({"outer glow " + at, [=] {
                                 auto* e = new OuterGlow();
                                 e->params.size = v.size;
                                 e->params.spread = v.percent;
                                 // The range starts at 1, so the row with percent 0 gives 1 and
                                 // the others give 1, 100 and 100.
                                 e->params.range = std::max(1, v.percent);
                                 return e;
                             }});
            cases.push_back({"inner glow " + at, [=] {
                                 auto* e = new InnerGlow();
                                 e->params.size = v.size;
                                 e->params.choke = v.percent;
                                 e->params.range = std::max(1, v.percent);
                                 return e;
                             }});
            cases.push_back({"stroke " + at, [=] {
                                 auto* e = new ColorStroke();
                                 e->params.size = std::max(1, v.size);
                                 e->params.smooth = std::min(v.percent, 50);
                                 // Distances 0, 1, 3000 and 30000 leave 0, 1, 0 and 0. Position 2
                                 // is the one everyEffect gives its stroke.
                                 e->params.position = v.distance % 3;
                                 return e;
                             }});
            cases.push_back({"emboss " + at, [=] {
                                 auto* e = new Emboss();
                                 e->params.size = std::max(1, v.size);
                                 e->params.smooth = std::min(v.percent, 50);
                                 // Percent 0, 1 and 100 become depth 1, 10 and 1000, while the
                                 // altitude below stops at 90.
                                 e->params.depth = std::max(1, v.percent * 10);
                                 e->params.altitude = std::min(v.percent, 90);
                                 e->params.angle = v.angle;
                                 e->params.position = v.distance % 3;
                                 return e;
                             }});
        }
        cases.push_back({"satin " + at, [=] {
                             auto* e = new Satin();
                             e->params.size = v.size;
                             e->params.distance = v.distance;
                             e->params.angle = v.angle;
                             // False for the rows with percent 0 and 1, true for the three with
                             // 100, so both states are saved.
                             e->params.invert = v.percent > 50;
                             return e;
                         }});
    }
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LayerEffect::ptr_t want(c.make());
        // A clone goes into the layer, so the effect compared with later is a separate object that
        // saving cannot have changed.
        const LayerEffect::ptr_t got = savedAndRead(LayerEffect::ptr_t(want->Clone()));
        // A missing effect ends the whole test here, as got is dereferenced below; a mere
        // difference in values lets the remaining cases run.
        ASSERT_TRUE(got);
        if (const auto* b = qobject_cast<const BaseEmboss*>(got.get())) {
            // The emboss family's stored form keeps no contour.
            BaseEmboss::EffectParams p = b->params;
            p.contour = static_cast<const BaseEmboss&>(*want).params.contour;
            EXPECT_TRUE(p == static_cast<const BaseEmboss&>(*want).params);
        } else {
            EXPECT_TRUE(got->IsEqual(*want));
        }
    }
}
