// Files as ImageMagick, libtiff's tiffcp, libjpeg's cjpeg and jpegtran and libwebp's cwebp and
// img2webp write them, opened through the format manager as the editor opens them: each decodes
// to the pixels that the writing tool's own decoder (convert, djpeg, dwebp) gets from it, and
// saved back through the manager in its own format it reads in that decoder as the pixels it had
// (lossless formats) or at least as an image of its size (lossy ones). The fixtures are made in
// the test from one pattern of colour and transparency steps, odd in both sides so that row
// padding, partial tiles and chroma subsampling show.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Runs while the namespace-scope objects are initialised, so the environment is in place before
// the first test starts. SavedBackTheToolReadsIt writes its settings through this pointer, which
// makes them state shared by the whole run.
formattest::Environment* const g_env = formattest::Environment::Install();

// Neither side is a multiple of 2, 3, 5, 8 or 16, which is what leaves remainders in the files. A
// 24-bit row takes 183 bytes, a 1-bit row ends with 3 unused bits, and tiles of 16x16 need 4
// columns and 3 rows, the last ones only 13 pixels wide and 5 high. Both sides must stay above 1,
// as pattern() divides by side - 1.
const int kWidth = 61;
const int kHeight = 37;

// The pattern as RGBA bytes: steps of colour, transparency between 64 and 240 (never 0, so that
// no writer may drop the colour under it).
QByteArray pattern()
{
    // Tightly packed, without row padding: 61 * 37 * 4 = 9028 bytes. writePam() writes this block
    // as it is, and the Pattern oracle compares against it byte for byte.
    QByteArray p(kWidth * kHeight * 4, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Rows run from the top down, four bytes a pixel; pixel (1, 1) therefore starts at
            // byte (61 + 1) * 4 = 248.
            char* px = p.data() + (y * kWidth + x) * 4;
            // Red rises from 0 in the first column to exactly 255 in the last, with integer
            // division: column 1 gets 255 / 60 = 4. Mirrored or shifted columns therefore change
            // the samples. Green does the same down the rows, row 1 getting 255 / 36 = 7.
            px[0] = char(x * 255 / (kWidth - 1));
            px[1] = char(y * 255 / (kHeight - 1));
            // Evaluated from left to right, as ((x + y) % 17) * 15, so blue climbs from 0 to 240
            // in steps of 15 along the diagonals and then starts again. Pixel (60, 36) has 96 % 17
            // = 11 and gets 165.
            px[2] = char((x + y) % 17 * 15);
            // The remainder is at most 22, hence the top value 64 + 22 * 8 = 240. Pixel (60, 36)
            // has 216 % 23 = 9 and gets 64 + 72 = 136. A step of 3 along x keeps transparency from
            // following the blue diagonals.
            px[3] = char(64 + (3 * x + y) % 23 * 8);
        }
    return p;
}

// Writes the RGBA bytes as a PAM, the one input from which the other source images are made. rgba
// must hold kWidth * kHeight * 4 bytes, as the header states these sides and four channels
// whatever is passed. The file is closed when f goes out of scope, so it is complete by the time a
// caller gives its path to a tool.
bool writePam(const QString& path, const QByteArray& rgba)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The samples must follow the newline after ENDHDR at once; an extra byte here would shift
    // every channel.
    f.write(QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                .arg(kWidth)
                .arg(kHeight)
                .toLatin1());
    f.write(rgba);
    return true;
}

// The samples of a binary PNM or PAM (maxval 255) widened to RGBA; empty when it is not one.
QByteArray pnmAsRgba(const QByteArray& pnm)
{
    // Two kinds of input arrive here: PAM, which dwebp writes and which is parsed below, and the
    // older PNM kinds from djpeg, which formattest::parsePnm takes apart. Both leave the sides,
    // the channel count and the packed samples for the common widening further down.
    int w = 0, h = 0, channels = 0;
    QByteArray samples;
    if (pnm.startsWith("P7\n")) {
        // The first ENDHDR line closes the header. Searching from the front matters, because the
        // binary samples behind it may hold any bytes.
        const int end = pnm.indexOf("ENDHDR\n");
        if (end < 0)
            return QByteArray();
        // Only the three fields that give the layout are read; MAXVAL and TUPLTYPE are passed
        // over, so the samples are taken as 8-bit. A field that is absent or not a number leaves
        // 0, which the range check below turns into an empty result.
        for (const QByteArray& line : pnm.left(end).split('\n')) {
            const QList<QByteArray> kv = line.split(' ');
            if (kv.size() == 2 && kv[0] == "WIDTH")
                w = kv[1].toInt();
            else if (kv.size() == 2 && kv[0] == "HEIGHT")
                h = kv[1].toInt();
            else if (kv.size() == 2 && kv[0] == "DEPTH")
                channels = kv[1].toInt();
        }
        // 7 is the length of "ENDHDR\n", which left(end) above did not include.
        samples = pnm.mid(end + 7);
    } else if (!formattest::parsePnm(pnm, w, h, channels, samples)) {
        return QByteArray();
    }
    // This has to come before the buffer is sized and the samples are read: it refuses empty
    // sides, channel counts that do not fit into RGBA, and data cut short. Bytes beyond w * h *
    // channels are ignored.
    if (w <= 0 || h <= 0 || channels < 1 || channels > 4 || samples.size() < w * h * channels)
        return QByteArray();
    // Filled with 255 so that images without an alpha channel come out opaque; the loop writes
    // alpha only where the source has it.
    QByteArray out(w * h * 4, char(255));
    for (int i = 0; i < w * h; ++i) {
        const char* s = samples.constData() + i * channels;
        char* d = out.data() + i * 4;
        // One channel is grey and two are grey with alpha, so (40, 200) becomes 40 40 40 200. With
        // three or four channels the samples are copied in their order, so (10, 20, 30) becomes 10
        // 20 30 255.
        if (channels <= 2) {
            d[0] = d[1] = d[2] = s[0];
            if (channels == 2)
                d[3] = s[1];
        } else {
            std::copy(s, s + channels, d);
        }
    }
    return out;
}

// The value picks two things that must agree: the command that decode() runs and the sample layout
// in which loadedBytes() hands over the opened image. The 16-bit values must also be listed in
// wide(). A new value needs a branch in decode(), and one in loadedBytes() unless 8-bit RGBA suits
// it.
enum class Oracle
{
    Magick,      // ImageMagick's decode of the first image, upright, as RGBA
    MagickCmyk,  // ImageMagick's decode of the first image as CMYK with alpha
    Magick16,    // as Magick in 16-bit samples
    // As MagickCmyk in 16-bit samples, five to a pixel.
    MagickCmyk16,
    MagickLab,   // ImageMagick's L, a and b and alpha
    Djpeg,       // libjpeg's djpeg, as RGBA
    Dwebp,       // libwebp's dwebp, as RGBA
    Pattern,     // the pattern the file was made from (lossless writers only)
};

