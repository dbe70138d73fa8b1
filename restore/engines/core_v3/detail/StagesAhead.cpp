#include "restore/engines/core_v3/detail/StagesAhead.h"

#include "foundation/Doorbell.h"
#include "restore/engines/core/detail/AheadWorkers.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

// A slot's state: asked for (its batch may begin it), dropped by the owner before that, being
// built, built.
enum SlotState : int { kFree, kAsked, kDropped, kBuilding, kBuilt };

} // namespace

struct StagesAhead::Slot
{
    int index = 0;               // in the ring
    int node = -1;               // the owner's: written before the slot is asked for
    std::atomic<int> state{kFree};
    // The loop's once it is building, the owner's once built.
    std::vector<Point> points[kMaxLists];
    std::size_t count[kMaxLists] = {};
    bool flag = false;
    Doorbell bell; // the owner's sleep on a build under way
};

struct StagesAhead::Batch
{
    DataStorage::AheadSearch job;
    std::vector<Slot*> slots;
    bool sent = false;
    // Building from its send until its loop is done with its slots: finish() waits on it as
    // take() waits on a slot (its lists are never read).
    Slot end;
};

StagesAhead::StagesAhead(int slots, int batches, int lists) : m_lists(std::clamp(lists, 1, kMaxLists))
{
    for (int i = 0; i < std::max(slots, 1); ++i) {
        m_slots.push_back(std::make_unique<Slot>());
        m_slots.back()->index = i;
    }
    for (int i = 0; i < std::max(batches, 1); ++i)
        m_batches.push_back(std::make_unique<Batch>());
}

StagesAhead::~StagesAhead()
{
    finish();
}

void StagesAhead::start(DataStorage::AheadWorkers* crew, int nodes, std::size_t room, Build make)
{
    finish();
    m_crew = crew;
    m_room = room;
    m_build = std::move(make);
    m_slotOf.assign(crew ? std::size_t(std::max(nodes, 0)) : 0, -1);
    m_nextSlot = m_nextBatch = 0;
    m_spins = 0;
    // Each slot keeps up to `room` points a list: a wide search's box would have the ring hold
    // gigabytes, so it uses only the slots kHeldBytes allows.
    const std::size_t slotBytes = std::max<std::size_t>(room, 1) * sizeof(Point) * std::size_t(m_lists);
    m_ringSize = std::clamp<std::size_t>(kHeldBytes / slotBytes, 1, m_slots.size());
    for (std::unique_ptr<Slot>& s : m_slots) {
        s->node = -1;
        s->state.store(kFree, std::memory_order_relaxed);
    }
    for (std::unique_ptr<Batch>& b : m_batches) {
        Batch* batch = b.get();
        batch->job.part = [this, batch] { StagesAhead::build(*batch, m_build, m_room, m_lists); };
    }
}

// On a loop: each slot the owner has not dropped meanwhile, into a buffer of the loop's own.
void StagesAhead::build(Batch& batch, const Build& make, std::size_t room, int lists)
{
    // However the batch ends (the buffer may find no memory), finish() must see it end.
    struct Ended
    {
        Slot& end;
        ~Ended() { settle(end, kBuilt); }
    } ended{batch.end};
    thread_local std::vector<Point> buffer;
    if (buffer.size() < room)
        buffer.resize(room);
    for (Slot* slot : batch.slots) {
        int asked = kAsked;
        if (!slot->state.compare_exchange_strong(asked, kBuilding, std::memory_order_acquire))
            continue;
        // A build that throws (no memory for the list) leaves the list to the search: left as
        // building, the owner would wait on it for ever.
        try {
            buildSlot(*slot, make, buffer.data(), lists);
        } catch (...) {
            settle(*slot, kDropped);
            continue;
        }
        settle(*slot, kBuilt);
    }
}

void StagesAhead::buildSlot(Slot& slot, const Build& make, Point* buffer, int lists)
{
    bool flag = false; // list 0's, as the later lists' builds see it
    for (int list = 0; list < lists; ++list) {
        const std::size_t n = make(slot.node, list, buffer, flag);
        slot.count[list] = n;
        if (list == 0)
            slot.flag = flag;
        if (n != kNone)
            slot.points[list].assign(buffer, buffer + n);
    }
}

// On a loop: the build's end, and the owner woken if it sleeps on it.
void StagesAhead::settle(Slot& slot, int state)
{
    slot.state.store(state, std::memory_order_seq_cst);
    slot.bell.ring();
}

// On the owner: up to kSpinRounds rounds until done() holds; whether it does.
template<class Done>
bool StagesAhead::spinFor(Done done)
{
    return spinUntil(done, kSpinRounds, m_spins);
}

