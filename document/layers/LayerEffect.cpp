/*
 * Gives the neutral answers an effect inherits where it overrides nothing, and two free lookups
 * that take an effect type as a plain number.
 */
#include "document/layers/LayerEffect.h"

namespace Orvex::Document {

LayerEffect::~LayerEffect() = default;

int LayerEffect::GetPosition() const
{
    return 3;
}

bool LayerEffect::IsKnockedOut() const
{
    return false;
}

bool LayerEffect::IsEqual(const Scriptable&) const
{
    return true;
}

LayerCombiner::ptr_t LayerEffect::GetSecondCombiner() const
{
    return LayerCombiner::ptr_t();
}

void LayerEffect::AddAffectedRegion(const IRect&, uint32_t, DataStorage::ChannelRegions&) const {}

// Fits an effect that reads only the pixels under its output; one that reads around them has to
// override this.
IRect LayerEffect::GetSourceRect(const IRect& rect, float) const
{
    return rect;
}

void LayerEffect::Apply(const DataStorage::ChannelRegions&, const DataStorage::DataChannel&, float,
                        DataStorage::PixelPlane&, IRect&, const std::atomic<int>&, BufferMgr&) const
{
}

int effectTypeOrder(int type)
{
    static const int ranks[12] = {12, 5, 1, 8, 6, 2, 7, 9, 11, 10, 4, 3};
    // The range check keeps the index inside the table: type 11 gives 3, while 12 or -1 gives -1,
    // below every real rank.
    return type >= 0 && type < 12 ? ranks[type] : -1;
}

bool isMultiInstanceEffectType(int type)
{
    return type == LayerEffect::TypeColorOverlay || type == LayerEffect::TypeDropShadow ||
           type == LayerEffect::TypeInnerShadow || type == LayerEffect::TypeColorStroke || type == 10;
}

} // namespace Orvex::Document
