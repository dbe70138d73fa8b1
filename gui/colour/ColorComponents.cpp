/*
 * Converts colour values to and from plain float components through a channel mask looked up by
 * model number. Reading and building use the same mask, so a model's components keep one order
 * both ways. The int helpers turn scaled components into slider positions.
 */
#include "gui/colour/ColorComponents.h"

#include "storage/PixelFormat.h"

#include "algorithms/gradient/GradientData.h"
#include "foundation/SettingsNumbers.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <climits>

namespace Orvex::GUI {

unsigned channelMaskOfModel(int model)
{
    // One bit stands for one channel: model 2 has 0x1C, three bits, so colorOfModel copies three
    // components and puts alpha in samples[3]. An empty mask makes componentsIn return zeros.
    static const unsigned masks[6] = {0x0, 0x2, 0x1C, 0x1E0, 0xE00, 0x1000};
    return model >= 0 && model <= 5 ? masks[model] : 0u;
}

void componentsIn(const DataStorage::ColorExchange& color, int model, float out[4], const CMM::cProfile::ptr_t& profile)
{
    float buffer[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const DataStorage::PixelFormat format(channelMaskOfModel(model), DataStorage::ChannelF32);
    if (format.count() > 0)
        color.convertTo(format, profile, buffer);
    for (int k = 0; k < 4; ++k)
        out[k] = buffer[k];
}

DataStorage::ColorExchange colorOfModel(int model, const float components[4], CMM::cProfile::ptr_t profile)
{
    const int n = int(std::bitset<32>(channelMaskOfModel(model)).count());
    float samples[5] = {0, 0, 0, 0, 1.0f};
    for (int k = 0; k < n && k < 4; ++k)
        samples[k] = components[k];
    samples[n] = 1.0f; // alpha after the colour channels
    const DataStorage::PixelFormat format(channelMaskOfModel(model) | (1u << 13), DataStorage::ChannelF32);
    return DataStorage::ColorExchange(format, profile, samples);
}

int roundedComponent(double v)
{
    // saturatedInt gives its fallback for both NaN and the infinities; an infinity is an end
    if (std::isinf(v))
        return v > 0 ? INT_MAX : INT_MIN;
    return saturatedInt(v, 0);
}
int truncatedComponent(double v) { return DataStorage::truncatedToInt(v); }
// The floor at INT_MIN + 128 keeps the subtraction from overflowing. A component of 0.5 scales to
// 127.5, rounds to 128 and gives 0.
int labAxisValue(double v) { return std::max(roundedComponent(v), INT_MIN + 128) - 128; }

} // namespace Orvex::GUI
