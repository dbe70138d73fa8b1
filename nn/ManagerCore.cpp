/*
 * Keeps a list of loaded models and runs one at a time on request. run makes the list hold the
 * wanted model through prepare, each new ModelSession starts creating its model in a background
 * task, and the first use waits for that task. instanceMutex guards the pointer to the one
 * instance and mutex_ its session list; release takes them in that order.
 */
#include "nn/ManagerCore.h"

#include "nn/InferenceFramework.h"
#include "nn/ModelCatalogue.h"
#include "nn/ModelFiles.h"

#include <fmt/format.h>

namespace Orvex {
namespace NN {

namespace {

std::mutex instanceMutex;
ManagerCore* instancePointer = nullptr;

std::string quotedList(const std::vector<std::string_view>& names)
{
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += fmt::format("{:s}\"{:s}\"", i ? ", " : "", names[i]);
    return text + "]";
}

} // namespace

// The task holds its own copies of mode and name, so the session may be moved inside its vector
// while loading goes on. bytes stays alive until create_model has returned.
ModelSession::ModelSession(int mode, const std::string& name) : name_(name), mode_(mode)
{
    log(1, "ModelSession ctor( {:s}, \"{:s}\" )\n", runModeName(mode), name);
    pending_ = std::async(std::launch::async, [mode, name]() -> std::unique_ptr<IModel> {
        const LoadedModelsCache::Bytes bytes = LoadedModelsCache::get_data(name);
        return api()->create_model(mode, bytes->data(), bytes->size(), NamesList(), NamesList(), name);
    });
}

ModelSession::~ModelSession()
{
    model_.reset();
    if (pending_.valid())
        pending_.wait();
}

IModel* ModelSession::model()
{
    // pending_ is emptied before get can throw, so a failed load throws on the first call and
    // gives null on later ones. run then reports the exception's text first and the "is empty"
    // text after that.
    if (pending_.valid()) {
        auto task = std::move(pending_);
        model_ = task.get();
    }
    return model_.get();
}

ManagerCore& ManagerCore::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instancePointer) {
        instancePointer = new ManagerCore();
        log(1, "ManagerCore ctor\n");
    }
    return *instancePointer;
}

void ManagerCore::release()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    delete instancePointer;
    instancePointer = nullptr;
}

ManagerCore::~ManagerCore()
{
    log(1, "~ManagerCore\n");
    {
        // Sessions go first: their destructors wait for running creation tasks, which could
        // otherwise put models back into the cache after it is cleared.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        sessions_.clear();
    }
    LoadedModelsCache::clear();
}

void ManagerCore::prepare(const std::vector<std::string_view>& cpu, const std::vector<std::string_view>& gpu)
{
    log(1, "ManagerCore::prepare( {:s}, {:s} )\n", quotedList(cpu), quotedList(gpu));
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto has = [this](int mode, std::string_view name) {
        for (const ModelSession& s : sessions_)
            if (s.mode() == mode && s.name() == name)
                return true;
        return false;
    };
    // The list is kept when it holds everything asked for, extras included: with A and B there for
    // the CPU, asking for A alone changes nothing. Asking for C drops both before C is created.
    // The names must not be views into sessions_, as they are read after it is cleared.
    bool current = true;
    for (std::string_view n : cpu)
        current = current && has(RunCpu, n);
    for (std::string_view n : gpu)
        current = current && has(RunGpu, n);
    if (current)
        return;
    if (!sessions_.empty()) {
        std::string old = "[";
        for (std::size_t i = 0; i < sessions_.size(); ++i)
            old += fmt::format("{:s}{:s}:{:s}", i ? ", " : "", sessions_[i].name(), runModeName(sessions_[i].mode()));
        log(1, "ManagerCore::prepare, rebuild list:\nOLD: {:s}]\nNEW CPU: {:s}, GPU: {:s}\n", old,
                               quotedList(cpu), quotedList(gpu));
    }
    sessions_.clear();
    for (std::string_view n : cpu)
        sessions_.emplace_back(RunCpu, std::string(n));
    for (std::string_view n : gpu)
        sessions_.emplace_back(RunGpu, std::string(n));
}

RunResult ManagerCore::run(int mode, std::string_view name, const std::vector<Tensor>& inputs)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    try {
        if (currentFrameworkType() <= int(FrameworkType::None))
            return RunResult::failure(kNoFrameworkError); // nothing to load without a runtime
        // Any mode but RunCpu is prepared as GPU. RunNone then matches no session's mode and ends
        // in the not-found failure.
        if (mode == RunCpu)
            prepare({name}, {});
        else
            prepare({}, {name});
        ModelSession* session = nullptr;
        for (ModelSession& s : sessions_)
            if (s.mode() == mode && s.name() == name) {
                session = &s;
                break;
            }
        if (!session)
            return RunResult::failure("ManagerCore::run - not found in list after prepare!");
        IModel* model = session->model();
        if (!model) {
            const std::string text = fmt::format("model {:s} for {:s} is empty (error loading?)", name, runModeName(mode));
            log(4, "{:s}\n", text);
            return RunResult::failure(text);
        }
        log(1, "ManagerCore::run( {:s}, \"{:s}\" )\n", runModeName(mode), name);
        return model->run(inputs);
    } catch (const std::exception& e) {
        log(4, "ManagerCore::run, exception caught: {:s}\n", e.what());
        return RunResult::failure(e.what());
    }
}

RunResult ManagerCore::runType(int mode, int modelType, const std::vector<Tensor>& inputs)
{
    return run(mode, modelFileName(modelType, mode), inputs);
}

} // namespace NN
} // namespace Orvex
