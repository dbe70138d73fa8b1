#pragma once
// StagingHeap: the process-wide pool of upload buffers: four slots, each a byte buffer kept for
// reuse (never cleared). allocate takes the first free slot large enough, else replaces the
// smallest free one by a buffer of exactly the size; five buffers at once end the process
// ("Heap is full\n"), as does freeing a buffer no slot holds ("Invalid heap pointer\n").
// Created on first use, freed at exit. GUI thread only; no lock.

#include <cstddef>
#include <cstdint>

namespace Orvex::GPU {

class StagingHeap
{
public:
    static constexpr int kSlots = 4;

    static StagingHeap& instance();

    uint8_t* allocate(size_t bytes);
    void free(uint8_t* buffer);

    // Observers for tests.
    size_t capacity(int slot) const { return slots_[slot].capacity; }
    bool inUse(int slot) const { return slots_[slot].inUse; }
    const uint8_t* buffer(int slot) const { return slots_[slot].buffer; }
    int slotsInUse() const;

    ~StagingHeap();

private:
    StagingHeap() = default;
    struct Slot
    {
        size_t capacity = 0;
        uint8_t* buffer = nullptr;
        bool inUse = false;
    };
    Slot slots_[kSlots];
};

}  // namespace Orvex::GPU
