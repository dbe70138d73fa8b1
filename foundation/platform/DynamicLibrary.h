#pragma once

#include <string>

// dlopen/dlsym behind the Windows library loader.
//
// Libraries open with RTLD_NOW | RTLD_LOCAL (imports resolved at load, as LoadLibrary does).
// A failure fills LibraryError with an errno value and the loader's text (dlerror, or strerror
// for refusals). glibc does not keep errno after a failed dlopen, so the code is recovered from
// the strerror text that dlerror ends with; ENOEXEC when the text names no errno (e.g. a missing
// symbol), 0 only when the loader gives no reason at all. A name holding a NUL is refused with
// EINVAL. A path to an ELF file shorter than its loadable segments is refused with ENOEXEC
// before dlopen, which would map it past its end and die of SIGBUS. All functions are
// thread-safe (dlerror is per thread).

namespace Orvex {
namespace Platform {

struct LibraryError
{
    int code = 0;
    std::string text;
};

// systemOnly: the name must be a bare file name found on the system's library path; a name
// holding "/" is refused with EINVAL, the way a system-folder-only search refuses a path.
void* openLibrary(const std::string& fileName, bool systemOnly, LibraryError& error);
void closeLibrary(void* handle);
void* librarySymbol(void* handle, const char* name);
// Whether the library is loaded into the process now (RTLD_NOLOAD); loads nothing.
bool isLibraryLoaded(const std::string& fileName);
// Windows names to Linux ones: ".dll" becomes ".so", ".exe" is dropped; others unchanged.
std::string nativeLibraryName(const std::string& name);

} // namespace Platform
} // namespace Orvex
