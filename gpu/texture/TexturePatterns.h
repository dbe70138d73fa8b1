#pragma once
// The pattern textures of the fast viewport: a checkerboard behind transparent images and masks,
// and diagonal stripes for selection outlines. Both are 256 x 256 A8R8G8B8 textures with wrap
// addressing and point sampling, filled through a whole-texture lock (a current device context is
// needed). Colours are taken as 32-bit ARGB.

#include <QColor>

namespace Orvex::GPU {

class Texture;

// Cells of 2^floor(log2(size)) pixels (1 below 2, at most 128); the top-left cell has the second
// colour.
void makeChecker(Texture& texture, int size, const QColor& first, const QColor& second);
// Stripes rising to the right, 2^floor(log2(size)) pixels wide (1 below 2, at most 64).
void makeStripes(Texture& texture, int size, const QColor& first, const QColor& second);

}  // namespace Orvex::GPU
