#pragma once
// The stored layouts of the post-correction adjustments in the native format (brightness and
// contrast, hue and saturation, black and white), registered once per process from any thread
// before the first native save or load that meets them. The vignette has no stored code: a
// native save reports it lost.

namespace Orvex::Document {

void RegisterPostCorrectionPayloads();

} // namespace Orvex::Document
