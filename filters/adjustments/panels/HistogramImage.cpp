/*
 * Turns one channel's counts into a bar chart in a new image, returning early with a transparent
 * or plain white picture when there is nothing to draw.
 */
#include "filters/adjustments/panels/HistogramImage.h"

#include <QPainter>

#include <algorithm>

namespace Orvex::Document {

QImage MakeHistogramImage(const DataStorage::ChannelHistogram& histogram, QSize size, const QColor& bars)
{
    const int bins = int(histogram.counts.size());
    if (size.width() < 0 || size.height() < 0)
        size = QSize(bins, bins / 2 + 1);
    // A zero side would give a null image, so each side is at least 1.
    QImage image(std::max(size.width(), 1), std::max(size.height(), 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int w = size.width(), h = size.height();
    if (w < 1 || h < 1 || bins == 0)
        return image;
    image.fill(Qt::white);
    DataStorage::ChannelHistogram scaled;
    if (bins == w)
        scaled = histogram;
    else
        histogram.rebin(scaled, w);
    scaled.invalidate();
    const int cap = scaled.displayMaximum();
    if (cap <= 0)
        return image;
    QPainter painter(&image);
    for (int i = 0; i < w && i < int(scaled.counts.size()); ++i) {
        const int v = std::min(scaled.counts[size_t(i)], cap);
        // Adding cap - 1 rounds up: with h 128 and cap 1000, a count of 1 gives 1127 / 1000 = 1
        // pixel. The int64_t keeps h * v from overflowing.
        const int bar = int((int64_t(h) * v + cap - 1) / cap);
        // The bar stands on the bottom row.
        if (bar > 0)
            painter.fillRect(i, h - bar, 1, bar, bars);
    }
    return image;
}

} // namespace Orvex::Document
