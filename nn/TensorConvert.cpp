#include "nn/TensorConvert.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace Orvex {
namespace NN {

namespace {

// Half-precision sources and destinations, kept apart from the plain integer types.
struct Half
{
    std::uint16_t bits;
};
struct BFloat
{
    std::uint16_t bits;
};

template <typename T>
constexpr bool isWide = std::is_integral_v<T> && sizeof(T) == 8;

// The integer that stands for 1.0 in the 8-, 16- and 32-bit types.
template <typename T>
constexpr std::int64_t scaleMax()
{
    return std::int64_t(std::numeric_limits<T>::max());
}

// 2^63 or 2^64 for the 64-bit types.
template <typename T>
double wideScale()
{
    return std::ldexp(1.0, std::is_signed_v<T> ? 63 : 64);
}

// The value an integer element stands for.
template <typename S>
double toUnit(S s)
{
    if constexpr (isWide<S>)
        return double(s) / wideScale<S>();
    else
        return double(s) / double(scaleMax<S>());
}

// x truncated toward zero into D's range; NaN gives 0.
template <typename D>
D truncSaturated(double x)
{
    if (!(x == x))
        return D(0);
    constexpr double lowest = double(std::numeric_limits<D>::lowest());
    if (x <= lowest)
        return std::numeric_limits<D>::lowest();
    // the highest 64-bit values are not binary64 numbers: compare with the power of two above
    const double above = std::ldexp(1.0, std::numeric_limits<D>::digits);
    if (x >= above)
        return std::numeric_limits<D>::max();
    if constexpr (!isWide<D>)
        if (x > double(std::numeric_limits<D>::max()))
            return std::numeric_limits<D>::max();
    return D(x);
}

template <typename D>
D fromReal(double x)
{
    if constexpr (std::is_floating_point_v<D>)
        return D(x);
    else if constexpr (isWide<D>)
        return truncSaturated<D>(x * wideScale<D>());
    else
        return truncSaturated<D>(x * double(scaleMax<D>()));
}

template <typename D, typename S>
D convertOne(S s)
{
    if constexpr (std::is_same_v<S, Half>)
        return fromReal<D>(half_to_float(s.bits));
    else if constexpr (std::is_same_v<S, BFloat>)
        return fromReal<D>(bfloat16_to_float(s.bits));
    else if constexpr (std::is_floating_point_v<S>)
        return fromReal<D>(double(s));
    else if constexpr (std::is_floating_point_v<D> || isWide<D> || isWide<S>)
        return fromReal<D>(toUnit(s));
    else {
        // exact in 64 bits: |s| and the scale maxima are below 2^32
        const std::int64_t d = std::int64_t(s) * scaleMax<D>() / scaleMax<S>();
        if (d < std::int64_t(std::numeric_limits<D>::lowest()))
            return std::numeric_limits<D>::lowest();
        return D(d);
    }
}

template <typename D, typename S>
void convertLoop(D* destination, const void* source, std::size_t n)
{
    const S* s = static_cast<const S*>(source);
    for (std::size_t i = 0; i < n; ++i)
        destination[i] = convertOne<D>(s[i]);
}

[[noreturn]] void badType(const char* what, DataType type)
{
    throw std::runtime_error(fmt::format("{:s} {:s} [{:d}]", what, data_type_name(type), int(type)));
}

template <typename Store>
void convertThroughFloat(std::uint16_t* destination, const void* source, DataType sourceType, std::size_t n,
                         Store store)
{
    for (std::size_t i = 0; i < n; ++i)
        destination[i] = store(convert_element_n_to_float(source, sourceType, i));
}

} // namespace

template <typename D>
void convert_n_to(D* destination, const void* source, DataType sourceType, std::size_t n)
{
    switch (sourceType) {
    case DataType::Int8: return convertLoop<D, std::int8_t>(destination, source, n);
    case DataType::UInt8: return convertLoop<D, std::uint8_t>(destination, source, n);
    case DataType::Int16: return convertLoop<D, std::int16_t>(destination, source, n);
    case DataType::UInt16: return convertLoop<D, std::uint16_t>(destination, source, n);
    case DataType::Int32: return convertLoop<D, std::int32_t>(destination, source, n);
    case DataType::UInt32: return convertLoop<D, std::uint32_t>(destination, source, n);
    case DataType::Int64: return convertLoop<D, std::int64_t>(destination, source, n);
    case DataType::UInt64: return convertLoop<D, std::uint64_t>(destination, source, n);
    case DataType::Float32: return convertLoop<D, float>(destination, source, n);
    case DataType::Float64: return convertLoop<D, double>(destination, source, n);
    case DataType::Float16: return convertLoop<D, Half>(destination, source, n);
    case DataType::BFloat16: return convertLoop<D, BFloat>(destination, source, n);
    default: badType("convert_n_to(), source DataType", sourceType);
    }
}

template void convert_n_to<std::int8_t>(std::int8_t*, const void*, DataType, std::size_t);
template void convert_n_to<std::uint8_t>(std::uint8_t*, const void*, DataType, std::size_t);
template void convert_n_to<std::int16_t>(std::int16_t*, const void*, DataType, std::size_t);
template void convert_n_to<std::uint16_t>(std::uint16_t*, const void*, DataType, std::size_t);
template void convert_n_to<std::int32_t>(std::int32_t*, const void*, DataType, std::size_t);
template void convert_n_to<std::uint32_t>(std::uint32_t*, const void*, DataType, std::size_t);
template void convert_n_to<std::int64_t>(std::int64_t*, const void*, DataType, std::size_t);
template void convert_n_to<std::uint64_t>(std::uint64_t*, const void*, DataType, std::size_t);
template void convert_n_to<float>(float*, const void*, DataType, std::size_t);
template void convert_n_to<double>(double*, const void*, DataType, std::size_t);

void convert_n(void* destination, DataType destinationType, const void* source, DataType sourceType, std::size_t n)
{
    if (destinationType == sourceType && data_type_size(destinationType)) {
        if (n)
            std::memcpy(destination, source, n * data_type_size(destinationType));
        return;
    }
    switch (destinationType) {
    case DataType::Int8: return convert_n_to(static_cast<std::int8_t*>(destination), source, sourceType, n);
    case DataType::UInt8: return convert_n_to(static_cast<std::uint8_t*>(destination), source, sourceType, n);
    case DataType::Int16: return convert_n_to(static_cast<std::int16_t*>(destination), source, sourceType, n);
    case DataType::UInt16: return convert_n_to(static_cast<std::uint16_t*>(destination), source, sourceType, n);
    case DataType::Int32: return convert_n_to(static_cast<std::int32_t*>(destination), source, sourceType, n);
    case DataType::UInt32: return convert_n_to(static_cast<std::uint32_t*>(destination), source, sourceType, n);
    case DataType::Int64: return convert_n_to(static_cast<std::int64_t*>(destination), source, sourceType, n);
    case DataType::UInt64: return convert_n_to(static_cast<std::uint64_t*>(destination), source, sourceType, n);
    case DataType::Float32: return convert_n_to(static_cast<float*>(destination), source, sourceType, n);
    case DataType::Float64: return convert_n_to(static_cast<double*>(destination), source, sourceType, n);
    case DataType::Float16:
        return convertThroughFloat(static_cast<std::uint16_t*>(destination), source, sourceType, n, float_to_half);
    case DataType::BFloat16:
        return convertThroughFloat(static_cast<std::uint16_t*>(destination), source, sourceType, n,
                                   float_to_bfloat16);
    default:
        throw std::runtime_error(fmt::format("convert_n() {:s} [{:d}] => {:s} [{:d}]", data_type_name(sourceType),
                                             int(sourceType), data_type_name(destinationType), int(destinationType)));
    }
}

float convert_element_n_to_float(const void* source, DataType type, std::size_t index)
{
    float x = 0;
    switch (type) {
    case DataType::Int8: convert_n_to(&x, static_cast<const std::int8_t*>(source) + index, type, 1); break;
    case DataType::UInt8: convert_n_to(&x, static_cast<const std::uint8_t*>(source) + index, type, 1); break;
    case DataType::Int16: convert_n_to(&x, static_cast<const std::int16_t*>(source) + index, type, 1); break;
    case DataType::UInt16: convert_n_to(&x, static_cast<const std::uint16_t*>(source) + index, type, 1); break;
    case DataType::Int32: convert_n_to(&x, static_cast<const std::int32_t*>(source) + index, type, 1); break;
    case DataType::UInt32: convert_n_to(&x, static_cast<const std::uint32_t*>(source) + index, type, 1); break;
    case DataType::Int64: convert_n_to(&x, static_cast<const std::int64_t*>(source) + index, type, 1); break;
    case DataType::UInt64: convert_n_to(&x, static_cast<const std::uint64_t*>(source) + index, type, 1); break;
    case DataType::Float32: x = static_cast<const float*>(source)[index]; break;
    case DataType::Float64: x = float(static_cast<const double*>(source)[index]); break;
    case DataType::Float16: x = half_to_float(static_cast<const std::uint16_t*>(source)[index]); break;
    case DataType::BFloat16: x = bfloat16_to_float(static_cast<const std::uint16_t*>(source)[index]); break;
    default: badType("convert_element_n_to_float(), DataType", type);
    }
    return x;
}

std::uint16_t float_to_half(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, 4);
    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000u);
    bits &= 0x7fffffffu;
    float magnitude = 0;
    std::memcpy(&magnitude, &bits, 4);
    std::uint16_t h = 0;
    if (!(magnitude < 65536.0f)) {
        h = magnitude == magnitude ? 0x7c00 : 0x7e00;
    } else if (magnitude >= 0x1p-14f) {
        // rebias the exponent by 112 and round the mantissa to 10 bits, ties to even; a carry
        // out of the mantissa reaches the infinity pattern
        bits += 0xfffu + ((bits >> 13) & 1u);
        const std::uint32_t r = (bits >> 13) - (112u << 10);
        h = std::uint16_t(r > 0x7c00u ? 0x7c00u : r);
    } else {
        // subnormals are multiples of 2^-24; the scaling is exact and nearbyint rounds ties to even
        h = std::uint16_t(std::nearbyint(magnitude * 0x1p24f));
    }
    return std::uint16_t(h | sign);
}

std::uint16_t float_to_bfloat16(float x)
{
    if (std::isnan(x))
        return 0x7fc1;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, 4);
    bits += 0x7fffu + ((bits >> 16) & 1u);
    return std::uint16_t(bits >> 16);
}

float half_to_float(std::uint16_t h)
{
    const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    const std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits = 0;
    if (exponent == 31)
        bits = sign | 0x7f800000u | (mantissa << 13);
    else if (exponent)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else {
        const float v = float(mantissa) * 0x1p-24f;
        std::memcpy(&bits, &v, 4);
        bits |= sign;
    }
    float x = 0;
    std::memcpy(&x, &bits, 4);
    return x;
}

float bfloat16_to_float(std::uint16_t h)
{
    const std::uint32_t bits = (h & 0x7fffu) > 0x7f80u ? 0x7fc00000u : std::uint32_t(h) << 16;
    float x = 0;
    std::memcpy(&x, &bits, 4);
    return x;
}

} // namespace NN
} // namespace Orvex
