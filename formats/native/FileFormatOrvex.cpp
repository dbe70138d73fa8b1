/*
 * Reads and writes a layered container: an 8-byte magic, a 16-bit index of the current document,
 * payload blocks and a directory that finds them by tag. The loading calls first test the magic
 * with CheckFormat, then build an OpenFile inside Guarded and open the blocks they need, with
 * pixel data coming through a TileStore. A file can hold several documents beside one flattened
 * image, a preview and file-level metadata, so the quick calls need not read the layers. For
 * saving, SetSaveImage or SetSaveDocument first fills the options with document structures, and
 * Save then writes them to the options' device.
 */
#include "formats/native/FileFormatOrvex.h"

#include "algorithms/resampling/QtImageFit.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/DocPath.h"
#include "document/layers/Selection.h"
#include "formats/framework/FileFormatError.h"
#include "formats/jpeg/FileFormatJpeg.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "formats/native/detail/OrvexDocument.h"
#include "formats/native/OrvexFileStruct.h"
#include "formats/native/OrvexPayloads.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Older files keep horizontal and vertical guides as lists of positions; they become guides
// through the document's centre line.
void convertOldGuides(MetaData::ptr_t& meta, const ISize& size)
{
    // With neither old list present the function leaves the metadata untouched.
    const MetaDataSection::ptr_t& own = meta->GetSection("/ORVEX");
    if (!own || (!own->HasValue("GuidelinesHorz") && !own->HasValue("GuidelinesVert")))
        return;
    MetaDataSection::ptr_t& edit = MetaData::ptr_t::Detach(meta)->GetSectionForEdit("/ORVEX");
    QString result;
    for (const char* key : {"GuidelinesHorz", "GuidelinesVert"}) {
        const QVariant value = edit->GetValue(key);
        // A value that cannot be read as text is left in place, since the removal at the end of
        // the loop is skipped too.
        if (!value.isValid() || !value.canConvert<QString>())
            continue;
        // Character 10 is the first one after "Guidelines", H or V.
        const bool horizontal = key[10] == 'H';
        for (const QString& part : value.toString().split(';', Qt::SkipEmptyParts)) {
            bool ok = false;
            const double v = part.toDouble(&ok);
            if (!ok)
                continue;
            const double x = horizontal ? size.width / 2.0 : v;
            const double y = horizontal ? v : size.height / 2.0;
            // Each guide is stored as x:y:angle. In an 800 x 600 document the horizontal list
            // "100;200" becomes "400:100:0;400:200:0;" and a vertical 50 becomes "50:300:90;".
            result += QStringLiteral("%1;").arg(QStringLiteral("%1:%2:%3").arg(x).arg(y).arg(horizontal ? 0 : 90));
        }
        // Removing the old list keeps the guides from being converted again after the next save
        // and load.
        edit->RemoveValue(key);
    }
    if (!result.isEmpty())
        edit->SetValue("Guidelines", result);
}


// The file opened for reading: the stream, the root view, its directory and payload base, and
// the active document index.
struct OpenFile
{
    // Throws on a wrong header, so it is constructed inside a Guarded call.
    explicit OpenFile(QIODevice* device) : file(device)
    {
        if (!file.CheckHeader())
            ThrowFileFormatError("Bad File Format");
        // The view starts behind the 8 magic bytes, so positions in it are 8 less than in the
        // file.
        root = std::make_unique<BlockFileStruct>(file, 8, file.GetSize() - 8);
        directory = ReadBlockDirectory(*root);
        // Reading the directory moves the position, hence the return to the start for the index.
        // The payload base is what follows those two bytes: position 2 of the view, byte 10 of the
        // file.
        root->SetPos(0);
        active = root->ReadU16();
        base = root->GetPos();
    }

    std::unique_ptr<BlockFileStruct> Open(const BlockDirectoryEntry& e) { return root->Open(e, base); }

    // The pointers lead into the directory of this OpenFile and must not outlive it. Directory
    // order is kept, because the stored document index counts in that order.
    std::vector<const BlockDirectoryEntry*> All(quint32 tag) const
    {
        std::vector<const BlockDirectoryEntry*> list;
        for (const BlockDirectoryEntry& e : directory)
            if (e.tag == tag)
                list.push_back(&e);
        return list;
    }

