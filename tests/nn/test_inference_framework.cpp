// The inference framework's start and shutdown with ONNX Runtime absent, replaced by libraries
// that are not it or refuse to set up, and present; the log lines they leave, and the Qt sink's
// levels on "lib.nn".

#include "nn/FrameworkApi.h"
#include "nn/InferenceFramework.h"
#include "nn/OnnxRuntimeApi.h"
#include "nn/detail/OrtCApi.h"
#include "NnFixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace Orvex;

namespace {

bool hasLine(int level, const std::string& text)
{
    for (const auto& line : NnTest::loggedLines())
        if (line.first == level && line.second == text)
            return true;
    return false;
}

// A common program files folder of its own (the first $XDG_DATA_DIRS entry), optionally with a
// library where the layer looks for the runtime; the layer's log captured.
class Framework : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_DATA_DIRS");
        useFolder(QStringLiteral("a"));
        NN::shutdown();
        NN::logSink = &NnTest::capture;
        NnTest::clearLogged();
    }
    void TearDown() override
    {
        NN::shutdown();
        NN::logSink = &NN::stdoutLogSink;
        qputenv("XDG_DATA_DIRS", saved);
        qunsetenv("ORVEX_ORT_STUB_NO_API");
    }
    // A loaded library stays loaded under its path: each library gets a folder of its own.
    void useFolder(const QString& name)
    {
        root = dir.filePath(name);
        QDir().mkpath(root);
        qputenv("XDG_DATA_DIRS", root.toLocal8Bit());
    }
    QString libraryPath() const { return root + QStringLiteral("/ORVEX/ONNX/libonnxruntime.so"); }
    // keep: the number of leading bytes copied, -1 for all
    void install(const QString& library, qint64 keep = -1)
    {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/ORVEX/ONNX")));
        QFile::remove(libraryPath());
        // a copy: the loader would take a link's target for the library loaded before
        ASSERT_TRUE(QFile::copy(QFileInfo(library).canonicalFilePath(), libraryPath())) << library.toStdString();
        if (keep >= 0)
            ASSERT_TRUE(QFile::resize(libraryPath(), keep));
    }
    void makeFifo()
    {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/ORVEX/ONNX")));
        QFile::remove(libraryPath());
        ASSERT_EQ(::mkfifo(QFile::encodeName(libraryPath()).constData(), 0600), 0);
    }
    std::string initLine() const
    {
        return "NN::init( Onxxruntime, \"\", \"" + libraryPath().toStdString() + "\" )\n";
    }
    // Starts the layer and checks that it fell back to the disabled framework.
    void expectNoFramework(const std::string& reason)
    {
        EXPECT_TRUE(NN::initOnnxruntime(std::string()));
        EXPECT_EQ(NN::currentFrameworkType(), 0);
        EXPECT_TRUE(NN::frameworkVersion().empty());
        ASSERT_FALSE(NnTest::loggedNothing());
        EXPECT_EQ(NnTest::loggedLines().front(), std::make_pair(3, initLine()));
        EXPECT_TRUE(hasLine(4, reason)) << reason;
        EXPECT_TRUE(hasLine(4, "create_api<FrameworkType::Onxxruntime> failed, switch to NoFramework\n"));
        for (const auto& line : NnTest::loggedLines())
            EXPECT_EQ(line.second.back(), '\n');
    }

    QTemporaryDir dir;
    QString root;
    QByteArray saved;
};

} // namespace

TEST_F(Framework, WithoutAUsableRuntimeTheLayerRunsTheDisabledFramework)
{
    EXPECT_EQ(NN::runtimeLibraryPath().string(), libraryPath().toStdString());
    EXPECT_FALSE(NN::isAvailable()) << "nothing before the start";
    EXPECT_THROW(NN::api(), std::runtime_error);
    struct Case
    {
        const char* library; // null: none installed
        bool noTable;
        std::string reason;
        qint64 keep = -1; // the library's first bytes only, as an interrupted copy leaves it
        bool fifo = false; // a FIFO in the library's place, whose opening would wait for a writer
    };
    const char* const text = ORVEX_NN_MODELS_SCRIPT; // a file that is no library at all
    const Case cases[] = {
        {nullptr, false, "onnxruntime: OrtGetApiBase not found\n"},
        {ORVEX_ORT_EMPTY, false, "onnxruntime: OrtGetApiBase not found\n"},
        {ORVEX_ORT_STUB, true, "onnxruntime: GetApi return nullptr for version 20\n"},
        {ORVEX_ORT_STUB, false, "Throwing exception, ONNX error ORT_RUNTIME_EXCEPTION (6): stand-in runtime: no environment\n"},
        {text, false, "onnxruntime: OrtGetApiBase not found\n"},
        {ORVEX_ORT_LIBRARY, false, "onnxruntime: OrtGetApiBase not found\n", 100},
        {ORVEX_ORT_LIBRARY, false, "onnxruntime: OrtGetApiBase not found\n", 4096},
        {ORVEX_ORT_LIBRARY, false, "onnxruntime: OrtGetApiBase not found\n", 8 << 20},
        {nullptr, false, "onnxruntime: OrtGetApiBase not found\n", -1, true},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason + (c.library ? c.library : "none") + " " + std::to_string(c.keep));
        useFolder(QString::number(++folder));
        if (c.library)
            install(QString::fromLatin1(c.library), c.keep);
        if (c.fifo)
            makeFifo();
        if (c.noTable)
            qputenv("ORVEX_ORT_STUB_NO_API", "1");
        else
            qunsetenv("ORVEX_ORT_STUB_NO_API");
        NnTest::clearLogged();
        expectNoFramework(c.reason);
        if (c.keep >= 0 || c.library == text || c.fifo)
            EXPECT_TRUE(NnTest::loggedContains("Failed to load onnxruntime: SharedLib::load(\"" +
                                               libraryPath().toStdString() + "\") failed, error code "));
        const NN::FrameworkApi* api = NN::api();
        EXPECT_FALSE(api->gpu_usable());
        EXPECT_STREQ(api->model_extension(), ".ox");
        NN::shutdown();
        NN::shutdown();
        EXPECT_FALSE(NN::isAvailable());
    }
}

