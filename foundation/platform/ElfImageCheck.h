#pragma once

#include <string>

// Whether an ELF file holds every byte its loadable segments map. The loader maps segments past
// the end of a truncated file (an interrupted copy or install) and the process then dies of
// SIGBUS while relocating, so such a file must be refused before dlopen sees it.

namespace Orvex {
namespace Platform {

// False only for a readable ELF file whose program headers or PT_LOAD segments reach beyond its
// end; files that cannot be read or are no ELF at all are left to the loader's own checks.
bool elfSegmentsInsideFile(const std::string& path);

} // namespace Platform
} // namespace Orvex
