/*
 * Writes a dump as a 16-byte head followed by sections, each a 32-bit tag, a 32-bit length and the
 * data. It works with system calls and stack buffers, since it runs inside signal handlers.
 * Comment, signal, registers and backtrace come first, then the sections chosen by the bits of
 * dumpType, and last an empty end section. Data of known size goes through writeFixed; the rest
 * goes through SectionWriter, which seeks back to fill in the length and so needs a seekable file.
 * A failed write stops the dump there, leaving it without its end section.
 */
#include "foundation/platform/MiniDumpWriter.h"

#include "foundation/platform/detail/SignalSafeText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Orvex {
namespace Platform {

namespace {

using Detail::SignalSafeText;
using Detail::writeAll;

// One section whose length is known only at its end: the header is written first and its length
// patched when the section closes.
class SectionWriter
{
public:
    SectionWriter(int fd, std::uint32_t tag) : fd_(fd)
    {
        // Remembered for patching the length later. On a pipe the seek fails, and the section then
        // refuses all further work.
        start_ = ::lseek(fd_, 0, SEEK_CUR);
        const std::uint32_t header[2] = {tag, 0};
        ok_ = start_ >= 0 && writeAll(fd_, header, sizeof header);
    }

    // Does nothing after a failure, so the fill functions need no checks of their own; the error
    // comes out of close.
    void append(const void* data, std::size_t size)
    {
        if (!ok_ || size == 0)
            return;
        ok_ = writeAll(fd_, data, size);
        length_ += std::uint32_t(size);
    }
    void append(const SignalSafeText& text) { append(text.text(), text.size()); }

    bool close()
    {
        if (!ok_)
            return false;
        // The length sits 4 bytes after the tag: for a section starting at 16 it is written at 20.
        // The second seek returns to the end, where the next section begins.
        if (::lseek(fd_, start_ + off_t(sizeof(std::uint32_t)), SEEK_SET) < 0 ||
            !writeAll(fd_, &length_, sizeof length_) || ::lseek(fd_, 0, SEEK_END) < 0)
            ok_ = false;
        return ok_;
    }

private:
    int fd_;
    off_t start_ = -1;
    std::uint32_t length_ = 0;
    bool ok_ = false;
};

// Reads until end of file instead of asking for the size, because files under /proc report a size
// of 0.
void copyFile(SectionWriter& section, const char* path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return; // a missing source leaves the section empty
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        section.append(buffer, std::size_t(n));
    }
    ::close(in);
}

// Mirrors the record the kernel returns from getdents64. The name runs on past its declared single
// char up to a NUL, within reclen bytes.
struct sDirent64
{
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Calls fn(name) for every entry of the folder but "." and "..".
template <class Fn> void forEachEntry(const char* folder, Fn fn)
{
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    // Aligned for the 64-bit fields, since records are read in place. One call can return several
    // records of different lengths.
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const sDirent64*>(buffer + pos);
            // Advanced before the name test, so that skipping "." or ".." still moves to the next
            // record.
            pos += entry->reclen;
            const char* name = entry->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            fn(name);
        }
    }
    ::close(dir);
}

// The list also shows the dump file itself and the descriptor opened to read the folder, as both
// are open at that moment.
void writeFdLinks(SectionWriter& section)
{
    forEachEntry("/proc/self/fd", [&](const char* name) {
        char path[64];
        SignalSafeText p(path, sizeof path);
        p.add("/proc/self/fd/").add(name);
        char target[1024];
        // readlink adds no terminator, so the target is used with its length n; a longer target is
        // cut to 1024 bytes.
        const ssize_t n = ::readlink(path, target, sizeof target);
        char line[1200];
        SignalSafeText l(line, sizeof line);
        l.add(name).add(" -> ");
        if (n > 0)
            l.add(target, std::size_t(n));
        l.add("\n");
        section.append(l);
    });
}

