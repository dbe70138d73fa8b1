/*
 * Implements a layer kind without pixels: a copy shares its adjustment pointer, and a visitor
 * reaches the layer through its own entry point.
 */
#include "document/layers/AdjustLayer.h"

#include "document/layers/LayerVisitor.h"

namespace Orvex::Document {

AdjustLayer::AdjustLayer()
{
    setObjectName(QStringLiteral("AdjustLayer"));
}

AdjustLayer::AdjustLayer(const AdjustLayer& other) : Layer(other), adjustment_(other.adjustment_) {}

AdjustLayer::~AdjustLayer() = default;

AdjustLayer* AdjustLayer::Clone() const
{
    return new AdjustLayer(*this);
}

int AdjustLayer::CalcBounds(const IRect*)
{
    // Settling clears both stale bits, so GetBounds does not call back here on every query.
    SetCachedBounds(IRect(), true);
    return 0;
}

void AdjustLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitAdjustLayer(*this);
}

} // namespace Orvex::Document
