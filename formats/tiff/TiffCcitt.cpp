/*
 * Decodes CCITT fax-coded rows into packed bits, first pixel in the high bit and black as 1. For
 * each row, BitReader turns codes into runs or modes through lookup tables, decodeRow1D or
 * decodeRow2D records where the colour changes, and fillRow paints the black spans. The changes of
 * one row become the reference for the next, so rows must be decoded in order from the first. An
 * unknown code, a code running past the end or a change out of order or beyond the width throws.
 */
#include "formats/tiff/detail/TiffCcitt.h"

#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace TiffCcitt {

namespace {

struct Code
{
    const char* bits;
    int value;
};

// The run-length codes of T.4: terminating codes 0 to 63, make-up codes, and the extended
// make-up codes that both colours share.
const Code kWhite[] = {
    {"00110101", 0}, {"000111", 1}, {"0111", 2}, {"1000", 3}, {"1011", 4}, {"1100", 5}, {"1110", 6},
    {"1111", 7}, {"10011", 8}, {"10100", 9}, {"00111", 10}, {"01000", 11}, {"001000", 12}, {"000011", 13},
    {"110100", 14}, {"110101", 15}, {"101010", 16}, {"101011", 17}, {"0100111", 18}, {"0001100", 19},
    {"0001000", 20}, {"0010111", 21}, {"0000011", 22}, {"0000100", 23}, {"0101000", 24}, {"0101011", 25},
    {"0010011", 26}, {"0100100", 27}, {"0011000", 28}, {"00000010", 29}, {"00000011", 30}, {"00011010", 31},
    {"00011011", 32}, {"00010010", 33}, {"00010011", 34}, {"00010100", 35}, {"00010101", 36}, {"00010110", 37},
    {"00010111", 38}, {"00101000", 39}, {"00101001", 40}, {"00101010", 41}, {"00101011", 42}, {"00101100", 43},
    {"00101101", 44}, {"00000100", 45}, {"00000101", 46}, {"00001010", 47}, {"00001011", 48}, {"01010010", 49},
    {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53}, {"00100101", 54}, {"01011000", 55},
    {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59}, {"01001011", 60}, {"00110010", 61},
    {"00110011", 62}, {"00110100", 63}, {"11011", 64}, {"10010", 128}, {"010111", 192}, {"0110111", 256},
    {"00110110", 320}, {"00110111", 384}, {"01100100", 448}, {"01100101", 512}, {"01101000", 576},
    {"01100111", 640}, {"011001100", 704}, {"011001101", 768}, {"011010010", 832}, {"011010011", 896},
    {"011010100", 960}, {"011010101", 1024}, {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216},
    {"011011001", 1280}, {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664}, {"010011011", 1728},
};

const Code kBlack[] = {
    {"0000110111", 0}, {"010", 1}, {"11", 2}, {"10", 3}, {"011", 4}, {"0011", 5}, {"0010", 6}, {"00011", 7},
    {"000101", 8}, {"000100", 9}, {"0000100", 10}, {"0000101", 11}, {"0000111", 12}, {"00000100", 13},
    {"00000111", 14}, {"000011000", 15}, {"0000010111", 16}, {"0000011000", 17}, {"0000001000", 18},
    {"00001100111", 19}, {"00001101000", 20}, {"00001101100", 21}, {"00000110111", 22}, {"00000101000", 23},
    {"00000010111", 24}, {"00000011000", 25}, {"000011001010", 26}, {"000011001011", 27}, {"000011001100", 28},
    {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31}, {"000001101010", 32},
    {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35}, {"000011010100", 36},
    {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39}, {"000001101100", 40},
    {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43}, {"000001010100", 44},
    {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47}, {"000001100100", 48},
    {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51}, {"000000100100", 52},
    {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55}, {"000000101000", 56},
    {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59}, {"000000101100", 60},
    {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63}, {"0000001111", 64},
    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256}, {"000000110011", 320},
    {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512}, {"0000001101101", 576},
    {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768}, {"0000001001101", 832},
    {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024}, {"0000001110101", 1088},
    {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536}, {"0000001011011", 1600},
    {"0000001100100", 1664}, {"0000001100101", 1728},
};