void writeThreadNames(SectionWriter& section)
{
    forEachEntry("/proc/self/task", [&](const char* tid) {
        char path[80];
        SignalSafeText p(path, sizeof path);
        p.add("/proc/self/task/").add(tid).add("/comm");
        char name[64];
        // Stays -1 when the thread has ended since the listing; its line then holds the id alone.
        ssize_t n = -1;
        const int in = ::open(path, O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            n = ::read(in, name, sizeof name);
            ::close(in);
        }
        char line[128];
        SignalSafeText l(line, sizeof line);
        l.add(tid).add(" ");
        // The kernel ends the name with a newline, which is dropped because the line adds its own.
        if (n > 0)
            l.add(name, std::size_t(name[n - 1] == '\n' ? n - 1 : n));
        l.add("\n");
        section.append(l);
    });
}

// Reads memory of this process without faulting on a bad address.
bool readMemory(std::uintptr_t address, void* out, std::size_t size)
{
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    // The kernel does the copying, so an unmapped address comes back as an error or a short count
    // instead of a second fault. Anything but the full size counts as failure.
    return ::syscall(SYS_process_vm_readv, ::getpid(), &local, 1, &remote, 1, 0) == long(size);
}

// A count of 0 means no context was given or the processor is not one handled below; pc and fp are
// then 0 too, and the backtrace stays empty.
struct sMachineState
{
    std::uint32_t count = 0;
    std::uint64_t registers[40] = {};
    std::uint64_t pc = 0;
    std::uint64_t fp = 0;
};

sMachineState machineState(const ucontext_t* context)
{
    sMachineState state;
    if (!context)
        return state;
#if defined(__x86_64__)
    state.count = NGREG;
    for (int i = 0; i < NGREG; ++i)
        state.registers[i] = std::uint64_t(context->uc_mcontext.gregs[i]);
    state.pc = std::uint64_t(context->uc_mcontext.gregs[REG_RIP]);
    state.fp = std::uint64_t(context->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    state.count = 34;
    // The order in the dump is the 31 general registers, then sp, pc and pstate, 34 values in all.
    for (int i = 0; i < 31; ++i)
        state.registers[i] = context->uc_mcontext.regs[i];
    state.registers[31] = context->uc_mcontext.sp;
    state.registers[32] = context->uc_mcontext.pc;
    state.registers[33] = context->uc_mcontext.pstate;
    state.pc = context->uc_mcontext.pc;
    state.fp = context->uc_mcontext.regs[29];
#endif
    return state;
}

// For data whose size is known beforehand: the header is final at once and no seek is needed.
bool writeFixed(int fd, std::uint32_t tag, const void* data, std::uint32_t size)
{
    const std::uint32_t header[2] = {tag, size};
    return writeAll(fd, header, sizeof header) && (size == 0 || writeAll(fd, data, size));
}

} // namespace

