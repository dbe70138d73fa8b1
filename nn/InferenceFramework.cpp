/*
 * Keeps the process's single framework in a slot that an asynchronous task fills. init starts the
 * task and stores its future; the next query that goes through the slot waits for it, takes
 * ownership of the raw pointer and from then on answers at once. An ONNX Runtime that cannot start
 * is replaced by NoFramework, so callers still find a framework. ManagerCore is released before
 * the framework wherever both are torn down. Log lines reach their output through a replaceable
 * function pointer.
 */
#include "nn/InferenceFramework.h"

#include "foundation/platform/ShellFolders.h"
#include "nn/FrameworkApi.h"
#include "nn/ManagerCore.h"
#include "nn/NnLog.h"
#include "nn/OnnxRuntimeApi.h"

#include <fmt/format.h>

#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>

namespace Orvex {
namespace NN {

namespace {

class ApiTensorflow : public FrameworkApi
{
public:
    // No object of this class ever exists. When init asks for this type, the exception is kept in
    // the future and comes out of the first FrameworkSlot::get, leaving the slot empty.
    ApiTensorflow() { throw std::runtime_error("Api_Tensorflow - Not implemented yet"); }
    std::unique_ptr<IModel> create_model(int, const std::uint8_t*, std::size_t, const NamesList&, const NamesList&,
                                        std::string_view) override
    {
        return nullptr;
    }
    const std::string& accel_name() const override
    {
        static const std::string none;
        return none;
    }
    const char* model_extension() const override { return ".xx"; }
    bool decode_model(std::vector<std::uint8_t>&) override { return false; }
    int framework_id() const override { return int(FrameworkType::Tensorflow); }
};

struct FrameworkSlot
{
    std::unique_ptr<FrameworkApi> api;
    std::future<FrameworkApi*> pending;

    // The manager goes first, while the framework is still alive. With api already null, as after
    // shutdown, nothing is released.
    ~FrameworkSlot()
    {
        if (api) {
            ManagerCore::release();
            api.reset();
        }
    }

    // There is no lock: the first call after init changes both members, so it must finish before
    // other threads call. initOnnxruntime sees to that by ending with isAvailable.
    FrameworkApi* get()
    {
        if (pending.valid()) {
            // Moving the future out leaves pending invalid before the wait, so a later call goes
            // straight to api, even when get() below throws.
            std::future<FrameworkApi*> task = std::move(pending);
            FrameworkApi* result = task.get(); // a creator's exception passes on from here
            if (result) {
                api.reset(result);
            } else {
                ManagerCore::release();
                api.reset();
                log(4, "FrameworkApi: async res is nullptr\n");
            }
        }
        return api.get();
    }
};

FrameworkSlot& slot()
{
    // Built on first use and destroyed at process exit, when the destructor releases what shutdown
    // has not.
    static FrameworkSlot s;
    return s;
}

} // namespace

// Initialised with a constant address, so a line logged while other static objects are being built
// already has a sink.
LogSink logSink = &stdoutLogSink;

void stdoutLogSink(int, const std::string& message)
{
    // Written by length, so percent signs and embedded zeros go out as they are.
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}

void qtLogSink(int level, const std::string& message)
{
    // The text is handed over as a %s argument in each case, so a percent sign in a path or
    // message is not read as a format.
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
    // fatal() does not return, so level 5 does not run on into this label; negative levels do end
    // here.
    default:
        break; // above 5: dropped
    }
}

std::filesystem::path runtimeLibraryPath()
{
    const std::filesystem::path root(Platform::shellFolder(Platform::CsidlProgramFilesCommon).toStdString());
    return root / "ORVEX" / "ONNX" / "libonnxruntime.so";
}

FrameworkApi* createApi(int type, const std::string& options, const std::filesystem::path& runtimeLibrary,
                        const std::filesystem::path& secondPath)
{
    (void)secondPath;
    switch (type) {
    case int(FrameworkType::None):
        return new NoFramework();
    case int(FrameworkType::Tensorflow):
        return new ApiTensorflow();
    case int(FrameworkType::Onxxruntime): {
        // Starting the runtime can fail with an exception or with a null return; both leave api
        // null and lead to the NoFramework below.
        FrameworkApi* api = nullptr;
        try {
            api = Ort::initApi(runtimeLibrary, options);
        } catch (const std::exception& e) {
            // a runtime that loads but cannot set itself up must not end the editor's start
            log(4, "Ort::InitApi: {:s}\n", e.what());
        }
        if (api)
            return api;
        log(4, "create_api<FrameworkType::Onxxruntime> failed, switch to NoFramework\n");
        return new NoFramework();
    }
    default:
        return nullptr;
    }
}

void init(int type, std::string options, const std::filesystem::path& runtimeLibrary,
          const std::filesystem::path& secondPath)
{
    log(3, "NN::init( {:s}, \"{:s}\", \"{:s}\" )\n", frameworkTypeName(type), options,
                           runtimeLibrary.string());
    FrameworkSlot& s = slot();
    // get() waits for a creation still running, so a second init is refused even before the first
    // has finished. An exception of that earlier creation comes out here instead.
    if (s.get())
        throw std::runtime_error("FrameworkApi: framework already inited");
    if (type < 0 || type > 2)
        throw std::runtime_error(fmt::format("FrameworkApi: can't init unknown framework '{:d}'", type));
    // The paths are captured by copy because the references may be gone before the task ends, as
    // with the temporaries initOnnxruntime passes.
    s.pending = std::async(std::launch::async, [type, options = std::move(options), runtimeLibrary, secondPath] {
        return createApi(type, options, runtimeLibrary, secondPath);
    });
}

bool initOnnxruntime(const std::string& options)
{
    // A NoFramework left by a failed start counts as available, so the runtime is not tried again
    // until shutdown has emptied the slot.
    if (!isAvailable())
        init(int(FrameworkType::Onxxruntime), options, runtimeLibraryPath(), std::filesystem::path());
    return isAvailable();
}

bool isAvailable()
{
    return slot().get() != nullptr;
}

FrameworkApi* api()
{
    FrameworkApi* current = slot().get();
    if (!current)
        throw std::runtime_error("FrameworkApi not inited!");
    return current;
}

int currentFrameworkType()
{
    FrameworkApi* current = slot().get();
    return current ? current->frameworkType() : -1;
}

std::string frameworkVersion()
{
    FrameworkApi* current = slot().get();
    if (!current || current->frameworkType() != int(FrameworkType::Onxxruntime))
        return std::string();
    // The type number checked above is all that justifies this cast, so no other class may report
    // the ONNX Runtime number.
    return static_cast<Ort::API*>(current)->version();
}

void shutdown()
{
    FrameworkSlot& s = slot();
    if (s.api) {
        ManagerCore::release();
        // Leaves api null, so a second call does nothing and init may start a new framework.
        s.api.reset();
    }
}

} // namespace NN
} // namespace Orvex
