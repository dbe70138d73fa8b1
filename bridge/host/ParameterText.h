#pragma once
// The host's scripting parameters (the filter record's descriptor) as INFO text of a property
// tree, for the plug-in process, which cannot reach the host's descriptor procs.

#include <string>

namespace Orvex {
namespace Thunk {

// More keys than any filter's parameters: a descriptor whose key reader answers more has no end,
// and is not read.
constexpr int kMaxDescriptorKeys = 1 << 16;

// The empty text when there is nothing to read, or a descriptor of more than kMaxDescriptorKeys.
std::string read_params_as_string();
// True when the text was written as the host's new descriptor.
bool write_params_from_string(const std::string& text);

// S2M_ReadParameters and S2M_WriteParameters.
void serveReadParameters();
void serveWriteParameters();

}  // namespace Thunk
}  // namespace Orvex
