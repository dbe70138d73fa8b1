/*
 * Moves 8-bit samples between interleaved pixels and separate rows, and picks the function that
 * does it. The portable kernels take k at run time; thin templates fix k so that they fit the
 * function pointer types, and the two selectors return either these or an SSE2 form.
 */
#include "formats/framework/detail/Interleave8.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Detail {

void splitRow8Scalar(int k, const uint8_t* src, uint8_t* const* dst, int count)
{
    if (k == 1) {
        std::memcpy(dst[0], src, size_t(count));
        return;
    }
    // One sample row is filled at a time: for k = 3 and c = 1 the source bytes read are 1, 4, 7
    // and so on.
    for (int c = 0; c < k; ++c) {
        uint8_t* d = dst[c];
        const uint8_t* s = src + c;
        for (int i = 0; i < count; ++i)
            d[i] = s[i * k];
    }
}

void joinRow8Scalar(int k, uint8_t* dst, const uint8_t* const* src, int count)
{
    if (k == 1) {
        std::memcpy(dst, src[0], size_t(count));
        return;
    }
    for (int c = 0; c < k; ++c) {
        const uint8_t* s = src[c];
        uint8_t* d = dst + c;
        for (int i = 0; i < count; ++i)
            d[i * k] = s[i];
    }
}

namespace {

template <int K>
void splitScalar(const uint8_t* src, uint8_t* const* dst, int count)
{
    splitRow8Scalar(K, src, dst, count);
}

template <int K>
void joinScalar(uint8_t* dst, const uint8_t* const* src, int count)
{
    joinRow8Scalar(K, dst, src, count);
}

}  // namespace

// The sse2 flag matters for k = 3 and 4 alone. A k outside 1 to 4 gives null, so the result needs
// a check before the call.
SplitRow8 splitRow8(int k, bool sse2)
{
    switch (k) {
    case 1: return &splitScalar<1>;
    case 2: return &splitScalar<2>;
    case 3: return sse2 ? &splitRow8x3SSE2 : &splitScalar<3>;
    case 4: return sse2 ? &splitRow8x4SSE2 : &splitScalar<4>;
    default: return nullptr;
    }
}

JoinRow8 joinRow8(int k, bool sse2)
{
    switch (k) {
    case 1: return &joinScalar<1>;
    case 2: return &joinScalar<2>;
    case 3: return sse2 ? &joinRow8x3SSE2 : &joinScalar<3>;
    case 4: return sse2 ? &joinRow8x4SSE2 : &joinScalar<4>;
    default: return nullptr;
    }
}

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
