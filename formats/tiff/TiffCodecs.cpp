/*
 * Decodes and encodes whole TIFF chunks in memory and applies or undoes the horizontal and
 * floating-point predictors. DecodeChunk and EncodeChunk choose the codec by scheme. Decoders
 * write at most capacity bytes and return the count, which is smaller when the data ends early;
 * encoders append to the given vector. The predictors work in place and start afresh on each row;
 * Apply belongs before encoding and Undo after decoding. Invalid LZW codes, broken deflate data
 * and schemes unknown to DecodeChunk throw.
 */
#include "formats/tiff/detail/TiffCodecs.h"
#include "formats/tiff/detail/TiffLzwBits.h"

#include "formats/framework/FileFormatError.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace TiffCodecs {

namespace {

// The code table of a decode: every string of a code past the single bytes was written to the
// output once already (its prefix's emission and the first byte after it), so a code is a copy
// from there.
struct LzwStrings
{
    size_t offset[LzwTable];
    quint16 length[LzwTable];
};

// n bytes of the output from src to dst (src below dst, the source written whole). Short strings,
// most of a photograph's, go as one 16-byte load and store where the buffer has room for it.
inline void copyString(quint8* out, size_t dst, size_t src, size_t n, size_t capacity)
{
    // All 16 bytes are written even for a shorter string; the surplus lies past the produced
    // count, where later output replaces it. Loading everything before the store makes an overlap
    // of source and target harmless.
    if (n <= 16 && dst + 16 <= capacity) {
        quint8 t[16];
        std::memcpy(t, out + src, 16);
        std::memcpy(out + dst, t, 16);
    } else {
        std::memcpy(out + dst, out + src, n);
    }
}

// Old-style streams pack their codes from the low bit, and their width grows one code later.
template <bool Compat>
size_t decodeLzw(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    // The arrays start uninitialised, which works because only entries below next are read.
    std::unique_ptr<LzwStrings> table(new LzwStrings);
    size_t* offset = table->offset;
    quint16* length = table->length;
    const int early = Compat ? 0 : 1;
    LzwBits<Compat> bits(in, size);
    size_t produced = 0;
    int width = 9, next = LzwFirst, prev = -1;
    size_t prevAt = 0;
    while (produced < capacity) {
        const int code = bits.next(width);
        if (code < 0 || code == LzwEnd)
            break;
        if (code == LzwClear) {
            width = 9, next = LzwFirst, prev = -1;
            continue;
        }
        if (prev < 0 && code > 255)
            ThrowFileFormatError("Read error!");
        if (code > next || (code == next && next >= LzwTable))
            ThrowFileFormatError("Read error!");
        const size_t at = produced, room = capacity - produced;
        if (code < 256) {
            out[produced++] = quint8(code);
        } else if (code < next) {
            const size_t n = std::min<size_t>(length[code], room);
            copyString(out, produced, offset[code], n, capacity);
            produced += n;
        } else {
            // the string being defined: the previous one and its own first byte
            const size_t len = prev < 256 ? 1 : length[prev];
            // After the code for a, the code being defined stands for aa: the copy gives the first
            // a and out[prevAt] below the second, if there is room for it.
            const size_t n = std::min(len, room);
            copyString(out, produced, prevAt, n, capacity);
            produced += n;
            if (n < room)
                out[produced++] = out[prevAt];
        }
        if (prev >= 0 && next < LzwTable) {
            // The new string begins where the previous one was written and takes in the first byte
            // of the current one: after a and b at offsets 0 and 1, the entry has offset 0 and
            // length 2, ab.
            offset[next] = prevAt;
            length[next] = quint16((prev < 256 ? 1 : length[prev]) + 1);
            ++next;
        }
        // Widens from 9 to 10 bits at next 511 in the new style and at 512 in the old. The check
        // has to follow the new entry and precede the next read.
        if (next == (1 << width) - early && width < 12)
            ++width;
        prev = code;
        prevAt = at;
    }
    return produced;
}

}  // namespace

size_t DecodeLzw(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    return IsOldStyleLzw(in, size) ? decodeLzw<true>(in, size, out, capacity) : decodeLzw<false>(in, size, out, capacity);
}

