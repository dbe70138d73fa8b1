/*
 * Opens a shared library by wide name and closes it again with its owner. load() does the opening
 * and reports failure, the constructor only stores its result, and moves and swap() pass the
 * handle and keep_loaded on together, so one handle has one owner.
 */
#include "foundation/SharedLib.h"

#include "foundation/Utf.h"
#include "foundation/platform/DynamicLibrary.h"

#include <QString>

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

namespace Orvex {

namespace {

// Writes each NUL as the two characters \0, so the name stays whole in a message that is read as a
// C string.
std::string shownName(const std::string& fileName)
{
    std::string shown;
    for (char c : fileName)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

} // namespace

// If load() throws, no object exists and its destructor does not run, so there is nothing to
// release.
SharedLib::SharedLib(const std::wstring& name, int flags) : handle_(load(name, flags)) {}

// The source ends with a null handle and keep_loaded false, so its destructor closes nothing.
SharedLib::SharedLib(SharedLib&& other) noexcept
    : keep_loaded(std::exchange(other.keep_loaded, false)), handle_(std::exchange(other.handle_, nullptr))
{
}

SharedLib& SharedLib::operator=(SharedLib&& other) noexcept
{
    // Without this test a self-move would close the very handle it goes on to keep.
    if (this != &other) {
        Platform::closeLibrary(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        keep_loaded = std::exchange(other.keep_loaded, false);
    }
    return *this;
}

SharedLib::~SharedLib()
{
    if (handle_ && !keep_loaded)
        Platform::closeLibrary(handle_);
}

void* SharedLib::load(const std::wstring& name, int flags)
{
    const QString wide = QString::fromStdWString(name);
    const std::string fileName = Platform::nativeLibraryName(Utf16ToUtf8(wide));
    Platform::LibraryError error;
    void* handle = Platform::openLibrary(fileName, (flags & SearchSystem32) != 0, error);
    if (handle || error.code == 0)
        return handle;
    // the loader's text is already UTF-8; a NUL in the name would end the message early
    throw std::runtime_error(fmt::format("SharedLib::load(\"{:s}\") failed, error code {:d}: {:s}",
                                         shownName(fileName), error.code, error.text));
}

void* SharedLib::symbol(const char* name) const
{
    return Platform::librarySymbol(handle_, name);
}

void SharedLib::swap(SharedLib& other) noexcept
{
    // Nothing is opened or closed here; each flag travels with the handle it was set for.
    std::swap(handle_, other.handle_);
    std::swap(keep_loaded, other.keep_loaded);
}

} // namespace Orvex
