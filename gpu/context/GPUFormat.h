#pragma once
// GPUFormat: what a widget asks of its device's back buffer (size, colour depth and channel bits,
// windowed, vsync, depth and stencil bits), copied by value into each device context.
// ScreenFormat fills it from a screen. Plain values; GUI thread for ScreenFormat.

#include <cstdint>

class QScreen;

namespace Orvex::GPU {

struct GPUFormat
{
    int32_t width = -1;
    int32_t height = -1;
    int32_t colorDepth = -1;  // -1: the screen's; never below 16 on the device
    int32_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    bool windowed = true;
    bool doubleBuffered = true;  // copied along, not consulted
    bool vsync = true;           // only when not windowed
    int32_t depthBits = 24;
    int32_t stencilBits = 0;
};

// The format of a desktop screen: its geometry, its depth and the colour bits of that depth
// (5, 6, 5, 0 for 16 bits; 8, 8, 8 with alpha unchanged for 24 and 32). Another depth leaves the
// colour bits at 0 and logs "Invalid ColorBpp:%d for screenNum: %d\n". The depth of a screen is
// the graphics system's display mode when a system exists (the device draws in that mode), else
// the screen's own.
GPUFormat ScreenFormat(int screenNumber);
// Depth of that screen as ScreenFormat takes it.
int screenDepth(int screenNumber);

}  // namespace Orvex::GPU
