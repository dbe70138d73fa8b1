// The metadata of a JPEG header: the marker payloads into the metadata tree, the resolution and
// maker texts, the ICC profile, the EXIF thumbnail.
#include "formats/jpeg/JpegFileStruct.h"

#include "cmm/engine/Profile.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatSettings.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/framework/XmpOrientation.h"

#include <QBuffer>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Both aspects the same way round (a square matches both).
bool sameAspect(unsigned w0, unsigned h0, unsigned w1, unsigned h1)
{
    // Only the way round counts, not the ratio: 40x30 goes with 160x120 and also with 160x90,
    // while 30x40 against 160x120 fails both halves.
    return (w0 >= h0 && w1 >= h1) || (w0 <= h0 && w1 <= h1);
}

QByteArray thumbnailBytes(const ContainerNode::ptr_t& root)
{
    // An empty result is what both callers take as "no thumbnail".
    return root->FindPath("TMP/IFD1")->FindDataNode("JPEGInterchangeFormatArray")->GetValueAt(0).toByteArray();
}

QString trimmedText(const DataNode::ptr_t& node)
{
    const QVariant v = node->GetValueAt(0);
    if (v.type() == QVariant::ByteArray) {
        const QByteArray b = v.toByteArray();
        // Text tags may be padded with zeros, so the value ends at the first one: "AB \0\0" is cut
        // to "AB " and trimmed to "AB".
        const int zero = b.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? b : b.left(zero)).trimmed();
    }
    return v.toString().trimmed();
}

ProfilePtr profileFrom(const QByteArray& bytes)
{
    ProfilePtr p(new CMM::cProfile);
    // A null pointer stands for an empty block as well as for one the engine rejects, so callers
    // need a single test.
    return !bytes.isEmpty() && p->fromMemoryBlock(bytes.constData(), bytes.size()) ? p : ProfilePtr();
}

}  // namespace

