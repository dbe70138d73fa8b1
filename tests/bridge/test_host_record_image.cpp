// The host's filter record as the master sends it with a selector and takes the plug-in's
// changes back: where the document's geometry comes from, which rectangles the changes reach,
// and the error text the host reads after the call.
#include "bridge/host/FilterRecordImage.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Orvex::HostApi;
using Orvex::RPC::SimpleMsgBase;
using Orvex::Thunk::applyFilterRecordChanges;
using Orvex::Thunk::fillFilterRecordImage;

namespace {

// A 40 x 30 image floating at (-5, -6) in a 99 x 88 document.
FilterRecord floatingRecord()
{
    // Value initialisation leaves documentInfo and bigDocumentData null, so each test starts from
    // a plain 16-bit host. The points are filled vertical first: {30, 40} is 30 high and 40 wide.
    FilterRecord r{};
    r.imageSize = Point16{30, 40};
    r.floatCoord = Point16{-6, -5};
    r.wholeSize = Point16{88, 99};
    return r;
}

// Builds the text as a length byte at 136 and characters from 137. The text may hold at most 255
// characters: 137 + 255 = 392, exactly the message's end.
SimpleMsgBase changesWithError(const std::string& text)
{
    SimpleMsgBase m(392);
    m.set<uint8_t>(136, uint8_t(text.size()));
    std::memcpy(m.data() + 137, text.data(), text.size());
    return m;
}

} // namespace

TEST(HostRecordImage, WithoutTheDocumentDescriptionTheImageIsTheWholeDocument)
{
    FilterRecord r = floatingRecord();
    SimpleMsgBase image(600);
    fillFilterRecordImage(r, image);
    // With documentInfo null, floatCoord and wholeSize are ignored although they are filled:
    // origin 0, 0 and the image's own 40 x 30.
    EXPECT_EQ(image.get<int32_t>(172), 0);
    EXPECT_EQ(image.get<int32_t>(176), 0);
    EXPECT_EQ(image.get<int32_t>(180), 40);
    EXPECT_EQ(image.get<int32_t>(184), 30);

    ReadImageDocumentDesc document{};
    r.documentInfo = &document;
    fillFilterRecordImage(r, image);
    EXPECT_EQ(image.get<int32_t>(172), -5) << "sign-extended";
    EXPECT_EQ(image.get<int32_t>(176), -6);
    EXPECT_EQ(image.get<int32_t>(180), 99);
    EXPECT_EQ(image.get<int32_t>(184), 88);

    // These values don't fit in 16 bits, and the 16-bit fields still hold the old ones, so the
    // results show which set was read.
    BigDocumentStruct big{};
    big.imageSize32 = VPoint{30000, 40000};
    big.floatCoord32 = VPoint{-70000, -60000};
    big.wholeSize32 = VPoint{90000, 80000};
    r.bigDocumentData = &big;
    fillFilterRecordImage(r, image);
    EXPECT_EQ(image.get<int32_t>(48), 40000);
    EXPECT_EQ(image.get<int32_t>(172), -60000);
    EXPECT_EQ(image.get<int32_t>(184), 90000);
    // The 32-bit structure alone doesn't bring the document geometry back: origin returns to 0 and
    // the extent comes from imageSize32.
    r.documentInfo = nullptr;
    fillFilterRecordImage(r, image);
    EXPECT_EQ(image.get<int32_t>(172), 0);
    EXPECT_EQ(image.get<int32_t>(180), 40000);
    EXPECT_EQ(image.get<int32_t>(184), 30000);
}

TEST(HostRecordImage, ReturnedRectanglesGoTo32BitFieldsOnlyWhenTheHostHasThem)
{
    FilterRecord r{};
    // Non-zero values, so that the 0 read back from right proves the rectangle was overwritten.
    r.inRect = Rect16{1, 2, 3, 4};
    SimpleMsgBase m(392);
    // The out rectangle starts at 52 as four 32-bit words: top, left, bottom, right.
    m.set<int32_t>(52 + 8, 40000);  // out bottom
    m.set<int32_t>(52 + 12, 40000); // out right
    applyFilterRecordChanges(m, r);
    EXPECT_EQ(r.outRect.bottom, int16_t(40000 - 65536)) << "cut to 16 bits";
    EXPECT_EQ(r.inRect.right, 0);

    BigDocumentStruct big{};
    r.bigDocumentData = &big;
    r.inRect = Rect16{1, 2, 3, 4};
    applyFilterRecordChanges(m, r);
    EXPECT_EQ(big.outRect32.right, 40000);
    EXPECT_EQ(r.inRect.right, 4) << "the 16-bit rectangles keep their values";
}

TEST(HostRecordImage, TheErrorTextLandsInABufferThatOutlivesTheCall)
{
    // A length of 255 fills the count byte's whole range, and that case expects no terminator.
    const struct
    {
        size_t length;
        bool terminated;
    } cases[] = {{5, true}, {0, true}, {255, false}};
    for (const auto& c : cases) {
        FilterRecord r{};
        const std::string text(c.length, 'e');
        // The message is a temporary that dies with this statement, so the reads below would hit
        // freed memory if errorString pointed into it.
        applyFilterRecordChanges(changesWithError(text), r);
        ASSERT_NE(r.errorString, nullptr) << c.length;
        const uint8_t* buffer = *r.errorString;
        EXPECT_EQ(buffer[0], c.length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer) + 1, c.length), text);
        if (c.terminated) {
            EXPECT_EQ(buffer[c.length + 1], 0) << c.length;
        }
    }
}
