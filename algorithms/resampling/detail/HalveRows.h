#pragma once
// Row kernels of the integer 2:1 reductions: n 2 x 2 blocks of two source rows (s0 above s1,
// 2n samples each) into n destination samples. Box: (tl + tr + bl + br + 2) >> 2; pick: the
// top-right sample. The SSE2 forms give the same values as their portable twins; the caller picks
// one per call by simdLevel(). Stateless; rows must not overlap the destination.

#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

template <typename T>
using HalveRow = void (*)(T* d, const T* s0, const T* s1, int n);

void halveBoxRowScalar(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int n);
void halveBoxRowScalar(uint16_t* d, const uint16_t* s0, const uint16_t* s1, int n);
void halvePickRowScalar(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int n);
void halvePickRowScalar(uint16_t* d, const uint16_t* s0, const uint16_t* s1, int n);

void halveBoxRowSSE2(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int n);
void halveBoxRowSSE2(uint16_t* d, const uint16_t* s0, const uint16_t* s1, int n);
void halvePickRowSSE2(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int n);
void halvePickRowSSE2(uint16_t* d, const uint16_t* s0, const uint16_t* s1, int n);

}  // namespace Detail
}  // namespace DataStorage
}  // namespace Orvex
