#pragma once
// The adjustments as the native format meets them: RegisterAdjustmentPayloads gives the format
// the stored layout of every adjustment listed in AdjustmentRegistry.cpp (which also says how a new
// adjustment is added). Once per process, from any thread, before the first native save or load
// that meets them; later calls do nothing. The vignette has no stored code: a native save reports
// it lost.

namespace Orvex::Document {

void RegisterAdjustmentPayloads();

} // namespace Orvex::Document
