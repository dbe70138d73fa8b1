/*
 * Loads Photoshop files as a flat plane, a layer tree, a thumbnail or metadata alone. Each loader
 * calls CheckFormat first, then makes its own PsdFileStruct inside Guarded, so no parsing state
 * passes from one call to the next. Sections are read in file order, and each loader stops once it
 * has what it needs. LoadData hands files that give no layer tree to the base class.
 */
#include "formats/psd/FileFormatPSD.h"

#include "cmm/engine/Profile.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/PreviewDecoding.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <QCoreApplication>
#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// An absent profile and one that cannot be parsed both give a null pointer, so a damaged profile
// does not fail the load.
ProfilePtr profileOf(const PsdFileStruct& psd)
{
    if (psd.iccProfile.isEmpty())
        return ProfilePtr();
    ProfilePtr p(new CMM::cProfile);
    return p->fromMemoryBlock(psd.iccProfile.constData(), psd.iccProfile.size()) ? p : ProfilePtr();
}

}  // namespace

// Both variants are taken by either object: the version in the header decides the layout.
bool FileFormatPSD::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    // A failed seek ends in the same error as a wrong header. peek leaves the device at 0, and a
    // file shorter than 12 bytes gives a shorter array that matches neither header.
    if (device->seek(0)) {
        const QByteArray head = device->peek(12);
        // The length 12 is passed explicitly below because the array holds zero bytes; taken as a
        // C string it would end after "8BPS".
        static const char psd[] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
        static const char psb[] = {'8', 'B', 'P', 'S', 0, 2, 0, 0, 0, 0, 0, 0};
        if (head == QByteArray(psd, 12) || head == QByteArray(psb, 12))
            return true;
    }
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

bool FileFormatPSD::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        PsdFileStruct psd(device, 1);
        psd.ReadHeader();
        // With a null info the header has still been parsed, so the result tells whether it is
        // readable.
        if (!info)
            return;
        info->width = int(psd.width);
        info->height = int(psd.height);
        info->bitsPerSample = psd.depth;
        info->channelCount = psd.channels;
        info->colorModel = psd.colorKind;
    });
}

QList<QSize> FileFormatPSD::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    // Guarded's result is not used: sizes are added only after the header and the resource scan,
    // so a failure in either returns an empty list.
    Guarded(nullptr, nullptr, [&] {
        PsdFileStruct psd(device, 1);
        psd.ReadHeader();
        psd.ReadColorModeData();
        psd.ScanThumbnailResources(psd.resourcesOffset);
        sizes << QSize(int(psd.width), int(psd.height));
        // The stored thumbnail counts only at the sizes real writers give it.
        const quint32 w = psd.thumbnailInfo.width, h = psd.thumbnailInfo.height;
        if (w >= 1 && w <= 160 && h >= 1 && h <= 160)
            sizes << QSize(int(w), int(h));
    });
    return sizes;
}

bool FileFormatPSD::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                              QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatPSD", "LoadPlane", [&] {
        PsdFileStruct psd(device, 1);
        psd.SetProgress(progress);
        psd.ReadUpToImageData();
        // Thrown before the caller's plane, profile and metadata are assigned, so an unsupported
        // color space leaves them as they were.
        if (psd.colorKind == 0)
            ThrowFileFormatError("Unsupported color space!");
        profile = profileOf(psd);
        if (metadata) {
            MergeMetaInfo(metadata, psd.metaInfo);
            SetFileHint(metadata, "FileFormat", QStringLiteral("PSD"));
        }
        if (MatchBuiltinProfile(profile, psd.colorKind))
            SetFileHint(metadata, "MissingProfile", true);
        SetStdImageInfo(metadata, psd.StdResolution(psd.xResolution), psd.StdResolution(psd.yResolution),
                        psd.resolutionUnit, psd.width, psd.height);
        // A stored thumbnail that is large enough spares the reduced pass over the merged image.
        PixelPlane thumbnail;
        if (preview && psd.ReadThumbnailResource(thumbnail, 256, nullptr)) {
            DrawThumbnail(preview, thumbnail, ProfilePtr(), 256);
            // Only the local pointer is cleared: the caller's image keeps the drawn thumbnail, and
            // DecodeWithPreview gets no preview to fill.
            preview = nullptr;
        }
        DecodeWithPreview(
            plane, profile, preview,
            [&](PixelPlane& p, PixelPlane& small) {
                // A factor of 1 means the image needs no reduction for a 512 preview, so the full
                // plane also serves as the small one. The comma operator keeps both steps in the
                // else branch.
                if (psd.ReductionFactorFor(512) > 1)
                    psd.ReadMergedImageWithPreview(p, small, 512);
                else
                    psd.ReadMergedImage(p, nullptr, 1), small = p;
            },
            [&](PixelPlane& p) { psd.ReadMergedImage(p, nullptr, 1); });
        plane.setProfile(profile);
    });
}

