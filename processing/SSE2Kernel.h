#pragma once
// The contract every SSE2 tile kernel of this folder keeps, and the step thunks that enter them.
//
// Kernel arguments, in this order: the valid part (const ISize*), the step (always 16), the
// scalar of the families that take one, the destination, the sources in the order of the kernel
// object's template arguments. Each pointer addresses the part's first element inside a 64×64
// tile of its own sample type; rows lie 64 elements apart (64, 128 or 256 bytes). A part as wide
// as the tile may come as one row of 64 × height elements, so widths run up to 4096.
//
// A kernel walks rows 0…height−1 and, in each row, groups of 16 elements from column 0 while the
// column is below the width. It writes only those groups of the destination; height or width of
// 0 or less write nothing. The width must be a multiple of 16 (the callers' test, detail/SimdDispatch.h).
// Any alignment gives the same values. Kernels write with ordinary stores, except the source-over
// (NormalBlendSSE2.h), which streams when every tile pointer is 16-byte aligned and fences the
// stores before it returns. Either way a finished tile may be handed to another thread by any means.
//
// Kernels keep no state, take no lock, allocate nothing and check nothing; any number may run at
// once on different destination tiles. A destination may be the same tile as a source of its
// sample type: every group is read before it is written.

#include "foundation/SizeT.h"
#include "storage/ChannelType.h"


namespace Orvex::DataStorage {

// Elements per group; the step every thunk passes.
inline constexpr int kSse2Step = 16;

// The scalar argument of a kernel whose weight or opacity lives in working type W: an int of
// which only the low 8 or 16 bits count for an integer W, a float for a float W.
template <int W> struct Sse2Scalar
{
    using type = int;
};
template <> struct Sse2Scalar<ChannelF32>
{
    using type = float;
};
template <int W> using Sse2ScalarT = typename Sse2Scalar<W>::type;

namespace Detail {
template <auto Kernel> struct Sse2Thunk;
template <class... A, void (*Kernel)(const ISize*, int, A...)>
struct Sse2Thunk<Kernel>
{
    static void call(const ISize* size, A... args) { Kernel(size, kSse2Step, args...); }
};
} // namespace Detail

// The step thunk of one kernel: takes the kernel's arguments without the step and calls it with
// the step 16 inserted after the size, every other argument passed on unchanged (an 8-bit or
// 16-bit scalar reaches an int parameter zero-extended). It does nothing else. Use as
// sse2KernelThunk<&mulSSE2<ChannelU8, ChannelU8, ChannelU8>>(size, dst, s1, s2).
template <auto Kernel> inline constexpr auto sse2KernelThunk = &Detail::Sse2Thunk<Kernel>::call;

} // namespace Orvex::DataStorage
