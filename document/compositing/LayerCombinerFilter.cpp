/*
 * Copies the two "Blend If" ranges of a layer and moves them to and from settings. Save and Load
 * use the same group and key names, so a change on one side must be made on the other.
 */
#include "document/compositing/LayerCombinerFilter.h"

#include "foundation/SettingsGroup.h"

#include <algorithm>

namespace Orvex::Document {

// QObject cannot be copied, so both bases start afresh and just the ranges are taken over.
LayerCombinerFilter::LayerCombinerFilter(const LayerCombinerFilter& other)
    : QObject(nullptr), RefCounted(), ThisLayer(other.ThisLayer), UnderlyingLayer(other.UnderlyingLayer)
{
}

LayerCombinerFilter::~LayerCombinerFilter() = default;

void LayerCombinerFilter::WriteRange(SettingsGroupRW& group, const sRange& range)
{
    group.setValue(QStringLiteral("MinBeg"), int(range.MinBeg));
    group.setValue(QStringLiteral("MinEnd"), int(range.MinEnd));
    group.setValue(QStringLiteral("MaxBeg"), int(range.MaxBeg));
    group.setValue(QStringLiteral("MaxEnd"), int(range.MaxEnd));
}

void LayerCombinerFilter::Save(SettingsGroupRW& parent) const
{
    SettingsGroupRW g(parent, QStringLiteral("CombinerFilter"));
    SettingsGroupRW own(g, QStringLiteral("ThisLayer"));
    WriteRange(own, ThisLayer);
    SettingsGroupRW under(g, QStringLiteral("UnderlyingLayer"));
    WriteRange(under, UnderlyingLayer);
}

namespace {
// The value is clamped before it is narrowed: 300 becomes 255, where a bare cast would wrap to 44.
// Text that is not an integer gives the fallback.
uint8_t readBound(const SettingsGroupRO& g, const char* key, uint8_t fallback)
{
    bool ok = false;
    const int v = g.value(QLatin1String(key), int(fallback)).toInt(&ok);
    return ok ? uint8_t(std::clamp(v, 0, 255)) : fallback;
}

void readRange(const SettingsGroupRO& g, LayerCombinerFilter::sRange& r)
{
    // The fallback is the bound the range holds now, so loading into a filter already changed
    // keeps its values for missing keys.
    r.MinBeg = readBound(g, "MinBeg", r.MinBeg);
    r.MinEnd = readBound(g, "MinEnd", r.MinEnd);
    r.MaxBeg = readBound(g, "MaxBeg", r.MaxBeg);
    r.MaxEnd = readBound(g, "MaxEnd", r.MaxEnd);
}
} // namespace

void LayerCombinerFilter::Load(const SettingsGroupRO& parent)
{
    const SettingsGroupRO g(parent, QStringLiteral("CombinerFilter"));
    readRange(SettingsGroupRO(g, QStringLiteral("ThisLayer")), ThisLayer);
    readRange(SettingsGroupRO(g, QStringLiteral("UnderlyingLayer")), UnderlyingLayer);
}

} // namespace Orvex::Document
