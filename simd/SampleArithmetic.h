#pragma once
// Per-sample arithmetic shared by the storage conversions and every kernel family: conversion
// between sample types, the rounded product, the complement and the working-type rule.
//
// Sample types and their codes (SampleTypes.h): uint8_t (ChannelU8, full 255), uint16_t
// (ChannelU16, full 65535), float (ChannelF32, full 1.0), double (ChannelF64, full 1.0). Floats
// are not clamped; all float arithmetic is single precision, one rounding per operation.
// Everything here is inline, stateless and thread-safe.
//
// Float to integer: the scaled value plus one half is truncated toward zero to int32 and the low
// 8 or 16 bits are kept, so out-of-range values wrap. NaN and values whose scaled sum lies
// outside the int32 range give INT32_MIN (the x86 "integer indefinite"), whose low bits are 0:
// well defined here, never undefined behaviour.

#include "simd/SampleTypes.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace Orvex::DataStorage {

template <int Code> struct SampleOfType;
template <> struct SampleOfType<ChannelU8> { using type = uint8_t; };
template <> struct SampleOfType<ChannelU16> { using type = uint16_t; };
template <> struct SampleOfType<ChannelF32> { using type = float; };
template <> struct SampleOfType<ChannelF64> { using type = double; };
template <int Code> using SampleOfTypeT = typename SampleOfType<Code>::type;

template <typename T> struct SampleTypeCode;
template <> struct SampleTypeCode<uint8_t> { static constexpr int value = ChannelU8; };
template <> struct SampleTypeCode<uint16_t> { static constexpr int value = ChannelU16; };
template <> struct SampleTypeCode<float> { static constexpr int value = ChannelF32; };
template <> struct SampleTypeCode<double> { static constexpr int value = ChannelF64; };
template <typename T> inline constexpr int sampleTypeCode = SampleTypeCode<T>::value;

// The nearest float and double to 1/255 and 1/65535.
inline constexpr float kInv255f = 0.003921568859368563f;
inline constexpr float kInv65535f = 1.5259021893143654e-05f;
inline constexpr double kInv255d = 0.00392156862745098;
inline constexpr double kInv65535d = 1.5259021896696422e-05;

template <typename T> constexpr T fullSample()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535;
    else
        return T(1);
}

// -0.0 counts as zero, NaN does not.
template <typename T> constexpr bool isZeroSample(T v)
{
    return v == T(0);
}

namespace Detail {

// Truncation toward zero with the processor's answer for what int32 cannot hold.
inline int32_t truncToInt32(float x)
{
    return (x >= -2147483648.0f && x < 2147483648.0f) ? int32_t(x) : INT32_MIN;
}
inline int32_t truncToInt32(double x)
{
    return (x > -2147483649.0 && x < 2147483648.0) ? int32_t(x) : INT32_MIN;
}

// Nearest integer, halves to even (the default rounding mode), INT32_MIN for what int32 cannot
// hold. The SSE2 converters round this way instead of adding one half.
inline int32_t roundToInt32(float x)
{
    return (x >= -2147483648.0f && x < 2147483648.0f) ? int32_t(std::nearbyint(x)) : INT32_MIN;
}

template <typename T> inline constexpr bool isSample =
    std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, double>;

} // namespace Detail

template <typename To, typename From> inline To convertSample(From v)
{
    static_assert(Detail::isSample<To> && Detail::isSample<From>, "not a sample type");
    if constexpr (std::is_same_v<To, From>) {
        return v;
    } else if constexpr (std::is_same_v<From, uint8_t>) {
        if constexpr (std::is_same_v<To, uint16_t>)
            return uint16_t(uint32_t(v) * 257u);
        else if constexpr (std::is_same_v<To, float>)
            return float(v) * kInv255f;
        else
            return double(v) * kInv255d;
    } else if constexpr (std::is_same_v<From, uint16_t>) {
        if constexpr (std::is_same_v<To, uint8_t>)
            return uint8_t((uint32_t(v) + 127u) / 257u);
        else if constexpr (std::is_same_v<To, float>)
            return float(v) * kInv65535f;
        else
            return double(v) * kInv65535d;
    } else {
        // From is float or double; scale and add the half in From's precision.
        if constexpr (std::is_same_v<To, uint8_t>) {
            const From t = v * From(255);
            return uint8_t(uint32_t(Detail::truncToInt32(From(t + From(0.5)))));
        } else if constexpr (std::is_same_v<To, uint16_t>) {
            const From t = v * From(65535);
            return uint16_t(uint32_t(Detail::truncToInt32(From(t + From(0.5)))));
        } else {
            return To(v);
        }
    }
}

// The conversion of the SSE2 converters: nearest with halves to even; 8 bits take the low byte
// of the value saturated to int16. Used by their scalar twins.
template <typename To> inline To convertSampleRoundEven(float v)
{
    static_assert(std::is_same_v<To, uint8_t> || std::is_same_v<To, uint16_t>, "integer target only");
    if constexpr (std::is_same_v<To, uint8_t>) {
        int32_t t = Detail::roundToInt32(v * 255.0f);
        t = t < -32768 ? -32768 : (t > 32767 ? 32767 : t);
        return uint8_t(uint32_t(t));
    } else {
        return uint16_t(uint32_t(Detail::roundToInt32(v * 65535.0f)));
    }
}

// Rounded product of two samples of one type.
template <typename T> inline T mulSamples(T a, T b)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return uint8_t((uint32_t(a) * b + 127u) / 255u);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return uint16_t((uint32_t(a) * b + 32767u) / 65535u);  // 65535² + 32767 fits in 32 bits
    else
        return a * b;
}

template <typename T> inline T invertSample(T v)
{
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>)
        return T(fullSample<T>() - v);
    else
        return T(1) - v;
}

// The type in which a kernel combines operands of the given sample types: 16-bit if any is
// 16-bit, else 8-bit if any is 8-bit, else float.
template <typename... Ts> struct WorkingSample {
    static_assert(sizeof...(Ts) > 0, "at least one operand");
    using type = std::conditional_t<
        (std::is_same_v<Ts, uint16_t> || ...), uint16_t,
        std::conditional_t<(std::is_same_v<Ts, uint8_t> || ...), uint8_t, float>>;
};
template <typename... Ts> using WorkingSampleT = typename WorkingSample<Ts...>::type;

// The same rule on sample-type codes (ChannelU8, ChannelU16, ChannelF32).
constexpr int workingSampleType(std::initializer_list<int> types)
{
    bool any8 = false;
    for (int t : types) {
        if (t == ChannelU16)
            return ChannelU16;
        any8 = any8 || t == ChannelU8;
    }
    return any8 ? ChannelU8 : ChannelF32;
}

} // namespace Orvex::DataStorage