    // The current document (the stored index, else the first) and its tag; null without one.
    const BlockDirectoryEntry* CurrentDocument(quint32& tag) const
    {
        // The two document tags are alternatives: if the first is present, entries with the second
        // are not considered here.
        tag = OrvexTag::DocumentV1;
        std::vector<const BlockDirectoryEntry*> docs = All(tag);
        if (docs.empty()) {
            tag = OrvexTag::Document;
            docs = All(tag);
        }
        if (docs.empty())
            return nullptr;
        // An index out of range falls back to the first document: 5 with two documents gives the
        // first. LoadData and GetImageInfo treat such an index differently.
        return active < docs.size() ? docs[active] : docs.front();
    }

    // Declared before root, which is built over it, so that it is destroyed after root.
    OrvexFileStruct file;
    std::unique_ptr<BlockFileStruct> root;
    BlockDirectory directory;
    quint16 active = 0;
    qint64 base = 0;
};

// The bytes of the first-form thumbnail block, a complete JPEG stream.
QByteArray jpegThumbnail(OpenFile& f, const BlockDirectoryEntry& e)
{
    std::unique_ptr<BlockFileStruct> sub = f.Open(e);
    sub->SetPos(0);
    return sub->ReadByteArray(sub->GetSize());
}

// The preview plane, else the first-form JPEG thumbnail (at most 160 pixels then); false when
// the file has neither.
bool renderPreview(OpenFile& f, TileStore& tiles, QImage& image, int maxSide)
{
    // A preview block that cannot be turned into an image is an error; the JPEG thumbnail is tried
    // just when the block is absent.
    if (const BlockDirectoryEntry* e = FindEntry(f.directory, OrvexTag::Preview)) {
        PixelPlane plane;
        std::unique_ptr<BlockFileStruct> sub = f.Open(*e);
        ReadPlaneBlock(*sub, tiles, plane, nullptr);
        if (!toQImage(image, plane, maxSide))
            ThrowFileFormatError("Damaged file!");
        return true;
    }
    if (const BlockDirectoryEntry* e = FindEntry(f.directory, OrvexTag::JpegThumbnail)) {
        QByteArray bytes = jpegThumbnail(f, *e);
        // The buffer reads from the byte array without owning it, so the array is declared first
        // and outlives it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        FileFormatJpeg jpeg;
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t none;
        if (!jpeg.LoadPlane(&buffer, plane, profile, none, nullptr, nullptr) ||
            !toQImage(image, plane, std::min(maxSide, 160)))
            ThrowFileFormatError("Damaged file!");
        return true;
    }
    // Having no stored preview is not an error: LoadData does without, while LoadPlane and
    // LoadThumbnail draw one from the flattened image.
    return false;
}

// Drops transparency. The stride must come from the image, as QImage pads rows to four bytes: five
// pixels take 15 bytes but occupy 16.
PixelPlane previewPlane(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    PixelPlane plane(0x1Cu, ChannelU8, ISize(rgb.width(), rgb.height()));
    tSetData(plane, plane.rect(), rgb.constBits(), rgb.bytesPerLine(), PixelFormat(0x1Cu, ChannelU8));
    return plane;
}

// The file stores no selection or path ids: a reader numbers them afresh in their order. The
// current selection and path are stored under the ids they are read back with, numbered here as
// the reader numbers them, so that the same ones are current after a reload.
quint32 activeSelectionAsRead(const DocumentData& d)
{
    const uint32_t active = uint32_t(d.GetActiveLayers().activeSelectionId);
    // A smart filter's mask keeps its own id; it is not among the document's selections.
    if (active >= 0x1000000u)
        return active;
    // A scratch document plays the reader: empty selections are added in stored order, each after
    // the previous one, and the id returned at the current selection's place is the one to store.
    DocumentData numbering;
    int32_t previous = 0;
    for (const Selection::ptr_t& s : d.Selections()) {
        Selection::ptr_t fresh(new Selection());
        previous = int32_t(numbering.AddSelection(fresh, previous, 0));
        // A null entry still takes a number but cannot be the current one; the loop over paths
        // passes null entries over without numbering them.
        if (active != 0 && s && s->GetId() == active)
            return quint32(previous);
    }
    // 0 stands for no current selection, also when the current id is not in the list.
    return 0;
}

