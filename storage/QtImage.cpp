/*
 * Turns planes and channels into QImages, scales images by point sampling and loads cursor
 * pictures. PixelPlane::makeQImage picks a Qt format from the channels present, then a colour
 * conversion or a plain transfer writes straight into the image memory. channelRampImage walks the
 * tiles itself through rampRows, which turns each sample into one of 256 ramp entries.
 * scaleImageToSide works out a size and leaves the sampling to sampleScaleImage. Images are built
 * in a local variable, so an out parameter never receives a half-written picture.
 */
#include "storage/QtImage.h"

#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "storage/TileReader.h"

#include <QLoggingCategory>
#include <QPixmap>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

namespace {

// N(x): nearest integer, halves away from zero.
int nearest(double v)
{
    return int(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

QVector<QRgb> rampTable(const QColor& c0, const QColor& c1)
{
    QVector<QRgb> table(256);
    // Adding 127 before the division rounds to nearest: from 10 to 20 at i = 128 the sum is 1270 +
    // 2560 + 127 = 3957, and 3957 / 255 gives 15. The ends are exact: i = 0 gives a and i = 255
    // gives b.
    auto mix = [](int a, int b, int i) { return (a * (255 - i) + b * i + 127) / 255; };
    for (int i = 0; i < 256; ++i)
        table[i] = qRgba(mix(c0.red(), c1.red(), i), mix(c0.green(), c1.green(), i), mix(c0.blue(), c1.blue(), i),
                         mix(c0.alpha(), c1.alpha(), i));
    return table;
}

// Index of a sample into the ramp; floats may fall outside 0 .. 255.
template <typename T>
int rampIndex(T s)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        return s;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        // 65535 / 257 is exactly 255, so full scale meets the last ramp entry. The division
        // truncates: 256 still gives 0 and 257 gives 1.
        return s / 257;
    } else {
        const double v = double(s) * 255.0;
        // Written as a negated range test because NaN fails both comparisons and so lands here
        // too. The limits also keep the cast to int in nearest() within range.
        if (!(v > -2147483000.0 && v < 2147483000.0))
            return 0;  // NaN and absurd values have no sensible index
        return nearest(v);
    }
}

// Fills the image tile by tile, so each tile is switched to once. Returns false as soon as a tile
// has no data, and the caller then drops the partly filled image.
template <typename T>
bool rampRows(QImage& image, const DataChannel& channel, const QVector<QRgb>& ramp, bool rgb)
{
    TileReader reader(channel);
    const ISize t = channel.sizeInTiles();
    for (int ty = 0; ty < t.height; ++ty) {
        for (int tx = 0; tx < t.width; ++tx) {
            const IRect v = channel.validTileRect(channel.tileNumber(tx, ty));
            reader.switchTo(tx, ty);
            if (!reader.data())
                return false;
            for (int y = v.top; y < v.bottom; ++y) {
                // y and x are channel coordinates, which are also image coordinates because both
                // have the same size. The row pointer starts at the tile's left edge, hence the
                // mask on x.
                const T* row = reader.row<T>(y);
                uchar* line = image.scanLine(y);
                for (int x = v.left; x < v.right; ++x) {
                    const int k = rampIndex(row[x & TileMask]);
                    // Only floats can leave 0 .. 255 here. A sample of 1.5 gives index 383: the
                    // RGB form clamps it to 255, while the indexed form keeps the low byte, 127.
                    if (rgb)
                        reinterpret_cast<QRgb*>(line)[x] = ramp[std::clamp(k, 0, 255)];
                    else
                        line[x] = uchar(k & 0xff);
                }
            }
        }
    }
    return true;
}

uint32_t floorAverage(uint32_t a, uint32_t b)
{
    // Averages four bytes at once: the shared bits plus half of the differing ones. The mask
    // removes the bit that the shift brings in from the neighbouring byte, and no byte sum can
    // carry. For bytes 5 and 8 this is (13 >> 1) + 0 = 6.
    return (((a ^ b) >> 1) & 0x7f7f7f7fu) + (a & b);
}

}  // namespace

// Every path returns true; an empty plane or an image that cannot be allocated shows only as a
// null out.
bool PixelPlane::makeQImage(QImage& out, ProfilePtr targetProfile, const PixelPlane& plane, bool forceRGB)
{
    if (plane.width() < 1 || plane.height() == 0) {
        out = QImage();
        return true;
    }
    PixelFormat F = plane.pixelFormat(ChannelMasks::RegionIds);
    const bool hasAlpha = plane.hasChannel(ChannelIds::Alpha);
    QImage::Format format;
    if (plane.hasChannel(ChannelIds::Indexed) && !forceRGB) {
        format = QImage::Format_Indexed8;
    } else if (!plane.hasChannel(ChannelIds::Gray) || forceRGB) {
        // Without a grey channel, a lone channel is still shown as 8-bit grey levels; several
        // channels, or forceRGB, need a 32-bit format.
        if (F.count() == 1 && !forceRGB)
            format = QImage::Format_Indexed8;
        else
            format = hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    } else if (!hasAlpha) {
        format = QImage::Format_Indexed8;
    } else if (plane.channel(ChannelIds::Alpha)->isUniformAll(nullptr)) {
        F.remove(ChannelIds::Alpha);  // an alpha of one value adds nothing to a grey image
        format = QImage::Format_Indexed8;
    } else {
        // Grey with a varying alpha has no indexed form, so it is widened to 32 bits to keep the
        // transparency.
        format = QImage::Format_ARGB32;
    }

    QImage image(plane.width(), plane.height(), format);
    if (image.isNull()) {
        out = QImage();  // too large for QImage: nothing to show
        return true;
    }
    image.fill(0);  // bytes of channels a transfer cannot supply stay defined
    PixelFormat target;
    if (format == QImage::Format_Indexed8) {
        // F must already have lost a uniform alpha here, because the single 8-bit target entry
        // takes the first id left in F.
        target.add(F.id(0), ChannelU8);
        QVector<QRgb> table;
        if (plane.hasChannel(ChannelIds::Indexed) && plane.palette()) {
            const DataPalette& p = *plane.palette();
            table.reserve(p.colorCount());
            for (int i = 0; i < p.colorCount(); ++i)
                table.append(p.color(i));
        } else if (!plane.hasChannel(ChannelIds::Indexed)) {
            table.resize(256);
            for (int i = 0; i < 256; ++i)
                table[i] = qRgb(i, i, i);
        }
        image.setColorTable(table);
    } else {
        target = PixelFormat::bgra8();
    }

    const IRect all = plane.rect();
    // A null t means that no colour conversion was provided, and the samples are then transferred
    // without one. Both branches need bytesPerLine() as the stride since Qt pads scan lines to
    // four bytes: an indexed row of 5 pixels occupies 8.
    ColorProcessing::ptr_t t = makeColorProcessing(F, plane.profile(), target, std::move(targetProfile));
    if (t)
        plane.getDataRect(all, image.bits(), int(image.bytesPerLine()), *t);
    else
        tGetData(plane, all, image.bits(), int(image.bytesPerLine()), target);
    out = image;
    return true;
}

