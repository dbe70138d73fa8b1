// The inpainting run through ONNX Runtime with tiny test models made by nn_models.py and enciphered
// by the openssl tool: its result against the numpy reference, every failure of the model road with
// its message, cancelling at any point, the tiled run of an up-scaler against the untiled run and
// its formula, and the return of large work areas through the up-scaler.

#include "NnFixture.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProcessingFactory.h"

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "nn/InferenceFramework.h"
#include "nn/InpaintingService.h"
#include "nn/ManagerCore.h"
#include "nn/ModelCatalogue.h"
#include "nn/ModelFiles.h"
#include "nn/NeuralUpscale.h"
#include "nn/TensorLayout.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>

#include <atomic>
#include <functional>
#include <cmath>
#include <thread>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// A channel set is a bit mask with bit 1 << id for a channel, as the Alpha bit added further down
// shows. 0x1c sets bits 2, 3 and 4, and the loops from Red to Blue rely on these ids being
// consecutive.
constexpr unsigned kRgb = 0x1cu;

// Returns the samples row by row without gaps, so pixel (x, y) lies at y * width + x. The row
// pitch is passed in bytes and counts four-byte floats. Tests with integer planes therefore copy
// them into a ChannelF32 plane before they read them here.
std::vector<float> readChannel(const PixelPlane& plane, int id)
{
    std::vector<float> v(std::size_t(plane.width()) * std::size_t(plane.height()));
    getData(*plane.channel(id), plane.rect(), v.data(), unsigned(plane.width() * sizeof(float)));
    return v;
}

// The counterpart of readChannel with the same packed order. v must hold width * height floats,
// because its size is not checked and the pitch alone says how much is read.
void writeChannel(PixelPlane& plane, int id, const std::vector<float>& v)
{
    setData(*plane.channelRW(id), plane.rect(), v.data(), unsigned(plane.width() * sizeof(float)));
}

// Smooth colours that differ per channel and pixel, 0 to 1.
PixelPlane testImage(int w, int h)
{
    PixelPlane plane(kRgb, ChannelF32, ISize(w, h));
    // The sine keeps the values within 0.05 to 0.95, clear of both ends of the range. The
    // horizontal frequency grows with c and the phase shifts by c, so swapped channels or shifted
    // pixels show up in a comparison. Equal sizes give equal images, which lets a test call this
    // again instead of keeping a copy.
    for (int c = 0; c < 3; ++c) {
        std::vector<float> v(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                    0.5f + 0.45f * std::sin(0.031f * float(x * (c + 1)) + 0.017f * float(y) + float(c));
        writeChannel(plane, ChannelIds::Red + c, v);
    }
    return plane;
}

// A disc of 255 with a soft rim, centred at (cx, cy).
DataChannel discMask(const ISize& size, int cx, int cy, int radius)
{
    std::vector<std::uint8_t> m(std::size_t(size.width) * std::size_t(size.height), 0);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // The rim is about 16 pixels wide and lies inside the radius. With radius 40, a pixel
            // 24 from the centre gives 256, cut to 255, one at 30 gives 160, and from 40 outwards
            // it is 0. The conversion to a byte truncates, so a value below 1 counts as unmarked.
            const double v = std::min(255.0, std::max(0.0, (radius - d) * 16.0));
            m[std::size_t(y) * std::size_t(size.width) + std::size_t(x)] = std::uint8_t(v);
        }
    DataChannel mask(size, ChannelU8);
    setData(mask, mask.rect(), m.data(), unsigned(size.width));
    return mask;
}

// The bounds of the samples equal to value.
IRect contentBoundsOf(const DataChannel& c, std::uint8_t value)
{
    std::vector<std::uint8_t> v(std::size_t(c.width()) * std::size_t(c.height()));
    getData(c, c.rect(), v.data(), unsigned(c.width()));
    // Starts inverted, so the first match sets all four sides; right and bottom are exclusive. If
    // no sample matches, the inverted rectangle is returned, which equals no real area and so
    // fails a comparison with one.
    IRect r(c.width(), c.height(), 0, 0);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (v[std::size_t(y) * std::size_t(c.width()) + std::size_t(x)] == value)
                r = IRect(std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1));
    return r;
}

// Exact comparison of the three colour channels with no tolerance. Transparency is not looked at,
// so a test that cares about it compares the Alpha channel itself. Planes of different sizes
// compare unequal through the lengths of their vectors.
bool samePlane(const PixelPlane& a, const PixelPlane& b)
{
    for (int c = ChannelIds::Red; c <= ChannelIds::Blue; ++c)
        if (readChannel(a, c) != readChannel(b, c))
            return false;
    return true;
}

// The runtime, the models and the started framework are set up once and shared by the suite.
// Between tests the log, the key, the loaded models and the Inpaint file are reset, but not the
// PhotoX2 file or the tensor layout. A test that replaces PhotoX2 has to put it back, and one that
// depends on the layout has to set it.
class InpaintRun : public ::testing::Test
{
protected:
    // The order matters: the runtime library has to be in its folder before the framework starts,
    // and the sink is switched first so that the start is captured too.
    static void SetUpTestSuite()
    {
        env = new NnTest::Environment();
        ASSERT_TRUE(env->valid());
        ASSERT_TRUE(env->installRuntime()) << "ONNX Runtime is not installed (scripts/install-deps)";
        ASSERT_TRUE(env->makeModels()) << "nn_models.py failed (python3-onnx)";
        ASSERT_TRUE(env->installModel(QStringLiteral("Inpaint"), QStringLiteral("Inpaint")));
        ASSERT_TRUE(env->installModel(QStringLiteral("PhotoX2"), QStringLiteral("PhotoX2")));
        NN::logSink = &NnTest::capture;
        NnTest::useTestKey();
        ASSERT_TRUE(NN::initOnnxruntime(std::string()));
        // initOnnxruntime also returns true when it falls back to the disabled framework, which
        // has type 0. This check is what proves that the real runtime is running.
        ASSERT_EQ(NN::currentFrameworkType(), 2);
    }
    // The sink and the cipher are global to the process, so they are put back for suites that run
    // after this one.
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
        NN::logSink = &NN::stdoutLogSink;
        NN::clearModelCipher();
    }
    void SetUp() override
    {
        NnTest::clearLogged();
        // The key is set again for each test because a test may clear it, as the "no key" case
        // does.
        NnTest::useTestKey();
    }
    void TearDown() override
    {
        // the next test reads its model files again
        NN::ManagerCore::release();
        // Tests overwrite or remove this file, so the proper model is put back under its name for
        // whichever test runs next.
        ASSERT_TRUE(env->installModel(QStringLiteral("Inpaint"), QStringLiteral("Inpaint")));
    }

    static NnTest::Environment* env;
};