const Code kExtended[] = {
    {"00000001000", 1792}, {"00000001100", 1856}, {"00000001101", 1920}, {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The two-dimensional modes: vertical offsets -3 to 3, pass and horizontal.
enum Mode { Pass = 100, Horizontal = 101 };
// Offsets stand for themselves, and Pass and Horizontal lie far outside -3 to 3, so one integer
// tells all modes apart.
const Code kModes[] = {
    {"1", 0}, {"011", 1}, {"000011", 2}, {"0000011", 3}, {"010", -1}, {"000010", -2}, {"0000010", -3},
    {"0001", Pass}, {"001", Horizontal},
};

// The longest codes in these tables, such as black 512, have 13 bits. A longer one would make the
// shift counts in add negative.
constexpr int LookupBits = 13;

// A code table as a lookup of the next 13 bits: the code's length (0: no code) and its value.
struct Lookup
{
    std::vector<quint8> length = std::vector<quint8>(1u << LookupBits, 0);
    std::vector<qint16> value = std::vector<qint16>(1u << LookupBits, 0);

    template <size_t N>
    void add(const Code (&codes)[N])
    {
        for (const Code& c : codes) {
            const int n = int(std::strlen(c.bits));
            quint32 bits = 0;
            for (int i = 0; i < n; ++i)
                bits = (bits << 1) | quint32(c.bits[i] == '1');
            // A code shorter than 13 bits fills every slot that begins with it. White run 2 is
            // 0111, 4 bits with value 7, so it takes the 512 slots from 7 << 9 = 3584 to 4095. No
            // code of a table is the prefix of another, so the ranges don't overlap.
            const quint32 first = bits << (LookupBits - n), count = 1u << (LookupBits - n);
            for (quint32 k = 0; k < count; ++k) {
                length[first + k] = quint8(n);
                value[first + k] = qint16(c.value);
            }
        }
    }
};

// 0 white runs, 1 black runs, 2 modes.
struct Tables
{
    Lookup t[3];
    Tables()
    {
        t[0].add(kWhite), t[0].add(kExtended);
        t[1].add(kBlack), t[1].add(kExtended);
        t[2].add(kModes);
    }
};

const Lookup& table(int which)
{
    static const Tables tables;
    return tables.t[which];
}

class BitReader
{
public:
    BitReader(const quint8* in, size_t size) : m_in(in), m_bits(size * 8) {}

    // Reads without moving. Bits past the end count as 0, so a 13-bit lookup also works on a last
    // short code; skip is what rejects a code that really runs over the end.
    quint32 peek(int n) const
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            const size_t at = m_pos + size_t(i);
            v = (v << 1) | (at < m_bits ? (m_in[at >> 3] >> (7 - (at & 7))) & 1u : 0u);
        }
        return v;
    }
    void skip(int n)
    {
        m_pos += size_t(n);
        if (m_pos > m_bits)
            ThrowFileFormatError("Read error!");
    }
    bool done() const { return m_pos >= m_bits; }
    // Rounds up to a multiple of unit, counted from the start of the chunk: 17 becomes 24 for unit
    // 8 and 32 for unit 16.
    void align(size_t unit) { m_pos = (m_pos + unit - 1) / unit * unit; }

    // The value of the next code of a table.
    int code(const Lookup& t)
    {
        const quint32 key = peek(LookupBits);
        const int n = t.length[key];
        if (n == 0)
            ThrowFileFormatError("Read error!");
        skip(n);
        return t.value[key];
    }

    // One run of a colour: make-up codes followed by a terminating code.
    int run(int colour)
    {
        // Values from 64 up are make-up codes and keep the loop going: a white run of 200 is 192
        // (010111) and then 8 (10011). A run of exactly 64 still needs a closing code for 0.
        const Lookup& t = table(colour);
        int total = 0;
        for (;;) {
            const int v = code(t);
            total += v;
            if (v < 64)
                return total;
        }
    }

    // Fill bits and end-of-line codes before a row; whether an end of line came.
    bool skipEndOfLine()
    {
        bool seen = false;
        while (!done()) {
            // An end of line is eleven 0 bits and a 1, so the 12-bit window equals 1. Fill bits
            // before it are dropped one at a time until the window lines up. Every run and mode
            // code has a 1 within its first eight bits, so row data ends the loop unread.
            const quint32 next = peek(12);
            if (next == 1) {
                skip(12);
                seen = true;
            } else if (next == 0) {
                skip(1);
            } else {
                break;
            }
        }
        return seen;
    }

private:
    const quint8* m_in;
    size_t m_bits, m_pos = 0;
};

// The changing elements of a row: where a run of the other colour starts, white to black first,
// closed by two entries at the width.
using Changes = std::vector<quint32>;

void addChange(Changes& changes, quint32 at, quint32 width)
{
    // Equal positions are allowed, as a run of length 0 repeats the last one. Order and limit
    // matter because fillRow uses the entries as pixel bounds and decodeRow2D searches them as a
    // sorted list.
    if (at > width || (!changes.empty() && at < changes.back()))
        ThrowFileFormatError("Read error!");
    changes.push_back(at);
}

