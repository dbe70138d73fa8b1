/*
 * Range-checked lookups keyed by the texture format code; both tables are indexed by that code
 * directly, so their entries must stay in the order of the enum.
 */
#include "gpu/texture/TextureFormat.h"

#include <QtGlobal>

#include <cstdlib>

namespace Orvex::GPU {

int textureBytesPerPixel(int code)
{
    static constexpr int kBytes[] = {1, 1, 2, 2, 2, 2, 4, 4};
    return code >= 0 && code < 8 ? kBytes[code] : 0;
}

bool textureHasAlpha(int code)
{
    return code == TextureA8 || code == TextureA8L8 || code == TextureA1R5G5B5 || code == TextureA4R4G4B4 ||
           code == TextureA8R8G8B8;
}

D3DFORMAT d3dFormatOf(int code)
{
    static constexpr D3DFORMAT kFormats[] = {D3DFMT_A8,       D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_R5G6B5,
                                             D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    // Checked before the index is used, since code 8 would read past the last entry.
    if (code < 0 || code >= 8) {
        qFatal("unknown the texture format: %d\n", code);
        std::abort();
    }
    return kFormats[code];
}

}  // namespace Orvex::GPU