NnTest::Environment* InpaintRun::env = nullptr;

} // namespace

// Runs the removal in place, hands the same picture and mask to the script as raw files, and
// compares its answer with the run's, sample by sample. With a 512 x 512 work area the network
// sees the pixels unscaled, so the difference is not blurred by a resize.
TEST_F(InpaintRun, TheRebuiltAreaEqualsTheNumpyReference)
{
    PixelPlane image = testImage(512, 512);
    // The run paints into image itself, so the copy has to be taken before it. It is both the
    // script's input and the yardstick for changed pixels.
    const PixelPlane before(image);
    // the mark's bounds widened by ten times their side cover the whole image: no resizing
    const DataChannel mask = discMask(image.size(), 250, 270, 90);
    QString error;
    ASSERT_TRUE(NN::NN_RemoveSubject(image, mask, 1000, -1, error, nullptr)) << error.toStdString();
    EXPECT_TRUE(NN::inpaintingAvailable());

    std::vector<float> interleaved(512 * 512 * 3);
    // Planar to interleaved: sample i of channel c goes to i * 3 + c, so the second colour of
    // pixel 2 lands at index 7. The comparison below reads the script's answer with the same
    // index.
    for (int c = 0; c < 3; ++c) {
        const std::vector<float> v = readChannel(before, ChannelIds::Red + c);
        for (std::size_t i = 0; i < v.size(); ++i)
            interleaved[i * 3 + std::size_t(c)] = v[i];
    }
    std::vector<std::uint8_t> m(512 * 512);
    getData(mask, mask.rect(), m.data(), 512);
    QFile imageFile(env->path(QStringLiteral("image.f32"))), maskFile(env->path(QStringLiteral("mask.u8")));
    ASSERT_TRUE(imageFile.open(QIODevice::WriteOnly) && maskFile.open(QIODevice::WriteOnly));
    imageFile.write(reinterpret_cast<const char*>(interleaved.data()), qint64(interleaved.size() * sizeof(float)));
    maskFile.write(reinterpret_cast<const char*>(m.data()), qint64(m.size()));
    // Both files are closed before the script starts, because QFile buffers its writes and another
    // process could otherwise read files that are cut short.
    imageFile.close();
    maskFile.close();
    ASSERT_TRUE(NnTest::runModelsScript({QStringLiteral("inpaint-ref"), imageFile.fileName(), maskFile.fileName(),
                                         env->path(QStringLiteral("expected.f32")), QStringLiteral("512"),
                                         QStringLiteral("512")}));
    QFile expectedFile(env->path(QStringLiteral("expected.f32")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QByteArray expectedBytes = expectedFile.readAll();
    // 512 x 512 x 3 floats are 3145728 bytes. The loop below indexes the answer without a bound,
    // so a shorter file has to end the test here.
    ASSERT_EQ(std::size_t(expectedBytes.size()), interleaved.size() * sizeof(float));
    const float* expected = reinterpret_cast<const float*>(expectedBytes.constData());

    double worst = 0;
    int changed = 0, outsideChanged = 0;
    for (int c = 0; c < 3; ++c) {
        const std::vector<float> got = readChannel(image, ChannelIds::Red + c);
        const std::vector<float> old = readChannel(before, ChannelIds::Red + c);
        for (std::size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, double(std::fabs(got[i] - expected[i * 3 + std::size_t(c)])));
            changed += got[i] != old[i];
            outsideChanged += m[i] == 0 && got[i] != old[i];
        }
    }
    // The reference is computed by other code, so rounding may differ slightly; the bound is an
    // absolute one on samples of 0 to 1.
    EXPECT_LE(worst, 1e-5);
    // The disc of radius 90 covers about 25400 pixels. Over three channels more than 60000 samples
    // have to change, so a run that returns true but paints little or nothing fails.
    EXPECT_GT(changed, 3 * 20000);
    // No tolerance here: where the mask is 0 the sample has to keep its exact bits, even though
    // the pixel went through the network as part of the work area.
    EXPECT_EQ(outsideChanged, 0);
}

// Each case spoils the model file or the key, runs the removal on a fresh image and expects false,
// a text that starts with the given words, and an unchanged image.
TEST_F(InpaintRun, EveryFailureOfTheModelRoadHasItsMessageAndLeavesTheImage)
{
    // The proper model in enciphered form, kept in memory so that a case can install a shortened
    // copy of it.
    const QByteArray good = NnTest::encipher(env->plainModel(QStringLiteral("Inpaint")), NnTest::kKeyHex, NnTest::kIvHex);
    QFile plain(env->plainModel(QStringLiteral("Inpaint")));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray plainBytes = plain.readAll();
    QFile truncated(env->path(QStringLiteral("plain/Truncated.onnx")));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(plainBytes.left(plainBytes.size() / 2));
    truncated.close();
    // bytes that decipher well but are no model: the plain model's bytes in reverse
    QFile damaged(env->path(QStringLiteral("plain/Damaged.onnx")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    const std::string reversed(plainBytes.crbegin(), plainBytes.crend());
    damaged.write(reversed.data(), qint64(reversed.size()));
    damaged.close();
    const std::string modelPath = (env->modelsFolder() + QStringLiteral("/Inpaint.ox")).toStdString();

    struct Case
    {
        const char* what;
        // Runs just before the removal, after the loop has released the models and set the proper
        // key, so it can undo either.
        std::function<void()> arrange;
        std::string message; // the text after "NN_RemoveSubject: ", up to its length
    };
    // EVP_DecryptFinal_ex refuses a last block with wrong padding as well as a leftover part of a
    // block, so a wrong key and a cut file give the same text. Failures while the model is created
    // all read "is empty"; their real reason goes to the log. The buffer of 786432 floats is 512 x
    // 512 x 3, while four channels would need 1048576.
    const Case cases[] = {
        {"no model file", [&] { QFile::remove(QString::fromStdString(modelPath)); }, "Error loading " + modelPath},
        {"wrong key", [&] { env->installModel(QStringLiteral("Inpaint"), QStringLiteral("Inpaint"), "ff112233445566778899aabbccddeeff0102030405060708090a0b0c0d0e0f10"); },
         "EVP_DecryptFinal_ex failed"},
        {"no key", [&] { NN::clearModelCipher(); }, "Model key not set"},
        {"length not a multiple of the block", [&] { env->installBytes(QStringLiteral("Inpaint"), good.left(good.size() - 5)); },
         "EVP_DecryptFinal_ex failed"},
        {"truncated model", [&] { env->installModel(QStringLiteral("Truncated"), QStringLiteral("Inpaint")); },
         "model Inpaint for CPU is empty (error loading?)"},
        {"other input shape", [&] { env->installModel(QStringLiteral("Inpaint_small"), QStringLiteral("Inpaint")); },
         "ONNX error ORT_INVALID_ARGUMENT (2): "},
        {"two inputs", [&] { env->installModel(QStringLiteral("Inpaint_two"), QStringLiteral("Inpaint")); },
         "Model inputs count: 2, passed on run: 1"},
        {"NaN answer", [&] { env->installModel(QStringLiteral("Inpaint_nan"), QStringLiteral("Inpaint")); },
         "the model's answer holds values that are not numbers"},
        {"empty file", [&] { env->installBytes(QStringLiteral("Inpaint"), QByteArray()); }, "Error loading " + modelPath},
        {"damaged model", [&] { env->installModel(QStringLiteral("Damaged"), QStringLiteral("Inpaint")); },
         "model Inpaint for CPU is empty (error loading?)"},
        {"binary16 answer", [&] { env->installModel(QStringLiteral("Inpaint_half"), QStringLiteral("Inpaint")); },
         "the model's answer Float16 [1, 512, 512, 3] is not 512 x 512 x 3 floats"},
        {"four channels", [&] { env->installModel(QStringLiteral("Inpaint_wide"), QStringLiteral("Inpaint")); },
         "too small out buffer (786432) for [1, 512, 512, 4]"},
        {"an upscaler's file", [&] { env->installModel(QStringLiteral("PhotoX2"), QStringLiteral("Inpaint")); },
         "ONNX error ORT_INVALID_ARGUMENT (2): "},
        {"planar answer", [&] { env->installModel(QStringLiteral("Inpaint_planar"), QStringLiteral("Inpaint")); },
         "the model's answer Float32 [1, 3, 512, 512] is not 512 x 512 x 3 floats"},
        // refused when its outputs are read, at the model's creation
        {"six dimensions", [&] { env->installModel(QStringLiteral("Inpaint_rank6"), QStringLiteral("Inpaint")); },
         "model Inpaint for CPU is empty (error loading?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the release the model loaded by the previous case could answer instead of the
        // new file. The key has to come before arrange, or the "no key" case would get its key
        // back.
        NN::ManagerCore::release();
        NnTest::useTestKey();
        c.arrange();
        PixelPlane image = testImage(300, 200);
        const PixelPlane before(image);
        const DataChannel mask = discMask(image.size(), 150, 100, 40);
        QString error;
        EXPECT_FALSE(NN::NN_RemoveSubject(image, mask, 25, -1, error, nullptr));
        const std::string text = error.toStdString();
        // 18 is the length of "NN_RemoveSubject: ". Cutting the text to the expected length lets
        // the runtime's own messages go on with details that the test does not fix.
        EXPECT_EQ(text.substr(0, 18 + c.message.size()), "NN_RemoveSubject: " + c.message) << text;
        EXPECT_TRUE(samePlane(image, before));
    }
    // the truncated model's and the six-dimensional answer's own reasons reached the log
    EXPECT_TRUE(NnTest::loggedContains("ONNX error ORT_INVALID_PROTOBUF"));
    // The log is cleared in SetUp and not between the cases, so lines from the whole loop can
    // still be found here.
    EXPECT_TRUE(NnTest::loggedContains("GetDimensionsCount() = 6, MaxDims = 5"));
}

// Creates models directly from the plain bytes, past the file reading and deciphering. A refusal
// is a null model and a log line, not an exception.
TEST_F(InpaintRun, ExpectedEndpointNamesThatTheModelLacksGiveNoModel)
{
    QFile plain(env->plainModel(QStringLiteral("Inpaint")));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray bytes = plain.readAll();
    // Points into bytes, which has to stay alive and unchanged for the calls below.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    NN::FrameworkApi* api = NN::api();
    // The control: the same bytes with the right names do give a model, so the refusal below comes
    // from the name "img" and not from the file.
    EXPECT_TRUE(api->create_model(NN::RunCpu, data, std::size_t(bytes.size()), {"image"}, {"result"}, "Inpaint"));
    NnTest::clearLogged();
    EXPECT_FALSE(api->create_model(NN::RunCpu, data, std::size_t(bytes.size()), {"img"}, {"result"}, "Inpaint"));
    EXPECT_TRUE(NnTest::loggedContains("NamesList mismatch. model: [image => result], parameters: [img => result]\n"));
    // The name lists are empty, so the refusal is not about names: a GPU session is turned down as
    // long as the framework reports the GPU as not usable.
    EXPECT_FALSE(api->create_model(NN::RunGpu, data, std::size_t(bytes.size()), {}, {}, "Inpaint"));
    EXPECT_TRUE(NnTest::loggedContains("GPU session requested, but GPU is not usable\n"));
}

namespace {

// Cancels when the given number of steps has been counted.
class CancelAfter : public ProgressData
{
public:
    // steps has to be positive. Starting from 0 or less, neither overload sees the count cross
    // zero and nothing is ever cancelled. A huge count such as 1 << 30 serves as "let it finish".
    explicit CancelAfter(int steps) : left_(steps) {}
    void step() override
    {
        ProgressData::step();
        // The test for exactly 0 makes the cancel happen at one step and not again at the steps
        // after it.
        if (--left_ == 0)
            Cancel();
    }
    void step(int n) override
    {
        ProgressData::step(n);
        // A step of n may jump over 0, so the crossing is tested. With 3 left, step(5) gives -2,
        // and -2 + 5 is above 0: cancel. The next step(5) gives -7, and -7 + 5 is not above 0:
        // nothing more happens.
        if ((left_ -= n) <= 0 && left_ + n > 0)
            Cancel();
    }

private:
    // Atomic, so that steps counted from several threads are all subtracted.
    std::atomic<int> left_;
};

} // namespace

TEST_F(InpaintRun, ACancelAtAnyPointLeavesTheImageAndGivesNoText)
{
    // The counts are spread to hit different stages of the run. Each has to be reached, or
    // IsCanceled below fails, so a change that makes this run count fewer than 2600 steps needs
    // smaller numbers here.
    for (int steps : {1, 40, 300, 700, 1200, 1600, 2100, 2600}) {
        SCOPED_TRACE(steps);
        PixelPlane image = testImage(400, 300);
        const PixelPlane before(image);
        const DataChannel mask = discMask(image.size(), 200, 150, 60);
        CancelAfter progress(steps);
        QString error = QStringLiteral("untouched");
        EXPECT_FALSE(NN::NN_RemoveSubject(image, mask, 25, -1, error, &progress));
        EXPECT_TRUE(progress.IsCanceled());
        // A cancel is not an error: the function returns false but leaves the caller's text alone,
        // and the caller tells the two apart through IsCanceled.
        EXPECT_EQ(error, QStringLiteral("untouched"));
        EXPECT_TRUE(samePlane(image, before));
    }
    // a run with enough steps to spare finishes
    PixelPlane image = testImage(400, 300);
    const DataChannel mask = discMask(image.size(), 200, 150, 60);
    CancelAfter progress(1 << 30);
    QString error;
    EXPECT_TRUE(NN::NN_RemoveSubject(image, mask, 25, -1, error, &progress)) << error.toStdString();
}

TEST_F(InpaintRun, ACancelDuringTheModelRunTakesEffectWhenTheRunReturns)
{
    PixelPlane image = testImage(400, 300);
    const PixelPlane before(image);
    const DataChannel mask = discMask(image.size(), 200, 150, 60);
    ProgressData progress;
    // Ends the watcher's wait if the run returns without having shown the busy state; otherwise
    // the join below would hang.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        // the busy state marks the model run
        while (!done && !progress.isIndeterminate())
            std::this_thread::yield();
        progress.Cancel();
    });
    QString error = QStringLiteral("untouched");
    // The result is kept and checked after the join. Leaving the test with the thread still
    // joinable would end the process through std::terminate.
    const bool ok = NN::NN_RemoveSubject(image, mask, 25, -1, error, &progress);
    done = true;
    watcher.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_TRUE(samePlane(image, before));
    // The busy state has to be taken back on the cancelled way out too, or a progress display
    // would stay busy.
    EXPECT_FALSE(progress.isIndeterminate());
}

TEST_F(InpaintRun, TiledUpscalingEqualsTheUntiledRunAndTheFormula)
{
    // PhotoX2: tiles of 512 with an overlap of 16; 1100 x 700 takes 3 x 2 tiles
    const PixelPlane source = testImage(1100, 700);
    // tiles in blue, green, red order still leave every channel in its own place
    NN::setTensorLayout({ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red});
    PixelPlane tiled(kRgb, ChannelF32, ISize(2200, 1400));
    QString error;
    ProgressData progress;
    ASSERT_TRUE(NN::runTiled(tiled, source, NN::ModelPhotoX2, 512, 16, error, &progress)) << error.toStdString();
    // One step for each tile. A tile of 512 with an overlap of 16 advances by 496: (1100 - 16) /
    // 496 is 2.2, so 3 columns, and (700 - 16) / 496 is 1.4, so 2 rows.
    EXPECT_EQ(progress.stepCount(), 6);
    PixelPlane whole(kRgb, ChannelF32, ISize(2200, 1400));
    // A tile of 2048 is larger than the source both ways, so the whole plane goes through the
    // model at once and has no seams to compare against.
    ASSERT_TRUE(NN::runTiled(whole, source, NN::ModelPhotoX2, 2048, 16, error, nullptr)) << error.toStdString();
    double worst = 0, worstFormula = 0;
    for (int c = ChannelIds::Red; c <= ChannelIds::Blue; ++c) {
        const std::vector<float> a = readChannel(tiled, c), b = readChannel(whole, c), s = readChannel(source, c);
        for (int y = 0; y < 1400; ++y)
            for (int x = 0; x < 2200; ++x) {
                const std::size_t i = std::size_t(y) * 2200 + std::size_t(x);
                worst = std::max(worst, double(std::fabs(a[i] - b[i])));
                // The test model doubles by repetition: output pixel (5, 3) comes from source
                // pixel (2, 1). The answer depends on that one pixel, so two overlapping tiles
                // agree and a cross-fade between them changes nothing beyond rounding.
                const float v = s[std::size_t(y / 2) * 1100 + std::size_t(x / 2)];
                worstFormula = std::max(worstFormula, std::fabs(double(a[i]) - (0.25 + 0.5 * double(v) * v)));
            }
    }
    EXPECT_LE(worst, 1e-6);
    EXPECT_LE(worstFormula, 1e-6);
}

TEST_F(InpaintRun, NeuralUpscalePathsAndTheirRefusals)
{
    PixelPlane source(kRgb, ChannelU8, ISize(100, 80));
    const std::uint8_t v = 200;
    for (int c = ChannelIds::Red; c <= ChannelIds::Blue; ++c)
        source.channelRW(c)->fillRect(source.rect(), &v);
    // The left half of green gets another value. The three channels then differ, and a mix-up of
    // channel order or of left and right shows in the result.
    std::uint8_t g = 10;
    source.channelRW(ChannelIds::Green)->fillRect(IRect(0, 0, 50, 80), &g);
    PixelPlane out;
    QString error;
    // The layout is a global setting. The reversed order is set on purpose, so that the check
    // after the run proves the upscaler sets its own.
    NN::setTensorLayout({ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red});
    ASSERT_TRUE(NN::NN_Upscale(source, out, 2.0, 0, error, nullptr)) << error.toStdString();
    const PixelFormat layout = NN::tensorLayout();
    EXPECT_EQ(layout.id(0), ChannelIds::Red) << "the upscaler's tiles are red, green, blue";
    EXPECT_EQ(layout.count(), 3);
    EXPECT_EQ(layout.pixelSize(), 12);
    ASSERT_EQ(out.size(), ISize(200, 160));
    std::uint8_t got = 0;
    std::vector<std::uint8_t> green(200 * 160);
    getData(*out.channel(ChannelIds::Green), out.rect(), green.data(), 200);
    // The model's formula followed by rounding to a byte: 200 is 0.7843, giving 0.5576 and so 142;
    // 10 is 0.0392, giving 0.2508 and so 64.
    const auto expected = [](double x) { return std::uint8_t(std::lround(255 * (0.25 + 0.5 * x * x))); };
    EXPECT_EQ(green[0], expected(10 / 255.0));
    // The last column of the first row. The border at source column 50 lies at output column 100,
    // so this pixel comes from the right half.
    EXPECT_EQ(green[199], expected(200 / 255.0));
    EXPECT_TRUE(out.channel(ChannelIds::Red)->isUniformAll(&got));
    EXPECT_EQ(got, expected(200 / 255.0));

    error = QStringLiteral("untouched");
    // An unknown method at a factor that needs a model gives false and leaves the text alone,
    // unlike the factor of 0 below, which sets a text.
    EXPECT_FALSE(NN::NN_Upscale(source, out, 2.0, 3, error, nullptr));
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_FALSE(NN::NN_Upscale(source, out, 0.0, 0, error, nullptr));
    EXPECT_EQ(error, QStringLiteral("Invalid parameters"));
    // Method 3, refused above at factor 2, does no harm here because the small factor takes
    // another road.
    EXPECT_TRUE(NN::NN_Upscale(source, out, 1.2, 3, error, nullptr)) << "the classic path for small factors";
    EXPECT_EQ(out.size(), ISize(120, 96));
    // no PhotoX4 model installed: the model road's text
    EXPECT_FALSE(NN::NN_Upscale(source, out, 3.0, 0, error, nullptr));
    // 14 is the length of "Error loading "; the path that follows differs from machine to machine.
    EXPECT_EQ(error.left(14), QStringLiteral("Error loading "));
}

TEST_F(InpaintRun, LargeWorkAreasReturnThroughTheUpscaler)
{
    PixelPlane image = testImage(900, 820);
    const PixelPlane before(image);
    const DataChannel mask = discMask(image.size(), 450, 410, 200);
    QString error;
    // 900 x 820 work area: 512 -> 900 is a factor of 1.76, PhotoX2 then a fit to 900 x 820
    ASSERT_TRUE(NN::NN_RemoveSubject(image, mask, 1000, 0, error, nullptr)) << error.toStdString();
    // TearDown releases the models after a test, so this line was logged by a load during this run
    // and shows that the upscaler was really used.
    EXPECT_TRUE(NnTest::loggedContains("LoadedModel( \"PhotoX2\" )"));
    std::vector<std::uint8_t> m(900 * 820);
    getData(mask, mask.rect(), m.data(), 900);
    int inside = 0, outside = 0;
    const std::vector<float> a = readChannel(image, ChannelIds::Red), b = readChannel(before, ChannelIds::Red);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Counts the pixels at full strength and those at 0; the soft rim between them belongs to
        // neither count.
        inside += m[i] == 255 && a[i] != b[i];
        outside += m[i] == 0 && a[i] != b[i];
    }
    // The mask reaches 255 up to about 184 from the centre, which makes some 106000 pixels, so
    // nearly all of them have to change.
    EXPECT_GT(inside, 100000);
    EXPECT_EQ(outside, 0);

    // an enlargement method that does not exist fails the run without touching the image
    PixelPlane other = testImage(900, 820);
    const PixelPlane otherBefore(other);
    error = QStringLiteral("untouched");
    EXPECT_FALSE(NN::NN_RemoveSubject(other, mask, 1000, 3, error, nullptr));
    // Here the text is emptied, whereas a cancelled run leaves the caller's text as it was. A
    // caller has to go by the return value and not by an empty text.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(samePlane(other, otherBefore));
}

// Covers how the mark becomes the work area: it is widened by a share of its shorter side, brought
// to at least a third of its length, and cut at the image border.
TEST_F(InpaintRun, TheWorkAreaIsTheMarkWidenedShapedAndClipped)
{
    // the run makes the whole work area opaque: the transparency shows where it lay
    struct Case
    {
        const char* what;
        ISize image;
        IRect mark;
        int boundExpand;
        IRect work; // worked out by hand
    };
    // The tall mark is 30 x 300: (300 / 3 - 30) / 2 = 35 columns on each side, so 465 to 565. For
    // the 10 x 10 mark 1000 % is a margin of 100, so 50 - 100 is cut to 0 and 60 + 100 gives 160.
    // In the last case the 40 rows lost above the border are not added below.
    const Case cases[] = {
        // 300 x 20: (300 / 3 - 20) / 2 = 40 rows above and below
        {"a thin mark grows to a third of its length", ISize(1000, 1000), IRect(100, 200, 400, 220), 0,
         IRect(100, 160, 400, 260)},
        {"a tall mark grows sideways", ISize(1000, 1000), IRect(500, 100, 530, 400), 0, IRect(465, 100, 565, 400)},
        // margin 50 % of the shorter side (40): 20 on every side
        {"out of range counts as 50", ISize(1000, 1000), IRect(100, 100, 200, 140), 1001, IRect(80, 80, 220, 160)},
        {"negative counts as 50", ISize(1000, 1000), IRect(100, 100, 200, 140), -5, IRect(80, 80, 220, 160)},
        {"1000 % of the side, clipped", ISize(600, 400), IRect(50, 50, 60, 60), 1000, IRect(0, 0, 160, 160)},
        {"the border clips the grown rows", ISize(1000, 1000), IRect(0, 0, 300, 20), 0, IRect(0, 0, 300, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelPlane image(kRgb | (1u << ChannelIds::Alpha), ChannelU8, c.image);
        const std::uint8_t grey = 100, half = 128, full = 255;
        for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue})
            image.channelRW(id)->fillRect(image.rect(), &grey);
        // The start value has to differ from 255, or the bounds of the opaque area could not be
        // told from the rest of the image.
        image.channelRW(ChannelIds::Alpha)->fillRect(image.rect(), &half);
        DataChannel mask(c.image, ChannelU8);
        mask.fillRect(c.mark, &full);
        QString error;
        ASSERT_TRUE(NN::NN_RemoveSubject(image, mask, c.boundExpand, -1, error, nullptr)) << error.toStdString();
        const DataChannel& alpha = *image.channel(ChannelIds::Alpha);
        std::uint8_t v = 0;
        // Both checks are needed: this one shows that the area has no gaps, the bounds below that
        // nothing outside it became opaque.
        EXPECT_TRUE(alpha.isUniform(c.work, &v));
        EXPECT_EQ(v, 255);
        const std::uint8_t opaque = 255;
        EXPECT_EQ(contentBoundsOf(alpha, opaque), c.work);
    }
}

TEST(TileImage, PlaceCutsAtTheRightEdgeAndBlendCrossFades)
{
    NN::TileImage source, target;
    source.resize(10, 2);
    target.resize(100, 2);
    std::fill(source.data.begin(), source.data.end(), 1.0f);
    std::fill(target.data.begin(), target.data.end(), 0.25f);
    // Ten columns placed at column 95 of a tile 100 wide: columns 95 to 99 are written and the
    // other five are dropped.
    target.place(source, 0, 0, 10, 2, 95, 0);
    EXPECT_EQ(std::count(target.data.begin(), target.data.end(), 1.0f), 5 * 2 * 3) << "5 columns of 2 rows";
    EXPECT_EQ(*target.at(94, 1), 0.25f);

    // One weight for each of the 10 columns and one for each of the 2 rows. A pixel gets their
    // product, here 0.5 * 1, so the result is 0.5 * 1 + 0.5 * 0.25 = 0.625.
    const std::vector<float> halves(10, 0.5f), ones(2, 1.0f);
    target.blend(source, halves, ones, 0, 0, 10, 2, 0, 0);
    EXPECT_EQ(*target.at(0, 0), 0.625f) << "the mean of 1 and 0.25";
    // The last sample of the last blended pixel; the check after it takes the first column beyond,
    // which has to keep its value.
    EXPECT_EQ(target.at(9, 1)[2], 0.625f);
    EXPECT_EQ(*target.at(10, 0), 0.25f);
}

namespace {

// The largest distance of the up-scaler's result from its formula over the source.
double worstAgainstFormula(const PixelPlane& out, const PixelPlane& source, int f)
{
    // Both planes have to be ChannelF32, and out exactly f times the size of source. x / f then
    // stays inside the source row; a wider out would read past it.
    double worst = 0;
    for (int c = ChannelIds::Red; c <= ChannelIds::Blue; ++c) {
        const std::vector<float> a = readChannel(out, c), s = readChannel(source, c);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const float v = s[std::size_t(y / f) * std::size_t(source.width()) + std::size_t(x / f)];
                const float got = a[std::size_t(y) * std::size_t(out.width()) + std::size_t(x)];
                worst = std::max(worst, std::fabs(double(got) - (0.25 + 0.5 * double(v) * v)));
            }
    }
    return worst;
}

} // namespace