bool JpegFileStruct::ReadMetaInfo(const ContainerNode::ptr_t& root)
{
    // Works on the payloads that the marker readers left in the source, so the header must have
    // been read with those readers active. EXIF is handled before XMP because the XMP step depends
    // on Orientation. The result is true when at least one kind of metadata was found.
    MyJpegSourceMgr* src = Source();
    if (!src)
        return false;
    bool found = false;
    if (!src->comments.isEmpty()) {
        const ContainerNode::ptr_t text = ChildContainer(ChildContainer(root, "TMP"), "TEXT");
        // Comments are keyed by their index, "0", "1" and so on, which keeps their file order.
        for (int i = 0; i < src->comments.size(); ++i)
            text->SetDataNode(DataNode::CreateWithValue(QByteArray::number(i), src->comments[i]));
        found = true;
    }
    if (!src->exif.isEmpty()) {
        QByteArray exif = src->exif;
        QBuffer buffer(&exif);
        buffer.open(QIODevice::ReadOnly);
        // A block that does not start with "II" is read as big-endian.
        TagsFileStruct tags(&buffer, exif.startsWith("II") ? LittleEndianMark : BigEndianMark);
        try {
            // The call stands left of the || so that it runs even when comments have already set
            // found; the other way round, a file with a comment would lose its EXIF.
            found = tags.ReadDirectory(root) || found;
        } catch (const FileFormatError&) {
            // an EXIF block whose header cannot be read adds nothing
        }
        // This part is reached after a caught error too. With no IFD0 entries the fields keep the
        // values they had.
        const ContainerNode::ptr_t ifd0 = root->FindPath("TMP/IFD0");
        if (ifd0->dataNodeCount() || ifd0->childCount()) {
            const DataNode::ptr_t orientation = ifd0->FindDataNode("Orientation");
            // A tag that is absent shows as a node with an empty name; the same test serves all
            // lookups below.
            if (!orientation->name().isEmpty())
                Orientation = quint16(orientation->GetValueAt(0).toUInt());
            const struct
            {
                // The table points at this object's own fields, so the loop writes straight into
                // them. The EXIF tag Artist lands in Author.
                const char* tag;
                QString* field;
            } texts[] = {{"Make", &Make}, {"Model", &Model}, {"Artist", &Author}, {"Copyright", &Copyright}};
            for (const auto& t : texts) {
                const DataNode::ptr_t n = ifd0->FindDataNode(t.tag);
                if (!n->name().isEmpty())
                    *t.field = trimmedText(n);
            }
            const DataNode::ptr_t xr = ifd0->FindDataNode("XResolution");
            const DataNode::ptr_t yr = ifd0->FindDataNode("YResolution");
            const DataNode::ptr_t unit = ifd0->FindDataNode("ResolutionUnit");
            // The resolution is replaced as a set or not at all, so a unit from EXIF is never
            // paired with densities from elsewhere.
            if (!xr->name().isEmpty() && !yr->name().isEmpty() && !unit->name().isEmpty()) {
                const double x = xr->GetValueAt(0).toDouble(), y = yr->GetValueAt(0).toDouble();
                const quint16 u = quint16(unit->GetValueAt(0).toUInt());
                // Unit 2 is the inch and 3 the centimetre. 300, 300, 2 is taken over; 300, 0, 2 or
                // a unit of 1 leaves the earlier resolution in place.
                if ((u == 2 || u == 3) && x > 0 && y > 0) {
                    XResolution = x;
                    YResolution = y;
                    ResolutionUnit = u;
                }
            }
        }
    }
    // As with EXIF, the call comes first so that an earlier find does not skip it.
    if (!src->iptc.isEmpty())
        found = TagsFileStruct::ReadIptc(root, src->iptc) || found;
    if (!src->xmp.isEmpty()) {
        // The decode turns the pixels as EXIF says; the packet must not turn them again.
        const bool turned = Orientation >= 2 && Orientation <= 8;
        // Orientation 6 sends the packet through UprightXmpPacket; 0, 1 or 9 stores it as it was
        // read.
        TagsFileStruct::StoreXmpPacket(root, turned ? UprightXmpPacket(src->xmp) : src->xmp);
        found = true;
    }
    return found;
}

void JpegFileStruct::ReadDefaultResolution()
{
    // The screen resolution per inch is the fallback that stays when the JFIF header is absent or
    // has a zero density. ReadMetaInfo writes the same fields, so whichever runs later wins.
    XResolution = YResolution = screenResolution();
    ResolutionUnit = 2;
    const jpeg_decompress_struct* c = Decompressor();
    if (!c || !c->saw_JFIF_marker || c->X_density == 0 || c->Y_density == 0)
        return;
    // The JFIF unit numbers are one below those kept in ResolutionUnit: 1 (inch) becomes 2, 2
    // (centimetre) becomes 3. Unit 0 gives only a pixel ratio, so the screen resolution stays.
    if (c->density_unit == 1 || c->density_unit == 2) {
        XResolution = c->X_density;
        YResolution = c->Y_density;
        if (c->density_unit == 2)
            ResolutionUnit = 3;
    }
}

void JpegFileStruct::WriteStdInfo(const ContainerNode::ptr_t& root)
{
    const ContainerNode::ptr_t std = ChildContainer(root, "STD");
    std->SetDataNode(DataNode::CreateWithValue("XResolution", XResolution));
    std->SetDataNode(DataNode::CreateWithValue("YResolution", YResolution));
    std->SetDataNode(DataNode::CreateWithValue("ResolutionUnit", quint32(ResolutionUnit)));
    std->SetDataNode(DataNode::CreateWithValue("Width", Width()));
    std->SetDataNode(DataNode::CreateWithValue("Height", Height()));
    const struct
    {
        const char* name;
        const QString& value;
    } texts[] = {{"Make", Make}, {"Model", Model}, {"Author", Author}, {"Copyright", Copyright}};
    // An empty text adds no node, so STD holds no blank entries for these four.
    for (const auto& t : texts)
        if (!t.value.isEmpty())
            std->SetDataNode(DataNode::CreateWithValue(t.name, t.value));
}