// Runs alternate from white, so a row that begins black starts with a white run of 0. With width
// 8, white 3 and black 5 give the changes 3 and 8.
void decodeRow1D(BitReader& bits, quint32 width, Changes& changes)
{
    changes.clear();
    quint32 at = 0;
    int colour = 0;
    while (at < width) {
        at += quint32(bits.run(colour));
        addChange(changes, at, width);
        colour ^= 1;
    }
}

void decodeRow2D(BitReader& bits, quint32 width, const Changes& reference, Changes& changes)
{
    changes.clear();
    // Starts one left of the first pixel, so that a reference change at 0 still counts as right of
    // a0.
    qint64 a0 = -1;
    int colour = 0;
    size_t b = 0;
    while (a0 < qint64(width)) {
        // b1: the first change of the reference line right of a0 towards the other colour
        while (b > 0 && qint64(reference[b - 1]) > a0)
            --b;
        // Even entries turn to black and odd ones to white, so the parity of b has to equal the
        // current colour. The step back above is needed because a negative offset can leave a0
        // before entries already passed.
        while (b < reference.size() && (qint64(reference[b]) <= a0 || int(b & 1) != colour))
            ++b;
        const quint32 b1 = b < reference.size() ? reference[b] : width;
        const quint32 b2 = b + 1 < reference.size() ? reference[b + 1] : width;
        const int mode = bits.code(table(2));
        const quint32 start = a0 < 0 ? 0 : quint32(a0);
        if (mode == Pass) {
            // The current run goes on below b2, so no change is recorded and the colour stays.
            a0 = b2;
        } else if (mode == Horizontal) {
            // Two runs are read, the current colour and then the other, which leaves the colour as
            // it was.
            const quint32 a1 = start + quint32(bits.run(colour));
            addChange(changes, a1, width);
            const quint32 a2 = a1 + quint32(bits.run(colour ^ 1));
            addChange(changes, a2, width);
            a0 = a2;
        } else {
            // The change lies within three pixels of b1: with b1 at 10 and offset -2 it is at 8,
            // and the colour flips there.
            const qint64 a1 = qint64(b1) + mode;
            if (a1 < qint64(start) || a1 > qint64(width))
                ThrowFileFormatError("Read error!");
            addChange(changes, quint32(a1), width);
            a0 = a1;
            colour ^= 1;
        }
    }
}

// Black runs of a row's changes set to 1.
void fillRow(const Changes& changes, quint32 width, quint8* row, size_t rowBytes)
{
    std::memset(row, 0, rowBytes);
    for (size_t i = 0; i < changes.size(); i += 2) {
        // Entries pair up as start and end of a black run; an unpaired last one runs to the width.
        // Changes 3 and 8 set bits 3 to 7 of the first byte, 0x1F. The row needs width / 8 bytes,
        // rounded up.
        const quint32 from = changes[i], to = std::min(i + 1 < changes.size() ? changes[i + 1] : width, width);
        for (quint32 x = from; x < to; ++x)
            row[x >> 3] = quint8(row[x >> 3] | (0x80u >> (x & 7)));
    }
}

}  // namespace

// out must hold rows * rowBytes bytes. Schemes 2 and 32771 have one-dimensional rows starting on a
// byte or a 16-bit boundary, 3 may have end-of-line codes, and any other value is read as purely
// two-dimensional.
void Decode(quint32 compression, quint32 options, const quint8* in, size_t size, quint32 width, quint32 rows,
            quint8* out, size_t rowBytes)
{
    BitReader bits(in, size);
    // The first row is coded against an all-white one, whose only changes are the closing widths.
    Changes reference{width, width}, changes;
    changes.reserve(64);
    const bool twoDimensional = compression == 3 && (options & 1);
    for (quint32 y = 0; y < rows; ++y) {
        switch (compression) {
        case 2: bits.align(8); decodeRow1D(bits, width, changes); break;
        case 32771: bits.align(16); decodeRow1D(bits, width, changes); break;
        case 3: {
            bits.skipEndOfLine();
            // With two-dimensional coding a tag bit comes before each row's codes: 1 for a
            // one-dimensional row, 0 for one that refers to the row before.
            const bool oneD = !twoDimensional || bits.peek(1) == 1;
            if (twoDimensional)
                bits.skip(1);
            oneD ? decodeRow1D(bits, width, changes) : decodeRow2D(bits, width, reference, changes);
            break;
        }
        default: decodeRow2D(bits, width, reference, changes); break;
        }
        fillRow(changes, width, out + size_t(y) * rowBytes, rowBytes);
        // Done after one-dimensional rows as well, since a two-dimensional one may follow.
        reference.assign(changes.begin(), changes.end());
        reference.push_back(width);
        reference.push_back(width);
    }
}

}  // namespace TiffCcitt
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