TEST_F(InpaintRun, PlanesNoWiderOrHigherThanTheOverlapAreTiledToo)
{
    // the same formula as strategy 1 (edge tiles moved inwards, padding by mirroring)
    ASSERT_TRUE(env->installModel(QStringLiteral("PhotoX2"), QStringLiteral("Uni_v3X2")));
    // runTiled works with the global layout, which an earlier test may have left in another order.
    NN::setTensorLayout({ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue});
    struct Case
    {
        // Most sizes have a side no longer than the overlap. 513 x 17 lies one pixel beyond both
        // the tile and the overlap, while 1000 x 700 and 100 x 700 are ordinary sizes for the
        // mirroring strategy.
        int type, tile, w, h;
    };
    // overlap 16 throughout; the other side is longer than a tile, so the run is tiled
    const Case cases[] = {
        {NN::ModelPhotoX2, 512, 1000, 10}, {NN::ModelPhotoX2, 512, 10, 1000}, {NN::ModelPhotoX2, 512, 600, 16},
        {NN::ModelUniV3X2, 256, 1000, 10}, {NN::ModelUniV3X2, 256, 5, 300},   {NN::ModelUniV3X2, 256, 257, 3},
        {NN::ModelUniV3X2, 256, 1000, 700}, {NN::ModelUniV3X2, 256, 100, 700}, {NN::ModelPhotoX2, 512, 513, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << NN::modelTypeName(c.type) << " " << c.w << " x " << c.h);
        const PixelPlane source = testImage(c.w, c.h);
        PixelPlane out(kRgb, ChannelF32, ISize(c.w * 2, c.h * 2));
        QString error;
        ASSERT_TRUE(NN::runTiled(out, source, c.type, c.tile, 16, error, nullptr)) << error.toStdString();
        // The formula is the yardstick because it holds for each pixel alone: a gap, a shifted
        // tile or a mirrored pixel that leaks into the result shows as a difference.
        EXPECT_LE(worstAgainstFormula(out, source, 2), 1e-6);
    }
}

