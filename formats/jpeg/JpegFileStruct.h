#pragma once
// JpegFileStruct: the one place where the system meets libjpeg. A stream (byte order "MM") that
// owns either a libjpeg decompressor with its source manager (readers) or a compressor with its
// destination manager (the writer), and the error manager of whichever exists.
//
// Reading: install the marker readers and read the header (SaveMarkers, or the caller's own
// jpeg_read_header after InstallMarkerReaders), then DecodeImage once. The payloads of the
// metadata markers stay in Source() until the object goes. A second header read starts again at
// the beginning of the data (offset 0, plus the base offset of a reader over a stream).
// Writing: set up the compressor (directly or through the wrappers), feed rows, finish.
//
// Failures: every libjpeg error becomes FileFormatError with libjpeg's own message (data that is
// no JPEG begins "Not a JPEG file"); "Can not create JpegFileStruct!" for a null device; "Read
// error!" from ReadU8; "Unsupported color space!", "Damaged file!" (a declared size that the data
// cannot hold: refused before anything is allocated for it) and "Canceled by user" from
// DecodeImage; "Write error!" when the device takes a write short. Data that ends early is no
// error by itself. Hold the object in a scope: its destructor releases libjpeg's state.
// Threads: one thread at a time; distinct objects may work in parallel.

#include "document/metadata/MetaInfoTree.h"
#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FormatProgress.h"
#include "formats/jpeg/detail/JpegSourceMgr.h"
#include "storage/PixelPlane.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

namespace Orvex {
namespace DataStorage {
class ProgressData;
}
namespace Document {
namespace FileFormat {

class JpegFileStruct : public BaseReadWrite
{
public:
    // Reader of JPEG data that starts at the stream's base offset.
    JpegFileStruct(BaseReadWrite* stream, quint32 baseOffset);
    // Reader of a whole device (the int is not used).
    JpegFileStruct(QIODevice* device, int);
    // Writer to a device.
    explicit JpegFileStruct(QIODevice* device);
    ~JpegFileStruct() override;

    // Installs the APP2 reader (keepIcc) and the APP1, COM and APP13 readers (keepMeta).
    void InstallMarkerReaders(bool keepIcc, bool keepMeta);
    // InstallMarkerReaders, then jpeg_read_header requiring an image when keepIcc is set: 1 a
    // header with an image, 2 tables only.
    int SaveMarkers(bool keepIcc, bool keepMeta);
    unsigned Width() const;
    unsigned Height() const;
    // The size in the header of the JPEG data at offset of stream (the tag directories' sizer of
    // embedded thumbnails).
    static QSize HeaderSize(BaseReadWrite& stream, quint32 offset);
    // Decodes the image at 1/denominator (1, 2, 4 or 8) into a new 8-bit plane of grey (1), RGB
    // (2-4) or CMYK (5-8, stored inverted) channels, plus transparency 13 filled with 255 when
    // asked, swapped into plane; then applies the EXIF orientation.
    void DecodeImage(DataStorage::PixelPlane& plane, int denominator, bool withTransparency, quint16 orientation,
                     DataStorage::ProgressData* progress);

    // Progressive files of more scans are refused ("Damaged file!"): each scan may pass over the
    // whole image, so a small file of repeated scans would keep the decode busy for minutes.
    static constexpr int MaxScans = 500;

    // The libjpeg objects (null on the other side).
    jpeg_decompress_struct* Decompressor() { return m_decompressor.get(); }
    jpeg_compress_struct* Compressor() { return m_compressor.get(); }
    // The source manager with the collected payloads (readers only).
    MyJpegSourceMgr* Source() { return m_source.get(); }
    // The coded data ended before the image did and libjpeg completed it: the file ran out, or a
    // scan's data stopped at a marker (an end of image put behind a cut-short file).
    bool DataEndedEarly() const;

    void SetDefaults();
    // jpeg_set_quality with baseline tables; the first component is then sampled 1 x 1.
    void SetQuality(int quality);
    void StartCompress(bool writeAllTables);
    JDIMENSION WriteScanlines(JSAMPARRAY rows, JDIMENSION count);
    // Every row of the plane in the format (8-bit, the compressor's components), inverted for
    // Adobe CMYK; bands of 64 rows are read out of the tiles on the job pool while libjpeg codes
    // the band before. One progress step a row; throws "Canceled by user" when asked.
    void WritePlaneRows(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, bool invert,
                        ProgressRange* guard);
    void FinishCompress();

