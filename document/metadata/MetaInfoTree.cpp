/*
 * Builds and searches trees of named nodes and converts them to and from document sections. A node
 * keeps back pointers to the containers that hold it, so a rename can re-file it in each.
 * MetaInfoFromDocument copies a section into a tree and MergeMetaInfo writes a tree back, both by
 * recursion. Tree names compare exactly but section names ignore case, so nodes named "Title" and
 * "TITLE" end up in one entry.
 */
#include "document/metadata/MetaInfoTree.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace Orvex::Document {

quint64& metaInfoScanSteps()
{
    // One counter per thread needs no lock; the returned reference lets a caller reset it.
    thread_local quint64 steps = 0;
    return steps;
}

// ---- Names and attributes

namespace {
// Holds the flag for its own lifetime. The acquire pairs with the release in the destructor, so
// the next owner sees the holder list as the last one left it. It is not recursive: a thread that
// takes the same flag twice spins forever.
class SpinGuard
{
public:
    explicit SpinGuard(std::atomic_flag& flag) : flag_(flag)
    {
        while (flag_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~SpinGuard() { flag_.clear(std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic_flag& flag_;
};
} // namespace

MetaInfoNodeBase::MetaInfoNodeBase(const MetaInfoNodeBase& other)
    : attributes_(other.attributes_), name_(other.name_)
{
}

MetaInfoNodeBase& MetaInfoNodeBase::operator=(const MetaInfoNodeBase& other)
{
    attributes_ = other.attributes_;
    // Goes through setName because the target may sit in containers, which must re-file it; its
    // holder list stays its own.
    setName(other.name_);
    return *this;
}

void MetaInfoNodeBase::setName(const QByteArray& name)
{
    if (name_ == name)
        return;
    // The node already carries the new name when renamed() runs, so the old one is passed along
    // for finding the slot.
    const QByteArray from = std::exchange(name_, name);
    // Held during the renamed() calls, which therefore must not enter, leave or rename this same
    // node.
    SpinGuard guard(holdersLock_);
    if (!holder_)
        return;
    // A container holding the node in several slots re-files them all in one call.
    holder_->renamed(this, from);
    // Calls each further container once, at its first occurrence: with holder_ A and moreHolders_
    // B, A, B, only the first B is called here.
    for (auto it = moreHolders_.begin(); it != moreHolders_.end(); ++it)
        if (*it != holder_ && std::find(moreHolders_.begin(), it, *it) == it)
            (*it)->renamed(this, from);
}

void MetaInfoNodeBase::enterHolder(NamedSlotsBase* holder)
{
    SpinGuard guard(holdersLock_);
    if (!holder_)
        holder_ = holder;
    else
        moreHolders_.push_back(holder);
}

void MetaInfoNodeBase::leaveHolder(NamedSlotsBase* holder)
{
    SpinGuard guard(holdersLock_);
    if (holder_ == holder) {
        holder_ = nullptr;
        // Refilling holder_ from the list keeps the rule that a null holder_ means no holders at
        // all, on which setName and enterHolder rely. One call drops one entry, so a container
        // with two slots for the node leaves twice.
        if (!moreHolders_.empty()) {
            holder_ = moreHolders_.back();
            moreHolders_.pop_back();
        }
        return;
    }
    const auto it = std::find(moreHolders_.begin(), moreHolders_.end(), holder);
    // The order of the list has no meaning, so the last entry fills the gap.
    if (it != moreHolders_.end()) {
        *it = moreHolders_.back();
        moreHolders_.pop_back();
    }
}

QVariant MetaInfoNodeBase::GetAttribute(const QByteArray& key) const
{
    const auto it = attributes_.find(key);
    return it == attributes_.end() ? QVariant() : it->second;
}

void MetaInfoNodeBase::SetAttribute(const QByteArray& key, const QVariant& value)
{
    attributes_[key] = value;
}

// ---- DataNode

DataNode::ptr_t DataNode::CreateEmpty()
{
    return std::make_shared<DataNode>();
}

DataNode::ptr_t DataNode::CreateWithValue(const QByteArray& name, const QVariant& value)
{
    ptr_t node = CreateEmpty();
    // Set directly, since a new node has no container to re-file it.
    node->name_ = name;
    node->values_.push_back(value);
    return node;
}

QVariant DataNode::GetValueAt(int index) const
{
    return index >= 0 && index < valueCount() ? values_[size_t(index)] : QVariant();
}

void DataNode::AppendValue(const QVariant& value)
{
    values_.push_back(value);
}

void DataNode::SetValue(const QVariant& value)
{
    values_.clear();
    values_.push_back(value);
}

// ---- ContainerNode

ContainerNode::ptr_t ContainerNode::Create(const QByteArray& name)
{
    ptr_t node = std::make_shared<ContainerNode>();
    node->name_ = name;
    return node;
}

ContainerNode::ptr_t ContainerNode::CreateEmpty()
{
    return std::make_shared<ContainerNode>();
}

void ContainerNode::SetChild(const ptr_t& child)
{
    if (child)
        children_.replaceOrAppend(child);
}

void ContainerNode::SetDataNode(const DataNode::ptr_t& node)
{
    if (node)
        dataNodes_.replaceOrAppend(node);
}

ContainerNode::ptr_t ContainerNode::FindChild(const QByteArray& name) const
{
    const ptr_t* found = children_.find(name);
    return found ? *found : CreateEmpty();
}

DataNode::ptr_t ContainerNode::FindDataNode(const QByteArray& name) const
{
    const DataNode::ptr_t* found = dataNodes_.find(name);
    return found ? *found : DataNode::CreateEmpty();
}

DataNode::ptr_t ContainerNode::FindDataNodeByAttribute(const QByteArray& key, const QVariant& value) const
{
    for (int i = 0; i < dataNodes_.count(); ++i) {
        const DataNode::ptr_t& d = *dataNodes_.at(i);
        // An invalid `value` matches the first node that lacks the key.
        if (d->GetAttribute(key) == value)
            return d;
    }
    return DataNode::CreateEmpty();
}

ContainerNode::ptr_t ContainerNode::GetChildAt(int index) const
{
    const ptr_t* found = children_.at(index);
    return found ? *found : CreateEmpty();
}

DataNode::ptr_t ContainerNode::GetDataNodeAt(int index) const
{
    const DataNode::ptr_t* found = dataNodes_.at(index);
    return found ? *found : DataNode::CreateEmpty();
}

ContainerNode::ptr_t ContainerNode::FindPath(const QByteArray& path) const
{
    int start = 0;
    while (start < path.size() && path[start] == '/')
        ++start;
    const int slash = path.indexOf('/', start);
    const QByteArray component = slash < 0 ? path.mid(start) : path.mid(start, slash - start);
    // After a miss the walk goes on in a fresh empty node and ends in another one, so no level
    // needs a test.
    ptr_t next = FindChild(component);
    if (slash < 0)
        return next;
    return next->FindPath(path.mid(slash + 1));
}

// ---- Conversion

void MetaInfoFromDocument(const ContainerNode::ptr_t& node, const MetaDataSection* section)
{
    if (!node || !section)
        return;
    for (const MetaDataSection::ptr_t& sub : section->subsections()) {
        ContainerNode::ptr_t child = ContainerNode::Create(sub->name());
        MetaInfoFromDocument(child, sub.get());
        // Replaces a child that `node` already had under this name; the two are not merged.
        node->SetChild(child);
    }
    for (const MetaDataSection::Entry& e : section->entries()) {
        DataNode::ptr_t data = DataNode::CreateEmpty();
        data->setName(e.name);
        // An invalid value has a null type name, which qstrcmp reports as different, so it becomes
        // one invalid value.
        if (qstrcmp(e.value.typeName(), "QVariantList") == 0) {
            for (const QVariant& v : e.value.toList())
                data->AppendValue(v);
        } else {
            data->AppendValue(e.value);
        }
        node->SetDataNode(data);
    }
}

namespace {
void mergeInto(MetaDataSection& section, const ContainerNode& node)
{
    // The section exists by now, so an empty container still leaves an empty section.
    if (node.childCount() == 0 && node.dataNodeCount() == 0 && node.attributes().empty())
        return;
    for (int i = 0; i < node.childCount(); ++i) {
        const ContainerNode::ptr_t child = node.GetChildAt(i);
        if (child->name().isEmpty())
            continue;
        // The name is read as a path: a child called "A/B" fills section B inside A. A name of
        // only blanks or slashes gives the null holder and is skipped with its subtree.
        MetaDataSection::ptr_t& sub = section.GetSubsectionForEdit(child->name());
        if (!sub)
            continue;
        mergeInto(*MetaDataSection::ptr_t::Detach(sub), *child);
    }
    for (int i = 0; i < node.dataNodeCount(); ++i) {
        const DataNode::ptr_t data = node.GetDataNodeAt(i);
        QVariant value;
        // The list form depends on the count alone: a one-element list read by
        // MetaInfoFromDocument comes back as the bare element.
        if (data->valueCount() >= 2) {
            QVariantList list;
            for (const QVariant& v : data->values())
                list.append(v);
            value = list;
        } else if (data->valueCount() == 1) {
            value = data->GetValueAt(0);
        }
        section.SetValue(data->name(), value);
    }
}
} // namespace

void MergeMetaInfo(MetaData::ptr_t& metadata, const ContainerNode::ptr_t& node)
{
    if (!node)
        return;
    if (!metadata)
        metadata = MetaData::ptr_t(new MetaData());
    // The object is detached before its root, because GetSectionForEdit replaces root_ in place
    // and other holders of a shared MetaData would see that.
    MetaData::ptr_t::Detach(metadata);
    MetaDataSection::ptr_t& root = metadata->GetSectionForEdit("/");
    mergeInto(*MetaDataSection::ptr_t::Detach(root), *node);
}

} // namespace Orvex::Document
