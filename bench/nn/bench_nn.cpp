// The inpainting pipeline against a bare run of the same model through ONNX Runtime's C interface:
// the same 512 x 512 input, one pipeline call or one Run per iteration, items = pixels. The model
// is nn_models.py's small convolutional network; the pipeline's share is everything around the Run
// (resizes, packing, the session layer, the blend). Skips when the runtime is not installed.

#include "NnFixture.h"

#include "nn/InferenceFramework.h"
#include "nn/InpaintingService.h"
#include "nn/ManagerCore.h"
#include "nn/detail/OrtCApi.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <dlfcn.h>

#include <cmath>
#include <memory>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kSide = 512;

// Both benchmarks share one Setup. The constructor leaves ready false at the first step that
// fails, and each benchmark turns that into a skip instead of a crash.
struct Setup
{
    NnTest::Environment env;
    bool ready = false;
    // The model file's raw bytes, which the bare run hands to the runtime from memory.
    QByteArray plainModel;

    Setup()
    {
        if (!env.valid() || !env.installRuntime() || !env.makeModels() ||
            !env.installModel(QStringLiteral("Inpaint_conv"), QStringLiteral("Inpaint")))
            return;
        QFile f(env.plainModel(QStringLiteral("Inpaint_conv")));
        if (!f.open(QIODevice::ReadOnly))
            return;
        plainModel = f.readAll();
        NN::logSink = [](int, const std::string&) {};
        NnTest::useTestKey();
        // Both conditions must hold: a successful initialisation under another framework type
        // still leaves ready false.
        ready = NN::initOnnxruntime(std::string()) && NN::currentFrameworkType() == 2;
    }
};

// Made on first use and destroyed by main before the layer's own statics go.
Setup* current = nullptr;

// A failed Setup is kept and not retried, so the second benchmark skips for the same reason as the
// first. Callers reach it before their timed loop, so its cost stays out of the figures.
Setup& setup()
{
    if (!current)
        current = new Setup();
    return *current;
}

// Mask 0x1c has bits 2, 3 and 4 set, matching channel ids 2 + c below. Samples stay within 0.1 to
// 0.9, and the period of 977 does not divide into rows of 512, so neighbouring rows differ. The
// last argument of setData is the row stride in bytes: 512 * 4 = 2048.
PixelPlane image()
{
    PixelPlane plane(0x1cu, ChannelF32, ISize(kSide, kSide));
    std::vector<float> v(std::size_t(kSide) * kSide);
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = 0.5f + 0.4f * std::sin(float(i % 977) * 0.01f * float(c + 1));
        setData(*plane.channelRW(2 + c), plane.rect(), v.data(), unsigned(kSide * sizeof(float)));
    }
    return plane;
}

void BM_PipelineRemoveSubject(benchmark::State& state)
{
    if (!setup().ready) {
        state.SkipWithError("ONNX Runtime or python3-onnx missing");
        return;
    }
    const PixelPlane source = image();
    DataChannel mask(ISize(kSide, kSide), ChannelU8);
    const std::uint8_t full = 255;
    mask.fillRect(IRect(150, 150, 360, 360), &full);
    for (auto _ : state) {
        // A fresh copy lets every iteration start from the same pixels, not from the previous
        // result. The copy is inside the timed loop and counts towards the pipeline's time.
        PixelPlane plane(source);
        QString error;
        // the mark widened by its side ten times: the whole image is the work area
        if (!NN::NN_RemoveSubject(plane, mask, 1000, -1, error, nullptr)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(plane);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
// Wall-clock time, because by default the library reports the CPU time of the main thread alone
// and would miss work done on other threads.
BENCHMARK(BM_PipelineRemoveSubject)->Unit(benchmark::kMillisecond)->UseRealTime();

// A null status means success. The macro uses the names state and api and a bare return, so it
// fits only in a void function that has both in scope.
#define ORT_CHECK(call)                                                                                                \
    if (OrtStatus* status = (call)) {                                                                                  \
        state.SkipWithError(api->GetErrorMessage(status));                                                             \
        return;                                                                                                        \
    }

void BM_BareOrtRun(benchmark::State& state)
{
    if (!setup().ready) {
        state.SkipWithError("ONNX Runtime or python3-onnx missing");
        return;
    }
    void* library = dlopen(ORVEX_ORT_LIBRARY, RTLD_NOW);
    // Each link passes a null on, so the one check of api below covers a library that does not
    // load, a missing symbol and an API version the runtime does not offer.
    const auto getApiBase = library ? reinterpret_cast<OrtGetApiBaseFn>(dlsym(library, "OrtGetApiBase")) : nullptr;
    const OrtApi* api = getApiBase ? getApiBase()->GetApi(kOrtApiVersion) : nullptr;
    if (!api) {
        state.SkipWithError("no ONNX Runtime");
        return;
    }
    OrtEnv* env = nullptr;
    OrtSessionOptions* options = nullptr;
    OrtSession* session = nullptr;
    OrtMemoryInfo* memory = nullptr;
    ORT_CHECK(api->CreateEnv(kOrtLogError, "bench", &env));
    // The options stay as created, so the bare session runs with the runtime's default threading
    // and graph optimisation.
    ORT_CHECK(api->CreateSessionOptions(&options));
    const QByteArray& model = setup().plainModel;
    ORT_CHECK(api->CreateSessionFromArray(env, model.constData(), std::size_t(model.size()), options, &session));
    ORT_CHECK(api->CreateCpuMemoryInfo(kOrtDeviceAllocator, kOrtMemTypeDefault, &memory));
    std::vector<float> input(std::size_t(kSide) * kSide * 4, 0.25f);
    const std::int64_t shape[] = {1, kSide, kSide, 4};
    OrtValue* value = nullptr;
    // The tensor wraps input's buffer without copying it, so the vector must stay alive and
    // unresized until value is released. The length is in bytes: 512 * 512 * 4 floats make 4 MiB.
    ORT_CHECK(api->CreateTensorWithDataAsOrtValue(memory, input.data(), input.size() * sizeof(float), shape, 4,
                                                  kOrtElementFloat, &value));
    const char* inName = "image";
    const char* outName = "result";
    for (auto _ : state) {
        // A null out makes the runtime allocate the result, which has to be released in each
        // iteration or memory would grow with the iteration count.
        OrtValue* out = nullptr;
        ORT_CHECK(api->Run(session, nullptr, &inName, &value, 1, &outName, 1, &out));
        api->ReleaseValue(out);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    // Released in reverse order of creation, so the session goes before the environment it was
    // created in.
    api->ReleaseValue(value);
    api->ReleaseMemoryInfo(memory);
    api->ReleaseSession(session);
    api->ReleaseSessionOptions(options);
    api->ReleaseEnv(env);
}
BENCHMARK(BM_BareOrtRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Still null when the command line selects no benchmark that calls setup(); delete then does
    // nothing.
    delete current;
    return 0;
}
