/*
 * Fills the picture with the background, rebins the matching channel to one bin per pixel column
 * and draws each bin as a bar; an absent channel or an empty histogram leaves the plain
 * background.
 */
#include "gui/colour/HistogramPicture.h"

#include <algorithm>

namespace Orvex::GUI {

void PaintChannelHistogram(QImage& image, const std::vector<DataStorage::ChannelHistogram>& stats, int channel,
                   const QColor& background, const QColor& bars)
{
    image.fill(background);
    auto it = std::find_if(stats.begin(), stats.end(), [channel](const auto& s) { return s.channel == channel; });
    if (it == stats.end() || image.isNull())
        return;
    const int W = image.width(), H = image.height();
    DataStorage::ChannelHistogram bins;
    it->rebin(bins, W);
    const qint64 m = bins.displayMaximum();
    if (m <= 0)
        return;
    const QRgb colour = bars.rgb();
    for (int x = 0; x < W; ++x) {
        const qint64 v = std::min<qint64>(bins.counts[size_t(x)], m);
        // Rounds up so that a small non-zero count still shows: H 100, v 1, m 1000 gives 1099 /
        // 1000 = 1 pixel.
        const int n = int((qint64(H) * v + m - 1) / m);
        for (int y = H - 1; y >= H - n && y >= 0; --y)
            image.setPixel(x, y, colour);
    }
}

} // namespace Orvex::GUI
