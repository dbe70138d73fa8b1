// The image resources that carry metadata: IPTC (1028), grid and guides (1032), EXIF (1058, 1059)
// and XMP (1060), read into the file structure's metadata tree.
#include "formats/psd/detail/PsdFileStruct.h"

#include "document/data/Guides.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/TagsFileStruct.h"

#include <QBuffer>

namespace Orvex {
namespace Document {
namespace FileFormat {

void PsdFileStruct::ReadThumbnailHeader(qint64 size)
{
    if (size < 28)
        return;
    PsdThumbnailInfo& t = thumbnailInfo;
    for (quint32* v : {&t.format, &t.width, &t.height, &t.widthBytes, &t.totalSize, &t.compressedSize})
        *v = ReadU32();
    t.bitsPerPixel = ReadU16();
    t.planes = ReadU16();
    thumbnailData = ReadByteArray(size - 28);
}

void PsdFileStruct::ReadAlphaIdentifiers(qint64 size)
{
    for (qint64 i = 0; i + 4 <= size; i += 4)
        alphaIds.insert(ReadU32());
}

void PsdFileStruct::ReadIptcResource(qint64 size)
{
    TagsFileStruct::ReadIptc(metaInfo, ReadByteArray(size));
}

// Positions in 1/32 pixel; a guide of a non-zero direction byte is horizontal. It becomes a point
// on the document's centre line with its angle.
void PsdFileStruct::ReadGridAndGuides(qint64 size)
{
    if (size <= 15)
        return;
    ReadU32();  // version
    Skip(8);    // the grid cycle
    const quint32 count = ReadU32();
    std::vector<sGuide> guides;
    for (qint64 left = size - 16; guides.size() < count && left >= 5; left -= 5) {
        const double at = qint32(ReadU32()) / 32.0;
        const bool horizontal = ReadU8() != 0;
        guides.push_back(horizontal ? sGuide{width / 2.0, at, 0.0f} : sGuide{at, height / 2.0, 90.0f});
    }
    if (!guides.empty())
        ChildContainer(metaInfo, "ORVEX")->SetDataNode(DataNode::CreateWithValue("Guidelines", GuidesText(guides)));
}

void PsdFileStruct::ReadExifResource(qint64 size)
{
    QByteArray bytes = ReadByteArray(size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct tags(&buffer, bytes.startsWith("II") ? LittleEndianMark : BigEndianMark);
    try {
        tags.ReadDirectory(metaInfo);
    } catch (const FileFormatError&) {
        // EXIF data whose header cannot be read adds nothing
    }
}

void PsdFileStruct::ReadXmpResource(qint64 size)
{
    const QByteArray packet = ReadByteArray(size);
    if (!packet.isEmpty())
        TagsFileStruct::StoreXmpPacket(metaInfo, packet);
}

// The camera and author texts of the EXIF directory, trimmed, into "STD" ("Artist" as "Author").
void PsdFileStruct::MapStandardMetadata()
{
    const ContainerNode::ptr_t ifd0 = metaInfo->FindPath("TMP/IFD0");
    const std::pair<const char*, const char*> names[] = {
        {"Make", "Make"}, {"Model", "Model"}, {"Artist", "Author"}, {"Copyright", "Copyright"}};
    for (const auto& [tag, name] : names) {
        const QVariant v = ifd0->FindDataNode(tag)->GetValueAt(0);
        QByteArray bytes = v.type() == QVariant::ByteArray ? v.toByteArray() : v.toString().toUtf8();
        if (bytes.indexOf('\0') >= 0)
            bytes.truncate(bytes.indexOf('\0'));
        const QString text = QString::fromUtf8(bytes).trimmed();
        if (!text.isEmpty())
            ChildContainer(metaInfo, "STD")->SetDataNode(DataNode::CreateWithValue(name, text));
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
