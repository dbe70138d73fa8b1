#pragma once

// The rest of a replacement of the global operator new(std::size_t) that the including test
// defines (include once a binary, from its test file): the sorts' temporary buffers ask without
// throwing, and, freed by the delete below, they must come from the replacement as well.

#include <cstddef>
#include <cstdlib>
#include <new>

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