void JpegFileStruct::PublishMetaInfo(const ContainerNode::ptr_t& root, MetaData::ptr_t& metadata)
{
    ChildContainer(ChildContainer(root, "TMP"), "FileHints")
        ->SetDataNode(DataNode::CreateWithValue("FileFormat", QStringLiteral("JPEG")));
    // STD and the file hint have to be in root before the merge, which is what carries them into
    // metadata.
    WriteStdInfo(root);
    MergeMetaInfo(metadata, root);
}

bool JpegFileStruct::ReadIccFromExif(const ContainerNode::ptr_t& root, ProfilePtr& profile)
{
    const DataNode::ptr_t icc = root->FindPath("EXIF")->FindDataNode("InterColorProfile");
    // Without the tag, profile is left as it was; with a tag whose data do not load, it is reset
    // to null.
    if (icc->name().isEmpty())
        return false;
    profile = profileFrom(icc->GetValueAt(0).toByteArray());
    return bool(profile);
}

bool JpegFileStruct::AssembleIccProfile(ProfilePtr& profile)
{
    MyJpegSourceMgr* src = Source();
    if (!src || src->iccChunks.empty())
        return false;
    QByteArray joined;
    for (const QByteArray& chunk : src->iccChunks) {
        // Entries lie in sequence order, and an empty one marks a chunk that never arrived. With
        // chunks 1, 2 and 4 of 4, only 1 and 2 are joined, since chunk 4 would sit at the wrong
        // offset. If chunk 1 is missing, nothing is joined and the result is false.
        if (chunk.isEmpty())
            break;
        joined += chunk;
    }
    // A profile cut at a missing chunk keeps the tags that lie before the cut.
    profile = profileFrom(joined);
    return bool(profile);
}

bool JpegFileStruct::DecodeExifThumbnail(const ContainerNode::ptr_t& root, PixelPlane& plane, int minimumSide,
                                         ProgressData* progress)
{
    try {
        // The bytes are declared before the buffer, and the buffer before the decoder, because
        // each one reads from the one before it and must be destroyed first.
        QByteArray bytes = thumbnailBytes(root);
        if (bytes.isEmpty())
            return false;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct thumb(&buffer, 0);
        if (thumb.SaveMarkers(true, false) != 1)
            return false;
        // A thumbnail lying the other way round than the picture does not belong to its present
        // pixels. The longer side decides on size: 160x120 passes a minimumSide of 160 and fails
        // 161.
        if (!sameAspect(Width(), Height(), thumb.Width(), thumb.Height()) ||
            int(std::max(thumb.Width(), thumb.Height())) < minimumSide)
            return false;
        // The thumbnail is turned by the Orientation of the main picture, not by one of its own.
        thumb.DecodeImage(plane, 1, false, Orientation, progress);
        return true;
    } catch (...) {
        // Any failure inside the thumbnail becomes a plain false, so it does not stop the reading
        // of the main picture.
        return false;
    }
}

QList<QSize> JpegFileStruct::ListThumbnailSizes(const ContainerNode::ptr_t& root)
{
    // The full size comes first and is returned even when the thumbnail is missing or broken; the
    // list has one or two entries.
    QList<QSize> sizes{QSize(int(Width()), int(Height()))};
    try {
        QByteArray bytes = thumbnailBytes(root);
        if (bytes.isEmpty())
            return sizes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct thumb(&buffer, 0);
        // Only the header is read here, no pixels. With FALSE, a stream that holds only tables
        // comes back as a different result code instead of an error, hence the comparison.
        if (jpeg_read_header(thumb.Decompressor(), FALSE) == JPEG_HEADER_OK &&
            sameAspect(Width(), Height(), thumb.Width(), thumb.Height()))
            sizes << QSize(int(thumb.Width()), int(thumb.Height()));
    } catch (...) {
        // a thumbnail that does not read is left out
    }
    return sizes;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
