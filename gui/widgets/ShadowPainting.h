#pragma once

#include <QPixmap>
#include <QRegion>
#include <QSize>

// The blurred drop shadow behind frameless dialogs and floating docks: the framed window's shape,
// shifted into the shadow window and filled black at alpha 96, blurred with the recursive
// Gaussian. The alpha image has one byte per pixel, its width padded to a multiple of 4.

namespace Orvex::GUI {

QPixmap blurredShadowPixmap(const QRegion& shape, const QSize& shadowSize, const QPoint& shift, int blurRadius);

} // namespace Orvex::GUI