quint32 activePathAsRead(const DocumentData& d)
{
    const uint32_t active = uint32_t(d.GetActiveLayers().activePathId);
    DocumentData numbering;
    uint32_t previous = 0;
    for (const DocPath::ptr_t& p : d.Paths()) {
        if (!p)
            continue;
        DocPath::ptr_t fresh(new DocPath());
        // Unlike with selections, the old id has a part in the numbering: the path with id 1 is
        // added with a different last argument.
        previous = numbering.AddPath(fresh, previous, 0, p->GetId() != 1);
        if (active != 0 && p->GetId() == active)
            return previous;
    }
    return 0;
}

// The image size into "/STD"; the 72 per inch default only when the file held no "/STD" of its
// own, so that a stored resolution is never replaced.
void stampStdInfo(MetaData::ptr_t& meta, const ISize& size)
{
    if (!meta->HasSection("/STD"))
        SetStdImageInfo(meta, 72.0, 72.0, 2, unsigned(size.width), unsigned(size.height));
    else if (MetaDataSection::ptr_t& std = MetaData::ptr_t::Detach(meta)->GetSectionForEdit("/STD")) {
        std->SetValue("Width", unsigned(size.width));
        std->SetValue("Height", unsigned(size.height));
    }
}

}  // namespace

// Tests the first eight bytes whatever the device's position was, and leaves the position changed.
// Callers seek for themselves afterwards.
bool FileFormatOrvex::CheckFormat(QIODevice* device)
{
    if (!OpenForReading(device))
        return false;
    char head[8];
    if (device->seek(0) && device->read(head, 8) == 8 && memcmp(head, OrvexMagic, 8) == 0)
        return true;
    SetLastError(QCoreApplication::translate("FileFormat", "Bad File Format"));
    return false;
}

// Appends the file's documents to the list, which may already hold others, then completes their
// metadata. The preview is read first but attached last, when the current document is known.
bool FileFormatOrvex::LoadData(QIODevice* device, DocumentList& list, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatOrvex", "LoadData", [&] {
        OpenFile f(device);
        // This list serves the test for a file without documents and the progress count; the
        // loading loop goes through the directory itself.
        quint32 tag = OrvexTag::DocumentV1;
        std::vector<const BlockDirectoryEntry*> docs = f.All(tag);
        if (docs.empty()) {
            tag = OrvexTag::Document;
            docs = f.All(tag);
        }
        if (docs.empty())
            ThrowFileFormatError("Damaged file!");
        TileStore tiles(*f.root, f.directory, f.base);
        QImage preview;
        // The result is not needed: without a stored preview the image stays null, which is tested
        // at the end. A damaged preview, however, fails the load.
        renderPreview(f, tiles, preview, 256);
        // Marks where this file's documents begin. With two entries already in the list, an active
        // index of 1 means entry 3.
        const size_t first = list.entries.size();
        ProgressRange guard;
        BeginProgressRange(guard, progress, int(docs.size()));
        for (const BlockDirectoryEntry& e : f.directory) {
            if (e.tag != OrvexTag::DocumentV1 && e.tag != OrvexTag::Document)
                continue;
            std::unique_ptr<BlockFileStruct> sub = f.Open(e);
            ReadDocument(*sub, e.tag, tiles, list, progress);
            // Cancelling takes effect between documents. Those read before it have already been
            // appended to the list.
            ThrowIfCanceled(guard);
        }
        for (const BlockDirectoryEntry* e : f.All(OrvexTag::FileMeta)) {
            MetaData::ptr_t meta(new MetaData());
            std::unique_ptr<BlockFileStruct> sub = f.Open(*e);
            ReadMetaBlock(*sub, meta);
            // With several such blocks the last one stands.
            list.metadata = meta;
        }
        const size_t read = list.entries.size() - first;
        // An index beyond the documents read gives -1, no current document. The preview then goes
        // to the last entry.
        list.current = f.active < read ? int(first + f.active) : -1;
        for (size_t i = first; i < list.entries.size(); ++i) {
            DocumentData& doc = *list.entries[i].document;
            MetaData::ptr_t meta = doc.GetMetaData();
            if (!meta)
                meta = MetaData::ptr_t(new MetaData());
            stampStdInfo(meta, doc.GetSize());
            convertOldGuides(meta, doc.GetSize());
            SetFileHint(meta, "FileFormat", QStringLiteral("Orvex"));
            // The handle may by now point to a new or detached object rather than the document's
            // own metadata, so it has to be set back.
            doc.SetMetaData(meta);
        }
        if (!preview.isNull() && read > 0) {
            const size_t i = list.current >= 0 ? size_t(list.current) : list.entries.size() - 1;
            list.entries[i].document->GetRoot().SetThumbnail(preview, false, QString());
        }
    });
}

