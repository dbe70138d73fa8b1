/*
 * Mixes two sources by a single weight for the whole block. The weight is converted to the
 * sources' working type and broadcast before the loop; forEachGroup then runs the lambda over the
 * rows and hands its lanes to dst. The template body is visible only here, so the macros at the
 * end must instantiate each combination a caller links to.
 */
#include "processing/Ipol3ConstSSE2.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

// V follows the sources alone, never W. With 8-bit sources and a 16-bit weight of 32768, k becomes
// (32768 + 127) / 257 = 127, so 0 and 255 mix to 127.
template <int D, int X1, int X2, int W>
void ipol3ConstSSE2(const ISize* size, int step, Sse2ScalarT<W> weight, KSample<D>* dst, const KSample<X1>* x1,
                    const KSample<X2>* x2)
{
    using V = WorkingSampleT<KSample<X1>, KSample<X2>>;
    // An integer weight keeps its low 8 or 16 bits; prepared once, outside the loop.
    const auto k = Sse2::broadcast(convertSample<V>(KSample<W>(weight)));
    Sse2::forEachGroup(
        size, step,
        [k](const KSample<X1>* a, const KSample<X2>* b) {
            return Sse2::lerpSamples(Sse2::load<V>(a), Sse2::load<V>(b), k);
        },
        dst, x1, x2);
}

#define ORVEX_IPOL3_CONST_SSE2(d, a, b, w)                                                                           \
    template void ipol3ConstSSE2<d, a, b, w>(const ISize*, int, Sse2ScalarT<w>, KSample<d>*, const KSample<a>*,      \
                                             const KSample<b>*);
// An 8-bit weight is paired only with 8-bit and float sources; using it with a 16-bit source would
// fail at link time.
#define ORVEX_IPOL3_CONST_W8(d)                                                                                      \
    ORVEX_IPOL3_CONST_SSE2(d, ChannelU8, ChannelU8, ChannelU8)                                                       \
    ORVEX_IPOL3_CONST_SSE2(d, ChannelU8, ChannelF32, ChannelU8)                                                      \
    ORVEX_IPOL3_CONST_SSE2(d, ChannelF32, ChannelU8, ChannelU8)                                                      \
    ORVEX_IPOL3_CONST_SSE2(d, ChannelF32, ChannelF32, ChannelU8)
#define ORVEX_IPOL3_CONST_W16(d, a, b) ORVEX_IPOL3_CONST_SSE2(d, a, b, ChannelU16)
#define ORVEX_IPOL3_CONST_WF(d) ORVEX_IPOL3_CONST_SSE2(d, ChannelF32, ChannelF32, ChannelF32)
// The weight types keep the three sets apart, so no member is instantiated twice: 12 + 27 + 3 =
// 42.
ORVEX_IPOL3_CONST_W8(ChannelU8) ORVEX_IPOL3_CONST_W8(ChannelU16) ORVEX_IPOL3_CONST_W8(ChannelF32)
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_IPOL3_CONST_W16)
ORVEX_IPOL3_CONST_WF(ChannelU8) ORVEX_IPOL3_CONST_WF(ChannelU16) ORVEX_IPOL3_CONST_WF(ChannelF32)

} // namespace Orvex::DataStorage
