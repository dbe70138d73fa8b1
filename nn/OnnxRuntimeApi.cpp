#include "nn/OnnxRuntimeApi.h"

#include "nn/AiConfig.h"

#include "nn/InferenceFramework.h"
#include "nn/ModelFiles.h"
#include "nn/detail/OrtCApi.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace Orvex {
namespace NN {
namespace Ort {

bool disabledGpu = false;
bool record_accel_name = true;
API* API::current = nullptr;

namespace {

const char* const kKnownProviders[] = {"CPU", "Dml", "ROCM", "CoreML", "CUDA", "Tensorrt"};

} // namespace

namespace {

constexpr int kMaxEndpoints = NamesList::MaxEndpoints;

// A MatMul of a (1, 1, 1, 3) and a (3) float tensor into c: the self-test of a fresh runtime.
const std::uint8_t kTestOnnx[] = {
    0x08, 0x09, 0x12, 0x07, 0x70, 0x79, 0x74, 0x6f, 0x72, 0x63, 0x68, 0x1a, 0x05, 0x32, 0x2e, 0x35, 0x2e, 0x30, 0x3a,
    0x6f, 0x0a, 0x1a, 0x0a, 0x01, 0x61, 0x0a, 0x01, 0x62, 0x12, 0x01, 0x63, 0x1a, 0x07, 0x2f, 0x4d, 0x61, 0x74, 0x4d,
    0x75, 0x6c, 0x22, 0x06, 0x4d, 0x61, 0x74, 0x4d, 0x75, 0x6c, 0x12, 0x0a, 0x6d, 0x61, 0x69, 0x6e, 0x5f, 0x67, 0x72,
    0x61, 0x70, 0x68, 0x5a, 0x1b, 0x0a, 0x01, 0x61, 0x12, 0x16, 0x0a, 0x14, 0x08, 0x01, 0x12, 0x10, 0x0a, 0x02, 0x08,
    0x01, 0x0a, 0x02, 0x08, 0x01, 0x0a, 0x02, 0x08, 0x01, 0x0a, 0x02, 0x08, 0x03, 0x5a, 0x0f, 0x0a, 0x01, 0x62, 0x12,
    0x0a, 0x0a, 0x08, 0x08, 0x01, 0x12, 0x04, 0x0a, 0x02, 0x08, 0x03, 0x62, 0x17, 0x0a, 0x01, 0x63, 0x12, 0x12, 0x0a,
    0x10, 0x08, 0x01, 0x12, 0x0c, 0x0a, 0x02, 0x08, 0x01, 0x0a, 0x02, 0x08, 0x01, 0x0a, 0x02, 0x08, 0x01, 0x42, 0x04,
    0x0a, 0x00, 0x10, 0x13};

const char* errorCodeName(int code)
{
    static const char* const names[] = {"ORT_OK",           "ORT_FAIL",           "ORT_INVALID_ARGUMENT",
                                        "ORT_NO_SUCHFILE",  "ORT_NO_MODEL",       "ORT_ENGINE_ERROR",
                                        "ORT_RUNTIME_EXCEPTION", "ORT_INVALID_PROTOBUF", "ORT_MODEL_LOADED",
                                        "ORT_NOT_IMPLEMENTED", "ORT_INVALID_GRAPH", "ORT_EP_FAIL"};
    return code >= 0 && code <= 11 ? names[code] : "";
}

DataType fromOnnx(int type)
{
    switch (type) {
    case kOrtElementFloat: return DataType::Float32;
    case kOrtElementUInt8: return DataType::UInt8;
    case kOrtElementInt8: return DataType::Int8;
    case kOrtElementUInt16: return DataType::UInt16;
    case kOrtElementInt16: return DataType::Int16;
    case kOrtElementInt32: return DataType::Int32;
    case kOrtElementInt64: return DataType::Int64;
    case kOrtElementFloat16: return DataType::Float16;
    case kOrtElementDouble: return DataType::Float64;
    case kOrtElementUInt32: return DataType::UInt32;
    case kOrtElementUInt64: return DataType::UInt64;
    case kOrtElementBFloat16: return DataType::BFloat16;
    default: return DataType::Error;
    }
}

int toOnnx(DataType type)
{
    switch (type) {
    case DataType::Float32: return kOrtElementFloat;
    case DataType::UInt8: return kOrtElementUInt8;
    case DataType::Int8: return kOrtElementInt8;
    case DataType::UInt16: return kOrtElementUInt16;
    case DataType::Int16: return kOrtElementInt16;
    case DataType::Int32: return kOrtElementInt32;
    case DataType::Int64: return kOrtElementInt64;
    case DataType::Float16: return kOrtElementFloat16;
    case DataType::Float64: return kOrtElementDouble;
    case DataType::UInt32: return kOrtElementUInt32;
    case DataType::UInt64: return kOrtElementUInt64;
    case DataType::BFloat16: return kOrtElementBFloat16;
    default: return kOrtElementUndefined;
    }
}

template <typename Names>
std::string joined(const Names& names)
{
    std::string text;
    bool first = true;
    for (const auto& n : names) {
        text += first ? "" : ", ";
        text += n;
        first = false;
    }
    return text;
}

std::vector<std::string> namesOf(const EndpointList& list)
{
    std::vector<std::string> names;
    for (const Endpoint& e : list)
        names.push_back(e.name);
    return names;
}

// True when the list holds the expected names, reordering it into their order.
bool match_endpoints(EndpointList& list, const NamesList& expected)
{
    if (expected.empty())
        return true;
    if (list.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto found = std::find_if(list.begin() + std::ptrdiff_t(i), list.end(),
                                        [&](const Endpoint& e) { return e.name == expected[i]; });
        if (found == list.end())
            return false;
        std::swap(list[i], *found);
    }
    return true;
}

// Logs the exception being handled; inside a handler only.
void report_exception()
{
    try {
        throw;
    } catch (const std::exception& e) {
        log(4, "Exception caught: {:s}\n", e.what());
    } catch (...) {
        std::fputs("Unknown exception caught\n", stderr);
        log(4, "Unknown exception caught\n");
    }
}

} // namespace

class Model : public IModel
{
public:
    Model(API& api, int mode) : api_(api), mode_(mode) {}
    ~Model() override
    {
        if (session_)
            api_.ort().ReleaseSession(session_);
        if (mode_ == RunGpu && !discard_options)
            api_.optionsPool().put(options_);
        else if (mode_ != RunGpu)
            options_ = nullptr; // the API's CPU options, borrowed
        if (options_)
            api_.ort().ReleaseSessionOptions(options_);
    }
    const EndpointList& inputs() const override { return inputs_; }
    const EndpointList& outputs() const override { return outputs_; }
    RunResult run(const std::vector<Tensor>& inputs) override;