// Loads the flattened image without reading the layers. The flattened block is required; a
// document merely supplies profile and metadata.
bool FileFormatOrvex::LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                                QImage* preview, ProgressData* progress)
{
    if (!CheckFormat(device))
        return false;
    return Guarded("FileFormatOrvex", "LoadPlane", [&] {
        OpenFile f(device);
        TileStore tiles(*f.root, f.directory, f.base);
        const BlockDirectoryEntry* flat = FindEntry(f.directory, OrvexTag::FlatImage);
        if (!flat)
            ThrowFileFormatError("Damaged file!");
        {
            std::unique_ptr<BlockFileStruct> sub = f.Open(*flat);
            ReadPlaneBlock(*sub, tiles, plane, progress);
        }
        quint32 tag = 0;
        if (const BlockDirectoryEntry* doc = f.CurrentDocument(tag)) {
            std::unique_ptr<BlockFileStruct> sub = f.Open(*doc);
            ReadDocumentMetaInfo(*sub, tag, profile, &metadata);
        } else {
            // Without a document there is no stored profile to read, so a built-in one is chosen
            // by the colour model of the plane's channels.
            MatchBuiltinProfile(profile, ColorModelOfChannels(plane.channelMask(0x1FFEu)));
        }
        // Set before the preview is drawn, because toQImage gets nothing but the plane.
        plane.setProfile(profile);
        if (metadata) {
            stampStdInfo(metadata, plane.size());
            SetFileHint(metadata, "FileFormat", QStringLiteral("Orvex"));
        }
        if (preview && !renderPreview(f, tiles, *preview, 256))
            toQImage(*preview, plane, 256);
        MarkUniformTiles(plane);
    });
}

// Takes the current document's metadata and lays the "/ORVEX" values of the file-level block over
// it. A name present in both ends with the file-level value; other file-level sections are not
// taken over.
bool FileFormatOrvex::LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata)
{
    if (!CheckFormat(device))
        return false;
    return Guarded(nullptr, nullptr, [&] {
        OpenFile f(device);
        quint32 tag = 0;
        const BlockDirectoryEntry* doc = f.CurrentDocument(tag);
        if (!doc)
            ThrowFileFormatError("Damaged file!");
        ProfilePtr profile;
        std::unique_ptr<BlockFileStruct> sub = f.Open(*doc);
        ReadDocumentMetaInfo(*sub, tag, profile, &metadata);
        sub.reset();
        if (const BlockDirectoryEntry* e = FindEntry(f.directory, OrvexTag::FileMeta)) {
            MetaData::ptr_t fileMeta(new MetaData());
            std::unique_ptr<BlockFileStruct> m = f.Open(*e);
            ReadMetaBlock(*m, fileMeta);
            if (const MetaDataSection::ptr_t& own = fileMeta->GetSection("/ORVEX")) {
                // A document without metadata gets an empty set here, so that the file-level
                // values have somewhere to go.
                if (!metadata)
                    metadata = MetaData::ptr_t(new MetaData());
                MetaDataSection::ptr_t& target = MetaData::ptr_t::Detach(metadata)->GetSectionForEdit("/ORVEX");
                if (target)
                    for (const MetaDataSection::Entry& entry : own->entries())
                        target->SetValue(entry.name, entry.value);
            }
        }
    });
}

