// A named pipe for tests of readers that must refuse it. Opening one to read waits for a writer,
// so a thread stands by: as soon as a reader opens the pipe it opens the write end and closes it
// again, which ends the reader's open and read with nothing. A reader that should have refused
// the pipe thus fails its test through opened() instead of hanging it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class GuardedPipe
{
public:
    explicit GuardedPipe(const QString& path) : path_(QFile::encodeName(path))
    {
        made_ = ::mkfifo(path_.constData(), 0666) == 0;
        if (made_)
            watcher_ = std::thread([this] { watch(); });
    }
    ~GuardedPipe()
    {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
    }
    GuardedPipe(const GuardedPipe&) = delete;
    GuardedPipe& operator=(const GuardedPipe&) = delete;

    bool made() const { return made_; }
    // Whether anything opened the pipe to read.
    bool opened() const { return opened_; }

private:
    void watch()
    {
        while (!stop_) {
            // Without a reader a write end opened without waiting fails at once (ENXIO).
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread watcher_;
};
