#pragma once

// The element operations of the circular filters and of every directional line pass: a is the
// value kept so far, b the value coming in; the result is a reference to one of them, so every
// filtered sample is one of the source samples. Equal values keep a. Integers compare unsigned;
// for floats the comparison is ordered, so a NaN on either side yields b.

namespace Orvex {
namespace DataStorage {

template <typename T>
inline const T& fmax(const T& a, const T& b)
{
    return a >= b ? a : b;
}

template <typename T>
inline const T& fmin(const T& a, const T& b)
{
    return a <= b ? a : b;
}

// The operation as a template argument: fmax<T> or fmin<T>.
template <typename T>
using MorphologyOp = const T& (*)(const T&, const T&);

} // namespace DataStorage
} // namespace Orvex
