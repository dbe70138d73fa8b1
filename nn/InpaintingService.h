#pragma once

#include <QString>

// The inpainting service of the neural-network engine: rebuilds the pixels of a plane under a
// mask with the inpainting model and blends the result in through the mask.
//
// Until an inference framework is installed the model run always fails with the disabled
// framework's answer, so every call that has something to rebuild returns false with
// "NN_RemoveSubject: AI module disabled" and leaves the plane unchanged.
//
// Threads: the calling worker thread; the plane and the mask must not change meanwhile.

namespace Orvex {
namespace DataStorage {
class DataChannel;
class PixelPlane;
class ProgressData;
} // namespace DataStorage

namespace NN {

// Whether the inpainting model can run here; false while no inference framework is built in, so
// that the editor can say so before a run. Any thread.
bool inpaintingAvailable();

// The text of every model run of the disabled framework.
constexpr const char* kNoFrameworkError = "AI module disabled";

// mask: 8-bit, the plane's size; 255 rebuilds a pixel fully, smaller values partly, 0 not at all.
// True at once (plane untouched) when the mask holds no non-zero element. False with
// "Invalid input data" for an empty plane or a mask of another size or type; false with
// "NN_RemoveSubject: " + the run's text when the model cannot run.
bool NN_RemoveSubject(DataStorage::PixelPlane& plane, const DataStorage::DataChannel& mask, int boundExpand,
                      int typeScale, QString& error, DataStorage::ProgressData* progress);

} // namespace NN
} // namespace Orvex