    // The session options for the mode; false (logged) when a GPU model gets none.
    bool takeOptions(std::string_view name);
    bool create(const std::uint8_t* data, std::size_t size);
    void readEndpoints();
    EndpointList inputs_;
    EndpointList outputs_;
    // Set when the GPU options must not go back to the pool: fixed dimensions, or a failed run.
    bool discard_options = false;

private:
    TensorInfo tensor_info_of(const OrtTensorTypeAndShapeInfo* info) const;
    TensorInfo tensor_info_of(const OrtTypeInfo* type) const;
    RunResult collect(OrtValue** values, std::size_t count) const;
    // A value of the runtime's own holding a copy of the tensor; throws NN::Exception.
    OrtValue* to_ort_value(const Tensor& tensor) const;

    API& api_;
    OrtSessionOptions* options_ = nullptr;
    int mode_;
    OrtSession* session_ = nullptr;
};

bool Model::takeOptions(std::string_view name)
{
    if (mode_ != RunGpu) {
        options_ = api_.cpuOptions_;
        return true;
    }
    if (name.find("Mask_v") != std::string_view::npos) {
        // the mask models run at a fixed 1024 x 1024, so their options are their own
        options_ = api_.create_gpu_session_options();
        if (options_) {
            discard_options = true;
            for (const char* dim : {"height", "width"})
                if (OrtStatus* status = api_.ort().AddFreeDimensionOverrideByName(options_, dim, 1024)) {
                    log(4, "{:s}\n", api_.onnx_error_text(status));
                    return false;
                }
        }
    } else {
        options_ = api_.optionsPool().take();
    }
    if (!options_)
        log(4, "GPU session options is nullptr\n");
    return options_ != nullptr;
}

bool Model::create(const std::uint8_t* data, std::size_t size)
{
    OrtStatus* status =
        api_.ort().CreateSessionFromArray(api_.env_, data, size, options_, &session_);
    if (status) {
        log(4, "{:s}\n", api_.onnx_error_text(status));
        return false;
    }
    if (!session_) {
        log(4, "Create session failed, nullptr\n");
        return false;
    }
    return true;
}

TensorInfo Model::tensor_info_of(const OrtTensorTypeAndShapeInfo* info) const
{
    const OrtApi& ort = api_.ort();
    int type = 0;
    api_.throw_on_error(ort.GetTensorElementType(info, &type));
    std::size_t count = 0;
    api_.throw_on_error(ort.GetDimensionsCount(info, &count));
    if (count > std::size_t(DataShape::MaxDims))
        throw std::runtime_error(fmt::format("GetDimensionsCount() = {:d}, MaxDims = {:d}", count, DataShape::MaxDims));
    std::vector<std::int64_t> dims(count);
    if (count)
        api_.throw_on_error(ort.GetDimensions(info, dims.data(), count));
    return TensorInfo{fromOnnx(type), DataShape(dims)};
}

TensorInfo Model::tensor_info_of(const OrtTypeInfo* type) const
{
    const OrtTensorTypeAndShapeInfo* info = nullptr;
    api_.throw_on_error(api_.ort().CastTypeInfoToTensorInfo(type, &info));
    return info ? tensor_info_of(info) : TensorInfo();
}

void Model::readEndpoints()
{
    const OrtApi& ort = api_.ort();
    using CountFn = OrtStatusPtr (*)(const OrtSession*, std::size_t*);
    using NameFn = OrtStatusPtr (*)(const OrtSession*, std::size_t, OrtAllocator*, char**);
    using TypeFn = OrtStatusPtr (*)(const OrtSession*, std::size_t, OrtTypeInfo**);
    const auto read = [&](EndpointList& list, CountFn countOf, NameFn nameOf, TypeFn typeOf) {
        std::size_t count = 0;
        api_.throw_on_error(countOf(session_, &count));
        list.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            char* name = nullptr;
            api_.throw_on_error(nameOf(session_, i, api_.allocator_, &name));
            list[i].name = name ? name : "";
            api_.allocator_->Free(api_.allocator_, name);
            OrtTypeInfo* type = nullptr;
            api_.throw_on_error(typeOf(session_, i, &type));
            try {
                list[i].info = tensor_info_of(type);
            } catch (...) {
                ort.ReleaseTypeInfo(type);
                throw;
            }
            ort.ReleaseTypeInfo(type);
        }
    };
    read(inputs_, ort.SessionGetInputCount, ort.SessionGetInputName, ort.SessionGetInputTypeInfo);
    read(outputs_, ort.SessionGetOutputCount, ort.SessionGetOutputName, ort.SessionGetOutputTypeInfo);
}

RunResult Model::collect(OrtValue** values, std::size_t count) const
{
    const OrtApi& ort = api_.ort();
    std::vector<Tensor> result;
    for (std::size_t i = 0; i < count; ++i) {
        OrtTensorTypeAndShapeInfo* info = nullptr;
        api_.throw_on_error(ort.GetTensorTypeAndShape(values[i], &info));
        TensorInfo tensorInfo;
        try {
            tensorInfo = tensor_info_of(info);
        } catch (...) {
            ort.ReleaseTensorTypeAndShapeInfo(info);
            throw;
        }
        ort.ReleaseTensorTypeAndShapeInfo(info);
        Tensor tensor(tensorInfo);
        void* data = nullptr;
        api_.throw_on_error(ort.GetTensorMutableData(values[i], &data));
        if (tensor.byte_size())
            std::memcpy(tensor.data_rw(), data, tensor.byte_size());
        result.push_back(std::move(tensor));
    }
    return RunResult(std::move(result));
}

OrtValue* Model::to_ort_value(const Tensor& tensor) const
{
    const OrtApi& ort = api_.ort();
    OrtValue* value = nullptr;
    api_.throw_on_error(ort.CreateTensorAsOrtValue(api_.allocator_, tensor.shape().data(),
                                                   std::size_t(tensor.shape().count()), toOnnx(tensor.type()), &value));
    try {
        void* data = nullptr;
        api_.throw_on_error(ort.GetTensorMutableData(value, &data));
        if (tensor.byte_size())
            std::memcpy(data, tensor.data(), tensor.byte_size());
    } catch (...) {
        ort.ReleaseValue(value);
        throw;
    }
    return value;
}

RunResult Model::run(const std::vector<Tensor>& inputs)
{
    if (!session_)
        return RunResult::failure("Model: session is nullptr");
    if (inputs.size() != inputs_.size())
        return RunResult::failure(
            fmt::format("Model inputs count: {:d}, passed on run: {:d}", inputs_.size(), inputs.size()));
    for (const EndpointList* list : {&inputs_, &outputs_})
        if (list->size() > std::size_t(kMaxEndpoints))
            throw std::runtime_error(
                fmt::format("to_list(): endpoints count = {:d}, MaxEndpoints = {:d}", list->size(), kMaxEndpoints));
    const OrtApi& ort = api_.ort();
    std::vector<const char*> inNames, outNames;
    for (const Endpoint& e : inputs_)
        inNames.push_back(e.name.c_str());
    for (const Endpoint& e : outputs_)
        outNames.push_back(e.name.c_str());
    std::vector<Tensor> converted(inputs.size());
    std::vector<OrtValue*> in(inputs.size(), nullptr), out(outputs_.size(), nullptr);
    const auto releaseAll = [&] {
        for (OrtValue* v : out)
            ort.ReleaseValue(v);
        for (OrtValue* v : in)
            ort.ReleaseValue(v);
    };
    try {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const Tensor* t = &inputs[i];
            const DataType declared = inputs_[i].info.type;
            if (t->type() != declared && declared != DataType::Error) {
                converted[i] = t->as_type(declared);
                t = &converted[i];
            }
            in[i] = to_ort_value(*t);
        }
        OrtRunOptions* runOptions = mode_ == RunGpu ? api_.gpuRunOptions_ : api_.cpuRunOptions_;
        OrtStatus* status = ort.Run(session_, runOptions, inNames.data(), in.data(), in.size(), outNames.data(),
                                    outNames.size(), out.data());
        if (status) {
            const std::string text = api_.onnx_error_text(status);
            log(4, "API::run failed: {:s}\n", text);
            discard_options = true; // a session that failed may have left its options unusable
            releaseAll();
            return RunResult::failure(text + "\n");
        }
        RunResult result = collect(out.data(), out.size());
        releaseAll();
        return result;
    } catch (...) {
        releaseAll();
        throw;
    }
}

