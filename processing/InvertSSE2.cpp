/*
 * Inverts blocks with SSE2 through one shared loop, invertTile, behind two sets of entry points:
 * one passes the caller's step on, the other supplies kSse2Step itself.
 */
#include "processing/InvertSSE2.h"

#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

namespace {

template <int D, int S> void invertTile(const ISize* size, int step, KSample<D>* dst, const KSample<S>* src)
{
    // loadRaw keeps the samples in the source's type, so the complement is formed there and the
    // conversion follows on the way to dst: 8-bit 55 becomes 200, then 200·257 = 51400 in 16 bits.
    Sse2::forEachGroup(
        size, step, [](const KSample<S>* s) { return Sse2::invertSamples(Sse2::loadRaw(s)); }, dst, src);
}

} // namespace

template <int D, int S, std::enable_if_t<!invertTakesNoStep(D, S), int>>
void invertSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S>* src)
{
    invertTile<D, S>(size, step, dst, src);
}

template <int D, int S, std::enable_if_t<invertTakesNoStep(D, S), int>>
void invertSSE2(const ISize* size, KSample<D>* dst, const KSample<S>* src)
{
    invertTile<D, S>(size, kSse2Step, dst, src);
}

// The 0 is the value of the enable_if parameter. A pair listed under the wrong macro matches no
// overload and fails to compile, so the list below has to follow invertTakesNoStep.
#define ORVEX_INVERT_STEP_SSE2(d, s) template void invertSSE2<d, s, 0>(const ISize*, int, KSample<d>*, const KSample<s>*);
#define ORVEX_INVERT_DIRECT_SSE2(d, s) template void invertSSE2<d, s, 0>(const ISize*, KSample<d>*, const KSample<s>*);
ORVEX_INVERT_DIRECT_SSE2(ChannelU8, ChannelU8)
ORVEX_INVERT_STEP_SSE2(ChannelU8, ChannelU16)
ORVEX_INVERT_STEP_SSE2(ChannelU8, ChannelF32)
ORVEX_INVERT_DIRECT_SSE2(ChannelU16, ChannelU8)
ORVEX_INVERT_DIRECT_SSE2(ChannelU16, ChannelU16)
ORVEX_INVERT_STEP_SSE2(ChannelU16, ChannelF32)
ORVEX_INVERT_STEP_SSE2(ChannelF32, ChannelU8)
ORVEX_INVERT_STEP_SSE2(ChannelF32, ChannelU16)
ORVEX_INVERT_STEP_SSE2(ChannelF32, ChannelF32)

} // namespace Orvex::DataStorage
