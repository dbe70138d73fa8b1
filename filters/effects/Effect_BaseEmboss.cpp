/*
 * Stores, compares and renders the settings record shared by the emboss kinds. Loading starts from
 * the defaults of the concrete kind, which it gets through the virtual GetDefaultParams, and uses
 * the kind's own settings group name. The record keeps values as they were stored; limits are
 * applied to a copy made by renderParams. The affected region, the source rectangle and the
 * drawing all work from such a copy, so the margins match the sizes that are drawn. Apply then
 * hands the copy's values to renderEmboss as a job.
 */
#include "filters/effects/Effect_BaseEmboss.h"

#include "document/compositing/BlendModes.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/emboss/EmbossRender.h"
#include "foundation/SettingsGroup.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Builds the defaults of one kind. Members without an argument keep their in-class values: smooth
// 3, border 50 and gradient 15. The five arguments are all int, so a swapped pair compiles
// silently. Highlight and shadow get a combiner from separate calls, both normal at 80 percent.
BaseEmboss::EffectParams kindDefaults(int position, int size, int angle, int altitude, int depth)
{
    BaseEmboss::EffectParams p;
    p.HighlightCombiner = effectCombiner(ModeNormal, 0.8f);
    p.ShadowCombiner = effectCombiner(ModeNormal, 0.8f);
    p.position = position;
    p.size = size;
    p.angle = angle;
    p.altitude = altitude;
    p.depth = depth;
    return p;
}

// A percentage key, when present, sets the combiner's opacity.
void overrideOpacity(const SettingsGroupRO& g, const char* key, LayerCombiner::ptr_t& combiner)
{
    if (!g.contains(QLatin1String(key)))
        return;
    // Combiners are held by shared pointer and copying an effect copies only the pointer. The
    // opacity is therefore set on a new combiner that replaces the old one, which leaves other
    // holders unchanged. A stored 75 becomes 0.75.
    LayerCombiner::ptr_t c(new LayerCombiner(*combiner));
    c->SetOpacity(float(detail::readStoredInt(g, QLatin1String(key), 100)) / 100.0f);
    combiner = c;
}

} // namespace

BaseEmboss::EffectParams::EffectParams()
    : HighlightCombiner(new LayerCombiner()), ShadowCombiner(new LayerCombiner()), highlightColor(QColor(Qt::white)),
      shadowColor(QColor(Qt::black))
{
}

// Combiners go through sameCombiner and colours through sameAs, not pointer identity. A new member
// of the record must be added here as well as to saving and loading, or a change to it would go
// unnoticed.
bool BaseEmboss::EffectParams::operator==(const EffectParams& o) const
{
    return sameCombiner(HighlightCombiner.get(), o.HighlightCombiner.get()) &&
           sameCombiner(ShadowCombiner.get(), o.ShadowCombiner.get()) && highlightColor.sameAs(o.highlightColor, false) &&
           shadowColor.sameAs(o.shadowColor, false) && isUp == o.isUp && size == o.size && smooth == o.smooth &&
           angle == o.angle && altitude == o.altitude && depth == o.depth && border == o.border &&
           position == o.position && gradient == o.gradient && contour == o.contour;
}

void BaseEmboss::EffectParams::scale(float factor)
{
    // Size never drops below 1, while Smooth may reach 0. Size 8 at factor 0.01 ends as 1, and
    // size 200 at factor 2 stops at 250.
    size = std::max(1, scaleEffectPixels(size, factor, 250));
    smooth = scaleEffectPixels(smooth, factor, 50);
}

BaseEmboss::EffectParams Bevel::GetDefaultParams() const
{
    return kindDefaults(0, 10, 135, 20, 30);
}

BaseEmboss::EffectParams Scarf::GetDefaultParams() const
{
    return kindDefaults(2, 10, 135, 30, 50);
}

bool BaseEmboss::IsEqual(const Scriptable& other) const
{
    // The cast gives null for an object outside the emboss family, which then compares as unequal.
    const auto* o = qobject_cast<const BaseEmboss*>(&other);
    return o && params == o->params;
}

