#pragma once
// The ordered list of named nodes that a ContainerNode keeps (children, data nodes), with an index
// from each name to the slots of that name in order, so that "replace the first of the same name,
// else append" costs a hash lookup instead of a scan. Readers fill containers of many thousand
// entries with it.
//
// A replaced node leaves a hole, so a replacement near the front is no O(n) erase; positions skip
// the holes through SlotRanks, and a write squeezes them out once they outnumber the live slots.
// Nodes have no parent and can be renamed while they sit in containers, so each node lists the
// containers that hold it and a rename re-files it in each of them at once.
//
// Every write keeps the index exact; reads change nothing, so any number of threads may read one
// container while no thread writes it.

#include "document/metadata/SlotRanks.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <vector>

namespace Orvex::Document {

class MetaInfoNodeBase;

// Steps spent walking slots (squeezing holes, re-filing a renamed node) by writes on this thread:
// a test counts them to see that filling a container stays linear. Reads never count.
quint64& metaInfoScanSteps();

// What a node needs from a container that holds it.
class NamedSlotsBase
{
public:
    // `node`, held in one or more slots here, was renamed from `from` to its current name.
    virtual void renamed(const MetaInfoNodeBase* node, const QByteArray& from) = 0;

protected:
    ~NamedSlotsBase() = default;
};

template <class Node>
class NamedSlots final : public NamedSlotsBase
{
public:
    using ptr_t = std::shared_ptr<Node>;

    NamedSlots() = default;
    NamedSlots(const NamedSlots& other)
    {
        for (const ptr_t& node : other.slots_)
            if (node)
                append(node);
    }
    NamedSlots& operator=(const NamedSlots& other)
    {
        if (this == &other)
            return *this;
        std::vector<ptr_t> nodes;
        for (const ptr_t& node : other.slots_)
            if (node)
                nodes.push_back(node);
        clear();
        for (const ptr_t& node : nodes)
            append(node);
        return *this;
    }
    ~NamedSlots() { clear(); }

    int count() const { return live_; }

    // Null outside [0, count).
    const ptr_t* at(int index) const
    {
        if (index < 0 || index >= live_)
            return nullptr;
        const int slot = live_ == int(slots_.size()) ? index : ranks_.slotOf(index);
        return &slots_[size_t(slot)];
    }

    // The first node of that name; null when there is none.
    const ptr_t* find(const QByteArray& name) const
    {
        const auto it = chains_.constFind(name);
        return it == chains_.constEnd() ? nullptr : &slots_[size_t(it->first)];
    }

    // Takes out the first node of the node's name, if any, and appends the node at the end.
    void replaceOrAppend(const ptr_t& node)
    {
        const auto it = chains_.constFind(node->name());
        if (it != chains_.constEnd())
            take(it->first);
        append(node);
        if (int(slots_.size()) - live_ > live_ + 16)
            squeeze();
    }

    void renamed(const MetaInfoNodeBase* node, const QByteArray& from) override
    {
        std::vector<int> held;
        const auto it = chains_.constFind(from);
        for (int s = it == chains_.constEnd() ? -1 : it->first; s >= 0; s = next_[size_t(s)]) {
            ++metaInfoScanSteps();
            if (slots_[size_t(s)].get() == node)
                held.push_back(s);
        }
        for (const int s : held) {
            unlink(s, from);
            link(s, slots_[size_t(s)]->name());
        }
    }

private:
    // The live slots of one name, in order, linked through next_ / prev_.
    struct Chain
    {
        int first;
        int last;
    };

    void append(const ptr_t& node)
    {
        const int slot = int(slots_.size());
        slots_.push_back(node);
        next_.push_back(-1);
        prev_.push_back(-1);
        ranks_.pushLive();
        ++live_;
        link(slot, node->name());
        node->enterHolder(this);
    }

    void take(int slot)
    {
        ptr_t& node = slots_[size_t(slot)];
        unlink(slot, node->name());
        ranks_.kill(slot);
        node->leaveHolder(this);
        node.reset();
        --live_;
    }

    // Files a slot under the name, keeping the chain in slot order.
    void link(int slot, const QByteArray& name)
    {
        auto it = chains_.find(name);
        if (it == chains_.end()) {
            chains_.insert(name, Chain{slot, slot});
            return;
        }
        int after = it->last;
        while (after > slot) {
            ++metaInfoScanSteps();
            after = prev_[size_t(after)];
        }
        const int before = after >= 0 ? next_[size_t(after)] : it->first;
        prev_[size_t(slot)] = after;
        next_[size_t(slot)] = before;
        (after >= 0 ? next_[size_t(after)] : it->first) = slot;
        (before >= 0 ? prev_[size_t(before)] : it->last) = slot;
    }

    void unlink(int slot, const QByteArray& name)
    {
        const auto it = chains_.find(name);
        const int before = prev_[size_t(slot)];
        const int after = next_[size_t(slot)];
        (before >= 0 ? next_[size_t(before)] : it->first) = after;
        (after >= 0 ? prev_[size_t(after)] : it->last) = before;
        prev_[size_t(slot)] = next_[size_t(slot)] = -1;
        if (it->first < 0)
            chains_.erase(it);
    }

    void squeeze()
    {
        size_t kept = 0;
        for (size_t i = 0; i < slots_.size(); ++i) {
            ++metaInfoScanSteps();
            if (slots_[i])
                slots_[kept++] = std::move(slots_[i]);
        }
        slots_.resize(kept);
        next_.assign(kept, -1);
        prev_.assign(kept, -1);
        chains_.clear();
        for (size_t i = 0; i < kept; ++i)
            link(int(i), slots_[i]->name());
        ranks_.resetLive(int(kept));
    }

    void clear()
    {
        for (const ptr_t& node : slots_)
            if (node)
                node->leaveHolder(this);
        slots_.clear();
        next_.clear();
        prev_.clear();
        chains_.clear();
        ranks_.resetLive(0);
        live_ = 0;
    }

    std::vector<ptr_t> slots_; // null where a node was taken out
    std::vector<int> next_;    // the next slot of the same name, -1 at the end of its chain
    std::vector<int> prev_;
    QHash<QByteArray, Chain> chains_;
    SlotRanks ranks_;
    int live_ = 0;
};

} // namespace Orvex::Document
