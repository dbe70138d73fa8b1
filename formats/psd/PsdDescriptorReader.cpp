/*
 * Turns a serialized descriptor, the nested key and value structure inside PSD blocks, into a tree
 * of container and data nodes. A cursor checks bounds and moves through the bytes, while
 * ReadDescriptor and ReadDescriptorItem call each other to follow the nesting. Damaged data ends
 * in an exception. An item of unknown type only marks the cursor as lost, which stops the loops
 * and leaves what was read so far in the tree. Read then returns -1 in place of the end position.
 */
#include "formats/psd/detail/PsdDescriptorReader.h"

#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdEngineDataParser.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <QString>
#include <QVariantList>

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Limits the recursion, so that deeply nested input ends in an error and not in a stack overflow.
// Descriptors and list items each add one level; level 64 is still read, level 65 throws.
constexpr int MaxDepth = 64;
// A bound on the nodes one descriptor or list makes, far above what writers store (a container
// finds a same-named entry through its index, so size costs no time beyond the nodes themselves).
constexpr quint32 MaxItems = 1 << 20;

// Big-endian reads over the block's bytes; every read past the end is "Damaged file!".
class Cursor
{
public:
    Cursor(const QByteArray& bytes, qint64 at) : data_(bytes), at_(at) {}

    qint64 pos() const { return at_; }
    const QByteArray& data() const { return data_; }
    // An item type we cannot size leaves the rest of the block unreadable: reading stops there.
    bool lost() const { return lost_; }
    void lose() { lost_ = true; }
    void need(qint64 n) const
    {
        // The remaining size is found by subtraction, so a huge n cannot overflow a sum. With 10
        // bytes and the position at 8, n = 2 passes and n = 3 throws. A negative position fails as
        // well.
        if (n < 0 || at_ < 0 || n > qint64(data_.size()) - at_)
            ThrowFileFormatError("Damaged file!");
    }
    quint8 u8()
    {
        need(1);
        return quint8(data_[int(at_++)]);
    }
    quint32 u32()
    {
        need(4);
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | quint8(data_[int(at_++)]);
        return v;
    }
    quint64 u64()
    {
        // The high half is read in its own statement, because the order in which the operands of |
        // are evaluated is not fixed.
        const quint64 high = u32();
        return high << 32 | u32();
    }
    double f64()
    {
        const quint64 bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QByteArray bytes(qint64 n)
    {
        need(n);
        const QByteArray out = data_.mid(int(at_), int(n));
        at_ += n;
        return out;
    }
    void skip(qint64 n)
    {
        need(n);
        at_ += n;
    }

    // A key or class id: a length, and 0 means four bytes; zero bytes are dropped.
    QByteArray ReadDescriptorId()
    {
        const quint32 length = u32();
        QByteArray raw = bytes(length == 0 ? 4 : qint64(length));
        // Only ids with an explicit length lose their zero bytes; the four-byte form is kept as it
        // stands, trailing spaces included.
        if (length != 0)
            raw.replace('\0', QByteArray());
        return raw;
    }
    // A counted UTF-16 string; zero code units are dropped.
    QString ReadUnicodeString()
    {
        const quint32 count = u32();
        // Checked before reserve, so a damaged count cannot ask for a huge string. The count is
        // widened to 64 bits first, so doubling it does not overflow.
        need(qint64(count) * 2);
        QString s;
        s.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            const quint16 unit = quint16(u8() << 8);
            const quint16 c = unit | u8();
            if (c != 0)
                s.append(QChar(c));
        }
        return s;
    }

private:
    // Held by reference: the byte array must outlive the cursor.
    const QByteArray& data_;
    qint64 at_;
    bool lost_ = false;
};

// The four-byte item type is kept as an attribute, since the value alone does not tell, for
// instance, a path from an alias.
DataNode::ptr_t typed(const DataNode::ptr_t& node, quint32 type)
{
    node->SetAttribute("Type", type);
    return node;
}

ContainerNode::ptr_t container(const QByteArray& name, quint32 type)
{
    ContainerNode::ptr_t node = ContainerNode::Create(name);
    node->SetAttribute("Type", type);
    return node;
}

// Declared ahead because items and descriptors call each other.
void ReadDescriptor(Cursor& in, const ContainerNode::ptr_t& parent, int depth);

// The enumeration's type and value: a data node named by the type holding the value's bytes.
void ReadEnumItem(Cursor& in, const ContainerNode::ptr_t& node)
{
    const QByteArray enumType = in.ReadDescriptorId();
    node->SetDataNode(DataNode::CreateWithValue(enumType, in.ReadDescriptorId()));
}

