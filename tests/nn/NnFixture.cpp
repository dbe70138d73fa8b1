/*
 * Builds a private data folder for the neural network tests and points XDG_DATA_DIRS at it, so
 * that the layer finds its runtime and models there. Models take the path from the Python script,
 * which writes plain files, through openssl, which enciphers them, to .ox files in the models
 * folder. makeModels must therefore run before installModel. Log lines gather in one list shared
 * by the whole process, which tests clear themselves.
 */
#include "NnFixture.h"

#include "nn/InferenceFramework.h"
#include "nn/ModelFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <exception>
#include <mutex>

namespace NnTest {

namespace {
std::vector<std::pair<int, std::string>> logged;
std::mutex loggedLock;
} // namespace
const char* const kKeyHex = "00112233445566778899aabbccddeeff0102030405060708090a0b0c0d0e0f10";
const char* const kIvHex = "f0e0d0c0b0a090807060504030201000";

void capture(int level, const std::string& message)
{
    const std::lock_guard<std::mutex> hold(loggedLock);
    logged.emplace_back(level, message);
}

bool loggedContains(const std::string& part)
{
    const std::lock_guard<std::mutex> hold(loggedLock);
    for (const auto& line : logged)
        if (line.second.find(part) != std::string::npos)
            return true;
    return false;
}

bool loggedNothing()
{
    const std::lock_guard<std::mutex> hold(loggedLock);
    return logged.empty();
}

void clearLogged()
{
    const std::lock_guard<std::mutex> hold(loggedLock);
    logged.clear();
}

std::vector<std::pair<int, std::string>> loggedLines()
{
    const std::lock_guard<std::mutex> hold(loggedLock);
    // The copy is made while the lock is held, so the caller can walk it while other threads go on
    // logging.
    return logged;
}

void useTestKey()
{
    // The same key and vector that installModel enciphers with by default; only then can the layer
    // read those models.
    const QByteArray key = QByteArray::fromHex(kKeyHex), iv = QByteArray::fromHex(kIvHex);
    Orvex::NN::setModelCipher(std::vector<std::uint8_t>(key.begin(), key.end()),
                              std::vector<std::uint8_t>(iv.begin(), iv.end()));
}

Environment::Environment()
{
    // Saved before it is overwritten, for the destructor to put back.
    savedDataDirs_ = qgetenv("XDG_DATA_DIRS");
    // Creating the models folder also creates the runtime folder above it, which installRuntime
    // relies on.
    valid_ = dir_.isValid() && QDir().mkpath(modelsFolder());
    qputenv("XDG_DATA_DIRS", dir_.path().toLocal8Bit());
}

Environment::~Environment()
{
    // Runs first, while the temporary folder still exists: dir_ is removed only after this body
    // has finished.
    Orvex::NN::shutdown();
    qputenv("XDG_DATA_DIRS", savedDataDirs_);
}

QString Environment::runtimeFolder() const
{
    return dir_.filePath(QStringLiteral("ORVEX/ONNX"));
}

QString Environment::modelsFolder() const
{
    return dir_.filePath(QStringLiteral("ORVEX/ONNX/models"));
}

bool Environment::installRuntime()
{
    const QString installed = QStringLiteral(ORVEX_ORT_LIBRARY);
    if (!QFile::exists(installed))
        return false;
    // The link points at the real library file, with any links on the way resolved. A second call
    // returns false because the link already exists.
    return QFile::link(QFileInfo(installed).canonicalFilePath(), runtimeFolder() + QStringLiteral("/libonnxruntime.so"));
}

bool Environment::makeModels()
{
    QDir().mkpath(dir_.filePath(QStringLiteral("plain")));
    return runModelsScript({QStringLiteral("models"), dir_.filePath(QStringLiteral("plain"))});
}

QString Environment::plainModel(const QString& stem) const
{
    return dir_.filePath(QStringLiteral("plain/") + stem + QStringLiteral(".onnx"));
}

bool Environment::installModel(const QString& stem, const QString& name, const char* keyHex)
{
    // Passing another keyHex yields a file that does not match the key set by useTestKey. The
    // initialisation vector stays the same.
    const QByteArray bytes = encipher(plainModel(stem), keyHex ? keyHex : kKeyHex, kIvHex);
    return !bytes.isEmpty() && installBytes(name, bytes);
}

bool Environment::installBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(modelsFolder() + QLatin1Char('/') + name + QStringLiteral(".ox"));
    // A short write counts as failure, so a cut-off model is not reported as installed.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray encipher(const QString& file, const char* keyHex, const char* ivHex)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                                              QString::fromLatin1(keyHex), QStringLiteral("-iv"),
                                              QString::fromLatin1(ivHex), QStringLiteral("-in"), file});
    // waitForFinished is also false when openssl could not be started, so a missing tool gives the
    // same empty result as a failed run.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QByteArray();
    return openssl.readAllStandardOutput();
}

std::string caught(const std::function<void()>& f)
{
    try {
        // Only exceptions derived from std::exception are turned into text; anything else passes
        // on to the caller.
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

bool runModelsScript(const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(ORVEX_NN_MODELS_SCRIPT)} + arguments);
    // The exit code means something only after a normal exit, so a crash is ruled out before it is
    // read.
    return python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

} // namespace NnTest
