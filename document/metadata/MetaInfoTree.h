#pragma once
// The exchange tree between file formats and the document's metadata: named containers with
// ordered child containers and data nodes, and data nodes with ordered values. A reader builds a
// tree while it parses a file and merges it into the document (MergeMetaInfo); a writer builds one
// from a metadata section (MetaInfoFromDocument) and serialises it.
//
// Nodes are plain objects held by shared pointers; a node has no parent and may sit in several
// trees. Names compare as exact byte strings. Every lookup that misses answers with a fresh empty
// node that belongs to no tree, so filling it changes nothing that was searched; callers tell
// "not found" by the empty name. Nothing throws.
//
// Reads change nothing: any number of threads may read one tree while no thread writes it. Writes
// (inserts, renames, attribute and value changes) need the tree to themselves; renaming or changing
// a node that another tree holds too is a write to that tree as well. Filling or dropping two trees
// that share nodes on two threads is fine.

#include "document/metadata/MetaData.h"
#include "document/metadata/NamedSlots.h"

#include <QByteArray>
#include <QVariant>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace Orvex::Document {

// Attributes of a node (format facts such as a directory entry's "Id", "Type", "Offset").
class MetaInfoNodeBase
{
public:
    using Attributes = std::map<QByteArray, QVariant>;

    QVariant GetAttribute(const QByteArray& key) const;
    void SetAttribute(const QByteArray& key, const QVariant& value);
    const Attributes& attributes() const { return attributes_; }

    const QByteArray& name() const { return name_; }
    // A node that sits in containers is re-filed under its new name in each of them.
    void setName(const QByteArray& name);

protected:
    MetaInfoNodeBase() = default;
    // A copy sits in no container yet.
    MetaInfoNodeBase(const MetaInfoNodeBase& other);
    MetaInfoNodeBase& operator=(const MetaInfoNodeBase& other);
    ~MetaInfoNodeBase() = default;

    Attributes attributes_;
    QByteArray name_;

private:
    template <class Node>
    friend class NamedSlots;
    void enterHolder(NamedSlotsBase* holder);
    void leaveHolder(NamedSlotsBase* holder);

    // One entry per container slot that holds this node, the first inline (most nodes sit in one
    // container). Locked: trees that share the node may be filled or dropped on different threads.
    NamedSlotsBase* holder_ = nullptr;
    std::vector<NamedSlotsBase*> moreHolders_;
    std::atomic_flag holdersLock_ = ATOMIC_FLAG_INIT;
};

class DataNode : public MetaInfoNodeBase
{
public:
    using ptr_t = std::shared_ptr<DataNode>;

    static ptr_t CreateEmpty();
    static ptr_t CreateWithValue(const QByteArray& name, const QVariant& value);

    int valueCount() const { return int(values_.size()); }
    const std::vector<QVariant>& values() const { return values_; }
    // An invalid QVariant outside the list.
    QVariant GetValueAt(int index) const;
    void AppendValue(const QVariant& value);
    // The node then holds exactly this value.
    void SetValue(const QVariant& value);

private:
    std::vector<QVariant> values_;
};

class ContainerNode : public MetaInfoNodeBase
{
public:
    using ptr_t = std::shared_ptr<ContainerNode>;

    static ptr_t Create(const QByteArray& name);
    static ptr_t CreateEmpty();

    int childCount() const { return children_.count(); }
    int dataNodeCount() const { return dataNodes_.count(); }

    // Replaces the first child of the same name (the new one goes to the end) or appends.
    void SetChild(const ptr_t& child);
    void SetDataNode(const DataNode::ptr_t& node);
    ptr_t FindChild(const QByteArray& name) const;
    DataNode::ptr_t FindDataNode(const QByteArray& name) const;
    // The first data node whose attribute `key` equals value (a missing attribute is invalid).
    DataNode::ptr_t FindDataNodeByAttribute(const QByteArray& key, const QVariant& value) const;
    ptr_t GetChildAt(int index) const;
    DataNode::ptr_t GetDataNodeAt(int index) const;
    // The container along a "/"-separated path; leading "/" of each level are skipped, so doubled
    // slashes are too, while a trailing "/" ends in an empty component that nothing matches.
    ptr_t FindPath(const QByteArray& path) const;

private:
    NamedSlots<DataNode> dataNodes_;
    NamedSlots<ContainerNode> children_;
};

// Fills `node` from a document section: one child per subsection (recursively), then one data
// node per entry (a QVariantList becomes several values). A null section changes nothing.
void MetaInfoFromDocument(const ContainerNode::ptr_t& node, const MetaDataSection* section);
// Merges the tree under `node` into the document's metadata at its root section, detaching what it
// changes: children become subsections, data nodes entries (several values one QVariantList, one
// value itself, none an invalid value). Attributes are not merged. A null holder gets a new
// MetaData.
void MergeMetaInfo(MetaData::ptr_t& metadata, const ContainerNode::ptr_t& node);

} // namespace Orvex::Document
