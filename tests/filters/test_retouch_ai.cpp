// The neural mode of the retouching filter with ONNX Runtime and an inpainting model installed:
// the panel offers it without a note, and a marked area is rebuilt while every pixel outside the
// work area stays as it was.

#include "filter_test_support.h"

#include "NnFixture.h"
#include "filters/retouch/PentimoreForm.h"
#include "nn/InferenceFramework.h"
#include "nn/InpaintingService.h"
#include "nn/ModelFiles.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <memory>

using namespace FilterTest;

TEST(RetouchAi, WithARuntimeAndAModelTheNeuralModeRebuildsTheMarkedArea)
{
    ensureApp();
    NnTest::Environment env;
    ASSERT_TRUE(env.valid());
    ASSERT_TRUE(env.installRuntime()) << "ONNX Runtime is not installed (scripts/install-deps)";
    ASSERT_TRUE(env.makeModels());
    ASSERT_TRUE(env.installModel(QStringLiteral("Inpaint"), QStringLiteral("Inpaint")));
    NnTest::useTestKey();
    NN::logSink = &NnTest::capture;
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
