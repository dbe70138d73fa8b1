#pragma once
// The texture format codes of the view layer and what each stands for on the device: 0 A8, 1 L8,
// 2 A8L8, 3 R5G6B5, 4 A1R5G5B5, 5 A4R4G4B4, 6 X8R8G8B8, 7 A8R8G8B8, 8 none. In memory A8L8 is grey
// in the low byte and alpha in the high byte; the 4-byte formats are blue, green, red, alpha
// (or an unused byte) in byte order.

#include "gpu/device/GpuConstants.h"

namespace Orvex::GPU {

enum TextureFormatCode : int {
    TextureA8 = 0,
    TextureL8 = 1,
    TextureA8L8 = 2,
    TextureR5G6B5 = 3,
    TextureA1R5G5B5 = 4,
    TextureA4R4G4B4 = 5,
    TextureX8R8G8B8 = 6,
    TextureA8R8G8B8 = 7,
    TextureNone = 8,
};

// 0 for code 8 and unknown codes.
int textureBytesPerPixel(int code);
bool textureHasAlpha(int code);
// The device format of a code; any code but 0 .. 7 is a programming error and ends the process
// ("unknown the texture format: %d\n").
D3DFORMAT d3dFormatOf(int code);

}  // namespace Orvex::GPU
