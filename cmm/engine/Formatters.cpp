/*
 * Converts pixels between their memory layout and the engine's 16-bit words. inputFormatter and
 * outputFormatter decode a format code once and return a pointer to a template instance with
 * sample type and channel order already fixed, so nothing about the layout is decided per pixel.
 * Unpackers return the source position after the pixel and packers the destination position, which
 * lets a caller walk along a row. Lab has its own conversions because its working words reach full
 * scale at 65280 instead of 65535. An unsupported sample type gives a null pointer.
 */
#include "cmm/engine/Formatters.h"
#include "cmm/engine/SampleAccess.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/ColorFormat.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace Orvex::CMM {

namespace {
// The values are bit flags: 1 for reversed and 2 for first channel swapped, so RevSwap is both.
// The format functions build o from the same bits, so the numbers must not change.
enum Order { Plain = 0, Reversed = 1, SwapFirst = 2, RevSwap = 3 };

// Canonical channel index of memory position i for a pixel of n samples.
template <int O>
inline int canonical(int i, int n)
{
    // For four samples, memory positions 0 to 3 hold channels 3 2 1 0 when Reversed, 3 0 1 2 with
    // SwapFirst and 2 1 0 3 with RevSwap. With RGB and alpha these are ABGR, ARGB and BGRA.
    if constexpr (O == Plain)
        return i;
    else if constexpr (O == Reversed)
        return n - 1 - i;
    else if constexpr (O == SwapFirst)
        return i == 0 ? n - 1 : i - 1;
    else
        return i == n - 1 ? n - 1 : n - 2 - i;
}


inline quint16 clampWord(float v)
{
    const long r = std::lround(v);
    // The range is tested on the long, before narrowing; 65536 would otherwise wrap to 0.
    return quint16(r < 0 ? 0 : (r > 0xFFFF ? 0xFFFF : r));
}

float floatFromBits(quint32 b)
{
    float f;
    // Copying the bytes avoids reading an integer through a float pointer, which C++ does not
    // allow.
    std::memcpy(&f, &b, 4);
    return f;
}
// The float nearest to 1/65535, given by its bits so that it does not depend on how a decimal
// constant is converted.
const float kInv65535 = floatFromBits(0x37800080u);
const float kInv65280 = floatFromBits(0x37808081u);

// full-range samples
inline quint16 toWord(quint8 v) { return quint16(v * 257); }
inline quint16 toWord(quint16 v) { return v; }
inline quint16 toWord(float v) { return wordFromFloat(v); }
template <class T> T fromWord(quint16 w);
// Reverses the multiplication by 257: 32896 gives 128 again. The top word 65535 gives 255, so no
// clamp is needed.
template <> inline quint8 fromWord<quint8>(quint16 w) { return quint8((w + 127u) / 257u); }
template <> inline quint16 fromWord<quint16>(quint16 w) { return w; }
template <> inline float fromWord<float>(quint16 w) { return float(w) * kInv65535; }

// Lab colour samples (storage conventions for 8 and 16 bits)
inline quint16 labToWord(quint8 v) { return quint16(v * 256); }
// Scales stored Lab, where 65535 is full scale, to working words, where 65280 is. The factor
// divided by 2^40 is 256/257 and the added constant rounds: 65535 becomes 65280 and the neutral
// 32896 becomes 32768. The product stays below 2^56.
inline quint16 labToWord(quint16 v)
{
    return quint16((quint64(v) * 0xFF00FF0100ull + 0x7F807F8080ull) >> 40);
}
template <class T> T labFromWord(quint16 w);
// Words above 65280 must be clamped first: 65535 would otherwise give 256 and wrap to 0.
template <> inline quint8 labFromWord<quint8>(quint16 w) { return quint8((std::min<unsigned>(w, 65280u) + 127u) >> 8); }
template <> inline quint16 labFromWord<quint16>(quint16 w)
{
    // The inverse scaling by 257/256. The clamp keeps the result within 16 bits, with 65280 giving
    // 65535.
    return quint16((std::min<unsigned>(w, 65280u) * 257u + 128u) >> 8);
}

template <class T, int O>
const quint8 *unpackAny(const quint8 *src, quint16 *wp, int n)
{
    for (int i = 0; i < n; ++i)
        wp[canonical<O>(i, n)] = toWord(loadSample<T>(src + i * sizeof(T)));
    return src + n * sizeof(T);
}

template <class T, int O>
quint8 *packAny(const quint16 *wp, quint8 *dst, int n)
{
    for (int i = 0; i < n; ++i)
        storeSample<T>(dst + i * sizeof(T), fromWord<T>(wp[canonical<O>(i, n)]));
    return dst + n * sizeof(T);
}

template <class T, int O>
const quint8 *unpackLab(const quint8 *src, quint16 *wp, int n)
{
    // Samples are put in canonical order before they are converted, because the conversion depends
    // on the channel: the first three are L, a and b, while extras use the full range. The buffer
    // limits n to 16.
    T tmp[16];
    for (int i = 0; i < n; ++i)
        tmp[canonical<O>(i, n)] = loadSample<T>(src + i * sizeof(T));
    for (int k = 0; k < n; ++k)
        wp[k] = k < 3 ? labToWord(tmp[k]) : toWord(tmp[k]);
    return src + n * sizeof(T);
}

template <class T, int O>
quint8 *packLab(const quint16 *wp, quint8 *dst, int n)
{
    T tmp[16];
    // Converts by canonical channel first and reorders only when storing, the reverse of
    // unpackLab.
    for (int k = 0; k < n; ++k)
        tmp[k] = k < 3 ? labFromWord<T>(wp[k]) : fromWord<T>(wp[k]);
    for (int i = 0; i < n; ++i)
        storeSample<T>(dst + i * sizeof(T), tmp[canonical<O>(i, n)]);
    return dst + n * sizeof(T);
}

// float Lab in natural units: L 0..100, a and b -128..128
template <int O>
const quint8 *unpackLabFloat(const quint8 *src, quint16 *wp, int n)
{
    float tmp[16];
    for (int i = 0; i < n; ++i)
        tmp[canonical<O>(i, n)] = loadSample<float>(src + i * 4);
    // The first three samples are read unconditionally, so n must be at least 3. Clamping comes
    // before encoding; the words match the version 2 encoding of floatToLab16.
    const float L = std::clamp(tmp[0], 0.0f, 100.0f);
    const float a = std::clamp(tmp[1], -128.0f, 127.9961f);
    const float b = std::clamp(tmp[2], -128.0f, 127.9961f);
    wp[0] = clampWord(L * 652.8f);
    wp[1] = clampWord((a + 128.0f) * 256.0f);
    wp[2] = clampWord((b + 128.0f) * 256.0f);
    for (int k = 3; k < n; ++k)
        wp[k] = wordFromFloat(tmp[k]);
    return src + n * 4;
}

template <int O>
quint8 *packLabFloat(const quint16 *wp, quint8 *dst, int n)
{
    float tmp[16];
    // The factor is 100/65280, so a word above 65280 gives an L slightly over 100.
    tmp[0] = wp[0] * 0.0015318628f;
    tmp[1] = wp[1] / 256.0f - 128.0f;
    tmp[2] = wp[2] / 256.0f - 128.0f;
    for (int k = 3; k < n; ++k)
        tmp[k] = wp[k] / 65535.0f;
    for (int i = 0; i < n; ++i)
        storeSample<float>(dst + i * 4, tmp[canonical<O>(i, n)]);
    return dst + n * 4;
}

// one colour channel: grey repeated into slots 0..2, extras from slot 3
template <class T, bool Rev>
const quint8 *unpackGrey(const quint8 *src, quint16 *wp, int n)
{
    // In a reversed layout grey is the last sample and the extras run backwards: with n = 3,
    // memory holds extra 2, extra 1, grey.
    const int g = Rev ? n - 1 : 0;
    wp[0] = wp[1] = wp[2] = toWord(loadSample<T>(src + g * sizeof(T)));
    for (int e = 1; e < n; ++e) {
        const int mem = Rev ? n - 1 - e : e;
        // The first extra (e = 1) goes to slot 3, behind the three copies of grey, so wp needs n +
        // 2 slots.
        wp[2 + e] = toWord(loadSample<T>(src + mem * sizeof(T)));
    }
    return src + n * sizeof(T);
}

template <class T, bool Rev>
quint8 *packGrey(const quint16 *wp, quint8 *dst, int n)
{
    const int g = Rev ? n - 1 : 0;
    // Grey is taken from slot 0 alone; slots 1 and 2 are ignored.
    storeSample<T>(dst + g * sizeof(T), fromWord<T>(wp[0]));
    for (int e = 1; e < n; ++e) {
        const int mem = Rev ? n - 1 - e : e;
        storeSample<T>(dst + mem * sizeof(T), fromWord<T>(wp[2 + e]));
    }
    return dst + n * sizeof(T);
}

// pick(order) for the run-time channel order o, order an integral constant of the Order; any
// other o counts as RevSwap.
template <class Pick>
auto byOrder(int o, Pick pick)
{
    // The formatters take the order as a template argument, so each case passes it on as a type
    // from which the constant can be read back.
    switch (o) {
    case Plain: return pick(std::integral_constant<Order, Plain>());
    case Reversed: return pick(std::integral_constant<Order, Reversed>());
    case SwapFirst: return pick(std::integral_constant<Order, SwapFirst>());
    default: return pick(std::integral_constant<Order, RevSwap>());
    }
}

template <class T>
InputFormatter anyIn(int o)
{
    return byOrder(o, [](auto order) -> InputFormatter { return unpackAny<T, decltype(order)::value>; });
}
template <class T>
OutputFormatter anyOut(int o)
{
    return byOrder(o, [](auto order) -> OutputFormatter { return packAny<T, decltype(order)::value>; });
}
template <class T>
InputFormatter labIn(int o)
{
    return byOrder(o, [](auto order) -> InputFormatter { return unpackLab<T, decltype(order)::value>; });
}
template <class T>
OutputFormatter labOut(int o)
{
    return byOrder(o, [](auto order) -> OutputFormatter { return packLab<T, decltype(order)::value>; });
}
InputFormatter labFloatIn(int o)
{
    return byOrder(o, [](auto order) -> InputFormatter { return unpackLabFloat<decltype(order)::value>; });
}
OutputFormatter labFloatOut(int o)
{
    return byOrder(o, [](auto order) -> OutputFormatter { return packLabFloat<decltype(order)::value>; });
}

template <class T>
InputFormatter chooseIn(const cColorFormat &f, int o)
{
    // Lab is tested before the channel count, so a Lab code never reaches the grey routines. Those
    // exist only for Plain and Reversed; a single channel with the swap bit set goes through the
    // general routine and is not repeated.
    if (f.colorSpace() == cColorFormat::SpaceLab)
        return labIn<T>(o);
    if (f.colorChannels() == 1 && o == Plain)
        return unpackGrey<T, false>;
    if (f.colorChannels() == 1 && o == Reversed)
        return unpackGrey<T, true>;
    return anyIn<T>(o);
}
template <class T>
OutputFormatter chooseOut(const cColorFormat &f, int o)
{
    if (f.colorSpace() == cColorFormat::SpaceLab)
        return labOut<T>(o);
    if (f.colorChannels() == 1 && o == Plain)
        return packGrey<T, false>;
    if (f.colorChannels() == 1 && o == Reversed)
        return packGrey<T, true>;
    return anyOut<T>(o);
}

bool supported(const cColorFormat &f)
{
    // The type field has three bits, but only the values 0 to 2 have formatters.
    if (f.sampleType() > 2) {
        CMM_WARN() << "Unsupported bytes size:" << f.sampleType();
        return false;
    }
    return true;
}
} // namespace