bool FileFormatOrvex::GetImageInfo(QIODevice* device, ImageInfo* info)
{
    if (!CheckFormat(device))
        return false;
    bool found = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        OpenFile f(device);
        quint32 tag = OrvexTag::DocumentV1;
        std::vector<const BlockDirectoryEntry*> docs = f.All(tag);
        if (docs.empty())
            docs = f.All(OrvexTag::Document);
        // No fallback to the first document here: an index out of range leaves found false and the
        // call returns false. The return leaves the lambda, not the method.
        if (f.active >= docs.size())
            return;
        // Receives the values when the caller passes null and merely wants to know whether the
        // information can be read.
        ImageInfo local;
        std::unique_ptr<BlockFileStruct> sub = f.Open(*docs[f.active]);
        found = ReadDocumentInfo(*sub, info ? *info : local);
    });
    return ok && found;
}

// Lists the flattened image's size first, then that of the preview or, without a preview block, of
// the JPEG thumbnail. No pixels of the plane blocks are read. After an error the sizes found so
// far are returned.
QList<QSize> FileFormatOrvex::GetThumbnailSizes(QIODevice* device)
{
    QList<QSize> sizes;
    if (!CheckFormat(device))
        return sizes;
    Guarded(nullptr, nullptr, [&] {
        OpenFile f(device);
        for (quint32 tag : {OrvexTag::FlatImage, OrvexTag::Preview}) {
            if (const BlockDirectoryEntry* e = FindEntry(f.directory, tag)) {
                std::unique_ptr<BlockFileStruct> sub = f.Open(*e);
                // Width and height are 32-bit values at byte 4 of the plane block, one after the
                // other.
                qint64 at = 4;
                const quint32 w = sub->ReadU32At(at);
                const quint32 h = sub->ReadU32At(at);
                sizes << QSize(int(w), int(h));
            } else if (tag == OrvexTag::Preview) {
                if (const BlockDirectoryEntry* j = FindEntry(f.directory, OrvexTag::JpegThumbnail)) {
                    QByteArray bytes = jpegThumbnail(f, *j);
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::ReadOnly);
                    FileFormatJpeg jpeg;
                    ImageInfo info;
                    if (jpeg.GetImageInfo(&buffer, &info))
                        sizes << QSize(info.width, info.height);
                }
            }
        }
    });
    return sizes;
}

bool FileFormatOrvex::LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData*)
{
    if (!CheckFormat(device) || !image)
        return false;
    bool drawn = false;
    const bool ok = Guarded(nullptr, nullptr, [&] {
        OpenFile f(device);
        TileStore tiles(*f.root, f.directory, f.base);
        // Stored previews are made with a limit of 256 pixels, so a larger request, say 512, is
        // drawn from the flattened image instead of enlarging a preview.
        if (maxSide <= 256 && renderPreview(f, tiles, *image, maxSide)) {
            drawn = true;
            return;
        }
        const BlockDirectoryEntry* flat = FindEntry(f.directory, OrvexTag::FlatImage);
        quint32 tag = 0;
        const BlockDirectoryEntry* doc = f.CurrentDocument(tag);
        // The document is required too, since its profile is needed to draw the flattened image.
        if (!flat || !doc)
            ThrowFileFormatError("Damaged file!");
        PixelPlane plane;
        {
            std::unique_ptr<BlockFileStruct> sub = f.Open(*flat);
            ReadPlaneBlock(*sub, tiles, plane, nullptr);
        }
        ProfilePtr profile;
        std::unique_ptr<BlockFileStruct> sub = f.Open(*doc);
        ReadDocumentMetaInfo(*sub, tag, profile, nullptr);
        plane.setProfile(profile);
        drawn = toQImage(*image, plane, maxSide);
    });
    return ok && drawn;
}

SaveOptionsPtr FileFormatOrvex::CreateSaveOptions(int model, int sampleType, const ISize&, int used, int lost,
                                                  const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsOrvex(this, model, sampleType, used, lost, settingsGroup, false));
}

