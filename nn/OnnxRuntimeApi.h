#pragma once

#include "foundation/SharedLib.h"
#include "nn/FrameworkApi.h"

#include <filesystem>
#include <string>
#include <string_view>

// ONNX Runtime as the layer's framework: the library is loaded at run time and bound through its
// exported OrtGetApiBase; one API object exists at a time. Models are sessions created from model
// bytes; runs take and give tensors in the caller's element types.
//
// Threads: a model runs on one thread at a time (the manager core serialises runs); the API is
// created once on the framework's creation task and destroyed on the GUI thread.

struct OrtApi;
struct OrtEnv;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtAllocator;
struct OrtMemoryInfo;
struct OrtStatus;

namespace Orvex {
namespace NN {
namespace Ort {

class API : public FrameworkApi
{
public:
    API(const OrtApi* table, std::string version);
    ~API() override;

    std::unique_ptr<IModel> createModel(int mode, const std::uint8_t* data, std::size_t size,
                                        const NamesList& inputs, const NamesList& outputs,
                                        std::string_view name) override;
    const std::string& accelName() const override { return accelName_; }
    const char* modelExtension() const override { return ".ox"; }
    // Files that are not mostly printable are deciphered in place (ModelFiles).
    bool decodeModel(std::vector<std::uint8_t>& bytes) override;
    int frameworkType() const override { return int(FrameworkType::Onxxruntime); }

    const std::string& version() const { return version_; }
    const OrtApi& ort() const { return *ort_; }
    // Logs and throws NN::Exception with the status text.
    void throwOnError(OrtStatus* status) const;
    // "ONNX error {name} ({code}): {message}"; releases the status.
    std::string errorText(OrtStatus* status) const;
    // Sets up the environment, options and self-test; throws NN::Exception on a failing status.
    void setUp();

    static API* current;
    SharedLib library;

private:
    friend class Model;
    void selfTest(int mode);

    const OrtApi* ort_;
    std::string version_;
    std::string accelName_;
    OrtEnv* env_ = nullptr;
    OrtSessionOptions* cpuOptions_ = nullptr;
    OrtRunOptions* cpuRunOptions_ = nullptr;
    OrtAllocator* allocator_ = nullptr;
    OrtMemoryInfo* memoryInfo_ = nullptr;
};

// Loads the runtime from library and creates the API (ownership to the caller); null when the
// library or its entry point cannot be used. "GPU=N" in options keeps inference on the CPU.
FrameworkApi* initApi(const std::filesystem::path& library, std::string_view options);

// The process-wide GPU gate; once set it stays set.
extern bool disabledGpu;

} // namespace Ort
} // namespace NN
} // namespace Orvex
