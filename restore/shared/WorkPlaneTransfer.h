#pragma once

#include "foundation/RectT.h"
#include "storage/ColorProcessing.h"
#include "storage/PixelFormat.h"

#include <cstdint>

// Moves the work plane of a restoration engine into its 8-bit RGB work buffer and back.
//
// The path depends on the plane: a plane with a grey channel goes through the grey reader (the
// grey value in all three bytes); a plane whose colour channels are exactly red, green and blue
// is transferred in the 8-bit RGB format; any other colour model (CMYK, Lab) goes through a pair
// of colour transforms to 8-bit RGB without profile and back.
//
// Writing back touches only the pixels a mask names: every other pixel of the rectangle keeps
// its stored samples bit for bit, whatever the plane's depth, and channels outside the colour set
// (alpha, masks) are never written. So a 16-bit or float plane loses nothing outside the rebuilt
// area, and a colour round trip never reaches pixels that were not rebuilt.
//
// open() decides once per run; read() and writeMasked() run on the calling thread (the plane
// transfers may spread tile rows over the job pool and wait for them). The plane must stay the
// one given to open() and must not be resized meanwhile.

namespace Orvex {
namespace DataStorage {

class PixelPlane;

class WorkPlaneTransfer
{
public:
    enum class Kind { None, Grey, Rgb, Transformed };

    // Picks the path. False (kind None) when the plane holds no colour channel the engines can
    // work on: a grey channel other than 8-bit, 16-bit or float, or a colour model other than
    // grey and RGB for which no transform pair can be built.
    bool open(const PixelPlane& plane);
    Kind kind() const { return m_kind; }

    // rect (clipped to the plane) into buffer, which covers rect: rect width pixels a row.
    void read(const PixelPlane& plane, const IRect& rect, std::uint8_t* buffer) const;

    // The buffer pixels (buffer covers bufferRect) whose mask byte is non-zero, over rect clipped
    // to the plane and to bufferRect. mask has one byte per buffer pixel, bufferRect width a row.
    void writeMasked(PixelPlane& plane, const IRect& bufferRect, const std::uint8_t* buffer,
                     const std::uint8_t* mask, const IRect& rect) const;

private:
    Kind m_kind = Kind::None;
    PixelFormat m_nativeFormat;      // what writeMasked reads and writes
    ColorProcessing::ptr_t m_toRgb;   // Transformed only
    ColorProcessing::ptr_t m_fromRgb; // Transformed only
};

} // namespace DataStorage
} // namespace Orvex
