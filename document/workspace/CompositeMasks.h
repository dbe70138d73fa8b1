#pragma once
// CompositeMasks: the masks that limit a layer in the one-pass composite, taken as the view
// takes them: the layer mask while the channel set holds 0x4000 (its whole channel), the rendered
// vector mask while it holds 0x20000 (the rectangle of its non-empty coverage). Beyond a mask's
// rectangle the layer shows nothing; a vector mask without a raster (no paths) limits nothing.

#include "document/layers/Layer.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

namespace Orvex::Document::Detail {

class CompositeMasks
{
public:
    // Reads the layer's masks; the vector mask's coverage rectangle is measured here, without
    // touching the shared path.
    explicit CompositeMasks(const Layer& layer);
    CompositeMasks() = default;

    bool any() const { return mask_.channel || vector_.channel; }
    // alpha (its pixel (0, 0) at document point `at`) times the masks over area (document
    // pixels), cleared where a mask does not reach.
    void applyTo(DataStorage::DataChannel& alpha, const IPoint& at, const IRect& area) const;
    // The part of area inside every mask's rectangle and the weight over it (the masks'
    // product, made in `scratch` when both apply).
    IRect weight(const IRect& area, DataStorage::DataChannel& scratch, DataStorage::ProcessingSource& out) const;

private:
    struct Placed
    {
        const DataStorage::DataChannel* channel = nullptr;
        IPoint at;    // document point of the channel's pixel (0, 0)
        IRect rect;   // document pixels where the mask lets anything through
    };
    IRect inside(const IRect& area) const;

    Placed mask_, vector_;
};

} // namespace Orvex::Document::Detail
