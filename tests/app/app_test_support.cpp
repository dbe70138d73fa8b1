/*
 * Gives tests one shared application, built on first use, and a way to run child programs and
 * capture their output. The application's environment is set before it is constructed, with its
 * XDG folders under a temporary root that is removed once the application is gone. A child sees
 * exactly the environment passed in; childEnvironment supplies a small base without XDG folders,
 * which setXdgFolders can add.
 */
#include "app_test_support.h"

#include "app/OrvexApplication.h"
#include "app/StandaloneMain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace OrvexTest {

namespace {

// Owned here: testApplication creates it and TearDown deletes it. Null while no test has asked for
// it.
OrvexApplication* g_application = nullptr;

QTemporaryDir& rootDir();

// The application goes before the process's statics do; its folders go with it, as the
// folder object itself is never destroyed.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    // When no test used the application the delete does nothing.
    void TearDown() override
    {
        delete g_application;
        g_application = nullptr;
        rootDir().remove();
    }
};

// Registered during static initialisation, so it is in place before the tests run; GoogleTest
// takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

QTemporaryDir& rootDir()
{
    static QTemporaryDir* dir = new QTemporaryDir;
    return *dir;
}

} // namespace

// Creates the folders as well as naming them, so root "/tmp/r" gives XDG_STATE_HOME
// "/tmp/r/state". The two _DIRS search lists shrink to one folder each, which keeps system-wide
// files out.
void setXdgFolders(QProcessEnvironment& env, const QString& root)
{
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"XDG_STATE_HOME", "state"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CONFIG_DIRS", "etc"},
                   {"XDG_DATA_HOME", "data"},   {"XDG_DATA_DIRS", "share"},   {"XDG_CACHE_HOME", "cache"}};
    for (const auto& f : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        env.insert(QLatin1String(f.variable), path);
    }
}

QString testRoot()
{
    return rootDir().path();
}

OrvexApplication& testApplication()
{
    if (g_application)
        return *g_application;
    g_application = [] {
        QProcessEnvironment env;
        setXdgFolders(env, testRoot());
        for (const QString& key : env.keys())
            qputenv(key.toLatin1().constData(), env.value(key).toLocal8Bit());
        qputenv("ORVEX_LOG_RULES", "lib.kernel=debug;default=debug");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Without these the locale falls back to its default, so the machine's language does not
        // affect the tests.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            qunsetenv(name);
        Orvex::registerProgramResources();
        // Qt's application classes keep using argc and argv after construction, so these must
        // outlive the lambda.
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        return new OrvexApplication(argc, argv);
    }();
    return *g_application;
}

QProcessEnvironment childEnvironment()
{
    // Starts empty, so a variable not copied below, such as a locale setting, does not reach the
    // child.
    QProcessEnvironment env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // The sanitizers' options too, so a child under AddressSanitizer reads the suppressions of
    // system libraries' leaks with whole stacks, as the test itself does; under ThreadSanitizer
    // also the preload that shows it what Qt synchronises.
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS",
                             "LD_PRELOAD"})
        if (system.contains(QLatin1String(name)))
            env.insert(QLatin1String(name), system.value(QLatin1String(name)));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

sChildResult runChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                      const QString& stdoutFile)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    return runChildWithBytes(program, bytes, env, stdoutFile);
}

// Returns early with the result's default values if the pipes or the process cannot be created.
// Otherwise it blocks until both streams end and the child has been reaped.
sChildResult runChildWithBytes(const QString& program, const std::vector<QByteArray>& arguments,
                               const QProcessEnvironment& env, const QString& stdoutFile)
{
    sChildResult result;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the child; the duplicates made on its
    // stdout and stderr do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;

    // The two stores own the bytes that argv and envp point into, so they are filled before
    // pointers are taken and stay unchanged until the spawn.
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString& key : env.keys())
        envStore.push_back((key + QLatin1Char('=') + env.value(key)).toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With a file given, nothing is written to the output pipe, so result.out stays empty.
    if (stdoutFile.isEmpty())
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, QFile::encodeName(stdoutFile).constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program has to be a path. It returns an error number
    // instead of setting errno.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    result.pid = pid;

    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&result.out, &result.err};
    // Counts the streams not yet ended. End of file can arrive only because the parent closed its
    // own write ends above.
    int open = 2;
    // Both pipes are polled together: reading one to its end first could hang if the child blocks
    // on the other, full one.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up may come without POLLIN, and the read must still run to notice the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, int(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream is not reported again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    // An exit with code 3 gives exitCode 3 and signal 0; a child killed by SIGKILL gives exitCode
    // -1 and signal 9.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace OrvexTest
