// "image" elements: the picture from a data URI (decoded from base64 as the reader reads it) or
// from a file beside the SVG file, read by the PNG or the JPEG reader, placed by its element.
#include "formats/jpeg/FileFormatJpeg.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgImageData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// A file named by a reference: a relative name is looked for, without its folders, beside the
// SVG file. Only files are read: a pipe would hold the load until a writer came.
std::unique_ptr<QIODevice> openNamedFile(const QByteArray& bytes, QIODevice* svgDevice)
{
    QString name = QString::fromUtf8(bytes.constData());
    const auto* svgFile = qobject_cast<QFile*>(svgDevice);
    if (svgFile && QDir::isRelativePath(name)) {
        name.replace('\\', '/');
        name = QFileInfo(svgFile->fileName()).absolutePath() + '/' + name.section('/', -1);
    }
    if (!QFileInfo(name).isFile())
        return nullptr;
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

bool decodePicture(QIODevice* device, DataStorage::PixelPlane& plane)
{
    MetaData::ptr_t metadata(new MetaData());
    ProfilePtr profile;
    FileFormatPNG png;
    device->seek(0);
    if (png.LoadPlane(device, plane, profile, metadata, nullptr, nullptr)) {
        plane.setProfile(profile);
        return true;
    }
    FileFormatJpeg jpeg;
    device->seek(0);
    if (jpeg.LoadPlane(device, plane, profile, metadata, nullptr, nullptr)) {
        plane.setProfile(profile);
        return true;
    }
    return false;
}

}  // namespace

bool SvgFileStruct::LoadImagePlane(DataStorage::PixelPlane& plane, const SvgNodeData& node)
{
    // SVG 2 writes "href"; it is read when "xlink:href" is absent.
    QVariant v = node.LookupAttribute("xlink:href");
    if (!v.isValid())
        v = node.LookupAttribute("href");
    if (!v.isValid())
        return false;
    QByteArray memory;
    std::unique_ptr<QIODevice> device;
    if (SVG::IsFileDataRef(v)) {
        const SVG::FileDataRef ref = v.value<SVG::FileDataRef>();
        SetPos(ref.offset);
        QByteArray head;
        qint64 c = 0;
        while (c < ref.length) {
            const char byte = static_cast<char>(ReadU8());
            ++c;
            if (byte == ',')
                break;
            head.append(byte);
        }
        if (c < ref.length || (c == ref.length && head.size() < c)) {
            device = std::make_unique<ImageData>(std::make_unique<ImageLoaderFile>(Device(), ref.offset + c, ref.length - c));
            device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        } else {
            device = openNamedFile(head, Device());
        }
    } else {
        memory = v.toByteArray();
        const int comma = memory.indexOf(',');
        if (comma >= 0) {
            device = std::make_unique<ImageData>(
                std::make_unique<ImageLoaderMemory>(memory.constData() + comma + 1, memory.size() - comma - 1));
            device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        } else {
            device = openNamedFile(memory, Device());
        }
    }
    if (!device)
        return false;
    DataStorage::PixelPlane decoded;
    if (!decodePicture(device.get(), decoded))
        return false;
    plane.swap(decoded);
    return true;
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertImage(const std::shared_ptr<SvgNodeData>& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Image;
    record->visible = !StyledAsHidden(*node) && !VisibilityHidden(*node);
    record->name = NameText(node->id);
    // A picture's own opacity counts as a shape's does (renderers apply it).
    record->opacity = SvgNodeData::OpacityValue(node->GetOwnProperty("opacity"));
    if (!LoadImagePlane(record->plane, *node) || record->plane.width() <= 0 || record->plane.height() <= 0)
        return nullptr;
    const double pw = record->plane.width(), ph = record->plane.height();
    const double x = geometry(*node, "x", width), y = geometry(*node, "y", height);
    const double w = node->attributes.count("width") ? geometry(*node, "width", width) : pw;
    const double h = node->attributes.count("height") ? geometry(*node, "height", height) : ph;
    const bool keepAspect = !(node->attributes.count("preserveAspectRatio") &&
                              AttributeText(node->LookupAttribute("preserveAspectRatio")) == "none");
    double sx = w / pw, sy = h / ph;
    if (keepAspect)
        sx = sy = std::min(sx, sy);
    DAffineTransform t = node->GetGlobalTransform();
    t.multiply(DAffineTransform::translation(x, y));
    t.multiply(DAffineTransform::scaling(sx, sy));
    record->transform = t;
    return record;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
