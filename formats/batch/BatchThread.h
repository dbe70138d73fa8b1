#pragma once
// Orvex::BatchThread: the worker of batch mode. It walks a source folder (optionally its
// subfolders), loads every file a format can load as a flattened image, hands it to the
// processing step (processImage, pure virtual) and saves the result into the target folder under
// a name and format chosen by the settings, through the manager's "<target>.tmp". Status lines go
// out by setLabelText (1 status, 2 remaining time, 3 the file in work); setCancel or the
// processing step raises the cancel flag of `progress`, honoured after each phase of a file.
// The first failure ends the run with its message in errorText (texts of the context
// "Batching"); results written before it stay.
//
// Threads: the owner sets the settings members before start() and reads errorText after
// finished(); run uses a private, silent format manager and touches nothing else.

#include "document/metadata/MetaData.h"
#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

#include <QStringList>
#include <QThread>

namespace Orvex {

class BatchThread : public QThread
{
    Q_OBJECT

public:
    explicit BatchThread(QObject* parent = nullptr);
    ~BatchThread() override;

    QString sourceFolder;
    QString targetFolder;
    QString nameTemplate;  // "[N]" the source base name, "[#]" the 4-digit counter; empty: the base name
    bool recursive = false;
    int targetFormat = 0;    // formatSuffix code; 0 keeps the source format
    int fallbackFormat = 3;  // when the source format cannot be saved
    Document::MetaData::ptr_t metaData;
    DataStorage::ProgressData progress;
    QString errorText;

    // 1 "orvex", 2 "tiff", 3 "jpeg", 4 "png", 5 "bmp", 6 "psd", 7 "webp"; empty for any other.
    static QString formatSuffix(int code);
    // "Time remain: ..." for a time in milliseconds.
    static QString remainingTimeText(double milliseconds);
    // The key files are sorted by: upper case, digit runs padded to 9 digits with their dash count.
    static QString naturalKey(const QString& fileName);
    QString targetBaseName(const QString& sourceBaseName, int index) const;

signals:
    void setLabelText(int num, const QString& text);

public slots:
    void setCancel();

protected:
    void run() override;
    // Processes one image in place; false on failure (a message may go to *error).
    virtual bool processImage(DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress, QString* error) = 0;

private:
    struct Folder
    {
        QString path;
        QStringList files;  // absolute paths
    };
    bool runBatch();
};

}  // namespace Orvex
