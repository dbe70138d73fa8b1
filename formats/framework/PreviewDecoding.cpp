/*
 * Holds the steps that single-image readers need around their own decoders, which come in as
 * callbacks: the profile is put on a plane before it is drawn.
 */
#include "formats/framework/PreviewDecoding.h"

#include "algorithms/resampling/QtImageFit.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

void DecodeWithPreview(PixelPlane& plane, const ProfilePtr& profile, QImage* preview,
                       const std::function<void(PixelPlane&, PixelPlane&)>& both,
                       const std::function<void(PixelPlane&)>& alone)
{
    if (preview) {
        PixelPlane small;
        both(plane, small);
        small.setProfile(profile);
        DataStorage::toQImage(*preview, small, 256);
    } else {
        alone(plane);
    }
    // Runs last because the tiles have their final pixels only after decoding.
    MarkUniformTiles(plane);
}

bool DrawThumbnail(QImage* image, PixelPlane& plane, ProfilePtr profile, int maxSide)
{
    // The profile was passed by value, so fitting it to the plane's colour model does not replace
    // the caller's pointer.
    MatchBuiltinProfile(profile, ColorModelOfChannels(plane.channelMask(0x1FFEu)));
    plane.setProfile(profile);
    return image && DataStorage::toQImage(*image, plane, maxSide);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
