/*
 * Reads the engine settings from the store into a run's context and passes an engine's codes on to
 * the callback. loadSettings() keeps the values as read; the limits apply only to the copy that
 * sanitized() returns.
 */
#include "restore/shared/RestoreContext.h"

#include "foundation/SettingsGroup.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace Filters {

PentimoreCoreParams PentimoreCoreParams::sanitized() const
{
    // Starting from a copy carries levinten over, which has no range to limit.
    PentimoreCoreParams p = *this;
    p.patchSize = std::clamp(patchSize, 1, 16);
    p.numPoints = std::clamp(numPoints, 1, 50);
    p.sRegion = std::clamp(sRegion, 1, 4000);
    return p;
}

PentimoreCoreParams readPentimoreCoreParams(const SettingsGroupRO& group)
{
    PentimoreCoreParams p;
    // Text that is no number gives 0 here, not the default; sanitized() turns that 0 into 1.
    p.patchSize = group.value(QStringLiteral("PatchSize"), p.patchSize).toInt();
    p.numPoints = group.value(QStringLiteral("NumPoints"), p.numPoints).toInt();
    p.sRegion = group.value(QStringLiteral("SRegion"), p.sRegion).toInt();
    p.levinten = group.value(QStringLiteral("levinten"), p.levinten).toBool();
    return p;
}

bool readCoarsening(const SettingsGroupRO& group)
{
    return group.value(QStringLiteral("Coarsening"), true).toBool();
}

void RestoreContext::loadSettings(ISettings* store)
{
    // Without a store, params and coarsening keep the values they had.
    if (!store)
        return;
    const SettingsGroupRO group(store, QString::fromLatin1(kFilterSettingsGroup));
    params = readPentimoreCoreParams(group);
    coarsening = readCoarsening(group);
}

void RestoreContext::EmitSignalToGUI(int code, void* data)
{
    if (signalToGUI)
        signalToGUI(code, data);
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
