#pragma once
// Float TIFF samples into float channel values in 0..1. Half (1 sign, 5 exponent, 10 mantissa
// bits) and 24-bit floats (1, 7, 16; bytes least significant first) are widened to a float by
// moving their fields, with no zero, subnormal, infinity or NaN codes: the all-zero code is the
// smallest value, 2^-15 or 2^-63, and is taken off every result, so it reads as 0.0. Values
// below 0 read 0.0, above 1 read full scale. Pure functions, any thread.

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {

// A 24-bit float as it is held: byte 0 the mantissa's bits 0-7, byte 1 its bits 8-15, byte 2 the
// sign (bit 7) and the exponent (bits 0-6).
struct Float24
{
    quint8 bytes[3];
};

// The code's fields in a float: never an infinity or a NaN.
float ExpandHalf(quint16 code);
float ExpandFloat24(const quint8* bytes);

float HalfToUnitFloat(quint16 code);
float Float24ToUnitFloat(const quint8* bytes);
// Into 0..1; NaN stays NaN, -0.0 gives +0.0.
float ClampUnitFloat(float v);
// The same for a double, the range tested before it is rounded to a float.
float ClampUnitDouble(double v);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
