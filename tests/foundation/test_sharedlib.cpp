/*
 * Runs SharedLib and the Platform calls beneath it against the real dynamic loader. A failed load
 * shows up as a std::runtime_error from SharedLib, but as a null handle with a filled LibraryError
 * from Platform::openLibrary. The ownership and truncation tests first ask unloadedLibrary() for a
 * library the process does not hold, because only then does isLibraryLoaded() reveal who loads and
 * frees it; without one they skip. Loaded libraries are process-wide state, so what one test
 * leaves loaded is no candidate for the next.
 */
#include "foundation/SharedLib.h"
#include "foundation/platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>

using namespace Orvex;

namespace {

// A system library this test binary does not load by itself.
std::string unloadedLibrary()
{
    for (const char* name : {"libexpat.so.1", "libbz2.so.1.0", "libjpeg.so.62", "libwebp.so.7", "libtiff.so.6",
                             "libraw.so.20", "liblcms2.so.2", "libzstd.so.1", "libpng16.so.16"}) {
        // Something else in the process already holds this one, so closing our handle would not
        // unload it and the later checks would prove nothing.
        if (Platform::isLibraryLoaded(name))
            continue;
        void* probe = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
        // Not installed on this machine: try the next name.
        if (!probe)
            continue;
        dlclose(probe);
        if (!Platform::isLibraryLoaded(name)) // it really went away again
            return name;
    }
    // An empty name tells the caller to skip its test.
    return std::string();
}

// Widens byte by byte without decoding, so it fits ASCII names and paths only.
std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

} // namespace

TEST(SharedLib, MissingLibraryMessage)
{
    try {
        SharedLib lib(L"libno_such_orvex_lib.so", 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message is compared whole, including the loader's own wording after the code.
        // strerror() supplies the system text, so only the part around it is fixed here.
        const std::string expected = std::string("SharedLib::load(\"libno_such_orvex_lib.so\") failed, error code ") +
                                     std::to_string(ENOENT) + ": libno_such_orvex_lib.so: cannot open shared object file: " +
                                     std::strerror(ENOENT);
        EXPECT_EQ(e.what(), expected);
    }
}

TEST(SharedLib, DllNamesMapToSo)
{
    // A .dll ending becomes .so in either letter case, .exe is dropped, and a name that is already
    // native passes through unchanged.
    EXPECT_EQ(Platform::nativeLibraryName("d3d12.dll"), "d3d12.so");
    EXPECT_EQ(Platform::nativeLibraryName("X.DLL"), "X.so");
    EXPECT_EQ(Platform::nativeLibraryName("tool.exe"), "tool");
    EXPECT_EQ(Platform::nativeLibraryName("libm.so.6"), "libm.so.6");
    try {
        SharedLib::load(L"d3d12.dll", SharedLib::SearchSystem32);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // rfind(text, 0) == 0 means "starts with". The rest of the message comes from the loader
        // and is left open; the name shown is the mapped one.
        EXPECT_EQ(std::string(e.what()).rfind("SharedLib::load(\"d3d12.so\") failed, error code 2: ", 0), 0u) << e.what();
    }
}

TEST(SharedLib, SystemSearchRefusesPaths)
{
    try {
        // A system search takes bare names only. The expected code is EINVAL, not ENOENT: the form
        // of the name is refused, not a missing file.
        SharedLib lib(L"/usr/lib/x86_64-linux-gnu/libm.so.6", SharedLib::SearchSystem32);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("SharedLib::load(\"/usr/lib/x86_64-linux-gnu/libm.so.6\") failed, "
                                                     "error code ") +
                                             std::to_string(EINVAL) + ": " + std::strerror(EINVAL));
    }
    // The same library under its bare name loads, so the flag alone is not what failed above.
    SharedLib bare(L"libm.so.6", SharedLib::SearchSystem32);
    EXPECT_TRUE(bare);
}

TEST(SharedLib, SymbolLookupInLibm)
{
    SharedLib libm(L"libm.so.6", 0);
    ASSERT_TRUE(libm);
    // The symbol comes back untyped; the cast must match the real signature of cos, or the call
    // below is undefined.
    auto cosine = reinterpret_cast<double (*)(double)>(libm.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.5), std::cos(0.5));
    EXPECT_EQ(libm.symbol("no_such_symbol_anywhere"), nullptr);
    // An empty object must answer null by itself: glibc's dlsym() takes a null handle as
    // RTLD_DEFAULT and would search the whole process for cos.
    EXPECT_EQ(SharedLib().symbol("cos"), nullptr);
}

