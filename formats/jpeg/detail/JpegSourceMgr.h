#pragma once
// The managers that tie libjpeg to the system's data:
// - MyJpegSourceMgr: libjpeg's source (a 64 KB input buffer) plus the marker payloads that
//   the marker readers collect while a header is read (ICC chunks by sequence number, EXIF, XMP,
//   IPTC, comments). FileJpegSourceMgr reads a QIODevice, ExternalJpegSourceMgr a stream from a
//   base offset (JPEG data inside another file). Neither owns its data source.
// - JpegDestinationMgr: libjpeg's destination over a QIODevice through a 4096-byte buffer.
//
// The source never suspends: at the end of the data it hands libjpeg an end-of-image marker, and
// libjpeg completes the image as it does for premature ends. Its term step moves the data source
// back right behind the last byte that libjpeg consumed. A destination write that the device
// takes short throws FileFormatError "Write error!" out of libjpeg.

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

class QIODevice;

namespace Orvex {
namespace Document {
namespace FileFormat {

class BaseReadWrite;

class MyJpegSourceMgr
{
public:
    // libjpeg-turbo decodes Huffman data on its fast path only while the buffer still holds a
    // few KB past the current MCU: a small buffer would keep it on the slow path most of the time.
    static constexpr int BufferSize = 65536;

    MyJpegSourceMgr();
    // The data ended before libjpeg had what it asked for: the image was completed, not read.
    bool ranOut() const { return m_ranOut; }
    virtual ~MyJpegSourceMgr();
    MyJpegSourceMgr(const MyJpegSourceMgr&) = delete;
    MyJpegSourceMgr& operator=(const MyJpegSourceMgr&) = delete;

    virtual bool Seek(qint64 pos) = 0;
    virtual qint64 Pos() = 0;
    virtual qint64 Read(char* buffer, qint64 max) = 0;
    virtual bool GetChar(char* c) = 0;
    // Bytes of JPEG data in all (from position 0 on); -1 when unknown.
    virtual qint64 Size() = 0;

    // libjpeg's view of this manager (handed to the decompressor as its source).
    jpeg_source_mgr* LibjpegSource() { return &m_link.pub; }
    static MyJpegSourceMgr* FromLibjpeg(j_decompress_ptr cinfo);
    // Bytes of the data not yet consumed by libjpeg.
    qint64 BytesLeft();

    std::vector<QByteArray> iccChunks;  // one entry per expected chunk, sequence 1 first
    QByteArray exif;                    // from the TIFF header on
    QStringList comments;               // one per COM marker, Latin-1, in file order
    QByteArray iptc;
    qint64 iptcOwed = 0;                // IPTC bytes its marker could not hold, for the next ones
    QByteArray xmp;

private:
    friend struct JpegSourceCallbacks;
    struct Link
    {
        jpeg_source_mgr pub;
        MyJpegSourceMgr* self;
    };
    // Bytes of the buffer that came from the data (not the end-of-image stand-in).
    qint64 realBytesInBuffer() const { return m_fakeEnd ? 0 : qint64(m_link.pub.bytes_in_buffer); }

    Link m_link;
    bool m_fakeEnd = false;
    bool m_ranOut = false;
    std::vector<JOCTET> m_buffer = std::vector<JOCTET>(BufferSize);
};

class FileJpegSourceMgr : public MyJpegSourceMgr
{
public:
    explicit FileJpegSourceMgr(QIODevice* device) : m_device(device) {}
    bool Seek(qint64 pos) override;
    qint64 Pos() override;
    qint64 Read(char* buffer, qint64 max) override;
    bool GetChar(char* c) override;
    qint64 Size() override;

private:
    QIODevice* m_device;
};

class ExternalJpegSourceMgr : public MyJpegSourceMgr
{
public:
    ExternalJpegSourceMgr(BaseReadWrite* stream, quint32 base) : m_stream(stream), m_base(base) {}
    bool Seek(qint64 pos) override;
    qint64 Pos() override;
    qint64 Read(char* buffer, qint64 max) override;
    bool GetChar(char* c) override;
    qint64 Size() override;

private:
    BaseReadWrite* m_stream;
    quint32 m_base;
};

struct JpegDestinationMgr
{
    static constexpr int BufferSize = 4096;

    explicit JpegDestinationMgr(QIODevice* device);
    static JpegDestinationMgr* FromLibjpeg(j_compress_ptr cinfo);

    jpeg_destination_mgr pub;
    JpegDestinationMgr* self;
    QIODevice* device;
    JOCTET buffer[BufferSize];
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