// On the owner: the state a build under way ends in, spinning a while and then sleeping.
int StagesAhead::awaitBuild(Slot& slot)
{
    int state = kBuilding;
    if (spinFor([&] { return (state = slot.state.load(std::memory_order_acquire)) != kBuilding; }))
        return state;
    m_sleeping.store(true, std::memory_order_release);
    slot.bell.sleepUntil([&] { return (state = slot.state.load(std::memory_order_seq_cst)) != kBuilding; });
    m_sleeping.store(false, std::memory_order_release);
    return state;
}

void StagesAhead::ask(int node)
{
    if (!m_crew || node < 0 || std::size_t(node) >= m_slotOf.size() || m_slotOf[std::size_t(node)] >= 0)
        return;
    Slot& slot = *m_slots[m_nextSlot];
    int state = slot.state.load(std::memory_order_acquire);
    if (state == kAsked && slot.state.compare_exchange_strong(state, kDropped, std::memory_order_acquire))
        state = kDropped;
    if (state == kBuilding)
        return; // left to end; the node is searched in turn
    m_nextSlot = (m_nextSlot + 1) % m_ringSize;
    if (slot.node >= 0 && m_slotOf[std::size_t(slot.node)] == slot.index)
        m_slotOf[std::size_t(slot.node)] = -1;
    slot.node = node;
    m_slotOf[std::size_t(node)] = slot.index;
    slot.state.store(kAsked, std::memory_order_release);
    m_pending.push_back(&slot);
}

void StagesAhead::send()
{
    if (m_pending.empty())
        return;
    Batch& batch = *m_batches[m_nextBatch];
    if (batch.sent && !batch.job.over())
        return; // the pending ones wait for the next send
    m_nextBatch = (m_nextBatch + 1) % m_batches.size();
    batch.slots.swap(m_pending);
    m_pending.clear();
    batch.end.state.store(kBuilding, std::memory_order_relaxed);
    batch.job.state.store(DataStorage::AheadSearch::kQueued, std::memory_order_relaxed);
    try {
        m_crew->queue(&batch.job);
    } catch (const std::bad_alloc&) {
        // No room in the crew's queue: the lists are left to the search. Marked sent, the batch
        // would have finish() wait for ever on a build no loop was given.
        for (Slot* slot : batch.slots) {
            int asked = kAsked;
            slot->state.compare_exchange_strong(asked, kDropped, std::memory_order_acquire);
        }
        batch.slots.clear();
        batch.end.state.store(kBuilt, std::memory_order_relaxed);
        return;
    }
    batch.sent = true;
}

bool StagesAhead::take(int node, int list, Point* out, std::size_t& count, bool& flag)
{
    if (!m_crew || node < 0 || std::size_t(node) >= m_slotOf.size() || m_slotOf[std::size_t(node)] < 0 || list < 0
        || list >= m_lists)
        return false;
    Slot& slot = *m_slots[std::size_t(m_slotOf[std::size_t(node)])];
    int state = slot.state.load(std::memory_order_acquire);
    if (state == kAsked && slot.state.compare_exchange_strong(state, kDropped, std::memory_order_acquire))
        state = kDropped;
    if (state == kBuilding)
        state = awaitBuild(slot);
    // A dropped slot is free for the ring; a built one keeps its lists until the ring takes it.
    if (state != kBuilt) {
        m_slotOf[std::size_t(node)] = -1;
        slot.node = -1;
        return false;
    }
    if (slot.count[list] == kNone)
        return false;
    std::copy(slot.points[list].begin(), slot.points[list].begin() + std::ptrdiff_t(slot.count[list]), out);
    count = slot.count[list];
    flag = slot.flag;
    return true;
}

bool StagesAhead::built(int node) const
{
    if (!m_crew || node < 0 || std::size_t(node) >= m_slotOf.size() || m_slotOf[std::size_t(node)] < 0)
        return false;
    return m_slots[std::size_t(m_slotOf[std::size_t(node)])]->state.load(std::memory_order_acquire) == kBuilt;
}

void StagesAhead::finish()
{
    if (m_crew)
        for (std::unique_ptr<Batch>& b : m_batches) {
            if (b->sent && !m_crew->withdraw(&b->job))
                awaitBatch(*b);
            b->sent = false;
            b->slots.clear();
        }
    m_pending.clear();
    m_crew = nullptr;
    m_slotOf.clear();
}

// On the owner: a batch a loop has begun, over. Its slots not begun are dropped (nothing takes
// them now); its end is waited on as a build is, since the loop may lose its core mid-build.
void StagesAhead::awaitBatch(Batch& batch)
{
    if (batch.job.over())
        return;
    for (Slot* slot : batch.slots) {
        int state = slot->state.load(std::memory_order_relaxed);
        if (state == kAsked)
            slot->state.compare_exchange_strong(state, kDropped, std::memory_order_acquire);
    }
    awaitBuild(batch.end);
    // Left: the loop's few stores after its last slot; one preempted there gets the core.
    if (!spinFor([&] { return batch.job.over(); }))
        while (!batch.job.over())
            std::this_thread::yield();
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
