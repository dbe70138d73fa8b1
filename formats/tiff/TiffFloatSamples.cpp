/*
 * Widens 16-bit and 24-bit float samples to single precision and limits samples to the range 0 to
 * 1. The expanders treat zero like any other code, so code 0 becomes a tiny positive number, which
 * the two ToUnitFloat functions subtract to get exactly 0.
 */
#include "formats/tiff/detail/TiffFloatSamples.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

float fromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

constexpr quint16 kHalfOne = 0x3C00;
const quint8 kFloat24One[3] = {0x00, 0x00, 0x3F};
const quint8 kFloat24Zero[3] = {0x00, 0x00, 0x00};

}  // namespace

float ExpandHalf(quint16 code)
{
    const quint32 sign = quint32(code >> 15) << 31;
    // 112 is the bias difference 127 - 15: code 0x3C00 has exponent 15, which becomes 127, giving
    // 1.0.
    const quint32 exponent = (quint32(code >> 10) & 0x1F) + 112;
    return fromBits(sign | exponent << 23 | quint32(code & 0x3FF) << 13);
}

float ExpandFloat24(const quint8* b)
{
    const quint32 sign = quint32(b[2] >> 7) << 31;
    // Same with bias 63: exponent 0x3F becomes 127.
    const quint32 exponent = (quint32(b[2]) & 0x7F) + 64;
    return fromBits(sign | exponent << 23 | (quint32(b[1]) << 8 | b[0]) << 7);
}

float HalfToUnitFloat(quint16 code)
{
    const float v = ExpandHalf(code);
    if (v < 0.0f)
        code = 0;
    else if (v > 1.0f)
        code = kHalfOne;
    // exact: both lie on the same binade grid or below it
    return ExpandHalf(code) - ExpandHalf(0);
}

float Float24ToUnitFloat(const quint8* bytes)
{
    const float v = ExpandFloat24(bytes);
    if (v < 0.0f)
        bytes = kFloat24Zero;
    else if (v > 1.0f)
        bytes = kFloat24One;
    // one single-precision subtraction: the exact difference rounded once
    return ExpandFloat24(bytes) - ExpandFloat24(kFloat24Zero);
}

float ClampUnitFloat(float v)
{
    if (double(v) < 0.0)
        return 0.0f;
    if (double(v) > 1.0)
        return 1.0f;
    // Turns negative zero into plain zero; NaN fails every comparison and passes through.
    return v == 0.0f ? 0.0f : v;
}

float ClampUnitDouble(double v)
{
    if (v < 0.0)
        return 0.0f;
    if (v > 1.0)
        return 1.0f;
    return v == 0.0 ? 0.0f : float(v);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
