#pragma once

#include <cstddef>
#include <cstdint>

#include <signal.h>
#include <ucontext.h>

// The crash dump of a Linux process: what a fatal signal leaves for the developer.
//
// File layout (native byte order): the magic "ORVXDUMP", a 32-bit format version (1) and the
// 32-bit dump type, then tagged sections, each a 32-bit tag, a 32-bit payload length and the
// payload, closed by a section of tag End and length 0. Always present: Comment (the program's
// description), Signal (int32 number, int32 code, uint64 fault address, int64 pid, int64 tid),
// Registers (uint32 count, then that many uint64 general registers of the signal context, in the
// kernel's order) and Backtrace (uint32 count, then the uint64 return addresses found by walking
// the frame pointers, the faulting address first). The dump type's bits add text sections:
// 0x4 FdLinks ("<fd> -> <target>" lines), 0x100 ProcessStatus (/proc/self/status),
// 0x1000 ThreadNames ("<tid> <name>" lines), 0x80000 MemoryMaps (/proc/self/maps).
//
// Everything here is async-signal-safe: only open, read, write, lseek, readlink, close and
// getdents64, buffers on the stack, memory probed through process_vm_readv, no allocation. A
// failed write returns false with errno set; what was written stays in the file.

namespace Orvex {
namespace Platform {

enum eDumpTypeBits : std::uint32_t
{
    DumpFdLinks = 0x4,
    DumpProcessStatus = 0x100,
    DumpThreadNames = 0x1000,
    DumpMemoryMaps = 0x80000,
};
constexpr std::uint32_t kDefaultDumpType = 0x81104;

enum eDumpSection : std::uint32_t
{
    DumpSectionEnd = 0,
    DumpSectionComment = 1,
    DumpSectionSignal = 2,
    DumpSectionRegisters = 3,
    DumpSectionBacktrace = 4,
    DumpSectionFdLinks = 5,
    DumpSectionProcessStatus = 6,
    DumpSectionThreadNames = 7,
    DumpSectionMemoryMaps = 8,
};

constexpr char kDumpMagic[8] = {'O', 'R', 'V', 'X', 'D', 'U', 'M', 'P'};
constexpr std::uint32_t kDumpFormatVersion = 1;
constexpr int kMaxBacktraceFrames = 64;

struct sCrashInfo
{
    int signal = 0;
    int code = 0;
    const void* address = nullptr;
    const ucontext_t* context = nullptr; // may be null: no registers, no backtrace
};

class cMiniDumpWriter
{
public:
    // Writes the whole dump to an open, seekable file descriptor.
    static bool write(int fd, const sCrashInfo& info, std::uint32_t dumpType, const char* comment,
                      std::size_t commentSize);
    // Creates (or empties) the dump file for writing, never waiting (async-signal-safe); -1 with
    // errno on failure.
    static int openDumpFile(const char* path);
    // Creates (or replaces) the file and writes the dump; false when it cannot be created or written.
    static bool writeFile(const char* path, const sCrashInfo& info, std::uint32_t dumpType, const char* comment,
                          std::size_t commentSize);

    // "<folder>/crash.dmp" for crash 0, "<folder>/crash<n>.dmp" for crash n > 0 (no "/" added after
    // a trailing one). False for an empty folder or when it does not fit into `size` bytes with its terminating zero.
    static bool crashDumpPath(char* out, std::size_t size, const char* folder, int crashCount);
};

} // namespace Platform
} // namespace Orvex
