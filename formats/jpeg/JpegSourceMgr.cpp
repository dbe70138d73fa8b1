/*
 * Feeds libjpeg from a device or an embedded stream and takes its compressed output to a device.
 * libjpeg calls plain function pointers with its own struct; each callback finds its C++ manager
 * again through a self pointer stored next to that struct. On the reading side a refill goes
 * through the virtual Read, and two flags record whether the buffer holds real data and whether
 * the data ever ran out. On the writing side a full buffer is flushed whole and the rest goes out
 * at the end.
 */
#include "formats/jpeg/detail/JpegSourceMgr.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct JpegSourceCallbacks
{
    static void fill(MyJpegSourceMgr& m)
    {
        jpeg_source_mgr& src = m.m_link.pub;
        src.next_input_byte = m.m_buffer.data();
        const qint64 n = m.Read(reinterpret_cast<char*>(m.m_buffer.data()), MyJpegSourceMgr::BufferSize);
        // A read error (negative) and the end of the data (0) are treated alike. m_fakeEnd
        // describes the present buffer only, while m_ranOut stays set until the source is started
        // again.
        m.m_fakeEnd = n <= 0;
        m.m_ranOut = m.m_ranOut || m.m_fakeEnd;
        if (n > 0) {
            src.bytes_in_buffer = size_t(n);
        } else {
            // the data ended: an end-of-image marker lets libjpeg finish as for a premature end
            m.m_buffer[0] = 0xFF;
            m.m_buffer[1] = JPEG_EOI;
            src.bytes_in_buffer = 2;
        }
    }

    static void initSource(j_decompress_ptr cinfo)
    {
        MyJpegSourceMgr* m = MyJpegSourceMgr::FromLibjpeg(cinfo);
        m->Seek(0);
        // Bytes left from earlier reading no longer match the position after the seek; a count of
        // zero forces a fresh fill.
        cinfo->src->bytes_in_buffer = 0;
        m->m_fakeEnd = false;
        m->m_ranOut = false;
    }

    static boolean fillInputBuffer(j_decompress_ptr cinfo)
    {
        fill(*MyJpegSourceMgr::FromLibjpeg(cinfo));
        return TRUE;
    }

    static void skipInputData(j_decompress_ptr cinfo, long n)
    {
        if (n <= 0)
            return;
        MyJpegSourceMgr* m = MyJpegSourceMgr::FromLibjpeg(cinfo);
        jpeg_source_mgr& src = m->m_link.pub;
        // Skipping 100000 with 30000 buffered leaves 70000, then 4464 after a full buffer of
        // 65536, and the last fill is entered at 4464. Past the end of the data the loop still
        // finishes, because each fill supplies two bytes.
        while (size_t(n) > src.bytes_in_buffer) {
            n -= long(src.bytes_in_buffer);
            fill(*m);
        }
        src.next_input_byte += n;
        src.bytes_in_buffer -= size_t(n);
    }

    static void termSource(j_decompress_ptr cinfo)
    {
        MyJpegSourceMgr* m = MyJpegSourceMgr::FromLibjpeg(cinfo);
        // The device is ahead of libjpeg by what is still buffered: at position 65536 with 1000
        // bytes unread it goes back to 64536.
        m->Seek(m->Pos() - m->realBytesInBuffer());
    }
};

MyJpegSourceMgr::MyJpegSourceMgr()
{
    m_link.self = this;
    jpeg_source_mgr& s = m_link.pub;
    s.next_input_byte = m_buffer.data();
    s.bytes_in_buffer = 0;
    s.init_source = &JpegSourceCallbacks::initSource;
    s.fill_input_buffer = &JpegSourceCallbacks::fillInputBuffer;
    s.skip_input_data = &JpegSourceCallbacks::skipInputData;
    s.resync_to_restart = &jpeg_resync_to_restart;
    s.term_source = &JpegSourceCallbacks::termSource;
}

MyJpegSourceMgr::~MyJpegSourceMgr() = default;

MyJpegSourceMgr* MyJpegSourceMgr::FromLibjpeg(j_decompress_ptr cinfo)
{
    // The cast holds only while pub is the first member of Link and the source was set from
    // LibjpegSource().
    return reinterpret_cast<Link*>(cinfo->src)->self;
}

qint64 MyJpegSourceMgr::BytesLeft()
{
    const qint64 size = Size();
    if (size < 0)
        return -1;
    // Pos() counts bytes already fetched into the buffer, so the unread ones are taken off again.
    const qint64 consumed = Pos() - realBytesInBuffer();
    return std::max<qint64>(0, size - consumed);
}

bool FileJpegSourceMgr::Seek(qint64 pos) { return m_device->seek(pos); }
qint64 FileJpegSourceMgr::Pos() { return m_device->pos(); }
qint64 FileJpegSourceMgr::Read(char* buffer, qint64 max) { return m_device->read(buffer, max); }
bool FileJpegSourceMgr::GetChar(char* c) { return m_device->getChar(c); }
qint64 FileJpegSourceMgr::Size() { return m_device->isSequential() ? -1 : m_device->size(); }

// Positions seen by libjpeg start at the base: with a base of 500, Seek(0) goes to 500 in the
// stream and Pos() there gives 0.
bool ExternalJpegSourceMgr::Seek(qint64 pos) { return m_stream->SetPos(pos + m_base); }
qint64 ExternalJpegSourceMgr::Pos() { return m_stream->GetPos() - m_base; }
qint64 ExternalJpegSourceMgr::Read(char* buffer, qint64 max) { return m_stream->ReadBytes(buffer, max); }
bool ExternalJpegSourceMgr::GetChar(char* c) { return m_stream->ReadBytes(c, 1) > 0; }
qint64 ExternalJpegSourceMgr::Size()
{
    const qint64 size = m_stream->GetSize();
    // A stream size of 0 or less counts as unknown, while a base beyond the end gives 0 bytes.
    return size > 0 ? std::max<qint64>(0, size - m_base) : -1;
}

namespace {

void writeOut(j_compress_ptr cinfo, qint64 n)
{
    JpegDestinationMgr* d = JpegDestinationMgr::FromLibjpeg(cinfo);
    if (n > 0 && d->device->write(reinterpret_cast<const char*>(d->buffer), n) != n)
        ThrowFileFormatError("Write error!");
}

void initDestination(j_compress_ptr) {}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    // libjpeg calls this when the buffer is full, so all of it is written whatever free_in_buffer
    // says.
    writeOut(cinfo, JpegDestinationMgr::BufferSize);
    JpegDestinationMgr* d = JpegDestinationMgr::FromLibjpeg(cinfo);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = JpegDestinationMgr::BufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JpegDestinationMgr* d = JpegDestinationMgr::FromLibjpeg(cinfo);
    // Only the used part is written: with 4000 of 4096 bytes free, 96 go out.
    writeOut(cinfo, qint64(JpegDestinationMgr::BufferSize) - qint64(d->pub.free_in_buffer));
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = JpegDestinationMgr::BufferSize;
}

}  // namespace

JpegDestinationMgr::JpegDestinationMgr(QIODevice* dev) : self(this), device(dev)
{
    pub.next_output_byte = buffer;
    pub.free_in_buffer = BufferSize;
    pub.init_destination = &initDestination;
    pub.empty_output_buffer = &emptyOutputBuffer;
    pub.term_destination = &termDestination;
}

JpegDestinationMgr* JpegDestinationMgr::FromLibjpeg(j_compress_ptr cinfo)
{
    // As on the source side, pub has to remain the first member for this cast.
    return reinterpret_cast<JpegDestinationMgr*>(cinfo->dest)->self;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
