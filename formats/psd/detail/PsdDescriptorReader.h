#pragma once
// PsdDescriptorReader: the descriptors of a PSD layer record's blocks ("lfx2", "SoCo", "GdFl",
// "vstk", ...) as metadata trees. A descriptor becomes a container named by its class id; its
// items become nodes named by their keys, each with the attribute "Type" (the item's four-
// character type as a big-endian number):
//   "Objc", "GlbO", "ObAr"  container K holding the object's container (named by its class id)
//   "VlLs"                  container K whose items are named "0", "1", ...
//   "enum"                  container K holding a data node named by the enumeration type, whose
//                           value is the enumeration word (bytes)
//   "UntF"                  container K holding a data node named by the unit with the double
//   "UnFl"                  data node named by the unit with all its doubles, in the container
//   "bool", "long", "comp", "doub", "TEXT"   data node K with its value
//   "type", "GlbC"          data node K with the class id (bytes)
//   "tdta"                  text-engine data: container K as EngineDataParser builds it
//   "alis", "Pth "          data node K with the raw bytes
//   "obj "                  a reference: read and dropped
// An item type this reader does not know leaves the rest of the block unreadable: reading stops
// there and what was read before stays. Data that runs past the block is "Damaged file!";
// nesting deeper than 64 levels too, and a descriptor or list of more than 1 << 20 items.

#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

class PsdDescriptorReader
{
public:
    // Reads the descriptor at `offset` of `bytes` into `parent`; returns the offset past it, or -1
    // when an unknown item type stopped the reading.
    static qint64 Read(const QByteArray& bytes, qint64 offset, const ContainerNode::ptr_t& parent);
    // The descriptor of a block that starts with `versionBytes` of version words (4 for "SoCo",
    // 8 for "lfx2") under a new container named `name`; an empty container when the block is
    // shorter than that.
    static ContainerNode::ptr_t ReadBlock(const QByteArray& block, int versionBytes, const QByteArray& name);
    // The bytes before the descriptor of a layer block that holds one ("SoCo": 4, "lfx2": 8),
    // "TySh": 56, its text descriptor; -1 for a block of another layout.
    static int VersionBytes(quint32 key);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
