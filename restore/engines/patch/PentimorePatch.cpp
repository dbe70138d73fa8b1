#include "restore/engines/patch/PentimorePatch.h"

#include "restore/shared/GridGraphCut.h"
#include "restore/shared/NoMemoryRollback.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RetouchToolOptions.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "restore/shared/WorkPlaneTransfer.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

namespace {

std::uint8_t strokeValueAt(const DataChannel& strokes, const IPoint& p)
{
    std::uint8_t v = 0;
    getData(strokes, IRect(p.x, p.y, p.x + 1, p.y + 1), &v, 1);
    return v;
}

// Reads source (which may reach past the plane) into buffer (W x H RGB): the part inside the
// plane as it is, every pixel outside it copied from the nearest pixel inside.
void readSourceSquare(const WorkPlaneTransfer& transfer, const PixelPlane& plane, const IRect& source,
                      std::uint8_t* buffer)
{
    const int W = source.width(), H = source.height();
    const IRect in = source.intersected(plane.rect());
    if (in.isEmpty())
        return;
    const int iw = in.width(), ih = in.height();
    std::vector<std::uint8_t> inner(std::size_t(iw) * ih * 3);
    transfer.read(plane, in, inner.data());
    for (int y = 0; y < H; ++y) {
        const int iy = clampTo(source.top + y, in.top, in.bottom - 1) - in.top;
        for (int x = 0; x < W; ++x) {
            const int ix = clampTo(source.left + x, in.left, in.right - 1) - in.left;
            std::memcpy(buffer + (std::size_t(y) * W + x) * 3, &inner[(std::size_t(iy) * iw + ix) * 3], 3);
        }
    }
}

void mirrorSquare(std::uint8_t* image, int W, int H, bool horizontal, bool vertical)
{
    const std::size_t row = std::size_t(W) * 3;
    if (vertical && H / 2 > 0)
        for (int k = 0; k < H / 2; ++k)
            std::swap_ranges(image + k * row, image + (k + 1) * row, image + (H - 1 - k) * row);
    if (horizontal && H > 0)
        for (int y = 0; y < H; ++y) {
            std::uint8_t* r = image + y * row;
            for (int k = 0; k < W / 2; ++k)
                std::swap_ranges(r + k * 3, r + k * 3 + 3, r + (W - 1 - k) * 3);
        }
}

bool pastePatch(RestoreContext& filter, const IPoint& from, const IPoint& to, const RetouchToolOptions& rawOptions)
{
    qCWarning(lcRestore, "PentimorePatch(): from = (%d,%d), to = (%d,%d)\n", from.x, from.y, to.x, to.y);
    PixelPlane* plane = filter.snapshot;
    DataChannel* strokes = filter.strokeMap;
    if (!plane || !strokes || strokes->elementSize() != 1 || strokes->size() != plane->size())
        return false;
    const IRect planeRect = plane->rect();
    if (from == to || !planeRect.contains(from.x, from.y) || !planeRect.contains(to.x, to.y))
        return false;
    // Any mark at the source refuses; so does an excluded destination: a protected point is no
    // point of the patch, whichever end of the drag lies on it.
    if (strokeValueAt(*strokes, from) != kStrokeUnmarked || strokeValueAt(*strokes, to) == kStrokeExclusion)
        return false;

    const int g = rawOptions.sanitized().patchSize;
    const IRect D = IRect(to.x - g, to.y - g, to.x + g + 1, to.y + g + 1).intersected(planeRect);
    const int W = D.width(), H = D.height();
    const IRect S = D.translated(from.x - to.x, from.y - to.y);
    const std::size_t count = std::size_t(W) * H;

    WorkPlaneTransfer transfer;
    try {
        std::vector<std::uint8_t> strokeValues(count);
        getData(*strokes, D, strokeValues.data(), unsigned(W));
        std::vector<std::uint8_t> known(count);
        bool anyMarked = false;
        for (std::size_t i = 0; i < count; ++i) {
            known[i] = strokeValues[i] == kStrokeSelection ? 0 : 1;
            anyMarked = anyMarked || strokeValues[i] == kStrokeSelection;
        }
        if (!anyMarked)
            return false;
        if (!transfer.open(*plane)) {
            qCWarning(lcRestore, "PentimorePatch(): unsupported channel set\n");
            return false;
        }

        std::vector<std::uint8_t> destination(count * 3, 0), source(count * 3, 0);
        transfer.read(*plane, D, destination.data());
        readSourceSquare(transfer, *plane, S, source.data());
        const std::vector<std::uint8_t> original = destination;
        mirrorSquare(source.data(), W, H, rawOptions.flipHorizontal, rawOptions.flipVertical);
        // Marked pixels take the source whatever the seam; given its colour now, what they held
        // (the defect) no longer weighs on where the seam runs.
        for (std::size_t i = 0; i < count; ++i)
            if (!known[i])
                std::memcpy(&destination[i * 3], &source[i * 3], 3);

        GridGraphCut cut;
        cut.setPatch(source.data(), W, H, 3, 3);
        cut.setImage(destination.data(), W, H, 3);
        cut.resetLabels();
        cut.setLabels(known.data());
        cut.cutAndPaste(0, 0, 0, 0, W, H);

        // The rebuilt pixels and those the seam replaced; the rest keeps its stored samples.
        std::vector<std::uint8_t> written(count);
        for (std::size_t i = 0; i < count; ++i) {
            const bool rebuilt = strokeValues[i] == kStrokeSelection;
            if (rebuilt)
                strokeValues[i] = kStrokeUnmarked;
            written[i] = (rebuilt || std::memcmp(&destination[i * 3], &original[i * 3], 3) != 0) ? 1 : 0;
        }
        transfer.writeMasked(*plane, D, destination.data(), written.data(), D);
        setData(*strokes, D, strokeValues.data(), unsigned(W));
    } catch (const std::bad_alloc&) {
        qCWarning(lcRestore, "PentimorePatch(): out of memory for (%d x %d)\n", W, H);
        throw; // the entry puts back what was written
    }
    filter.dirtyTiles.clear();
    filter.dirtyTiles.add(D);
    return true;
}

} // namespace

bool PentimorePatch(RestoreContext& filter, const IPoint& from, const IPoint& to, const RetouchToolOptions& options)
{
    // The tool says nothing of its own when it fails; the filter explains.
    return failCleanlyWithoutMemory(filter, [&] { return pastePatch(filter, from, to, options); }, false);
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
