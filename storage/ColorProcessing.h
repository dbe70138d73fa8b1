#pragma once
// The colour conversion that plane copies, buffer transfers and Qt images run pixels through:
// an object converting runs of interleaved pixels from its input PixelFormat to its output
// PixelFormat. The colour-transform manager provides the objects through a factory installed at
// start-up; storage itself knows no colour science, so without a factory every lookup gives null
// and copies take the plain path.
//
// Objects are immutable after construction: any number of threads may call process() at once.

#include "cmm/engine/ProfileFwd.h"
#include "foundation/RefCounted.h"
#include "storage/PixelFormat.h"

namespace Orvex {
namespace DataStorage {

using ProfilePtr = RefPtr<Orvex::CMM::cProfile>;  // cProfile::ptr_t; storage only holds profiles

class ColorProcessing : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<ColorProcessing>;

    // The layouts of the two sides (what the transform's pixel-format codes describe).
    virtual PixelFormat inputFormat() const = 0;
    virtual PixelFormat outputFormat() const = 0;
    // Converts count pixels; input and output do not overlap.
    virtual void process(const void* input, void* output, int count) const = 0;
};

// What a caller asks of the transform behind a conversion; -1 and a null proofing profile leave the
// choice to the colour manager's settings.
struct ColorProcessingOptions
{
    int intent = -1;
    int flags = -1;
    ProfilePtr proofProfile;
    int proofIntent = -1;
};

// Builds the conversion between two formats and profiles, or null (no conversion possible). A
// null profile stands for the working profile of the format's colour model.
using ColorProcessingFactory = ColorProcessing::ptr_t (*)(const PixelFormat& srcFormat, const ProfilePtr& srcProfile,
                                                          const PixelFormat& dstFormat, const ProfilePtr& dstProfile);
// The same with the caller's transform options (the colour manager's factory).
using ColorProcessingOptionsFactory = ColorProcessing::ptr_t (*)(const PixelFormat& srcFormat,
                                                                 const ProfilePtr& srcProfile,
                                                                 const PixelFormat& dstFormat,
                                                                 const ProfilePtr& dstProfile,
                                                                 const ColorProcessingOptions& options);

// Installs (or, with null, removes) the process-wide factory; installing either kind replaces the
// other. Set it before pixels move.
void setColorProcessingFactory(ColorProcessingFactory factory);
void setColorProcessingOptionsFactory(ColorProcessingOptionsFactory factory);

// Null when the two profile objects are the same and the formats have the same colour model, or
// when no factory is installed; otherwise what the factory builds.
ColorProcessing::ptr_t makeColorProcessing(const PixelFormat& srcFormat, ProfilePtr srcProfile,
                                           const PixelFormat& dstFormat, ProfilePtr dstProfile,
                                           const ColorProcessingOptions& options = ColorProcessingOptions());

}  // namespace DataStorage
}  // namespace Orvex
