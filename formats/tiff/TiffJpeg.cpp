#include "formats/tiff/detail/TiffJpeg.h"

#include "formats/framework/FileFormatError.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

[[noreturn]] void errorExit(j_common_ptr)
{
    ThrowFileFormatError("Read error!");
}

// Warnings of data libjpeg can go on with pass in silence; a chunk whose entropy-coded data ends
// before its last block is a short chunk, as a short strip of any other compression is (libjpeg
// would make up the rest).
void onMessage(j_common_ptr c, int level)
{
    if (level < 0 && c->err->msg_code == JWRN_HIT_MARKER)
        ThrowFileFormatError("Read error!");
}

}  // namespace

struct TiffJpegDecoder::State
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    bool created = false;
    bool ycbcr = false;
    int components = 1;
    std::vector<quint8> row;
};

TiffJpegDecoder::TiffJpegDecoder(const QByteArray& tables, bool ycbcr, int components) : m_state(new State)
{
    State& s = *m_state;
    s.ycbcr = ycbcr;
    s.components = components;
    s.cinfo.err = jpeg_std_error(&s.error);
    s.error.error_exit = &errorExit;
    s.error.emit_message = &onMessage;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    if (tables.size() <= 4)
        return;
    try {
        jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(tables.constData()),
                     static_cast<unsigned long>(tables.size()));
        // an abbreviated stream of tables only: they stay with the decompressor for every chunk
        jpeg_read_header(&s.cinfo, FALSE);
    } catch (...) {
        jpeg_destroy_decompress(&s.cinfo);
        throw;
    }
}

TiffJpegDecoder::~TiffJpegDecoder()
{
    if (m_state->created)
        jpeg_destroy_decompress(&m_state->cinfo);
}

void TiffJpegDecoder::Decode(const quint8* in, size_t size, quint32 width, quint32 rows, quint32 maxRows, quint8* out)
{
    State& s = *m_state;
    jpeg_decompress_struct& c = s.cinfo;
    try {
        jpeg_mem_src(&c, in, static_cast<unsigned long>(size));
        if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK)
            ThrowFileFormatError("Read error!");
        if (s.ycbcr) {
            c.jpeg_color_space = JCS_YCbCr;
            c.out_color_space = JCS_RGB;
        } else {
            c.jpeg_color_space = JCS_UNKNOWN;
            c.out_color_space = JCS_UNKNOWN;
        }
        // a stream far larger than its chunk would make libjpeg allocate for all of it
        if (c.image_width < width || c.image_height < rows || c.image_width > width + 16 ||
            c.image_height > maxRows + 16 || c.num_components != s.components || c.data_precision != 8)
            ThrowFileFormatError("Read error!");
        jpeg_start_decompress(&c);
        if (c.output_components != s.components)
            ThrowFileFormatError("Read error!");
        const size_t rowBytes = size_t(width) * size_t(s.components);
        s.row.resize(size_t(c.output_width) * size_t(c.output_components));
        for (quint32 y = 0; y < rows; ++y) {
            JSAMPROW line = s.row.data();
            if (jpeg_read_scanlines(&c, &line, 1) != 1)
                ThrowFileFormatError("Read error!");
            std::memcpy(out + size_t(y) * rowBytes, s.row.data(), rowBytes);
        }
        // the tables stay for the next chunk
        jpeg_abort_decompress(&c);
    } catch (...) {
        jpeg_abort_decompress(&c);
        throw;
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
