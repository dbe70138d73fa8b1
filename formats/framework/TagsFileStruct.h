#pragma once
// TagsFileStruct: the stream that reads TIFF tag directories (the EXIF block of a JPEG, the EXIF
// resource of a PSD, a TIFF file itself) into the metadata tree, and writes a tree back.
//
// Reading (TagsFileStruct.cpp): ReadDirectory walks the header, the main chain ("TMP"/"IFD0",
// "IFD1", ...), their sub-directories, the EXIF ("EXIF", with "Interoperability"), GPS ("GPS"),
// XMP ("XMP"/"XMLPacket"), IPTC ("IPTC") and private layer ("ORVEX") directories. Every entry
// becomes a DataNode with the attributes "Id", "Type", "Length" (and "Offset" for data read from
// an offset), named by the namers (TagNames.cpp). Loops and cross-links end silently (one visited
// set of directory offsets per read); a directory that fails keeps what it read and ends alone.
// Directories nested deeper than MaxDirectoryDepth are left unread.
// Byte values are bounded by the data the stream holds before anything is allocated for them.
//
// Writing (TagWriter.cpp): WriteDirectory turns a container into one directory block with its data
// area and the blocks of its sub-directories, all offsets absolute for where the block lands;
// WriteIptc turns the document's "IPTC" section into IIM datasets.
//
// Failures: FileFormatError "Bad TIFF tag!" (a type above 13, byte values the data cannot hold)
// and the stream's errors; ReadDirectory lets a failed header through, ReadIptc never throws.
// One thread at a time; the tree is the caller's.

#include "document/metadata/MetaInfoTree.h"
#include "formats/framework/BaseReadWrite.h"

#include <QList>
#include <QSize>

#include <set>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

// A row of a writable-tag table: the tag, the types it may be written with (bit n: TIFF type n;
// bit 14 a date-time written as ASCII), the count when a node has no values, and its name.
struct TagTableEntry
{
    quint16 id;
    quint16 typeMask;
    quint32 count;
    const char* name;
};

// One image of a tag-directory file, as ListEmbeddedImages finds it.
struct EmbeddedImage
{
    quint32 page = 0;
    QByteArray path;
    int width = 0;
    int height = 0;
    int compression = 0;
    int kind = 0;  // 1 reduced, 2 full image or page, 4 transparency mask, 8 without a size
    qint64 offset = 0;
};

class TagsFileStruct : public BaseReadWrite
{
public:
    using Visited = std::set<quint32>;
    using Relocations = std::vector<quint32>;

    // The largest count of bytes one entry may hold (a block of EXIF data is far smaller).
    static constexpr quint32 MaxEntryBytes = 1u << 28;
    // How deep directories may nest below the main chain; cameras and scanners use four or five
    // levels, and a file that nests deeper would otherwise take one stack frame per level.
    static constexpr int MaxDirectoryDepth = 32;

    TagsFileStruct(QIODevice* device, quint32 byteOrderMark);
    ~TagsFileStruct() override;

    // ---- Reading (TagsFileStruct.cpp).
    virtual bool ReadDirectory(const ContainerNode::ptr_t& root);
    virtual void ReadVendorBlock(const ContainerNode::ptr_t& root, qint64 offset, quint32 length, Visited& visited);
    virtual void ReadDngPrivateData(const ContainerNode::ptr_t& directory, quint32 offset);
    virtual void GetTagName(const DataNode::ptr_t& node);

    void ReadEntry(const DataNode::ptr_t& node, quint32 base);
    // The chain of directories at offset into parent. With sequence, each directory of the chain
    // is named name + the next number (the main chain "IFD0", "IFD1", ..., SubIFD chains "SubIFDn");
    // without, the chain is read into the one container name.
    bool ReadSubDirectory(const ContainerNode::ptr_t& root, const ContainerNode::ptr_t& parent, quint32 offset,
                          const QByteArray& name, Visited& visited, quint32 base, int* sequence = nullptr);
    bool ReadExifDirectory(const ContainerNode::ptr_t& root, quint32 offset, Visited& visited);
    bool ReadGpsDirectory(const ContainerNode::ptr_t& root, quint32 offset, Visited& visited);
    bool ReadPrivateDirectory(const ContainerNode::ptr_t& directory, quint32 offset, Visited& visited);
    static bool StoreXmpPacket(const ContainerNode::ptr_t& root, const QByteArray& packet);
    // An IIM block into "IPTC"; false when a dataset could not be read whole.
    static bool ReadIptc(const ContainerNode::ptr_t& root, const QByteArray& block);
    // Whether the local 8-bit code page is UTF-8, as it is on Linux and macOS.
    static bool LocalCodePageIsUtf8();
    // The text of an IIM dataset: UTF-8 when the block says so, else the local 8-bit code page;
    // where that is UTF-8, bytes that are not UTF-8 are the Latin-1 that IIM assumes by default.
    static QString IptcText(const QByteArray& bytes, bool utf8);

