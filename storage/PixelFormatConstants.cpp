#include "storage/PixelFormatConstants.h"

#include "foundation/StartupStatics.h"
#include "storage/ChannelType.h"

#include <vector>

namespace Orvex::DataStorage {

const PixelFormat& nnBgrFloatFormat()
{
    static const PixelFormat format(
        std::vector<ChannelId>(Orvex::kNnBgrChannelIds.begin(), Orvex::kNnBgrChannelIds.end()),
        ChannelF32);
    return format;
}

const PixelFormat& rgbaFloatFormat()
{
    static const PixelFormat format(0x201Cu, ChannelF32);
    return format;
}

} // namespace Orvex::DataStorage
