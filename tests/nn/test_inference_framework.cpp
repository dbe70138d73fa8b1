// The inference framework's start and shutdown with ONNX Runtime absent, present (a stand-in
// library exporting its entry point) and refusing the function table, the log lines they leave,
// and the Qt sink's levels on "lib.nn".

#include "nn/InferenceFramework.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

using namespace Orvex;

namespace {

std::vector<std::pair<int, std::string>> logged;

void capture(int level, const std::string& message)
{
    logged.emplace_back(level, message);
}

// A common program files folder of its own (the first $XDG_DATA_DIRS entry), optionally with the
// stand-in runtime where the layer looks for it; the layer's log captured.
class Framework : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", dir.path().toLocal8Bit());
        NN::shutdown();
        NN::logSink = &capture;
        logged.clear();
    }
    void TearDown() override
    {
        NN::shutdown();
        NN::logSink = &NN::stdoutLogSink;
        qputenv("XDG_DATA_DIRS", saved);
        qunsetenv("ORVEX_ORT_STUB_NO_API");
    }
    QString libraryPath() const { return dir.filePath(QStringLiteral("ORVEX/ONNX/libonnxruntime.so")); }
    void installStub()
    {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("ORVEX/ONNX"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORVEX_ORT_STUB), libraryPath()));
    }
    std::string initLine() const
    {
        return "NN::init( Onxxruntime, \"\", \"" + libraryPath().toStdString() + "\" )\n";
    }

    QTemporaryDir dir;
    QByteArray saved;
};

} // namespace

TEST_F(Framework, WithoutTheRuntimeThereIsNoFrameworkAndAStartIsTriedOnce)
{
    EXPECT_EQ(NN::runtimeLibraryPath().string(), libraryPath().toStdString());
    EXPECT_FALSE(NN::initOnnxruntime(std::string()));
    EXPECT_FALSE(NN::isAvailable());
    EXPECT_TRUE(NN::frameworkVersion().empty());
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged.front(), std::make_pair(3, initLine()));
    EXPECT_EQ(logged.back(), std::make_pair(4, std::string("create_api<FrameworkType::Onxxruntime> failed, switch to NoFramework\n")));
    for (const auto& line : logged)
        EXPECT_EQ(line.second.back(), '\n');

    // the library appearing later changes nothing until the layer is shut down and started again
    installStub();
    logged.clear();
    EXPECT_FALSE(NN::initOnnxruntime(std::string()));
    EXPECT_TRUE(logged.empty());
    NN::shutdown();
    NN::shutdown();
    EXPECT_TRUE(NN::initOnnxruntime(std::string()));
}

TEST_F(Framework, TheRuntimeStartsOnceAndShutdownForgetsIt)
{
    installStub();
    EXPECT_TRUE(NN::initOnnxruntime(std::string()));
    EXPECT_TRUE(NN::isAvailable());
    EXPECT_EQ(NN::frameworkVersion(), "1.20.1-stub");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front(), std::make_pair(3, initLine()));
    EXPECT_TRUE(NN::initOnnxruntime(std::string()));
    EXPECT_EQ(logged.size(), 1u) << "a second start starts nothing";
    NN::shutdown();
    EXPECT_FALSE(NN::isAvailable());
    EXPECT_TRUE(NN::frameworkVersion().empty());
}

TEST_F(Framework, ARuntimeWithoutTheFunctionTableIsNoFramework)
{
    installStub();
    qputenv("ORVEX_ORT_STUB_NO_API", "1");
    EXPECT_FALSE(NN::initOnnxruntime(std::string()));
    EXPECT_FALSE(NN::isAvailable());
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[1].first, 4);
    EXPECT_NE(logged[1].second.find("API version 20"), std::string::npos) << logged[1].second;
}

namespace {

std::vector<std::pair<QtMsgType, QByteArray>> messages;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (QByteArray(context.category) == "lib.nn")
        messages.emplace_back(type, text.toUtf8());
}

} // namespace

TEST(NnLogSink, LevelsGoToTheMatchingStreamsOfLibNnWhenEnabled)
{
    const QtMessageHandler previous = qInstallMessageHandler(&handler);
    QLoggingCategory::setFilterRules(QStringLiteral("lib.nn.debug=true\nlib.nn.info=true"));
    messages.clear();
    for (int level : {0, 1, 2, 3, 4, 6, -1})
        NN::qtLogSink(level, "line " + std::to_string(level) + "\n");
    const std::vector<std::pair<QtMsgType, QByteArray>> expected = {
        {QtDebugMsg, "line 0\n"}, {QtDebugMsg, "line 1\n"}, {QtInfoMsg, "line 2\n"},
        {QtWarningMsg, "line 3\n"}, {QtCriticalMsg, "line 4\n"}};
    EXPECT_EQ(messages, expected);

    QLoggingCategory::setFilterRules(QStringLiteral("lib.nn.debug=false\nlib.nn.info=false\nlib.nn.warning=false"));
    messages.clear();
    for (int level : {0, 1, 2, 3, 4})
        NN::qtLogSink(level, "quiet\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().first, QtCriticalMsg);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
}

TEST(NnLogSink, LevelFiveEndsTheProcess)
{
    EXPECT_DEATH(NN::qtLogSink(5, "the model table is broken\n"), "the model table is broken");
}
