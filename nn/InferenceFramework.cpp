#include "nn/InferenceFramework.h"

#include "foundation/SharedLib.h"
#include "foundation/platform/ShellFolders.h"
#include "nn/NnLog.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Orvex {
namespace NN {

namespace {

// The head of the ONNX Runtime C API: its entry point hands out the versioned function table.
struct OrtApiBase
{
    const void* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};
using OrtGetApiBaseFn = const OrtApiBase* (*)();
// The function table of ONNX Runtime 1.20 (the oldest the layer is written for).
constexpr std::uint32_t kOrtApiVersion = 20;

struct Framework
{
    SharedLib library;
    const void* api = nullptr;
    std::string version;
};

struct FrameworkSlot
{
    std::unique_ptr<Framework> current;
    bool started = false;
};

FrameworkSlot& slot()
{
    static FrameworkSlot s;
    return s;
}

std::unique_ptr<Framework> loadOnnxruntime(const std::filesystem::path& path)
{
    auto framework = std::make_unique<Framework>();
    try {
        framework->library = SharedLib(path.wstring(), 0);
    } catch (const std::exception& e) {
        logSink(4, std::string(e.what()) + "\n");
        return nullptr;
    }
    // The runtime keeps threads and allocators of its own: it is never unloaded.
    framework->library.keepLoaded = true;
    const auto getApiBase = reinterpret_cast<OrtGetApiBaseFn>(framework->library.symbol("OrtGetApiBase"));
    const OrtApiBase* base = getApiBase ? getApiBase() : nullptr;
    if (!base || !base->GetApi) {
        logSink(4, "OrtGetApiBase not found\n");
        return nullptr;
    }
    framework->api = base->GetApi(kOrtApiVersion);
    if (!framework->api) {
        logSink(4, fmt::format("ONNX Runtime does not offer API version {:d}\n", kOrtApiVersion));
        return nullptr;
    }
    if (base->GetVersionString)
        if (const char* v = base->GetVersionString())
            framework->version = v;
    return framework;
}

} // namespace

LogSink logSink = &stdoutLogSink;

void stdoutLogSink(int, const std::string& message)
{
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}

void qtLogSink(int level, const std::string& message)
{
    const QLoggingCategory& category = lcNn();
    switch (level) {
    case 0:
    case 1:
        if (category.isDebugEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug("%s", message.c_str());
        break;
    case 2:
        if (category.isInfoEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).info("%s", message.c_str());
        break;
    case 3:
        if (category.isWarningEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning("%s", message.c_str());
        break;
    case 4:
        if (category.isCriticalEnabled())
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical("%s", message.c_str());
        break;
    case 5:
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).fatal("%s\n", message.c_str());
    default:
        break; // above 5: dropped
    }
}

std::filesystem::path runtimeLibraryPath()
{
    const std::filesystem::path root(Platform::shellFolder(Platform::CsidlProgramFilesCommon).toStdString());
    return root / "ORVEX" / "ONNX" / "libonnxruntime.so";
}

bool initOnnxruntime(const std::string& options)
{
    FrameworkSlot& s = slot();
    if (s.current || s.started)
        return isAvailable();
    s.started = true;
    const std::filesystem::path path = runtimeLibraryPath();
    logSink(3, fmt::format("NN::init( {:s}, \"{:s}\", \"{:s}\" )\n", "Onxxruntime", options, path.string()));
    s.current = loadOnnxruntime(path);
    if (!s.current)
        logSink(4, "create_api<FrameworkType::Onxxruntime> failed, switch to NoFramework\n");
    return isAvailable();
}

bool isAvailable()
{
    return slot().current != nullptr;
}

std::string frameworkVersion()
{
    return slot().current ? slot().current->version : std::string();
}

void shutdown()
{
    // a later start may load the runtime again
    slot().current.reset();
    slot().started = false;
}

} // namespace NN
} // namespace Orvex