API::API(const OrtApi* table, std::string version) : ort_(table), version_(std::move(version)) {}

API::~API()
{
    if (gpuRunOptions_)
        ort_->ReleaseRunOptions(gpuRunOptions_);
    if (cpuRunOptions_)
        ort_->ReleaseRunOptions(cpuRunOptions_);
    pool_.releaseAll();
    if (cpuOptions_)
        ort_->ReleaseSessionOptions(cpuOptions_);
    if (env_)
        ort_->ReleaseEnv(env_);
    if (threading_)
        ort_->ReleaseThreadingOptions(threading_);
    if (current == this)
        current = nullptr;
}

std::string API::onnx_error_text(OrtStatus* status) const
{
    const int code = ort_->GetErrorCode(status);
    const char* message = ort_->GetErrorMessage(status);
    std::string text = fmt::format("ONNX error {:s} ({:d}): {:s}", errorCodeName(code), code, message ? message : "");
    ort_->ReleaseStatus(status);
    return text;
}

void API::throw_on_error(OrtStatus* status) const
{
    if (!status)
        return;
    const std::string text = onnx_error_text(status);
    log(4, "Throwing exception, {:s}\n", text);
    throw Exception(text);
}

void API::setUp()
{
    // One inter-op thread; the intra-op pool, shared by every session, is sized by the runtime.
    throw_on_error(ort_->CreateThreadingOptions(&threading_));
    throw_on_error(ort_->SetGlobalInterOpNumThreads(threading_, 1));
    throw_on_error(ort_->CreateEnvWithGlobalThreadPools(kOrtLogError, "NN", threading_, &env_));
    throw_on_error(ort_->DisableTelemetryEvents(env_));
    throw_on_error(ort_->GetAllocatorWithDefaultOptions(&allocator_));
    cpuOptions_ = create_cpu_session_options();
    if (disabledGpu) {
        log(2, "disabled_gpu = {}\n", true);
    } else {
        // the first GPU options ever made record the accelerator name
        pool_.put(pool_.take());
        log(2, "accel_name = {:s}\n", accel_name());
    }
    throw_on_error(ort_->CreateRunOptions(&cpuRunOptions_));
    throw_on_error(ort_->CreateRunOptions(&gpuRunOptions_));
    throw_on_error(ort_->AddRunConfigEntry(cpuRunOptions_, "memory.enable_memory_arena_shrinkage", "cpu:0"));
    selfTest(RunCpu);
    if (gpu_usable())
        selfTest(RunGpu);
    log(1, "Onnxruntime::API::create completed, gpu usable: {} {:s}\n", gpu_usable(), accelName_);
}

