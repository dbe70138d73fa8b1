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

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
