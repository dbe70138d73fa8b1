/*
 * Decodes PNG files with libpng into a reference image and reference metadata, compares planes
 * with that image, and builds PNG files in memory. Both readers take one path: libpng pulls bytes
 * through readFn from a Source, and an error runs errorFn, which jumps back to the setjmp branch
 * for cleanup and a result whose ok is false. differsFromLibpng sets the samples from samplesOf
 * against such an Image and names the first mismatch. ScopedTimeZone changes TZ for the whole
 * process.
 */
#include "png_oracle.h"

#include "format_test_support.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <QFileInfo>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <ctime>
#include <cstring>

namespace pngtest {

using namespace Orvex::DataStorage;

namespace {

// Read cursor over a borrowed byte array, which must outlive the libpng read struct that points
// here.
struct Source
{
    const QByteArray* data;
    size_t pos;
};

// Delivers all n bytes or fails: at position 96 of a 100-byte file, a request for 8 ends in
// png_error, which does not return, so the copy is never reached.
void readFn(png_structp png, png_bytep out, size_t n)
{
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (s->pos + n > size_t(s->data->size()))
        png_error(png, "read past the end");
    std::memcpy(out, s->data->constData() + s->pos, n);
    s->pos += n;
}

// libpng requires that an error handler not return. The message is stored in the caller's QString
// before the jump, since the setjmp branch reads it from there.
void errorFn(png_structp png, png_const_charp message)
{
    auto* msg = static_cast<QString*>(png_get_error_ptr(png));
    *msg = QString::fromLatin1(message);
    longjmp(png_jmpbuf(png), 1);
}

// Warnings are dropped, so a file that libpng merely warns about still decodes as ok.
void warningFn(png_structp, png_const_charp) {}

}  // namespace

Image decodeWithLibpng(const QByteArray& file)
{
    Image img;
    QString message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, errorFn, warningFn);
    png_infop info = png_create_info_struct(png);
    Source src{&file, 0};
    // declared before setjmp: a longjmp out of libpng skips the destructors of later locals
    std::vector<png_bytep> rows;
    std::vector<quint8> buffer;
    // setjmp returns 0 on the first pass; a libpng error comes back here with 1, so this branch is
    // the cleanup for every failure below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        img.ok = false;
        img.error = message;
        return img;
    }
    png_set_read_fn(png, &src, readFn);
    // Makes a CRC mismatch fatal in ancillary chunks too; by default libpng only warns about those
    // and discards the chunk.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, 16384, 16384);  // the oracle must not allocate what a damaged file declares
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Taken from the header as stored, before the transformations below change what the getters
    // report.
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) && !(colorType & PNG_COLOR_MASK_ALPHA);
    png_color_16p background = nullptr;
    const bool bkgd = png_get_bKGD(png, info, &background) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (trns)
        png_set_tRNS_to_alpha(png);
    if (trns && colorType != PNG_COLOR_TYPE_PALETTE && bkgd) {
        img.compose = true;
        // Spreads a low-depth grey over 0..255, as the expansion does to the pixels: 4-bit 9
        // becomes 9 * 17 = 153, 2-bit 2 becomes 170.
        const int scale = depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1;
        const int v[3] = {colorType == PNG_COLOR_TYPE_GRAY ? background->gray : background->red, background->green,
                          background->blue};
        for (int i = 0; i < 3; ++i)
            img.background[i] = depth == 16 ? v[i] : (v[i] * scale) & 0xFF;
    }
    // PNG stores 16-bit samples high byte first; the swap puts the low byte first, so the rows can
    // be copied straight into words.
    if (depth == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    // Applies the transformations requested above, so they must all come before it. The getters
    // below then describe the output: a palette image with tRNS reports 4 channels of 8 bits.
    png_read_update_info(png, info);
    img.width = int(png_get_image_width(png, info));
    img.height = int(png_get_image_height(png, info));
    img.channels = png_get_channels(png, info);
    img.depth = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // One block without padding between rows, which Image::sample relies on when it computes its
    // index.
    buffer.resize(rowBytes * size_t(img.height));
    rows.resize(size_t(img.height));
    for (int y = 0; y < img.height; ++y)
        rows[size_t(y)] = buffer.data() + rowBytes * size_t(y);
    png_read_image(png, rows.data());
    // Reads on through the chunks after the pixels, so damage there fails the decode as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Fills either words or bytes, never both; Image::sample picks the one to read by depth.
    if (img.depth == 16) {
        img.words.resize(buffer.size() / 2);
        std::memcpy(img.words.data(), buffer.data(), buffer.size());
    } else {
        img.bytes = std::move(buffer);
    }
    img.ok = true;
    return img;
}

Ancillary ancillaryWithLibpng(const QByteArray& file)
{
    Ancillary a;
    QString message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, errorFn, warningFn);
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    Source src{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        return a;
    }
    png_set_read_fn(png, &src, readFn);
    // Stops at the start of the image data, so only chunks placed before it are reported.
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
        a.hasPhys = true;
        a.physX = x;
        a.physY = y;
        a.physUnit = unit;
    }
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    // If several texts have this key, the last one wins.
    for (int i = 0; i < count; ++i)
        if (QByteArray(text[i].key) == "Software")
            a.software = QString::fromUtf8(text[i].text, int(text[i].text_length));
    png_timep t = nullptr;
    if (png_get_tIME(png, info, &t)) {
        a.hasTime = true;
        a.year = t->year;
        a.month = t->month;
        a.day = t->day;
        a.hour = t->hour;
        a.minute = t->minute;
        a.second = t->second;
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length)) {
        a.iccName = QByteArray(name);
        a.iccProfile = QByteArray(reinterpret_cast<const char*>(profile), int(length));
    }
    png_destroy_read_struct(&png, &info, &end);
    a.ok = true;
    return a;
}

