#pragma once
// Factories of the kernel families of this folder: each turns the channel types of the actual
// channels (destination first, then the sources in argument order) into a new kernel of the
// matching instance, or a null pointer.
//
// Every code must be ChannelU8, ChannelU16 or ChannelF32 (storage/ChannelType.h); anything else
// (ChannelF64, 0, user types) is refused: the factory
// writes "( %d, %d, %d ) unsupported parameters type\n" with the first three codes (both codes,
// "( %d, %d )", for a two-argument family) as a critical message on "lib.ds" and returns null.
// Nothing is thrown.
//
// A new kernel starts with its family's initial state (opacity 1.0 and full working opacity for
// the families with an opacity, 0.0 for the others; complement false; mode 0) and chooses its
// SSE2 or scalar loops from simdLevel() once, here. The returned RefPtr holds the only reference.
// Factories share no state; any thread.
//
// Calling order: create from the channels' types, stop on null, optionally setOpacity (and
// complement), run with the runner of the kernel's arity (ProcessingRunner.h), drop the pointer.

#include "processing/BaseDataProcessing.h"

#include <initializer_list>

namespace Orvex::DataStorage {

// runProcessing3: destination, source 1, source 2.
BaseDataProcessing::ptr_t createAlphaBlendProcessing(int dst, int src1, int src2);
BaseDataProcessing::ptr_t createCopyNotZeroProcessing(int dst, int src, int condition);
BaseDataProcessing::ptr_t createInvertMulProcessing(int dst, int src1, int src2);
BaseDataProcessing::ptr_t createMulProcessing(int dst, int src1, int src2);

// runProcessing4: destination and three sources.
BaseDataProcessing::ptr_t createMul3Processing(int dst, int src1, int src2, int src3);
BaseDataProcessing::ptr_t createIpol3Processing(int dst, int src1, int src2, int mask);

// runProcessing5: DataProcessing_blend<dst, x1, x1, x2, a2>.
BaseDataProcessing::ptr_t createBlendProcessing(int dst, int x1, int x2, int a2);
// The entry of the compositing code: x1 and a1 must have one type, else a fatal message
// ("Assert x1 channelType same as a1 channelType\n") ends the process. Stores the result in
// `result` and returns it.
BaseDataProcessing::ptr_t& checkedCreateBlendProcessing(BaseDataProcessing::ptr_t& result, int dst, int x1, int a1,
                                                        int x2, int a2);

namespace Detail {
using KernelMaker = BaseDataProcessing* (*)();
// The table entry for one kernel instance.
template <class Kernel> BaseDataProcessing* makeKernel()
{
    return new Kernel();
}
// makers: one entry per combination, last code varying fastest, each running ChannelU8,
// ChannelU16, ChannelF32.
BaseDataProcessing::ptr_t createFromTable(const KernelMaker* makers, std::initializer_list<int> codes);
template <class Table> inline BaseDataProcessing::ptr_t createFromTable(const Table& makers, std::initializer_list<int> codes)
{
    return createFromTable(makers.data(), codes);
}
} // namespace Detail

} // namespace Orvex::DataStorage
