/*
 * Keeps upload memory in a fixed array of slots: allocate marks a slot as in use and free only
 * clears that mark, so a buffer stays with its slot until a larger request replaces it.
 */
#include "gpu/texture/StagingHeap.h"

#include <QtGlobal>

#include <cstdlib>

namespace Orvex::GPU {

StagingHeap& StagingHeap::instance()
{
    static StagingHeap heap;
    return heap;
}

StagingHeap::~StagingHeap()
{
    for (Slot& s : slots_)
        delete[] s.buffer;
}

int StagingHeap::slotsInUse() const
{
    int n = 0;
    for (const Slot& s : slots_)
        n += s.inUse ? 1 : 0;
    return n;
}

uint8_t* StagingHeap::allocate(size_t bytes)
{
    int smallest = -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.inUse)
            continue;
        if (s.capacity >= bytes && s.capacity > 0) {
            s.inUse = true;
            return s.buffer;
        }
        if (smallest < 0 || s.capacity < slots_[smallest].capacity)
            smallest = i;
        // Nothing is smaller than an empty slot, so the scan stops and this one gets the new
        // buffer.
        if (s.capacity == 0)
            break;
    }
    if (smallest < 0) {
        qFatal("Heap is full\n");
        std::abort();
    }
    Slot& s = slots_[smallest];
    delete[] s.buffer;
    // Even a zero-byte request gets a real pointer, which free() can match.
    s.buffer = new uint8_t[bytes ? bytes : 1];
    s.capacity = bytes;
    s.inUse = true;
    return s.buffer;
}

void StagingHeap::free(uint8_t* buffer)
{
    for (Slot& s : slots_) {
        if (s.buffer == buffer && s.inUse) {
            s.inUse = false;
            return;
        }
    }
    qFatal("Invalid heap pointer\n");
    std::abort();
}

}  // namespace Orvex::GPU
