// The grid-and-guides resource (1032) made from the guides text: its layout, and guide texts that a
// file can carry but the resource cannot hold (huge or non-finite values).
#include "formats/psd/detail/PsdMetadataResources.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

struct Entry
{
    qint32 at;  // 1/32 pixel
    char horizontal;
};

// The layout written out by hand: version 1, a 576 x 576 grid cycle, the count, then the guides.
QByteArray expected(const std::vector<Entry>& guides)
{
    if (guides.empty())
        return QByteArray();
    QByteArray b;
    auto u32 = [&b](quint32 v) {
        char c[4];
        qToBigEndian(v, c);
        b.append(c, 4);
    };
    u32(1);
    u32(576);
    u32(576);
    u32(quint32(guides.size()));
    for (const Entry& e : guides) {
        u32(quint32(e.at));
        b.append(e.horizontal);
    }
    return b;
}

QByteArray resourceOf(const char* text)
{
    MetaData::ptr_t metadata(new MetaData());
    MetaData::ptr_t::Detach(metadata)->GetSectionForEdit("/ORVEX")->SetValue("Guidelines", QString::fromLatin1(text));
    return PsdGuidesResource(metadata);
}

} // namespace

TEST(PsdGuidesResource, HoldsWhatFitsAndDropsWhatCannot)
{
    struct Case
    {
        const char* text;
        std::vector<Entry> guides;
    };
    const Case cases[] = {
        {"10:20:0;30:40:90;5:5:45", {{20 * 32, 1}, {30 * 32, 0}}},
        {"-12.5:-7:180;-3.5:0:-90", {{-7 * 32, 1}, {-3 * 32 - 16, 0}}},
        {"1:2:540;4:5:-270", {{2 * 32, 1}, {4 * 32, 0}}},
        // A huge angle is turned back at once rather than 360 at a time for ever.
        {"0:8:1e300;0:9:-1e30", {{8 * 32, 1}}},  // 1e300 is a whole number of turns
        {"0:8:1e300;6:0:90", {{8 * 32, 1}, {6 * 32, 0}}},
        {"inf:0:90;0:nan:0;0:3:inf", {}},
        // Beyond 2^31 / 32 pixels the 32-bit count overflows.
        {"1e9:0:90;0:-1e9:0;0:6.7e7:0", {{67000000 * 32, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resourceOf(c.text).toHex(), expected(c.guides).toHex()) << c.text;
}
