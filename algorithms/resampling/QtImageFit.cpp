/*
 * Builds a Qt image whose longer side fits a limit. Both overloads follow the same path: return
 * the full-size image if it fits, otherwise reduce a large input to twice the target with
 * resampleRect, convert it, and let scaleImageToSide do the last step. A plane with a single
 * channel is handed to the channel overload.
 */
#include "algorithms/resampling/QtImageFit.h"

#include "storage/PixelPlane.h"
#include "storage/QtImage.h"
#include "algorithms/resampling/Resample.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

// The target size of a reduced image whose longer side is maxSide; sides round halves away
// from zero.
ISize fitSize(int w, int h, int maxSide)
{
    auto nearest = [](double v) { return int(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); };
    // 4000 x 3000 at side 100 gives 100 x 75. For 1000 x 2 the short side would round from 0.2 to
    // 0, so it is raised to 1.
    const double r = double(w) / double(h);
    if (r >= 1)
        return ISize(maxSide, std::max(1, nearest(maxSide / r)));
    return ISize(std::max(1, nearest(maxSide * r)), maxSide);
}

}  // namespace

bool toQImage(QImage& out, const PixelPlane& plane, int maxSide)
{
    const unsigned mask = plane.channelMask(ChannelMasks::AllIds);
    // Clearing the lowest set bit leaves zero just when a single channel is present.
    if (mask && (mask & (mask - 1)) == 0)
        return toQImage(out, *plane.channel(ChannelIdIterator(mask).id()), Qt::white, maxSide);
    const int w = plane.width(), h = plane.height(), L = std::max(w, h);
    if (maxSide >= L)
        return PixelPlane::makeQImage(out, ProfilePtr(), plane, true);
    if (maxSide < 1) {
        out = QImage();  // no side to fit into
        return true;
    }
    const ISize fit = fitSize(w, h, maxSide);
    QImage image;
    bool done;
    // 4000 x 3000 at side 100 is converted at 200 x 150 instead of full size. At side 2000 the
    // test fails, and the plane is converted whole.
    if (2 * maxSide < L) {
        // The mixed-type plane fails here with the channel error: its common-type field is 0.
        PixelPlane reduced(mask, plane.channelType(0), ISize(2 * fit.width, 2 * fit.height), plane.profile());
        int n = 0;
        for (ChannelIdIterator it(mask); !it.atEnd() && n < PixelFormat::MaxEntries; ++it, ++n)
            resampleRect(*reduced.channelRW(*it), *plane.channel(*it), reduced.rect(), plane.rect(), nullptr);
        done = PixelPlane::makeQImage(image, ProfilePtr(), reduced, true);
    } else {
        done = PixelPlane::makeQImage(image, ProfilePtr(), plane, true);
    }
    // The image was built in a local, so out keeps its old content on failure.
    if (!done)
        return false;
    out = scaleImageToSide(image, maxSide);
    return true;
}

bool toQImage(QImage& out, const DataChannel& channel, const QColor& colour, int maxSide)
{
    const int w = channel.width(), h = channel.height(), L = std::max(w, h);
    if (maxSide >= L) {
        channelRampImage(out, channel, Qt::black, colour, true);
        return true;
    }
    if (maxSide < 1) {
        out = QImage();
        return true;
    }
    const ISize fit = fitSize(w, h, maxSide);
    if (2 * maxSide < L) {
        // The reduced channel takes the source's type because resampleRect refuses a mismatch.
        DataChannel reduced(ISize(2 * fit.width, 2 * fit.height), channel.type());
        resampleRect(reduced, channel, reduced.rect(), channel.rect(), nullptr);
        channelRampImage(out, reduced, Qt::black, colour, true);
    } else {
        channelRampImage(out, channel, Qt::black, colour, true);
    }
    out = scaleImageToSide(out, maxSide);
    return true;
}

}  // namespace DataStorage
}  // namespace Orvex