void EncodeLzw(const quint8* in, size_t size, std::vector<quint8>& out)
{
    // Twice the 4096 codes that 12 bits can hold, so with the clear in grow there is an empty slot
    // left and the probing ends.
    constexpr int HashSize = 1 << 13;
    std::vector<qint32> keys(HashSize, -1);
    std::vector<quint16> codes(HashSize);
    quint32 bits = 0;
    int nbits = 0, width = 9, next = LzwFirst;
    auto put = [&](int code) {
        // Codes go out high bit first. At most 7 bits wait from the call before, so 12 new ones
        // make 19, and bits already written drop off the top.
        bits = (bits << width) | quint32(code);
        nbits += width;
        while (nbits >= 8) {
            out.push_back(quint8(bits >> (nbits - 8)));
            nbits -= 8;
        }
    };
    auto grow = [&] {
        ++next;
        // The clear code is put before the reset because the reader still expects the old width
        // when it reaches it.
        if (next == LzwTable - 2) {
            put(LzwClear);
            std::fill(keys.begin(), keys.end(), -1);
            width = 9, next = LzwFirst;
        } else if (next > (1 << width) - 1 && width < 12) {
            // next runs one ahead of the reader's, which adds an entry only with the following
            // code. Passing 511 here therefore matches reaching 511 in decodeLzw, and both change
            // width at the same code.
            ++width;
        }
    };
    put(LzwClear);
    if (size > 0) {
        int current = in[0];
        for (size_t i = 1; i < size; ++i) {
            // The current string's code and the next byte make the key; a hit lengthens the
            // string. For aaa, a goes out and aa is stored, then aa is found and its code goes
            // out.
            const qint32 key = (current << 8) | in[i];
            // The shift by 19 leaves 13 bits, the range of HashSize; the two must change together.
            quint32 h = (quint32(key) * 2654435761u) >> 19;
            while (keys[h] >= 0 && keys[h] != key)
                h = (h + 1) & (HashSize - 1);
            if (keys[h] == key) {
                current = codes[h];
                continue;
            }
            put(current);
            keys[h] = key;
            codes[h] = quint16(next);
            grow();
            current = in[i];
        }
        put(current);
        // the reader adds an entry for this code before it reads the end code
        ++next;
        if (next > (1 << width) - 1 && width < 12)
            ++width;
    }
    put(LzwEnd);
    if (nbits > 0)
        out.push_back(quint8(bits << (8 - nbits)));
}

