#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <utility>

// The inference framework of the neural-network layer and the layer's log sink.
//
// One framework serves the process: ONNX Runtime, loaded at run time from
// <common program files>/ORVEX/ONNX/libonnxruntime.so, or the disabled NoFramework when the runtime
// is absent or unusable (every model run then fails with "AI module disabled"). The framework is
// created by an asynchronous task that init starts; the first caller that needs it waits for it.
//
// Every log line of the layer goes through logSink (levels 0 to 5, the text with its own "\n");
// it starts as stdoutLogSink, and the main window sets qtLogSink before it starts the layer.
//
// Threads: init, initOnnxruntime and shutdown on the GUI thread, while no worker uses the layer;
// api from any thread once initOnnxruntime has returned; the sinks from any thread.

namespace Orvex {
namespace NN {

class FrameworkApi;

using LogSink = void (*)(int level, const std::string& message);
extern LogSink logSink;

// A line of the layer's log: the arguments formatted into the fmt-style text, handed to logSink.
template <typename... Args>
void log(int level, fmt::format_string<Args...> format, Args&&... args)
{
    logSink(level, fmt::format(format, std::forward<Args>(args)...));
}

// The message text on the standard output.
void stdoutLogSink(int level, const std::string& message);
// "lib.nn": 0 and 1 debug, 2 info, 3 warning, 4 critical, each only when enabled; 5 is fatal
// (Qt's fatal handler ends the process); above 5 dropped.
void qtLogSink(int level, const std::string& message);

std::filesystem::path runtimeLibraryPath();

// Starts the creation of a framework of the type (0 None, 1 Tensorflow, 2 Onxxruntime). Throws
// std::runtime_error "FrameworkApi: framework already inited" or "FrameworkApi: can't init
// unknown framework '{type}'".
void init(int type, std::string options, const std::filesystem::path& runtimeLibrary,
          const std::filesystem::path& secondPath);
// Starts ONNX Runtime once (options: "GPU=N" keeps it on the CPU) and waits for it; whether a
// framework (NoFramework included) exists afterwards.
bool initOnnxruntime(const std::string& options);
// Whether a framework exists; waits for a pending creation, whose exception reaches the caller.
bool isAvailable();
// The current framework; throws std::runtime_error "FrameworkApi not inited!" without one.
FrameworkApi* api();
// 2 with ONNX Runtime, 0 with NoFramework, -1 without a framework.
int currentFrameworkType();
// The loaded runtime's version text; empty without ONNX Runtime.
std::string frameworkVersion();
// Releases the model manager, then the framework; harmless without one, and twice.
void shutdown();

// The creator of a framework type (owned by the caller); the ONNX Runtime one falls back to a
// NoFramework when the runtime cannot be started.
FrameworkApi* createApi(int type, const std::string& options, const std::filesystem::path& runtimeLibrary,
                        const std::filesystem::path& secondPath);

} // namespace NN
} // namespace Orvex