// Text-engine data of `length` bytes (0: the length comes first) parsed under `name` into the
// container; data the parser cannot take leaves nothing, and reading goes on after the data.
void ReadRawDataItem(Cursor& in, const QByteArray& name, const ContainerNode::ptr_t& into, quint32 length)
{
    if (length == 0)
        length = in.u32();
    in.need(length);
    // A temporary parent takes the parser's output, and only its first child is moved into the
    // real tree.
    ContainerNode::ptr_t parsed = ContainerNode::Create("tdta");
    EngineDataParser(in.data(), in.pos(), length).Parse(name, parsed);
    if (parsed->childCount() > 0) {
        ContainerNode::ptr_t text = parsed->GetChildAt(0);
        text->SetAttribute("Type", PsdKey("tdta"));
        into->SetChild(text);
    }
    // The parser was given just a position and a length, so the cursor is moved here, by the full
    // length whether or not anything was parsed.
    in.skip(length);
}

// Reads the type code and then a value whose layout depends on it. The key has already been read
// by the caller, or is made up from the index for list items.
void ReadDescriptorItem(Cursor& in, const QByteArray& key, const ContainerNode::ptr_t& into, int depth)
{
    // lists nest through items without a descriptor between them: the depth is checked here too
    if (depth > MaxDepth)
        ThrowFileFormatError("Damaged file!");
    const quint32 type = in.u32();
    switch (type) {
    case PsdKey("Objc"):
    case PsdKey("GlbO"): {
        ContainerNode::ptr_t node = container(key, type);
        ReadDescriptor(in, node, depth + 1);
        into->SetChild(node);
        break;
    }
    case PsdKey("ObAr"): {
        // This type has an additional 32-bit number ahead of the descriptor; it is read to stay in
        // step and not kept.
        in.u32();
        ContainerNode::ptr_t node = container(key, type);
        ReadDescriptor(in, node, depth + 1);
        into->SetChild(node);
        break;
    }
    case PsdKey("VlLs"): {
        const quint32 count = in.u32();
        // An item has at least its four-byte type, so a count that could not fit in the remaining
        // bytes is refused before the loop.
        in.need(qint64(count) * 4);
        if (count > MaxItems)
            ThrowFileFormatError("Damaged file!");
        ContainerNode::ptr_t node = container(key, type);
        // List items have no keys in the file and are named by position: three items get the keys
        // "0", "1" and "2".
        for (quint32 i = 0; i < count && !in.lost(); ++i)
            ReadDescriptorItem(in, QByteArray::number(i), node, depth + 1);
        into->SetChild(node);
        break;
    }
    case PsdKey("enum"): {
        ContainerNode::ptr_t node = container(key, type);
        ReadEnumItem(in, node);
        into->SetChild(node);
        break;
    }
    case PsdKey("UntF"): {
        ContainerNode::ptr_t node = container(key, type);
        const QByteArray unit = in.bytes(4);
        node->SetDataNode(DataNode::CreateWithValue(unit, in.f64()));
        into->SetChild(node);
        break;
    }
    case PsdKey("UnFl"): {
        const QByteArray unit = in.bytes(4);
        const quint32 count = in.u32();
        // Eight bytes for each double, checked for the whole array before a node is made.
        in.need(qint64(count) * 8);
        DataNode::ptr_t node = typed(DataNode::CreateEmpty(), type);
        node->setName(unit);
        for (quint32 i = 0; i < count; ++i)
            node->AppendValue(in.f64());
        into->SetDataNode(node);
        break;
    }
    case PsdKey("bool"):
        into->SetDataNode(typed(DataNode::CreateWithValue(key, in.u8() != 0), type));
        break;
    case PsdKey("long"):
        into->SetDataNode(typed(DataNode::CreateWithValue(key, in.u32()), type));
        break;
    case PsdKey("comp"):
        into->SetDataNode(typed(DataNode::CreateWithValue(key, qint64(in.u64())), type));
        break;
    case PsdKey("doub"):
        into->SetDataNode(typed(DataNode::CreateWithValue(key, in.f64()), type));
        break;
    case PsdKey("TEXT"):
        into->SetDataNode(typed(DataNode::CreateWithValue(key, in.ReadUnicodeString()), type));
        break;
    case PsdKey("type"):
    case PsdKey("GlbC"):
    case PsdKey("Clss"): {
        // The class name comes before the id and is read only to get past it.
        in.ReadUnicodeString();
        into->SetDataNode(typed(DataNode::CreateWithValue(key, in.ReadDescriptorId()), type));
        break;
    }
    case PsdKey("tdta"):
        ReadRawDataItem(in, key, into, 0);
        break;
    case PsdKey("alis"):
    case PsdKey("Pth "): {
        const quint32 length = in.u32();
        into->SetDataNode(typed(DataNode::CreateWithValue(key, in.bytes(length)), type));
        break;
    }
    // A reference leaves nothing in the tree; its parts are read only to find where it ends. The
    // count needs no check of its own, as each form takes at least four bytes and a false count
    // soon runs into the end of the data.
    case PsdKey("obj "): {
        const quint32 count = in.u32();
        for (quint32 i = 0; i < count; ++i) {
            const quint32 form = in.u32();
            switch (form) {
            case PsdKey("prop"): in.ReadUnicodeString(); in.ReadDescriptorId(); in.ReadDescriptorId(); break;
            case PsdKey("Clss"): in.ReadUnicodeString(); in.ReadDescriptorId(); break;
            case PsdKey("Enmr"):
                in.ReadUnicodeString();
                for (int k = 0; k < 3; ++k)
                    in.ReadDescriptorId();
                break;
            case PsdKey("rele"): in.ReadUnicodeString(); in.ReadDescriptorId(); in.u32(); break;
            case PsdKey("Idnt"): case PsdKey("indx"): in.u32(); break;
            case PsdKey("name"): in.ReadUnicodeString(); in.ReadDescriptorId(); in.ReadUnicodeString(); break;
            // The size of an unknown form cannot be told, so nothing after it can be located.
            default: in.lose(); return;
            }
        }
        break;
    }
    default:
        in.lose();
    }
}

