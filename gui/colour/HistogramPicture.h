#pragma once

#include "algorithms/statistics/ChannelHistogram.h"

#include <QColor>
#include <QImage>

#include <vector>

// Paints a channel's histogram into a picture: one column per pixel, bars from the bottom row,
// the scale clipped at four times the mean of the non-empty bins.

namespace Orvex::GUI {

void PaintChannelHistogram(QImage& image, const std::vector<DataStorage::ChannelHistogram>& stats, int channel,
                   const QColor& background, const QColor& bars);

} // namespace Orvex::GUI
