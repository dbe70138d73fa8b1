#pragma once

#include "nn/FrameworkApi.h"

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The one door through which a model runs: a list of sessions, each a model created for one run
// mode from the cached model bytes by a background task. Every failure on the way comes back as
// the error text of the result, never as an exception.
//
// Threads: run and prepare hold the manager's recursive mutex from start to end, so one model
// runs at a time and calls from several threads queue up.

namespace Orvex {
namespace NN {

class ModelSession
{
public:
    ModelSession(int mode, const std::string& name);
    ModelSession(ModelSession&&) = default;
    ModelSession& operator=(ModelSession&&) = default;
    ~ModelSession();

    const std::string& name() const { return name_; }
    int mode() const { return mode_; }
    // Waits for the creation the first time; its exception is rethrown once.
    IModel* model();

private:
    std::string name_;
    int mode_ = 0;
    std::future<std::unique_ptr<IModel>> pending_;
    std::unique_ptr<IModel> model_;
};

class ManagerCore
{
public:
    static ManagerCore& instance();
    // Destroys the instance (and empties the model cache); harmless without one.
    static void release();
    ~ManagerCore();

    void prepare(const std::vector<std::string_view>& cpu, const std::vector<std::string_view>& gpu);
    RunResult run(int mode, std::string_view name, const std::vector<Tensor>& inputs);
    RunResult runType(int mode, int modelType, const std::vector<Tensor>& inputs);

    int sessionCount() const { return int(sessions_.size()); }

private:
    ManagerCore() = default;
    std::recursive_mutex mutex_;
    std::vector<ModelSession> sessions_;
};

} // namespace NN
} // namespace Orvex
