#pragma once
// The effects as PSD "lfx2" objects: one describer per effect class, registered with the PSD
// format in EffectRegistry.cpp.

#include "document/layers/LayerEffect.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"

namespace Orvex::Document::Payloads {

FileFormat::PsdDescriptor describeDropShadow(const LayerEffect& effect);
FileFormat::PsdDescriptor describeInnerShadow(const LayerEffect& effect);
FileFormat::PsdDescriptor describeOuterGlow(const LayerEffect& effect);
FileFormat::PsdDescriptor describeInnerGlow(const LayerEffect& effect);
FileFormat::PsdDescriptor describeColorOverlay(const LayerEffect& effect);
FileFormat::PsdDescriptor describeColorStroke(const LayerEffect& effect);
FileFormat::PsdDescriptor describeSatin(const LayerEffect& effect);
// Bevel, Emboss and Scarf, told apart by their type.
FileFormat::PsdDescriptor describeEmboss(const LayerEffect& effect);

} // namespace Orvex::Document::Payloads
