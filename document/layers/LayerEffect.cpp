#include "document/layers/LayerEffect.h"

namespace Orvex::Document {

LayerEffect::~LayerEffect() = default;

LayerCombinerFilter::~LayerCombinerFilter() = default;

} // namespace Orvex::Document
