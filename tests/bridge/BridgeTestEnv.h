#pragma once
// A process of the bridge tests: temporary XDG folders (the bridge log lands in their documents
// folder, "ORVEX/orvex_rpc_log.txt"), the log switched on.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace bridgetest {

class Env
{
public:
    Env();
    ~Env();
    QString documents() const;
    QByteArray log() const;
    void clearLog() const;

private:
    QTemporaryDir m_dir;
};

// The wait status of the bridge's child once it has ended by itself (-1 when it still runs
// after a minute).
int childExitStatus();

// Whether /dev/shm still holds the pad's name or one of its semaphores.
bool padNamesLeft(const std::string& padName);

}  // namespace bridgetest
