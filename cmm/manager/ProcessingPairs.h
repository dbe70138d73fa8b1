#pragma once
// The table of fixed-pair converters (internal to the factory): 256 integer pairs, 64 float
// pairs and 25 texture pairs, instantiated in one translation unit per input colour space.
#include "cmm/engine/Processing.h"

#include <cstddef>

namespace Orvex::DataStorage::Detail {

using MakeProcessing = CMM::cProcessing *(*)(const CMM::cXForm::ptr_t &xform);

// Lab, Gray, RGB, CMYK; 8-bit, 16-bit; without, with alpha (four codes per space).
inline constexpr quint32 kIntegerCodes[16] = {0x40019, 0x4001A, 0x40099, 0x4009A, 0x50009, 0x5000A,
                                              0x50089, 0x5008A, 0x60019, 0x6001A, 0x60099, 0x6009A,
                                              0x80021, 0x80022, 0x800A1, 0x800A2};
// Lab, Gray, RGB, CMYK; without, with alpha (two codes per space).
inline constexpr quint32 kFloatCodes[8] = {0x40018, 0x40098, 0x50008, 0x50088, 0x60018, 0x60098, 0x80020, 0x800A0};
inline constexpr quint32 kTextureBGR = 0x60419, kTextureBGRA = 0x60C99;

// Rows of the pairs whose input lies in one colour space: for each of its integer inputs the 16
// integer outputs, for each of its float inputs the 8 float outputs, in the order of the lists.
struct sPairRows {
    const MakeProcessing *integer[4];
    const MakeProcessing *floats[2];
};
sPairRows pairRowsLab();
sPairRows pairRowsGray();
sPairRows pairRowsRGB();
sPairRows pairRowsCMYK();

// Texture pairs: into 8-bit B G R from a code without alpha, into B G R A from one with alpha
// (or B G R A itself); null for any other pair.
MakeProcessing texturePair(quint32 in, quint32 out);

int indexOf(const quint32 *codes, std::size_t n, quint32 code);

} // namespace Orvex::DataStorage::Detail
