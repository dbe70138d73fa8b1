#pragma once
// Small helpers for the channel tests: element access through cursors, a plain-array model of
// a channel, message capture and the resident set size.

#include "storage/DataChannel.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace Orvex {
namespace DataStorage {
namespace testing {

template <typename T>
T readElement(const DataChannel& c, int x, int y)
{
    DataChannel::TileReadOnly r(&c, c.tileNumber(x >> 6, y >> 6));
    T v;
    std::memcpy(&v, r.element(x, y), sizeof(T));
    return v;
}

template <typename T>
void writeElement(DataChannel& c, int x, int y, T v, int scanOnCommit = 0)
{
    DataChannel::TileReadWrite w(&c, c.tileNumber(x >> 6, y >> 6), scanOnCommit);
    std::memcpy(w.element(x, y), &v, sizeof(T));
}

// The whole channel, row-major, read element by element through read cursors (independent of
// getData).
template <typename T>
std::vector<T> readAll(const DataChannel& c)
{
    std::vector<T> out(size_t(c.width()) * size_t(c.height()));
    DataChannel::TileReadOnly r(&c, -1);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            r.switchTo(c.tileNumber(x >> 6, y >> 6));
            std::memcpy(&out[size_t(y) * size_t(c.width()) + size_t(x)], r.element(x, y), sizeof(T));
        }
    return out;
}

// Writes a row-major image into the channel element by element through write cursors.
template <typename T>
void writeAll(DataChannel& c, const std::vector<T>& img)
{
    DataChannel::TileReadWrite w(&c, -1, 0);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            w.switchTo(c.tileNumber(x >> 6, y >> 6));
            std::memcpy(w.element(x, y), &img[size_t(y) * size_t(c.width()) + size_t(x)], sizeof(T));
        }
}

inline const Tile* entryTile(const DataChannel& c, int n) { return c.tileAt(n); }

// Collects the messages of "lib.ds" while alive (debug included).
class MessageCapture
{
public:
    MessageCapture()
    {
        std::lock_guard<std::mutex> g(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&MessageCapture::handler);
        QLoggingCategory::setFilterRules(QStringLiteral("lib.ds.debug=true"));
    }
    ~MessageCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> g(mutex());
        current() = nullptr;
    }
    QStringList messages() const
    {
        std::lock_guard<std::mutex> g(mutex());
        return messages_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(mutex());
        messages_.clear();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext& ctx, const QString& msg)
    {
        std::lock_guard<std::mutex> g(mutex());
        if (current() && ctx.category && QLatin1String(ctx.category) == QLatin1String("lib.ds"))
            current()->messages_ << msg;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static MessageCapture*& current()
    {
        static MessageCapture* c = nullptr;
        return c;
    }

    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

// Resident set size of this process in bytes.
inline long long residentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

} // namespace testing
} // namespace DataStorage
} // namespace Orvex
