#pragma once
// BuildLayerEffectsDescriptor: a layer's effects as the "lfx2" object-effects descriptor (the
// bytes after the two version words); empty when the layer has no effect to write.

#include <QByteArray>

namespace Orvex {
namespace Document {
class Layer;
namespace FileFormat {

void BuildLayerEffectsDescriptor(QByteArray& out, const Layer& layer);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
