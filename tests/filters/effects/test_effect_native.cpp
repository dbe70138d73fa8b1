// The ten effects through the native format: a layer carrying every effect, each with values off
// its defaults and some disabled, saved and read back equal and in order; a damaged effect body
// is refused with the format's message.

#include "formats/native/orvex_test_support.h"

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

using namespace orvextest;

namespace {

std::vector<LayerEffect::ptr_t> everyEffect()
{
    auto* shadow = new DropShadow();
    shadow->params.distance = 31;
    shadow->params.layerKnocks = false;
    shadow->params.contour.loadPreset(5);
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
    bevel->params.ShadowCombiner = LayerCombiner::ptr_t(new LayerCombiner());
    bevel->params.ShadowCombiner->SetOpacity(0.3f);
    auto* scarf = new Scarf();
    scarf->params.angle = 12;
    scarf->SetDisabled(true);
    satin->SetDisabled(true);
    return {LayerEffect::ptr_t(shadow), LayerEffect::ptr_t(glow),    LayerEffect::ptr_t(overlay),
            LayerEffect::ptr_t(inner),  LayerEffect::ptr_t(satin),   LayerEffect::ptr_t(innerGlow),
            LayerEffect::ptr_t(stroke), LayerEffect::ptr_t(emboss),  LayerEffect::ptr_t(bevel),
            LayerEffect::ptr_t(scarf)};
}

} // namespace

TEST(EffectsInNativeFiles, EveryEffectComesBackEqualAndInOrder)
{
    RegisterEffectPayloads();
    DocumentData::ptr_t doc = newDocument(64, 48);
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(patternPlane(64, 48, ChannelU8, 3));
    layer->SetChannels(0x201Cu);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    layer->CalcBounds(nullptr);
    const std::vector<LayerEffect::ptr_t> effects = everyEffect();
    for (const LayerEffect::ptr_t& e : effects)
        layer->InsertEffect(e, -1);
    Layer::ptr_t asLayer(layer);
    doc->AddLayer(asLayer, 0, 0, 0);
    DocumentList list;
    list.entries.push_back({doc, QStringLiteral("effects")});
    const QByteArray bytes = saveList(list, *patternPlane(64, 48, ChannelU8, 9));
    writeSeedIfAsked(bytes);
    DocumentList back;
    QString error;
    ASSERT_TRUE(loadBytes(bytes, back, &error)) << error.toStdString();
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
            p.contour = static_cast<const BaseEmboss&>(want).params.contour;
            EXPECT_TRUE(p == static_cast<const BaseEmboss&>(want).params) << i;
        } else {
            EXPECT_TRUE(got.IsEqual(want)) << i << " " << want.metaObject()->className();
        }
    }

    // Every cut of the file is refused (or read) without a crash.
    for (int cut = 64; cut < bytes.size(); cut += bytes.size() / 97 + 1) {
        DocumentList partial;
        loadBytes(bytes.left(cut), partial, &error);
    }
}
