#include "algorithms/morphology/detail/WindowPasses.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// Plain loops over rows; let the compiler vectorise them (gcc's default -O2 cost model does not;
// clang vectorises at -O2 anyway).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

namespace Orvex {
namespace DataStorage {

namespace {

template <typename T, bool Max>
struct Window
{
    // The value that never wins: samples beyond a line's ends count as this.
    static constexpr T identity()
    {
        if constexpr (std::is_floating_point_v<T>)
            return Max ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        else
            return Max ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    static T op(T a, T b)
    {
        if constexpr (Max)
            return a < b ? b : a;
        else
            return b < a ? b : a;
    }
};

template <typename T, bool Max>
void opRows(T* __restrict out, const T* __restrict a, const T* __restrict b, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = Window<T, Max>::op(a[i], b[i]);
}

// Window of 2r + 1 along each row: doubling (spans 1, 2, 4, ... p <= 2r + 1) on an
// identity-padded copy, then out(x) = op of the two spans of p that cover [x - r, x + r].
template <typename T, bool Max>
void rowPass(WindowScratch<T>& s, int w, int h, T* buffer, int r)
{
    using W = Window<T, Max>;
    const int d = 2 * r + 1;
    const int len = w + 2 * r;
    s.forward.resize(std::size_t(len));
    s.backward.resize(std::size_t(len));
    for (int y = 0; y < h; ++y) {
        T* row = buffer + std::size_t(y) * w;
        T* a = s.forward.data();
        T* b = s.backward.data();
        std::fill(a, a + r, W::identity());
        std::memcpy(a + r, row, std::size_t(w) * sizeof(T));
        std::fill(a + r + w, a + len, W::identity());
        int p = 1;
        for (; 2 * p <= d; p *= 2) {
            opRows<T, Max>(b, a, a + p, len - p);
            std::swap(a, b);
        }
        opRows<T, Max>(row, a, a + (d - p), w);
    }
}

// Lines that advance one row per step and e columns per row, over rows of `rows` samples
// spaced `stride` apart. With blocks of d = 2r + 1 rows aligned to row -r, forward runs g
// (from a block's first row down) and backward runs b (from its last row up) give
// out(x, y) = op(b(x - r e, y - r), g(x + r e, y + r)). Samples outside the buffer count as the
// identity; the runs are kept r |e| columns beyond each side and r rows beyond top and bottom
// so that they follow lines that leave and end there. Only two blocks of runs are kept: the
// outputs of a block need its backward runs and the forward runs of the next one, and once
// that one is done no later block reads the rows they overwrite.
template <typename T, bool Max>
void slantPass(WindowScratch<T>& s, int w, int rows, T* base, std::ptrdiff_t stride, int e, int r)
{
    using W = Window<T, Max>;
    const T id = W::identity();
    const int d = 2 * r + 1;
    const int ox = r * (e < 0 ? -e : e);
    const int ew = w + 2 * ox;
    const int eh = rows + 2 * r;  // virtual rows: real row y is virtual row y + r
    const std::size_t slot = std::size_t(ew) * d;
    s.forward.resize(2 * slot);
    s.backward.resize(2 * slot);
    auto sourceRow = [&](int vy) -> const T* {
        const int y = vy - r;
        return y >= 0 && y < rows ? base + y * stride : nullptr;
    };

    // One run row: at extended column X, op(previous run row at X - shift, sample), where the
    // sample is the identity outside [0, w) and the whole row is the identity outside the buffer.
    auto runRow = [&](T* out, const T* prev, const T* in, int shift) {
        if (!prev) {
            if (!in) {
                std::fill(out, out + ew, id);
                return;
            }
            std::fill(out, out + ox, id);
            std::memcpy(out + ox, in, std::size_t(w) * sizeof(T));
            std::fill(out + ox + w, out + ew, id);
            return;
        }
        // Columns whose predecessor lies outside the extended row start a new run.
        const int lo = std::max(0, shift), hi = std::min(ew, ew + shift);
        std::fill(out, out + lo, id);
        std::fill(out + hi, out + ew, id);
        if (!in) {
            std::memcpy(out + lo, prev + lo - shift, std::size_t(hi - lo) * sizeof(T));
            return;
        }
        // Margins carry the run on; the buffer's columns take their sample in.
        std::memcpy(out + lo, prev + lo - shift, std::size_t(ox - lo) * sizeof(T));
        opRows<T, Max>(out + ox, prev + ox - shift, in, w);
        std::memcpy(out + ox + w, prev + ox + w - shift, std::size_t(hi - ox - w) * sizeof(T));
    };
    auto runs = [&](int block) {
        T* g = s.forward.data() + std::size_t(block % 2) * slot;
        T* b = s.backward.data() + std::size_t(block % 2) * slot;
        const int first = block * d, last = std::min(first + d, eh) - 1;
        for (int vy = first; vy <= last; ++vy) {
            const std::size_t i = std::size_t(vy - first) * ew;
            runRow(g + i, vy == first ? nullptr : g + i - ew, sourceRow(vy), e);
        }
        for (int vy = last; vy >= first; --vy) {
            const std::size_t i = std::size_t(vy - first) * ew;
            runRow(b + i, vy == last ? nullptr : b + i + ew, sourceRow(vy), -e);
        }
    };
    auto forwardRow = [&](int vy) {
        return s.forward.data() + std::size_t((vy / d) % 2) * slot + std::size_t(vy % d) * ew;
    };

    const int blocks = (eh + d - 1) / d;
    runs(0);
    for (int block = 0; block * d < rows; ++block) {
        if (block + 1 < blocks)
            runs(block + 1);
        const T* b = s.backward.data() + std::size_t(block % 2) * slot;
        for (int y = block * d; y < std::min(rows, block * d + d); ++y)
            opRows<T, Max>(base + y * stride, b + std::size_t(y - block * d) * ew + ox - r * e,
                           forwardRow(y + 2 * r) + ox + r * e, w);
    }
}

} // namespace

template <typename T, bool Max>
void windowPass(WindowScratch<T>& scratch, int width, int height, T* buffer, int r, int dx, int dy)
{
    if (width <= 0 || height <= 0 || r <= 0)
        return;
    // No line is longer than this, and a longer window only adds the identity.
    r = std::min(r, std::max(width, height));
    if (dy == 0) {
        rowPass<T, Max>(scratch, width, height, buffer, r);
        return;
    }
    // A step (dx, -1) walks the same lines as (-dx, 1), and the window is symmetric.
    const int steep = dy < 0 ? -dy : dy;
    if (steep == 1) {
        slantPass<T, Max>(scratch, width, height, buffer, width, dy < 0 ? -dx : dx, r);
        return;
    }
    // (1, s): every s-th row holds a line's next sample one column on; each class of rows
    // modulo s is a buffer of its own along (1, 1), or (-1, 1) for (1, -s).
    for (int c = 0; c < steep && c < height; ++c)
        slantPass<T, Max>(scratch, width, (height - c + steep - 1) / steep, buffer + std::size_t(c) * width,
                          std::ptrdiff_t(steep) * width, dy < 0 ? -dx : dx, r);
}

template <typename T>
bool windowPassesExact(const T* samples, std::size_t count)
{
    if constexpr (std::is_floating_point_v<T>) {
        static_assert(sizeof(T) == 4, "float samples");
        std::uint32_t bad = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, samples + i, 4);
            // NaN: exponent all ones with a mantissa; -0: the sign bit alone.
            bad |= std::uint32_t((bits & 0x7fffffffu) > 0x7f800000u) | std::uint32_t(bits == 0x80000000u);
        }
        return bad == 0;
    } else {
        (void)samples;
        (void)count;
        return true;
    }
}

template void windowPass<std::uint8_t, true>(WindowScratch<std::uint8_t>&, int, int, std::uint8_t*, int, int, int);
template void windowPass<std::uint8_t, false>(WindowScratch<std::uint8_t>&, int, int, std::uint8_t*, int, int, int);
template void windowPass<std::uint16_t, true>(WindowScratch<std::uint16_t>&, int, int, std::uint16_t*, int, int, int);
template void windowPass<std::uint16_t, false>(WindowScratch<std::uint16_t>&, int, int, std::uint16_t*, int, int, int);
template void windowPass<float, true>(WindowScratch<float>&, int, int, float*, int, int, int);
template void windowPass<float, false>(WindowScratch<float>&, int, int, float*, int, int, int);
template bool windowPassesExact<std::uint8_t>(const std::uint8_t*, std::size_t);
template bool windowPassesExact<std::uint16_t>(const std::uint16_t*, std::size_t);
template bool windowPassesExact<float>(const float*, std::size_t);

} // namespace DataStorage
} // namespace Orvex

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
