#include "formats/webp/detail/WebpMetadata.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/SoftwareText.h"
#include "formats/framework/TagsFileStruct.h"

#include <QBuffer>
#include <QDateTime>
#include <QXmlStreamReader>

#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

void setValue(const ContainerNode::ptr_t& c, const char* name, const QVariant& value)
{
    c->SetDataNode(DataNode::CreateWithValue(name, value));
}

// The first value of a node as text, without the NULs and blanks EXIF pads with.
QString textOf(const DataNode::ptr_t& node)
{
    QVariant v = node->GetValueAt(0);
    QString text = v.type() == QVariant::ByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text.trimmed();
}

void mirror(const ContainerNode::ptr_t& std, const char* name, const DataNode::ptr_t& node, bool asDate = false)
{
    if (node->name().isEmpty() || !std->FindDataNode(name)->name().isEmpty())
        return;
    if (asDate) {
        const QVariant v = node->GetValueAt(0);
        const QDateTime when = v.type() == QVariant::DateTime
                                   ? v.toDateTime()
                                   : QDateTime::fromString(textOf(node), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (when.isValid())
            setValue(std, name, when);
        return;
    }
    const QVariant v = node->GetValueAt(0);
    if (v.type() == QVariant::String || v.type() == QVariant::ByteArray) {
        const QString text = textOf(node);
        if (!text.isEmpty())
            setValue(std, name, text);
    } else if (v.isValid()) {
        setValue(std, name, v);
    }
}

// The text of the property element the reader stands on, or the first item of an rdf:Bag, Seq or
// Alt inside it; white space alone is no value.
QString propertyText(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::Characters && !xml.isWhitespace())
            return xml.text().toString();
        if (t == QXmlStreamReader::StartElement) {
            const QStringRef n = xml.name();
            if (n == QLatin1String("Bag") || n == QLatin1String("Seq") || n == QLatin1String("Alt"))
                continue;
            return n == QLatin1String("li") ? xml.readElementText(QXmlStreamReader::IncludeChildElements) : QString();
        }
        if (t == QXmlStreamReader::EndElement)
            return QString();
    }
    return QString();
}

}  // namespace

void ReadExifChunk(const ContainerNode::ptr_t& root, const QByteArray& payload)
{
    QByteArray block = payload.startsWith(QByteArray("Exif\0\0", 6)) ? payload.mid(6) : payload;
    if (!block.startsWith("II") && !block.startsWith("MM"))
        return;
    QBuffer buffer(&block);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct tags(&buffer, block.startsWith("II") ? BaseReadWrite::LittleEndianMark : BaseReadWrite::BigEndianMark);
    try {
        tags.ReadDirectory(root);
    } catch (const FileFormatError&) {
        // a block whose header cannot be read adds what it had
    }
    const ContainerNode::ptr_t ifd0 = root->FindPath("TMP/IFD0");
    const ContainerNode::ptr_t exif = root->FindChild("EXIF");
    if (ifd0->name().isEmpty() && exif->name().isEmpty())
        return;
    const ContainerNode::ptr_t std = ChildContainer(root, "STD");
    mirror(std, "Make", ifd0->FindDataNode("Make"));
    mirror(std, "Model", ifd0->FindDataNode("Model"));
    mirror(std, "Author", ifd0->FindDataNode("Artist"));
    mirror(std, "Copyright", ifd0->FindDataNode("Copyright"));
    mirror(std, "ImageDescription", ifd0->FindDataNode("ImageDescription"));
    mirror(std, "Software", ifd0->FindDataNode("Software"));
    mirror(std, "CreationDate", exif->FindDataNode("DateTimeOriginal"), true);
    const DataNode::ptr_t xr = ifd0->FindDataNode("XResolution"), yr = ifd0->FindDataNode("YResolution");
    const DataNode::ptr_t unit = ifd0->FindDataNode("ResolutionUnit");
    if (!xr->name().isEmpty() && !yr->name().isEmpty() && !unit->name().isEmpty()) {
        const double x = xr->GetValueAt(0).toDouble(), y = yr->GetValueAt(0).toDouble();
        const int u = unit->GetValueAt(0).toInt();
        if ((u == 2 || u == 3) && x > 0 && y > 0 && std->FindDataNode("XResolution")->name().isEmpty()) {
            setValue(std, "XResolution", x);
            setValue(std, "YResolution", y);
            setValue(std, "ResolutionUnit", u);
        }
    }
}

