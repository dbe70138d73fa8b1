// The save side of the SVG format: the layer tree kept as layer records, embedded images
// converted like the flattened image, then the node tree built and printed.
#include "formats/svg/FileFormatSVG.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "formats/svg/FileSaveOptionsSVG.h"
#include "formats/svg/SvgDocumentWriter.h"
#include "formats/svg/SvgLayerVisitor.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QFileDevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

unsigned FileFormatSVG::GetNearestChannels(unsigned channelSet) const
{
    // A set whose only bit within 0x1FFE is Gray gives 0x2002; every other set, an empty one
    // included, gives 0x201C. Bits outside that mask do not sway the choice.
    return (channelSet & 0x1FFEu) == (1u << DataStorage::ChannelIds::Gray) ? 0x2002u : 0x201Cu;
}

SaveOptionsPtr FileFormatSVG::CreateSaveOptions(int model, int sampleType, const ISize&, int used, int lost,
                                                const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsSVG(this, model, sampleType, used, lost, settingsGroup));
}

SaveOptionsPtr FileFormatSVG::CreateSaveOptionsPage(int model, int sampleType, const ISize&, int used, int lost,
                                                    const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsSVG(this, model, sampleType, used, lost, settingsGroup));
}

void FileFormatSVG::SetSaveDocument(const SaveOptionsPtr& base, const DocumentList& list, const PixelPlane& plane)
{
    // With options of another type, or no current document, the collecting is skipped but the base
    // class call at the end still runs.
    auto* options = OptionsAs<FileSaveOptionsSVG>(base);
    const DocumentList::Entry* entry = list.Current();
    if (options && entry && entry->document) {
        DocumentData& document = *entry->document;
        for (const DocPath::ptr_t& path : document.Paths())
            options->paths.push_back(path);
        const ISize size = document.GetSize();
        SvgLayerVisitor visitor(IRect(0, 0, size.width, size.height));
        document.GetRoot().Accept(visitor);
        options->layers = visitor.Root();
        options->width = size.width;
        options->height = size.height;
        for (const auto& [layerId, path] : visitor.TextPaths()) {
            if (!path)
                continue;
            // Paths are matched by object, not by shape. With two document paths, a text path that
            // is neither of them is appended at index 2 and named "SVG::Path2"; a second layer on
            // the same object finds index 2 again and shares the name.
            size_t i = 0;
            while (i < options->paths.size() && options->paths[i].get() != path.get())
                ++i;
            if (i == options->paths.size())
                options->paths.push_back(path);
            // The number is the path's position in options->paths, so reordering or removing
            // entries after this point would make the names point at the wrong path.
            options->pathNames[layerId] = "SVG::Path" + QByteArray::number(qulonglong(i));
        }
    }
    FileFormatBase::SetSaveDocument(base, list, plane);
}

namespace {

// Converts the planes below a record, going down through nested groups. The record passed in is
// only a container here, and images of zero width are skipped.
void convertImages(SVGLayerStruct& record, unsigned targetSet, int targetType, bool keepProfile)
{
    for (const auto& child : record.children) {
        if (child->kind == SVGLayerStruct::Group)
            convertImages(*child, targetSet, targetType, keepProfile);
        else if (child->kind == SVGLayerStruct::Image && child->plane.width() > 0)
            ConvertPlaneForSave(child->plane, targetSet, targetType, keepProfile);
    }
}

}  // namespace

void FileFormatSVG::ConvertForSave(const SaveOptionsPtr& base)
{
    auto* options = OptionsAs<FileSaveOptionsSVG>(base);
    if (!options || !options->layers || !NeedsSaveConversion(*options))
        return;
    const PixelPlane& flat = options->plane;
    const unsigned alpha = 1u << DataStorage::ChannelIds::Alpha;
    // The nearest set may bring alpha along whether or not the picture has it. The bit is
    // therefore cleared and put back only when the flattened image has an alpha channel, so
    // embedded images follow the flattened one.
    unsigned targetSet = GetNearestChannels(flat.channelMask(0x3FFFEu)) & ~alpha;
    if (flat.hasChannel(DataStorage::ChannelIds::Alpha))
        targetSet |= alpha;
    const int targetType = GetNearestSampleType(flat.commonType());
    // The profile is kept only if it is both present among the used features and chosen for
    // saving.
    const bool keepProfile = (options->usedFeatures & Feature::Profile) && (options->choices & Feature::Profile);
    convertImages(*options->layers, targetSet, targetType, keepProfile);
}

bool FileFormatSVG::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsSVG>(base);
    if (!options || !options->device) {
        SetLastError(QCoreApplication::translate("FileFormat", "Write error!"));
        return false;
    }
    return Guarded("FileFormatSVG", "Save", [&] {
        SvgDocumentWriter writer(*options);
        writer.Build();
        writer.tree.WriteDocument(options->device, progress);
        // The printer writes without looking back: a full disk shows in the device's state.
        auto* file = qobject_cast<QFileDevice*>(options->device);
        // flush() pushes out bytes Qt still buffers, so a write that fails late is noticed before
        // success is reported. For a device that is not a file, such as a memory buffer, the cast
        // gives null and the check is skipped.
        if (file && (file->error() != QFileDevice::NoError || !file->flush()))
            ThrowFileFormatError("Write error!");
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
