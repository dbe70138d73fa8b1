/*
 * Turns Qt's logging into one-line records on stderr and in a log file, with rules deciding which
 * categories are switched on. initLogger gathers the rules, compacts them and builds the banner
 * before it installs the category filter and the message handler, since both rely on that state.
 * The handler opens the file on the first message it takes, under the log output's mutex, and
 * writes each line out at once. Library text enters through mtLogCallback and takes the same path.
 */
#include "app/Logger.h"

#include "app/ProductTexts.h"
#include "app/detail/LoggerFormat.h"
#include "foundation/Locations.h"
#include "foundation/LogOutput.h"
#include "foundation/StartupStatics.h"
#include "foundation/platform/OpenWithoutWaiting.h"
#include "foundation/platform/Paths.h"
#include "foundation/platform/ProcessInfo.h"
#include "foundation/platform/Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <mutex>

namespace Orvex {

namespace {

Q_LOGGING_CATEGORY(mtLogCategory, "lib.mt")

// The logger's own facts; the file, its pending text, the line prefix and the mutex that
// serialises the handler are the log output's (foundation/LogOutput.h).
struct LoggerState
{
    // Filled by initLogger before the filter is installed and only read afterwards, so the filter
    // reads them without a lock.
    std::vector<LogRule> rules;
    // What installFilter returned; asked for the categories that no rule matches.
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    QByteArray banner;
    quint64 mainThread = 0;
    // Set before the attempt to open the file, so a failed open is not repeated with every
    // message.
    bool fileTried = false;
    bool console = false;
};

// Never destroyed: Qt may still run the category filter while statics are torn down.
LoggerState& state()
{
    static LoggerState* s = new LoggerState;
    return *s;
}

// Set at the start of initLogger, so true does not yet mean that the handler is installed.
std::atomic<bool> initialised{false};

constexpr int kPendingLimit = 1 << 20; // a log file that stopped taking text must not grow memory

void writeStderr(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
}

// Writes what the file takes and keeps the rest for the next message, so a short write keeps the
// order of the text. On failure write returns -1 and the pending text stays whole; once it passes
// 1 << 20 = 1048576 bytes all of it is dropped, not only the excess.
void writePending(sLogOutput& out)
{
    const qint64 written = out.file->write(out.pending);
    if (written > 0)
        out.pending.remove(0, int(written));
    // Empties QFile's buffer after each message, so a crash right afterwards does not take the
    // line with it.
    out.file->flush();
    if (out.pending.size() > kPendingLimit)
        out.pending.clear();
}

// Runs under the log output's mutex.
void initLogFile(LoggerState& s, sLogOutput& out)
{
    s.fileTried = true;
    s.console = Platform::stderrIsConsole();
    const QString path = logFilePath();
    const QFileInfo info(path);
    // Asked before the open, because O_CREAT makes the file and the answer would then be yes.
    const bool existed = info.exists();
    // A file last changed two days ago starts over; one changed an hour ago is appended to.
    const bool truncate = !existed || info.lastModified() < QDateTime::currentDateTime().addDays(-1);
    auto* file = new QFile;
    // a FIFO without a reader in the file's place refuses at once instead of holding up the
    // first message, and with it every thread that logs
    const int fd = Platform::openWithoutWaiting(path, O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND));
    if (fd >= 0 && !file->open(fd, QIODevice::WriteOnly | (truncate ? QIODevice::Truncate : QIODevice::Append),
                               QFileDevice::AutoCloseHandle))
        ::close(fd);
    if (file->isOpen()) {
        // readable by others, writable by the owner only: the folder is the user's own
        const QFileDevice::Permissions wanted = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (!existed || file->permissions() != wanted)
            file->setPermissions(wanted);
        if (!truncate)
            file->write("\n\n\n");
        file->write(s.banner);
        file->flush();
        // The handler writes to a file only once this is set; after a failed open messages go to
        // stderr alone, when s.console is true.
        out.file = file;
    } else {
        delete file;
        if (s.console)
            writeStderr("*** initLogFile() FAILED: can't open " + path.toUtf8() + '\n');
    }
    if (s.console)
        writeStderr(s.banner);
}

// The name in the form readLogRulesSections compares with: "My App" becomes "myapp", so its header
// in the rules file is [myapp], in upper or lower case.
QByteArray applicationSection()
{
    return applicationName().remove(QLatin1Char(' ')).toLower().toUtf8();
}

QByteArray readRegistryRules(QByteArray& errors)
{
    Platform::ensureSettingsPaths();
    QByteArray rules;
    bool found = false;
    // System first, user second: later rules win, so the user's value overrides the system's.
    for (QSettings::Scope scope : {QSettings::SystemScope, QSettings::UserScope}) {
        QSettings settings(QSettings::NativeFormat, scope, QStringLiteral("Orvex"), applicationName());
        settings.setFallbacksEnabled(false); // the user scope must not repeat the system's value
        const QVariant value = settings.value(QStringLiteral("LoggerRules"));
        if (!value.isValid())
            continue;
        QByteArray text;
        if (value.userType() == QMetaType::QString)
            text = value.toString().toUtf8();
        else if (value.userType() == QMetaType::QStringList)
            text = value.toStringList().join(QLatin1Char(';')).toUtf8();
        else {
            errors += "LoggerRules in registry isn't String / String List\n";
            continue;
        }
        // Joins the scopes into one text: "a=debug" and "b=off" become "a=debug;b=off". Without
        // the separator the last rule of one would run into the first rule of the other.
        if (found)
            rules += ';';
        rules += text;
        found = true;
    }
    return rules;
}

void readRulesFile(QByteArray& common, QByteArray& app, QByteArray& errors)
{
    // Finding no file is no error and adds no rules; a file that is found but cannot be opened is
    // reported.
    const QString path = Locations::find(Locations::Log, QStringLiteral("LogRules.txt"));
    if (path.isEmpty())
        return;
    QFile file;
    // a FIFO in its place must not hold up the start
    if (Platform::openDocumentForReading(path, file, QIODevice::ReadOnly | QIODevice::Text) !=
        Platform::DocumentOpen::Opened) {
        errors += "Error opening \"" + path.toUtf8() + "\"\n";
        return;
    }
    readLogRulesSections(file, applicationSection(), common, app);
}

} // namespace

