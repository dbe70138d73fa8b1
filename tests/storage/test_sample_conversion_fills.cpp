// Element fills of every size into runs, padded rows and interleaved layouts, against a byte
// oracle that also proves the gaps are left alone.

#include "storage/ElementFill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// Fills buffers through fillElements, fillElementsStrided and fillElementsRun and compares them,
// gaps included, with a simple byte-by-byte model. Each buffer starts out as kUntouched, and a
// Case describes the shape: bytesFor sizes the buffer from it, expected builds the wanted bytes
// and sameBytes reports the first difference. The same Case has to drive the fill and the model,
// or the two describe different elements.
constexpr unsigned char kUntouched = 0xA5;

struct Case {
    int size, width, rows;
    // Both are in bytes: step from one element to the next, stride from one row start to the next.
    std::ptrdiff_t step, stride;
    int offset;  // bytes past an aligned base
};

std::vector<unsigned char> valueOf(int size)
{
    std::vector<unsigned char> v(std::size_t(size > 0 ? size : 1));
    // Gives 0x14, 0x25, 0x36 and so on. For sizes up to 16 the bytes are all different and none
    // equals kUntouched or 0, so a swapped, missing or zeroed byte is noticed.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t(0x11 * (i + 1) + 3);
    return v;
}

std::vector<unsigned char> expected(const Case& c, std::size_t bytes, const unsigned char* value)
{
    std::vector<unsigned char> e(bytes, kUntouched);
    for (int y = 0; y < c.rows; ++y)
        for (int x = 0; x < c.width; ++x)
            for (int k = 0; k < c.size; ++k)
                e[std::size_t(c.offset + y * c.stride + x * c.step + k)] = value ? value[k] : 0;
    // A null value stands for an element of zero bytes, as it does in the fills under test.
    return e;
}

std::size_t bytesFor(const Case& c)
{
    // An upper bound, not the exact extent: a full stride for each row plus one row's width, then
    // 64 bytes in which an overrun shows. Zero or negative dimensions count as 1 where they are
    // multiplied.
    return std::size_t(c.offset + (c.rows > 0 ? c.rows : 1) * (c.stride > 0 ? c.stride : 1) +
                       c.width * (c.step > 0 ? c.step : 1) + 64);
}

::testing::AssertionResult sameBytes(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want,
                                     const Case& c)
{
    // Expects both vectors to have the same length; callers ensure this by building want from the
    // size of the buffer they filled.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int(got[i]) << ", want " << int(want[i]) << " (size " << c.size
                   << ", " << c.width << "x" << c.rows << ", step " << c.step << ", stride " << c.stride
                   << ", offset " << c.offset << ")";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ElementFill, RowsOfEverySize)
{
    for (int size : {1, 2, 3, 4, 5, 8, 12, 16}) {
        for (int offset : {0, 1}) {
            // The third shape leaves a gap of one element after each row, and the fourth has rows
            // of a single element with two elements' space between them.
            const Case cases[] = {
                {size, 7, 3, size, std::ptrdiff_t(size) * 7, offset},      // one run
                {size, 7, 3, size, std::ptrdiff_t(size) * 7 + 5, offset},  // padded rows
                {size, 64, 2, size, std::ptrdiff_t(size) * 64 + size, offset},
                {size, 1, 4, size, std::ptrdiff_t(size) * 3, offset},
            };
            for (const Case& c : cases) {
                const auto value = valueOf(size);
                std::vector<unsigned char> buf(bytesFor(c), kUntouched);
                fillElements(buf.data() + c.offset, value.data(), c.size, c.width, c.rows, c.stride);
                ASSERT_TRUE(sameBytes(buf, expected(c, buf.size(), value.data()), c));
                // the strided entry with a step of one element is the same fill
                std::vector<unsigned char> viaStrided(bytesFor(c), kUntouched);
                fillElementsStrided(viaStrided.data() + c.offset, value.data(), c.size, c.width, c.rows, c.step,
                                    c.stride);
                // buf has already passed the check against the model, so it can serve as the
                // reference here.
                ASSERT_TRUE(sameBytes(viaStrided, buf, c));
            }
        }
    }
}

TEST(ElementFill, InterleavedElements)
{
    for (int size : {1, 2, 3, 4, 8, 6}) {
        for (int offset : {0, 3}) {
            // The second shape leaves a single byte between elements, so a store wider than the
            // element would damage the gap.
            const Case cases[] = {
                {size, 9, 3, std::ptrdiff_t(size) * 4, std::ptrdiff_t(size) * 4 * 9 + 7, offset},  // one channel of four
                {size, 5, 2, std::ptrdiff_t(size) + 1, 64, offset},
            };
            for (const Case& c : cases) {
                const auto value = valueOf(size);
                std::vector<unsigned char> buf(bytesFor(c), kUntouched);
                fillElementsStrided(buf.data() + c.offset, value.data(), c.size, c.width, c.rows, c.step, c.stride);
                ASSERT_TRUE(sameBytes(buf, expected(c, buf.size(), value.data()), c));
            }
        }
    }
}

TEST(ElementFill, RunsNullValuesAndEmptyShapes)
{
    // a whole 64×64 tile of 16-bit elements, and a run of 3-byte elements
    for (int size : {2, 3}) {
        // Offset 1 puts the 16-bit elements at odd distances from the buffer start; the run is
        // described as a single row.
        const Case c{size, 4096, 1, size, std::ptrdiff_t(size) * 4096, 1};
        const auto value = valueOf(size);
        std::vector<unsigned char> buf(bytesFor(c), kUntouched);
        fillElementsRun(buf.data() + 1, value.data(), size, 4096);
        ASSERT_TRUE(sameBytes(buf, expected(c, buf.size(), value.data()), c));
    }
    // null value: zeros
    for (int size : {1, 4, 7}) {
        // Stride 40 is shorter than a row here: with size 7, the first row reaches byte 77. The
        // rows interleave, which does no harm because all written bytes are 0.
        const Case c{size, 6, 2, std::ptrdiff_t(size) * 2, 40, 0};
        std::vector<unsigned char> buf(bytesFor(c), kUntouched);
        fillElementsStrided(buf.data(), nullptr, c.size, c.width, c.rows, c.step, c.stride);
        ASSERT_TRUE(sameBytes(buf, expected(c, buf.size(), nullptr), c));
        std::vector<unsigned char> run(100, kUntouched);
        fillElementsRun(run.data(), nullptr, size, 5);
        // 5 * size bytes are cleared, at most 35 of the 100, and the rest guards the end of the
        // run.
        for (std::size_t i = 0; i < run.size(); ++i)
            ASSERT_EQ(run[i], i < std::size_t(5 * size) ? 0 : kUntouched);
    }
    // nothing to fill
    std::vector<unsigned char> buf(256, kUntouched);
    const auto value = valueOf(4);
    // All the empty shapes share one buffer, so the single check at the end covers zero rows,
    // width, size and count as well as a negative size and count.
    fillElements(buf.data(), value.data(), 4, 10, 0, 40);
    fillElements(buf.data(), value.data(), 4, 0, 3, 40);
    fillElements(buf.data(), value.data(), 0, 10, 3, 40);
    fillElementsStrided(buf.data(), value.data(), 4, 10, 0, 8, 80);
    fillElementsStrided(buf.data(), value.data(), -4, 10, 2, 8, 80);
    fillElementsRun(buf.data(), value.data(), 4, 0);
    fillElementsRun(buf.data(), value.data(), 4, -3);
    for (unsigned char b : buf)
        ASSERT_EQ(b, kUntouched);
}
