#pragma once

#include <filesystem>
#include <string>

// The inference framework of the neural-network layer and the layer's log sink.
//
// ONNX Runtime is loaded at run time from <common program files>/ORVEX/ONNX/libonnxruntime.so;
// it may be absent. Without it the layer has no framework: initOnnxruntime answers false (once
// logged at level 4) and every model run fails with "AI module disabled" (InpaintingService).
//
// Every log line of the layer goes through logSink (levels 0 to 5, the text with its own "\n");
// it starts as stdoutLogSink, and the main window sets qtLogSink before it starts the layer.
//
// Threads: initOnnxruntime and shutdown on the GUI thread, while no worker uses the layer; the
// sinks from any thread.

namespace Orvex {
namespace NN {

using LogSink = void (*)(int level, const std::string& message);
extern LogSink logSink;

// The message text on the standard output.
void stdoutLogSink(int level, const std::string& message);
// "lib.nn": 0 and 1 debug, 2 info, 3 warning, 4 critical, each only when enabled; 5 is fatal
// (Qt's fatal handler ends the process); above 5 dropped.
void qtLogSink(int level, const std::string& message);

std::filesystem::path runtimeLibraryPath();

// Starts ONNX Runtime once (options: "GPU=N" keeps it on the CPU; no GPU provider is built on
// this platform); whether a framework is available afterwards. Later calls start nothing until
// shutdown.
bool initOnnxruntime(const std::string& options);
bool isAvailable();
// The loaded runtime's version text; empty without a framework.
std::string frameworkVersion();
// Forgets the framework (the library itself stays loaded); harmless without one, and twice.
void shutdown();

} // namespace NN
} // namespace Orvex
