/*
 * Checks the conversion of planes and single channels to Qt images, the scaling of images and the
 * loading of cursors from resources. Planes are filled with a pattern that depends on channel and
 * position, so a swapped channel or a shifted tile shows up in the pixels. Some state belongs to
 * the whole process: the colour processing factory, the Qt message handler and the registered
 * resources are set by a test and taken back by it. The GUI application comes from a global test
 * environment that is set up before the tests run.
 */
#include "storage/PixelPlane.h"
#include "storage/QtImage.h"

#include "test_plane_pattern.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QResource>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

using namespace PlanePattern;

// T must have the size of the channel's element, so callers name it: a plain 65535 would deduce
// int and copy four bytes into a 16-bit element.
template <typename T>
void put(DataChannel& c, int x, int y, T v)
{
    TileReadWrite w(&c, c.tileNumber(x >> 6, y >> 6), 0);
    std::memcpy(w.element(x, y), &v, sizeof(T));
}

// Grey (with optional alpha) to BGRA by replication: stands in for the colour manager.
class GrayToBgra : public ColorProcessing
{
public:
    explicit GrayToBgra(bool alpha) : alpha_(alpha) {}
    PixelFormat inputFormat() const override { return PixelFormat(alpha_ ? 0x2002u : 0x2u, ChannelU8); }
    PixelFormat outputFormat() const override { return PixelFormat::bgra8(); }
    void process(const void* in, void* out, int count) const override
    {
        const uint8_t* s = static_cast<const uint8_t*>(in);
        uint8_t* d = static_cast<uint8_t*>(out);
        // Input pixels are one byte, or two with alpha after gray; output pixels are four bytes
        // with alpha last, 255 if the input has none.
        const int step = alpha_ ? 2 : 1;
        for (int i = 0; i < count; ++i, s += step, d += 4) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = alpha_ ? s[1] : 255;
        }
    }

private:
    bool alpha_;
};

// Handles 8-bit gray, with or without alpha, to BGRA and returns null for other pairs. The
// profiles are ignored.
ColorProcessing::ptr_t grayFactory(const PixelFormat& src, const ProfilePtr&, const PixelFormat& dst, const ProfilePtr&)
{
    const unsigned m = src.channelMask();
    if ((m == 0x2u || m == 0x2002u) && src.commonType() == ChannelU8 && dst == PixelFormat::bgra8())
        return ColorProcessing::ptr_t(new GrayToBgra(m == 0x2002u));
    return nullptr;
}

// The destructor also runs when a failed ASSERT leaves the test early, so the factory does not
// leak into later tests.
struct FactoryScope
{
    FactoryScope() { setColorProcessingFactory(grayFactory); }
    ~FactoryScope() { setColorProcessingFactory(nullptr); }
};

PixelPlane painted(unsigned mask, ISize size)
{
    // Each id set in the mask gets its own pattern, written through the plane's private channel.
    PixelPlane p(mask, ChannelU8, size);
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
        paint(*p.channelRW(*it), *it);
    return p;
}

}  // namespace

TEST(QtImageTest, GrayPlanes)
{
    // 70 by 66 runs just over one 64-element tile both ways, so the copy has to cross tile
    // borders.
    const PixelPlane gray = painted(0x2u, ISize(70, 66));
    QImage img;
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), gray, false));
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    ASSERT_EQ(img.colorCount(), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(img.color(i), qRgba(i, i, i, 255));
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(img.pixelIndex(x, y), pattern(1, x, y));

    // The conversion above ran without a factory. From here to the end of the test one is
    // installed.
    FactoryScope factory;
    // With the last argument true, the same gray plane comes out as 32-bit pixels instead of
    // indexed ones.
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), gray, true));
    ASSERT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(13, 17), qRgb(pattern(1, 13, 17), pattern(1, 13, 17), pattern(1, 13, 17)));

    PixelPlane opaque(0x2002u, ChannelU8, ISize(70, 66));
    paint(*opaque.channelRW(1), 1);
    const uint8_t full = 255;
    opaque.channelRW(13)->fillRect(opaque.rect(), &full);
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), opaque, false));
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);  // an alpha of one value is dropped
    EXPECT_EQ(img.pixelIndex(69, 65), pattern(1, 69, 65));

    const PixelPlane varying = painted(0x2002u, ISize(70, 66));
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), varying, false));
    ASSERT_EQ(img.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 66; y += 5)
        for (int x = 0; x < 70; x += 3) {
            const QRgb p = img.pixel(x, y);
            ASSERT_EQ(qAlpha(p), pattern(13, x, y));
            ASSERT_EQ(qGreen(p), pattern(1, x, y));
        }

    // A lone mask channel is shown as gray levels, like a gray plane.
    const PixelPlane mask = painted(0x4000u, ISize(9, 9));
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), mask, false));
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img.pixelIndex(4, 5), pattern(14, 4, 5));
    EXPECT_EQ(img.color(200), qRgb(200, 200, 200));

    // An empty plane counts as success and clears the image, which still holds the mask from
    // before.
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), PixelPlane(), false));
    EXPECT_TRUE(img.isNull());
}

