#include "nn/InpaintingService.h"

#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

namespace Orvex {
namespace NN {

bool inpaintingAvailable()
{
    return false;
}

bool NN_RemoveSubject(DataStorage::PixelPlane& plane, const DataStorage::DataChannel& mask, int boundExpand,
                      int typeScale, QString& error, DataStorage::ProgressData* progress)
{
    Q_UNUSED(boundExpand);
    Q_UNUSED(typeScale);
    Q_UNUSED(progress);
    if (plane.width() <= 0 || plane.height() <= 0 || !(mask.size() == plane.size()) ||
        mask.type() != DataStorage::ChannelU8) {
        error = QStringLiteral("Invalid input data");
        return false;
    }
    uint8_t value = 0;
    if (mask.isUniformAll(&value) && value == 0)
        return true;
    // No inference framework is available: the model run answers with the disabled framework's text.
    error = QStringLiteral("NN_RemoveSubject: ") + QString::fromLatin1(kNoFrameworkError);
    return false;
}

} // namespace NN
} // namespace Orvex
