#pragma once
// The picture of a channel histogram in the levels and curves panels: a white image with one bar
// per column from the bottom edge, the counts first resampled to the image width and capped at
// the smaller of the largest bin and four times the mean of the non-empty bins (bars above the
// cap are full height, heights round up). A size of (-1, -1) asks for the bin count wide and
// half of it plus one high.

#include "filters/adjustments/stats/HistogramData.h"

#include <QColor>
#include <QImage>
#include <QSize>

namespace Orvex::Document {

QImage MakeHistogramImage(const DataStorage::ChannelHistogram& histogram, QSize size, const QColor& bars);

} // namespace Orvex::Document
