#pragma once
// The decoding frame that LoadPlane and LoadThumbnail of the single-image readers share.
//
// DecodeWithPreview: with a preview image asked for, `both` decodes the plane and a reduced
// preview in one pass; the preview takes the profile and is drawn at 256 pixels. Without one,
// `alone` decodes the plane. Either way the plane's uniform tiles are marked at the end.
// DrawThumbnail: the decoded plane takes the profile (the default of its colour model when the
// profile is missing or of another model) and is drawn to fit maxSide; false without an image.
// Exceptions of the decoders pass through to the caller's catch region.

#include "formats/framework/FileFormatBase.h"

#include <functional>

namespace Orvex {
namespace Document {
namespace FileFormat {

void DecodeWithPreview(PixelPlane& plane, const ProfilePtr& profile, QImage* preview,
                       const std::function<void(PixelPlane& plane, PixelPlane& preview)>& both,
                       const std::function<void(PixelPlane& plane)>& alone);
bool DrawThumbnail(QImage* image, PixelPlane& plane, ProfilePtr profile, int maxSide);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
