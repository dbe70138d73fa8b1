/*
 * Computes the maximum or minimum under a disc-like polygon by running one-dimensional passes
 * along a few directions, one after another, so the cost does not come from visiting every sample
 * of the disc. apply gets the segment half-lengths from discPolygon and picks an applyPolygon
 * method, which lists its directions as steps and hands them to runPassSet. That method copies the
 * samples into a padded buffer, runs the passes there in place and copies the middle back. The
 * padded copy and the scratch buffers are members reused from call to call, so one instance must
 * not run on two threads at once. A cancel is not returned by the passes; apply reads it from the
 * progress record at the end.
 */
#include "algorithms/morphology/DiscFilter.h"

#include "foundation/ProgressData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Orvex {
namespace DataStorage {

// Chosen so that, along each axis, the window reaches exactly the radius (but for a few radii
// where no choice of half-lengths does) and covers the Euclidean disc up to radius 50.
const int discPolygonTable[251][5] = {
    {0, 0, 0, 0, 0},
    {8, 1, 0, 0, 0},  // 1
    {8, 2, 0, 0, 0},  // 2
    {8, 1, 1, 0, 0},  // 3
    {8, 2, 1, 0, 0},  // 4
    {8, 3, 1, 0, 0},  // 5
    {8, 2, 2, 0, 0},  // 6
    {8, 3, 2, 0, 0},  // 7
    {12, 2, 0, 1, 0},  // 8
    {12, 3, 0, 1, 0},  // 9
    {8, 4, 3, 0, 0},  // 10
    {16, 3, 1, 1, 0},  // 11
    {12, 1, 0, 2, 0},  // 12
    {12, 2, 0, 2, 0},  // 13
    {16, 4, 2, 1, 0},  // 14
    {16, 5, 2, 1, 0},  // 15
    {12, 4, 0, 2, 0},  // 16
    {16, 5, 3, 1, 0},  // 17
    {16, 6, 3, 1, 0},  // 18
    {16, 7, 3, 1, 0},  // 19
    {16, 3, 3, 2, 0},  // 20
    {16, 5, 2, 2, 0},  // 21
    {16, 6, 2, 2, 0},  // 22
    {12, 5, 0, 3, 0},  // 23
    {16, 6, 3, 2, 0},  // 24
    {24, 3, 3, 1, 1},  // 25
    {24, 1, 2, 2, 1},  // 26
    {24, 2, 2, 2, 1},  // 27
    {24, 4, 4, 1, 1},  // 28
    {24, 3, 2, 2, 1},  // 29
    {24, 4, 2, 2, 1},  // 30
    {24, 3, 3, 2, 1},  // 31
    {24, 4, 3, 2, 1},  // 32
    {24, 5, 3, 2, 1},  // 33
    {24, 4, 4, 2, 1},  // 34
    {24, 5, 4, 2, 1},  // 35
    {24, 6, 4, 2, 1},  // 36
    {24, 5, 5, 2, 1},  // 37
    {24, 6, 5, 2, 1},  // 38
    {24, 5, 3, 3, 1},  // 39
    {24, 6, 3, 3, 1},  // 40
    {24, 5, 4, 3, 1},  // 41
    {24, 6, 4, 3, 1},  // 42
    {24, 7, 4, 3, 1},  // 43
    {24, 6, 5, 3, 1},  // 44
    {24, 7, 5, 3, 1},  // 45
    {24, 8, 5, 3, 1},  // 46
    {24, 7, 6, 3, 1},  // 47
    {24, 8, 6, 3, 1},  // 48
    {24, 7, 4, 4, 1},  // 49
    {24, 8, 4, 4, 1},  // 50
    {24, 7, 5, 4, 1},  // 51
    {24, 8, 5, 4, 1},  // 52
    {24, 9, 5, 4, 1},  // 53
    {24, 8, 6, 4, 1},  // 54
    {24, 9, 6, 4, 1},  // 55
    {24, 10, 6, 4, 1},  // 56
    {24, 9, 7, 4, 1},  // 57
    {24, 10, 7, 4, 1},  // 58
    {24, 9, 5, 5, 1},  // 59
    {24, 10, 5, 5, 1},  // 60
    {24, 9, 6, 5, 1},  // 61
    {24, 10, 6, 5, 1},  // 62
    {24, 7, 6, 4, 2},  // 63
    {24, 8, 9, 3, 2},  // 64
    {24, 9, 9, 3, 2},  // 65
    {24, 10, 9, 3, 2},  // 66
    {24, 9, 7, 4, 2},  // 67
    {24, 10, 10, 3, 2},  // 68
    {24, 9, 8, 4, 2},  // 69
    {24, 10, 8, 4, 2},  // 70
    {24, 9, 9, 4, 2},  // 71
    {24, 10, 9, 4, 2},  // 72
    {24, 11, 9, 4, 2},  // 73
    {24, 10, 10, 4, 2},  // 74
    {24, 11, 10, 4, 2},  // 75
    {24, 10, 8, 5, 2},  // 76
    {24, 11, 8, 5, 2},  // 77
    {24, 10, 9, 5, 2},  // 78
    {24, 11, 9, 5, 2},  // 79
    {24, 10, 10, 5, 2},  // 80
    {24, 11, 10, 5, 2},  // 81
    {24, 12, 10, 5, 2},  // 82
    {24, 11, 8, 6, 2},  // 83
    {24, 12, 8, 6, 2},  // 84
    {24, 11, 9, 6, 2},  // 85
    {24, 12, 9, 6, 2},  // 86
    {24, 11, 10, 6, 2},  // 87
    {24, 12, 10, 6, 2},  // 88
    {24, 13, 10, 6, 2},  // 89
    {24, 12, 11, 6, 2},  // 90
    {24, 13, 11, 6, 2},  // 91
    {24, 14, 11, 6, 2},  // 92
    {24, 13, 9, 7, 2},  // 93
    {24, 14, 9, 7, 2},  // 94
    {24, 13, 10, 7, 2},  // 95
    {24, 14, 10, 7, 2},  // 96
    {24, 11, 10, 6, 3},  // 97
    {24, 10, 11, 6, 3},  // 98
    {24, 11, 11, 6, 3},  // 99
    {24, 12, 11, 6, 3},  // 100
    {24, 13, 14, 5, 3},  // 101
    {24, 14, 14, 5, 3},  // 102
    {24, 13, 12, 6, 3},  // 103
    {24, 14, 12, 6, 3},  // 104
    {24, 13, 13, 6, 3},  // 105
    {24, 14, 13, 6, 3},  // 106
    {24, 15, 13, 6, 3},  // 107
    {24, 14, 14, 6, 3},  // 108
    {24, 15, 14, 6, 3},  // 109
    {24, 14, 12, 7, 3},  // 110
    {24, 15, 15, 6, 3},  // 111
    {24, 16, 15, 6, 3},  // 112
    {24, 17, 15, 6, 3},  // 113
    {24, 16, 16, 6, 3},  // 114
    {24, 17, 16, 6, 3},  // 115
    {24, 16, 14, 7, 3},  // 116
    {24, 17, 14, 7, 3},  // 117
    {24, 16, 15, 7, 3},  // 118
    {24, 17, 15, 7, 3},  // 119
    {24, 16, 13, 8, 3},  // 120
    {24, 17, 16, 7, 3},  // 121
    {24, 16, 14, 8, 3},  // 122
    {24, 17, 14, 8, 3},  // 123
    {24, 16, 12, 9, 3},  // 124
    {24, 17, 15, 8, 3},  // 125
    {24, 18, 15, 8, 3},  // 126
    {24, 17, 16, 8, 3},  // 127
    {24, 18, 16, 8, 3},  // 128
    {24, 19, 16, 8, 3},  // 129
    {24, 18, 14, 9, 3},  // 130
    {24, 19, 17, 8, 3},  // 131
    {24, 18, 15, 9, 3},  // 132
    {24, 19, 15, 9, 3},  // 133
    {24, 16, 18, 7, 4},  // 134
    {24, 19, 16, 9, 3},  // 135
    {24, 16, 16, 8, 4},  // 136
    {24, 19, 14, 10, 3},  // 137
    {24, 16, 17, 8, 4},  // 138
    {24, 17, 17, 8, 4},  // 139
    {24, 16, 15, 9, 4},  // 140
    {24, 17, 18, 8, 4},  // 141
    {24, 18, 18, 8, 4},  // 142
    {24, 17, 16, 9, 4},  // 143
    {24, 18, 16, 9, 4},  // 144
    {24, 19, 19, 8, 4},  // 145
    {24, 18, 17, 9, 4},  // 146
    {24, 19, 17, 9, 4},  // 147
    {24, 21, 16, 9, 4},  // 148
    {24, 19, 18, 9, 4},  // 149
    {24, 18, 16, 10, 4},  // 150
    {24, 19, 16, 10, 4},  // 151
    {24, 20, 19, 9, 4},  // 152
    {24, 19, 17, 10, 4},  // 153
    {24, 20, 17, 10, 4},  // 154
    {24, 19, 15, 11, 4},  // 155
    {24, 20, 18, 10, 4},  // 156
    {24, 19, 16, 11, 4},  // 157
    {24, 20, 16, 11, 4},  // 158
    {24, 22, 18, 10, 4},  // 159
    {24, 20, 17, 11, 4},  // 160
    {24, 21, 17, 11, 4},  // 161
    {24, 22, 20, 10, 4},  // 162
    {24, 24, 19, 10, 4},  // 163
    {24, 22, 21, 10, 4},  // 164
    {24, 23, 21, 10, 4},  // 165
    {24, 22, 19, 11, 4},  // 166
    {24, 24, 18, 11, 4},  // 167
    {24, 22, 17, 12, 4},  // 168
    {24, 24, 16, 12, 4},  // 169
    {24, 25, 19, 11, 4},  // 170
    {24, 23, 21, 11, 4},  // 171
    {24, 24, 21, 11, 4},  // 172
    {24, 23, 19, 12, 4},  // 173
    {24, 24, 22, 11, 4},  // 174
    {24, 21, 22, 10, 5},  // 175
    {24, 27, 21, 11, 4},  // 176
    {24, 25, 20, 12, 4},  // 177
    {24, 22, 23, 10, 5},  // 178
    {24, 23, 23, 10, 5},  // 179
    {24, 26, 21, 12, 4},  // 180
    {24, 25, 19, 13, 4},  // 181
    {24, 26, 22, 12, 4},  // 182
    {24, 23, 22, 11, 5},  // 183
    {24, 22, 20, 12, 5},  // 184
    {24, 23, 23, 11, 5},  // 185
    {24, 22, 21, 12, 5},  // 186
    {24, 23, 21, 12, 5},  // 187
    {24, 24, 21, 12, 5},  // 188
    {24, 23, 22, 12, 5},  // 189
    {24, 24, 22, 12, 5},  // 190
    {24, 25, 22, 12, 5},  // 191
    {24, 26, 25, 11, 5},  // 192
    {24, 28, 24, 11, 5},  // 193
    {24, 24, 21, 13, 5},  // 194
    {24, 25, 21, 13, 5},  // 195
    {24, 29, 25, 11, 5},  // 196
    {24, 25, 22, 13, 5},  // 197
    {24, 26, 25, 12, 5},  // 198
    {24, 27, 25, 12, 5},  // 199
    {24, 26, 23, 13, 5},  // 200
    {24, 25, 21, 14, 5},  // 201
    {24, 26, 21, 14, 5},  // 202
    {24, 30, 25, 12, 5},  // 203
    {24, 29, 23, 13, 5},  // 204
    {24, 30, 26, 12, 5},  // 205
    {24, 28, 25, 13, 5},  // 206
    {24, 27, 23, 14, 5},  // 207
    {24, 28, 26, 13, 5},  // 208
    {24, 25, 26, 12, 6},  // 209
    {24, 28, 24, 14, 5},  // 210
    {24, 25, 24, 13, 6},  // 211
    {24, 26, 27, 12, 6},  // 212
    {24, 25, 25, 13, 6},  // 213
    {24, 26, 25, 13, 6},  // 214
    {24, 25, 26, 13, 6},  // 215
    {24, 26, 26, 13, 6},  // 216
    {24, 27, 26, 13, 6},  // 217
    {24, 28, 29, 12, 6},  // 218
    {24, 27, 27, 13, 6},  // 219
    {24, 28, 27, 13, 6},  // 220
    {24, 27, 25, 14, 6},  // 221
    {24, 28, 28, 13, 6},  // 222
    {24, 27, 26, 14, 6},  // 223
    {24, 28, 26, 14, 6},  // 224
    {24, 29, 29, 13, 6},  // 225
    {24, 28, 27, 14, 6},  // 226
    {24, 29, 27, 14, 6},  // 227
    {24, 28, 25, 15, 6},  // 228
    {24, 29, 28, 14, 6},  // 229
    {24, 30, 28, 14, 6},  // 230
    {24, 29, 26, 15, 6},  // 231
    {24, 30, 29, 14, 6},  // 232
    {24, 27, 29, 13, 7},  // 233
    {24, 30, 27, 15, 6},  // 234
    {24, 29, 25, 16, 6},  // 235
    {24, 30, 28, 15, 6},  // 236
    {24, 31, 28, 15, 6},  // 237
    {24, 30, 26, 16, 6},  // 238
    {24, 31, 29, 15, 6},  // 239
    {24, 32, 29, 15, 6},  // 240
    {24, 31, 27, 16, 6},  // 241
    {24, 32, 30, 15, 6},  // 242
    {24, 33, 30, 15, 6},  // 243
    {24, 32, 28, 16, 6},  // 244
    {24, 31, 26, 17, 6},  // 245
    {24, 32, 29, 16, 6},  // 246
    {24, 33, 29, 16, 6},  // 247
    {24, 32, 27, 17, 6},  // 248
    {24, 33, 30, 16, 6},  // 249
    {24, 34, 30, 16, 6},  // 250
};

// Gives the polygon type and the half-lengths of its segment classes: L0 for the axes, L1 for the
// diagonals, L2 for the 2:1 slopes and L3 for the 4:1 slopes. The type is the number of sides when
// no length is 0, two for each direction. Radius 25 reads the row {24, 3, 3, 1, 1}, which reaches
// 3 + 2 * 3 + 6 * 1 + 10 * 1 = 25 along an axis.
DiscPolygon discPolygon(int radius)
{
    DiscPolygon p;
    if (radius <= 0)
        return p;
    // The radius is the row index, so the all-zero row 0 must stay in place and the bound here
    // must match the table's last row.
    if (radius <= 250) {
        const int* row = discPolygonTable[radius];
        p.type = row[0];
        p.L0 = row[1];
        p.L1 = row[2];
        p.L2 = row[3];
        p.L3 = row[4];
        return p;
    }
    // Beyond the table the lengths follow the ratio 4 : 4 : 2 : 1 in units of r / 34, because 4 +
    // 2 * 4 + 6 * 2 + 10 * 1 = 34. Radius 340 gives L3 = 10, L2 = 20, L1 = 40 and L0 = 40.
    const double r = radius;
    auto round = [](double v) { return int(std::floor(v + 0.5)); };
    p.type = 24;
    p.L3 = round(r / 34);
    p.L2 = round(2 * r / 34);
    p.L1 = round((r - 10.0 * p.L3 - 6.0 * p.L2) / 3);
    // L0 takes whatever the rounded lengths leave over, so the reach is exactly the radius. Radius
    // 300 gives L3 = 9, L2 = 18 and L1 = 34, hence L0 = 300 - 90 - 108 - 68 = 34. Since L1 is a
    // rounded third of the remainder, L0 differs from it by at most 1 and stays positive.
    p.L0 = radius - 10 * p.L3 - 6 * p.L2 - 2 * p.L1;
    return p;
}

namespace {

// Which of the two operations a filter instance uses, for the window passes.
template <typename T, MorphologyOp<T> Op>
struct IsMaximum;
// windowPass takes a bool where the line passes take the function itself, and these
// specialisations translate one into the other. The primary template has no definition, so an
// operation or sample type not listed here fails to compile instead of silently running as a
// minimum.
template <>
struct IsMaximum<std::uint8_t, &fmax<std::uint8_t>> : std::true_type {};
template <>
struct IsMaximum<std::uint8_t, &fmin<std::uint8_t>> : std::false_type {};
template <>
struct IsMaximum<std::uint16_t, &fmax<std::uint16_t>> : std::true_type {};
template <>
struct IsMaximum<std::uint16_t, &fmin<std::uint16_t>> : std::false_type {};
template <>
struct IsMaximum<float, &fmax<float>> : std::true_type {};
template <>
struct IsMaximum<float, &fmin<float>> : std::false_type {};

// No scratch array grows past this many samples: a radius or buffer that would need more is
// refused with the allocation failure instead of being tried.
constexpr std::int64_t kMaxScratchSamples = std::int64_t(1) << 28;

// How far the sum of the segments reaches along an axis: L0 + 2 L1 + 6 L2 + 10 L3. The copy is
// padded by all of it, so that no partial sum of the passes leaves it and the edge samples stand
// in for everything beyond the buffer; a padding of one segment per class would drop window
// samples at the edges for radii such as 12.
std::int64_t reach(const std::int64_t (&L)[4])
{
    // Each factor adds up how far one class moves along x over all its directions: 1 for the axes,
    // 1 + 1 for the two diagonals, 2 + 1 + 2 + 1 for the 2:1 slopes and 4 + 1 + 4 + 1 for the 4:1
    // slopes. By symmetry the sum is the same along y. A new direction in a step list must be
    // counted here too, or the padding becomes too small.
    std::int64_t sum = 0;
    const int factor[4] = {1, 2, 6, 10};
    for (int i = 0; i < 4; ++i)
        sum += factor[i] * std::max<std::int64_t>(L[i], 0);
    return sum;
}

// Whether every offset between two samples of a width x height buffer lies in the window. The
// window holds the octagon |x|, |y| <= L0 + 2 L1, |x| + |y| <= 2 (L0 + L1) of its axis and
// diagonal segments (L0 >= 1: the axis steps fill the diagonals' gaps), since every other
// segment holds the point 0.
bool windowCoversBuffer(const DiscPolygon& p, const ISize& size)
{
    if (p.L0 < 1)
        return false;
    const std::int64_t L0 = p.L0, L1 = std::max(p.L1, 0);
    // The largest offset between two samples is one less than the side. For radius 10 (L0 = 4, L1
    // = 3) the limits are 10 along an axis and 14 for the sum, so an 8 x 8 buffer is covered (7 +
    // 7 = 14) and a 9 x 8 one is not (8 + 7 = 15).
    const std::int64_t w = std::int64_t(size.width) - 1, h = std::int64_t(size.height) - 1;
    return w <= L0 + 2 * L1 && h <= L0 + 2 * L1 && w + h <= 2 * (L0 + L1);
}

// The buffer's own extreme into every sample: what a window covering the buffer gives where the
// order of comparisons cannot show.
template <typename T, MorphologyOp<T> Op>
void fillWithExtreme(T* buffer, std::size_t count)
{
    // Reads the first sample unconditionally, so count must be at least 1; apply ensures this by
    // testing for an empty size first.
    T best = buffer[0];
    for (std::size_t i = 1; i < count; ++i)
        best = Op(best, buffer[i]);
    std::fill(buffer, buffer + count, best);
}

} // namespace

// Filters the buffer in place and returns false once a cancel has been requested. A radius of 0 or
// less, or an empty size, leaves the buffer as it is and still returns true unless cancelled.
template <typename T, MorphologyOp<T> Op>
bool DiscFilter<T, Op>::apply(const ISize& size, T* buffer, ProgressData* progress)
{
    const int r = m_radius;
    if (r > 0 && !size.isEmpty()) {
        const DiscPolygon p = discPolygon(r);
        const std::size_t count = std::size_t(size.width) * std::size_t(size.height);
        // A radius far beyond the buffer would pad it by the radius on every side for nothing
        // (and a large enough one could not be allocated at all).
        if (windowCoversBuffer(p, size) && windowPassesExact(buffer, count)) {
            ProgressData::SubStageGuard guard(progress);
            // With a cancel already pending the fill is skipped and the samples keep their old
            // values, as in the pass route.
            if (!(progress && progress->IsCanceled()))
                fillWithExtreme<T, Op>(buffer, count);
            return !(progress && progress->IsCanceled());
        }
        // Source and destination are the same buffer in each call, which works because runPassSet
        // reads a channel completely before it writes it back. Each case passes only the lengths
        // its type uses; in the table the others are 0 for that type, so a new row must keep to
        // this or part of its window is lost.
        switch (p.type) {
        case 8:
            applyPolygon8(size.width, size.height, buffer, p.L0, p.L1, 1, buffer, progress);
            break;
        case 12:
            applyPolygon12(size.width, size.height, buffer, p.L0, p.L2, 1, buffer, progress);
            break;
        case 16:
            applyPolygon16(size.width, size.height, buffer, p.L0, p.L1, p.L2, 1, buffer, progress);
            break;
        default:
            applyPolygon24(size.width, size.height, buffer, p.L0, p.L1, p.L2, p.L3, 1, buffer, progress);
            break;
        }
    }
    return !(progress && progress->IsCanceled());
}

template <typename T, MorphologyOp<T> Op>
void DiscFilter<T, Op>::applyPolygon8(int width, int height, const T* source, int L0, int L1, int channels,
                                      T* destination, ProgressData* progress)
{
    // The two axis passes build a square and the diagonals widen it into an octagon. Radius 3 (L0
    // = 1, L1 = 1) grows a 3 x 3 square to |x|, |y| <= 3 with |x| + |y| <= 4, so (3, 1) is inside
    // and (3, 2) is not. The dx and dy of a step must name the same direction as its pass
    // function: runPassSet uses one or the other depending on the samples, and a mismatch would
    // make the window depend on the picture.
    const Step steps[] = {
        {&linePass_1_0<T, Op>, 1, 0, L0}, {&linePass_0_1<T, Op>, 0, 1, L0}, {&linePass_1_1<T, Op>, 1, 1, L1}, {&linePass_m1_1<T, Op>, -1, 1, L1}};
    runPassSet(width, height, source, channels, destination, progress, reach({L0, L1, 0, 0}), steps, 4);
}

template <typename T, MorphologyOp<T> Op>
void DiscFilter<T, Op>::applyPolygon12(int width, int height, const T* source, int L0, int L2, int channels,
                                       T* destination, ProgressData* progress)
{
    // Uses the 2:1 slopes and the axes but no diagonals. Radius 8 has L0 = 2 and L2 = 1 and
    // reaches 2 + 6 = 8. The count passed below must equal the number of entries, as runPassSet
    // has no other way to know where the list ends.
    const Step steps[] = {{&linePass_2_1<T, Op>, 2, 1, L2},  {&linePass_1_2<T, Op>, 1, 2, L2}, {&linePass_2_m1<T, Op>, 2, -1, L2},
                          {&linePass_1_m2<T, Op>, 1, -2, L2}, {&linePass_0_1<T, Op>, 0, 1, L0}, {&linePass_1_0<T, Op>, 1, 0, L0}};
    runPassSet(width, height, source, channels, destination, progress, reach({L0, 0, L2, 0}), steps, 6);
}

template <typename T, MorphologyOp<T> Op>
void DiscFilter<T, Op>::applyPolygon16(int width, int height, const T* source, int L0, int L1, int L2, int channels,
                                       T* destination, ProgressData* progress)
{
    // Joins the directions of the 8 and 12 sided shapes. Radius 11 has L0 = 3, L1 = 1 and L2 = 1
    // and reaches 3 + 2 + 6 = 11.
    const Step steps[] = {{&linePass_2_1<T, Op>, 2, 1, L2},  {&linePass_1_1<T, Op>, 1, 1, L1},  {&linePass_1_2<T, Op>, 1, 2, L2},
                          {&linePass_2_m1<T, Op>, 2, -1, L2}, {&linePass_m1_1<T, Op>, -1, 1, L1}, {&linePass_1_m2<T, Op>, 1, -2, L2},
                          {&linePass_0_1<T, Op>, 0, 1, L0},  {&linePass_1_0<T, Op>, 1, 0, L0}};
    runPassSet(width, height, source, channels, destination, progress, reach({L0, L1, L2, 0}), steps, 8);
}

template <typename T, MorphologyOp<T> Op>
void DiscFilter<T, Op>::applyPolygon24(int width, int height, const T* source, int L0, int L1, int L2, int L3,
                                       int channels, T* destination, ProgressData* progress)
{
    // Adds the 4:1 slopes, which gives six directions in each quarter turn. The order of the
    // entries does not shape the window, because the sum of the segments is the same in any order.
    const Step steps[] = {{&linePass_2_1<T, Op>, 2, 1, L2},  {&linePass_4_1<T, Op>, 4, 1, L3},  {&linePass_1_1<T, Op>, 1, 1, L1},
                          {&linePass_1_2<T, Op>, 1, 2, L2},  {&linePass_1_4<T, Op>, 1, 4, L3},  {&linePass_2_m1<T, Op>, 2, -1, L2},
                          {&linePass_4_m1<T, Op>, 4, -1, L3}, {&linePass_m1_1<T, Op>, -1, 1, L1}, {&linePass_1_m2<T, Op>, 1, -2, L2},
                          {&linePass_1_m4<T, Op>, 1, -4, L3}, {&linePass_0_1<T, Op>, 0, 1, L0},  {&linePass_1_0<T, Op>, 1, 0, L0}};
    runPassSet(width, height, source, channels, destination, progress, reach({L0, L1, L2, L3}), steps, 12);
}

// Runs the steps on each interleaved channel in turn. Source and destination may be the same
// memory: a channel is copied out in full before any of it is written, and writing it touches no
// other channel. A padding smaller than the reach of the steps would let wrong values from the rim
// into the result.
template <typename T, MorphologyOp<T> Op>
void DiscFilter<T, Op>::runPassSet(int width, int height, const T* source, int channels, T* destination,
                                   ProgressData* progress, std::int64_t padding, const Step* steps, int count)
{
    if (width <= 0 || height <= 0 || channels <= 0)
        return;
    const std::int64_t pw64 = std::int64_t(width) + 2 * padding;
    const std::int64_t ph64 = std::int64_t(height) + 2 * padding;
    // The padding is tested first, which keeps each side below 2^31 + 2^29 so that the product
    // cannot overflow 64 bits. For scale, 1024 x 1024 samples at radius 100 become 1224 x 1224,
    // about 1.5 million. Once this has passed, the sides also fit the int conversions below.
    if (padding > kMaxScratchSamples || pw64 * ph64 > kMaxScratchSamples)
        throw std::bad_alloc();
    const int P = int(padding);
    const int pw = int(pw64), ph = int(ph64);
    // Sized exactly, not just large enough, because size() is later passed on as the number of
    // samples to examine.
    m_padded.resize(std::size_t(pw64 * ph64));
    T* padded = m_padded.data();

    ProgressData::SubStageGuard guard(progress);
    // Equal shares for all passes over all channels, adding up to 1; twelve passes on one channel
    // take 1/12 each.
    const double weight = 1.0 / (double(count) * channels);
    for (int c = 0; c < channels; ++c) {
        // Edge replication: padded (x + P, y + P) = source (clamp(x), clamp(y)).
        for (int y = 0; y < ph; ++y) {
            // With height 5 and P = 3, padded rows 0 to 3 come from row 0, rows 4 to 6 from rows 1
            // to 3, and rows 7 to 10 from row 4.
            const int sy = std::clamp(y - P, 0, height - 1);
            const T* in = source + std::size_t(sy) * width * channels + c;
            T* out = padded + std::size_t(y) * pw;
            std::fill(out, out + P, in[0]);
            if (channels == 1)
                std::memcpy(out + P, in, std::size_t(width) * sizeof(T));
            else
                for (int x = 0; x < width; ++x)
                    out[P + x] = in[std::size_t(x) * channels];
            std::fill(out + P + width, out + pw, in[std::size_t(width - 1) * channels]);
        }

        // Passes never make new values, so what holds for the padded copy holds for every pass.
        const bool window = windowPassesExact(padded, m_padded.size());
        for (int i = 0; i < count; ++i) {
            // Leaving here keeps this channel's destination unchanged, since only the padded copy
            // has been worked on so far.
            if (progress && progress->IsCanceled())
                return;
            if (progress)
                progress->NextStage(weight);
            const Step& s = steps[i];
            // The two routes do the same step in different ways. The line pass calls Op along each
            // line and reports its own progress; windowPass works from the direction and serves
            // only samples for which windowPassesExact has allowed it.
            if (!window) {
                s.pass(m_scratch, pw, ph, padded, s.halfLength, padded, progress);
                continue;
            }
            ProgressData::SubStageGuard passStage(progress);
            // windowPass gets no progress record, so its lines are counted here and reported in
            // one go afterwards. A cancel during such a pass is therefore noticed only once the
            // pass has ended.
            const int lines = linePassLineCount(s.dx, s.dy, pw, ph);
            if (progress)
                progress->SetStepCount(lines);
            windowPass<T, IsMaximum<T, Op>::value>(m_window, pw, ph, padded, s.halfLength, s.dx, s.dy);
            if (progress)
                progress->step(lines);
        }
        // Needed after the loop as well, because a cancel during the last pass may leave the
        // padded copy only partly filtered, and that must not reach the destination.
        if (progress && progress->IsCanceled())
            return;

        for (int y = 0; y < height; ++y) {
            // Skips P rows and P columns, so only the samples at the original positions go back
            // and the padding is dropped.
            const T* in = padded + std::size_t(y + P) * pw + P;
            T* out = destination + std::size_t(y) * width * channels + c;
            if (channels == 1)
                std::memmove(out, in, std::size_t(width) * sizeof(T));
            else
                for (int x = 0; x < width; ++x)
                    out[std::size_t(x) * channels] = in[x];
        }
        // A cancel between channels leaves the earlier ones filtered and the later ones as they
        // were.
        if (progress && progress->IsCanceled())
            return;
    }
}

// The member templates are defined in this source file, so only the pairs instantiated here can be
// linked from elsewhere. A new sample type needs its maximum and minimum lines here and the
// matching IsMaximum specialisations above.
template class DiscFilter<std::uint8_t, fmax<std::uint8_t>>;
template class DiscFilter<std::uint8_t, fmin<std::uint8_t>>;
template class DiscFilter<std::uint16_t, fmax<std::uint16_t>>;
template class DiscFilter<std::uint16_t, fmin<std::uint16_t>>;
template class DiscFilter<float, fmax<float>>;
template class DiscFilter<float, fmin<float>>;

} // namespace DataStorage
} // namespace Orvex
