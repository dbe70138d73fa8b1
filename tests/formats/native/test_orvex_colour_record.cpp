// The native format's colour record against its byte layout, written out by hand.
#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/OrvexPayloads.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Orvex::Document::FileFormat;
using Orvex::DataStorage::ColorExchange;

namespace {

// Lays the bytes out by hand, so the reader and the writer are checked against something neither
// of them produced. The channel byte exists just for model 0; with another model the argument is
// dropped, which is why those cases pass 0.
QByteArray record(int model, int channelId, std::vector<float> values)
{
    QByteArray body;
    body.append(char(model));
    if (model == 0)
        body.append(char(channelId));
    for (float f : values) {
        char le[4];
        qToLittleEndian(f, le);
        body.append(le, 4);
    }
    // The length byte counts itself. Three rgb floats and the model byte make 13 bytes, so 14 is
    // stored; a fourth float makes it 18.
    return char(body.size() + 1) + body;
}

ColorExchange readBack(const QByteArray& bytes)
{
    // QBuffer takes a pointer to a mutable array, hence the local copy of the const argument.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    BaseReadWrite stream(&buffer, BaseReadWrite::LittleEndianMark);
    return ReadColorRecord(stream);
}

QByteArray written(const ColorExchange& colour)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BaseReadWrite stream(&buffer, BaseReadWrite::LittleEndianMark);
    // The returned length has to cover the whole record, its length byte included, because it is
    // compared with everything the buffer received.
    const qint64 length = WriteColorRecord(stream, colour);
    EXPECT_EQ(length, qint64(bytes.size()));
    return bytes;
}

}  // namespace

TEST(OrvexColourRecord, EveryModelReadsItsChannelsAndWritesTheSameBytes)
{
    struct Case {
        const char* what;
        int model, channel;
        std::vector<float> values;
        int expectedModel, expectedChannel;
        std::vector<float> components;  // as the colour holds them, opacity after the colour
    };
    // Where the record holds no opacity, the expected components end in 1.0. The bytes written
    // back must still equal the input, so the writer has to leave that opacity out again: "grey"
    // comes back as one float, "grey with alpha" as two.
    const Case cases[] = {
        {"grey", 1, 0, {0.25f}, 1, 0, {0.25f, 1.0f}},
        {"grey with alpha", 1, 0, {0.25f, 0.5f}, 1, 0, {0.25f, 0.5f}},
        {"rgb (L = 14)", 2, 0, {0.1f, 0.2f, 0.3f}, 2, 0, {0.1f, 0.2f, 0.3f, 1.0f}},
        {"rgb with alpha (L = 18)", 2, 0, {0.1f, 0.2f, 0.3f, 0.4f}, 2, 0, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"cmyk", 3, 0, {0.1f, 0.2f, 0.3f, 0.9f}, 3, 0, {0.1f, 0.2f, 0.3f, 0.9f, 1.0f}},
        {"lab", 4, 0, {0.5f, 0.25f, 0.75f}, 4, 0, {0.5f, 0.25f, 0.75f, 1.0f}},
        {"user mask", 0, 14, {0.75f}, 0, 14, {0.75f}},
        {"transparency", 0, 13, {0.5f}, 0, 13, {0.5f}},
        {"values beyond 0..1 stay", 2, 0, {-0.5f, 1.5f, 2.0f}, 2, 0, {-0.5f, 1.5f, 2.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = record(c.model, c.channel, c.values);
        const ColorExchange colour = readBack(bytes);
        EXPECT_EQ(colour.colorModel(), c.expectedModel) << c.what;
        EXPECT_EQ(colour.channelId(), c.expectedChannel) << c.what;
        for (size_t k = 0; k < c.components.size(); ++k)
            EXPECT_EQ(colour.component(int(k)), c.components[k]) << c.what << " component " << k;
        EXPECT_EQ(written(colour).toHex(), bytes.toHex()) << c.what;
    }
}

TEST(OrvexColourRecord, DamagedRecordsAreRefused)
{
    const auto errorOf = [](const QByteArray& bytes) {
        try {
            // The colour is discarded, since just the exception matters. A record that is accepted
            // yields "read", which matches none of the expected messages.
            readBack(bytes);
        } catch (const FileFormatError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(errorOf(record(5, 0, {0.1f, 0.2f, 0.3f})), "Damaged file!");
    // Channel ids 12 and 17 are refused, while the table above shows 13 and 14 accepted for the
    // same model.
    EXPECT_EQ(errorOf(record(0, 12, {0.5f})), "Damaged file!");
    EXPECT_EQ(errorOf(record(0, 17, {0.5f})), "Damaged file!");
    QByteArray longer = record(2, 0, {0.1f, 0.2f, 0.3f});
    // The record really has 14 bytes but now declares 40, so the reader runs out of data instead
    // of meeting a bad value.
    longer[0] = char(40);
    EXPECT_EQ(errorOf(longer), "Read beyond of file!");
}

TEST(OrvexColourRecord, ColoursWithoutAStoredModelAreWrittenAsRgb)
{
    // Model 5, which the reader refuses in a record, is turned into model 2 on writing, so what
    // was written can be read again.
    ColorExchange indexed(5);
    const ColorExchange back = readBack(written(indexed));
    EXPECT_EQ(back.colorModel(), 2);
    EXPECT_EQ(written(ColorExchange(QColor(255, 0, 0))), record(2, 0, {1.0f, 0.0f, 0.0f}));
}
