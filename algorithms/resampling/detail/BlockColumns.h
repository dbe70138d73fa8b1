#pragma once
// The column sums of the single-channel block averages (BlockReduce.cpp): columns[x] += row[x]
// over one row of 8-bit samples. The SSE2 form gives the same sums as the portable one; the
// reduction picks one when it starts. Internal to resampling; stateless.

#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

void addColumnsScalar(uint32_t* columns, const uint8_t* row, int count);
void addColumnsSSE2(uint32_t* columns, const uint8_t* row, int count);

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