    // ---- Names (TagNames.cpp).
    void NameGpsTag(const DataNode::ptr_t& node);
    static void NameIptcDataset(const DataNode::ptr_t& node);
    void NamePrivateTag(const DataNode::ptr_t& node);
    // record * 65536 + dataset of a dataset name; false for names the table lacks and for
    // "CodeCharacterSet", which the writer emits by itself.
    static bool IptcDatasetFromName(const QByteArray& name, quint32& id);

    // ---- Writing (TagWriter.cpp).
    // The directory block of container appended to out; 0 entries means nothing was written.
    int WriteDirectory(const ContainerNode::ptr_t& container, BaseReadWrite& out, Relocations& relocations,
                       quint32& nextFieldPos);
    // The same, reporting where the strip or tile offsets and byte counts went.
    int WriteTiffDirectory(const ContainerNode::ptr_t& container, BaseReadWrite& out, Relocations& relocations,
                           quint32& nextFieldPos, quint32& offsetsPos, quint32& countsPos);
    static bool MakeTagEntry(const DataNode::ptr_t& source, const DataNode::ptr_t& target, const TagTableEntry* table,
                             int rows);
    quint32 WriteTagEntry(const DataNode::ptr_t& node, BaseReadWrite& entries, BaseReadWrite& data);
    quint32 WriteSubDirectoryEntry(const QByteArray& name, BaseReadWrite& child, const Relocations& childRelocations,
                                   BaseReadWrite& entries, BaseReadWrite& data, Relocations& dataRelocations);
    // A UserComment text as the tag holds it: readers take its first eight bytes as the character
    // code, so plain ASCII goes behind "ASCII" and other text as UTF-16 behind "UNICODE", in the
    // given byte order.
    static QByteArray UserCommentBytes(const QString& text, bool bigEndian);
    // The IIM datasets of the document's "IPTC" section; empty without one.
    static QByteArray WriteIptc(const MetaData::ptr_t& metadata);
    // A TIFF stream (header and ifd0 with its sub-directories) in the given byte order, as an EXIF
    // block holds it; empty when ifd0 has no entries.
    static QByteArray WriteExifStream(const ContainerNode::ptr_t& ifd0, quint16 byteOrder);

    static const TagTableEntry* TiffTagTable(int& rows);
    static const TagTableEntry* ExifTagTable(int& rows);
    static const TagTableEntry* GpsTagTable(int& rows);
    static const TagTableEntry* InteropTagTable(int& rows);

    // ---- The images a tag-directory file holds (EmbeddedImages.cpp). JPEG thumbnails are sized
    // by jpegSize (JpegFileStruct::HeaderSize): the JPEG codec sits above the framework.
    using JpegSizeReader = QSize (*)(BaseReadWrite& stream, quint32 offset);
    std::vector<EmbeddedImage> ListEmbeddedImages(const ContainerNode::ptr_t& root, JpegSizeReader jpegSize);
    QList<QByteArray> ListImagePaths(const ContainerNode::ptr_t& root, int mask, JpegSizeReader jpegSize);
    QList<QSize> ListImageSizes(const ContainerNode::ptr_t& root, int mask, JpegSizeReader jpegSize);

private:
    int depth_ = 0;
    int writeDirectory(const ContainerNode::ptr_t& container, BaseReadWrite& out, Relocations& relocations,
                       quint32& nextFieldPos, quint32* offsetsPos, quint32* countsPos);
};

// Two 32-bit integers whose quotient approximates x to |x| / 1000000 (0 gives 0/1); values that
// cannot be held in 32 bits give the last fraction that could.
void RationalFromDouble(double x, qint32& numerator, qint32& denominator);
// Find-or-create of a child container: the existing one of that name, or a new one added.
ContainerNode::ptr_t ChildContainer(const ContainerNode::ptr_t& parent, const QByteArray& name);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
