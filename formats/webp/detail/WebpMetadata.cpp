#include "formats/webp/detail/WebpMetadata.h"

#include "formats/framework/TagsFileStruct.h"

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

void ImportXmpChunk(const ContainerNode::ptr_t& root, const QByteArray& payload)
{
    static const struct
    {
        const char* std;
        const char* names[3];
    } XmpToStdTable[] = {{"Title", {"exif:ImageDescription", "dc:title"}},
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
    for (int r = 0; r < int(sizeof XmpToStdTable / sizeof XmpToStdTable[0]); ++r) {
        if (!std->FindDataNode(XmpToStdTable[r].std)->name().isEmpty())
            continue;
        for (const char* n : XmpToStdTable[r].names)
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
        setValue(std, XmpToStdTable[r].std, value);
        if (name.startsWith(QLatin1String("exif:")))
            for (const char* n : XmpToStdTable[r].names)
                if (n)
                    wanted.erase(QString::fromLatin1(n));
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
