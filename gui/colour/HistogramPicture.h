#pragma once

#include "algorithms/statistics/HistogramData.h"

#include <QColor>
#include <QImage>

#include <vector>

// Paints a channel's histogram into a picture: one column per pixel, bars from the bottom row,
// the scale clipped at four times the mean of the non-empty bins.

namespace Orvex::GUI {

void drawHistogram(QImage& image, const std::vector<DataStorage::HistogramData::ChannelStat>& stats, int kind,
                   const QColor& background, const QColor& bars);

} // namespace Orvex::GUI
