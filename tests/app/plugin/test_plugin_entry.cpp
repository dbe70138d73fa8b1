// The plug-in main module: the program refuses to run without the host's link, exports its filter
// entry by name, and the entry (found through the dynamic linker, as the selector loop calls it)
// answers the selectors: application object only during About and Start, the documented result
// codes, no record left behind.

#include "app/Logger.h"
#include "app/plugin/PluginEntry.h"
#include "bridge/hostapi/FilterHostApi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <dlfcn.h>

namespace {

using Entry = void (*)(int16_t, void*, intptr_t*, int16_t*);

Entry entry()
{
    void* self = dlopen(nullptr, RTLD_NOW);
    return self ? reinterpret_cast<Entry>(dlsym(self, "slave_ENTRYPOINT")) : nullptr;
}

// The entry's traces, as the Qt message handler sees them.
QStringList& traces()
{
    static QStringList lines;
    return lines;
}

void keepTrace(QtMsgType, const QMessageLogContext&, const QString& text)
{
    traces() << text;
}

QProcessEnvironment environment()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    return env;
}

} // namespace

TEST(PluginModule, ProgramRefusesToRunWithoutTheHostsLinkAndExportsItsEntry)
{
    QProcess direct;
    direct.setProcessEnvironment(environment());
    direct.start(QStringLiteral(ORVEX_PENTIMORE_PLUGIN), QStringList());
    ASSERT_TRUE(direct.waitForFinished(30000));
    EXPECT_EQ(direct.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(direct.exitCode(), 1);
    const QByteArray err = direct.readAllStandardError();
    EXPECT_TRUE(err.contains("Please don't run this file directly")) << err.constData();
    EXPECT_FALSE(err.contains("file mapping")) << "the pad is never touched";

    QProcess linked;
    linked.setProcessEnvironment(environment());
    linked.start(QStringLiteral(ORVEX_PENTIMORE_PLUGIN), {QStringLiteral("--master-link=pad7"), QStringLiteral("--master-pid=1f")});
    ASSERT_TRUE(linked.waitForFinished(30000));
    EXPECT_EQ(linked.exitCode(), 15); // no pad of that name: the slave loop's handler ends it
    EXPECT_TRUE(linked.readAllStandardError().contains("std::runtime_error: Error opening file mapping object"));

    // The command-line trace is debug output of "lib.glue": silent unless the rules ask for it.
    QProcessEnvironment traced = environment();
    traced.insert(QStringLiteral("ORVEX_LOG_RULES"), QStringLiteral("lib.glue=debug"));
    for (const bool withRule : {false, true}) {
        QProcess run;
        run.setProcessEnvironment(withRule ? traced : environment());
        run.start(QStringLiteral(ORVEX_PENTIMORE_PLUGIN), {QStringLiteral("--master-link=pad7")});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QByteArray text = run.readAllStandardError();
        EXPECT_EQ(text.contains("[lib.glue] Parsing command line:"), withRule) << text.constData();
        EXPECT_EQ(text.contains("lib.glue"), withRule) << text.constData();
    }

    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(ORVEX_PENTIMORE_PLUGIN)});
    if (!nm.waitForStarted(5000))
        GTEST_SKIP() << "nm is not installed";
    ASSERT_TRUE(nm.waitForFinished(30000));
    EXPECT_TRUE(nm.readAllStandardOutput().contains(" T slave_ENTRYPOINT"));
}

TEST(PluginModule, EntryAnswersTheSelectors)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Entry call = entry();
    ASSERT_NE(call, nullptr);
    intptr_t data = 1234;
    int16_t result = 77;
    Orvex::HostApi::FilterRecord filter{};
    void* record = &filter;

    call(1, record, &data, &result);
    EXPECT_EQ(result, 0);
    result = 77;
    filter.inRect = filter.outRect = filter.maskRect = Orvex::HostApi::Rect16{1, 2, 3, 4};
    call(4, record, &data, &result);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(filter.inRect.right, 0);
    EXPECT_EQ(filter.outRect.bottom, 0);
    EXPECT_EQ(filter.maskRect.left, 0);
    call(5, record, &data, &result);
    EXPECT_EQ(result, 77);
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    call(6, record, &data, &result);
    EXPECT_EQ(result, Orvex::Plugin::kResultFailed);
    EXPECT_TRUE(traces().contains(QStringLiteral("EP: selector = 6\n"))) << traces().join('|').toStdString();
    filter.bufferSpace = 99;
    call(2, record, &data, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(data, 1234);
    EXPECT_EQ(filter.maxSpace, 20971520);
    EXPECT_EQ(filter.bufferSpace, 0);

    // Start without a host image: cancelled, and the application is gone again.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // the window's "cannot read the image" box is answered by the test user
    qputenv("ORVEX_TEST_UI_ACTIONS", "cancel");
    qputenv("ORVEX_LOG_RULES", "default=debug");
    filter.inRect = filter.outRect = filter.maskRect = Orvex::HostApi::Rect16{1, 2, 3, 4};
    traces().clear();
    call(3, record, &data, &result);
    qInstallMessageHandler(previous);
    qunsetenv("ORVEX_TEST_UI_ACTIONS");
    qunsetenv("ORVEX_LOG_RULES");
    EXPECT_EQ(result, Orvex::Plugin::kResultCancelled);
    EXPECT_EQ(filter.inRect.right, 0);
    EXPECT_EQ(filter.outRect.bottom, 0);
    EXPECT_EQ(filter.maskRect.left, 0);
    // the window was never made: its exception ends the block before "UI10" (the application's
    // logger took the traces, this process's lines of its file)
    QFile file(Orvex::logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString own = QStringLiteral("[%1] ").arg(QCoreApplication::applicationPid());
    QString run;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.startsWith(own))
            run += line + '\n';
    EXPECT_TRUE(run.contains(QStringLiteral("Exception: "))) << run.toStdString();
    EXPECT_FALSE(run.contains(QStringLiteral("UI9.0"))) << run.toStdString();
    EXPECT_FALSE(run.contains(QStringLiteral("UI10"))) << run.toStdString();
    EXPECT_TRUE(run.contains(QStringLiteral("UI8"))) << run.toStdString();
    // told in the editor's own box, not a plain message box (the test user names the box's class)
    const int told = run.indexOf(QStringLiteral("TestUiDriver: answers"));
    ASSERT_GE(told, 0) << run.toStdString();
    const QString answer = run.mid(told, run.indexOf('\n', told) - told);
    EXPECT_TRUE(answer.contains(QStringLiteral("Error loading image data from host application"))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("OrvexMessageBox)"))) << answer.toStdString();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(Orvex::Plugin::currentFilterRecord, nullptr);

    // About: the box is closed as soon as it shows; a second application is made and deleted.
    static bool answered = false;
    qAddPreRoutine([] {
        QTimer::singleShot(50, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                answered = true;
                w->close();
            }
        });
    });
    result = 77;
    call(0, record, &data, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}
