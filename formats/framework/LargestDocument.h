#pragma once
// The largest image the system opens: every reader checks a declared size against it before it
// allocates, so that a small file cannot demand more memory than a real photograph would.

#include <QString>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct LargestDocument
{
    // The largest side any format stores (the large-document Photoshop format's).
    static constexpr long long Side = 300000;
    // Pixels as the tiled storage holds them: each side rounded up to the 64-pixel tile, so a
    // very thin or wide image is counted by the memory it takes.
    static constexpr long long TiledPixels = 1LL << 30;

    static bool Admits(long long width, long long height);
    // "The image is W × H pixels: ..." for a size that is refused: no pixels, or too many.
    static QString Refusal(long long width, long long height);
    // Throws the format error with Refusal() when the size is not admitted.
    static void Check(long long width, long long height);
    // Whether a vector layer's rendered box (document pixels) is worth a plane in a document of
    // docWidth x docHeight: finite, and not far beyond what the document's own size could hold.
    // A damaged placement must not ask for a giant plane; such a layer keeps its data unrendered.
    static bool AdmitsVectorBox(double left, double top, double width, double height, long long docWidth,
                                long long docHeight);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
