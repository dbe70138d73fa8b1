#pragma once
// The ordered list of named nodes that a ContainerNode keeps (children, data nodes), with an index
// from name to the first node of that name, so that "replace the first of the same name, else
// append" costs a hash lookup instead of a scan. Readers build containers of many thousand
// entries with it.
//
// A replaced node leaves a hole that the next positional read (or too many holes) squeezes out, so
// a replacement near the front is no O(n) erase either. Nodes have no parent and can be renamed
// while they sit in containers: each node counts the slots that hold it, a rename of a held node
// bumps one process-wide generation, and an index older than that generation is rebuilt before it
// is used. Positions, order and which node is replaced stay exactly those of a plain list scanned
// from the front.
//
// Const reads may rebuild the index or squeeze holes: one thread at a time per tree, as for the
// tree itself.

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <memory>
#include <vector>

namespace Orvex::Document {

// The generation of renames of nodes that sit in some container.
std::atomic<quint64>& metaInfoRenameGeneration();
// Slots visited by scans (index rebuilds, squeezing, looking for a duplicate name) on this thread:
// a test counts them to see that building a container stays linear.
quint64& metaInfoSlotVisits();

template <class Node>
class NamedSlots
{
public:
    using ptr_t = std::shared_ptr<Node>;

    NamedSlots() : generation_(metaInfoRenameGeneration().load(std::memory_order_relaxed)) {}
    NamedSlots(const NamedSlots& other) : NamedSlots()
    {
        for (const ptr_t& node : other.slots_)
            if (node)
                append(node);
    }
    NamedSlots& operator=(const NamedSlots& other)
    {
        if (this != &other) {
            NamedSlots copy(other);
            swap(copy);
        }
        return *this;
    }
    ~NamedSlots()
    {
        for (const ptr_t& node : slots_)
            if (node)
                node->leaveSlot();
    }

    int count() const { return live_; }

    // Null outside [0, count).
    const ptr_t* at(int index) const
    {
        if (index < 0 || index >= live_)
            return nullptr;
        squeeze();
        return &slots_[size_t(index)];
    }

    // The first node of that name; null when there is none.
    const ptr_t* find(const QByteArray& name) const
    {
        refresh();
        const auto it = first_.constFind(name);
        return it == first_.constEnd() ? nullptr : &slots_[size_t(it.value())];
    }

    // Takes out the first node of the node's name, if any, and appends the node at the end.
    void replaceOrAppend(const ptr_t& node)
    {
        refresh();
        const auto it = first_.find(node->name());
        if (it != first_.end()) {
            const int slot = it.value();
            slots_[size_t(slot)]->leaveSlot();
            slots_[size_t(slot)].reset();
            --live_;
            const int next = duplicates_ ? nextOfName(slot, node->name()) : -1;
            if (next >= 0)
                it.value() = next;
            else
                first_.erase(it);
        }
        append(node);
        if (int(slots_.size()) - live_ > live_ + 16)
            squeeze();
    }

private:
    void swap(NamedSlots& other)
    {
        slots_.swap(other.slots_);
        first_.swap(other.first_);
        std::swap(generation_, other.generation_);
        std::swap(duplicates_, other.duplicates_);
        std::swap(live_, other.live_);
    }

    void append(const ptr_t& node)
    {
        node->enterSlot();
        slots_.push_back(node);
        ++live_;
        const int slot = int(slots_.size()) - 1;
        if (!first_.contains(node->name()))
            first_.insert(node->name(), slot);
        else
            duplicates_ = true;
    }

    int nextOfName(int after, const QByteArray& name) const
    {
        for (size_t i = size_t(after) + 1; i < slots_.size(); ++i) {
            ++metaInfoSlotVisits();
            if (slots_[i] && slots_[i]->name() == name)
                return int(i);
        }
        return -1;
    }

    void rebuild() const
    {
        first_.clear();
        first_.reserve(live_);
        duplicates_ = false;
        for (size_t i = 0; i < slots_.size(); ++i) {
            ++metaInfoSlotVisits();
            if (!slots_[i])
                continue;
            if (first_.contains(slots_[i]->name()))
                duplicates_ = true;
            else
                first_.insert(slots_[i]->name(), int(i));
        }
    }

    void refresh() const
    {
        const quint64 now = metaInfoRenameGeneration().load(std::memory_order_relaxed);
        if (now == generation_)
            return;
        rebuild();
        generation_ = now;
    }

    void squeeze() const
    {
        if (int(slots_.size()) == live_)
            return;
        size_t kept = 0;
        for (size_t i = 0; i < slots_.size(); ++i) {
            ++metaInfoSlotVisits();
            if (slots_[i])
                slots_[kept++] = std::move(slots_[i]);
        }
        slots_.resize(kept);
        rebuild();
        generation_ = metaInfoRenameGeneration().load(std::memory_order_relaxed);
    }

    mutable std::vector<ptr_t> slots_; // null where a node was taken out
    mutable QHash<QByteArray, int> first_;
    mutable quint64 generation_;
    mutable bool duplicates_ = false; // some name is held by more than one node
    int live_ = 0;
};

} // namespace Orvex::Document
