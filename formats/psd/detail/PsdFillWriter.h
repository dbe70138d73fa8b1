#pragma once
// The fill of a shape layer written as a vector layer: a "SoCo" descriptor (class "null" with the
// colour "Clr ") or, for a gradient fill, a "GdFl" descriptor (dither, reverse, alignment, angle,
// type, scale, offset and the gradient "Grdn" with its colour and opacity stops on a 4096 range).
// Each result is the block's data: the descriptor version 16 and the descriptor.

#include "document/layers/VectorPaint.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

QByteArray WriteSolidColorFill(const DataStorage::ColorExchange& colour);
QByteArray WriteGradientFill(const sFillParams& fill);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
