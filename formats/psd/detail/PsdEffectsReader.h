#pragma once
// The layer effects of a PSD layer record onto its layer: the first of the "lmfx", "lfxs" and
// "lfx2" descriptors that holds anything, else the older fixed-layout "lrFX" block. Effects are
// made through the effects registry (an effect type nobody registered is passed over) and set up
// through their settings, so this reader needs none of their classes. Descriptor colours give
// ColorExchange values (ReadDescriptorColor) and blend words mode ids (BlendModeFromKey).

#include "cmm/manager/ColorExchange.h"
#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>


namespace Orvex {
namespace Document {
class Layer;
namespace FileFormat {

struct PsdLayerRecord;

// The global light of the file (resources 1037 and 1049), in degrees, and its colour mode, in
// which the older effects block stores its colours.
struct PsdGlobalLight
{
    double angle = 30.0;
    double altitude = 0.0;
    quint16 colorMode = 3;
};

// The system's blend mode id of a descriptor's blend word ("Mltp", "linearDodge", ...); Normal
// for unknown words.
int BlendModeFromKey(const QByteArray& word);
// A colour object ("RGBC", "LbCl", "CMYC", "Grsc" under the node); opaque RGB black when none.
DataStorage::ColorExchange ReadDescriptorColor(const ContainerNode& node);

// The older fixed-layout effects block ("lrFX") onto the layer: common state, shadows, glows,
// bevel and solid fill, in that order; effects that run past the block end the list.
void ReadLegacyEffects(const QByteArray& block, Layer& layer, const PsdGlobalLight& light);

// An "lfx2", "lfxs" or "lmfx" block as a tree: its version words, then its descriptor.
ContainerNode::ptr_t ReadEffectsBlock(quint32 key, const QByteArray& block);

// Effects of the record's blocks appended to the layer's effect list.
void ApplyLayerEffects(const PsdLayerRecord& record, Layer& layer, const PsdGlobalLight& light);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