void BaseEmboss::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QLatin1String(GetSettingsName()));
    saveEffectHead(g, IsDisabled(), params.HighlightCombiner.get());
    // The shadow combiner gets a subgroup of its own because both combiners are stored under the
    // same name. With a null one the subgroup is not written, and loading falls back to the
    // highlight's items.
    if (params.ShadowCombiner) {
        SettingsGroupRW shadow(g, QStringLiteral("Shadow"));
        params.ShadowCombiner->SaveSettings(shadow);
    }
    ColorExchange::writeSettings(g, QStringLiteral("HighlightColor"), params.highlightColor);
    ColorExchange::writeSettings(g, QStringLiteral("ShadowColor"), params.shadowColor);
    g.setValue(QStringLiteral("isUp"), params.isUp);
    const std::pair<const char*, int> values[] = {
        {"Size", params.size},         {"Smooth", params.smooth}, {"Angle", params.angle},
        {"Altitude", params.altitude}, {"Depth", params.depth},   {"Border", params.border},
        {"Position", params.position}, {"Gradient", params.gradient}};
    for (const auto& [key, v] : values)
        g.setValue(QLatin1String(key), v);
    params.contour.save(g);
}

void BaseEmboss::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QLatin1String(GetSettingsName()));
    // Defaults come from the kind, not from the current params, so a missing key resets its value
    // instead of keeping the previous one. A Bevel group without "Angle" loads 135.
    const EffectParams d = GetDefaultParams();
    SetDisabled(g.value(QStringLiteral("Disabled"), false).toBool());
    params.HighlightCombiner = loadEffectCombiner(g, *d.HighlightCombiner);
    const SettingsGroupRO shadow(g, QStringLiteral("Shadow"));
    // The test is for the nested "Combiner", since an absent "Shadow" group can still be opened
    // for reading. The fallback reads the highlight's items, but with the shadow's defaults for
    // whatever is missing.
    params.ShadowCombiner = SettingsGroupRO(shadow, QStringLiteral("Combiner")).exists()
                                ? loadEffectCombiner(shadow, *d.ShadowCombiner)
                                : loadEffectCombiner(g, *d.ShadowCombiner);
    params.highlightColor = ColorExchange::readSettings(g, QStringLiteral("HighlightColor"), d.highlightColor);
    params.shadowColor = ColorExchange::readSettings(g, QStringLiteral("ShadowColor"), d.shadowColor);
    // Both combiners must be loaded before this, as the percentages replace the opacity they came
    // with.
    overrideOpacity(g, "HighlightOpacity", params.HighlightCombiner);
    overrideOpacity(g, "ShadowOpacity", params.ShadowCombiner);
    params.isUp = g.value(QStringLiteral("isUp"), d.isUp).toBool();
    const std::pair<const char*, int*> values[] = {
        {"Size", &params.size},         {"Smooth", &params.smooth}, {"Angle", &params.angle},
        {"Altitude", &params.altitude}, {"Depth", &params.depth},   {"Border", &params.border},
        {"Position", &params.position}, {"Gradient", &params.gradient}};
    // Runs parallel to the table above: entry i is the default for key i, so index 2 is "Angle" in
    // both. A new number needs an entry in each, at the same position, and a higher loop bound.
    const int* defaults[] = {&d.size, &d.smooth, &d.angle, &d.altitude, &d.depth, &d.border, &d.position, &d.gradient};
    for (size_t i = 0; i < 8; ++i)
        *values[i].second = detail::readStoredInt(g, QLatin1String(values[i].first), *defaults[i]);
    params.contour = d.contour;
    params.contour.load(g);
}

// Returns a scaled copy and leaves params as set. Scale 1 still matters because it applies the
// limits: a stored Size of 400 renders as 250.
BaseEmboss::EffectParams BaseEmboss::renderParams(float scale) const
{
    EffectParams p(params);
    p.scale(scale);
    return p;
}

void BaseEmboss::AddAffectedRegion(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    // The reach is worked out at full scale, unlike the source rectangle, which follows the
    // caller's scale.
    const EffectParams p = renderParams(1.0f);
    addReach(regions, IPoint(0, 0), embossMargin(p.size, p.smooth), bounds, channels);
}

IRect BaseEmboss::GetSourceRect(const IRect& rect, float scale) const
{
    const EffectParams p = renderParams(scale);
    return effectSourceRect(rect, IPoint(0, 0), embossMargin(p.size, p.smooth));
}

void BaseEmboss::Apply(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale, PixelPlane& output,
                       IRect& area, const std::atomic<int>& cancel, BufferMgr& buffers) const
{
    if (area.isEmpty())
        return;
    // Only Size and Smooth change with the scale; angles, depth, border and position go into the
    // job as set.
    const EffectParams p = renderParams(scale);
    EmbossJob job;
    job.isUp = p.isUp;
    job.size = p.size;
    job.smooth = p.smooth;
    job.angle = p.angle;
    job.altitude = p.altitude;
    job.depth = p.depth;
    job.border = p.border;
    job.position = p.position;
    job.highlight = p.highlightColor;
    job.shadow = p.shadowColor;
    renderEmboss(job, changes, area, layerAlpha, output, cancel, buffers);
}

} // namespace Orvex::Document
