#include "formats/psd/detail/PsdEffectsWriter.h"

#include "document/layers/Layer.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

void BuildLayerEffectsDescriptor(QByteArray& out, const Layer& layer)
{
    out.clear();
    (void)layer;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
