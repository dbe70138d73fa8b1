#pragma once

#include "foundation/SharedLib.h"
#include "nn/FrameworkApi.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
struct OrtStatus;
struct OrtThreadingOptions;

namespace Orvex {
namespace NN {
namespace Ort {

class API : public FrameworkApi
{
public:
    API(const OrtApi* table, std::string version);
    ~API() override;

    std::unique_ptr<IModel> create_model(int mode, const std::uint8_t* data, std::size_t size,
                                        const NamesList& inputs, const NamesList& outputs,
                                        std::string_view name) override;
    const std::string& accel_name() const override { return accelName_; }
    const char* model_extension() const override { return ".ox"; }
    // Files that are not mostly printable are deciphered in place (ModelFiles).
    bool decode_model(std::vector<std::uint8_t>& bytes) override;
    int framework_id() const override { return int(FrameworkType::Onxxruntime); }

    const std::string& version() const { return version_; }
    const OrtApi& ort() const { return *ort_; }
    // Logs and throws NN::Exception with the status text.
    void throw_on_error(OrtStatus* status) const;
    // "ONNX error {name} ({code}): {message}"; releases the status.
    std::string onnx_error_text(OrtStatus* status) const;
    // Sets up the environment, options and self-test; throws NN::Exception on a failing status.
    void setUp();

    // The CPU sessions' options: the environment's global thread pools, sequential execution,
    // every graph optimisation. Throws NN::Exception.
    OrtSessionOptions* create_cpu_session_options();
    // Options with the GPU providers the runtime offers appended; null when none could be (no GPU
    // provider is built on this platform, so only the scan and the bookkeeping run).
    OrtSessionOptions* create_gpu_session_options();
    // The execution providers the loaded runtime offers, in its order. Throws NN::Exception.
    std::vector<std::string> available_providers() const;
    void append_accel_name(const std::string& name);

    // GPU session options not used by a session at the moment; owns what it holds.
    class SessionOptionsPool
    {
    public:
        explicit SessionOptionsPool(API& api) : api_(api) {}
        // The last handle put back, or a new one (which may be null).
        OrtSessionOptions* take();
        void put(OrtSessionOptions* options);
        void releaseAll();

    private:
        API& api_;
        std::mutex mutex_;
        std::vector<OrtSessionOptions*> free_;
    };
    SessionOptionsPool& optionsPool() { return pool_; }

    static API* current;
    SharedLib library;

private:
    friend class Model;
    void selfTest(int mode);

    const OrtApi* ort_;
    std::string version_;
    std::string accelName_;
    std::mutex accelNameMutex_;
    SessionOptionsPool pool_{*this};
    OrtThreadingOptions* threading_ = nullptr;
    OrtEnv* env_ = nullptr;
    OrtSessionOptions* cpuOptions_ = nullptr;
    OrtRunOptions* cpuRunOptions_ = nullptr;
    OrtRunOptions* gpuRunOptions_ = nullptr;
    OrtAllocator* allocator_ = nullptr;
};

// Loads the runtime from library and creates the API (ownership to the caller); null when the
// library or its entry point cannot be used. "GPU=N" in options keeps inference on the CPU.
FrameworkApi* initApi(const std::filesystem::path& library, std::string_view options);

// The process-wide GPU gate; once set it stays set.
extern bool disabledGpu;
// While set, a GPU provider that the options enable is added to the accelerator name; the first
// making of GPU options clears it.
extern bool record_accel_name;

} // namespace Ort

// The same gate under the name the model layer reads: when set, every model runs on the CPU.
inline bool& cpu_only = Ort::disabledGpu;

} // namespace NN
} // namespace Orvex
