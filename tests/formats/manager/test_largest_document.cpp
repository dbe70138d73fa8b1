// Declared sizes beyond the largest document are refused before anything is allocated, with a
// message that says the limit; honest thin images still open.
#include "format_env.h"

#include "formats/framework/LargestDocument.h"
#include "formats/manager/FileFormatManager.h"
#include "document/data/DocumentData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace Orvex::Document::FileFormat;
using Orvex::DataStorage::PixelPlane;

namespace {

// Lays out a PNG chunk: big-endian length, four-byte type, data, CRC. The length counts the data
// alone, so an empty IEND has length 0. `type` must hold at least four characters, since exactly
// four are read.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, 0);
    qToBigEndian(quint32(data.size()), out.data());
    // Type and data are joined first because the CRC covers both, but not the length field.
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    QByteArray crc(4, 0);
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc.data());
    return out + crc;
}

// An honest 8-bit grey PNG of zeros: its data fills what the header declares.
QByteArray greyPng(quint32 width, quint32 height)
{
    QByteArray ihdr(13, 0);
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8;  // depth; colour type 0, the rest 0
    // Every row starts with a filter byte, 0 for unfiltered, hence width + 1: a 200000 x 1 image
    // needs 200001 bytes.
    const QByteArray raw(qsizetype(height) * (width + 1), 0);
    QByteArray packed(int(compressBound(uLong(raw.size()))), 0);
    // Goes in as the buffer's capacity and comes back as the compressed length, to which the
    // buffer is then cut; without the cut, IDAT would carry trailing padding.
    uLongf packedSize = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), 9);
    packed.resize(int(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", {});
}

}  // namespace

TEST(LargestDocument, AdmitsBySideAndByTiledArea)
{
    // The area is taken from sides rounded up to 64, the side limit from the sides as given. 32768
    // x 32768 is exactly 1024 x 1048576 pixels and passes; 32769 rounds up to 32832 and goes over.
    // 299999 rounds up to 300032, yet is admitted.
    struct Case {
        long long w, h;
        bool admitted;
    } const cases[] = {
        {1, 1, true},          {300000, 64, true},     {300001, 1, false},   {1, 300001, false},
        {32768, 32768, true},  {32769, 32768, false},  {40000, 40000, false}, {10000000, 1, false},
        {262144, 64, true},    {299999, 1, true},     {0, 10, false},       {10, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LargestDocument::Admits(c.w, c.h), c.admitted) << c.w << " x " << c.h;
    EXPECT_EQ(LargestDocument::Refusal(40000, 40000).toStdString(),
              "The image is 40000 × 40000 pixels, larger than the largest document: 300000 pixels a side and 1024 "
              "megapixels (a very thin or wide image counts each side rounded up to 64 pixels).");
    // a side without pixels is not too large
    for (const Case& c : {Case{0, 10, false}, Case{10, -1, false}, Case{0, 0, false}})
        EXPECT_EQ(LargestDocument::Refusal(c.w, c.h),
                  QStringLiteral("The image is %1 × %2 pixels: it has no pixels to show.").arg(c.w).arg(c.h));
}

TEST(LargestDocument, AThinPngWithinTheLimitOpensAndOneBeyondIsRefusedWithTheLimit)
{
    QTemporaryDir dir;
    // The file is closed when `f` goes out of scope, so the bytes are written out before the
    // manager opens the returned path.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    FileFormatManager manager;
    PixelPlane plane;
    Orvex::Document::MetaData::ptr_t metadata;
    const QString thin = write("thin.png", greyPng(200000, 1));
    ASSERT_TRUE(manager.LoadImage(thin, plane, metadata, nullptr, nullptr)) << manager.GetLastError().toStdString();
    EXPECT_EQ(plane.width(), 200000);
    EXPECT_EQ(plane.height(), 1);

    // 20 million pixels on one row take 64 rows of tiles: beyond the limit, refused from the header.
    const QString wide = write("wide.png", greyPng(20000000, 1));
    // A fresh plane, as `plane` still holds the thin image and could not show that the refused
    // load left nothing behind.
    PixelPlane refused;
    EXPECT_FALSE(manager.LoadImage(wide, refused, metadata, nullptr, nullptr));
    // Comparing the whole message makes sure the load failed on its size and not on some decoding
    // error.
    EXPECT_EQ(manager.GetLastError(), LargestDocument::Refusal(20000000, 1));
    EXPECT_EQ(refused.width(), 0);
}
