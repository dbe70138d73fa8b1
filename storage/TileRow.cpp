#include "storage/TileRow.h"

#include "foundation/CpuRelax.h"
#include "storage/TileBlockPool.h"

#include <cstdlib>
#include <new>
#include <algorithm>
#include <thread>


namespace Orvex {
namespace DataStorage {

namespace {

// Pause rounds for some tens of microseconds, then the time slice goes to others (the holder may
// be descheduled). Holders only read or exchange entries, but on a loaded machine a yield gives
// the core to another process for a whole time slice: yielding after a few rounds turned waits
// of microseconds into milliseconds.
constexpr int kPauseRounds = 2048;

template <class Try>
void spinUntil(Try attempt)
{
    for (int round = 0; !attempt(); ++round) {
        if (round < kPauseRounds)
            cpuRelax();
        else
            std::this_thread::yield();
    }
}

} // namespace

// Nodes that fit take the rooms of tile objects from the block pool: first writes to a fresh
// table clone its nodes while holding a row lock, and the allocator may take a system call.
void* TileNode::allocate(int count)
{
    if (bytesFor(count) <= TileBlockPool::kHeaderBytes)
        return TileBlockPool::takeHeader();
    void* memory = std::malloc(bytesFor(count));
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void TileNode::deallocate(void* node, int count) noexcept
{
    if (bytesFor(count) <= TileBlockPool::kHeaderBytes)
        TileBlockPool::giveHeader(node);
    else
        std::free(node);
}

bool RowLock::try_lock() noexcept
{
    uint16_t expected = 0;
    return state_.compare_exchange_strong(expected, kWriter, std::memory_order_acquire, std::memory_order_relaxed);
}

void RowLock::lock() noexcept
{
    spinUntil([&] { return state_.load(std::memory_order_relaxed) == 0 && try_lock(); });
}

bool RowLock::try_lock_shared() noexcept
{
    uint16_t s = state_.load(std::memory_order_relaxed);
    while (!(s & kWriter))
        if (state_.compare_exchange_weak(s, uint16_t(s + 1), std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    return false;
}

void RowLock::lock_shared() noexcept
{
    spinUntil([&] { return try_lock_shared(); });
}

TileNode* TileNode::create(int count, bool leaf)
{
    count = count > 0 ? count : 0;
    void* memory = allocate(count);
    TileNode* node = new (memory) TileNode();
    node->count_ = uint16_t(count);
    node->leaf_ = leaf ? 1 : 0;
    if (leaf)
        for (int i = 0; i < count; ++i)
            new (node->entries() + i) TileRef();
    else
        for (int i = 0; i < count; ++i)
            new (node->children() + i) TileNodeRef();
    return node;
}

size_t TileNode::bytesFor(int count) noexcept
{
    return sizeof(TileNode) + size_t(count > 0 ? count : 0) * sizeof(TileRef);
}

TileNode* TileNode::clone() const
{
    TileNode* node = create(count_, leaf());
    if (!leaf()) {
        for (int i = 0; i < count_; ++i)
            node->children()[i] = children()[i];
        return node;
    }
    const TileRef* from = entries();
    TileRef* to = node->entries();
    // Runs of one tile (a fresh table's zero tile, typically) take one counted change.
    for (int i = 0; i < count_;) {
        Tile* t = from[i].get();
        int j = i + 1;
        while (j < count_ && from[j].get() == t)
            ++j;
        if (t)
            t->addRef(j - i);
        for (int k = i; k < j; ++k)
            to[k] = TileRef::adopt(t);
        i = j;
    }
    return node;
}

void TileNode::release() noexcept
{
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // A large table is released member after member, each a cache miss on its own: start
    // loading all members of the node first.
    if (leaf()) {
        TileRef* e = entries();
        for (int i = 0; i < count_; ++i)
            if (const char* t = reinterpret_cast<const char*>(e[i].get())) {
                __builtin_prefetch(t, 1);
                __builtin_prefetch(t + 64, 1);
            }
        for (int i = 0; i < count_;) {
            Tile* t = e[i].detach();
            int j = i + 1;
            while (j < count_ && e[j].get() == t)
                e[j++].detach();
            if (t)
                t->releaseRefs(j - i);
            i = j;
        }
        for (int i = 0; i < count_; ++i)
            e[i].~TileRef();
    } else {
        for (int i = 0; i < count_; ++i)
            __builtin_prefetch(children()[i].get(), 1);
        for (int i = 0; i < count_; ++i)
            children()[i].~TileNodeRef();
    }
    const int count = count_;
    this->~TileNode();
    deallocate(this, count);
}

TileNode* TileNodeRef::makePrivateCopy()
{
    TileNode* copy = node_->clone();
    node_->release();
    node_ = copy;
    return node_;
}

} // namespace DataStorage
} // namespace Orvex
