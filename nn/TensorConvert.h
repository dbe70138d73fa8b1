#pragma once

#include "nn/Tensor.h"

#include <cstddef>
#include <cstdint>

// Conversion of element buffers between DataTypes. Integer values are fractions of their type's
// scale maximum (127, 255, ..., 2^63 and 2^64 for the 64-bit types), so a conversion rescales;
// results beyond the destination's range saturate. Each call switches once on the pair of types
// and then runs a plain loop; Float16 and BFloat16 destinations go element by element through
// binary32. Failures throw std::runtime_error before anything is written.

namespace Orvex {
namespace NN {

// n elements; "convert_n() {src} [{n}] => {dst} [{n}]" for a destination outside Int8..BFloat16.
void convert_n(void* destination, DataType destinationType, const void* source, DataType sourceType, std::size_t n);

// One per destination element type (Int8 to Float64 but Float16 and BFloat16); throws
// "convert_n_to(), source DataType {name} [{n}]" for a source outside Int8..BFloat16.
template <typename D>
void convert_n_to(D* destination, const void* source, DataType sourceType, std::size_t n);

// Element index of a buffer of type, as binary32; throws "convert_element_n_to_float(), DataType
// {name} [{n}]" outside Int8..BFloat16.
float convert_element_n_to_float(const void* source, DataType type, std::size_t index);

// binary32 to binary16 and bfloat16, round to nearest, ties to even; and back, exactly.
std::uint16_t float_to_half(float x);
std::uint16_t float_to_bfloat16(float x);
float half_to_float(std::uint16_t h);
float bfloat16_to_float(std::uint16_t h);

} // namespace NN
} // namespace Orvex