TEST_F(InpaintRun, HolesAtTheEdgesOfAnyImageSizeLeaveTheKnownPixels)
{
    // sizes around the network's 512 and the upscaler's 768, with holes touching borders and corners
    struct Hole
    {
        ISize image;
        IRect hole;
    };
    // The 1 x 1 image is all hole, so the network gets no known pixel at all, and the run still
    // has to succeed. The images one pixel high or wide test that scaling such strips never gives
    // an empty side.
    const Hole cases[] = {
        {ISize(1, 1), IRect(0, 0, 1, 1)},           {ISize(700, 1), IRect(0, 0, 30, 1)},
        {ISize(1, 700), IRect(0, 650, 1, 700)},     {ISize(511, 509), IRect(480, 0, 511, 40)},
        {ISize(512, 512), IRect(0, 480, 40, 512)},  {ISize(513, 515), IRect(500, 500, 513, 515)},
        {ISize(333, 77), IRect(0, 20, 9, 60)},      {ISize(767, 300), IRect(0, 0, 767, 12)},
        {ISize(769, 771), IRect(700, 0, 769, 90)},
    };
    for (const Hole& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width << " x " << c.image.height);
        NN::ManagerCore::release();
        PixelPlane image = testImage(c.image.width, c.image.height);
        const PixelPlane before(image);
        DataChannel mask(c.image, ChannelU8);
        const std::uint8_t full = 255;
        mask.fillRect(c.hole, &full);
        QString error;
        ASSERT_TRUE(NN::NN_RemoveSubject(image, mask, 25, 0, error, nullptr)) << error.toStdString();
        std::vector<std::uint8_t> m(std::size_t(c.image.width) * std::size_t(c.image.height));
        getData(mask, mask.rect(), m.data(), unsigned(c.image.width));
        int knownChanged = 0, holeOutOfRange = 0;
        for (int id = ChannelIds::Red; id <= ChannelIds::Blue; ++id) {
            const std::vector<float> a = readChannel(image, id), b = readChannel(before, id);
            for (std::size_t i = 0; i < a.size(); ++i) {
                knownChanged += m[i] == 0 && a[i] != b[i];
                // Written as a negated range test so that NaN counts as out of range too:
                // comparisons with NaN are false, and a < 0 || a > 1 would let it pass.
                holeOutOfRange += m[i] != 0 && !(a[i] >= 0.0f && a[i] <= 1.0f);
            }
        }
        EXPECT_EQ(knownChanged, 0);
        EXPECT_EQ(holeOutOfRange, 0);
    }
}

