#pragma once

#include <QString>

#include <string>

// The inpainting service of the neural-network engine: rebuilds the pixels of a plane under a
// mask with the inpainting model ("Inpaint", type 26) and blends the result in through the mask.
//
// The work rectangle around the mark is resized to the network's 512 x 512 square (stretched, not
// kept in proportion), the model paints the marked pixels, and its answer is brought back to the
// work size and blended in. Without ONNX Runtime every call that has something to rebuild returns
// false with "NN_RemoveSubject: AI module disabled" and leaves the plane unchanged.
//
// Threads: the calling worker thread; the plane and the mask must not change meanwhile.

namespace Orvex {
namespace DataStorage {
class DataChannel;
class PixelPlane;
class ProgressData;
} // namespace DataStorage

namespace NN {

// Whether the inpainting model can run here: ONNX Runtime is started and the model file is
// installed. The editor asks before a run. Any thread, once the framework is started.
bool inpaintingAvailable();

// What stands in the way of the inpainting model, for the user's message.
enum class InpaintingReadiness
{
    Ready,
    NoRuntime,  // ONNX Runtime is not started (not installed, or not loaded)
    NoModel,    // the runtime runs; the model file is missing (modelPath names where it belongs)
};
InpaintingReadiness inpaintingReadiness(std::string* modelPath = nullptr);

// mask: 8-bit, the plane's size; 255 rebuilds a pixel fully, smaller values partly, 0 not at all.
// True at once (plane untouched) when the mask holds no non-zero element. False with
// "Invalid input data" for an empty plane or a mask of another size or type; false with
// "NN_RemoveSubject: " + the run's text when the model cannot run or answers badly; false
// without a text when cancelled. The plane is written only when everything succeeded.
bool NN_RemoveSubject(DataStorage::PixelPlane& plane, const DataStorage::DataChannel& mask, int boundExpand,
                      int typeScale, QString& error, DataStorage::ProgressData* progress);

} // namespace NN
} // namespace Orvex