OrtSessionOptions* API::create_cpu_session_options()
{
    OrtSessionOptions* options = nullptr;
    throw_on_error(ort_->CreateSessionOptions(&options));
    try {
        throw_on_error(ort_->DisablePerSessionThreads(options));
        throw_on_error(ort_->SetSessionExecutionMode(options, 0));
        throw_on_error(ort_->SetSessionGraphOptimizationLevel(options, 99));
    } catch (...) {
        ort_->ReleaseSessionOptions(options);
        throw;
    }
    return options;
}

std::vector<std::string> API::available_providers() const
{
    char** names = nullptr;
    int count = 0;
    throw_on_error(ort_->GetAvailableProviders(&names, &count));
    std::vector<std::string> list;
    try {
        for (int i = 0; i < count; ++i)
            list.emplace_back(names[i]);
    } catch (...) {
        if (OrtStatus* status = ort_->ReleaseAvailableProviders(names, count))
            ort_->ReleaseStatus(status);
        throw;
    }
    throw_on_error(ort_->ReleaseAvailableProviders(names, count));
    return list;
}

void API::append_accel_name(const std::string& name)
{
    std::lock_guard<std::mutex> lock(accelNameMutex_);
    if (!accelName_.empty())
        accelName_ += ' ';
    accelName_ += name;
}

