#pragma once

// For the test binaries that replace the global operator new to watch or refuse allocations:
// the allocation itself, as the library's would make it.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloc_test {

inline void* plainAllocation(std::size_t n)
{
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace alloc_test
