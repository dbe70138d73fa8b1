#include "foundation/platform/DynamicLibrary.h"

#include "foundation/platform/ElfImageCheck.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace Orvex {
namespace Platform {

namespace {

bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    return strncasecmp(text.c_str() + text.size() - n, suffix, n) == 0;
}

int errnoFromLoaderText(const std::string& text, int savedErrno)
{
    // dlerror ends with ": " and strerror(errno) when a system call failed
    for (int code = 1; code < 134; ++code) {
        const std::string suffix = std::string(": ") + std::strerror(code);
        if (text.size() >= suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            return code;
    }
    return savedErrno;
}

} // namespace

void* openLibrary(const std::string& fileName, bool systemOnly, LibraryError& error)
{
    error = LibraryError();
    // dlopen would load the name cut at the NUL: another library than the one asked for
    if (fileName.find('\0') != std::string::npos) {
        error.code = EINVAL;
        error.text = std::strerror(EINVAL);
        return nullptr;
    }
    if (systemOnly && fileName.find('/') != std::string::npos) {
        error.code = EINVAL;
        error.text = std::strerror(EINVAL);
        return nullptr;
    }
    // the loader's open of a FIFO would wait for a writer, and a device is no library
    struct stat info;
    if (fileName.find('/') != std::string::npos && ::stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode)) {
        error.code = ENOEXEC;
        error.text = fileName + ": not a regular file";
        return nullptr;
    }
    // a truncated file would be mapped past its end and crash the process while loading
    if (fileName.find('/') != std::string::npos && !elfSegmentsInsideFile(fileName)) {
        error.code = ENOEXEC;
        error.text = fileName + ": file too short";
        return nullptr;
    }
    errno = 0;
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        return handle;
    const int saved = errno;
    const char* text = ::dlerror();
    if (!text) {
        error.code = saved; // 0: the loader gave no reason
        error.text = saved ? std::strerror(saved) : "";
        return nullptr;
    }
    error.text = text;
    // a refusal the loader names without errno (bad format, missing symbol) is still a failure
    error.code = errnoFromLoaderText(error.text, saved ? saved : ENOEXEC);
    return nullptr;
}

void closeLibrary(void* handle)
{
    if (handle)
        ::dlclose(handle);
}

void* librarySymbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return ::dlsym(handle, name);
}

bool isLibraryLoaded(const std::string& fileName)
{
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle); // drop the reference RTLD_NOLOAD added
    return true;
}

std::string nativeLibraryName(const std::string& name)
{
    if (endsWithNoCase(name, ".dll"))
        return name.substr(0, name.size() - 4) + ".so";
    if (endsWithNoCase(name, ".exe"))
        return name.substr(0, name.size() - 4);
    return name;
}

} // namespace Platform
} // namespace Orvex
