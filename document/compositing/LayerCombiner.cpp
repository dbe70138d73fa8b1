/*
 * Keeps a layer's blend mode, opacities and combine function, stores them in settings, and starts
 * the actual compositing. SetMode is the path by which a loaded or newly set mode also selects its
 * function, so the pair stays in step. Combine forwards to CombineOver, which works out offsets
 * and the effective opacity, supplies an opaque alpha where the backdrop has none, and calls the
 * selected function. The compositing methods are const and change none of the combiner's own
 * fields.
 */
#include "document/compositing/LayerCombiner.h"

#include "document/core/BufferMgr.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

LayerCombiner::LayerCombiner() : function_(CmbFn_Normal) {}

// The function is copied together with the mode, so no new table lookup is needed to keep them
// matched.
LayerCombiner::LayerCombiner(const LayerCombiner& other)
    : Scriptable(other), opacity_(other.opacity_), fillOpacity_(other.fillOpacity_), mode_(other.mode_),
      function_(other.function_)
{
}

LayerCombiner::~LayerCombiner() = default;

LayerCombiner* LayerCombiner::Clone() const
{
    return new LayerCombiner(*this);
}

CombineFunction LayerCombiner::GetCombineFunction(int id)
{
    if (id == ModePassThrough)
        return nullptr;
    // An id missing from the table and an entry without a function both fall back to Normal, which
    // leaves Pass Through as the one null result.
    const BlendModeEntry* e = FindBlendMode(id);
    return e && e->function ? e->function : CmbFn_Normal;
}

void LayerCombiner::SetMode(int id)
{
    if (id == mode_)
        return;
    mode_ = id;
    function_ = GetCombineFunction(id);
}

namespace {
float limited01(float v)
{
    if (v > 1.0f)
        return 1.0f;
    if (v < 0.0f)
        return 0.0f;
    return v;
}

// Saving and loading both compare names in this form, so a table name "Two Words" is stored and
// found as "TwoWords".
QString nameWithoutBlanks(const char* name)
{
    QString s = QString::fromLatin1(name);
    s.remove(QLatin1Char(' '));
    return s;
}

// A stored number, or 1 for a missing, unreadable or non-finite value.
float readFactor(const SettingsGroupRO& g, const char* key)
{
    bool ok = false;
    const double v = g.value(QLatin1String(key), 1.0).toDouble(&ok);
    return ok && std::isfinite(v) ? float(v) : 1.0f;
}
} // namespace

void LayerCombiner::SetOpacity(float value)
{
    opacity_ = limited01(value);
}

void LayerCombiner::SetFillOpacity(float value)
{
    fillOpacity_ = limited01(value);
}

// function_ is left out because it follows from the mode. A NaN opacity makes a combiner unequal
// even to itself.
bool LayerCombiner::Equals(const LayerCombiner& other) const
{
    return mode_ == other.mode_ && opacity_ == other.opacity_ && fillOpacity_ == other.fillOpacity_;
}

void LayerCombiner::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("Combiner"));
    const BlendModeEntry* e = FindBlendMode(mode_);
    g.setValue(QStringLiteral("Mode"), e ? nameWithoutBlanks(e->name) : QString());
    g.setValue(QStringLiteral("OpacityCoeff"), QVariant(opacity_));
    g.setValue(QStringLiteral("FillOpacity"), QVariant(fillOpacity_));
}

void LayerCombiner::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("Combiner"));
    const QString text = g.value(QStringLiteral("Mode"), QStringLiteral("Normal")).toString();
    // Stays in force when no table name matches the stored text.
    int id = ModeNormal;
    for (const BlendModeEntry& e : BlendModeTable())
        if (nameWithoutBlanks(e.name) == text) {
            id = e.id;
            break;
        }
    SetMode(id);
    opacity_ = readFactor(g, "OpacityCoeff");
    fillOpacity_ = readFactor(g, "FillOpacity");
}

void LayerCombiner::Combine(PixelPlane& destination, const RectRegion& area, const uint32_t* channels,
                            const PixelPlane& layer, const DataChannel& layerAlpha, const IPoint* layerOffset,
                            bool alphaFollowsOffset, ScratchPlaneCache* cache, float factor, bool withOwnOpacity) const
{
    // The result can be ignored: when nothing is composited, the destination already holds the
    // backdrop.
    CombineOver(destination, destination, area, channels, layer, layerAlpha, layerOffset, alphaFollowsOffset, cache,
                factor, withOwnOpacity);
}

bool LayerCombiner::CombineOver(PixelPlane& destination, const PixelPlane& backdrop, const RectRegion& area,
                                const uint32_t* channels, const PixelPlane& layer, const DataChannel& layerAlpha,
                                const IPoint* layerOffset, bool alphaFollowsOffset, ScratchPlaneCache* cache,
                                float factor, bool withOwnOpacity) const
{
    if (!function_)
        return false;
    const IPoint zero(0, 0);
    const IPoint* lo = layerOffset ? layerOffset : &zero;
    // A layer alpha that does not follow the layer's offset is read at the origin while the
    // colours still move.
    const IPoint alphaOffset = alphaFollowsOffset ? *lo : zero;
    // An own opacity of 0.5 and a factor of 0.8 give 0.4. The fill opacity does not enter here; a
    // caller that wants it has to include it in factor.
    const float o = (withOwnOpacity ? opacity_ : 1.0f) * factor;
    if (o == 0.0f)
        return false;
    const DataChannel* a1 = backdrop.channel(ChannelIds::Alpha);
    if (a1) {
        // When the function makes the channel private, the object it replaces is still held by
        // whoever shared it, so a1 stays valid.
        function_(destination, area, channels, backdrop, *a1, layer, layerAlpha, lo, &alphaOffset, o, cache);
        return true;
    }
    // No transparency: the backdrop is opaque everywhere (uniform tiles cost no pixel memory).
    DataChannel opaque(backdrop.size(), backdrop.commonType() ? backdrop.commonType() : ChannelU8);
    opaque.fillRectMax(opaque.rect());
    // The alpha bit is removed because the backdrop has no such channel; the opaque one serves
    // purely as input.
    const uint32_t colours = channels ? (*channels & ~channelBit(ChannelIds::Alpha)) : 0;
    function_(destination, area, &colours, backdrop, opaque, layer, layerAlpha, lo, &alphaOffset, o, cache);
    return true;
}

PixelPlane* LayerCombiner::GetTypedPlane(ScratchPlaneCache& cache, const QString& baseName, int channelType,
                                         const ISize& size, unsigned mask, bool exactSize)
{
    return &TypedScratchPlane<PixelPlane>(cache, baseName, channelType, size, mask, exactSize);
}

} // namespace Orvex::Document
