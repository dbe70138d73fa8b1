/*
 * Answers requests for a colour conversion through whichever factory is installed, held in two
 * atomic slots, where each installer empties the other slot before filling its own.
 */
#include "storage/ColorProcessing.h"

#include <atomic>

namespace Orvex {
namespace DataStorage {

namespace {
std::atomic<ColorProcessingFactory> g_factory{nullptr};
std::atomic<ColorProcessingOptionsFactory> g_optionsFactory{nullptr};
}

void setColorProcessingFactory(ColorProcessingFactory factory)
{
    g_optionsFactory.store(nullptr, std::memory_order_release);
    g_factory.store(factory, std::memory_order_release);
}

void setColorProcessingOptionsFactory(ColorProcessingOptionsFactory factory)
{
    g_factory.store(nullptr, std::memory_order_release);
    g_optionsFactory.store(factory, std::memory_order_release);
}

ColorProcessing::ptr_t makeColorProcessing(const PixelFormat& srcFormat, ProfilePtr srcProfile,
                                           const PixelFormat& dstFormat, ProfilePtr dstProfile,
                                           const ColorProcessingOptions& options)
{
    // Profiles are compared by object, not by content: two null profiles with one colour model
    // need no conversion, while equal profiles in two objects still go on to the factory.
    if (srcProfile.get() == dstProfile.get() &&
        FormatColorModel(srcFormat.channelMask()) == FormatColorModel(dstFormat.channelMask()))
        return nullptr;
    if (const ColorProcessingOptionsFactory withOptions = g_optionsFactory.load(std::memory_order_acquire))
        return withOptions(srcFormat, srcProfile, dstFormat, dstProfile, options);
    const ColorProcessingFactory factory = g_factory.load(std::memory_order_acquire);
    if (!factory)
        return nullptr;
    // This kind of factory takes no options, so the caller's intent, flags and proofing settings
    // have no effect here.
    return factory(srcFormat, srcProfile, dstFormat, dstProfile);
}

}  // namespace DataStorage
}  // namespace Orvex
