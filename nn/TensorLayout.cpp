#include "nn/TensorLayout.h"

#include "storage/ChannelId.h"

#include <mutex>

namespace Orvex {
namespace NN {

using namespace DataStorage;

namespace {

std::mutex& layoutMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Rewritten while tiles of another run read it, so it is only touched under the mutex.
PixelFormat& layout()
{
    static PixelFormat format(std::vector<ChannelId>{ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red}, ChannelF32);
    return format;
}

} // namespace

PixelFormat tensorLayout()
{
    std::lock_guard<std::mutex> lock(layoutMutex());
    return layout();
}

void setTensorLayout(const std::vector<ChannelId>& ids)
{
    const PixelFormat format(ids, ChannelF32);
    std::lock_guard<std::mutex> lock(layoutMutex());
    layout() = format;
}

void useRgbLayout()
{
    setTensorLayout({ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue});
}

} // namespace NN
} // namespace Orvex
