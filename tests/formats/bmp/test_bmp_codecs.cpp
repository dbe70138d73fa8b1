// The BMP codecs: the run-length and bit-field decoders on hand-made code sequences and on the
// BMP Suite (compared with ImageMagick's decode of the same files), the RLE8 encoder by round
// trip and by the codes it may use, and survival on every questionable and bad file.
#include "bmp_codec_harness.h"
#include "format_test_support.h"

#include "simd/SimdLevel.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <random>

using namespace Orvex::Document::FileFormat;
using namespace Orvex::Document::FileFormat::Codecs;
using formattest::errorOf;

namespace {

// Turns the spaced hex of the tables into bytes. fromHex skips characters that are not hex digits,
// so a typo in a table gives other or fewer bytes and shows up as a failing comparison, not as an
// error here.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

enum class Kind { Rle8, Rle4, Fields16Rgb555, Fields32Argb };

// One stream of codes and what it decodes to. Each entry of rows stands for one DecodeBytes call,
// and all the calls go to the same codec, so a case can show what is carried from one row to the
// next.
struct DecodeCase
{
    const char* name;
    Kind kind;
    const char* codes;
    // Size of a decoded row in bytes, which is not always its width in pixels: an RLE4 byte holds
    // two pixels, and a bit-field pixel comes out as four bytes, so 8 here means two pixels of
    // 5-5-5.
    int rowBytes;
    std::vector<const char*> rows;  // expected rows, in reading order
};

// The codec reads its codes through the same s that it is then set on, so s has to exist first and
// stay alive while rows are decoded.
std::shared_ptr<BaseCodec> makeCodec(Kind k, BaseReadWrite* s)
{
    switch (k) {
    case Kind::Rle8: return std::make_shared<RLE8>(s);
    case Kind::Rle4: return std::make_shared<RLE4>(s);
    case Kind::Fields16Rgb555: return BitFields16::Rgb555(s);
    case Kind::Fields32Argb: return std::make_shared<BitFields32>(s, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    }
    // Reached only by a value outside the enum, since the switch returns for each Kind.
    return nullptr;
}

// Worked example for the carried delta, with rows of 4: 01 05 writes one pixel, then 00 02 01 01
// skips one column and one row, which is 1 * 4 + 1 = 5 zero pixels. Three finish the first row and
// two open the second, so 01 09 lands in its third column. For the widened 5-5-5 fields, the word
// 0x0421 holds 1 in each field, and repeating the top bits below gives (1 << 3) | (1 >> 2) = 8.
const DecodeCase kDecodeCases[] = {
    {"run, absolute run with pad, end of line", Kind::Rle8, "03 41 00 03 41 42 43 00 00 00", 8,
     {"41 41 41 41 42 43 00 00"}},
    {"delta carried into the next row", Kind::Rle8, "01 05 00 02 01 01 01 09 00 00", 4, {"05 00 00 00", "00 00 09 00"}},
    {"end of line after a row its codes filled is ignored", Kind::Rle8, "02 07 02 08 00 00 01 09 00 00", 4,
     {"07 07 08 08", "09 00 00 00"}},
    {"a bare end of line after a row's own is a blank row", Kind::Rle8, "02 07 00 00 00 00 02 08 00 00", 4,
     {"07 07 00 00", "00 00 00 00", "08 08 00 00"}},
    {"an end of line that opens the stream is a blank row", Kind::Rle8, "00 00 02 07 00 01", 4,
     {"00 00 00 00", "07 07 00 00"}},
    {"after a full row and its end of line a bare one is a blank row", Kind::Rle8, "04 07 00 00 00 00 01 08 00 01", 4,
     {"07 07 07 07", "00 00 00 00", "08 00 00 00"}},
    {"end of bitmap zeroes this and every later row", Kind::Rle8, "02 07 00 01 05 05", 4,
     {"07 07 00 00", "00 00 00 00", "00 00 00 00"}},
    {"runs and absolute runs are clipped to the row", Kind::Rle8, "06 01 00 05 0A 0B 0C 0D 0E 00 00 00", 4,
     {"01 01 01 01", "0A 0B 0C 0D"}},
    {"RLE4 run alternates the nibbles", Kind::Rle4, "05 12 00 00", 4, {"12 12 10 00"}},
    {"RLE4 absolute run, odd length, padded to 16 bits", Kind::Rle4, "00 03 AB C0 00 00", 2, {"AB C0"}},
    {"RLE4 bare end of line is a blank row", Kind::Rle4, "02 12 00 00 00 00 02 34 00 00", 2, {"12 00", "00 00", "34 00"}},
    {"RLE4 end of line after a full row belongs to it", Kind::Rle4, "04 12 00 00 02 34 00 00", 2, {"12 12", "34 00"}},
    {"RLE4 delta counts pixels", Kind::Rle4, "01 70 00 02 01 01 02 FF 00 00", 2, {"70 00", "00 FF"}},
    {"5-5-5 white and black", Kind::Fields16Rgb555, "FF 7F 00 00", 8, {"FF FF FF FF 00 00 00 FF"}},
    {"5-5-5 fields widen by bit repetition", Kind::Fields16Rgb555, "21 04", 4, {"08 08 08 FF"}},
    {"8-8-8-8 words come back as their bytes", Kind::Fields32Argb, "10 20 30 40 01 02 03 04", 8,
     {"10 20 30 40 01 02 03 04"}},
};

class BmpCodecDecode : public ::testing::TestWithParam<DecodeCase>
{
};

}  // namespace

// A single codec serves the whole case, because carried deltas, the end of the bitmap and the
// ownership of an end of line are state that lives between calls.
TEST_P(BmpCodecDecode, GivesTheRows)
{
    const DecodeCase& c = GetParam();
    QByteArray data = hex(c.codes);
    // QBuffer works on data itself, not on a copy, so data has to outlive it.
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
    s.SetCodec(makeCodec(c.kind, &s));
    for (const char* expected : c.rows) {
        // No expected row contains EE, so a byte that the decoder should have zeroed but left
        // untouched shows up in the comparison.
        QByteArray row(c.rowBytes, char(0xEE));
        EXPECT_EQ(s.DecodeBytes(row.data(), c.rowBytes), c.rowBytes);
        EXPECT_EQ(row.toHex(' ').toUpper(), hex(expected).toHex(' ').toUpper()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, BmpCodecDecode, ::testing::ValuesIn(kDecodeCases));

TEST(BmpCodecs, StreamsThatBreakOffAreReadErrors)
{
    for (Kind k : {Kind::Rle8, Kind::Rle4, Kind::Fields16Rgb555, Kind::Fields32Argb}) {
        // Three bytes are too few for 8 bytes of output with each codec: the run-length ones get
        // two pixels and half a code, while the bit-field ones need 4 bytes (two 16-bit words) or
        // 8.
        QByteArray data = hex("02 07 00");  // the run ends the data in the middle of a code
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        s.SetCodec(makeCodec(k, &s));
        QByteArray row(8, 0);
        EXPECT_EQ(errorOf([&] { s.DecodeBytes(row.data(), 8); }), "Read error!") << int(k);
    }
    // the decoders read ahead; Finish puts the stream right behind the codes they used
    QByteArray data = hex("02 07 00 00 AA BB CC");
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
    // Kept under its own type, because Finish is called on the codec directly and not through s.
    auto rle = std::make_shared<RLE8>(&s);
    s.SetCodec(rle);
    QByteArray row(2, 0);
    s.DecodeBytes(row.data(), 2);
    rle->Finish();
    EXPECT_EQ(s.GetPos(), 2);  // the end of line after a full row belongs to the next request
}

namespace {

// RLE4 decoded pixel by pixel, as the format describes it: rows of 2 x rowBytes pixels, runs
// alternating the high and the low nibble from the high one, everything clipped to the row, a
// delta past the row carried as zero pixels, end of line and end of bitmap padding with zeros. An
// end of line at a row's start after a row its codes filled is that row's own; any other ends a
// blank row.
std::vector<QByteArray> rle4Reference(const QByteArray& codes, int rowBytes, int rows)
{
    // Pixels in a row. Positions and skips below count pixels, and bytes appear only when the row
    // is packed at the end.
    const qint64 P = qint64(rowBytes) * 2;
    std::vector<QByteArray> out;
    int i = 0;
    // Zero pixels that a delta still owes to later rows. They are paid off from the start of each
    // row and may cover several whole ones.
    qint64 pending = 0;
    bool end = false;
    // True if the previous row was completed without an end of line or end of bitmap. It starts
    // false, so an end of line that opens the stream makes a blank row.
    bool filled = false;
    const auto at = [&](int k) { return quint8(codes[k]); };
    for (int r = 0; r < rows; ++r) {
        std::vector<int> px(size_t(P), 0);
        qint64 pos = std::min(P, pending);
        pending -= pos;
        // After the end of the bitmap the row stays zero and the loop is not entered, so nothing
        // is read beyond the last code.
        if (end)
            pos = P;
        bool ownEnd = filled;
        // Assumed until an end of line that pads the row, or the end of the bitmap, takes it back
        // below. A row filled wholly by a carried delta counts as filled too.
        filled = true;
        while (pos < P) {
            // Reads have no bounds check: the caller has to end the stream with an end of bitmap
            // or supply enough codes for all the rows.
            const int n = at(i), c = at(i + 1);
            i += 2;
            // Only the first code of a row can be the previous row's end of line, so the
            // permission is used up here whatever that code turns out to be.
            const bool mayBeOwnEnd = ownEnd;
            ownEnd = false;
            if (n > 0) {
                // The nibble follows j, the place in the run, and not pos, so a run that starts on
                // an odd pixel still opens with the high nibble. Whatever does not fit is dropped,
                // not carried on.
                for (int j = 0; j < n && pos < P; ++j)
                    px[size_t(pos++)] = j % 2 == 0 ? c >> 4 : c & 15;
            } else if (c == 0) {
                // When the test fails, the code is consumed without effect and the row is still to
                // be filled. With rows of 4 pixels, 04 12 00 00 02 34 gives 12 12 and then a row
                // opening with 34, with no blank row between.
                if (pos > 0 || !mayBeOwnEnd) {
                    pos = P;
                    filled = false;
                }
            } else if (c == 1) {
                pos = P;
                end = true;
                filled = false;
            } else if (c == 2) {
                // The first byte counts columns and the second rows, taken together as one
                // distance in reading order. With P = 4 and pos = 1, the bytes 01 01 give 5: three
                // pixels end this row and two become pending.
                const qint64 skip = qint64(at(i + 1)) * P + at(i);
                i += 2;
                const qint64 k = std::min(P - pos, skip);
                pos += k;
                // Overwriting loses nothing: if pending were still above zero after the row's
                // start, pos would already be P and no code would be read.
                pending = skip - k;
            } else {
                // Walks all c pixels but stores only those inside the row.
                for (int j = 0; j < c; ++j) {
                    const int b = at(i + j / 2);
                    if (pos < P)
                        px[size_t(pos++)] = j % 2 == 0 ? b >> 4 : b & 15;
                }
                // Steps over the whole run, clipped or not, and its padding to 16 bits. For c = 5
                // that is 8 / 2 = 4 bytes: three with nibbles and one of padding.
                i += ((c + 3) & ~3) / 2;
            }
        }
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < rowBytes; ++x)
            row[x] = char((px[size_t(2 * x)] << 4) | px[size_t(2 * x + 1)]);
        out.push_back(row);
    }
    return out;
}

}  // namespace

// Random streams of runs, absolute runs, deltas and ends of line, starting on odd and even pixels
// and reaching past the row, decode like the reference.
TEST(BmpCodecs, Rle4DecodesRandomStreamsLikeTheReference)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        // The first 30 rounds keep rows to 40 bytes, so long runs often overshoot them. Later rows
        // reach 400 bytes, or 800 pixels, and can hold several long runs.
        const int rowBytes = 1 + int(rng() % (round < 30 ? 40 : 400));
        const int rows = 1 + int(rng() % 12);
        QByteArray codes;
        for (int k = 0; k < 40 * rows; ++k) {
            // Out of 20 draws, 8 give runs of up to 12 pixels, 5 runs of up to 255, 4 absolute
            // runs, 2 ends of line and 1 a delta.
            const unsigned kind = rng() % 20;
            if (kind < 13) {
                codes.append(char(1 + rng() % (kind < 8 ? 12 : 255))).append(char(rng()));
            } else if (kind < 17) {
                // An absolute run starts at 3, because 0, 1 and 2 after a zero byte are end of
                // line, end of bitmap and delta.
                const int c = 3 + int(rng() % 90);
                codes.append(char(0)).append(char(c));
                for (int j = 0; j < ((c + 3) & ~3) / 2; ++j)
                    codes.append(char(rng()));
            } else if (kind < 19) {
                codes.append(char(0)).append(char(0));
            } else {
                codes.append(char(0)).append(char(2)).append(char(rng() % 30)).append(char(rng() % 2));
            }
        }
        // Needed by the reference, which reads unchecked. Rows still missing at this point have to
        // come out as zeros from both decoders.
        codes.append(char(0)).append(char(1));
        const std::vector<QByteArray> expected = rle4Reference(codes, rowBytes, rows);
        QBuffer dev(&codes);
        dev.open(QIODevice::ReadOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        s.SetCodec(std::make_shared<RLE4>(&s));
        for (int r = 0; r < rows; ++r) {
            QByteArray row(rowBytes, char(0xEE));
            ASSERT_EQ(s.DecodeBytes(row.data(), rowBytes), rowBytes);
            ASSERT_EQ(row.toHex(), expected[size_t(r)].toHex()) << "round " << round << " row " << r;
        }
    }
}

// A band of rows encoded on the job pool gives the bytes of one row at a time, whatever the
// band's size and the rows' width.
TEST(BmpCodecs, Rle8BandsEncodeLikeRowByRow)
{
    std::mt19937 rng(23);
    // Encodes the same rows either as one band through WriteRows or one by one through
    // EncodeBytes, each time with a fresh codec and buffer.
    const auto encode = [](const std::vector<QByteArray>& rows, int width, bool band) {
        QByteArray out;
        QBuffer dev(&out);
        dev.open(QIODevice::WriteOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        auto rle = std::make_shared<RLE8>(&s);
        s.SetCodec(rle);
        qint64 written = 0;
        if (band) {
            std::vector<const quint8*> order;
            for (const QByteArray& r : rows)
                order.push_back(reinterpret_cast<const quint8*>(r.constData()));
            written = rle->WriteRows(order.data(), int(order.size()), width);
        } else {
            for (const QByteArray& r : rows)
                written += s.EncodeBytes(r.constData(), width);
        }
        // Both ways of writing report the number of code bytes, not of pixels, so the sum has to
        // match what reached the buffer.
        EXPECT_EQ(written, out.size());
        return out;
    };
    // Goes from a single short row and rows of one pixel to 100 rows of 40000, far wider than the
    // 255 pixels one run can count.
    for (auto [count, width] : {std::pair{1, 7}, {3, 1}, {37, 300}, {256, 5000}, {100, 40000}}) {
        std::vector<QByteArray> rows;
        for (int r = 0; r < count; ++r) {
            QByteArray row(width, '\0');
            for (int x = 0; x < width;) {
                const int len = 1 + int(rng() % 20);
                // About a third of the stretches are noise, which leads to literals; the others
                // are runs of one value.
                const bool noisy = rng() % 3 == 0;
                const char v = char(rng());
                for (int i = 0; i < len && x < width; ++i, ++x)
                    row[x] = noisy ? char(rng()) : v;
            }
            rows.push_back(row);
        }
        // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both buffers on a
        // mismatch, and these can be very large.
        EXPECT_TRUE(encode(rows, width, true) == encode(rows, width, false)) << count << " x " << width;
    }
}

TEST(BmpCodecs, Rle8EncodesWithRunsAndLongLiteralsOnly)
{
    struct Case
    {
        const char* row;
        const char* codes;
    };
    // In the first row the literal 07 08 09 has odd length and gets a zero pad byte. In the last,
    // 01 02 has to become two runs of one, since 00 02 would be read as a delta. Each row closes
    // with its own 00 00.
    for (const Case& c : {Case{"05 05 05 05 07 08 09 0A 0A 0A 0A", "04 05 00 03 07 08 09 00 04 0A 00 00"},
                          Case{"33", "01 33 00 00"}, Case{"01 02", "01 01 01 02 00 00"}}) {
        QByteArray out;
        QBuffer dev(&out);
        dev.open(QIODevice::WriteOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        s.SetCodec(std::make_shared<RLE8>(&s));
        const QByteArray row = hex(c.row);
        EXPECT_EQ(s.EncodeBytes(row.constData(), row.size()), hex(c.codes).size());
        EXPECT_EQ(out.toHex(' '), hex(c.codes).toHex(' '));
    }

    // random rows with runs of every length round-trip, and no absolute run is shorter than 3
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + int(rng() % 700);
        QByteArray row(n, 0);
        for (int i = 0; i < n;) {
            // Stretches of up to 300 exceed the 255 a single run can hold, so the encoder has to
            // split them.
            const int len = 1 + int(rng() % (rng() % 4 == 0 ? 300 : 5));
            const char v = char(rng() % 4);
            for (int j = 0; j < len && i < n; ++j)
                row[i++] = v;
        }
        QByteArray out;
        QBuffer dev(&out);
        dev.open(QIODevice::ReadWrite);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        s.SetCodec(std::make_shared<RLE8>(&s));
        // The row is written twice to test the border between rows: the decoder has to take the
        // first 00 00 as the end of the full row, or the second row would come back blank.
        s.EncodeBytes(row.constData(), n);
        s.EncodeBytes(row.constData(), n);
        for (int i = 0; i + 1 < out.size();) {
            const int a = quint8(out[i]), b = quint8(out[i + 1]);
            if (a == 0 && b >= 3) {
                // Two bytes of code, b literals and a pad byte when b is odd, so b = 3 moves on by
                // 6. Without the pad, the walk would lose step and take literals for codes.
                i += 2 + b + (b & 1);
            } else {
                // With longer absolute runs handled above, a leading zero may only be an end of
                // line here; 1 and 2 as second byte fail.
                ASSERT_TRUE(a > 0 || b == 0) << "escape " << b << " in trial " << trial;
                i += 2;
            }
        }
        dev.seek(0);
        QByteArray back(n, 0);
        for (int r = 0; r < 2; ++r) {
            s.DecodeBytes(back.data(), n);
            ASSERT_EQ(back, row) << "trial " << trial << " row " << r;
        }
    }
}

// The SSE2 searches and their portable twins give the same codes, on rows with runs at every
// offset and literal stretches of every length.
TEST(BmpCodecs, Rle8EncodesAlikeWithAndWithoutSse2)
{
    // The override is set for one encode and put back to -1 before returning, so it does not leak
    // into later encodes. Passing -1 thus encodes at the same setting that the other tests run
    // with.
    const auto encode = [](const QByteArray& row, int level) {
        Orvex::DataStorage::setSimdLevelOverride(level);
        QByteArray out;
        QBuffer dev(&out);
        dev.open(QIODevice::WriteOnly);
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        s.SetCodec(std::make_shared<RLE8>(&s));
        s.EncodeBytes(row.constData(), row.size());
        Orvex::DataStorage::setSimdLevelOverride(-1);
        return out;
    };
    std::mt19937 rng(23);
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 1 + int(rng() % 900);
        QByteArray row(n, 0);
        for (int i = 0; i < n;) {
            const int len = 1 + int(rng() % (rng() % 3 == 0 ? 400 : 6));
            const bool noisy = rng() % 3 == 0;
            const char v = char(rng());
            // Noise drawn from only three values often repeats by chance, which puts short runs
            // inside literal stretches, where the encoder has to choose between the two.
            for (int j = 0; j < len && i < n; ++j)
                row[i++] = noisy ? char(rng() % 3) : v;
        }
        ASSERT_EQ(encode(row, -1), encode(row, 0)) << "trial " << trial;
    }
}

namespace {

// ImageMagick's decode as RGBA rows, top row first; empty when it cannot read the file.
QByteArray magickRgba(const QString& path, int width, int height)
{
    const formattest::ToolRun r = formattest::runTool("convert", {path, "-depth", "8", "rgba:-"});
    // The rgba output is bare bytes without a header, so its size is the only check on the
    // dimensions. It also lets the caller index both pictures with one counter.
    if (!r.ran || r.exitCode != 0 || r.out.size() != width * height * 4)
        return QByteArray();
    return r.out;
}

}  // namespace

TEST(BmpCodecs, GoodSuiteFilesDecodeLikeImageMagick)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick is a test oracle: run scripts/install-deps";
    int compared = 0;
    for (const QString& path : formattest::testFiles("bmp/bmpsuite/g", {"*.bmp"})) {
        const QString name = QFileInfo(path).fileName();
        bmptest::Decoded d;
        bmptest::Result result = bmptest::Result::NotForCodecs;
        const QString error = errorOf([&] { result = bmptest::decodeWithCodecs(formattest::readFile(path), d); });
        ASSERT_EQ(error, "(no error)") << name.toStdString();
        // Skips rows the codecs do not serve as well as pictures over the harness's pixel limit;
        // neither counts as compared.
        if (result != bmptest::Result::Decoded)
            continue;
        const QByteArray oracle = magickRgba(path, d.width, d.height);
        ASSERT_FALSE(oracle.isEmpty()) << name.toStdString() << ": ImageMagick cannot read it";
        // 5- and 6-bit fields may be widened by scaling instead of bit repetition: one level apart
        const int tolerance = d.bpp == 16 ? 1 : 0;
        // The first of the largest differences is remembered. where is still -1 if the pictures
        // are equal, but then the check below passes and does not print it.
        int worst = 0, where = -1;
        for (int i = 0; i < oracle.size(); ++i) {
            const int diff = std::abs(int(quint8(oracle[i])) - int(d.rgba[size_t(i)]));
            if (diff > worst) {
                worst = diff;
                where = i;
            }
        }
        EXPECT_LE(worst, tolerance) << name.toStdString() << " at pixel " << where / 4 << " channel " << where % 4;
        ++compared;
    }
    // Without this floor the test would also pass if the folder were empty or the harness turned
    // down every file.
    EXPECT_GE(compared, 8);  // the RLE and bit-field files of g/
}

