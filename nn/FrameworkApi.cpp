#include "nn/FrameworkApi.h"

#include "nn/InferenceFramework.h"

namespace Orvex {
namespace NN {

const char* frameworkTypeName(int type)
{
    switch (type) {
    case 0: return "None";
    case 1: return "Tensorflow";
    case 2: return "Onxxruntime";
    default: return "";
    }
}

const char* runModeName(int mode)
{
    switch (mode) {
    case RunNone: return "Unknown";
    case RunCpu: return "CPU";
    case RunGpu: return "GPU";
    default: return "";
    }
}

std::vector<Tensor>& RunResult::value()
{
    if (!ok_)
        throw std::logic_error("RunResult: value of a failed run");
    return outputs_;
}

FrameworkApi::FrameworkApi()
{
    log(1, "FrameworkApi ctor\n");
}

FrameworkApi::~FrameworkApi()
{
    log(1, "~FrameworkApi\n");
}

RunResult NoModel::run(const std::vector<Tensor>&)
{
    return RunResult::failure(kNoFrameworkError);
}

const std::string& NoFramework::accel_name() const
{
    static const std::string none;
    return none;
}

} // namespace NN
} // namespace Orvex