// Differs from CreateSaveOptions in the last argument, which asks for the options page. The page
// is a widget, so this belongs on the GUI thread.
SaveOptionsPtr FileFormatOrvex::CreateSaveOptionsPage(int model, int sampleType, const ISize&, int used, int lost,
                                                      const QString& settingsGroup)
{
    return SaveOptionsPtr(new FileSaveOptionsOrvex(this, model, sampleType, used, lost, settingsGroup, true));
}

// Wraps a flat image as a file with one document: a root group holding a single raster layer.
// Options of another type go to the base class.
void FileFormatOrvex::SetSaveImage(const SaveOptionsPtr& base, const PixelPlane& plane, const ProfilePtr& profile,
                                   const MetaData::ptr_t& metadata)
{
    auto* options = OptionsAs<FileSaveOptionsOrvex>(base);
    if (!options)
        return FileFormatBase::SetSaveImage(base, plane, profile, metadata);
    // Copied first because the layer below points at this member, not at the caller's plane. The
    // options must therefore live until Save is done, and replacing their plane would change the
    // layer too.
    options->plane = plane;
    options->metadata = metadata;
    auto raster = std::make_shared<OrvexLayerStruct>();
    raster->layerId = 1;
    raster->tag = OrvexTag::Raster;
    raster->stateFlags = 0x16B;
    raster->channelSet = plane.channelMask(0x7FFFFFFEu);
    // The options' own plane: the layer's tiles are the flattened image's.
    raster->pixels = &options->plane;
    auto root = std::make_shared<OrvexLayerStruct>();
    root->tag = OrvexTag::Group;
    root->stateFlags = 0x2B;
    root->blendMode = 1;
    root->children.push_back(raster);
    OrvexDocumentStruct doc;
    doc.width = plane.width();
    doc.height = plane.height();
    doc.channelSet = plane.channelMask(0x7FFFFFFEu);
    // A plane of mixed types stores the type of its first channel (readers need a type).
    int type = int(plane.commonType());
    // A common type of 0 means mixed channels. If channel 2 is the lowest one present, its type is
    // stored for the document.
    for (int j = 1; type == 0 && j <= 30; ++j)
        if (plane.hasChannel(ChannelId(j)))
            type = int(plane.channelType(ChannelId(j)));
    // -1 stands for no type, left when the plane has none of the channels searched.
    doc.sampleType = qint8(type == 0 ? -1 : type);
    doc.metadata = metadata;
    doc.profile = profile ? profile : plane.profile();
    doc.root = root;
    // Documents are appended, so one options object is filled once.
    options->documents.push_back(doc);
    options->activeDocument = 0;
}

// Adds to the base class's result the loss of adjustment layers that this format cannot store.
void FileFormatOrvex::GetDocumentFeatures(const DocumentList& list, const PixelPlane& plane, int* used, int* lost)
{
    FileFormatBase::GetDocumentFeatures(list, plane, used, lost);
    struct Unstored : LayerVisitor
    {
        Unstored() : LayerVisitor(true, false) {}
        int count = 0;
        // an adjustment without a stored layout would be written as an adjustment layer without one
        void VisitAdjustLayer(AdjustLayer& layer) override
        {
            const Adjustment* a = layer.GetAdjustment().get();
            // An adjustment can be stored if it has both a known layout and a code other than 0.
            // Layers without an adjustment object are not counted.
            if (a && (!FindOrvexAdjustment(a->GetAdjustmentType()) || AdjustmentCode(a->GetAdjustmentType()) == 0))
                ++count;
        }
    } unstored;
    for (const DocumentList::Entry& entry : list.entries)
        if (entry.document)
            entry.document->GetRoot().Accept(unstored);
    // Or-ed in, so that the losses found by the base class stay set.
    if (unstored.count > 0 && lost)
        *lost |= Lost::NonRasterLayers;
}

