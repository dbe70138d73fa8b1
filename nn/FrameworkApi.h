#pragma once

#include "nn/Tensor.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The interfaces through which the model layer works: a framework (FrameworkApi) makes models
// (IModel) from model bytes; NoFramework and NoModel stand in when no runtime can be had, and every
// run of theirs fails with "AI module disabled".

namespace Orvex {
namespace NN {

enum class FrameworkType : int { None = 0, Tensorflow = 1, Onxxruntime = 2 };
// "None", "Tensorflow", "Onxxruntime"; empty outside 0 to 2.
const char* frameworkTypeName(int type);

// 0 none, 1 CPU, 2 GPU; printed "Unknown", "CPU", "GPU", and empty for any other value.
enum RunMode : int { RunNone = 0, RunCpu = 1, RunGpu = 2 };
const char* runModeName(int mode);

struct Endpoint
{
    std::string name;
    TensorInfo info;
};
using EndpointList = std::vector<Endpoint>;

// An error raised by the framework's own calls (ONNX Runtime statuses).
class Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The output tensors of a run, or its error text.
class RunResult
{
public:
    RunResult(std::vector<Tensor> outputs) : outputs_(std::move(outputs)), ok_(true) {}
    static RunResult failure(std::string text)
    {
        RunResult r{std::vector<Tensor>()};
        r.ok_ = false;
        r.error_ = std::move(text);
        return r;
    }
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Throws std::logic_error on a failed result.
    std::vector<Tensor>& value();
    const std::string& error() const { return error_; }

private:
    std::vector<Tensor> outputs_;
    std::string error_;
    bool ok_ = false;
};
// The same record under the name the model interfaces use.
using ModelResult = RunResult;


class IModel
{
public:
    virtual ~IModel() = default;
    virtual const EndpointList& inputs() const = 0;
    virtual const EndpointList& outputs() const = 0;
    virtual RunResult run(const std::vector<Tensor>& inputs) = 0;
};

class FrameworkApi
{
public:
    FrameworkApi();
    virtual ~FrameworkApi();
    FrameworkApi(const FrameworkApi&) = delete;
    FrameworkApi& operator=(const FrameworkApi&) = delete;

    // May give null (logged by the framework).
    virtual std::unique_ptr<IModel> create_model(int mode, const std::uint8_t* data, std::size_t size,
                                                const NamesList& inputs, const NamesList& outputs,
                                                std::string_view name) = 0;
    // The GPU accelerator in use; empty when the GPU cannot be used.
    virtual const std::string& accel_name() const = 0;
    virtual const char* model_extension() const = 0;
    // Turns the bytes of a model file into model data, in place; false when that fails.
    virtual bool decode_model(std::vector<std::uint8_t>& bytes) = 0;
    virtual int framework_id() const = 0;

    // Whether the framework has a GPU execution provider to run on.
    bool gpu_usable() const { return !accel_name().empty(); }

    // The same operations under the names the framework slot uses.
    std::unique_ptr<IModel> createModel(int mode, const std::uint8_t* data, std::size_t size, const NamesList& inputs,
                                        const NamesList& outputs, std::string_view name)
    {
        return create_model(mode, data, size, inputs, outputs, name);
    }
    const char* modelExtension() const { return model_extension(); }
    bool decodeModel(std::vector<std::uint8_t>& bytes) { return decode_model(bytes); }
    int frameworkType() const { return framework_id(); }
};

inline bool isGpuUsable(const FrameworkApi& api)
{
    return api.gpu_usable();
}

class NoModel : public IModel
{
public:
    const EndpointList& inputs() const override { return inputs_; }
    const EndpointList& outputs() const override { return outputs_; }
    RunResult run(const std::vector<Tensor>& inputs) override;

private:
    EndpointList inputs_;
    EndpointList outputs_;
};

class NoFramework : public FrameworkApi
{
public:
    std::unique_ptr<IModel> create_model(int, const std::uint8_t*, std::size_t, const NamesList&, const NamesList&,
                                        std::string_view) override
    {
        return std::make_unique<NoModel>();
    }
    const std::string& accel_name() const override;
    const char* model_extension() const override { return ".ox"; }
    bool decode_model(std::vector<std::uint8_t>&) override { return true; }
    int framework_id() const override { return int(FrameworkType::None); }
};

// The text of every model run of the disabled framework.
constexpr const char* kNoFrameworkError = "AI module disabled";

} // namespace NN
} // namespace Orvex