TEST_F(Framework, TheRealRuntimeStartsOnceAndPassesItsSelfTest)
{
    if (!QFile::exists(QStringLiteral(ORVEX_ORT_LIBRARY)))
        GTEST_FAIL() << "ONNX Runtime is not installed (scripts/install-deps)";
    install(QStringLiteral(ORVEX_ORT_LIBRARY));
    EXPECT_TRUE(NN::initOnnxruntime(std::string()));
    EXPECT_EQ(NN::currentFrameworkType(), 2);
    EXPECT_EQ(NN::frameworkVersion(), "1.20.1");
    EXPECT_EQ(NnTest::loggedLines().front(), std::make_pair(3, initLine()));
    bool passed = false;
    for (const auto& line : NnTest::loggedLines())
        passed = passed || (line.first == 2 && line.second.rfind("test_onnx passed [CPU] ", 0) == 0);
    EXPECT_TRUE(passed);
    // No Direct3D 12 here: the start-up gate keeps the GPU off, so no GPU options are made at
    // start, the GPU self-test does not run and the GPU is not usable.
    EXPECT_TRUE(hasLine(2, "disabled_gpu = true\n"));
    EXPECT_FALSE(NnTest::loggedContains("accel_name = "));
    EXPECT_FALSE(NnTest::loggedContains("test_onnx passed [GPU]"));
    // The CPU build of the runtime offers the CPU provider only; GPU options are never made here.
    ASSERT_NE(NN::Ort::API::current, nullptr);
    NN::Ort::API& ort = *NN::Ort::API::current;
    EXPECT_FALSE(ort.gpu_usable());
    const std::vector<std::string> providers = ort.available_providers();
    EXPECT_NE(std::find(providers.begin(), providers.end(), "CPUExecutionProvider"), providers.end());
    NnTest::clearLogged();
    EXPECT_EQ(ort.optionsPool().take(), nullptr);
    ort.optionsPool().put(nullptr);
    EXPECT_TRUE(NnTest::loggedContains("create_gpu_session_options:"));
    EXPECT_FALSE(NnTest::loggedContains("Unexpected ExecutionProvider")) << "the CPU provider is a known one";
    EXPECT_TRUE(NnTest::loggedContains("Onnxruntime GPU available: No\n"));
    EXPECT_TRUE(ort.accel_name().empty());
    EXPECT_FALSE(NN::Ort::record_accel_name) << "only the first GPU options name the providers";
    OrtSessionOptions* cpu = ort.create_cpu_session_options();
    EXPECT_NE(cpu, nullptr);
    ort.ort().ReleaseSessionOptions(cpu);
    const std::size_t count = NnTest::loggedLines().size();
    EXPECT_TRUE(NN::initOnnxruntime(std::string()));
    EXPECT_EQ(NnTest::loggedLines().size(), count) << "a second start starts nothing";
    EXPECT_THROW(NN::init(2, std::string(), NN::runtimeLibraryPath(), {}), std::runtime_error);
    NN::shutdown();
    EXPECT_FALSE(NN::isAvailable());
    // and again after a shutdown: the library stays loaded, a new framework is made over it
    EXPECT_TRUE(NN::initOnnxruntime("GPU=N"));
    EXPECT_EQ(NN::currentFrameworkType(), 2);
    NnTest::clearLogged();
    EXPECT_EQ(NN::Ort::API::current->optionsPool().take(), nullptr);
    EXPECT_TRUE(NnTest::loggedContains("create_gpu_session_options: GPU disabled\n"));
    EXPECT_TRUE(NN::Ort::API::current->accel_name().empty());
}

TEST_F(Framework, InitRefusesUnknownTypesAndTensorflowFailsOnce)
{
    try {
        NN::init(7, std::string(), {}, {});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FrameworkApi: can't init unknown framework '7'");
    }
    EXPECT_EQ(NnTest::loggedLines().front(), std::make_pair(3, std::string("NN::init( , \"\", \"\" )\n")));
    NN::init(1, std::string(), {}, {});
    try {
        NN::isAvailable();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Api_Tensorflow - Not implemented yet");
    }
    EXPECT_FALSE(NN::isAvailable());
    NN::init(0, std::string(), {}, {});
    EXPECT_TRUE(NN::isAvailable());
    EXPECT_EQ(NN::currentFrameworkType(), 0);
    try {
        NN::init(0, std::string(), {}, {});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FrameworkApi: framework already inited");
    }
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