namespace {

// zlib's streaming inflate: for streams that hold more than the chunk needs.
size_t inflateStreaming(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        ThrowFileFormatError("Read error!");
    size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK && produced < capacity) {
        // zlib's running totals serve as the positions in both buffers, so each round goes on
        // where the last one stopped.
        const size_t used = size_t(z.total_in);
        z.next_in = const_cast<quint8*>(in + used);
        z.avail_in = uInt(std::min<size_t>(size - used, UINT_MAX / 2));
        z.next_out = out + produced;
        z.avail_out = uInt(std::min<size_t>(capacity - produced, UINT_MAX / 2));
        status = inflate(&z, Z_NO_FLUSH);
        produced = size_t(z.total_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    // Freed before the status check, so that the throw doesn't leak zlib's state.
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        ThrowFileFormatError("Read error!");
    return produced;
}

// One libdeflate (de)compressor per thread and level, kept: making one costs more than a tile.
libdeflate_decompressor* decompressor()
{
    struct Holder
    {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Holder() { libdeflate_free_decompressor(d); }
    };
    // One per thread because a libdeflate object can't serve two threads at once; the holder frees
    // it when the thread ends.
    static thread_local Holder holder;
    return holder.d;
}

libdeflate_compressor* compressor(int level)
{
    struct Holder
    {
        libdeflate_compressor* c = nullptr;
        int level = -1;
        ~Holder() { libdeflate_free_compressor(c); }
    };
    static thread_local Holder holder;
    // Only the compressor of the last level is kept, so a change of level frees it and makes
    // another.
    if (holder.level != level) {
        libdeflate_free_compressor(holder.c);
        holder.c = libdeflate_alloc_compressor(level);
        holder.level = level;
    }
    return holder.c;
}

}  // namespace

size_t DecodeDeflate(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    // a whole chunk in one call; streams that hold more than the chunk or end early go through
    // zlib, which stops where they do
    libdeflate_decompressor* d = decompressor();
    size_t produced = 0;
    // Passing &produced lets libdeflate accept a chunk shorter than capacity. After any failure
    // zlib decodes from the start over the same output, and it is zlib's result that decides
    // whether to throw.
    if (d && libdeflate_zlib_decompress(d, in, size, out, capacity, &produced) == LIBDEFLATE_SUCCESS)
        return produced;
    return inflateStreaming(in, size, out, capacity);
}

void EncodeDeflate(const quint8* in, size_t size, std::vector<quint8>& out, int level)
{
    libdeflate_compressor* c = compressor(std::min(std::max(level, 1), 12));
    if (!c)
        ThrowFileFormatError("Write error!");
    const size_t start = out.size();
    // Room for the worst case is added behind the existing content and cut back to the real size
    // afterwards.
    out.resize(start + libdeflate_zlib_compress_bound(c, size));
    const size_t n = libdeflate_zlib_compress(c, in, size, out.data() + start, out.size() - start);
    if (n == 0)
        ThrowFileFormatError("Write error!");
    out.resize(start + n);
}

size_t DecodePackBits(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    size_t pos = 0, produced = 0;
    while (pos < size && produced < capacity) {
        const int n = qint8(in[pos++]);
        if (n >= 0) {
            const size_t len = std::min<size_t>({size_t(n) + 1, size - pos, capacity - produced});
            std::memcpy(out + produced, in + pos, len);
            // Moves past the whole literal even when less was copied; for a truncated one pos
            // passes size, which ends the loop.
            pos += size_t(n) + 1;
            produced += len;
        } else if (n != -128) {
            if (pos >= size)
                break;
            const size_t len = std::min<size_t>(size_t(1 - n), capacity - produced);
            std::memset(out + produced, in[pos++], len);
            produced += len;
        }
    }
    return produced;
}

void EncodePackBits(const quint8* in, size_t size, std::vector<quint8>& out)
{
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 2) {
            // A repeat of 3 is stored as 254, which reads back as -2 and so as 1 + 2 = 3 copies.
            // The limit of 128 gives 129, so the byte 128, which decoders skip, isn't written.
            out.push_back(quint8(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        // a literal run ends where two equal bytes start a repeat
        size_t lit = 1;
        // For aaabc the repeat gives 254 a, and then b and c form one literal with header 1.
        while (i + lit < size && lit < 128 && !(i + lit + 1 < size && in[i + lit] == in[i + lit + 1]))
            ++lit;
        out.push_back(quint8(lit - 1));
        out.insert(out.end(), in + i, in + i + lit);
        i += lit;
    }
}

size_t DecodeChunk(quint32 compression, const quint8* in, size_t size, quint8* out, size_t capacity)
{
    switch (compression) {
    case 1: {
        const size_t n = std::min(size, capacity);
        std::memcpy(out, in, n);
        return n;
    }
    case 5: return DecodeLzw(in, size, out, capacity);
    case 8: case 32946: return DecodeDeflate(in, size, out, capacity);
    case 32773: return DecodePackBits(in, size, out, capacity);
    default: ThrowFileFormatError("Read error!");
    }
}

void EncodeChunk(quint32 compression, const quint8* in, size_t size, std::vector<quint8>& out, int deflateLevel,
                 size_t rowBytes)
{
    switch (compression) {
    case 5: EncodeLzw(in, size, out); break;
    case 8: EncodeDeflate(in, size, out, deflateLevel); break;
    case 32773:
        // Each row is packed by itself, so no run crosses a row end. rowBytes must be above 0, or
        // the loop wouldn't advance.
        for (size_t at = 0; at < size; at += rowBytes)
            EncodePackBits(in + at, std::min(rowBytes, size - at), out);
        break;
    default: out.insert(out.end(), in, in + size); break;
    }
}

// Gives an upper bound for what size compressed bytes can decode to; 0 means that the scheme has
// no bound here.
size_t MaxExpansion(quint32 compression, size_t size)
{
    switch (compression) {
    case 1: return size;
    // every code of at least 9 bits gives at most one table string of at most 4094 bytes
    case 5: return (size * 8 / 9 + 1) * 4096;
    // zlib's densest stream gives 1032 bytes per byte, plus its header
    case 8: case 32946: return size * 1032 + 64;
    // At best two bytes give 128, and the extra 128 covers an odd byte: 10 bytes give at most 768.
    case 32773: return size / 2 * 128 + 128;
    // two bits per block of 64 samples at the least, a 4:1 subsampled chroma block covering 16
    case 7: return size * 2048 + 65536;
    default: return 0;
    }
}

namespace {

template <typename T>
T load(const quint8* p, bool big)
{
    T v = 0;
    // Built byte by byte, so neither alignment nor the host's byte order matters: the bytes 12 34
    // (hex) are 0x1234 when big and 0x3412 otherwise.
    for (size_t b = 0; b < sizeof(T); ++b)
        v = T(v | (T(p[b]) << (8 * (big ? sizeof(T) - 1 - b : b))));
    return v;
}

template <typename T>
void store(quint8* p, T v, bool big)
{
    for (size_t b = 0; b < sizeof(T); ++b)
        p[b] = quint8(v >> (8 * (big ? sizeof(T) - 1 - b : b)));
}

template <typename T>
void horizontal(quint8* data, size_t rows, size_t rowBytes, int stride, bool big, bool undo)
{
    const size_t n = rowBytes / sizeof(T);
    for (size_t r = 0; r < rows; ++r) {
        quint8* row = data + r * rowBytes;
        if (undo) {
            // Goes left to right because each sample needs its restored left neighbour: with
            // stride 1, 10, 2, 3 becomes 10, 12, 15.
            for (size_t i = size_t(stride); i < n; ++i)
                store<T>(row + i * sizeof(T),
                         T(load<T>(row + i * sizeof(T), big) + load<T>(row + (i - stride) * sizeof(T), big)), big);
        } else {
            // Goes right to left so that the left neighbour still has its original value: 10, 12,
            // 15 becomes 10, 2, 3. A negative difference wraps in T, and the sum wraps back.
            for (size_t i = n; i-- > size_t(stride);)
                store<T>(row + i * sizeof(T),
                         T(load<T>(row + i * sizeof(T), big) - load<T>(row + (i - stride) * sizeof(T), big)), big);
        }
    }
}

// The running sums of a pixel's samples kept in registers: no store has to be read back.
void undoBytes3(quint8* row, size_t n)
{
    unsigned r = row[0], g = row[1], b = row[2];
    size_t i = 3;
    for (; i + 3 <= n; i += 3) {
        // The sums may pass 255; the casts keep the low byte, which is the sum modulo 256.
        r += row[i], g += row[i + 1], b += row[i + 2];
        row[i] = quint8(r), row[i + 1] = quint8(g), row[i + 2] = quint8(b);
    }
    for (; i < n; ++i)
        row[i] = quint8(row[i] + row[i - 3]);
}

void undoBytes4(quint8* row, size_t n)
{
    unsigned c0 = row[0], c1 = row[1], c2 = row[2], c3 = row[3];
    size_t i = 4;
    for (; i + 4 <= n; i += 4) {
        c0 += row[i], c1 += row[i + 1], c2 += row[i + 2], c3 += row[i + 3];
        row[i] = quint8(c0), row[i + 1] = quint8(c1), row[i + 2] = quint8(c2), row[i + 3] = quint8(c3);
    }
    for (; i < n; ++i)
        row[i] = quint8(row[i] + row[i - 4]);
}

void horizontalBytes(quint8* row, size_t n, int stride, bool undo)
{
    // The fast versions read the first stride bytes without a check, so the row has to hold at
    // least one pixel.
    if (undo && n >= size_t(stride) && (stride == 3 || stride == 4)) {
        stride == 3 ? undoBytes3(row, n) : undoBytes4(row, n);
    } else if (undo) {
        for (size_t i = size_t(stride); i < n; ++i)
            row[i] = quint8(row[i] + row[i - stride]);
    } else {
        for (size_t i = n; i-- > size_t(stride);)
            row[i] = quint8(row[i] - row[i - stride]);
    }
}

// 24-bit samples summed modulo 2^24.
void undoHorizontal24(quint8* data, size_t rows, size_t rowBytes, int stride, bool big)
{
    const size_t n = rowBytes / 3;
    for (size_t r = 0; r < rows; ++r) {
        quint8* row = data + r * rowBytes;
        for (size_t i = size_t(stride); i < n; ++i) {
            quint8* p = row + i * 3;
            const quint8* q = p - size_t(stride) * 3;
            // Starts at the least significant byte at whichever end it lies, so that the carry
            // moves upwards: little-endian FF 00 00 plus 01 00 00 gives 00 01 00.
            const int lo = big ? 2 : 0, step = big ? -1 : 1;
            unsigned carry = 0;
            for (int b = 0, at = lo; b < 3; ++b, at += step) {
                carry += unsigned(p[at]) + q[at];
                p[at] = quint8(carry);
                carry >>= 8;
            }
        }
    }
}

}  // namespace

// stride counts samples, not bytes: it is the distance to the same channel of the pixel on the
// left. Sample sizes outside the switch leave the data unchanged.
void UndoHorizontal(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool big)
{
    switch (bytesPerSample) {
    case 1:
        for (size_t r = 0; r < rows; ++r)
            horizontalBytes(data + r * rowBytes, rowBytes, stride, true);
        break;
    case 2: horizontal<quint16>(data, rows, rowBytes, stride, big, true); break;
    case 3: undoHorizontal24(data, rows, rowBytes, stride, big); break;
    case 4: horizontal<quint32>(data, rows, rowBytes, stride, big, true); break;
    case 8: horizontal<quint64>(data, rows, rowBytes, stride, big, true); break;
    default: break;
    }
}

void ApplyHorizontal(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool big)
{
    switch (bytesPerSample) {
    case 1:
        for (size_t r = 0; r < rows; ++r)
            horizontalBytes(data + r * rowBytes, rowBytes, stride, false);
        break;
    case 2: horizontal<quint16>(data, rows, rowBytes, stride, big, false); break;
    case 4: horizontal<quint32>(data, rows, rowBytes, stride, big, false); break;
    case 8: horizontal<quint64>(data, rows, rowBytes, stride, big, false); break;
    default: break;
    }
}

// The stored row holds the most significant bytes of all samples first, then the next bytes, and
// is differenced byte by byte with the pixel's sample count as the step.
void UndoFloatingPoint(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool big)
{
    const size_t n = rowBytes / size_t(bytesPerSample);
    std::vector<quint8> tmp(n * size_t(bytesPerSample));
    for (size_t r = 0; r < rows; ++r) {
        quint8* row = data + r * rowBytes;
        // The sums come first, because the differences were taken over the regrouped bytes.
        horizontalBytes(row, tmp.size(), stride, true);
        // The copy is needed because regrouping in place would overwrite bytes still to be read.
        std::memcpy(tmp.data(), row, tmp.size());
        // Two little-endian 4-byte samples a and b, with byte 3 the most significant, are stored
        // as a3 b3 a2 b2 a1 b1 a0 b0 and become a0 a1 a2 a3 b0 b1 b2 b3.
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < bytesPerSample; ++b)
                row[i * bytesPerSample + b] = tmp[size_t(big ? b : bytesPerSample - 1 - b) * n + i];
    }
}

// Groups the bytes first and takes differences second, the reverse of UndoFloatingPoint. High
// bytes of neighbouring samples are often alike, so their differences are small and compress well.
void ApplyFloatingPoint(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool big)
{
    const size_t n = rowBytes / size_t(bytesPerSample);
    std::vector<quint8> tmp(n * size_t(bytesPerSample));
    for (size_t r = 0; r < rows; ++r) {
        quint8* row = data + r * rowBytes;
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < bytesPerSample; ++b)
                tmp[size_t(big ? b : bytesPerSample - 1 - b) * n + i] = row[i * bytesPerSample + b];
        std::memcpy(row, tmp.data(), tmp.size());
        horizontalBytes(row, tmp.size(), stride, false);
    }
}

}  // namespace TiffCodecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
