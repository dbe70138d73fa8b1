// The restoration harness's neural engine ("restore_cli --engine core_ai") starts the inference
// layer as the editor does: with the runtime installed and no model it says that the model is
// missing, and with the model and the editor's model key in the settings it rebuilds the hole.

#include "NnFixture.h"

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef ORVEX_RESTORE_CLI
namespace {

// Runs the harness binary twice as a child process over one generated picture and hole mask, once
// before a model is installed and once after, and hands back the exit code and both output streams
// of each run. The order carries the test: the runtime has to be in place before the first run,
// while the model and its settings may appear only once that run has ended.
struct CliRun
{
    int exitCode = -1;
    QString out, err;
};

CliRun runCli(const QTemporaryDir& dir)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Gives the child its own settings root inside dir, so it reads the file the test writes there
    // and not the settings of whoever runs the tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(ORVEX_RESTORE_CLI),
              {QStringLiteral("--engine"), QStringLiteral("core_ai"), QStringLiteral("--image"), dir.filePath("in.png"),
               QStringLiteral("--mask"), dir.filePath("mask.png"), QStringLiteral("--out"), dir.filePath("out.png")});
    CliRun r;
    // A failed start or a run longer than 120 seconds leaves exitCode at -1 with both strings
    // empty, which matches neither expected code.
    if (!cli.waitForFinished(120000))
        return r;
    r.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(cli.readAllStandardError());
    return r;
}

} // namespace
#endif

TEST(RestoreCli, TheNeuralEngineStartsTheRuntime)
{
#ifndef ORVEX_RESTORE_CLI
    GTEST_SKIP() << "the bench binaries are not built";
#else
    NnTest::Environment env;
    ASSERT_TRUE(env.valid());
    ASSERT_TRUE(env.installRuntime()) << "ONNX Runtime is not installed (scripts/install-deps)";
    ASSERT_TRUE(env.makeModels());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(4 * x, 4 * y, 128));
    ASSERT_TRUE(image.save(dir.filePath("in.png")));
    QImage mask(64, 64, QImage::Format_Grayscale8);
    mask.fill(0);
    // The hole covers 24 to 39 on both axes, so pixel (32, 32), probed at the end, lies inside it.
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(mask.save(dir.filePath("mask.png")));

    const CliRun missing = runCli(dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QLatin1String("the inpainting model is not installed"))) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains(env.modelsFolder())) << missing.err.toStdString();

    ASSERT_TRUE(env.installModel(QStringLiteral("Inpaint"), QStringLiteral("Inpaint")));
    {
        // The inner scope matters: destroying QSettings writes the pending values to disk before
        // the second child starts and reads them.
        QSettings settings(dir.filePath(QStringLiteral("config/Orvex/Pentimore.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("NN/ModelKey"), QString::fromLatin1(NnTest::kKeyHex));
        settings.setValue(QStringLiteral("NN/ModelIV"), QString::fromLatin1(NnTest::kIvHex));
    }
    const CliRun ran = runCli(dir);
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.contains(QLatin1String("result=ok"))) << ran.out.toStdString() << ran.err.toStdString();
    QImage out(dir.filePath("out.png"));
    ASSERT_FALSE(out.isNull());
    // the hole painted magenta by the harness is rebuilt
    EXPECT_NE(out.pixel(32, 32), qRgb(255, 0, 255));
#endif
}
