#pragma once
// The twenty separable modes by name and factory, and a kernel of one made with or without SIMD,
// for the tests that hold a mode's fast forms against its plain kernel.

#include "kernel_test_support.h"
#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"

#include <sstream>
#include <string>

namespace KernelTest {

struct SeparableMode
{
    const char* name;
    Orvex::DataStorage::BaseDataProcessing::ptr_t (*create)(int, int, int, int);
};

#define ORVEX_TWIN_MODE_(cls, scalarFn, simdFn, stem) {#stem, Orvex::DataStorage::create##stem##Processing},
inline const SeparableMode separableModes[] = {ORVEX_FOR_EACH_SEPARABLE_MODE(ORVEX_TWIN_MODE_)};
#undef ORVEX_TWIN_MODE_

// The mode's kernel for the types, made with SIMD when `simd` (else plain), configured.
inline Orvex::DataStorage::BaseDataProcessing::ptr_t madeTwin(const SeparableMode& m, bool simd, int d, int x1,
                                                              int x2, int a2, float opacity, bool complement)
{
    Orvex::DataStorage::setSimdLevelOverride(simd ? -1 : 0);
    auto k = m.create(d, x1, x2, a2);
    Orvex::DataStorage::setSimdLevelOverride(-1);
    if (k) {
        k->setOpacity(opacity);
        k->complement = complement;
    }
    return k;
}

// "Mode <dst,x1,x2,a2> complement c opacity o", the head of a twin failure.
template <int D, int X1, int X2, int A2> std::string twinLabel(const SeparableMode& m, bool complement, float opacity)
{
    std::ostringstream s;
    s << m.name << " <" << typeName<D>() << "," << typeName<X1>() << "," << typeName<X2>() << "," << typeName<A2>()
      << "> complement " << complement << " opacity " << opacity;
    return s.str();
}

} // namespace KernelTest
