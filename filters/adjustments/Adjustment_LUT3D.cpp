/*
 * Finds the lookup table for the adjustment and runs the colours through it, or copies them when
 * there is nothing to apply. Every table request goes through snapshot, which takes the table and
 * the trilinear flag together under the lock, so that the pixel work can run without holding it. A
 * table taken from the library stays in m_held until setParams drops it.
 */
#include "filters/adjustments/Adjustment_LUT3D.h"

#include "filters/adjustments/detail/Transparency.h"
#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lut/LutLibrary.h"

#include <QMutexLocker>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

bool hasData(const cLUT_1D3_3D* t)
{
    return t && (!t->curves[0].empty() || !t->grid.values().empty());
}

} // namespace

Adjustment_LUT3D::Adjustment_LUT3D(const Adjustment_LUT3D& o) : Adjustment(o), params(o.params)
{
    // An apply on another thread may be filling the other object's m_held, so it is read under
    // that object's lock; the copy has a mutex of its own.
    QMutexLocker lock(&o.m_lock);
    m_held = o.m_held;
}

bool Adjustment_LUT3D::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_LUT3D*>(&other);
    return o && o->params.name == params.name && o->params.reloadPending == params.reloadPending &&
           o->params.trilinear == params.trilinear;
}

void Adjustment_LUT3D::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    detail::rgbWorkingFormat(channels, profile);
}

std::shared_ptr<const cLUT_1D3_3D> Adjustment_LUT3D::table() const
{
    bool trilinear = false;
    return snapshot(trilinear);
}

// Under the lock: a panel replaces the parameters on the GUI thread while the scene graph's
// worker applies them.
std::shared_ptr<const cLUT_1D3_3D> Adjustment_LUT3D::snapshot(bool& trilinear) const
{
    QMutexLocker lock(&m_lock);
    trilinear = params.trilinear;
    if (hasData(params.table.get()))
        return params.table;
    // Loading works on a copy, so params stay as set. When the load yields no data, m_held still
    // fails this test and the next call tries again.
    if (!hasData(m_held.get())) {
        LutParams loaded = params;
        LUTLibrary::instance().load(loaded);
        m_held = loaded.table;
    }
    // The returned pointer shares ownership, so the table outlives a setParams call made during
    // the apply.
    return hasData(m_held.get()) ? m_held : nullptr;
}

void Adjustment_LUT3D::setParams(const LutParams& p)
{
    QMutexLocker lock(&m_lock);
    params = p;
    m_held.reset();
}

void Adjustment_LUT3D::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                             ProgressData* progress, PrecalcHolder&) const
{
    if (!(regions.mask() & 0x1FFEu))
        return;
    bool trilinear = false;
    const std::shared_ptr<const cLUT_1D3_3D> lut = snapshot(trilinear);
    if (!lut || !(lut->curvesActive || lut->gridActive)) {
        // In place the colours are already there, so only separate planes need the copy.
        if (&destination != &source)
            destination.copyChannelRegions(regions, source, IPoint(0, 0));
        return;
    }
    detail::copyTransparency(destination, source, regions);
    // Areas named only for channels 13 to 17 are run as well, not just those of the colours.
    RectRegion region = regions.colorRegion();
    for (int id = 13; id <= 17; ++id)
        region.unite(regions.region(ChannelId(id)));
    runLUT3D(destination.channelType(0), region, progress, source, destination, *lut, trilinear);
}

} // namespace Orvex::Document
