#include "algorithms/morphology/detail/LinePasses.h"

#include "foundation/ProgressData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace Orvex {
namespace DataStorage {

namespace {

// A sequence of line starts: count starts from (x, y), moving by (sx, sy) between them.
struct StartRun
{
    int x, y, sx, sy, count;
};

// The lines of one pass: its step and its start runs in walking order (at most 1 + 4 runs).
struct PassShape
{
    int dx, dy;
    int runCount = 0;
    StartRun runs[5];
    int longest = 0;  // samples on the longest line, sizes the line buffer

    void add(const StartRun& run) { runs[runCount++] = run; }
};

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Samples on the line from (x0, y0): how many steps keep it inside the buffer.
int lineLength(int w, int h, int x0, int y0, int dx, int dy)
{
    if (x0 < 0 || y0 < 0 || x0 >= w || y0 >= h)
        return 0;
    int n = std::numeric_limits<int>::max();
    if (dx > 0)
        n = std::min(n, ceilDiv(w - x0, dx));
    else if (dx < 0)
        n = std::min(n, x0 / -dx + 1);
    if (dy > 0)
        n = std::min(n, ceilDiv(h - y0, dy));
    else if (dy < 0)
        n = std::min(n, y0 / -dy + 1);
    return n;
}

// Line starts of the four classes. Shallow oblique passes (|dx| = s > 1) start on the row where
// the walk enters and in the s leftmost columns; steep ones in column 0 and the s rows next to
// the entering edge. Lines that start outside a narrow buffer have no samples but still count.
PassShape shapeOf(int dx, int dy, int w, int h)
{
    PassShape p;
    p.dx = dx;
    p.dy = dy;
    if (dy == 0) {  // (1, 0)
        p.add({0, 0, 0, 1, h});
        p.longest = w;
    } else if (dx == 0) {  // (0, 1)
        p.add({0, 0, 1, 0, w});
        p.longest = h;
    } else if (dx == 1 && dy == 1) {
        p.add({w - 1, 0, -1, 0, w});
        p.add({0, h - 1, 0, -1, h - 1});
        p.longest = std::min(w, h);
    } else if (dx == -1 && dy == 1) {
        p.add({0, 0, 1, 0, w});
        p.add({w - 1, h - 1, 0, -1, h - 1});
        p.longest = std::min(w, h);
    } else if (dx > 1) {  // shallow: (s, 1) or (s, -1)
        const int s = dx;
        if (dy > 0) {
            p.add({w - 1, 0, -1, 0, w});
            for (int i = 0; i < s; ++i)
                p.add({i, h - 1, 0, -1, h - 1});
        } else {
            p.add({w - 1, h - 1, -1, 0, w});
            for (int i = 0; i < s; ++i)
                p.add({i, 0, 0, 1, h - 1});
        }
        p.longest = std::min(h, ceilDiv(w, s));
    } else {  // steep: (1, s) or (1, -s)
        const int s = dy > 0 ? dy : -dy;
        if (dy > 0) {
            p.add({0, h - 1, 0, -1, h});
            for (int i = 0; i < s; ++i)
                p.add({w - 1, i, -1, 0, w - 1});
        } else {
            p.add({0, 0, 0, 1, h});
            for (int i = 0; i < s; ++i)
                p.add({w - 1, h - 1 - i, -1, 0, w - 1});
        }
        p.longest = std::min(w, ceilDiv(h, s));
    }
    return p;
}

int lineCount(const PassShape& shape)
{
    int lines = 0;
    for (int i = 0; i < shape.runCount; ++i)
        lines += std::max(shape.runs[i].count, 0);
    return lines;
}

template <typename T, MorphologyOp<T> Op>
void filterLine(T* line, T* block, const T* source, T* destination, std::ptrdiff_t stride, int length, int r)
{
    // Line cells: r copies of the first sample, the samples, r copies of the last one.
    for (int k = 0; k < length; ++k)
        line[r + k] = source[k * stride];
    std::fill(line, line + r, line[r]);
    std::fill(line + r + length, line + 2 * r + length, line[r + length - 1]);

    const int d = 2 * r + 1;
    for (int j = 0; j * d < length; ++j) {
        const T* pivot = line + 2 * r + j * d;
        block[2 * r] = *pivot;
        for (int k = 1; k <= 2 * r; ++k) {
            block[2 * r - k] = Op(block[2 * r - k + 1], pivot[-k]);
            block[2 * r + k] = Op(block[2 * r + k - 1], pivot[k]);
        }
        const int outputs = std::min(d, length - j * d);
        T* out = destination + std::ptrdiff_t(j) * d * stride;
        for (int i = 0; i < outputs; ++i)
            out[i * stride] = Op(block[i], block[2 * r + i]);
    }
}

template <typename T, MorphologyOp<T> Op>
void runPass(LineScratch<T>& scratch, int w, int h, const T* source, int r, T* destination,
             ProgressData* progress, int dx, int dy)
{
    if (w <= 0 || h <= 0)
        return;
    const PassShape shape = shapeOf(dx, dy, w, h);
    // A half-length past the longest line adds only copies of a line's end samples, and folding
    // a value in again changes nothing: the result is that of the longest line's length.
    r = std::clamp(r, 0, std::max(shape.longest, 1));
    const int d = 2 * r + 1;
    const std::size_t m = std::size_t(shape.longest);
    scratch.line.resize(2 * std::size_t(d) + m - m % std::size_t(d));
    scratch.block.resize(4 * std::size_t(r) + 3);

    ProgressData::SubStageGuard guard(progress);
    if (progress)
        progress->SetStepCount(lineCount(shape));

    const std::ptrdiff_t stride = std::ptrdiff_t(dy) * w + dx;
    for (int i = 0; i < shape.runCount; ++i) {
        const StartRun& run = shape.runs[i];
        for (int n = 0; n < run.count; ++n) {
            const int x0 = run.x + n * run.sx, y0 = run.y + n * run.sy;
            const int length = lineLength(w, h, x0, y0, dx, dy);
            if (length > 0) {
                const std::ptrdiff_t start = std::ptrdiff_t(y0) * w + x0;
                filterLine<T, Op>(scratch.line.data(), scratch.block.data(), source + start, destination + start,
                                  stride, length, r);
            }
            if (progress) {
                if (progress->IsCanceled())
                    return;
                progress->step();
            }
        }
    }
}

} // namespace

int linePassLineCount(int dx, int dy, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return lineCount(shapeOf(dx, dy, width, height));
}

#define ORVEX_DEFINE_LINE_PASS(name, dx, dy)                                                       \
    template <typename T, MorphologyOp<T> Op>                                                      \
    void name(LineScratch<T>& scratch, int width, int height, const T* source, int r, T* destination, \
              ProgressData* progress)                                                              \
    {                                                                                              \
        runPass<T, Op>(scratch, width, height, source, r, destination, progress, dx, dy);          \
    }
ORVEX_DEFINE_LINE_PASS(linePass_1_0, 1, 0)
ORVEX_DEFINE_LINE_PASS(linePass_0_1, 0, 1)
ORVEX_DEFINE_LINE_PASS(linePass_1_1, 1, 1)
ORVEX_DEFINE_LINE_PASS(linePass_m1_1, -1, 1)
ORVEX_DEFINE_LINE_PASS(linePass_2_1, 2, 1)
ORVEX_DEFINE_LINE_PASS(linePass_1_2, 1, 2)
ORVEX_DEFINE_LINE_PASS(linePass_2_m1, 2, -1)
ORVEX_DEFINE_LINE_PASS(linePass_1_m2, 1, -2)
ORVEX_DEFINE_LINE_PASS(linePass_4_1, 4, 1)
ORVEX_DEFINE_LINE_PASS(linePass_1_4, 1, 4)
ORVEX_DEFINE_LINE_PASS(linePass_4_m1, 4, -1)
ORVEX_DEFINE_LINE_PASS(linePass_1_m4, 1, -4)
#undef ORVEX_DEFINE_LINE_PASS

#define ORVEX_INSTANTIATE_PASSES(T, OP)                                                                     \
    template void linePass_1_0<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);  \
    template void linePass_0_1<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);  \
    template void linePass_1_1<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);  \
    template void linePass_m1_1<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*); \
    template void linePass_2_1<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);  \
    template void linePass_1_2<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);  \
    template void linePass_2_m1<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*); \
    template void linePass_1_m2<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*); \
    template void linePass_4_1<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);  \
    template void linePass_1_4<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);  \
    template void linePass_4_m1<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*); \
    template void linePass_1_m4<T, OP<T>>(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);
ORVEX_INSTANTIATE_PASSES(std::uint8_t, fmax)
ORVEX_INSTANTIATE_PASSES(std::uint8_t, fmin)
ORVEX_INSTANTIATE_PASSES(std::uint16_t, fmax)
ORVEX_INSTANTIATE_PASSES(std::uint16_t, fmin)
ORVEX_INSTANTIATE_PASSES(float, fmax)
ORVEX_INSTANTIATE_PASSES(float, fmin)
#undef ORVEX_INSTANTIATE_PASSES

} // namespace DataStorage
} // namespace Orvex