// Reads the name, class id, item count and items, and adds them to the parent as a container named
// by the class id. An object item therefore has two levels: one named by its key and, inside it,
// one named by its class.
void ReadDescriptor(Cursor& in, const ContainerNode::ptr_t& parent, int depth)
{
    if (depth > MaxDepth)
        ThrowFileFormatError("Damaged file!");
    in.ReadUnicodeString();
    ContainerNode::ptr_t object = ContainerNode::Create(in.ReadDescriptorId());
    const quint32 count = in.u32();
    // Each item has at least a four-byte key length and a four-byte type. A count of 1000 with
    // 5000 bytes left is thus refused at once.
    in.need(qint64(count) * 8);
    if (count > MaxItems)
        ThrowFileFormatError("Damaged file!");
    for (quint32 i = 0; i < count && !in.lost(); ++i) {
        const QByteArray key = in.ReadDescriptorId();
        ReadDescriptorItem(in, key, object, depth);
    }
    // Reached after a lost cursor too, which is how the items read before that point stay in the
    // tree.
    parent->SetChild(object);
}

}  // namespace

// The result is a position in `bytes`, counted from its start and not from `offset`, where the
// data after the descriptor begins.
qint64 PsdDescriptorReader::Read(const QByteArray& bytes, qint64 offset, const ContainerNode::ptr_t& parent)
{
    Cursor in(bytes, offset);
    ReadDescriptor(in, parent, 0);
    return in.lost() ? -1 : in.pos();
}

// Skips the version fields and reads the descriptor behind them. A block no longer than those
// fields gives an empty tree, and one that is lost midway gives a partial tree, as the result of
// Read is not looked at. Damage still throws.
ContainerNode::ptr_t PsdDescriptorReader::ReadBlock(const QByteArray& block, int versionBytes, const QByteArray& name)
{
    ContainerNode::ptr_t tree = ContainerNode::Create(name);
    if (block.size() > versionBytes)
        Read(block, versionBytes, tree);
    return tree;
}

// Gives the number of bytes ahead of the descriptor in a block with this key, or -1 for other
// keys. Callers must test for -1: as an offset it would make the first read throw.
int PsdDescriptorReader::VersionBytes(quint32 key)
{
    switch (key) {
    case PsdKey("SoCo"): case PsdKey("GdFl"): case PsdKey("PtFl"): case PsdKey("vstk"):
    case PsdKey("CgEd"): case PsdKey("blwh"): case PsdKey("vibA"): case PsdKey("pths"):
    case PsdKey("artb"): case PsdKey("artd"): case PsdKey("abdd"): case PsdKey("PxSc"):
        return 4;
    // Effects: an object-effects version before the descriptor version; "vscg": a content key.
    case PsdKey("lfx2"): case PsdKey("lmfx"): case PsdKey("lfxs"): case PsdKey("vogk"):
    case PsdKey("vscg"):
        return 8;
    // Type tool: version, transform, text version and descriptor version before the text.
    case PsdKey("TySh"):
        // 2 bytes of version, 48 for the six doubles of the transform, 2 of text version and 4 of
        // descriptor version make 56.
        return 56;
    default:
        return -1;
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