// Big-endian, as PNG stores its integers; each cast keeps the low 8 bits, so 258 gives 00 00 01
// 02.
QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// The builder appends in call order and checks nothing, so a well-formed file needs this call
// first and iend() last.
Builder& Builder::signature()
{
    m_bytes.append("\x89PNG\r\n\x1a\n", 8);
    return *this;
}

// The length counts the data alone, while the CRC covers type and data. Empty data gives a 12-byte
// chunk. The type must supply four characters.
Builder& Builder::chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    m_bytes += be32(quint32(data.size())) + body
        + be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return *this;
}

Builder& Builder::badChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    // Inverting the right CRC guarantees a mismatch whatever the content.
    m_bytes += be32(quint32(data.size())) + body
        + be32(~quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return *this;
}

// Writes 13 bytes, with compression and filter method fixed at 0. Values are not validated, so
// invalid combinations can be built too.
Builder& Builder::ihdr(quint32 w, quint32 h, int depth, int colorType, int interlace)
{
    QByteArray d = be32(w) + be32(h);
    d.append(char(depth)).append(char(colorType)).append(char(0)).append(char(0)).append(char(interlace));
    return chunk("IHDR", d);
}

QByteArray zlibOf(const QByteArray& raw, bool rawDeflate, int level)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, rawDeflate ? -15 : 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, so the single deflate call with Z_FINISH can complete
    // the stream; the array is then cut to total_out.
    QByteArray out(int(deflateBound(&z, uLong(raw.size()))) + 16, 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Plane samples (colour ids, then transparency), 16-bit wide whatever the plane's type.
std::vector<quint16> samplesOf(const PixelPlane& plane)
{
    const PixelFormat f = plane.pixelFormat(ChannelMasks::RegionIds);
    const PixelFormat wide(f.channelMask(), plane.commonType());
    std::vector<quint16> out(size_t(plane.width()) * plane.height() * size_t(f.count()));
    if (plane.commonType() == ChannelU16) {
        tGetData(plane, plane.rect(), out.data(), 0, f);
    } else {
        // 8-bit samples are widened without scaling: 255 stays 255, not 65535.
        std::vector<quint8> b(out.size());
        tGetData(plane, plane.rect(), b.data(), 0, f);
        std::copy(b.begin(), b.end(), out.begin());
    }
    return out;
}

// Compares a decoded plane with libpng's image: colour (grey against red when the palette is a
// grey ramp) and transparency (full where libpng has none). The first difference, or empty.
std::string differsFromLibpng(const PixelPlane& plane, const pngtest::Image& img)
{
    if (plane.width() != img.width || plane.height() != img.height)
        return "size";
    const std::vector<quint16> ours = samplesOf(plane);
    const int k = plane.pixelFormat(ChannelMasks::RegionIds).count();
    const bool greyPlane = plane.hasChannel(ChannelIds::Gray);
    const int colours = greyPlane ? 1 : 3;
    const int full = plane.commonType() == ChannelU16 ? 65535 : 255;
    const bool oracleAlpha = img.channels == 2 || img.channels == 4;
    const int oracleColours = oracleAlpha ? img.channels - 1 : img.channels;
    // The plane must carry transparency even where libpng's image has none; it is the last sample
    // of each pixel, p[colours].
    if (k != colours + 1)
        return "channels";
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const quint16* p = ours.data() + (size_t(y) * img.width + x) * k;
            // Where a background applies, a fully transparent pixel is expected to hold that
            // colour and be opaque. compose is set only along with tRNS, so the alpha sample read
            // here exists.
            const bool composed = img.compose && img.sample(x, y, oracleColours) == 0;
            for (int c = 0; c < colours; ++c) {
                // A grey reference has one colour sample, which every colour channel of the plane
                // must equal.
                const int oc = oracleColours == 1 ? 0 : c;
                const int expected = composed ? img.background[oc] : img.sample(x, y, oc);
                if (p[c] != expected)
                    return "colour " + std::to_string(c) + " at " + std::to_string(x) + "," + std::to_string(y) + ": "
                        + std::to_string(p[c]) + " vs " + std::to_string(expected);
            }
            // The loop compared a grey plane with red only; green and blue must match it too, or
            // colour was lost.
            if (greyPlane && oracleColours == 3 && !composed
                && (img.sample(x, y, 1) != p[0] || img.sample(x, y, 2) != p[0]))
                return "grey plane of a coloured image";
            const int alpha = oracleAlpha && !composed ? img.sample(x, y, oracleColours) : full;
            if (p[colours] != alpha)
                return "alpha at " + std::to_string(x) + "," + std::to_string(y);
        }
    return std::string();
}

QStringList validFiles()
{
    QStringList files;
    for (const QString& f : formattest::testFiles("png", {"*.png"})) {
        const QString name = QFileInfo(f).fileName();
        // Tests the bare file name, so directory names play no part; the match is case-sensitive.
        if (!name.startsWith("x") && !name.startsWith("bad-"))
            files << f;
    }
    return files;
}

// m_had is kept because an unset TZ and an empty one both read back as an empty array. tzset makes
// the C library take up the new value.
ScopedTimeZone::ScopedTimeZone(const char* tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", tz);
    tzset();
}

// Puts back what the constructor found, so nested instances must end in reverse order of creation.
ScopedTimeZone::~ScopedTimeZone()
{
    if (m_had)
        qputenv("TZ", m_old);
    else
        qunsetenv("TZ");
    tzset();
}

}  // namespace pngtest