// The steps depend on their order. The rules are complete before the filter goes in, because
// installFilter runs it at once over the existing categories. The banner and the main thread's id
// are ready before the handler goes in, because the first message uses both. Problems are
// collected in errors until the end, when the handler can record them.
void initLogger()
{
    if (initialised.exchange(true))
        return;
    LoggerState& s = state();
    QByteArray errors;

    const QByteArray environment = qgetenv("ORVEX_LOG_RULES");
    const QByteArray registry = readRegistryRules(errors);
    QByteArray common, app;
    readRulesFile(common, app, errors);

    // Default rules are taken as prefixes: one for "lib.x" also applies to "lib.xy".
    for (const sDefaultLogRule& rule : defaultLogRules()) {
        if (rule.enabled)
            s.rules.push_back({rule.category, rule.level, LogRule::Prefix});
    }
    appendLogRules(environment, s.rules, errors);
    appendLogRules(registry, s.rules, errors);
    appendLogRules(common, s.rules, errors);
    appendLogRules(app, s.rules, errors);
    compactLogRules(s.rules);

    {
        sLogOutput& out = logOutput();
        std::lock_guard<std::mutex> lock(out.mutex);
        out.linePrefix = '[' + QByteArray::number(Platform::processId()) + "] ";
    }
    s.mainThread = Platform::osThreadId();
    s.previousFilter = QLoggingCategory::installFilter(logCategoryFilter);

    sLogBannerInfo info;
    info.started = QDateTime::currentDateTime();
    info.process = Platform::modulePath();
    if (info.process.isEmpty() && QCoreApplication::instance())
        info.process = QCoreApplication::applicationFilePath();
    info.applicationVersion = QCoreApplication::applicationVersion();
    info.fullVersion = fullVersionText();
    info.os = osVersionText(0, 0, 0, QSysInfo::prettyProductName()); // no NT version here
    info.cpu = cpuText();
    info.gpu = gpuText();
    info.memory = memoryText(Platform::memoryStatus());
    info.processId = Platform::processId();
    info.threadId = s.mainThread;
    s.banner = buildLogBanner(info, s.rules);

    qInstallMessageHandler(logMessageHandler);
    armLogShutdown();

    if (!errors.isEmpty())
        QMessageLogger().critical("%s", ("Errors during Logger initialization:" + errors).constData());
}

