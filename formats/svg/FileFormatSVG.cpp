/*
 * Recognises SVG input and turns it into either a layered document or one flat plane. The format
 * check reads XML tokens only as far as the first element, so damage further in is left for the
 * full parse to meet. Loading runs that check first, then parses, sets up a document and builds
 * its layers. The flat route goes through the layered one and composites the result in a temporary
 * workspace, so both give the same profile and metadata objects.
 */
#include "formats/svg/FileFormatSVG.h"

#include "algorithms/resampling/QtImageFit.h"
#include "document/data/DocumentData.h"
#include "document/workspace/WorkSpace.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/LargestDocument.h"
#include "formats/svg/SvgFileStruct.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Whether the XML before the first element is a prolog (declaration, comments, processing
// instructions, doctype, blanks) and that element is "svg", with or without a prefix.
bool RootIsSvg(QIODevice* device)
{
    QXmlStreamReader xml(device);
    // Prefixes of the root's attributes need not be declared for the probe.
    xml.setNamespaceProcessing(false);
    // Ends on empty or malformed input too: the reader then returns an invalid token, which falls
    // to the default case and gives false.
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace())
                return false;
            break;
        case QXmlStreamReader::StartElement: {
            // Without namespace processing the name is the whole qualified name.
            const QStringRef name = xml.qualifiedName().isEmpty() ? xml.name() : xml.qualifiedName();
            // The colon is part of the suffix, so "svg:svg" passes while "mysvg" does not; the
            // comparison is case-sensitive, so "SVG" fails as well.
            return name == QLatin1String("svg") || name.endsWith(QLatin1String(":svg"));
        }
        default:
            return false;
        }
    }
}

}  // namespace

// Only an XML document whose root element is svg: other formats' files, damaged ones included,
// must keep their own messages.
bool FileFormatSVG::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    if (!RootIsSvg(device)) {
        SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
        return false;
    }
    return true;
}

bool FileFormatSVG::LoadData(QIODevice* device, DocumentList& list, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatSVG", "LoadData", [&] {
        SvgFileStruct svg(device);
        svg.Read();
        // Comes before the document gets its size and its layers, so dimensions that fail the
        // check never reach those steps.
        LargestDocument::Check(svg.width, svg.height);

        ProfilePtr profile;
        const bool missing = MatchBuiltinProfile(profile, svg.colorModel);
        MetaData::ptr_t metadata(new MetaData());
        SetStdImageInfo(metadata, svg.resolutionX, svg.resolutionY, 2, unsigned(svg.width), unsigned(svg.height));
        SetFileHint(metadata, "FileFormat", QStringLiteral("SVG"));
        if (missing)
            SetFileHint(metadata, "MissingProfile", true);

        DocumentData::ptr_t document(new DocumentData());
        document->SetChannelSet(0x201Cu);
        document->SetSampleType(svg.sampleType);
        document->SetSize(svg.width, svg.height);
        document->SetColorInfo(profile);
        document->SetMetaData(metadata);

        ActiveLayers selection;
        // The document already has its channel set, sample type, size and profile here; the
        // selection passed in is applied only after the layers exist.
        svg.BuildLayers(*document, selection, progress);
        DocumentData::SetActiveLayers(document, selection);
        // Appended as the last step, so an exception earlier in the load leaves the caller's list
        // as it was.
        list.entries.push_back({document, QString()});
    });
}

bool FileFormatSVG::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                              QImage* preview, ProgressData* progress)
{
    DocumentList loaded;
    if (!LoadData(device, loaded, progress))
        return false;
    return Guarded("FileFormatSVG", "LoadPlane", [&] {
        const DocumentData::ptr_t document = loaded.entries.front().document;
        WorkSpace::ptr_t workspace(new WorkSpace(2, 0));
        workspace->EnableThumbnails(false);
        workspace->SetDocument(loaded, QString(), true);
        Document::Detail::ISceneGraph* graph = workspace->GetSceneGraph();
        if (!graph)
            ThrowFileFormatError("Read error!");
        PixelPlane composite(graph->CompositePlane(2));
        composite.setProfile(document->GetColorInfo());
        profile = document->GetColorInfo();
        metadata = document->GetMetaData();
        if (preview)
            toQImage(*preview, composite, 256);
        // The preview must be made before this swap, since afterwards the local plane holds the
        // caller's former contents. Swapping last also keeps the caller's plane unchanged if an
        // earlier step throws.
        plane.swap(composite);
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
