#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/engines/core/detail/SearchSnapshot.h"
#include "restore/engines/core/detail/UnseenTones.h"
#include "test_patch_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// A 16 x 8 field: the target square (radius 1) around (3, 3), the source around (11, 3). Rows 2
// and 3 of the target are known, row 4 is not. Every source pixel is grey 100 but one, (12, 4),
// which lies over the target's unknown row.
struct Field : retouch_test::FieldBuffers
{
    static constexpr int w = 16, h = 8;

    Field() : FieldBuffers(w, h)
    {
        std::fill(image.begin(), image.end(), std::uint8_t(100));
        for (int x = 2; x <= 4; ++x)
            known[4 * w + x] = 0;
    }
    void set(int x, int y, int r, int g, int b)
    {
        std::uint8_t* p = &image[(std::size_t(y) * w + x) * 3];
        p[0] = std::uint8_t(r);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(b);
    }
    PatchField field() const { return view(); }
};

long long squared(int d) { return d > 0 ? 1LL * d * d : 0; }

} // namespace

TEST(UnseenTones, PaysTheSquaredExcessBeyondTheMatchedRange)
{
    const struct
    {
        const char* name;
        int odd[3];      // the source pixel over the unknown row
        int seen[3];     // a source pixel over a known row, (10, 2)
        long long want;  // from the range [min(100, seen), max(100, seen)] widened by kToneSlack
    } cases[] = {
        {"within the slack", {100 + kToneSlack, 100 - kToneSlack, 100}, {100, 100, 100}, 0},
        {"a darker line", {10, 20, 30}, {100, 100, 100},
         squared(100 - kToneSlack - 10) + squared(100 - kToneSlack - 20) + squared(100 - kToneSlack - 30)},
        {"a brighter one", {250, 100, 100}, {100, 100, 100}, squared(250 - 100 - kToneSlack)},
        {"the line shown where matched", {10, 20, 30}, {12, 22, 32}, 0},
        {"partly shown", {10, 100, 100}, {60, 100, 100}, squared(60 - kToneSlack - 10)},
    };
    for (const auto& c : cases) {
        Field f;
        f.set(12, 4, c.odd[0], c.odd[1], c.odd[2]);
        f.set(10, 2, c.seen[0], c.seen[1], c.seen[2]);
        EXPECT_EQ(unseenTonePenalty(1, 3, 3, 11, 3, f.field()), c.want) << c.name;
    }
}

TEST(UnseenTones, NothingToPayWithoutBothParts)
{
    Field all;
    all.set(12, 4, 0, 0, 0);
    for (int x = 2; x <= 4; ++x)
        all.known[4 * Field::w + x] = 1;
    EXPECT_EQ(unseenTonePenalty(1, 3, 3, 11, 3, all.field()), 0) << "target wholly known";
    Field none;
    none.set(12, 4, 0, 0, 0);
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            none.known[y * Field::w + x] = 0;
    EXPECT_EQ(unseenTonePenalty(1, 3, 3, 11, 3, none.field()), 0) << "target wholly unknown";
}

// A target at the field's edge is compared over its part inside the field only.
TEST(UnseenTones, TargetAtTheEdgeReadsOnlyInside)
{
    Field f;
    for (int x = 0; x <= 1; ++x)
        f.known[1 * Field::w + x] = 0;
    f.set(10, 1, 0, 100, 100);
    // Target (0, 0): rows 0..1, columns 0..1; the source (10, 0) maps them onto columns 10..11.
    EXPECT_EQ(unseenTonePenalty(1, 0, 0, 10, 0, f.field()), squared(100 - kToneSlack));
}

// Searches run ahead on a copy of the buffers must pick the square the fill itself would. Target
// (4, 5), radius 1, row 6 unknown; a brighter pixel at (4, 4). Of the centres (13..17, 5), 14
// matches the known part exactly but brings a dark pixel (14, 6) into the unknown row; 16 and 17
// miss the bright pixel alone (3 x 5^2 = 75) and bring nothing dark.
TEST(UnseenTones, SnapshotRatesAsTheFieldItWasTakenFrom)
{
    retouch_test::FieldBuffers b(24, 12);
    std::fill(b.image.begin(), b.image.end(), std::uint8_t(100));
    for (int x = 3; x <= 5; ++x)
        b.known[6 * b.w + x] = 0;
    auto set = [&](int x, int y, int v) { std::fill_n(&b.image[(std::size_t(y) * b.w + x) * 3], 3, std::uint8_t(v)); };
    set(4, 4, 105);
    set(14, 4, 105);
    set(14, 6, 10);
    auto pick = [](const PatchField& f) {
        int bound = kInvalidCost, sx = -1, sy = -1;
        float ratio = 1.0f;
        rateCentres(13, 17, 5, 5, 1, 4, 5, f, false, bound, sx, sy, ratio);
        return sx;
    };
    PatchField plain = b.view();
    ASSERT_EQ(pick(plain), 14) << "the known part alone";
    PatchField paying = plain;
    paying.unseenTones = true;
    ASSERT_EQ(pick(paying), 16) << "with the dark pixel paid for";
    for (const PatchField& f : {plain, paying}) {
        SearchSnapshot snapshot;
        snapshot.take(f);
        EXPECT_EQ(pick(snapshot.field()), pick(f)) << "unseenTones " << f.unseenTones;
    }
}