TEST(SharedLib, DestructorFreesUnlessKeptAndMoveFrees)
{
    const std::string name = unloadedLibrary();
    if (name.empty())
        GTEST_SKIP() << "no unloaded system library to probe with";

    { SharedLib lib(wide(name), 0); EXPECT_TRUE(Platform::isLibraryLoaded(name)); }
    // The scope above has ended, so the destructor must have given up the last reference.
    EXPECT_FALSE(Platform::isLibraryLoaded(name));

    {
        SharedLib lib(wide(name), 0);
        SharedLib other;
        other = std::move(lib); // moves ownership, frees nothing
        EXPECT_FALSE(lib);
        EXPECT_TRUE(Platform::isLibraryLoaded(name));
        other = SharedLib(); // an empty one onto a loaded one frees it
        EXPECT_FALSE(Platform::isLibraryLoaded(name));
    }

    {
        SharedLib lib(wide(name), 0);
        // The flag belongs to the library, not to the object: it travels through the move and the
        // swap, and the last owner's destructor then leaves the library loaded.
        lib.keep_loaded = true;
        SharedLib moved(std::move(lib));
        EXPECT_TRUE(moved.keep_loaded);
        SharedLib empty;
        empty.swap(moved);
        EXPECT_TRUE(empty.keep_loaded);
        // After the swap this object holds the empty state, whose flag is off.
        EXPECT_FALSE(moved.keep_loaded);
    }
    EXPECT_TRUE(Platform::isLibraryLoaded(name)); // kept
}

TEST(SharedLib, TruncatedLibrariesAreRefusedBeforeTheLoaderMapsThem)
{
    // the loader maps a cut ELF file past its end and the process dies of SIGBUS
    const std::string name = unloadedLibrary();
    if (name.empty())
        GTEST_SKIP() << "no unloaded system library to probe with";
    std::string path;
    {
        void* probe = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(probe, nullptr);
        link_map* map = nullptr;
        ASSERT_EQ(dlinfo(probe, RTLD_DI_LINKMAP, &map), 0);
        // Copied before dlclose(), because the link_map belongs to the loader and may go away with
        // the library.
        path = map->l_name;
        dlclose(probe);
    }
    QFile original(QString::fromStdString(path));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << path;
    const QByteArray bytes = original.readAll();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 whole = bytes.size();
    // The full length is the control case. For a library of 200000 bytes the copies hold 64, 4096,
    // 100000 and 200000 bytes; the first three must be refused and the last must load. The library
    // must be at least 4096 bytes long, or the check on the write below stops the test.
    for (qint64 keep : {qint64(64), qint64(4096), whole / 2, whole}) {
        SCOPED_TRACE(keep);
        // a folder per copy: a library stays known under its path after dlclose
        const QString folder = dir.filePath(QString::number(keep));
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string copy = (folder + QStringLiteral("/lib.so")).toStdString();
        QFile out(QString::fromStdString(copy));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes.left(int(keep))), keep);
        // Flushes QFile's buffer; otherwise the loader could see fewer bytes than intended and
        // even the full copy might be refused.
        out.close();
        Platform::LibraryError error;
        void* handle = Platform::openLibrary(copy, false, error);
        if (keep == whole) {
            EXPECT_NE(handle, nullptr) << error.text;
            Platform::closeLibrary(handle);
            continue;
        }
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(error.code, ENOEXEC);
        EXPECT_EQ(error.text, copy + ": file too short");
    }
}

// A name the loader must not take: each load fails with the code the system gives for it (never
// the code 0 that means no failure), and a NUL never lets the name before it load in its place.
TEST(SharedLib, RefusedNamesThrowWithTheirCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string text = (dir.path() + QStringLiteral("/libtext.so")).toStdString();
    {
        // The inner scope closes the file, so its bytes are on disk before the loader looks at
        // them.
        QFile out(QString::fromStdString(text));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(8192, 'x'));
    }
    struct Case
    {
        const char* name;
        std::wstring library;
        int flags;
        int code;
        std::string shown; // the name as the message gives it
    };
    // The explicit lengths carry the NUL into the string; from the pointer alone the text would
    // end there. "libm.so.6" has 9 characters, so with the NUL and the x it makes 11. In the
    // message a NUL appears as a backslash and a zero.
    const Case cases[] = {
        {"NUL after a real library", std::wstring(L"libm.so.6\0x", 11), 0, EINVAL, "libm.so.6\\0x"},
        {"NUL at the start", std::wstring(L"\0libm.so.6", 10), 0, EINVAL, "\\0libm.so.6"},
        {"NUL in a system search", std::wstring(L"libm.so.6\0", 10), SharedLib::SearchSystem32, EINVAL, "libm.so.6\\0"},
        {"not a library", wide(text), 0, ENOEXEC, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = "SharedLib::load(\"" + c.shown + "\") failed, error code " + std::to_string(c.code) + ": ";
        try {
            SharedLib lib(c.library, c.flags);
            // Unlike FAIL(), this does not return, so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(head, 0), 0u) << e.what();
        }
    }
}