TEST(QtImageTest, RgbAndIndexedPlanes)
{
    const PixelPlane rgba = painted(0x201cu, ISize(130, 65));
    QImage img;
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), rgba, false));
    ASSERT_EQ(img.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 130; ++x)
            ASSERT_EQ(img.pixel(x, y), qRgba(pattern(2, x, y), pattern(3, x, y), pattern(4, x, y), pattern(13, x, y)))
                << x << "," << y;

    const PixelPlane rgb = painted(0x1cu, ISize(5, 70));
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), rgb, false));
    ASSERT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(4, 69), qRgb(pattern(2, 4, 69), pattern(3, 4, 69), pattern(4, 4, 69)));
    // QImage::pixel() reports RGB32 pixels as opaque whatever is stored, so the alpha byte is read
    // from the scan line.
    EXPECT_EQ(qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(3))[2]), 255);

    PixelPlane indexed = painted(0x1000u, ISize(40, 30));
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xff000000u | uint32_t(i * 0x010203);
    indexed.setPalette(DataPalette::ptr_t(new DataPalette(colours, 256)));
    ASSERT_TRUE(PixelPlane::makeQImage(img, ProfilePtr(), indexed, false));
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img.color(7), colours[7]);
    EXPECT_EQ(img.pixelIndex(39, 29), pattern(12, 39, 29));
    EXPECT_EQ(img.pixel(39, 29), colours[pattern(12, 39, 29)]);
}

TEST(QtImageTest, ChannelRamps)
{
    QImage img;
    DataChannel w(ISize(2, 1), ChannelU16);
    put<uint16_t>(w, 0, 0, 65535);
    // 256 of 65535 scales to about 0.996 of 255 and comes out as 0, so the result is cut off, not
    // rounded.
    put<uint16_t>(w, 1, 0, 256);
    channelRampImage(img, w, QColor(10, 20, 30), QColor(250, 240, 230), false);
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img.pixelIndex(0, 0), 255);
    EXPECT_EQ(img.pixelIndex(1, 0), 0);
    EXPECT_EQ(img.color(0), qRgb(10, 20, 30));
    EXPECT_EQ(img.color(255), qRgb(250, 240, 230));
    // Entry 100 mixes the two colours with weights 155 and 100, and 127 makes the division round
    // to nearest. For red that is 26677 / 255, which gives 104.
    EXPECT_EQ(img.color(100), qRgb((10 * 155 + 250 * 100 + 127) / 255, (20 * 155 + 240 * 100 + 127) / 255,
                                   (30 * 155 + 230 * 100 + 127) / 255));

    DataChannel f(ISize(3, 1), ChannelF32);
    put<float>(f, 0, 0, 0.5f);
    put<float>(f, 1, 0, 1.5f);  // beyond the ramp: the RGB form clamps, the indexed form wraps
    put<float>(f, 2, 0, -0.2f);
    channelRampImage(img, f, Qt::black, Qt::white, true);
    EXPECT_EQ(img.pixel(0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(2, 0), qRgb(0, 0, 0));
    // 1.5 scales to 382.5 and rounds to 383; the low byte that remains as an index is 127.
    channelRampImage(img, f, Qt::black, Qt::white, false);
    EXPECT_EQ(img.pixelIndex(1, 0), (383 & 0xff));

    QImage keep(1, 1, QImage::Format_RGB32);
    channelRampImage(keep, DataChannel(ISize(4, 4), 3), Qt::black, Qt::white, true);
    EXPECT_EQ(keep.size(), QSize(1, 1));  // user elements leave the output as it was
    // An empty channel, unlike one with user elements, does replace the output, with a null image.
    channelRampImage(keep, DataChannel(ISize(0, 4), ChannelU8), Qt::black, Qt::white, true);
    EXPECT_TRUE(keep.isNull());
}

