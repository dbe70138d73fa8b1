// The neural mode of the retouching filter with ONNX Runtime and an inpainting model installed:
// the panel offers it without a note, and a marked area is rebuilt while every pixel outside the
// work area stays as it was.

#include "filter_test_support.h"

#include "NnFixture.h"
#include "filters/retouch/PentimoreForm.h"
#include "filters/retouch/RunMessages.h"
#include "nn/InferenceFramework.h"
#include "nn/InpaintingService.h"
#include "nn/ModelFiles.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

using namespace FilterTest;

namespace {

// The runtime linked in and the test models made; the layer's log captured.
testing::AssertionResult prepared(NnTest::Environment& env)
{
    ensureApp();
    if (!env.valid() || !env.makeModels())
        return testing::AssertionFailure() << "no test folder or models";
    if (!env.installRuntime())
        return testing::AssertionFailure() << "ONNX Runtime is not installed (scripts/install-deps)";
    NN::logSink = &NnTest::capture;
    return testing::AssertionSuccess();
}

} // namespace

TEST(RetouchAi, WithARuntimeAndAModelTheNeuralModeRebuildsTheMarkedArea)
{
    NnTest::Environment env;
    ASSERT_TRUE(prepared(env));
    ASSERT_TRUE(env.installModel(QStringLiteral("Inpaint"), QStringLiteral("Inpaint")));
    NnTest::useTestKey();
    ASSERT_TRUE(NN::initOnnxruntime(std::string()));
    ASSERT_TRUE(NN::inpaintingAvailable());

    Pentimore::ptr_t panelFilter(new Pentimore());
    panelFilter->showErrors = false;
    std::unique_ptr<QWidget> panel(panelFilter->CreatePanel());
    panel->show();
    QComboBox* combo = panel->findChild<QComboBox*>(QStringLiteral("comboStyleMode"));
    QLabel* note = panel->findChild<QLabel*>(QStringLiteral("aiUnavailable"));
    ASSERT_TRUE(combo && note);
    combo->setCurrentIndex(combo->findData(int(AlgorithmContentAware)));
    EXPECT_EQ(panelFilter->algorithm(), AlgorithmContentAware);
    EXPECT_FALSE(note->isVisible());

    const int side = 160;
    Bench b(makePhoto(side, side, {IPoint(80, 80)}, 6));
    const std::vector<uint8_t> before = layerChannel(*b.ws, 2);
    DataStorage::DataChannel marks(ISize(side, side), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(70, 70, 90, 90), &one);
    ASSERT_TRUE(b.filter->setStrokeMap(marks));
    b.filter->showErrors = false;
    b.filter->SetAlgorithm(AlgorithmContentAware);
    b.filter->setTaskKind(eTaskLocalRun);
    PenEvent click;
    click.point = DPoint(80, 80);
    b.filter->PostJob(click);
    ASSERT_TRUE(waitIdle(*b.filter));
    EXPECT_TRUE(b.filter->lastError().isEmpty()) << b.filter->lastError().toStdString();
    const std::vector<uint8_t> after = layerChannel(*b.ws, 2);
    ASSERT_EQ(after.size(), before.size());
    int inside = 0, outside = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::size_t i = std::size_t(y) * side + std::size_t(x);
            const bool marked = x >= 70 && x < 90 && y >= 70 && y < 90;
            // the softened mask and the work area reach a little beyond the mark, never this far
            const bool far = x < 40 || x >= 120 || y < 40 || y >= 120;
            inside += marked && after[i] != before[i];
            outside += far && after[i] != before[i];
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
    EXPECT_GE(undoSteps(*b.ws), 1);

    NN::shutdown();
    NN::logSink = &NN::stdoutLogSink;
    NN::clearModelCipher();
}

namespace {

// A local run of the neural mode on a small photo: the filter's last error.
QString neuralRunError()
{
    Bench b(makePhoto(96, 96, {IPoint(48, 48)}, 4));
    DataStorage::DataChannel marks(ISize(96, 96), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(40, 40, 56, 56), &one);
    if (!b.filter->setStrokeMap(marks))
        return QStringLiteral("no stroke map");
    b.filter->showErrors = false;
    b.filter->SetAlgorithm(AlgorithmContentAware);
    b.filter->setTaskKind(eTaskLocalRun);
    PenEvent click;
    click.point = DPoint(48, 48);
    b.filter->PostJob(click);
    if (!waitIdle(*b.filter))
        return QStringLiteral("no end");
    return b.filter->lastError();
}

} // namespace

// With the runtime started, what stands in the way is told as what to do: a missing model by its
// file, a model enciphered under another key or a plain model without a key by the step to take,
// never by the deciphering's internal words.
TEST(RetouchAi, WithARuntimeTheMessagesSayWhatToDo)
{
    NnTest::Environment env;
    ASSERT_TRUE(prepared(env));
    ASSERT_TRUE(NN::initOnnxruntime(std::string()));

    const QString missing = aiUnavailableText();
    EXPECT_FALSE(NN::inpaintingAvailable());
    EXPECT_FALSE(missing.contains(QLatin1String("runtime"))) << missing.toStdString();
    EXPECT_TRUE(missing.contains(env.modelsFolder())) << missing.toStdString();
    EXPECT_EQ(neuralRunError(), missing);

    const struct
    {
        const char* name;
        std::function<bool()> install;
        const char* says;
    } cases[] = {
        {"another key", [&] { NnTest::useTestKey();
                              return env.installModel(QStringLiteral("Inpaint"), QStringLiteral("Inpaint"),
                                                      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"); },
         "another key"},
        {"plain model, no key", [&] {
             NN::clearModelCipher();
             QFile plain(env.plainModel(QStringLiteral("Inpaint")));
             return plain.open(QIODevice::ReadOnly) && env.installBytes(QStringLiteral("Inpaint"), plain.readAll()); },
         "no model key is set"},
    };
    NN::shutdown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.install());
        ASSERT_TRUE(NN::initOnnxruntime(std::string()));
        EXPECT_TRUE(NN::inpaintingAvailable());
        // the second run finds the session whose model did not load
        for (int run = 0; run < 2; ++run) {
            const QString error = neuralRunError();
            EXPECT_TRUE(error.contains(QLatin1String(run == 0 ? c.says : "did not load"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String("Install the model file"))) << error.toStdString();
            EXPECT_FALSE(error.contains(QLatin1String("EVP_")) || error.contains(QLatin1String("Model key not set")) ||
                         error.contains(QLatin1String("error loading?")))
                << error.toStdString();
        }
        NN::shutdown();
        NN::LoadedModelsCache::clear();
    }

    NN::logSink = &NN::stdoutLogSink;
    NN::clearModelCipher();
}
