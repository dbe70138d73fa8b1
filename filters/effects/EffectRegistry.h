#pragma once
// The layer effects as the native format meets them: RegisterEffectPayloads gives the format
// each effect class's stored layout (once per process; later calls do nothing).

namespace Orvex::Document {

void RegisterEffectPayloads();

} // namespace Orvex::Document
