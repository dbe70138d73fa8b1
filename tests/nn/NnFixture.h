#pragma once
// A common program files folder of the tests' own (the first $XDG_DATA_DIRS entry) with ONNX
// Runtime where the layer looks for it and the tiny test models, enciphered by the openssl tool
// under a test key, in its models folder; the layer's log captured.

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace NnTest {

// The layer's log lines; it logs from its start-up thread too, so they are read and cleared
// under a lock only.
void capture(int level, const std::string& message);
bool loggedContains(const std::string& part);
bool loggedNothing();
void clearLogged();
// A copy of the lines so far, in order, as (level, text).
std::vector<std::pair<int, std::string>> loggedLines();

// The test key and initialisation vector in hex.
extern const char* const kKeyHex;
extern const char* const kIvHex;
void useTestKey();

class Environment
{
public:
    Environment();
    ~Environment();
    bool valid() const { return valid_; }
    QString runtimeFolder() const;
    QString modelsFolder() const;
    // Links the installed runtime into the runtime folder; false when none is installed.
    bool installRuntime();
    // Writes the models of nn_models.py (plain) into a folder of its own.
    bool makeModels();
    QString plainModel(const QString& stem) const;
    // The plain model enciphered under the test key (or another key) as <name>.ox.
    bool installModel(const QString& stem, const QString& name, const char* keyHex = nullptr);
    bool installBytes(const QString& name, const QByteArray& bytes);
    QString path(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QByteArray savedDataDirs_;
    bool valid_ = false;
};

// openssl enc -aes-256-cbc of a file; empty on failure.
QByteArray encipher(const QString& file, const char* keyHex, const char* ivHex);
// The text of the exception that f throws, or "(no exception)".
std::string caught(const std::function<void()>& f);
// Runs /usr/bin/python3 on the folder's nn_models.py with the arguments.
bool runModelsScript(const QStringList& arguments);

} // namespace NnTest
