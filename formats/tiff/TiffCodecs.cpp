#include "formats/tiff/detail/TiffCodecs.h"

#include "formats/framework/FileFormatError.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace TiffCodecs {

namespace {

constexpr int LzwClear = 256;
constexpr int LzwEnd = 257;
constexpr int LzwFirst = 258;
constexpr int LzwTable = 4096;

}  // namespace

size_t DecodeLzw(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    // per code: the code it extends, its last byte, its first byte and its length
    std::vector<quint16> prefix(LzwTable);
    std::vector<quint8> suffix(LzwTable), first(LzwTable);
    std::vector<quint16> length(LzwTable);
    for (int i = 0; i < 256; ++i)
        suffix[i] = first[i] = quint8(i), length[i] = 1, prefix[i] = 0;
    size_t pos = 0, produced = 0;
    quint32 bits = 0;
    int nbits = 0, width = 9, next = LzwFirst, prev = -1;
    // old-style streams: codes packed from the low bit, the width grows one code later
    const bool compat = size >= 2 && in[0] == 0 && (in[1] & 1);
    const int early = compat ? 0 : 1;
    auto emit = [&](int code) {
        const size_t len = length[code];
        const size_t room = capacity - produced;
        // the bytes of a string come out last first
        size_t k = len;
        int c = code;
        while (k > room) {
            c = prefix[c];
            --k;
        }
        for (size_t i = k; i > 0; --i) {
            out[produced + i - 1] = suffix[c];
            c = prefix[c];
        }
        produced += k;
    };
    while (produced < capacity) {
        while (nbits < width && pos < size) {
            bits = compat ? bits | (quint32(in[pos++]) << nbits) : (bits << 8) | in[pos++];
            nbits += 8;
        }
        if (nbits < width)
            break;
        int code;
        if (compat) {
            code = int(bits & ((1u << width) - 1));
            bits >>= width;
        } else {
            code = int((bits >> (nbits - width)) & ((1u << width) - 1));
        }
        nbits -= width;
        if (code == LzwEnd)
            break;
        if (code == LzwClear) {
            width = 9, next = LzwFirst, prev = -1;
            continue;
        }
        if (prev < 0) {
            if (code > 255)
                ThrowFileFormatError("Read error!");
            emit(code);
            prev = code;
            continue;
        }
        if (code > next || (code == next && next >= LzwTable))
            ThrowFileFormatError("Read error!");
        const quint8 head = code == next ? first[prev] : first[code];
        if (next < LzwTable) {
            prefix[next] = quint16(prev);
            suffix[next] = head;
            first[next] = first[prev];
            length[next] = quint16(std::min<int>(length[prev] + 1, 0xFFFF));
            ++next;
        }
        emit(code);
        if (next == (1 << width) - early && width < 12)
            ++width;
        prev = code;
    }
    return produced;
}

void EncodeLzw(const quint8* in, size_t size, std::vector<quint8>& out)
{
    constexpr int HashSize = 1 << 13;
    std::vector<qint32> keys(HashSize, -1);
    std::vector<quint16> codes(HashSize);
    quint32 bits = 0;
    int nbits = 0, width = 9, next = LzwFirst;
    auto put = [&](int code) {
        bits = (bits << width) | quint32(code);
        nbits += width;
        while (nbits >= 8) {
            out.push_back(quint8(bits >> (nbits - 8)));
            nbits -= 8;
        }
    };
    auto grow = [&] {
        ++next;
        if (next == LzwTable - 2) {
            put(LzwClear);
            std::fill(keys.begin(), keys.end(), -1);
            width = 9, next = LzwFirst;
        } else if (next > (1 << width) - 1 && width < 12) {
            ++width;
        }
    };
    put(LzwClear);
    if (size > 0) {
        int current = in[0];
        for (size_t i = 1; i < size; ++i) {
            const qint32 key = (current << 8) | in[i];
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

size_t DecodeDeflate(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        ThrowFileFormatError("Read error!");
    size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK && produced < capacity) {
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
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        ThrowFileFormatError("Read error!");
    return produced;
}

void EncodeDeflate(const quint8* in, size_t size, std::vector<quint8>& out, int level)
{
    uLongf bound = compressBound(uLong(size));
    const size_t start = out.size();
    out.resize(start + bound);
    if (compress2(out.data() + start, &bound, in, uLong(size), level) != Z_OK)
        ThrowFileFormatError("Write error!");
    out.resize(start + bound);
}

size_t DecodePackBits(const quint8* in, size_t size, quint8* out, size_t capacity)
{
    size_t pos = 0, produced = 0;
    while (pos < size && produced < capacity) {
        const int n = qint8(in[pos++]);
        if (n >= 0) {
            const size_t len = std::min<size_t>({size_t(n) + 1, size - pos, capacity - produced});
            std::memcpy(out + produced, in + pos, len);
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
            out.push_back(quint8(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        // a literal run ends where two equal bytes start a repeat
        size_t lit = 1;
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
        for (size_t at = 0; at < size; at += rowBytes)
            EncodePackBits(in + at, std::min(rowBytes, size - at), out);
        break;
    default: out.insert(out.end(), in, in + size); break;
    }
}

size_t MaxExpansion(quint32 compression, size_t size)
{
    switch (compression) {
    case 1: return size;
    // every code of at least 9 bits gives at most one table string of at most 4094 bytes
    case 5: return (size * 8 / 9 + 1) * 4096;
    // zlib's densest stream gives 1032 bytes per byte, plus its header
    case 8: case 32946: return size * 1032 + 64;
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
            for (size_t i = size_t(stride); i < n; ++i)
                store<T>(row + i * sizeof(T),
                         T(load<T>(row + i * sizeof(T), big) + load<T>(row + (i - stride) * sizeof(T), big)), big);
        } else {
            for (size_t i = n; i-- > size_t(stride);)
                store<T>(row + i * sizeof(T),
                         T(load<T>(row + i * sizeof(T), big) - load<T>(row + (i - stride) * sizeof(T), big)), big);
        }
    }
}

void horizontalBytes(quint8* row, size_t n, int stride, bool undo)
{
    if (undo) {
        for (size_t i = size_t(stride); i < n; ++i)
            row[i] = quint8(row[i] + row[i - stride]);
    } else {
        for (size_t i = n; i-- > size_t(stride);)
            row[i] = quint8(row[i] - row[i - stride]);
    }
}

}  // namespace

void UndoHorizontal(quint8* data, size_t rows, size_t rowBytes, int stride, int bytesPerSample, bool big)
{
    switch (bytesPerSample) {
    case 1:
        for (size_t r = 0; r < rows; ++r)
            horizontalBytes(data + r * rowBytes, rowBytes, stride, true);
        break;
    case 2: horizontal<quint16>(data, rows, rowBytes, stride, big, true); break;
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
        horizontalBytes(row, tmp.size(), stride, true);
        std::memcpy(tmp.data(), row, tmp.size());
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < bytesPerSample; ++b)
                row[i * bytesPerSample + b] = tmp[size_t(big ? b : bytesPerSample - 1 - b) * n + i];
    }
}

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
