#pragma once
// Presence of the nodes of the metadata trees that descriptors and text-engine data become.

#include "document/metadata/MetaInfoTree.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// A node of a descriptor tree counts as present when it holds anything: a container a child, a
// data node or an attribute, a data node a value or an attribute. Lookups of missing names give
// empty or null nodes, which are not present.
inline bool NodePresent(const ContainerNode::ptr_t& n)
{
    return n && (n->childCount() > 0 || n->dataNodeCount() > 0 || !n->attributes().empty());
}
inline bool NodePresent(const DataNode::ptr_t& d)
{
    return d && (d->valueCount() > 0 || !d->attributes().empty());
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
