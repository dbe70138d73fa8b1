// The restoration harness writes its result only for a run that succeeded: a failed run exits 1
// with the engine's text and leaves the output file as it was, byte for byte.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef ORVEX_RESTORE_CLI
namespace {

struct CliCase
{
    const char* name;
    const char* engine;
    const char* mask; // "all" or "bar"
    QStringList extra;
    int exitCode;
    const char* error; // in the standard error of a failed run
};

// Returns void because gtest's ASSERT macros can only be used in a void function.
void writePictures(const QTemporaryDir& dir)
{
    QImage image(64, 48, QImage::Format_RGB888);
    // Rows 0, 4, 8 and so on are blue and the rest orange, so 12 of the 48 rows are blue.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, y % 4 ? qRgb(200, 120, 40) : qRgb(30, 30, 200));
    ASSERT_TRUE(image.save(dir.filePath("in.png")));
    // Marks every pixel, which leaves no known pixel to copy from.
    QImage all(64, 48, QImage::Format_Grayscale8);
    all.fill(255);
    ASSERT_TRUE(all.save(dir.filePath("all.png")));
    QImage bar(64, 48, QImage::Format_Grayscale8);
    bar.fill(0);
    // Marks columns 10 to 49 of rows 20 to 27, so known pixels remain on all four sides: 10
    // columns left, 14 right, 20 rows above and below.
    for (int y = 20; y < 28; ++y)
        for (int x = 10; x < 50; ++x)
            bar.setPixel(x, y, 255);
    ASSERT_TRUE(bar.save(dir.filePath("bar.png")));
}

} // namespace
#endif

TEST(RestoreCliResult, AFailedRunLeavesTheOutputAsItWas)
{
#ifndef ORVEX_RESTORE_CLI
    GTEST_SKIP() << "the bench binaries are not built";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writePictures(dir);
    // The line case runs along row 2, 18 rows above the bar's first marked row. The last case's
    // empty error text is never looked at, since only failed runs are searched for it.
    const CliCase cases[] = {
        {"core, nothing to copy from", "core", "all", {}, 1, "failed"},
        {"core_v3, nothing to copy from", "core_v3", "all", {}, 1, "Too few known pixels"},
        {"line crossing no mark", "line", "bar", {"--points", "5,2,60,2"}, 1, "1 of 1 calls failed"},
        {"core with a rim", "core", "bar", {}, 0, ""},
    };
    const QByteArray before("not a picture: what was there before the run");
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath("out.png");
        {
            // Written anew for each case. The inner scope closes the file, which flushes the bytes
            // before the child process starts.
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(before);
        }
        QProcess cli;
        cli.start(QStringLiteral(ORVEX_RESTORE_CLI),
                  QStringList{"--engine", c.engine, "--image", dir.filePath("in.png"), "--mask",
                              dir.filePath(QString::fromLatin1(c.mask) + ".png"), "--out", out} +
                      c.extra);
        // Waits without a time limit; false here means the program did not start.
        ASSERT_TRUE(cli.waitForFinished(-1));
        // Checked first because the exit code means nothing after a crash.
        ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), c.exitCode) << err.toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        if (c.exitCode != 0) {
            EXPECT_EQ(now, before);
            EXPECT_TRUE(err.contains(QLatin1String(c.error))) << err.toStdString();
        } else {
            // Bytes that do not decode give a null image of size 0 x 0, so the size check also
            // catches an output left untouched.
            const QImage result = QImage::fromData(now, "PNG");
            EXPECT_EQ(result.size(), QSize(64, 48));
        }
    }
#endif
}
