// What may stand in a writer's way, for the tests of writers that must replace a file only with a
// complete one: a full disk (the file-size limit, which holds for root as well: a write past it
// fails with EFBIG instead of raising SIGXFSZ), a read-only target, a read-only folder, a missing
// folder. A SaveScene lays out the folder with an old file in it, sets the obstacle up around
// the save and lifts it again.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

enum class SaveObstacle { None, FullDisk, ReadOnlyTarget, ReadOnlyFolder, MissingFolder };

inline const SaveObstacle kSaveObstacles[] = {SaveObstacle::None, SaveObstacle::FullDisk, SaveObstacle::ReadOnlyTarget,
                                              SaveObstacle::ReadOnlyFolder, SaveObstacle::MissingFolder};

inline const char* obstacleName(SaveObstacle o)
{
    switch (o) {
    case SaveObstacle::None: return "nothing in the way";
    case SaveObstacle::FullDisk: return "full disk";
    case SaveObstacle::ReadOnlyTarget: return "read-only target";
    case SaveObstacle::ReadOnlyFolder: return "read-only folder";
    case SaveObstacle::MissingFolder: return "missing folder";
    }
    return "";
}

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    struct rlimit saved_ {};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};

class SaveScene
{
public:
    static constexpr const char* kOld = "old\n";

    // The folder (in a temporary folder of its own) with the old file under name in it (none for
    // a missing folder).
    SaveScene(const QString& folder, const QString& name, SaveObstacle obstacle)
        : folder_(dir_.filePath(folder)), name_(name), obstacle_(obstacle)
    {
        if (obstacle == SaveObstacle::MissingFolder)
            return;
        QFile old(path());
        ready_ = QDir().mkpath(folder_) && old.open(QIODevice::WriteOnly) && old.write(kOld) == 4;
    }

    // Root writes in any folder: that obstacle does not hold for it.
    bool holds() const { return !(obstacle_ == SaveObstacle::ReadOnlyFolder && ::geteuid() == 0); }
    bool ready() const { return ready_ || obstacle_ == SaveObstacle::MissingFolder; }
    QString path() const { return folder_ + QLatin1Char('/') + name_; }

    // The save with the obstacle in its way; a full disk takes no more than fullBytes in a file.
    template <class Save>
    auto run(Save save, rlim_t fullBytes = 100) -> decltype(save())
    {
        if (obstacle_ == SaveObstacle::ReadOnlyTarget)
            QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup);
        if (obstacle_ == SaveObstacle::ReadOnlyFolder)
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
        struct Lift
        {
            const SaveScene& s;
            ~Lift() { QFile::setPermissions(s.folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
        } lift{*this};
        if (obstacle_ != SaveObstacle::FullDisk)
            return save();
        FileSizeLimit full(fullBytes);
        limitHeld_ = full.ok();
        return save();
    }


    // Checks the outcome of the save: refused when something was in its way, with the old file
    // left alone and unchanged in its folder; else done, with the file alone in its folder. True
    // when the file was written, for the caller to read it back.
    bool expectOutcome(bool saved) const
    {
        EXPECT_TRUE(ready() && limitHeld_) << "the scene could not be laid out";
        EXPECT_EQ(saved, obstacle_ == SaveObstacle::None);
        if (obstacle_ == SaveObstacle::MissingFolder) {
            EXPECT_TRUE(entries().isEmpty());
            return false;
        }
        EXPECT_EQ(entries(), QStringList{name_});
        if (obstacle_ != SaveObstacle::None) {
            EXPECT_EQ(bytes(), QByteArray(kOld));
            return false;
        }
        return saved;
    }

    // What the folder holds after the save: the file alone, never a temporary beside it.
    QStringList entries() const
    {
        return QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    QTemporaryDir dir_;
    QString folder_, name_;
    SaveObstacle obstacle_;
    bool ready_ = false;
    bool limitHeld_ = true;
};