OrtSessionOptions* API::create_gpu_session_options()
{
    if (!disabledGpu) {
        const std::string suffix = "ExecutionProvider";
        for (std::string name : available_providers()) {
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.resize(name.size() - suffix.size());
            if (std::find(std::begin(kKnownProviders), std::end(kKnownProviders), name) == std::end(kKnownProviders))
                log(4, "Unexpected ExecutionProvider: {:s}\n", name);
        }
    }
    log(1, "create_gpu_session_options:{:s}\n", disabledGpu ? " GPU disabled" : "");
    // TensorRT, CUDA and DirectML are not built for this platform: nothing can be appended, so no
    // options are made; with the GPU disabled the accelerator name is emptied as well.
    if (disabledGpu) {
        std::lock_guard<std::mutex> lock(accelNameMutex_);
        accelName_.clear();
    }
    record_accel_name = false; // only the first run names the providers
    log(2, "Onnxruntime GPU available: No\n");
    return nullptr;
}

OrtSessionOptions* API::SessionOptionsPool::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty())
        return api_.create_gpu_session_options();
    OrtSessionOptions* options = free_.back();
    free_.pop_back();
    return options;
}

void API::SessionOptionsPool::put(OrtSessionOptions* options)
{
    if (!options)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(options);
}

void API::SessionOptionsPool::releaseAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (OrtSessionOptions* options : free_)
        api_.ort_->ReleaseSessionOptions(options);
    free_.clear();
}