    // ---- Metadata of a header read with the marker readers installed (JpegMetadata.cpp).
    // Comments ("TMP"/"TEXT"/"0", ...), the EXIF directories, IPTC and XMP into the tree; fills
    // Orientation, Make, Model, Author, Copyright and a valid EXIF resolution. True when any of
    // them was there.
    bool ReadMetaInfo(const ContainerNode::ptr_t& root);
    // The screen resolution, replaced by the JFIF densities when the file gives them per inch or
    // per centimetre.
    void ReadDefaultResolution();
    // "STD": resolution, the header's size and the maker texts.
    void WriteStdInfo(const ContainerNode::ptr_t& root);
    // "TMP"/"FileHints"/"FileFormat" = "JPEG", the "STD" section, then the tree merged into the
    // document's metadata at its root.
    void PublishMetaInfo(const ContainerNode::ptr_t& root, MetaData::ptr_t& metadata);
    // The profile the EXIF "InterColorProfile" holds; false (profile cleared when it does not
    // parse) otherwise.
    static bool ReadIccFromExif(const ContainerNode::ptr_t& root, DataStorage::ProfilePtr& profile);
    // The APP2 chunks joined in sequence order up to the first chunk that is missing (a gap would
    // shift every tag behind it); false when there are none.
    bool AssembleIccProfile(DataStorage::ProfilePtr& profile);
    // The EXIF thumbnail ("/TMP/IFD1" "JPEGInterchangeFormatArray") when its aspect matches the
    // image's and its longer side reaches minimumSide; false otherwise, never an error.
    bool DecodeExifThumbnail(const ContainerNode::ptr_t& root, DataStorage::PixelPlane& plane, int minimumSide,
                             DataStorage::ProgressData* progress);
    // The image's size, then the EXIF thumbnail's when it reads and matches the aspect.
    QList<QSize> ListThumbnailSizes(const ContainerNode::ptr_t& root);

    // ---- Writer markers (JpegMetadataWrite.cpp), between StartCompress and the first row.
    // APP1 "Exif" with IFD0 and IFD1; without IFD1 (the thumbnail) when the two reach 65531
    // bytes, left out when IFD0 alone does.
    void WriteExif(const ContainerNode::ptr_t& ifd0, const ContainerNode::ptr_t& ifd1);
    // The TIFF body (big endian) of IFD0 and IFD1 (none when null) appended to target.
    static void WriteExifBody(const ContainerNode::ptr_t& ifd0, const ContainerNode::ptr_t& ifd1, BaseReadWrite& target);
    // APP13 "Photoshop 3.0" with the IIM datasets of the document's "IPTC" section (none without).
    void WriteIptcMarker(const MetaData::ptr_t& metadata);
    // APP1 with the XMP namespace and the packet (1 to 65503 bytes, else nothing).
    void WriteXmpMarker(const QByteArray& packet);
    // APP2 "ICC_PROFILE" chunks of at most 65519 bytes (at most 255 of them).
    void WriteIccMarkers(const QByteArray& profile);
    // A JPEG file of the plane scaled to at most 256 pixels, RGB, quality 90.
    static QByteArray MakeExifThumbnail(const DataStorage::PixelPlane& plane);
    // A JPEG file of an RGB888 image: JFIF at 72 dots per inch, an Adobe marker, optimised
    // Huffman tables.
    static QByteArray EncodeRgbImage(QImage& rgb, int quality);

    // Readers: the source manager's position, bypassing libjpeg's buffer.
    qint64 GetPos() override;
    bool SetPos(qint64 pos) override;
    quint8 ReadU8() override;

    // Filled and read by the metadata reading; only initialised here.
    double XResolution = 72.0;
    double YResolution = 72.0;
    qint32 ResolutionUnit = 2;
    quint16 Orientation = 1;
    QString Model;
    QString Make;
    QString Author;
    QString Copyright;

private:
    struct ErrorManager
    {
        jpeg_error_mgr pub;
        void (*standardEmit)(j_common_ptr, int) = nullptr;
        bool scanCutShort = false;  // libjpeg's warning that entropy data met a marker early
    };

    void createDecompressor();
    static void emitMessage(j_common_ptr cinfo, int level);
    static void limitScans(j_common_ptr cinfo);

    ErrorManager m_error;
    jpeg_progress_mgr m_scanLimit{};
    std::unique_ptr<jpeg_decompress_struct> m_decompressor;
    std::unique_ptr<jpeg_compress_struct> m_compressor;
    std::unique_ptr<MyJpegSourceMgr> m_source;
    std::unique_ptr<JpegDestinationMgr> m_destination;
};

namespace Detail {
// Whether a declared image of that many pixels can come from that many bytes of coded data
// (bytes < 0: unknown, always true). Huffman coding spends at least one bit on every 8 x 8
// block; arithmetic coding can go far below, so it gets a much wider bound.
bool JpegSizeFitsData(quint64 pixels, qint64 bytes, bool arithmetic);
}  // namespace Detail

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
