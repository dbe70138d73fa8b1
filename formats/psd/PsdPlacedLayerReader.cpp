/*
 * Reads a placed layer block into a tree of named values, moving one offset through the big-endian
 * fields. Each fixed field is checked against the block's size before it is read, so a block cut
 * short yields the tree with the fields found up to there, not an error.
 */
#include "formats/psd/detail/PsdPlacedLayerReader.h"

#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdDescriptorReader.h"

#include <QtEndian>

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Does no bounds check; callers compare the offset with the block's size first.
const uchar* at(const QByteArray& b, qint64 offset)
{
    return reinterpret_cast<const uchar*>(b.constData()) + offset;
}

const char* placedLayerTypeName(quint32 type)
{
    switch (type) {
    case 1: return "Vector";
    case 2: return "Raster";
    case 3: return "Image stack";
    default: return "Unknown";
    }
}

}  // namespace

ContainerNode::ptr_t ReadPlacedLayerBlock(const QByteArray& block)
{
    ContainerNode::ptr_t tree = ContainerNode::Create("PlLd");
    const qint64 size = block.size();
    // Type and version, then the unique id's length byte.
    qint64 pos = 8;
    if (pos + 1 > size)
        return tree;
    // The length is taken as unsigned, 0 to 255. With 36, the id fills bytes 9 to 44 and the
    // counts start at 45.
    const qint64 idLength = quint8(block[int(pos)]);
    if (pos + 1 + idLength > size)
        return tree;
    tree->SetDataNode(DataNode::CreateWithValue("Unique ID", block.mid(int(pos + 1), int(idLength))));
    pos += 1 + idLength;
    const char* const counts[] = {"Page number", "Total pages", "Anti alias policy"};
    for (const char* name : counts) {
        if (pos + 4 > size)
            return tree;
        tree->SetDataNode(DataNode::CreateWithValue(name, qFromBigEndian<quint32>(at(block, pos))));
        pos += 4;
    }
    if (pos + 4 > size)
        return tree;
    tree->SetDataNode(DataNode::CreateWithValue("Placed layer type",
                                                QByteArray(placedLayerTypeName(qFromBigEndian<quint32>(at(block, pos))))));
    pos += 4;
    // Eight doubles of 8 bytes, taken all or none, so the list of corners is never partial.
    if (pos + 64 > size)
        return tree;
    DataNode::ptr_t corners = DataNode::CreateEmpty();
    corners->setName("Transformation");
    for (int i = 0; i < 8; ++i, pos += 8) {
        // The bytes are swapped as an integer and then copied into the double, which avoids
        // aliasing and alignment trouble.
        const quint64 bits = qFromBigEndian<quint64>(at(block, pos));
        double v;
        std::memcpy(&v, &bits, sizeof v);
        corners->AppendValue(v);
    }
    tree->SetDataNode(corners);
    // The warp's version and descriptor version, then the descriptor; a damaged one leaves the
    // fields above, since the block's end bounds it.
    if (pos + 8 < size) {
        // Only format errors are absorbed here; any other exception reaches the caller.
        try {
            PsdDescriptorReader::Read(block, pos + 8, tree);
        } catch (const FileFormatError&) {
        }
    }
    return tree;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
