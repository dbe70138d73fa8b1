#pragma once
// Pixel-row helpers of texture uploads: format conversion, the 2 x 2 box filter of further mip
// levels, and the single-colour test. Pure functions over caller memory; any thread.

#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::GPU {

// size.height rows of size.width pixels; source rows packed, destination rows pitch apart. In
// place when destination and source are the same memory and the pixel does not grow (X8R8G8B8 to
// A8R8G8B8 writes only the alpha byte). Pairs: A8, L8 -> A8L8; X8R8G8B8, A8, L8, A8L8 -> A8R8G8B8.
// Any other pair ends the process ("Unsupported convertion texture format (source: %d,
// destination: %d)\n").
void convertTextureRows(uint8_t* destination, int destinationFormat, int destinationPitch, const uint8_t* source,
                        const ISize& size, int sourceFormat);

// Every byte of a destination pixel: the rounded mean of the 2 x 2 source pixels below it
// ((a + b + c + d + 2) >> 2); a source one pixel wide or high averages pairs ((a + b + 1) >> 1).
// Source rows packed; the destination is the half size (each side at least 1).
void downsampleHalf(uint8_t* destination, int destinationPitch, const uint8_t* source, const ISize& sourceSize,
                    int format);

// The single-colour test over size.width x size.height packed pixels: 0 not uniform; 1 one colour
// (key = the colour as ARGB); -1 all equal and transparent; -2 all transparent but different.
int testUniform(uint32_t& key, const uint8_t* pixels, const ISize& size, int format);

}  // namespace Orvex::GPU