void API::selfTest(int mode)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<IModel> model = create_model(mode, kTestOnnx, sizeof kTestOnnx, {"a", "b"}, {"c"}, "");
    if (!model) {
        log(4, "Error registering test_onnx for {:s}\n", runModeName(mode));
        return;
    }
    std::vector<Tensor> inputs;
    inputs.emplace_back(TensorInfo{DataType::Float32, DataShape{1, 1, 1, 3}});
    inputs.emplace_back(TensorInfo{DataType::Float32, DataShape{3}});
    RunResult result = model->run(inputs);
    if (result.ok()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        log(2, "test_onnx passed [{:s}] {:d}\n", runModeName(mode), ms.count());
    } else {
        log(4, "Error running test_onnx for {:s}: {:s}\n", runModeName(mode), result.error());
    }
}

std::unique_ptr<IModel> API::create_model(int mode, const std::uint8_t* data, std::size_t size,
                                         const NamesList& inputs, const NamesList& outputs, std::string_view name)
{
    if (mode == RunGpu && !gpu_usable()) {
        log(4, "GPU session requested, but GPU is not usable\n");
        return nullptr;
    }
    auto model = std::make_unique<Model>(*this, mode);
    if (!model->takeOptions(name) || !model->create(data, size))
        return nullptr;
    try {
        model->readEndpoints();
        if (!match_endpoints(model->inputs_, inputs) || !match_endpoints(model->outputs_, outputs)) {
            log(4, "NamesList mismatch. model: [{:s} => {:s}], parameters: [{:s} => {:s}]\n",
                                   joined(namesOf(model->inputs_)), joined(namesOf(model->outputs_)), joined(inputs),
                                   joined(outputs));
            return nullptr;
        }
    } catch (...) {
        report_exception();
        return nullptr;
    }
    return model;
}

bool API::decode_model(std::vector<std::uint8_t>& bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1024);
    const std::size_t printable =
        std::size_t(std::count_if(bytes.begin(), bytes.begin() + std::ptrdiff_t(n), [](std::uint8_t c) { return c >= 0x20 && c <= 0x7e; }));
    if (printable > 512)
        return true;
    bytes.resize(decrypt_model_data(bytes.data(), bytes.size()));
    return true;
}

FrameworkApi* initApi(const std::filesystem::path& library, std::string_view options)
{
    // the start-up gate (configuration file, else the adapter check), decided once per process
    if (startupGpuDisabled())
        disabledGpu = true;
    if (options.find("GPU=N") != std::string_view::npos) {
        log(1, "GPU disabled, opts = \"{:s}\"\n", options);
        disabledGpu = true;
    }
    SharedLib lib;
    try {
        lib = SharedLib(library.wstring(), 0);
        lib.keep_loaded = true; // the runtime keeps threads of its own: it is never unloaded
        log(1, "onnxruntime loaded: {}\n", bool(lib));
    } catch (const std::exception& e) {
        log(4, "Failed to load onnxruntime: {:s}\n", e.what());
    }
    const auto getApiBase = reinterpret_cast<OrtGetApiBaseFn>(lib.symbol("OrtGetApiBase"));
    if (!getApiBase) {
        log(4, "onnxruntime: OrtGetApiBase not found\n");
        return nullptr;
    }
    const OrtApiBase* base = getApiBase();
    if (!base) {
        log(4, "onnxruntime: OrtGetApiBase return nullptr\n");
        return nullptr;
    }
    const OrtApi* table = base->GetApi ? base->GetApi(kOrtApiVersion) : nullptr;
    if (!table) {
        log(4, "onnxruntime: GetApi return nullptr for version {:d}\n", kOrtApiVersion);
        return nullptr;
    }
    const char* version = base->GetVersionString ? base->GetVersionString() : nullptr;
    log(1, "onnxruntime version: {:s}\n", version ? version : "");
    log(1, "Ort::InitApi completed\n");
    auto api = std::make_unique<API>(table, version ? version : "");
    if (API::current) {
        log(4, "API already exists\n");
        throw std::runtime_error("API already exists");
    }
    API::current = api.get();
    api->library = std::move(lib);
    api->setUp(); // a failing status throws; the half-made API goes with it
    return api.release();
}

} // namespace Ort
} // namespace NN
} // namespace Orvex
