#include "nn/AiConfig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

using namespace Orvex::NN;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList& captured()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    captured() << QString::fromLatin1(context.category) + QLatin1Char('|') + message;
}

} // namespace

TEST(AiConfig, LinesThatSwitchTheGpuOff)
{
    for (const char* line : {"GPU=0", "GPU=N", "GPU=n", "GPU=OFF", "GPU=Off", "GPU=off", "GPU=oF", "  GPU=N  ",
                             "\tGPU=0\t", "GPU=Nope", "GPU=0ther", "GPU=OFFLINE"})
        EXPECT_TRUE(aiConfigLineDisablesGpu(line)) << line;
    for (const char* line : {"gpu=N", "GPU =N", "GPU= N", "GPU=", "GPU=O", "GPU=ON", "GPU=1", "GPU=Y", "", "GPU",
                             "# GPU=N", "XGPU=N"})
        EXPECT_FALSE(aiConfigLineDisablesGpu(line)) << line;
}

TEST(AiConfig, FileFoundInTheSharedDocumentsFolder)
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    EXPECT_FALSE(aiConfigDisablesGpu()); // no file

    const QString cfg = dir.path() + "/ORVEX/orvex_ai.cfg";
    writeFile(cfg, "# settings\r\nModel=fast\r\nGPU=Y\r\n");
    EXPECT_FALSE(aiConfigDisablesGpu());
    writeFile(cfg, "Model=fast\r\n  GPU=off\r\nGPU=Y\r\n"); // a later Y does not switch it back
    EXPECT_TRUE(aiConfigDisablesGpu());
    writeFile(cfg, "GPU=O\r\n");
    EXPECT_FALSE(aiConfigDisablesGpu());

    // the folder is found without regard to letter case
    QDir(dir.path() + "/ORVEX").removeRecursively();
    writeFile(dir.path() + "/Orvex/orvex_ai.cfg", "GPU=N");
    EXPECT_TRUE(aiConfigDisablesGpu());
    EXPECT_FALSE(aiConfigFileDisablesGpu(QString()));
}

TEST(AiConfig, NoDirect3D12MeansGpuOff)
{
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    captured().clear();
    const bool off = checkGpuSupport();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(off);
    EXPECT_TRUE(captured().contains("lib.nn|d3d12.dll not loaded\n")) << captured().join("").toStdString();
}

TEST(AiConfig, StartupFlagIsStable)
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    EXPECT_TRUE(startupGpuDisabled());
    EXPECT_TRUE(startupGpuDisabled());
}