void channelRampImage(QImage& out, const DataChannel& channel, const QColor& c0, const QColor& c1, bool rgb)
{
    if (channel.width() <= 0 || channel.height() <= 0) {
        out = QImage();
        return;
    }
    const QVector<QRgb> ramp = rampTable(c0, c1);
    QImage image(channel.width(), channel.height(), rgb ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (image.isNull())
        return;
    if (!rgb)
        image.setColorTable(ramp);
    // Stays false for a user type or a tile without data, and out then keeps its previous image.
    bool done;
    switch (channel.type()) {
    case ChannelU8: done = rampRows<uint8_t>(image, channel, ramp, rgb); break;
    case ChannelU16: done = rampRows<uint16_t>(image, channel, ramp, rgb); break;
    case ChannelF32: done = rampRows<float>(image, channel, ramp, rgb); break;
    case ChannelF64: done = rampRows<double>(image, channel, ramp, rgb); break;
    default: done = false; break;  // user elements have no ramp index
    }
    if (done)
        out = image;
}

QImage scaleImageToSide(const QImage& image, int side)
{
    const int w = image.width(), h = image.height();
    if (side == std::max(w, h))
        return image.copy();
    // The longer side sets the factor for both: 400 x 300 with side 100 gives 0.25 and so 100 x
    // 75. A short side that rounds to 0 is raised to 1 by sampleScaleImage.
    const double f = double(side) / double(w < h ? h : w);
    return sampleScaleImage(image, nearest(w * f), nearest(h * f));
}

QImage sampleScaleImage(const QImage& image, int width, int height)
{
    QImage src = image;
    // The loop reads pixels as uint32_t and averages them bytewise, so other formats must be
    // converted first.
    if (src.format() != QImage::Format_RGB32 && src.format() != QImage::Format_ARGB32)
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    width = std::max(1, width);
    height = std::max(1, height);
    QImage result(width, height, src.format());
    if (result.isNull())
        return result;
    // Source steps are fixed point with 8 fraction bits. They are rounded down, so the sampled
    // columns stay inside the source row without a test in the inner loop.
    const int64_t sy = int64_t(src.height()) * 256 / height;
    const int64_t sx = int64_t(src.width()) * 256 / width;
    for (int i = 0; i < height; ++i) {
        const int64_t y1 = (sy / 4 + i * sy) >> 8;
        const int64_t y2 = (sy / 4 + sy / 2 + i * sy) >> 8;
        if (src.isNull() || y1 >= src.height() || y2 >= src.height())
            break;  // the rows done so far stand
        const uint32_t* r1 = reinterpret_cast<const uint32_t*>(src.constScanLine(int(y1)));
        const uint32_t* r2 = reinterpret_cast<const uint32_t*>(src.constScanLine(int(y2)));
        uint32_t* d = reinterpret_cast<uint32_t*>(result.scanLine(i));
        for (int j = 0; j < width; ++j) {
            // The two samples lie at one quarter and three quarters of the step. Going from 400 to
            // 100 columns, sx is 1024 and pixel j reads columns 4j + 1 and 4j + 3. When enlarging,
            // both often hit the same column.
            const int64_t x1 = (sx / 4 + j * sx) >> 8;
            const int64_t x2 = (sx * 3 / 4 + j * sx) >> 8;
            // Rounding down happens at both levels, so the result can fall below the true mean: 1,
            // 2 and 2, 3 give 1 and 2, then 1, although the mean is 2.
            d[j] = floorAverage(floorAverage(r1[x1], r1[x2]), floorAverage(r2[x1], r2[x2]));
        }
    }
    return result;
}

QCursor loadCursorResource(const char* name, int hotX, int hotY)
{
    QPixmap pixmap(QStringLiteral(":/cursors/") + QString::fromUtf8(name));
    // A missing resource yields a null pixmap rather than an error, which is what drives both
    // fallbacks.
    if (pixmap.isNull())
        pixmap = QPixmap(QStringLiteral(":/cursors/Resources/") + QString::fromUtf8(name));
    if (pixmap.isNull()) {
        qCritical("Resource '%s' not found (searched: :/cursors and :/cursors/Resources)\n", name);
        return QCursor(Qt::ArrowCursor);
    }
    return QCursor(pixmap, hotX, hotY);
}

}  // namespace DataStorage
}  // namespace Orvex
