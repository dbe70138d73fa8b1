// The guard that turns a fault into a dump and a return. Each test is its own process, so the
// dump numbering starts afresh in each.
#include "foundation/platform/FaultGuard.h"
#include "foundation/platform/MiniDumpWriter.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <thread>

using namespace Orvex::Platform;

namespace {

void fault(void*)
{
    *static_cast<volatile int*>(nullptr) = 7;
}

void calm(void* flag)
{
    *static_cast<bool*>(flag) = true;
}

QString dumpName(const QString& folder, int n)
{
    // The UTC date, whatever the local one is.
    return folder + "/ORVEX_Pentimore.8bf_" + QDateTime::currentDateTimeUtc().toString("yyyy.MM.dd") +
           QString("_(%1).dmp").arg(n);
}

class Guard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/ORVEX";  // made by configure
        sFaultGuardConfig config;
        config.dumpFolder = folder.toStdString();
        config.fileStem = "ORVEX_Pentimore.8bf";
        config.comment = "guard test";
        config.dumpType = 0x104;
        FaultGuard::configure(config);
    }
    QTemporaryDir dir;
    QString folder;
};

TEST_F(Guard, ABodyWithoutFaultRunsAndReturnsTrue)
{
    bool ran = false;
    EXPECT_TRUE(FaultGuard::run(calm, &ran));
    EXPECT_TRUE(ran);
    EXPECT_EQ(FaultGuard::dumpCounter(), 0);
}

TEST_F(Guard, AFaultWritesNumberedDumpsAndReturnsFalse)
{
    for (int n = 1; n <= 2; ++n) {
        ASSERT_FALSE(FaultGuard::run(fault, nullptr));
        const sFaultReport report = FaultGuard::lastReport();
        EXPECT_EQ(report.signal, SIGSEGV);
        EXPECT_TRUE(report.written);
        EXPECT_EQ(QString::fromStdString(report.path), dumpName(folder, n));
        QFile f(dumpName(folder, n));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(8), QByteArray(kDumpMagic, 8));
    }
}

TEST_F(Guard, DumpsOfAnEarlierProcessAreNotOverwritten)
{
    for (int n = 1; n <= 2; ++n) {
        QFile f(dumpName(folder, n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    ASSERT_FALSE(FaultGuard::run(fault, nullptr));
    EXPECT_EQ(QString::fromStdString(FaultGuard::lastReport().path), dumpName(folder, 3));
    QFile first(dumpName(folder, 1));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("earlier"));
}

TEST_F(Guard, EachThreadHasItsOwnGuard)
{
    bool ok = true;
    std::thread worker([&] { ok = FaultGuard::run(fault, nullptr); });
    worker.join();
    EXPECT_FALSE(ok);
    bool ran = false;
    EXPECT_TRUE(FaultGuard::run(calm, &ran));
    EXPECT_TRUE(ran);
}

TEST_F(Guard, AFolderThatCannotBeMadeGivesNoDumpButStillReturns)
{
    sFaultGuardConfig config;
    config.dumpFolder = (dir.path() + "/missing/deeper").toStdString();
    config.fileStem = "ORVEX_Pentimore.8bf";
    FaultGuard::configure(config);
    ASSERT_FALSE(FaultGuard::run(fault, nullptr));
    EXPECT_FALSE(FaultGuard::lastReport().written);
}

TEST(GuardDeath, AFaultOutsideAnyGuardStillEndsTheProcess)
{
    bool ran = false;
    ASSERT_TRUE(FaultGuard::run(calm, &ran));  // installs the actions
    // Killed by the signal, or ended by a sanitizer's own handler that was there first.
    EXPECT_DEATH(fault(nullptr), "");
}

// Once uninstalled (the module that holds the guard is unloaded), every fault signal has the action
// it had before the guard came, and a later guard installs its own again.
TEST_F(Guard, UninstallGivesTheSignalsBackAndALaterRunGuardsAgain)
{
    struct sigaction before[2];
    const int faults[2] = {SIGSEGV, SIGBUS};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(::sigaction(faults[i], nullptr, &before[i]), 0);
    bool ran = false;
    ASSERT_TRUE(FaultGuard::run(calm, &ran));
    FaultGuard::uninstall();
    for (int i = 0; i < 2; ++i) {
        struct sigaction now;
        ASSERT_EQ(::sigaction(faults[i], nullptr, &now), 0);
        EXPECT_EQ(reinterpret_cast<void*>(now.sa_sigaction), reinterpret_cast<void*>(before[i].sa_sigaction));
        EXPECT_EQ(now.sa_flags & SA_SIGINFO, before[i].sa_flags & SA_SIGINFO);
    }
    EXPECT_FALSE(FaultGuard::run(fault, nullptr));
    FaultGuard::uninstall();
}

}  // namespace