// Describes each document of the list as a structure that Save can write later without going back
// to the list. The entries must have a document, as it is used without a test.
void FileFormatOrvex::SetSaveDocument(const SaveOptionsPtr& base, const DocumentList& list, const PixelPlane& plane)
{
    auto* options = OptionsAs<FileSaveOptionsOrvex>(base);
    if (!options)
        return FileFormatBase::SetSaveDocument(base, list, plane);
    for (const DocumentList::Entry& entry : list.entries) {
        const DocumentData& d = *entry.document;
        OrvexLayerVisitor visitor(&d.GetActiveLayers().layerIds);
        // The visitor builds the tree of layer structures, so the visit has to come before Root()
        // is taken.
        d.GetRoot().Accept(visitor);
        OrvexDocumentStruct doc;
        doc.name = entry.name;
        doc.width = d.GetSize().width;
        doc.height = d.GetSize().height;
        doc.channelSet = d.GetChannelSet();
        doc.sampleType = qint8(d.GetSampleType() == 0 ? -1 : d.GetSampleType());
        doc.metadata = d.GetMetaData();
        doc.profile = d.GetColorInfo();
        doc.root = visitor.Root();
        doc.activeSelection = activeSelectionAsRead(d);
        doc.selections = d.Selections();
        doc.paths = d.Paths();
        doc.activePath = activePathAsRead(d);
        options->documents.push_back(doc);
        // Layer structures can hold plain pointers to pixel planes, so the options share ownership
        // of the documents until the save is over.
        options->keepAlive.push_back(entry.document);
    }
    // Without a current entry the last one is used, as in LoadData. An empty list gives -1, which
    // is raised to 0 before it is stored.
    const int current = list.current >= 0 ? list.current : int(list.entries.size()) - 1;
    options->plane = plane;
    options->activeDocument = std::max(0, current);
    const DocumentList::Entry* cur = list.Current();
    options->metadata = cur ? cur->document->GetMetaData() : MetaData::ptr_t();
    options->fileMetadata = list.metadata;
    // Fetched now, while the layers are at hand. If no thumbnail comes back, Save draws the
    // preview from the flattened plane.
    if (options->writePreview && cur)
        cur->document->GetRoot().GetThumbnail(options->previewImage, false, 256);
}

// Writes the parts in the order in which OpenFile expects them: magic, document index, then
// payloads. The directory comes last, when the entries it lists are known.
bool FileFormatOrvex::Save(const SaveOptionsPtr& base, ProgressData* progress)
{
    auto* options = OptionsAs<FileSaveOptionsOrvex>(base);
    if (!options || !options->device)
        return false;
    return Guarded("FileFormatOrvex", "Save", [&] {
        OrvexFileStruct file(options->device);
        OrvexWriter writer(file);
        DirectoryWriter root;
        file.WriteBytes(OrvexMagic, 8);
        file.WriteU16(quint16(options->activeDocument));
        if (options->writePreview) {
            // The codec stays bound for the planes that follow, so the preview has its own and the
            // chosen compression is bound again before the flattened image.
            BindCodecByKind(file, 3);
            QImage image = options->previewImage;
            if (image.isNull())
                toQImage(image, options->plane, 256);
            // If neither the thumbnail nor the plane gives an image, the file gets no preview
            // block, which the readers accept.
            if (!image.isNull())
                root.Add(OrvexTag::Preview, writer.Tiles().WritePlane(previewPlane(image)));
        }
        BindCodecByKind(file, options->compression);
        root.Add(OrvexTag::FlatImage, writer.Tiles().WritePlane(options->plane));
        root.Add(OrvexTag::FileMeta, writer.WriteMetadata(options->fileMetadata, false));
        const int keep = options->Kept();
        // Documents are written under the second tag; the readers come to it when they find no
        // entry with the first. Exif and profile go in only if the options keep them.
        for (const OrvexDocumentStruct& doc : options->documents)
            root.Add(OrvexTag::Document, writer.WriteDocument(doc, keep & Feature::Exif, keep & Feature::Profile));
        // Planes and documents queue their tiles while being written, so the store follows the
        // last of them. It adds its own entry to the directory and must therefore precede
        // root.Write.
        if (writer.Tiles().QueuedTiles() > 0)
            writer.Tiles().WriteTileStore(root, progress);
        root.Write(file);
    });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
