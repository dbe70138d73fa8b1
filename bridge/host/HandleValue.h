#pragma once
// Host handles, descriptors, references and ZStrings cross the pad as 64-bit values, unchanged;
// a value that a 32-bit host side could not carry is logged, and passed on whole.

#include <cstdint>

namespace Orvex {
namespace Thunk {

// The value itself; logs "rpc2h, handle ... - data loss" when it is not its low 32 bits
// sign-extended.
int64_t passHandle(int64_t value);

template <class T>
T* passHandle(T* value)
{
    return reinterpret_cast<T*>(intptr_t(passHandle(int64_t(intptr_t(value)))));
}

}  // namespace Thunk
}  // namespace Orvex