// One row of the tables below. The rows are initialised by position, so the order of the fields is
// part of their meaning, and a new field belongs at the end or into every row.
struct Case
{
    // Becomes the last part of the test's name through caseName(), so it may hold only letters,
    // digits and underscores and must be unique within its table.
    const char* name;
    // Written without the dot. It ends the names of the fixture, the scratch file and the file
    // saved back, and ImageMagick chooses its output format by it unless the recipe gives a prefix
    // such as BMP3:.
    const char* suffix;
    // Commands run in turn, ';' between them, arguments split at blanks: {pam} is the pattern as
    // PAM, {png} as PNG, {ppm} as opaque PPM, {tmp} a scratch file of the case's suffix and {out}
    // the fixture.
    const char* recipe;
    // Should read the file without losing what the case is about: a 16-bit case read through an
    // 8-bit oracle would no longer notice a wrong low byte.
    Oracle oracle;
    // Counted in steps of the compared sample depth: 1 means 1 of 255 with an 8-bit oracle but 1
    // of 65535 with a 16-bit one.
    int tolerance;  // largest sample difference to the oracle
    // Largest difference of the file saved back, read by the oracle, to the oracle's decode of the
    // fixture; -1 when only its size is checked (lossy formats).
    int savedTolerance;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name; without it
// the struct would be shown as raw bytes. It must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// clang-format off
const Case kMagickPng[] = {
    {"png_16bit_rgba", "png", "convert {pam} -depth 16 -gamma 1.3 {out}", Oracle::Magick16, 0, 0},
    {"png_palette_trns", "png", "convert {pam} -colors 60 PNG8:{out}", Oracle::Magick, 0, 0},
    {"png_grey_alpha", "png", "convert {pam} -colorspace Gray -define png:color-type=4 {out}", Oracle::Magick, 0, 0},
    {"png_grey_16bit", "png", "convert {ppm} -colorspace Gray -depth 16 {out}", Oracle::Magick16, 0, 0},
    {"png_interlaced_16bit", "png", "convert {pam} -depth 16 -gamma 1.3 -interlace PNG {out}", Oracle::Magick16, 0, 0},
    {"png_gama_chrm", "png", "convert {ppm} -gamma 0.5 {out}", Oracle::Magick, 0, 0},
    {"png_icc_profile", "png", "convert {ppm} -profile /usr/share/color/icc/colord/AdobeRGB1998.icc {out}", Oracle::Magick, 0, 0},
    {"png_grey_1bit", "png", "convert {ppm} -monochrome {out}", Oracle::Magick, 0, 0},
    {"png_grey_2bit", "png", "convert {ppm} -colorspace Gray -depth 2 {out}", Oracle::Magick, 0, 0},
    {"png_grey_4bit", "png", "convert {ppm} -colorspace Gray -depth 4 {out}", Oracle::Magick, 0, 0},
    {"png_grey_alpha_16bit", "png", "convert {pam} -colorspace Gray -depth 16 {out}", Oracle::Magick16, 0, 0},
    {"png_palette_2bit", "png", "convert {ppm} -colors 4 PNG8:{out}", Oracle::Magick, 0, 0},
    {"png_rgb48", "png", "convert {ppm} -depth 16 -gamma 1.3 PNG48:{out}", Oracle::Magick16, 0, 0},
    // A colour key without a background colour makes its pixels transparent.
    {"png_rgb_colour_key", "png", "convert {ppm} -transparent black -define png:exclude-chunk=bKGD PNG24:{out}", Oracle::Magick, 0, 0},
    {"png_rgb48_colour_key", "png", "convert {ppm} -depth 16 -gamma 1.3 -transparent black -define png:exclude-chunk=bKGD PNG48:{out}", Oracle::Magick16, 0, 0},
    {"png_grey_4bit_colour_key", "png", "convert {ppm} -colorspace Gray -depth 4 -transparent black -define png:exclude-chunk=bKGD {out}", Oracle::Magick, 0, 0},
    {"png_palette_interlaced", "png", "convert {ppm} -colors 7 -interlace PNG PNG8:{out}", Oracle::Magick, 0, 0},
    {"png_stored_deflate_all_filters", "png", "convert {ppm} -define png:compression-level=0 -define png:compression-filter=5 {out}", Oracle::Magick, 0, 0},
    {"png_sbit_5", "png", "convert {ppm} -depth 5 -define png:bit-depth=8 {out}", Oracle::Magick, 0, 0},
};

// In the 16-bit recipes -gamma 1.3 has a purpose: an 8-bit sample v widened to 16 bits is v * 257,
// with both bytes alike, so swapped bytes would go unnoticed. The gamma step gives colours whose
// bytes differ. Strips of 5 rows split the 37 rows into 8 strips, the last with 2 rows. Where a
// page follows the first one, only the first is compared.
const Case kMagickTiff[] = {
    {"tiff_tiled_16", "tif", "convert {pam} -define tiff:tile-geometry=16x16 {out}", Oracle::Magick, 0, 0},
    {"tiff_strips_of_5", "tif", "convert {ppm} -define tiff:rows-per-strip=5 {out}", Oracle::Magick, 0, 0},
    {"tiff_planar", "tif", "convert {pam} -interlace plane {out}", Oracle::Magick, 0, 0},
    {"tiff_planar_lzw", "tif", "convert {ppm} -interlace plane -compress lzw {out}", Oracle::Magick, 0, 0},
    {"tiff_zip", "tif", "convert {pam} -compress zip {out}", Oracle::Magick, 0, 0},
    {"tiff_packbits", "tif", "convert {ppm} -compress rle {out}", Oracle::Magick, 0, 0},
    {"tiff_lzw_predictor2", "tif", "convert {pam} -compress lzw -define tiff:predictor=2 {out}", Oracle::Magick, 0, 0},
    {"tiff_zip_predictor2_16bit", "tif", "convert {pam} -depth 16 -gamma 1.3 -compress zip -define tiff:predictor=2 {out}", Oracle::Magick16, 0, 0},
    {"tiff_16bit_big_endian", "tif", "convert {pam} -depth 16 -gamma 1.3 -endian MSB {out}", Oracle::Magick16, 0, 0},
    {"tiff_big_endian", "tif", "convert {pam} -endian MSB {out}", Oracle::Magick, 0, 0},
    {"tiff_float_predictor3", "tif", "convert {ppm} -define quantum:format=floating-point -depth 32 -compress zip -define tiff:predictor=3 {out}", Oracle::Magick, 0, 0},
    {"tiff_jpeg", "tif", "convert {ppm} -compress jpeg -quality 95 {out}", Oracle::Magick, 2, -1},
    {"tiff_unassociated_alpha", "tif", "convert {pam} -define tiff:alpha=unassociated {out}", Oracle::Magick, 0, 0},
    {"tiff_min_is_white", "tif", "convert {ppm} -colorspace Gray -define tiff:photometric=min-is-white {out}", Oracle::Magick, 0, 0},
    {"tiff_grey_16bit", "tif", "convert {ppm} -colorspace Gray -depth 16 {out}", Oracle::Magick16, 0, 0},
    {"tiff_bilevel", "tif", "convert {ppm} -monochrome {out}", Oracle::Magick, 0, 0},
    {"tiff_icc_profile", "tif", "convert {ppm} -profile /usr/share/color/icc/colord/AdobeRGB1998.icc -compress lzw {out}", Oracle::Magick, 0, 0},
    {"tiff_two_pages", "tif", "convert {ppm} {pam} {out}", Oracle::Magick, 0, 0},
    {"tiff_grey_4bit", "tif", "convert {ppm} -colorspace Gray -depth 4 {out}", Oracle::Magick, 0, 0},
    {"tiff_grey_2bit", "tif", "convert {ppm} -colorspace Gray -depth 2 {out}", Oracle::Magick, 0, 0},
    // 12-bit samples widen to 16 bits with integer division; ImageMagick rounds.
    {"tiff_rgb_12bit", "tif", "convert {ppm} -depth 16 -gamma 1.3 -depth 12 {out}", Oracle::Magick16, 1, 1},
    {"tiff_rgb_32bit_integer", "tif", "convert {ppm} -depth 32 {out}", Oracle::Magick, 0, 0},
    {"tiff_grey_alpha", "tif", "convert {pam} -colorspace Gray {out}", Oracle::Magick, 0, 0},
    {"tiff_grey_alpha_16bit", "tif", "convert {pam} -colorspace Gray -depth 16 {out}", Oracle::Magick16, 0, 0},
    {"tiff_group4", "tif", "convert {ppm} -monochrome -compress group4 {out}", Oracle::Magick, 0, 0},
    {"tiff_group3", "tif", "convert {ppm} -monochrome -compress fax {out}", Oracle::Magick, 0, 0},
    {"tiff_palette_4bit", "tif", "convert {ppm} -colors 16 -type Palette -depth 4 {out}", Oracle::Magick, 0, 0},
    {"tiff_float_alpha_zip", "tif", "convert {pam} -define quantum:format=floating-point -depth 32 -compress zip {out}", Oracle::Magick, 0, 0},
    {"tiff_float_alpha_lzw_big_endian", "tif", "convert {pam} -define quantum:format=floating-point -depth 32 -compress lzw -endian MSB {out}", Oracle::Magick, 0, 0},
    {"tiff_16bit_lzw_predictor2_big_endian", "tif", "convert {pam} -depth 16 -gamma 1.3 -compress lzw -define tiff:predictor=2 -endian MSB {out}", Oracle::Magick16, 0, 0},
    {"tiff_16bit_tiled_big_endian", "tif", "convert {pam} -depth 16 -gamma 1.3 -define tiff:tile-geometry=16x32 -endian MSB {out}", Oracle::Magick16, 0, 0},
    {"tiff_planar_tiled_zip", "tif", "convert {pam} -interlace plane -define tiff:tile-geometry=16x16 -compress zip {out}", Oracle::Magick, 0, 0},
    {"tiff_jpeg_tiled", "tif", "convert {ppm} -compress jpeg -quality 95 -define tiff:tile-geometry=16x16 {out}", Oracle::Magick, 2, -1},
    {"tiff_jpeg_grey", "tif", "convert {ppm} -colorspace Gray -compress jpeg -quality 95 {out}", Oracle::Magick, 2, -1},
    {"tiff_fill_order_lsb_first", "tif", "convert {pam} -define tiff:fill-order=lsb -compress lzw {out}", Oracle::Magick, 0, 0},
    {"tiff_planar_16bit_zip_predictor2", "tif", "convert {pam} -depth 16 -gamma 1.3 -compress zip -define tiff:predictor=2 -interlace plane {out}", Oracle::Magick16, 0, 0},
    {"tiff_grey_16bit_lzw_predictor2_big_endian", "tif", "convert {ppm} -colorspace Gray -depth 16 -compress lzw -define tiff:predictor=2 -endian MSB {out}", Oracle::Magick16, 0, 0},
    {"tiff_bilevel_lzw", "tif", "convert {ppm} -monochrome -compress lzw {out}", Oracle::Magick, 0, 0},
    {"tiff_cmyk", "tif", "convert {ppm} -colorspace CMYK {out}", Oracle::MagickCmyk, 0, 0},
    {"tiff_cmyk_alpha", "tif", "convert {pam} -colorspace CMYK {out}", Oracle::MagickCmyk, 0, 0},
    {"tiff_cmyk_planar_lzw", "tif", "convert {pam} -colorspace CMYK -interlace plane -compress lzw {out}", Oracle::MagickCmyk, 0, 0},
    {"tiff_cmyk_lzw_predictor2", "tif", "convert {pam} -colorspace CMYK -compress lzw -define tiff:predictor=2 {out}", Oracle::MagickCmyk, 0, 0},
    {"tiff_cmyk_alpha_16bit", "tif", "convert {pam} -depth 16 -gamma 1.3 -colorspace CMYK {out}", Oracle::MagickCmyk16, 0, 0},
    // a and b are offset by 128 here and by 127.5 in ImageMagick.
    {"tiff_lab", "tif", "convert {ppm} -colorspace Lab {out}", Oracle::MagickLab, 1, 1},
    {"tiff_lab_alpha_lzw", "tif", "convert {pam} -colorspace Lab -compress lzw {out}", Oracle::MagickLab, 1, 1},
    {"tiff_cmyk_16bit", "tif", "convert {ppm} -depth 16 -gamma 1.3 -colorspace CMYK {out}", Oracle::MagickCmyk16, 0, 0},
};

// The Orientation tag turns the image upright, as ImageMagick's -auto-orient does.
const Case kTiffOrientation[] = {
    {"tiff_orientation_2", "tif", "convert {pam} -compress lzw -orient TopRight {out}", Oracle::Magick, 0, -1},
    {"tiff_orientation_3", "tif", "convert {pam} -compress lzw -orient BottomRight {out}", Oracle::Magick, 0, -1},
    {"tiff_orientation_4", "tif", "convert {pam} -compress lzw -orient BottomLeft {out}", Oracle::Magick, 0, -1},
    {"tiff_orientation_5", "tif", "convert {pam} -compress lzw -orient LeftTop {out}", Oracle::Magick, 0, -1},
    {"tiff_orientation_6", "tif", "convert {pam} -compress lzw -orient RightTop {out}", Oracle::Magick, 0, -1},
    {"tiff_orientation_7", "tif", "convert {pam} -compress lzw -orient RightBottom {out}", Oracle::Magick, 0, -1},
    {"tiff_orientation_8", "tif", "convert {pam} -compress lzw -orient LeftBottom {out}", Oracle::Magick, 0, -1},
};

// Two steps each: convert writes {tmp} with the sample type wanted, then tiffcp rewrites it with
// the compression, strips, tiles or planes under test. Strips of 3 rows make 13 strips, the last
// with a single row, and tiles of 32x16 make 2 columns, the second with 29 used pixels.
const Case kTiffcp[] = {
    {"tiffcp_lzw_predictor2", "tif", "convert {pam} {tmp} ; tiffcp -c lzw:2 {tmp} {out}", Oracle::Magick, 0, 0},
    {"tiffcp_zip_predictor3_float", "tif", "convert {ppm} -define quantum:format=floating-point -depth 32 -compress zip {tmp} ; tiffcp -c zip:3 {tmp} {out}", Oracle::Magick, 0, 0},
    {"tiffcp_tiles", "tif", "convert {pam} {tmp} ; tiffcp -t -w 16 -l 16 {tmp} {out}", Oracle::Magick, 0, 0},
    {"tiffcp_planar", "tif", "convert {pam} {tmp} ; tiffcp -p separate {tmp} {out}", Oracle::Magick, 0, 0},
    {"tiffcp_strips_of_3", "tif", "convert {pam} {tmp} ; tiffcp -s -r 3 {tmp} {out}", Oracle::Magick, 0, 0},
    {"tiffcp_jpeg_ycbcr", "tif", "convert {ppm} {tmp} ; tiffcp -c jpeg:95 {tmp} {out}", Oracle::Magick, 2, -1},
    {"tiffcp_jpeg_rgb_tiles", "tif", "convert {ppm} {tmp} ; tiffcp -c jpeg:r:95 -t -w 16 -l 16 {tmp} {out}", Oracle::Magick, 2, -1},
    {"tiffcp_packbits_16bit", "tif", "convert {pam} -depth 16 -gamma 1.3 {tmp} ; tiffcp -c packbits {tmp} {out}", Oracle::Magick16, 0, 0},
    {"tiffcp_zip_predictor2_16bit_big_endian", "tif", "convert {pam} -depth 16 -gamma 1.3 {tmp} ; tiffcp -B -c zip:2 {tmp} {out}", Oracle::Magick16, 0, 0},
    {"tiffcp_cmyk_tiles_zip", "tif", "convert {pam} -colorspace CMYK {tmp} ; tiffcp -c zip:2 -t -w 16 -l 16 {tmp} {out}", Oracle::MagickCmyk, 0, 0},
    {"tiffcp_strips_of_1_packbits", "tif", "convert {pam} {tmp} ; tiffcp -s -r 1 -c packbits {tmp} {out}", Oracle::Magick, 0, 0},
    {"tiffcp_planar_tiles_zip", "tif", "convert {pam} {tmp} ; tiffcp -p separate -t -w 32 -l 16 -c zip:2 {tmp} {out}", Oracle::Magick, 0, 0},
};

// Recipes that lose colours, such as RGB565 or -colors 16, still ask for difference 0, because the
// oracle decodes the finished file and not the pattern. BMP pads its rows to 4 bytes: a 24-bit row
// grows from 183 to 184 bytes and a 4-bit row from 31 to 32. In the 5-bit TGA a field of 4 widens
// to 32 + 1 = 33 here, while 4 * 255 / 31 gives 32, hence its tolerance of 1.
const Case kMagickBmpTga[] = {
    {"bmp_v3", "bmp", "convert {ppm} BMP3:{out}", Oracle::Magick, 0, 0},
    {"bmp_v5_alpha", "bmp", "convert {pam} {out}", Oracle::Magick, 0, 0},
    {"bmp_v4_alpha", "bmp", "convert {pam} -define bmp:format=bmp4 {out}", Oracle::Magick, 0, 0},
    {"bmp_rgb565", "bmp", "convert {ppm} -define bmp:subtype=RGB565 {out}", Oracle::Magick, 0, 0},
    {"bmp_rgb555", "bmp", "convert {ppm} -define bmp:subtype=RGB555 {out}", Oracle::Magick, 0, 0},
    {"bmp_rle8", "bmp", "convert {ppm} -colors 200 -compress RLE BMP3:{out}", Oracle::Magick, 0, 0},
    {"bmp_rle4", "bmp", "convert {ppm} -colors 16 -compress RLE BMP3:{out}", Oracle::Magick, 0, 0},
    {"bmp_palette_4bit", "bmp", "convert {ppm} -colors 16 -type Palette BMP3:{out}", Oracle::Magick, 0, 0},
    {"bmp_top_down", "bmp", "convert {ppm} -define bmp:top-down=true BMP3:{out}", Oracle::Magick, 0, 0},
    {"bmp_bilevel", "bmp", "convert {ppm} -monochrome BMP3:{out}", Oracle::Magick, 0, 0},
    {"bmp_v3_32bit_alpha", "bmp", "convert {pam} BMP3:{out}", Oracle::Magick, 0, 0},
    {"bmp_v5_palette_8bit", "bmp", "convert {ppm} -colors 200 -type Palette {out}", Oracle::Magick, 0, 0},
    {"bmp_v5_rle8", "bmp", "convert {ppm} -colors 200 -compress RLE {out}", Oracle::Magick, 0, 0},
    {"tga_bottom_up", "tga", "convert {ppm} {out}", Oracle::Magick, 0, 0},
    {"tga_rle_alpha", "tga", "convert {pam} -compress RLE {out}", Oracle::Magick, 0, 0},
    {"tga_top_down", "tga", "convert {pam} -orient TopLeft {out}", Oracle::Magick, 0, 0},
    {"tga_rle_top_down", "tga", "convert {ppm} -compress RLE -orient TopLeft {out}", Oracle::Magick, 0, 0},
    {"tga_grey", "tga", "convert {ppm} -colorspace Gray {out}", Oracle::Magick, 0, 0},
    {"tga_palette", "tga", "convert {ppm} -colors 60 -type Palette {out}", Oracle::Magick, 0, 0},
    {"tga_grey_rle", "tga", "convert {ppm} -colorspace Gray -compress RLE {out}", Oracle::Magick, 0, 0},
    {"tga_palette_rle", "tga", "convert {ppm} -colors 60 -type Palette -compress RLE {out}", Oracle::Magick, 0, 0},
    // 5-bit fields widen as v * 8 + v / 4; ImageMagick rounds v * 255 / 31 down, 1 lower at most.
    {"tga_16bit", "tga", "convert {ppm} -depth 5 {out}", Oracle::Magick, 1, -1},
};

// ImageMagick's own reading of the composite of a file with transparency is no oracle (it
// differs from the layer it wrote beside it), so those files are checked against the pattern.
// The composite saved back is matted with white as usual in PSD; undoing that in 8 bits loses up
// to 2 where the transparency is low.
const Case kMagickPsd[] = {
    {"psd_flat_rgb", "psd", "convert {ppm} {out}", Oracle::Magick, 0, 0},
    {"psd_grey", "psd", "convert {ppm} -colorspace Gray {out}", Oracle::Magick, 0, 0},
    {"psd_cmyk", "psd", "convert {ppm} -colorspace CMYK {out}", Oracle::MagickCmyk, 0, 0},
    {"psd_rle", "psd", "convert {ppm} -compress RLE {out}", Oracle::Magick, 0, 0},
    {"psd_flat_alpha", "psd", "convert {pam} {out}", Oracle::Pattern, 0, 2},
    {"psd_16bit_alpha", "psd", "convert {pam} -depth 16 {out}", Oracle::Pattern, 0, 2},
    {"psd_layer_beside_composite", "psd", "convert {pam} {ppm} {out}", Oracle::Pattern, 0, 2},
};

// The same libjpeg decodes both sides; the bound leaves room for another build's IDCT.
const Case kJpeg[] = {
    {"jpeg_magick_progressive", "jpg", "convert {ppm} -quality 95 -interlace JPEG {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_grey", "jpg", "convert {ppm} -colorspace Gray -quality 95 {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_420", "jpg", "convert {ppm} -quality 95 -sampling-factor 4:2:0 {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_422", "jpg", "convert {ppm} -quality 95 -sampling-factor 4:2:2 {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_restart", "jpg", "convert {ppm} -quality 95 -define jpeg:restart-interval=1 {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_cmyk_adobe", "jpg", "convert {ppm} -colorspace CMYK -quality 95 {out}", Oracle::MagickCmyk, 2, -1},
    {"jpeg_magick_icc_profile", "jpg", "convert {ppm} -profile /usr/share/color/icc/colord/AdobeRGB1998.icc -quality 95 {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_411", "jpg", "convert {ppm} -quality 95 -sampling-factor 4:1:1 {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_440", "jpg", "convert {ppm} -quality 95 -sampling-factor 1x2 {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_grey_progressive", "jpg", "convert {ppm} -colorspace Gray -quality 95 -interlace JPEG {out}", Oracle::Djpeg, 2, -1},
    {"jpeg_magick_cmyk_progressive", "jpg", "convert {ppm} -colorspace CMYK -quality 95 -interlace JPEG {out}", Oracle::MagickCmyk, 2, -1},
    {"jpeg_cjpeg_rgb_components", "jpg", "cjpeg -rgb -quality 95 -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
    {"jpeg_cjpeg_grey", "jpg", "cjpeg -grayscale -quality 95 -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
    {"jpeg_cjpeg_arithmetic_progressive", "jpg", "cjpeg -arithmetic -progressive -quality 95 -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
    {"jpeg_cjpeg_restart_blocks_float_dct", "jpg", "cjpeg -restart 3B -dct float -quality 95 -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
    {"jpeg_cjpeg_progressive", "jpg", "cjpeg -quality 95 -progressive -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
    {"jpeg_cjpeg_arithmetic", "jpg", "cjpeg -quality 95 -arithmetic -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
    {"jpeg_cjpeg_restart_optimize", "jpg", "cjpeg -quality 95 -restart 1 -optimize -sample 2x1 -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
    {"jpeg_jpegtran_progressive", "jpg", "cjpeg -quality 95 -outfile {tmp} {ppm} ; jpegtran -progressive -outfile {out} {tmp}", Oracle::Djpeg, 2, -1},
    {"jpeg_jpegtran_arithmetic", "jpg", "cjpeg -quality 95 -outfile {tmp} {ppm} ; jpegtran -arithmetic -restart 2 -outfile {out} {tmp}", Oracle::Djpeg, 2, -1},
    {"jpeg_jpegtran_grey", "jpg", "cjpeg -quality 95 -outfile {tmp} {ppm} ; jpegtran -grayscale -outfile {out} {tmp}", Oracle::Djpeg, 2, -1},
    {"jpeg_jpegtran_transpose", "jpg", "cjpeg -quality 95 -outfile {tmp} {ppm} ; jpegtran -transpose -outfile {out} {tmp}", Oracle::Djpeg, 2, -1},
    {"jpeg_jpegtran_progressive_arithmetic_restart", "jpg", "cjpeg -quality 95 -outfile {tmp} {ppm} ; jpegtran -restart 1 -progressive -arithmetic -outfile {out} {tmp}", Oracle::Djpeg, 2, -1},
    // Chroma sampled more finely than luma.
    {"jpeg_cjpeg_chroma_above_luma", "jpg", "cjpeg -quality 95 -sample 1x1,2x2,1x1 -outfile {out} {ppm}", Oracle::Djpeg, 2, -1},
};

// EXIF orientations 2 to 8: the file opens upright, as ImageMagick's -auto-orient turns it.
const Case kJpegOrientation[] = {
    {"jpeg_orientation_2", "jpg", "convert {ppm} -quality 95 {tmp} ; exiftool -q -n -Orientation=2 -o {out} {tmp}", Oracle::Magick, 2, -1},
    {"jpeg_orientation_3", "jpg", "convert {ppm} -quality 95 {tmp} ; exiftool -q -n -Orientation=3 -o {out} {tmp}", Oracle::Magick, 2, -1},
    {"jpeg_orientation_4", "jpg", "convert {ppm} -quality 95 {tmp} ; exiftool -q -n -Orientation=4 -o {out} {tmp}", Oracle::Magick, 2, -1},
    {"jpeg_orientation_5", "jpg", "convert {ppm} -quality 95 {tmp} ; exiftool -q -n -Orientation=5 -o {out} {tmp}", Oracle::Magick, 2, -1},
    {"jpeg_orientation_6", "jpg", "convert {ppm} -quality 95 {tmp} ; exiftool -q -n -Orientation=6 -o {out} {tmp}", Oracle::Magick, 2, -1},
    {"jpeg_orientation_7", "jpg", "convert {ppm} -quality 95 {tmp} ; exiftool -q -n -Orientation=7 -o {out} {tmp}", Oracle::Magick, 2, -1},
    {"jpeg_orientation_8", "jpg", "convert {ppm} -quality 95 {tmp} ; exiftool -q -n -Orientation=8 -o {out} {tmp}", Oracle::Magick, 2, -1},
};

// Lossy files also ask for difference 0, since two decodes of the same file are compared and the
// writer's loss is in both. In the animation recipe {tmp}.png becomes step.webp.png, the second
// frame. It is the negative of the first, so opening the wrong frame shows as a large difference.
// The first frame is written lossless, which allows the pattern as its oracle.
const Case kWebp[] = {
    {"webp_magick_lossy", "webp", "convert {ppm} -quality 90 {out}", Oracle::Dwebp, 0, -1},
    {"webp_magick_lossy_alpha", "webp", "convert {pam} -quality 90 {out}", Oracle::Dwebp, 0, -1},
    {"webp_magick_lossless", "webp", "convert {pam} -define webp:lossless=true -define webp:exact=true {out}", Oracle::Dwebp, 0, 0},
    {"webp_cwebp_lossy", "webp", "cwebp -quiet -q 90 {png} -o {out}", Oracle::Dwebp, 0, -1},
    {"webp_cwebp_lossless", "webp", "cwebp -quiet -lossless -exact {png} -o {out}", Oracle::Dwebp, 0, 0},
    {"webp_cwebp_alpha_q", "webp", "cwebp -quiet -q 80 -alpha_q 50 {png} -o {out}", Oracle::Dwebp, 0, -1},
    {"webp_cwebp_near_lossless", "webp", "cwebp -quiet -near_lossless 60 {png} -o {out}", Oracle::Dwebp, 0, -1},
    {"webp_cwebp_sharp_yuv", "webp", "cwebp -quiet -sharp_yuv -q 90 {png} -o {out}", Oracle::Dwebp, 0, -1},
    {"webp_cwebp_no_alpha", "webp", "cwebp -quiet -noalpha -q 90 {png} -o {out}", Oracle::Dwebp, 0, -1},
    {"webp_cwebp_alpha_uncompressed", "webp", "cwebp -quiet -alpha_method 0 -alpha_filter best {png} -o {out}", Oracle::Dwebp, 0, -1},
    // An animation opens as its first frame.
    {"webp_img2webp_animation", "webp", "convert {ppm} -negate {tmp}.png ; img2webp -lossless {png} -lossy {tmp}.png -o {out}", Oracle::Pattern, 0, -1},
};
// clang-format on

bool haveTools()
{
    // One missing tool makes the result false for the whole file, even for cases that would not
    // call it: webpmux serves only the animation test at the end and exiftool only the JPEG
    // orientations. A tool used by a new recipe belongs in this list, so that its absence skips
    // the tests instead of failing them.
    for (const char* tool :
         {"convert", "tiffcp", "cjpeg", "djpeg", "jpegtran", "cwebp", "dwebp", "img2webp", "webpmux", "exiftool"})
        if (!formattest::haveTool(QString::fromLatin1(tool)))
            return false;
    return true;
}

QByteArray cmykaBytes(const PixelPlane& plane)
{
    // Five bytes a pixel, the ink samples and then alpha, to line up with the cmyka: output of
    // decode(). That is 61 * 37 * 5 = 11285 bytes for the pattern's size.
    QByteArray out(plane.width() * plane.height() * 5, 0);
    tGetData(plane, plane.rect(), out.data(), 0, PixelFormat(0x21E0u, ChannelU8));
    return out;
}

QByteArray labaBytes(const PixelPlane& plane)
{
    // Four bytes a pixel, L, a, b and alpha, in the places where the MagickLab branch of decode()
    // gets them from its rgba: output.
    QByteArray out(plane.width() * plane.height() * 4, 0);
    tGetData(plane, plane.rect(), out.data(), 0, PixelFormat(0x2E00u, ChannelU8));
    return out;
}

// 16-bit samples as RGBA (grey repeated) or CMYKA, in the byte order of the machine.
QByteArray samples16(const PixelPlane& plane, bool cmyk)
{
    // A plane with a grey channel is read as grey and alpha and spread to RGBA by hand below,
    // because ImageMagick's rgba: output repeats grey in three channels.
    const int n = plane.width() * plane.height();
    if (cmyk || !plane.hasChannel(ChannelIds::Gray)) {
        // Sizes in bytes: five 16-bit samples make 10 for CMYK with alpha, four make 8 for RGBA.
        QByteArray out(n * (cmyk ? 10 : 8), 0);
        tGetData(plane, plane.rect(), out.data(), 0, PixelFormat(cmyk ? 0x21E0u : 0x201Cu, ChannelU16));
        return out;
    }
    // Four bytes a pixel: grey in bytes 0 and 1, alpha in bytes 2 and 3.
    QByteArray ga(n * 4, 0);
    tGetData(plane, plane.rect(), ga.data(), 0, PixelFormat(0x2002u, ChannelU16));
    QByteArray out(n * 8, 0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
            // The two bytes of a sample are copied as a pair and keep their order. Channels 0 to 2
            // take the grey pair, channel 3 the alpha pair: 12 34 FF FF becomes 12 34 12 34 12 34
            // FF FF.
            out[i * 8 + c * 2] = ga[i * 4 + (c == 3 ? 2 : 0)];
            out[i * 8 + c * 2 + 1] = ga[i * 4 + (c == 3 ? 3 : 1)];
        }
    return out;
}

// With wide set the bytes are taken as 16-bit samples in the machine's order, as samples16() and
// decode() supply them. Comparing them bytewise would mislead: 0x12FF and 0x1300 differ by 1 as
// samples, but by 255 in their low bytes.
int largestDifference(const QByteArray& a, const QByteArray& b, bool wide)
{
    if (wide) {
        int worst = 0;
        const auto* x = reinterpret_cast<const quint16*>(a.constData());
        const auto* y = reinterpret_cast<const quint16*>(b.constData());
        // Only the common length is compared, and two empty arrays give 0, so a caller has to
        // check the sizes first.
        for (int i = 0; i < std::min(a.size(), b.size()) / 2; ++i)
            worst = std::max(worst, std::abs(int(x[i]) - int(y[i])));
        return worst;
    }
    return formattest::largestDifference(a, b);
}

// Tells which oracles deliver two bytes a sample. It has to match the branches of decode() that
// ask for -depth 16.
bool wide(Oracle o)
{
    return o == Oracle::Magick16 || o == Oracle::MagickCmyk16;
}

// GoogleTest makes a new object for each test, so both tests of a case build the fixture afresh in
// a directory of their own and neither depends on the other having run. SetUp() leaves the
// fixture's path and the oracle's samples for the test body.
class OutsideTools : public ::testing::TestWithParam<Case>
{
protected:
    // The order is fixed: the sources come first, then the recipe's steps, then the oracle's
    // decode of the result. A skip or a failed ASSERT in here returns at once, and GoogleTest then
    // does not run the test body, so the body may rely on path and expected.
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "ImageMagick, libtiff-tools, libjpeg-turbo-progs, webp or exiftool is not installed";
        ASSERT_TRUE(dir.isValid());
        const QString pam = dir.filePath(QStringLiteral("pattern.pam"));
        ASSERT_TRUE(writePam(pam, pattern()));
        const QString png = dir.filePath(QStringLiteral("pattern.png"));
        const QString ppm = dir.filePath(QStringLiteral("pattern.ppm"));
        // PNG keeps the RGBA samples without loss, so recipes that start from {png} have the same
        // pixels as those that start from {pam}.
        ASSERT_EQ(formattest::runTool(QStringLiteral("convert"), {pam, png}).exitCode, 0);
        // Turning alpha off drops the transparency but does not blend the colours with a
        // background, so the PPM holds the pattern's own red, green and blue.
        ASSERT_EQ(formattest::runTool(QStringLiteral("convert"), {pam, QStringLiteral("-alpha"),
                                                                   QStringLiteral("off"), ppm})
                      .exitCode,
                  0);
        path = dir.filePath(QStringLiteral("made.") + GetParam().suffix);
        const QString tmp = dir.filePath(QStringLiteral("step.") + GetParam().suffix);
        // Steps run in order, because a later one reads the {tmp} that an earlier one wrote.
        for (const QString& step : QString::fromLatin1(GetParam().recipe).split(QLatin1Char(';'))) {
            // Split at blanks before the paths are put in, so a temporary directory with a blank
            // in its name still gives one argument. It also means that a recipe cannot quote an
            // argument containing blanks. Skipping empty parts removes the blanks around ';'.
            QStringList args = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Placeholders are replaced inside an argument too: PNG8:{out} keeps its prefix in
            // front of the path, and {tmp}.png gets its second suffix.
            for (QString& a : args)
                a.replace(QStringLiteral("{pam}"), pam)
                    .replace(QStringLiteral("{png}"), png)
                    .replace(QStringLiteral("{ppm}"), ppm)
                    .replace(QStringLiteral("{tmp}"), tmp)
                    .replace(QStringLiteral("{out}"), path);
            // Needs at least one word in the step, so a recipe must not end with ';'.
            const QString program = args.takeFirst();
            const formattest::ToolRun r = formattest::runTool(program, args);
            ASSERT_EQ(r.exitCode, 0) << step.toStdString() << ": " << r.err.toStdString();
        }
        expected = decode(path);
        // An oracle that gives nothing ends the case here, with the fixture's path in the message,
        // so that the fault is not looked for in the format manager.
        ASSERT_FALSE(expected.isEmpty()) << "the oracle does not read " << path.toStdString();
    }

    // The oracle's decode of a file, in the layout that loadedBytes gives.
    QByteArray decode(const QString& file) const
    {
        // ImageMagick's index for the first image. Without it convert would write the pages of
        // tiff_two_pages, or a PSD's composite and its layers, one after another into the same
        // output. djpeg and dwebp get the plain path.
        const QString first = file + QStringLiteral("[0]");
        switch (GetParam().oracle) {
        case Oracle::Magick:
            // Raw RGBA without a header goes to standard output, 8 bits a sample even for float
            // and 32-bit files. The orientation tables rely on -auto-orient here; the other
            // convert calls in this function do not turn the image.
            return formattest::runTool(QStringLiteral("convert"),
                                       {first, QStringLiteral("-auto-orient"), QStringLiteral("-depth"),
                                        QStringLiteral("8"), QStringLiteral("rgba:-")})
                .out;
        case Oracle::MagickLab:
            // The samples as ImageMagick holds them, not turned into sRGB.
            return formattest::runTool(QStringLiteral("convert"),
                                       {first, QStringLiteral("-set"), QStringLiteral("colorspace"),
                                        QStringLiteral("sRGB"), QStringLiteral("-depth"), QStringLiteral("8"),
                                        QStringLiteral("rgba:-")})
                .out;
        case Oracle::MagickCmyk:
            return formattest::runTool(QStringLiteral("convert"), {first, QStringLiteral("-depth"), QStringLiteral("8"),
                                                                    QStringLiteral("cmyka:-")})
                .out;
        case Oracle::Magick16:
        case Oracle::MagickCmyk16:
            // Raw 16-bit samples have no byte order mark, so the order is set to the machine's
            // own: 0x1234 arrives as 34 12 on a little-endian machine. largestDifference() reads
            // them back as native quint16.
            return formattest::runTool(QStringLiteral("convert"),
                                       {first, QStringLiteral("-endian"),
                                        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringLiteral("LSB")
                                                                                      : QStringLiteral("MSB"),
                                        QStringLiteral("-depth"), QStringLiteral("16"),
                                        GetParam().oracle == Oracle::Magick16 ? QStringLiteral("rgba:-")
                                                                              : QStringLiteral("cmyka:-")})
                .out;
        case Oracle::Djpeg:
            // With -pnm djpeg writes PGM for grey files and PPM for colour ones; pnmAsRgba()
            // brings both to opaque RGBA, so grey and colour cases compare alike.
            return pnmAsRgba(formattest::runTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), file}).out);
        case Oracle::Dwebp:
            return pnmAsRgba(formattest::runTool(QStringLiteral("dwebp"),
                                                 {QStringLiteral("-quiet"), QStringLiteral("-pam"), file,
                                                  QStringLiteral("-o"), QStringLiteral("-")})
                                 .out);
        case Oracle::Pattern:
            // The file is not read at all in this case. That suits a fixture whose pixels are
            // known beforehand, but it says nothing about a saved file, so SavedBackTheToolReadsIt
            // goes another way for this oracle.
            return pattern();
        }
        // The values of Oracle have all returned above. One added without a branch would come out
        // empty and fail in SetUp().
        return QByteArray();
    }

    // The counterpart of decode() for the opened image: for the same oracle both must give the
    // same channels, depth and order. The default serves Magick, Djpeg, Dwebp and Pattern, which
    // are compared as 8-bit RGBA.
    QByteArray loadedBytes(const PixelPlane& plane) const
    {
        switch (GetParam().oracle) {
        case Oracle::MagickCmyk:
            return cmykaBytes(plane);
        case Oracle::MagickLab:
            return labaBytes(plane);
        case Oracle::Magick16:
        case Oracle::MagickCmyk16:
            return samples16(plane, GetParam().oracle == Oracle::MagickCmyk16);
        default:
            return formattest::rgbaBytes(plane);
        }
    }

    // Removes itself and the files in it when the fixture object is destroyed, so the paths are
    // valid only during the test.
    QTemporaryDir dir;
    QString path;
    // The oracle's samples of the fixture, in the layout of loadedBytes(). Both tests compare with
    // it, the second one after a full round trip.
    QByteArray expected;
};

TEST_P(OutsideTools, OpensAsTheToolDecodesIt)
{
    const formattest::Loaded loaded = formattest::loadThroughManager(path);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // Orientations 5 to 8 swap the sides.
    ASSERT_EQ(loaded.plane.width() * loaded.plane.height(), kWidth * kHeight);
    // The check above compares the product of the sides, 61 * 37 = 2257, so that an image turned
    // to 37x61 passes too. Sides swapped by mistake still show in the samples, whose rows would
    // then fall differently.
    const QByteArray got = loadedBytes(loaded.plane);
    // Must hold before the comparison, which looks only at the length that both arrays share.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_LE(largestDifference(got, expected, wide(GetParam().oracle)), GetParam().tolerance);
}

// Opens the fixture, saves it in its own format and lets the oracle read the result. The reference
// is still the decode of the original fixture, so errors in loading and in saving both count here.
TEST_P(OutsideTools, SavedBackTheToolReadsIt)
{
    const formattest::Loaded loaded = formattest::loadThroughManager(path);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // The settings live in g_env and outlast this test, so each case writes its own value, true or
    // false, before the save is prepared and does not inherit the one before. A tolerance of 0 or
    // more asks for the pixels back and needs lossless WebP; -1 selects the lossy form. Formats
    // other than WebP set it as well.
    g_env->formatSettings.setValue(QStringLiteral("FileOptions/Webp/Lostless"), GetParam().savedTolerance >= 0);
    // A name different from the fixture's, so that the tool cannot read the original file by
    // mistake if nothing was saved.
    const QString saved = dir.filePath(QStringLiteral("saved.") + GetParam().suffix);
    FileFormatManager manager;
    manager.SetSilent(true);
    // Saving takes two calls: PrepareSave() gives the options for this path and image, then Save()
    // writes with them. The pointer can be null, so it is checked before Save() gets it.
    SaveOptionsPtr options = manager.PrepareSave(saved, loaded.plane, loaded.metadata, QString());
    ASSERT_TRUE(options);
    ASSERT_TRUE(manager.Save(options, nullptr)) << manager.GetLastError().toStdString();
    // decode() would return the pattern for this oracle without opening the saved file, and the
    // test would pass whatever was written. ImageMagick reads it here instead, as 8-bit RGBA like
    // the pattern.
    const QByteArray back = GetParam().oracle == Oracle::Pattern
                                ? formattest::runTool(QStringLiteral("convert"),
                                                      {saved + QStringLiteral("[0]"), QStringLiteral("-depth"), QStringLiteral("8"),
                                                       QStringLiteral("rgba:-")})
                                      .out
                                : decode(saved);
    // For lossy cases this is the whole check: a file that cannot be read or has another pixel
    // count gives another number of bytes than the 61 * 37 * 4 = 9028 of an RGBA case.
    ASSERT_EQ(back.size(), expected.size()) << "the tool does not read " << saved.toStdString();
    // -1 leaves out the pixel comparison. The PSD files with transparency come here with 2, the
    // other lossless ones with 0 or 1.
    if (GetParam().savedTolerance >= 0) {
        EXPECT_LE(largestDifference(back, expected, wide(GetParam().oracle)), GetParam().savedTolerance);
    }
}

// An animation whose first frame covers only part of the canvas opens as that frame, at its own
// size: the pixels webpmux takes out of the file as frame 1.
TEST(OutsideToolsAnimation, FirstFrameSmallerThanTheCanvasOpensAtItsSize)
{
    // A plain TEST without the fixture class, so it makes its own check for the tools and its own
    // directory.
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or webp is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pam = dir.filePath(QStringLiteral("pattern.pam"));
    ASSERT_TRUE(writePam(pam, pattern()));
    const QString part = dir.filePath(QStringLiteral("part.png"));
    const QString small = dir.filePath(QStringLiteral("small.webp"));
    const QString full = dir.filePath(QStringLiteral("full.webp"));
    const QString anim = dir.filePath(QStringLiteral("anim.webp"));
    const QString frame = dir.filePath(QStringLiteral("frame1.webp"));
    // The crop takes 30x20 pixels at (5, 3), and +repage drops the offset so that part.png is an
    // image of its own. webpmux places it at (4, 6), even numbers because WebP stores frame
    // offsets halved. The second frame is the full 61x37 pattern at the origin, which makes the
    // canvas larger than the first frame. The last step takes frame 1, counted from 1, back out as
    // a still image.
    const QStringList steps[] = {
        {QStringLiteral("convert"), pam, QStringLiteral("-crop"), QStringLiteral("30x20+5+3"), QStringLiteral("+repage"), part},
        {QStringLiteral("cwebp"), QStringLiteral("-quiet"), QStringLiteral("-lossless"), part, QStringLiteral("-o"), small},
        {QStringLiteral("cwebp"), QStringLiteral("-quiet"), QStringLiteral("-lossless"), pam, QStringLiteral("-o"), full},
        {QStringLiteral("webpmux"), QStringLiteral("-frame"), small, QStringLiteral("+100+4+6"), QStringLiteral("-frame"),
         full, QStringLiteral("+100"), QStringLiteral("-loop"), QStringLiteral("0"), QStringLiteral("-o"), anim},
        {QStringLiteral("webpmux"), QStringLiteral("-get"), QStringLiteral("frame"), QStringLiteral("1"), anim,
         QStringLiteral("-o"), frame},
    };
    // Copied on purpose: takeFirst() removes the program name from the list, and the array is
    // const.
    for (QStringList step : steps) {
        const QString program = step.takeFirst();
        const formattest::ToolRun r = formattest::runTool(program, step);
        ASSERT_EQ(r.exitCode, 0) << program.toStdString() << ": " << r.err.toStdString();
    }
    // The oracle is the extracted frame, since dwebp decodes still images and not animations.
    const QByteArray expected = pnmAsRgba(formattest::runTool(QStringLiteral("dwebp"),
                                                              {QStringLiteral("-quiet"), QStringLiteral("-pam"), frame,
                                                               QStringLiteral("-o"), QStringLiteral("-")})
                                              .out);
    // Checks the fixture before the manager is asked: 30 * 20 * 4 = 2400 bytes means that frame 1
    // is the cropped part and not something of the canvas size.
    ASSERT_EQ(expected.size(), 30 * 20 * 4);

    const formattest::Loaded loaded = formattest::loadThroughManager(anim);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // Both sides are checked one by one here, unlike in the parameterised test: a result as large
    // as the canvas or with swapped sides has to fail.
    ASSERT_EQ(loaded.plane.width(), 30);
    ASSERT_EQ(loaded.plane.height(), 20);
    // No difference is allowed, as the frame was written lossless and both sides decode the same
    // data. The sides checked above already fix the length of both arrays.
    EXPECT_EQ(largestDifference(formattest::rgbaBytes(loaded.plane), expected, false), 0);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Each line runs both TEST_P bodies over one table. A new table needs a line of its own with a
// prefix not yet used, or its cases do not run. ValuesIn copies the rows; their strings are
// literals and stay valid.
INSTANTIATE_TEST_SUITE_P(MagickPng, OutsideTools, ::testing::ValuesIn(kMagickPng), caseName);
INSTANTIATE_TEST_SUITE_P(MagickTiff, OutsideTools, ::testing::ValuesIn(kMagickTiff), caseName);
INSTANTIATE_TEST_SUITE_P(TiffOrientation, OutsideTools, ::testing::ValuesIn(kTiffOrientation), caseName);
INSTANTIATE_TEST_SUITE_P(Tiffcp, OutsideTools, ::testing::ValuesIn(kTiffcp), caseName);
INSTANTIATE_TEST_SUITE_P(MagickBmpTga, OutsideTools, ::testing::ValuesIn(kMagickBmpTga), caseName);
INSTANTIATE_TEST_SUITE_P(MagickPsd, OutsideTools, ::testing::ValuesIn(kMagickPsd), caseName);
INSTANTIATE_TEST_SUITE_P(Jpeg, OutsideTools, ::testing::ValuesIn(kJpeg), caseName);
INSTANTIATE_TEST_SUITE_P(JpegOrientation, OutsideTools, ::testing::ValuesIn(kJpegOrientation), caseName);
INSTANTIATE_TEST_SUITE_P(Webp, OutsideTools, ::testing::ValuesIn(kWebp), caseName);

}  // namespace
