#pragma once

#include <string>

// Owner of a run-time loaded shared library; frees it when it goes out of scope unless
// keep_loaded is set.
//
// Loading failures throw std::runtime_error with the text
// SharedLib::load("<name>") failed, error code <errno>: <loader text>
// Windows library names (".dll") are mapped to Linux ones (".so") before loading. Movable,
// not copyable; one object is used by one thread at a time.

namespace Orvex {

class SharedLib
{
public:
    // Search only the system's library path; a name with a folder is refused.
    static constexpr int SearchSystem32 = 1;

    SharedLib() noexcept = default;
    SharedLib(const std::wstring& name, int flags);
    SharedLib(SharedLib&& other) noexcept;
    // Frees the library held (whatever keep_loaded says), then takes over the other's.
    SharedLib& operator=(SharedLib&& other) noexcept;
    SharedLib(const SharedLib&) = delete;
    SharedLib& operator=(const SharedLib&) = delete;
    ~SharedLib();

    // The loaded library's handle; throws as described above, except when the loader gives no
    // reason at all (error code 0): then null.
    static void* load(const std::wstring& name, int flags);

    // The exported address, or null when the library (or this object) has no such name.
    void* symbol(const char* name) const;
    void swap(SharedLib& other) noexcept;

    void* handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // When true the destructor leaves the library loaded; the owner sets it directly.
    bool keep_loaded = false;

private:
    void* handle_ = nullptr;
};

} // namespace Orvex
