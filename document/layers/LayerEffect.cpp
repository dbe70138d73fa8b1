#include "document/layers/LayerEffect.h"

namespace Orvex::Document {

LayerEffect::~LayerEffect() = default;

int LayerEffect::GetType() const
{
    return -1;
}

int LayerEffect::GetPosition() const
{
    return 3;
}

bool LayerEffect::IsKnockedOut() const
{
    return false;
}

bool LayerEffect::SameParameters(const LayerEffect&) const
{
    return false;
}

LayerCombiner::ptr_t LayerEffect::GetCombiner() const
{
    return LayerCombiner::ptr_t();
}

LayerCombiner::ptr_t LayerEffect::GetSecondCombiner() const
{
    return LayerCombiner::ptr_t();
}

void LayerEffect::ExpandRegions(const IRect&, uint32_t, DataStorage::ChannelRegions&) const {}

IRect LayerEffect::GetAffectedRect(const IRect& rect, float) const
{
    return rect;
}

void LayerEffect::Render(const DataStorage::ChannelRegions&, const DataStorage::DataChannel&, float,
                         DataStorage::PixelPlane&, IRect&, const std::atomic<int>&, BufferMgr&) const
{
}

int LayerEffect::StackingRank(int type)
{
    static const int ranks[12] = {12, 5, 1, 8, 6, 2, 7, 9, 11, 10, 4, 3};
    return type >= 0 && type < 12 ? ranks[type] : -1;
}

} // namespace Orvex::Document
