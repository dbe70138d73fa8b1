#pragma once
// The worker of batch retouching: for every image the generic batch thread loads, the strokes
// file's mask (stretched to the image) is rebuilt by a retouching filter of its own, then the
// present post-corrections are applied in the order black-and-white, brightness/contrast,
// hue/saturation, vignette. A failed restoration ends the run with the filter's message.
//
// Threads: built and filled on the GUI thread before start(); processImage runs on the worker and
// reads only the worker's own copies.

#include "document/layers/Adjustment.h"
#include "filters/retouch/Pentimore.h"
#include "formats/batch/BatchThread.h"
#include "storage/DataChannel.h"

namespace Orvex {

class BatchRetouchThread : public BatchThread
{
public:
    BatchRetouchThread();
    ~BatchRetouchThread() override;

    Document::Filters::Pentimore::ptr_t filter;
    DataStorage::DataChannel mask;
    Document::Adjustment::ptr_t vignette;
    Document::Adjustment::ptr_t brightnessContrast;
    Document::Adjustment::ptr_t hueSaturation;
    Document::Adjustment::ptr_t blackAndWhite;
    Document::PrecalcHolder adjustmentCache;

    // One correction over the whole plane, in the adjustment's working format when it asks for
    // another one (converted there and back). The work is done on a copy that replaces the plane
    // only when complete: false, with the plane as it was, when progress was cancelled.
    static bool applyCorrection(const Document::Adjustment& adjustment, DataStorage::PixelPlane& plane,
                                Document::PrecalcHolder& cache, DataStorage::ProgressData* progress = nullptr);

protected:
    bool processImage(DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress, QString* error) override;
};

} // namespace Orvex