// Each broken file is installed as PhotoX2 and used on both roads that reach the upscaler: a
// direct enlargement, and a removal whose large work area has to be scaled back.
TEST_F(InpaintRun, BrokenUpscalerAnswersFailInsteadOfPaintingGarbage)
{
    struct Broken
    {
        const char* stem;
        // the texts, up to their length
        std::string upscaled;  // for a 100 x 80 source at x 2
        // These texts carry no "NN_RemoveSubject: " in front, unlike the failures of the
        // inpainting model itself: an upscaler's error comes through as it is.
        std::string inpainted; // for a 900 x 820 work area, which returns through the upscaler
    };
    const std::string nan = "The model's answer holds values that are not numbers";
    const std::string inf = "The model's answer holds infinite values";
    const std::string none = "ONNX error ORT_INVALID_ARGUMENT (2): At least one output should be requested.\n";
    // The planar case shows the sizes: 100 x 80 at x 2 is 160 rows of 200, and the network's 512
    // square becomes 1024 x 1024 before it would be fitted to 900 x 820.
    const Broken cases[] = {
        {"PhotoX2_nan", nan, nan}, // the clamp to 0..1 made this black
        {"PhotoX2_inf", inf, inf}, // and this white
        {"PhotoX2_planar", "The model's answer [1, 3, 160, 200] is not 160 x 200 x 3 floats",
         "The model's answer [1, 3, 1024, 1024] is not 1024 x 1024 x 3 floats"},
        // no answer at all: the runtime refuses to run it
        {"PhotoX2_none", none, none},
        // the inpainting network's file: four channels of 512 x 512 expected
        {"Inpaint", "ONNX error ORT_INVALID_ARGUMENT (2): ", "ONNX error ORT_INVALID_ARGUMENT (2): "},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.stem);
        // Drops the upscaler loaded in the previous round, so that the file installed next is
        // really read.
        NN::ManagerCore::release();
        ASSERT_TRUE(env->installModel(QString::fromLatin1(c.stem), QStringLiteral("PhotoX2")));
        const PixelPlane source = testImage(100, 80);
        PixelPlane out;
        QString error;
        EXPECT_FALSE(NN::NN_Upscale(source, out, 2.0, 0, error, nullptr));
        EXPECT_EQ(error.toStdString().substr(0, c.upscaled.size()), c.upscaled) << error.toStdString();
        EXPECT_EQ(out.width(), 0) << "the destination is replaced only after the model has run";

        PixelPlane image = testImage(900, 820);
        const PixelPlane before(image);
        const DataChannel mask = discMask(image.size(), 450, 410, 200);
        error.clear();
        EXPECT_FALSE(NN::NN_RemoveSubject(image, mask, 1000, 0, error, nullptr));
        EXPECT_EQ(error.toStdString().substr(0, c.inpainted.size()), c.inpainted) << error.toStdString();
        EXPECT_TRUE(samePlane(image, before));
    }
    NN::ManagerCore::release();
    // TearDown puts back the Inpaint file alone, so this test has to restore the upscaler for the
    // tests after it.
    ASSERT_TRUE(env->installModel(QStringLiteral("PhotoX2"), QStringLiteral("PhotoX2")));
}