namespace {

// What a field of a word means: its value scaled from n bits to 8, round(v * 255 / (2^n - 1)).
int scaledField(quint32 word, quint32 mask)
{
    // The mask must not be 0, for which __builtin_ctz is undefined, and its bits must be
    // contiguous. The caller tests the mask first.
    const quint32 v = (word & mask) >> __builtin_ctz(mask);
    const int n = __builtin_popcount(mask);
    // For a 5-bit field, 3 gives 3 * 255 / 31 = 24.7, so 25, while bit repetition gives 24. The
    // 64-bit shift keeps a 32-bit wide field from overflowing.
    return int(std::lround(double(v) * 255.0 / double((quint64(1) << n) - 1)));
}

}  // namespace

TEST(BmpCodecs, BitFieldsOfEveryWidthScaleTheirValues)
{
    // every bit-field file of the suite, against the words read straight from the file
    int files = 0;
    for (const QString& folder : {QStringLiteral("g"), QStringLiteral("q")}) {
        for (const QString& path : formattest::testFiles("bmp/bmpsuite/" + folder, {"*.bmp"})) {
            const QByteArray file = formattest::readFile(path);
            const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(file.constData() + at); };
            const quint32 headerSize = u32(14);
            // 70 bytes cover the four mask words at 54 to 69. The word at 30 is the compression,
            // where 3 means bit fields.
            if (file.size() < 70 || headerSize < 40 || u32(30) != 3)
                continue;
            bmptest::Decoded d;
            if (bmptest::decodeWithCodecs(file, d) != bmptest::Result::Decoded)
                continue;
            const QString name = QFileInfo(path).fileName();
            // The colour masks sit at 54 whether they follow a 40-byte header or belong to a
            // longer one. The word at 66 counts as an alpha mask only from 108 header bytes on,
            // the same rule the harness applies.
            const quint32 masks[4] = {u32(54), u32(58), u32(62), headerSize >= 108 ? u32(66) : 0u};
            const int bytes = d.bpp / 8;
            // Rows in the file are padded to 4 bytes: 3 pixels of 2 bytes take 8, not 6.
            const int stride = ((d.width * bytes) + 3) & ~3;
            const bool topDown = qint32(u32(22)) < 0;
            bool alphaAllZero = masks[3] != 0;
            // Two passes, because whether alpha is zero everywhere is known only after the whole
            // picture has been seen. The first pass settles that and the second compares.
            for (int pass = 0; pass < 2; ++pass)
                for (int y = 0; y < d.height; ++y)
                    for (int x = 0; x < d.width; ++x) {
                        const int at = int(u32(10)) + (topDown ? y : d.height - 1 - y) * stride + x * bytes;
                        const quint32 w = bytes == 2 ? qFromLittleEndian<quint16>(file.constData() + at) : u32(at);
                        if (pass == 0) {
                            alphaAllZero = alphaAllZero && !(w & masks[3]);
                            continue;
                        }
                        const quint8* got = d.rgba.data() + (size_t(y) * size_t(d.width) + size_t(x)) * 4;
                        for (int c = 0; c < 4; ++c) {
                            // A colour without a mask reads as 0 and a missing alpha as 255. An
                            // alpha that is 0 in every pixel is expected as 255 too, since the
                            // harness makes such pictures opaque.
                            const int expected = masks[c] ? (c == 3 && alphaAllZero ? 255 : scaledField(w, masks[c]))
                                                          : (c == 3 ? 255 : 0);
                            ASSERT_NEAR(int(got[c]), expected, 1)
                                << name.toStdString() << " pixel " << x << "," << y << " channel " << c;
                        }
                    }
            ++files;
        }
    }
    EXPECT_GE(files, 15);
}

TEST(BmpCodecs, QuestionableAndBadFilesNeverCrash)
{
    int files = 0;
    for (const QString& folder : {QStringLiteral("q"), QStringLiteral("b"), QStringLiteral("g")}) {
        for (const QString& path : formattest::testFiles("bmp/bmpsuite/" + folder, {"*.bmp"})) {
            const QByteArray file = formattest::readFile(path);
            // every prefix as well: a file cut anywhere fails cleanly or decodes
            for (int cut : {file.size(), file.size() * 3 / 4, file.size() / 2, 200, 60}) {
                bmptest::Decoded d;
                try {
                    // The result is ignored, as each outcome is acceptable. left gives the whole
                    // file when cut exceeds its size, so small files simply run again at 200.
                    bmptest::decodeWithCodecs(file.left(cut), d);
                } catch (const FileFormatError& e) {
                    // Only FileFormatError is accepted, and it has to carry a message; an
                    // exception of another type escapes and fails the test.
                    EXPECT_FALSE(e.message().isEmpty());
                }
            }
            ++files;
        }
    }
    // Guards against passing with the suite's folders missing or nearly empty.
    EXPECT_GT(files, 80);
}
