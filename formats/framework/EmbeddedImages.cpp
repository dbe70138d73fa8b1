// The catalogue of the images a tag-directory file holds: pages, reduced copies, masks, JPEG
// thumbnails and the maker note's preview, main images first and pages in order.
#include "formats/framework/TagsFileStruct.h"

#include <algorithm>
#include <cstdlib>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// A missing tag shows as a node with an empty name, not as null. value is then left as it was, so
// callers keep their default. Only the first element of a tag is read.
bool present(const ContainerNode::ptr_t& c, const char* name, int& value)
{
    const DataNode::ptr_t n = c->FindDataNode(name);
    if (n->name().isEmpty())
        return false;
    value = n->GetValueAt(0).toInt();
    return true;
}

// Kinds are bit sets: 1 a reduced copy, 2 a page, 4 a mask, 8 a directory without a size. For
// ordering, an undecided 0 counts as 2 and a bare 4 as 6, so both sort among the pages.
int adjusted(int kind)
{
    return kind == 0 || kind == 4 ? kind + 2 : kind;
}

// Pages sort by page number first, then equal kinds by falling area. Otherwise pages precede
// reduced copies and sizeless entries, and reduced copies precede sizeless ones, whatever their
// area. Kinds 2 and 6 on the same page are unordered, although two entries of kind 2 are ordered
// by area; this is why std::sort cannot be used with it.
bool before(const EmbeddedImage& a, const EmbeddedImage& b)
{
    const int ka = adjusted(a.kind), kb = adjusted(b.kind);
    if ((ka & 2) && (kb & 2) && a.page != b.page)
        return a.page < b.page;
    if (ka == kb)
        return quint32(a.width) * quint32(a.height) > quint32(b.width) * quint32(b.height);
    return ((ka & 2) && (kb & 9)) || ((a.kind & 1) && (b.kind & 8));
}

}  // namespace

std::vector<EmbeddedImage> TagsFileStruct::ListEmbeddedImages(const ContainerNode::ptr_t& root,
                                                               JpegSizeReader jpegSizeOf)
{
    std::vector<EmbeddedImage> list;
    // The header of the JPEG image at an offset of this stream.
    const auto jpegSize = [&](qint64 offset, EmbeddedImage& r) {
        const QSize size = jpegSizeOf(*this, quint32(offset));
        r.width = size.width();
        r.height = size.height();
        r.compression = 6;
        r.offset = offset;
    };
    // A directory's record; false when it is not listed. sized: a size or a JPEG was found.
    const auto record = [&](const ContainerNode::ptr_t& c, const QByteArray& path, EmbeddedImage& r, bool& sized) {
        r = EmbeddedImage();
        r.path = path;
        int v = 0;
        if (present(c, "PageNumber", v))
            r.page = quint32(v);
        if (present(c, "Compression", v))
            r.compression = v;
        // The directory's own offset stands in until strip or JPEG data gives a better one.
        r.offset = c->GetAttribute("IFD").toLongLong();
        // NewSubfileType wins over SubfileType, whose value 2 becomes kind 1 and any other value
        // kind 2. With neither tag the kind is settled later.
        if (present(c, "NewSubfileType", v))
            r.kind = std::abs(v);
        else if (present(c, "SubfileType", v))
            r.kind = v == 2 ? 1 : 2;
        int w = 0, h = 0, jo = 0, jl = 0;
        sized = true;
        if (present(c, "ImageWidth", w) && present(c, "ImageLength", h)) {
            r.width = w;
            r.height = h;
            if (r.compression == 6 && present(c, "StripOffsets", v))
                r.offset = v;
            return true;
        }
        // Reached when width or height is missing: the size then comes from the JPEG header. The
        // length tag must exist, but its value is not used.
        if (present(c, "JPEGInterchangeFormat", jo) && present(c, "JPEGInterchangeFormatLength", jl)) {
            jpegSize(quint32(jo), r);
            return true;
        }
        sized = false;
        if (r.compression != 0 && r.offset != 0) {
            r.kind = 8;
            return true;
        }
        return false;
    };
    const ContainerNode::ptr_t tmp = root->FindChild("TMP");
    for (int i = 0; i < tmp->childCount(); ++i) {
        const ContainerNode::ptr_t c = tmp->GetChildAt(i);
        if (!c->name().startsWith("IFD"))
            continue;
        for (int j = 0; j < c->childCount(); ++j) {
            const ContainerNode::ptr_t s = c->GetChildAt(j);
            if (!s->name().startsWith("SubIFD"))
                continue;
            EmbeddedImage r;
            bool sized = false;
            if (record(s, "/TMP/" + c->name() + "/" + s->name(), r, sized)) {
                // Settled here, an untyped sub-directory stays a page and escapes the size
                // comparison at the end.
                if (sized && r.kind == 0)
                    r.kind = 2;
                list.push_back(r);
            }
        }
        // The parent follows its sub-directories in the list, and the sort keeps that order on
        // ties.
        EmbeddedImage r;
        bool sized = false;
        if (record(c, "/TMP/" + c->name(), r, sized))
            list.push_back(r);
    }
    const ContainerNode::ptr_t preview = root->FindPath("/TMP/MakerNote/PreviewImage");
    int jo = 0, jl = 0;
    if (!preview->name().isEmpty() && present(preview, "JPEGInterchangeFormat", jo) &&
        present(preview, "JPEGInterchangeFormatLength", jl)) {
        EmbeddedImage r;
        r.path = "/TMP/MakerNote/PreviewImage";
        // The position comes from the node's Offset attribute; the tag's value in jo only proves
        // that the tag exists.
        jpegSize(preview->FindDataNode("JPEGInterchangeFormat")->GetAttribute("Offset").toLongLong(), r);
        r.kind = 1;
        list.push_back(r);
    }
    // A stable insertion sort: the order rules are no strict weak order, and the lists are short.
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && before(list[j], list[j - 1]); --j)
            std::swap(list[j], list[j - 1]);
    // Needs the sorted list, as the first entry sets the reference size. With 6000x4000 in front,
    // an undecided 6000x4000 becomes a page and an undecided 160x120 a reduced copy.
    if (!list.empty()) {
        const int w0 = list.front().width, h0 = list.front().height;
        for (EmbeddedImage& r : list)
            if (r.kind == 0)
                r.kind = r.width == w0 && r.height == h0 ? 2 : 1;
    }
    return list;
}

// An entry matches when it shares any bit with mask, so kind 3 is found by 1 and by 2. The same
// mask gives ListImageSizes entries in the same order, so the two results pair up by index.
QList<QByteArray> TagsFileStruct::ListImagePaths(const ContainerNode::ptr_t& root, int mask, JpegSizeReader jpegSize)
{
    QList<QByteArray> paths;
    for (const EmbeddedImage& r : ListEmbeddedImages(root, jpegSize))
        if (r.kind & mask)
            paths << r.path;
    return paths;
}

QList<QSize> TagsFileStruct::ListImageSizes(const ContainerNode::ptr_t& root, int mask, JpegSizeReader jpegSize)
{
    QList<QSize> sizes;
    for (const EmbeddedImage& r : ListEmbeddedImages(root, jpegSize))
        if (r.kind & mask)
            sizes << QSize(r.width, r.height);
    return sizes;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
