#include "document/metadata/MetaInfoTree.h"

namespace Orvex::Document {

// ---- Attributes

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

namespace {
template <class List, class Node>
void replaceOrAppend(List& list, const Node& node)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->name() == node->name()) {
            list.erase(it);
            break;
        }
    list.push_back(node);
}
} // namespace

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
        replaceOrAppend(children_, child);
}

void ContainerNode::SetDataNode(const DataNode::ptr_t& node)
{
    if (node)
        replaceOrAppend(dataNodes_, node);
}

ContainerNode::ptr_t ContainerNode::FindChild(const QByteArray& name) const
{
    for (const ptr_t& c : children_)
        if (c->name() == name)
            return c;
    return CreateEmpty();
}

DataNode::ptr_t ContainerNode::FindDataNode(const QByteArray& name) const
{
    for (const DataNode::ptr_t& d : dataNodes_)
        if (d->name() == name)
            return d;
    return DataNode::CreateEmpty();
}

DataNode::ptr_t ContainerNode::FindDataNodeByAttribute(const QByteArray& key, const QVariant& value) const
{
    for (const DataNode::ptr_t& d : dataNodes_)
        if (d->GetAttribute(key) == value)
            return d;
    return DataNode::CreateEmpty();
}

ContainerNode::ptr_t ContainerNode::GetChildAt(int index) const
{
    return index >= 0 && index < childCount() ? children_[size_t(index)] : CreateEmpty();
}

DataNode::ptr_t ContainerNode::GetDataNodeAt(int index) const
{
    return index >= 0 && index < dataNodeCount() ? dataNodes_[size_t(index)] : DataNode::CreateEmpty();
}

ContainerNode::ptr_t ContainerNode::FindPath(const QByteArray& path) const
{
    int start = 0;
    while (start < path.size() && path[start] == '/')
        ++start;
    const int slash = path.indexOf('/', start);
    const QByteArray component = slash < 0 ? path.mid(start) : path.mid(start, slash - start);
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
        node->SetChild(child);
    }
    for (const MetaDataSection::Entry& e : section->entries()) {
        DataNode::ptr_t data = DataNode::CreateEmpty();
        data->setName(e.name);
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
    if (node.childCount() == 0 && node.dataNodeCount() == 0 && node.attributes().empty())
        return;
    for (int i = 0; i < node.childCount(); ++i) {
        const ContainerNode::ptr_t child = node.GetChildAt(i);
        if (child->name().isEmpty())
            continue;
        MetaDataSection::ptr_t& sub = section.GetSubsectionForEdit(child->name());
        if (!sub)
            continue;
        mergeInto(*MetaDataSection::ptr_t::Detach(sub), *child);
    }
    for (int i = 0; i < node.dataNodeCount(); ++i) {
        const DataNode::ptr_t data = node.GetDataNodeAt(i);
        QVariant value;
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
    MetaData::ptr_t::Detach(metadata);
    MetaDataSection::ptr_t& root = metadata->GetSectionForEdit("/");
    mergeInto(*MetaDataSection::ptr_t::Detach(root), *node);
}

} // namespace Orvex::Document