bool cMiniDumpWriter::write(int fd, const sCrashInfo& info, std::uint32_t dumpType, const char* comment,
                            std::size_t commentSize)
{
    // 8 bytes of magic, 4 of version and 4 of dump type, in the machine's own byte order.
    char head[16];
    std::memcpy(head, kDumpMagic, 8);
    std::memcpy(head + 8, &kDumpFormatVersion, 4);
    std::memcpy(head + 12, &dumpType, 4);
    if (!writeAll(fd, head, sizeof head))
        return false;
    // A null comment still produces its section, with length 0.
    if (!writeFixed(fd, DumpSectionComment, comment, comment ? std::uint32_t(commentSize) : 0))
        return false;

    // Packed by hand at offsets 0, 4, 8, 16 and 24, which gives 32 bytes without depending on
    // struct padding.
    char signal[32];
    const std::int32_t number = info.signal, code = info.code;
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(info.address);
    const std::int64_t pid = ::getpid(), tid = ::syscall(SYS_gettid);
    std::memcpy(signal, &number, 4);
    std::memcpy(signal + 4, &code, 4);
    std::memcpy(signal + 8, &address, 8);
    std::memcpy(signal + 16, &pid, 8);
    std::memcpy(signal + 24, &tid, 8);
    if (!writeFixed(fd, DumpSectionSignal, signal, sizeof signal))
        return false;

    const sMachineState state = machineState(info.context);
    {
        SectionWriter section(fd, DumpSectionRegisters);
        section.append(&state.count, sizeof state.count);
        section.append(state.registers, state.count * sizeof(std::uint64_t));
        if (!section.close())
            return false;
    }
    {
        std::uint64_t frames[kMaxBacktraceFrames];
        std::uint32_t count = 0;
        if (state.pc)
            frames[count++] = state.pc;
        std::uint64_t fp = state.fp;
        // Follows the chain of saved frame pointers. Code built without them may leave any value
        // in the register, so each one must be non-zero, aligned to 8 and readable before it is
        // used.
        while (count < kMaxBacktraceFrames && fp && (fp & 7) == 0) {
            std::uint64_t record[2]; // the caller's frame pointer, the return address
            if (!readMemory(std::uintptr_t(fp), record, sizeof record) || record[1] == 0)
                break;
            frames[count++] = record[1];
            // Pointers must rise, which also rules out a loop. From 0x1000, a record pointing to
            // 0x1040 continues there; one pointing to 0x0ff0 still yields its return address but
            // ends the walk.
            if (record[0] <= fp) // frames of callers lie above
                break;
            fp = record[0];
        }
        SectionWriter section(fd, DumpSectionBacktrace);
        section.append(&count, sizeof count);
        section.append(frames, count * sizeof(std::uint64_t));
        if (!section.close())
            return false;
    }

    // The order of the rows is the order of the sections in the file.
    static const struct
    {
        std::uint32_t bit;
        std::uint32_t tag;
        void (*fill)(SectionWriter&);
    } optional[] = {
        {DumpFdLinks, DumpSectionFdLinks, writeFdLinks},
        {DumpProcessStatus, DumpSectionProcessStatus, [](SectionWriter& s) { copyFile(s, "/proc/self/status"); }},
        {DumpThreadNames, DumpSectionThreadNames, writeThreadNames},
        {DumpMemoryMaps, DumpSectionMemoryMaps, [](SectionWriter& s) { copyFile(s, "/proc/self/maps"); }},
    };
    for (const auto& part : optional) {
        // A section not asked for is left out entirely, whereas one whose source cannot be opened
        // appears with length 0.
        if (!(dumpType & part.bit))
            continue;
        SectionWriter section(fd, part.tag);
        part.fill(section);
        if (!section.close())
            return false;
    }
    // Written last, so its presence shows that everything before it was written.
    return writeFixed(fd, DumpSectionEnd, nullptr, 0);
}

int cMiniDumpWriter::openDumpFile(const char* path)
{
    // Without waiting: a FIFO in the dump's place would hold the crashed process in open() for
    // good. One without a reader refuses (ENXIO); one with a reader fails at the first seek.
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
}

bool cMiniDumpWriter::writeFile(const char* path, const sCrashInfo& info, std::uint32_t dumpType,
                                const char* comment, std::size_t commentSize)
{
    const int fd = openDumpFile(path);
    if (fd < 0)
        return false;
    const bool ok = write(fd, info, dumpType, comment, commentSize);
    // Kept across close, so the caller sees why the write failed.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool cMiniDumpWriter::crashDumpPath(char* out, std::size_t size, const char* folder, int crashCount)
{
    SignalSafeText path(out, size);
    const std::size_t n = Detail::safeLength(folder);
    // Also keeps folder[n - 1] below within the string.
    if (n == 0)
        return false; // never a dump at the file-system root
    path.add(folder);
    if (folder[n - 1] != '/')
        path.add("/");
    path.add("crash");
    // Count 0 gives "crash.dmp" and count 3 gives "crash3.dmp"; the name does not check for an
    // existing file, and openDumpFile truncates one.
    if (crashCount > 0)
        path.addDecimal(crashCount);
    path.add(".dmp");
    return path.complete();
}

} // namespace Platform
} // namespace Orvex
