// Five editors that open a file each at the same moment all end up in the shared recent-files
// list: none of them writes back a list it read before the others added theirs.

#include "app_test_support.h"

#include "app/OrvexApplication.h"
#include "app/PluginUI.h"
#include "app/StandaloneMain.h"
#include "foundation/platform/Paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace Orvex;

// Runs only as a child of the test below: an editor window that adds one file to the list once
// the parent says go.
TEST(RecentFilesChild, Add)
{
    const QString file = QString::fromLocal8Bit(qgetenv("ORVEX_RECENT_CHILD_FILE"));
    if (file.isEmpty())
        GTEST_SKIP() << "runs as the child of the shared recent-files test";
    const QString go = QString::fromLocal8Bit(qgetenv("ORVEX_RECENT_CHILD_GO"));
    registerProgramResources();
    static int argc = 1;
    static char name[] = "pentimore";
    static char* argv[] = {name, nullptr};
    OrvexApplication app(argc, argv);
    {
        PluginUI window;
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(go); }, 60000));
        window.addRecentFile(file);
    }
}

TEST(RecentFilesShared, EditorsOpeningTogetherAllLand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = OrvexTest::childEnvironment();
    OrvexTest::setXdgFolders(env, dir.path());
    const QString go = dir.filePath(QStringLiteral("go"));
    env.insert(QStringLiteral("ORVEX_RECENT_CHILD_GO"), go);
    QStringList files;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 5; ++i) {
        files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("ORVEX_RECENT_CHILD_FILE"), files.back());
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(e);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->setStandardOutputFile(QProcess::nullDevice());
        child->start(Platform::modulePath(), {QStringLiteral("--gtest_filter=RecentFilesChild.Add")});
        ASSERT_TRUE(child->waitForStarted(30000));
        children.push_back(std::move(child));
    }
    {
        QFile f(go);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
    }
    const QSettings settings(dir.filePath(QStringLiteral("config/Orvex/Pentimore.conf")), QSettings::IniFormat);
    QStringList recent = settings.value(QStringLiteral("recentFiles")).toStringList();
    recent.sort();
    EXPECT_EQ(recent.join(QLatin1Char('\n')).toStdString(), files.join(QLatin1Char('\n')).toStdString());
}