bool FileFormatPSD::LoadData(QIODevice* device, DocumentList& list, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    // Declared outside the guarded block because its state is a result: still null after a
    // successful run, it sends the file to the base class.
    DocumentData::ptr_t document;
    const bool ok = Guarded("FileFormatPSD", "LoadData", [&] {
        PsdFileStruct psd(device, 1);
        psd.SetProgress(progress);
        psd.ReadUpToImageData();
        if (psd.colorKind == 0)
            ThrowFileFormatError("Unsupported color space!");
        // Duotone layers hold ink amounts the merged image's reading already interprets.
        if (psd.colorMode == 2)
            return;
        // Has to be set before ReadLayerAndMaskInfo, which reads the layers on the next line.
        psd.loadTextLayers = (GetOptionFlags() & 0x2) != 0;
        psd.ReadLayerAndMaskInfo();
        if (psd.layers.empty())
            return;
        ProfilePtr profile = profileOf(psd);
        MetaData::ptr_t metadata(new MetaData());
        MergeMetaInfo(metadata, psd.metaInfo);
        if (MatchBuiltinProfile(profile, psd.colorKind))
            SetFileHint(metadata, "MissingProfile", true);
        SetStdImageInfo(metadata, psd.StdResolution(psd.xResolution), psd.StdResolution(psd.yResolution),
                        psd.resolutionUnit, psd.width, psd.height);
        SetFileHint(metadata, "FileFormat", QStringLiteral("PSD"));
        document = DocumentData::ptr_t(new DocumentData());
        // The mask clears the lowest and the highest bit of the set and keeps the rest: 0x8000000F
        // would become 0x0000000E.
        document->SetChannelSet(PsdFileStruct::ChannelSetOf(psd.colorKind) & 0x7FFFFFFEu);
        document->SetSampleType(psd.channelType);
        document->SetSize(int(psd.width), int(psd.height));
        document->SetColorInfo(profile);
        document->SetMetaData(metadata);
        std::vector<uint32_t> selected;
        auto it = psd.layers.begin();
        // The document already has its channels, sample type, size and profile when the tree is
        // built into it. The ids gathered in selected are applied further down.
        psd.BuildLayerTree(*document, it, selected, 0);
        psd.AddDocumentPaths(*document);
        // The stored thumbnail is the document's preview until its layers are drawn; it shows the
        // merged image without what a transparent one leaves out, so it serves opaque ones only.
        PixelPlane thumbnail;
        QImage preview;
        if (!psd.mergedAlpha && psd.ReadThumbnailResource(thumbnail, 160, nullptr) &&
            DrawThumbnail(&preview, thumbnail, ProfilePtr(), 160))
            document->GetRoot().SetThumbnail(preview, false, QString());
        if (!selected.empty()) {
            // Edits a copy and stores it back whole. SelectLayer(0) comes first so that the ids
            // assigned after it are the ones that stay; with no selected ids the document's own
            // selection is left alone.
            ActiveLayers active = document->GetActiveLayers();
            active.SelectLayer(0);
            active.layerIds = selected;
            document->ActiveLayersForEdit() = active;
        }
    });
    // Tested before document, which may already be set when a later step throws; a partly built
    // document is dropped and list stays unchanged.
    if (!ok)
        return false;
    // Reached by duotone files and by files without layer records.
    if (!document)
        return FileFormatBase::LoadData(device, list, progress);
    list.entries.push_back({document, QString()});
    return true;
}

// Tries the stored thumbnail first and decodes the merged image only when that gives nothing for
// maxSide. Success needs both a run without failure and an image actually drawn.
bool FileFormatPSD::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        PsdFileStruct psd(device, 1);
        psd.ReadHeader();
        psd.ReadColorModeData();
        psd.ScanThumbnailResources(psd.resourcesOffset);
        PixelPlane plane;
        if (psd.ReadThumbnailResource(plane, maxSide, progress)) {
            drawn = DrawThumbnail(image, plane, ProfilePtr(), maxSide);
            return;
        }
        // The layer section lies between the resources and the merged image, so it must be passed
        // before the pixels can be read.
        psd.SkipLayerAndMaskInfo();
        psd.SetProgress(progress);
        psd.ReadMergedImageReduced(plane, psd.ReductionFactorFor(maxSide));
        // Pixels of the merged image are drawn with the file's own profile, unlike the stored
        // thumbnail above, which is drawn with none.
        drawn = DrawThumbnail(image, plane, profileOf(psd), maxSide);
    });
    return ok && drawn;
}

bool FileFormatPSD::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    // A null metadata is refused before the device is touched.
    if (!metadata || !CheckFormat(device))
        return false;
    return Guarded("FileFormatPSD", "LoadMetaInfo", [&] {
        PsdFileStruct psd(device, 1);
        psd.ReadHeader();
        psd.ReadColorModeData();
        // Reading ends with the resources, so layers and pixels cost nothing here. It must come
        // before the merge, which takes what the resources put into metaInfo.
        psd.ReadImageResources();
        MergeMetaInfo(metadata, psd.metaInfo);
        SetFileHint(metadata, "FileFormat", QStringLiteral("PSD"));
        SetStdImageInfo(metadata, psd.StdResolution(psd.xResolution), psd.StdResolution(psd.yResolution),
                        psd.resolutionUnit, psd.width, psd.height);
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