TEST(QtImageTest, Scaling)
{
    QImage four(2, 2, QImage::Format_ARGB32);
    const QRgb p[4] = {0x01020304u, 0x05060708u, 0xff00ff01u, 0x7f7f7f7fu};
    for (int i = 0; i < 4; ++i)
        four.setPixel(i % 2, i / 2, p[i]);
    const QImage one = sampleScaleImage(four, 1, 1);
    ASSERT_EQ(one.size(), QSize(1, 1));
    auto avg = [](uint32_t a, uint32_t b) {
        uint32_t r = 0;
        for (int s = 0; s < 32; s += 8)
            r |= ((((a >> s) & 0xff) + ((b >> s) & 0xff)) / 2) << s;
        return r;
    };
    // The two pixels of each row are averaged first, then the two rows, rounding down per byte at
    // each step. The rows give 0x03040506 and 0xbf3fbf40, and the final pixel is 0x61216223.
    EXPECT_EQ(one.pixel(0, 0), avg(avg(p[0], p[1]), avg(p[2], p[3])));

    QImage big(300, 200, QImage::Format_RGB32);
    big.fill(qRgb(1, 2, 3));
    const QImage same = scaleImageToSide(big, 300);
    EXPECT_EQ(same.size(), QSize(300, 200));
    EXPECT_NE(same.constBits(), big.constBits());  // a copy
    // The longer side becomes the requested length and the other follows in proportion, so 300 by
    // 200 turns into 150 by 100.
    const QImage half = scaleImageToSide(big, 150);
    EXPECT_EQ(half.size(), QSize(150, 100));
    EXPECT_EQ(half.pixel(149, 99), qRgb(1, 2, 3));
    // Target sizes below 1 are raised to 1, and an indexed source is delivered as RGB32.
    const QImage indexed = sampleScaleImage(big.convertToFormat(QImage::Format_Indexed8), 0, -3);
    EXPECT_EQ(indexed.size(), QSize(1, 1));
    EXPECT_EQ(indexed.format(), QImage::Format_RGB32);
}

namespace {

// A Qt message handler is a plain function without context, so the captured text has to go through
// a global.
QtMessageHandler g_previous = nullptr;
QString g_lastMessage;

void capture(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Only critical messages of the default category are kept; others are dropped while this
    // handler is installed.
    if (type == QtCriticalMsg && QByteArray(ctx.category) == "default")
        g_lastMessage = msg;
}

// QPixmap needs a GUI application; it lives for the test program and is destroyed before exit.
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A platform chosen by the caller is respected. The variable must be set before the
        // application object is built, which is when Qt reads it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so both are
    // members. They are declared before app_ and therefore outlive it.
    int argc_ = 1;
    char name_[16] = "test_qtimage";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// The initialiser runs before main, in time for the test run. GoogleTest takes ownership of the
// environment.
const auto* const g_gui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

TEST(QtImageTest, CursorResources)
{
    // The handler is swapped only around the call, so other Qt output is neither swallowed nor
    // mistaken for the expected message.
    g_previous = qInstallMessageHandler(capture);
    const QCursor missing = loadCursorResource("NoSuchCursor.png", 1, 2);
    qInstallMessageHandler(g_previous);
    EXPECT_EQ(missing.shape(), Qt::ArrowCursor);
    EXPECT_EQ(g_lastMessage,
              QStringLiteral("Resource 'NoSuchCursor.png' not found (searched: :/cursors and :/cursors/Resources)\n"));

    // A picture only under :/cursors/Resources, compiled by rcc into a runtime resource.
    const QString rcc = QStandardPaths::findExecutable("rcc");
    // The fallback for a missing picture has been checked by now; only the part that needs a
    // compiled resource is skipped.
    if (rcc.isEmpty())
        GTEST_SKIP() << "rcc not found";
    QTemporaryDir dir;
    // Width and height differ so that exchanging them would be noticed.
    QImage pic(5, 6, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(QDir(dir.path()).mkpath("cur"));
    ASSERT_TRUE(pic.save(dir.filePath("cur/Pen.png")));
    QFile qrc(dir.filePath("c.qrc"));
    ASSERT_TRUE(qrc.open(QIODevice::WriteOnly));
    // The prefix and alias place the picture at :/cursors/Resources/Pen.png, the second of the two
    // searched places.
    qrc.write("<RCC><qresource prefix=\"/cursors/Resources\"><file alias=\"Pen.png\">cur/Pen.png</file></qresource></RCC>");
    qrc.close();
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(rcc, {"-binary", "c.qrc", "-o", "c.rcc"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_TRUE(QResource::registerResource(dir.filePath("c.rcc")));
    // Cleared first, so that an empty text afterwards means the successful load reported nothing.
    g_lastMessage.clear();
    g_previous = qInstallMessageHandler(capture);
    const QCursor found = loadCursorResource("Pen.png", 2, 3);
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_lastMessage.isEmpty());
    EXPECT_EQ(found.shape(), Qt::BitmapCursor);
    EXPECT_EQ(found.hotSpot(), QPoint(2, 3));
    EXPECT_EQ(found.pixmap().size(), QSize(5, 6));
    // The registration is process-wide, so it is withdrawn before the temporary directory with the
    // file is deleted.
    QResource::unregisterResource(dir.filePath("c.rcc"));
}
