#pragma once
// The Paeth predictor of the PNG filters: a, b or c, whichever is nearest to a + b - c (ties in
// that order).

#include <cstdlib>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Detail {

inline int PngPaeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The same choice without branches (a serial unfilter loop cannot afford mispredicted ones):
// a when pa is no larger than the smaller of pb and pc, else the one of b and c that is nearer.
inline int PngPaethSelect(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    const int nearest = pb <= pc ? pb : pc;
    return pa <= nearest ? a : bc;
}

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