void ImportXmpChunk(const ContainerNode::ptr_t& root, const QByteArray& payload)
{
    static const struct
    {
        const char* std;
        const char* names[3];
    } rows[] = {{"Title", {"exif:ImageDescription", "dc:title"}},
                {"Make", {"exif:Make", "tiff:Make"}},
                {"Model", {"exif:Model", "tiff:Model"}},
                {"XResolution", {"exif:XResolution", "tiff:XResolution"}},
                {"YResolution", {"exif:YResolution", "tiff:YResolution"}},
                {"ResolutionUnit", {"exif:ResolutionUnit", "tiff:ResolutionUnit"}},
                {"Software", {"exif:Software", "xmp:CreatorTool"}},
                {"Author", {"exif:Artist", "dc:creator"}},
                {"Copyright", {"exif:Copyright", "dc:rights"}},
                {"CreationDate", {"exif:DateTimeOriginal", "xmp:CreateDate", "photoshop:DateCreated"}},
                {"Comment", {"exif:UserComment", "dc:description"}}};
    QString text = QString::fromUtf8(payload);
    const int open = text.indexOf(QLatin1String("<x:xmpmeta"));
    const QLatin1String closing("</x:xmpmeta>");
    const int close = text.indexOf(closing);
    // The closing tag stays: the stored packet is written back as a whole element.
    if (close >= 0)
        text.truncate(close + closing.size());
    if (open > 0)
        text.remove(0, open);
    const ContainerNode::ptr_t xmp = ContainerNode::Create("XMP");
    setValue(xmp, "XMLPacket", text);
    root->SetChild(xmp);
    if (text.isEmpty())
        return;
    const ContainerNode::ptr_t std = ChildContainer(root, "STD");
    std::map<QString, int> wanted;
    for (int r = 0; r < int(sizeof rows / sizeof rows[0]); ++r) {
        if (!std->FindDataNode(rows[r].std)->name().isEmpty())
            continue;
        for (const char* n : rows[r].names)
            if (n)
                wanted[QString::fromLatin1(n)] = r;
    }
    QXmlStreamReader xml(text);
    while (!wanted.empty() && !xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        const QString name = xml.prefix().isEmpty() ? xml.name().toString()
                                                    : xml.prefix().toString() + QLatin1Char(':') + xml.name().toString();
        const auto it = wanted.find(name);
        if (it == wanted.end())
            continue;
        QString value = propertyText(xml).trimmed();
        if (value.isEmpty())
            continue;
        const int r = it->second;
        if (name.contains(QLatin1String("Resolution")) && value.contains(QLatin1Char('/'))) {
            const QStringList parts = value.split(QLatin1Char('/'));
            if (parts.size() == 2 && parts[1].toFloat() != 0)
                value = QString::number(qint64(parts[0].toFloat() / parts[1].toFloat()));
        }
        setValue(std, rows[r].std, value);
        if (name.startsWith(QLatin1String("exif:")))
            for (const char* n : rows[r].names)
                if (n)
                    wanted.erase(QString::fromLatin1(n));
    }
}

QByteArray BuildExifChunk(const MetaData::ptr_t& metadata, const DataStorage::PixelPlane& plane)
{
    const Resolution r = ResolutionForSave(metadata);
    const MetaDataSection::ptr_t& std = metadata ? metadata->GetSection("/STD") : MetaDataSection::NullHolder();
    const ContainerNode::ptr_t ifd0 = ContainerNode::Create("IFD0");
    setValue(ifd0, "Orientation", 1);
    setValue(ifd0, "XResolution", r.x);
    setValue(ifd0, "YResolution", r.y);
    setValue(ifd0, "ResolutionUnit", quint32(r.unit));
    setValue(ifd0, "Software", QByteArray(SoftwareText()));
    setValue(ifd0, "DateTime", QDateTime::currentDateTime());
    const struct
    {
        const char* std;
        const char* tag;
    } texts[] = {{"Make", "Make"}, {"Model", "Model"}, {"Author", "Artist"}, {"Copyright", "Copyright"},
                 {"ImageDescription", "ImageDescription"}};
    for (const auto& t : texts) {
        const QString v = std ? std->GetValue(t.std).toString() : QString();
        if (!v.isEmpty())
            setValue(ifd0, t.tag, v.toUtf8());
    }
    const ContainerNode::ptr_t exif = ContainerNode::Create("EXIF");
    if (metadata)
        MetaInfoFromDocument(exif, metadata->GetSection("/EXIF").get());
    setValue(exif, "ExifVersion", QByteArray("0230"));
    setValue(exif, "PixelXDimension", plane.width());
    setValue(exif, "PixelYDimension", plane.height());
    const QDateTime created = std ? std->GetValue("CreationDate").toDateTime() : QDateTime();
    if (created.isValid())
        setValue(exif, "DateTimeOriginal", created);
    ifd0->SetChild(exif);
    if (metadata && metadata->GetSection("/GPS")) {
        const ContainerNode::ptr_t gps = ContainerNode::Create("GPS");
        MetaInfoFromDocument(gps, metadata->GetSection("/GPS").get());
        ifd0->SetChild(gps);
    }
    return TagsFileStruct::WriteExifStream(ifd0, BaseReadWrite::LittleEndianMark);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
