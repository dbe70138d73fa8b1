#include "storage/ColorProcessing.h"

#include <atomic>

namespace Orvex {
namespace DataStorage {

namespace {
std::atomic<ColorProcessingFactory> g_factory{nullptr};
}

void setColorProcessingFactory(ColorProcessingFactory factory)
{
    g_factory.store(factory, std::memory_order_release);
}

ColorProcessing::ptr_t makeColorProcessing(const PixelFormat& srcFormat, ProfilePtr srcProfile,
                                           const PixelFormat& dstFormat, ProfilePtr dstProfile)
{
    if (srcProfile.get() == dstProfile.get() &&
        FormatColorModel(srcFormat.channelMask()) == FormatColorModel(dstFormat.channelMask()))
        return nullptr;
    const ColorProcessingFactory factory = g_factory.load(std::memory_order_acquire);
    if (!factory)
        return nullptr;
    return factory(srcFormat, srcProfile, dstFormat, dstProfile);
}

}  // namespace DataStorage
}  // namespace Orvex