InputFormatter inputFormatter(quint32 code)
{
    const cColorFormat f(code);
    if (!supported(f))
        return nullptr;
    const int o = (f.reverse() ? 1 : 0) | (f.swapFirst() ? 2 : 0);
    switch (f.sampleType()) {
    case cColorFormat::Byte: return chooseIn<quint8>(f, o);
    case cColorFormat::Word: return chooseIn<quint16>(f, o);
    // Only Float is left here, since supported() has refused the other types. It does not go
    // through chooseIn because labToWord handles integer samples only, while float Lab comes in
    // natural units.
    default:
        if (f.colorSpace() == cColorFormat::SpaceLab)
            return labFloatIn(o);
        if (f.colorChannels() == 1 && o == Plain)
            return unpackGrey<float, false>;
        if (f.colorChannels() == 1 && o == Reversed)
            return unpackGrey<float, true>;
        return anyIn<float>(o);
    }
}

OutputFormatter outputFormatter(quint32 code)
{
    const cColorFormat f(code);
    if (!supported(f))
        return nullptr;
    const int o = (f.reverse() ? 1 : 0) | (f.swapFirst() ? 2 : 0);
    switch (f.sampleType()) {
    case cColorFormat::Byte: return chooseOut<quint8>(f, o);
    case cColorFormat::Word: return chooseOut<quint16>(f, o);
    // Float again, with the same choice as for input: Lab first, then grey, then the general
    // routine.
    default:
        if (f.colorSpace() == cColorFormat::SpaceLab)
            return labFloatOut(o);
        if (f.colorChannels() == 1 && o == Plain)
            return packGrey<float, false>;
        if (f.colorChannels() == 1 && o == Reversed)
            return packGrey<float, true>;
        return anyOut<float>(o);
    }
}

} // namespace Orvex::CMM