bool isLoggerInitialised()
{
    return initialised.load();
}

QString logFilePath()
{
    static const QString path = Locations::join(Locations::writable(Locations::Log), QStringLiteral("Orvex.log"));
    return path;
}

std::vector<LogRule> activeLogRules()
{
    // Returns a copy, so a caller that changes it does not alter the rules in force.
    return state().rules;
}

// A match sets all four switches and the previous filter is not asked, so a rule here outweighs
// whatever that filter would have set for the category. Fatal messages have no switch.
void logCategoryFilter(QLoggingCategory* category)
{
    LoggerState& s = state();
    LogSwitches switches;
    if (applyLogRules(s.rules, category->categoryName(), switches)) {
        category->setEnabled(QtDebugMsg, switches.debug);
        category->setEnabled(QtInfoMsg, switches.info);
        category->setEnabled(QtWarningMsg, switches.warning);
        category->setEnabled(QtCriticalMsg, switches.critical);
    } else if (s.previousFilter) {
        s.previousFilter(category);
    }
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // One flag per thread: writing a line may itself raise a message on this thread, for example
    // from QFile, and locking the mutex a second time there could hang. Other threads have their
    // own flag and wait at the lock.
    static thread_local bool inside = false;
    LoggerState& s = state();
    sLogOutput& out = logOutput();
    const quint64 thread = Platform::osThreadId();
    if (inside) {
        // a message raised while writing one: no lock, no file
        writeStderr(formatLogLine(out.linePrefix, QTime::currentTime(), thread == s.mainThread, thread, type,
                                  context, message));
        return;
    }
    inside = true;
    {
        std::lock_guard<std::mutex> lock(out.mutex);
        if (!s.fileTried && !out.shutDown)
            initLogFile(s, out);
        // The time is taken under the lock, so lines of competing threads stand in the order of
        // their times unless the clock is set back.
        const QByteArray line = formatLogLine(out.linePrefix, QTime::currentTime(), thread == s.mainThread,
                                              thread, type, context, message);
        if (s.console)
            writeStderr(line);
        if (out.file) {
            out.pending += line;
            writePending(out);
        }
    }
    inside = false;
}

// The enabled tests are needed because a QMessageLogger used directly does not ask the category's
// switches. The text is passed as an argument of "%s", so a percent sign in it is not read as a
// format. A null text is ignored at every level, 5 included.
void mtLogCallback(int level, const char* text)
{
    if (!text)
        return;
    switch (level) {
    case 0:
    case 1:
        if (mtLogCategory().isDebugEnabled())
            QMessageLogger(nullptr, 0, nullptr, mtLogCategory().categoryName()).debug("%s", text);
        break;
    case 2:
        if (mtLogCategory().isInfoEnabled())
            QMessageLogger(nullptr, 0, nullptr, mtLogCategory().categoryName()).info("%s", text);
        break;
    case 3:
        if (mtLogCategory().isWarningEnabled())
            QMessageLogger(nullptr, 0, nullptr, mtLogCategory().categoryName()).warning("%s", text);
        break;
    case 4:
        if (mtLogCategory().isCriticalEnabled())
            QMessageLogger(nullptr, 0, nullptr, mtLogCategory().categoryName()).critical("%s", text);
        break;
    case 5:
        // fatal does not return, so no break follows. It names no category, so the line shows
        // "default".
        QMessageLogger().fatal("%s\n", text);
    default:
        break;
    }
}

} // namespace Orvex
