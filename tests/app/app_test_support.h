#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

class OrvexApplication;
class QTemporaryDir;

namespace OrvexTest {

// The XDG folders of a test run below `root` (state, config, etc, data, cache), created.
void setXdgFolders(QProcessEnvironment& env, const QString& root);

// The process's one OrvexApplication, built on first use with the XDG folders pointed at a
// temporary folder (settings, log and help folders of the test's own) and ORVEX_LOG_RULES
// "lib.kernel=debug;default=debug". Call it before anything reads the folders.
OrvexApplication& testApplication();
// The temporary folder of testApplication.
QString testRoot();

struct sChildResult
{
    bool exited = false;       // ended by exit() rather than a signal
    int exitCode = -1;
    int signal = 0;            // the signal that ended it
    qint64 pid = 0;
    QByteArray out;
    QByteArray err;
};

// Runs a program with exactly this environment, standard output and error into pipes (or into
// files when given), waiting for its end.
sChildResult runChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                      const QString& stdoutFile = QString());
// The same with arguments given as the bytes the child gets (names no text can carry).
sChildResult runChildWithBytes(const QString& program, const std::vector<QByteArray>& arguments,
                               const QProcessEnvironment& env, const QString& stdoutFile = QString());

// A clean environment for child processes: PATH, HOME and QT_QPA_PLATFORM=offscreen.
QProcessEnvironment childEnvironment();

QByteArray readFile(const QString& path);

} // namespace OrvexTest
