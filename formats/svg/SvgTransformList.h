#pragma once
// The "transform" (and "gradientTransform") attribute as one affine transform. Items are
// composed in front of what is accumulated, so the list's first item acts on a point last, as
// SVG means it. Malformed items are skipped without a word; nothing here fails.

#include "foundation/AffineTransform.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

// Composes the list into m; a nearly singular m is reset to the identity first.
void applyTransformList(DAffineTransform& m, const QByteArray& text);
DAffineTransform transformFromList(const QByteArray& text);

// A whole token as a finite decimal number in the C locale.
bool readNumber(const QByteArray& token, double& value);

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