namespace {

// A float image whose transparency falls across it, so the transparent-area fill runs too.
PixelPlane translucentImage(int w, int h)
{
    PixelPlane plane = testImage(w, h);
    PixelPlane out(kRgb | (1u << ChannelIds::Alpha), ChannelF32, plane.size());
    out.copyChannelsRect(plane, kRgb, plane.rect(), IPoint(0, 0));
    // The left third is fully transparent, then the value jumps to about x / w. At a width of 300,
    // column 99 is 0, column 100 is 0.33 and column 299 is 0.997, so no pixel is fully opaque.
    std::vector<float> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = x < w / 3 ? 0.0f : float(x) / float(w);
    writeChannel(out, ChannelIds::Alpha, alpha);
    return out;
}

} // namespace

// Runs the same removal four times and demands equal bits, so the result may not depend on how the
// work is split or on what another run does at the same time.
TEST_F(InpaintRun, TheSameBytesOnOneThreadOnThePoolAndTwoRunsAtOnce)
{
    // small enough for the network's square, and large enough to return through the upscaler
    for (const ISize size : {ISize(400, 300), ISize(900, 820)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const PixelPlane source = translucentImage(size.width, size.height);
        const DataChannel mask = discMask(size, size.width / 2, size.height / 2, size.height / 4);
        const auto run = [&](PixelPlane& image) {
            QString error;
            EXPECT_TRUE(NN::NN_RemoveSubject(image, mask, 1000, 0, error, nullptr)) << error.toStdString();
        };
        PixelPlane pooled(source);
        run(pooled);
        PixelPlane inlined(source);
        {
            // The braces end this scope before the two simultaneous runs start, so that those no
            // longer run under it.
            JobsPool::InlineScope oneThread;
            run(inlined);
        }
        PixelPlane first(source), second(source);
        // source and mask are shared and only read; second belongs to this thread until the join,
        // after which it may be compared.
        std::thread other([&] { run(second); });
        run(first);
        other.join();
        // Guards the comparison below: four runs that all left the image alone would be equal as
        // well.
        EXPECT_FALSE(samePlane(pooled, source));
        for (const PixelPlane* p : {&inlined, &first, &second}) {
            EXPECT_TRUE(samePlane(*p, pooled));
            // samePlane looks at the colours only, so transparency needs a comparison of its own.
            EXPECT_EQ(readChannel(*p, ChannelIds::Alpha), readChannel(pooled, ChannelIds::Alpha));
        }
    }
}

TEST_F(InpaintRun, UpscalingScalesEverySampleTypeToZeroToOne)
{
    // the test upscaler gives 0.25 + 0.5 v^2 of each sample v in 0..1, so a wrong scale shows
    struct Depth
    {
        ChannelType type;
        double top; // the type's largest value
    };
    for (const Depth d : {Depth{ChannelU8, 255.0}, Depth{ChannelU16, 65535.0}, Depth{ChannelF32, 1.0}}) {
        SCOPED_TRACE(d.top);
        PixelPlane source(kRgb, d.type, ISize(37, 29));
        source.copyRect(testImage(37, 29), IRect(0, 0, 37, 29), IPoint(0, 0));
        PixelPlane out;
        QString error;
        ASSERT_TRUE(NN::NN_Upscale(source, out, 2.0, 0, error, nullptr)) << error.toStdString();
        ASSERT_EQ(out.size(), ISize(74, 58));
        // both read as floats by the storage's own conversion (the largest value becomes 1)
        PixelPlane sourceF(kRgb, ChannelF32, source.size()), outF(kRgb, ChannelF32, out.size());
        // The formula is applied to the source as stored in its type, not to the float test image.
        // The rounding of the input then does not count as an error, and what is left is the
        // rounding of the output.
        sourceF.copyChannelsRect(source, kRgb, source.rect(), IPoint(0, 0));
        outF.copyChannelsRect(out, kRgb, out.rect(), IPoint(0, 0));
        double worst = 0;
        for (int c = ChannelIds::Red; c <= ChannelIds::Blue; ++c) {
            const std::vector<float> s = readChannel(sourceF, c), o = readChannel(outF, c);
            for (int y = 0; y < 58; ++y)
                for (int x = 0; x < 74; ++x) {
                    const double v = s[std::size_t(y / 2) * 37 + std::size_t(x / 2)];
                    worst = std::max(worst, std::fabs(o[std::size_t(y) * 74 + std::size_t(x)] - (0.25 + 0.5 * v * v)));
                }
        }
        // half a step of the type at most: the answer is rounded to it
        EXPECT_LE(worst, 0.5 / d.top + 1e-6);
    }
}

TEST_F(InpaintRun, ACancelBetweenUpscalerTilesLeavesTheDestination)
{
    // 1100 x 700 at x 2 takes 3 x 2 tiles of PhotoX2, one progress step each
    const PixelPlane source = testImage(1100, 700);
    // With 6 the cancel comes at the last tile, when all the model work is done; the result still
    // has to be dropped.
    for (int steps : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE(steps);
        // The destination starts with a small picture of its own, so that a resize or a partial
        // write shows as clearly as a changed pixel.
        PixelPlane out = testImage(7, 5);
        CancelAfter progress(steps);
        QString error = QStringLiteral("untouched");
        EXPECT_FALSE(NN::NN_Upscale(source, out, 2.0, 0, error, &progress));
        EXPECT_TRUE(progress.IsCanceled());
        EXPECT_EQ(error, QStringLiteral("untouched"));
        EXPECT_TRUE(samePlane(out, testImage(7, 5)));
    }
    PixelPlane out;
    CancelAfter progress(1 << 30);
    QString error;
    ASSERT_TRUE(NN::NN_Upscale(source, out, 2.0, 0, error, &progress)) << error.toStdString();
    EXPECT_LE(worstAgainstFormula(out, source, 2), 1e-6);
}

TEST_F(InpaintRun, EverySampleTypeKeepsItsKnownPixelsAndFillsTheHole)
{
    const unsigned rgba = kRgb | (1u << ChannelIds::Alpha);
    const PixelPlane translucent = translucentImage(300, 200);
    for (const ChannelType type : {ChannelU8, ChannelU16, ChannelF32}) {
        SCOPED_TRACE(int(type));
        PixelPlane image(rgba, type, translucent.size());
        image.copyChannelsRect(translucent, rgba, translucent.rect(), IPoint(0, 0));
        // Taken after the conversion to the type under test, so that the loss from float to 8 or
        // 16 bits is not counted as a change.
        const PixelPlane before(image);
        const DataChannel mask = discMask(image.size(), 150, 100, 40);
        QString error;
        ASSERT_TRUE(NN::NN_RemoveSubject(image, mask, 25, -1, error, nullptr)) << error.toStdString();
        // Both planes go to float by the same conversion, so samples that were equal in the
        // original type stay equal here.
        PixelPlane got(rgba, ChannelF32, image.size()), old(rgba, ChannelF32, image.size());
        got.copyChannelsRect(image, rgba, image.rect(), IPoint(0, 0));
        old.copyChannelsRect(before, rgba, before.rect(), IPoint(0, 0));
        std::vector<std::uint8_t> m(300 * 200);
        getData(mask, mask.rect(), m.data(), 300);
        int knownChanged = 0, holeChanged = 0, holes = 0;
        for (int id = ChannelIds::Red; id <= ChannelIds::Blue; ++id) {
            const std::vector<float> a = readChannel(got, id), b = readChannel(old, id);
            for (std::size_t i = 0; i < a.size(); ++i) {
                knownChanged += m[i] == 0 && a[i] != b[i];
                // Counted once per channel, as holeChanged is, so that the two can be compared.
                holes += m[i] == 255;
                holeChanged += m[i] == 255 && a[i] != b[i];
            }
        }
        EXPECT_EQ(knownChanged, 0);
        // Not all of them have to change: in a coarse type the network's answer may round to the
        // value that was there before.
        EXPECT_GT(holeChanged, holes * 9 / 10) << "the network's answer reaches the hole";
    }
}

TEST_F(InpaintRun, GreyCmykAndLabImagesGetTheAnswerThroughTheColourConversion)
{
    // the network sees and paints RGB: the hole of another colour model must still be rebuilt
    DataStorage::installColorProcessingFactory();
    DataStorage::cManagerCMM_Profile& profiles = *DataStorage::cManagerCMM_Profile::instance();
    const struct
    {
        const char* profile;
        // One bit per channel id again: 0x1e0 sets ids 5 to 8 and 0xe00 ids 9 to 11. The loops
        // over ids 1 to 12 skip those that the model lacks.
        unsigned colours;
    } models[] = {{"*Gray_2.2", 1u << ChannelIds::Gray}, {"*CMYK", 0x1e0u}, {"*LabD65", 0xe00u}};
    const IRect hole(50, 30, 70, 50);
    for (const auto& model : models)
        for (const ChannelType type : {ChannelU8, ChannelU16, ChannelF32}) {
            SCOPED_TRACE(testing::Message() << model.profile << " type " << int(type));
            PixelPlane image(model.colours, type, ISize(120, 80), profiles.profile(QString::fromLatin1(model.profile)));
            // Makes sure the profile was found by its name; without it the test would not run the
            // conversion it is about.
            ASSERT_TRUE(image.profile());
            for (int id = 1; id <= 12; ++id) {
                if (!(model.colours & (1u << id)))
                    continue;
                // The pattern is written as floats into a plane of one channel and then copied, so
                // the same code fills images of all three sample types.
                PixelPlane samples(1u << id, ChannelF32, image.size(), image.profile());
                std::vector<float> v(120 * 80);
                // 97 is prime and the factors 4 to 15 are not multiples of it, so the values run
                // through all 97 steps from 0.3 to about 0.7, in another order for each channel.
                // For id 5 and i = 13, 104 % 97 is 7, which gives 0.329.
                for (std::size_t i = 0; i < v.size(); ++i)
                    v[i] = 0.3f + 0.4f * float((i * std::size_t(id + 3)) % 97) / 97.0f;
                writeChannel(samples, id, v);
                image.copyChannelsRect(samples, 1u << id, samples.rect(), IPoint(0, 0));
            }
            const PixelPlane before(image);
            DataChannel mask(image.size(), ChannelU8);
            const std::uint8_t full = 255;
            mask.fillRect(hole, &full);
            QString error;
            ASSERT_TRUE(NN::NN_RemoveSubject(image, mask, 25, -1, error, nullptr)) << error.toStdString();
            for (int id = 1; id <= 12; ++id) {
                if (!(model.colours & (1u << id)))
                    continue;
                PixelPlane got(1u << id, ChannelF32, image.size(), image.profile()),
                    old(1u << id, ChannelF32, image.size(), image.profile());
                got.copyChannelsRect(image, 1u << id, image.rect(), IPoint(0, 0));
                old.copyChannelsRect(before, 1u << id, image.rect(), IPoint(0, 0));
                const std::vector<float> a = readChannel(got, id), b = readChannel(old, id);
                int knownChanged = 0, holeChanged = 0;
                for (int y = 0; y < 80; ++y)
                    for (int x = 0; x < 120; ++x) {
                        const std::size_t i = std::size_t(y) * 120 + std::size_t(x);
                        const bool inside = hole.contains(x, y);
                        knownChanged += !inside && a[i] != b[i];
                        holeChanged += inside && a[i] != b[i];
                    }
                // Exact equality shows that pixels outside the hole are not written back from the
                // RGB copy, since a round trip through another colour model would shift some of
                // them by rounding.
                EXPECT_EQ(knownChanged, 0) << "channel " << id;
                // The hole is 20 x 20, so more than 200 of its 400 pixels have to differ in this
                // channel. An answer that reached only some of the channels would fail here.
                EXPECT_GT(holeChanged, 400 / 2) << "channel " << id << ": the answer reaches the hole";
            }
        }
}
