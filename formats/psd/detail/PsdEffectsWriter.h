#pragma once
// The layer effects as the "lfx2" object-effects descriptor. Each effect class registers the
// function that describes one of its effects (the class id "DrSh", "SoFi", ...); the builder
// groups the layer's effects: colour overlays, drop and inner shadows and strokes are written all
// (a list when there are several, last first), every other type once, and one bevel-and-emboss
// entry at most (a Bevel before an Emboss before a Scarf). Registration: any thread, before the
// first save; building: the saving thread.

#include "formats/psd/detail/PsdDescriptorWriter.h"

#include <functional>

namespace Orvex {
namespace DataStorage {
class ColorExchange;
}
namespace Document {
class Layer;
class LayerEffect;
namespace FileFormat {

using PsdEffectDescriber = std::function<PsdDescriptor(const LayerEffect&)>;
void RegisterPsdEffect(int type, const PsdEffectDescriber& describe);

// The descriptor bytes after the two version words; empty when the layer has no effect.
void BuildLayerEffectsDescriptor(QByteArray& out, const Layer& layer);

// Helpers of the describers.
// The descriptor word of a blend mode ("Nrml" for Normal, Pass Through and unknown ids).
QByteArray BlendModeToDescriptorName(int mode);
inline QByteArray BlendKeyFromMode(int mode)
{
    return BlendModeToDescriptorName(mode);
}
// The colour object of a colour ("Grsc", "RGBC", "CMYC", "LbCl"; four spaces for other models).
PsdDescriptor MakeColorDescriptor(const DataStorage::ColorExchange& colour);
// The colour item `key` ("Clr " for most) of that object appended to `into`; returns `into`.
PsdDescriptor& MakeNamedColorDescriptor(PsdDescriptor& into, const QByteArray& key,
                                        const DataStorage::ColorExchange& colour);
inline PsdDescriptor& MakeDescriptorColor(PsdDescriptor& into, const QByteArray& key,
                                          const DataStorage::ColorExchange& colour)
{
    return MakeNamedColorDescriptor(into, key, colour);
}
// The contour object "ShpC" of named points (x, y in 0..1) with their smooth flags.
PsdDescriptor BuildContourDescriptor(const QString& name, const std::vector<std::pair<float, float>>& points,
                                     const std::vector<unsigned char>& smooth, bool withCorners);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
