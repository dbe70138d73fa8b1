/*
 * Runs a batch in a worker thread: it lists all source files first, then loads, processes and
 * saves them one by one, and stops at the first failure. Listing beforehand gives the totals for
 * progress and remaining time and keeps new results from being picked up as sources. run drops
 * runBatch's bool, so errorText carries the reason for a failure and the progress record's flag
 * tells of a cancel. The flag is polled between the steps, and the record is also handed to
 * loading, processing and saving.
 */
#include "formats/batch/BatchThread.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "foundation/CrashReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace Orvex {

using namespace Document;
using namespace Document::FileFormat;
using DataStorage::PixelPlane;
using DataStorage::ProgressData;

namespace {

QString batchText(const char* text)
{
    return QCoreApplication::translate("Batching", text);
}

long long roundHalfAway(double v)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return v < 0 ? -(long long)std::floor(-v + 0.5) : (long long)std::floor(v + 0.5);
}

// The application's name without blanks ("Pentimore"): the product's longer name does not
// go into file names.
QString productWord()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("Pentimore");
    return name.remove(QLatin1Char(' '));
}

// name + "." + suffix, marked as a result beside its source ("_<product>") as often as needed so
// that it names none of the files the run reads or has written: a target folder that is a link to
// the source folder, or a template, can give a result the name of a source, and sources of one
// base name (a.jpg, a.png) saved in one format, or a fixed template, the name of an earlier result.
QString targetOutsideTaken(QString name, const QString& suffix, const QSet<QString>& taken)
{
    QString path = name + QLatin1Char('.') + suffix;
    // canonicalFilePath is empty for a file that does not exist, so an unused name passes at once.
    // With a.jpg and a.png both saved as tiff in another folder, the first becomes a.tiff and the
    // second a_Pentimore.tiff. An existing file that the run neither read nor wrote does not count
    // as taken.
    while (taken.contains(QFileInfo(path).canonicalFilePath())) {
        name += QStringLiteral("_%1").arg(productWord());
        path = name + QLatin1Char('.') + suffix;
    }
    return path;
}

}  // namespace

BatchThread::BatchThread(QObject* parent) : QThread(parent) {}

BatchThread::~BatchThread()
{
    qDebug("~BatchThread() exec");
}

void BatchThread::setCancel()
{
    // Only raises the flag; the run ends when it next looks at it.
    progress.Cancel();
}

QString BatchThread::formatSuffix(int code)
{
    static const char* suffixes[] = {"", "orvex", "tiff", "jpeg", "png", "bmp", "psd", "webp"};
    // Codes start at 1, so the first entry only fills index 0. An empty result means no fixed
    // format, and runBatch then goes by the source's suffix.
    return code >= 1 && code <= 7 ? QString::fromLatin1(suffixes[code]) : QString();
}

QString BatchThread::remainingTimeText(double milliseconds)
{
    // Rounding comes before the choice of unit, so 59,600 ms reads 1 min 0 sec, not 60 sec. Longer
    // times are rounded again to the smaller unit shown: 5,400 s becomes 90 minutes, shown as 1
    // hour 30 min.
    const long long s = roundHalfAway(milliseconds / 1000.0);
    QString text = batchText("Time remain");
    if (s < 60)
        return text + QStringLiteral(": %1 %2").arg(s).arg(batchText("sec"));
    if (s < 3600)
        return text + QStringLiteral(": %1 %2 %3 %4").arg(s / 60).arg(batchText("min")).arg(s % 60).arg(batchText("sec"));
    if (s < 86400) {
        const long long m = roundHalfAway(float(s) / 60.0f);
        return text + QStringLiteral(": %1 %2 %3 %4").arg(m / 60).arg(batchText("hour(s)")).arg(m % 60).arg(batchText("min"));
    }
    const long long h = roundHalfAway(float(s) / 3600.0f);
    return text + QStringLiteral(": %1 %2 %3 %4").arg(h / 24).arg(batchText("day(s)")).arg(h % 24).arg(batchText("hour(s)"));
}

// Builds a key whose plain text order follows the numbers in a name. Digit runs are padded to nine
// places, so "img2" gives IMG0000000020 and sorts before "img10" with IMG0000000100. The last
// digit there counts the dashes met since the previous flush: dashes do not end a run, so "1-2"
// gives 0000000121, right after "12" with 0000000120. Dashes without digits are kept as they are,
// and a leading underscore becomes a blank.
QString BatchThread::naturalKey(const QString& fileName)
{
    QString key;
    QString digits;
    int dashes = 0;
    auto flush = [&] {
        if (digits.isEmpty()) {
            key += QString(dashes, QLatin1Char('-'));
        } else {
            key += digits.size() < 9 ? digits.rightJustified(9, QLatin1Char('0')) : digits;
            key += QString::number(dashes);
        }
        digits.clear();
        dashes = 0;
    };
    for (int i = 0; i < fileName.size(); ++i) {
        const QChar c = fileName[i].toUpper();
        if (c == QLatin1Char('-')) {
            ++dashes;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
        } else {
            flush();
            key += i == 0 && c == QLatin1Char('_') ? QChar(QLatin1Char(' ')) : c;
        }
    }
    // A name that ends in digits or dashes still has them pending here.
    flush();
    return key;
}

QString BatchThread::targetBaseName(const QString& sourceBaseName, int index) const
{
    if (nameTemplate.isEmpty())
        return sourceBaseName;
    // one pass over the template: a "[#]" or "[N]" in the file's own name is not taken for one
    const QString number = QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0'));
    QString name;
    for (int i = 0; i < nameTemplate.size();) {
        const QStringRef token = nameTemplate.midRef(i, 3);
        // The template "pic_[#]_[N]" with index 7 and base name "a" gives "pic_0007_a". Numbers
        // above 9999 simply grow longer, and other brackets are copied as text.
        if (token == QLatin1String("[N]") || token == QLatin1String("[#]")) {
            name += token == QLatin1String("[N]") ? sourceBaseName : number;
            i += 3;
        } else {
            name += nameTemplate[i++];
        }
    }
    return name;
}

void BatchThread::run()
{
    errorText.clear();
    CrashReporter scope;
    runBatch();
}

bool BatchThread::runBatch()
{
    FileFormatManager manager;
    manager.SetSilent(true);
    QStringList filters;
    // One mask string can hold several patterns, parted by semicolons or blanks, while QDir wants
    // them singly.
    for (const QString& mask : manager.GetSuffixMasks(FileFormatManager::ModeLoad))
        filters += mask.split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts);

    if (sourceFolder.isEmpty() || !QDir(sourceFolder).exists()) {
        errorText = batchText("Invalid source folder name");
        return false;
    }
    if (targetFolder.isEmpty() || !QDir(targetFolder).exists()) {
        errorText = batchText("Invalid target folder name");
        return false;
    }
    const QString source = QDir(sourceFolder).absolutePath();
    const QString target = QDir(targetFolder).absolutePath();
    // QDir's equality compares the folders themselves (links resolved, letter case as the file
    // system has it): "Pics" beside "pics" is another folder on a case-sensitive one
    const QDir targetDir(target);
    const bool same = QDir(source) == targetDir;

    emit setLabelText(1, batchText("Scanning of folders"));
    std::vector<Folder> folders;
    QSet<QString> taken;  // canonical paths of the sources, then also of the results written
    qint64 totalFiles = 0;
    double totalBytes = 0;
    auto listFiles = [&](const QString& path) {
        Folder f{path, {}};
        QDir dir(path);
        dir.setNameFilters(filters);
        dir.setFilter(QDir::Files);
        dir.setSorting(QDir::Unsorted);
        for (const QFileInfo& info : dir.entryInfoList()) {
            f.files << info.absoluteFilePath();
            // Sources from all folders are entered before the first save, so a result cannot take
            // the name of a source that is still to be read.
            taken.insert(info.canonicalFilePath());
            totalBytes += double(info.size());
            ++totalFiles;
        }
        folders.push_back(f);
    };
    if (!recursive) {
        listFiles(source);
    } else {
        QStringList stack{source};
        QSet<QString> visited;  // canonical paths: a link back up the tree is not followed again
        while (!stack.isEmpty()) {
            // a large tree takes long to walk: Cancel ends the scan too
            if (progress.IsCanceled())
                return false;
            const QString path = stack.takeLast();
            const QString real = QDir(path).canonicalPath();
            // A target inside the source tree is left out, or results of earlier runs would be
            // read as sources. When both are the same folder the test is off, since it would skip
            // the source itself.
            if ((!same && QDir(path) == targetDir) || visited.contains(real))
                continue;
            visited.insert(real);
            listFiles(path);
            QDir dir(path);
            for (const QString& sub : dir.entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Unsorted))
                stack << path + QLatin1Char('/') + sub;
        }
    }
    if (totalFiles == 0) {
        errorText = batchText("There are no files of supported types");
        return false;
    }

    ProgressData::SubStageGuard whole(&progress);
    QElapsedTimer elapsed;
    elapsed.start();
    double weights[3] = {0.2, 0.6, 0.2};
    qint64 done = 0;
    double begun = 0;
    for (const Folder& folder : folders) {
        QString output = same ? folder.path : target;
        if (recursive && !same && folder.path != source) {
            // Rebuilds the source's subfolder under the target: from /pics, the folder /pics/a
            // leaves "/a". If the source is the root "/", the part left has no leading slash, and
            // the test below adds one.
            const QString relative = QDir(folder.path).absolutePath().mid(source.size());
            QString path = target;
            if (!path.endsWith(QLatin1Char('/')) && !relative.startsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            path += relative;
            if (!QDir(path).exists() && !QDir().mkpath(path)) {
                errorText = batchText("Cannot create folder") + QStringLiteral(" '%1'").arg(path);
                return false;
            }
            output = path;
        }
        QStringList files = folder.files;
        // Order matters because the position in the list becomes the number in "[#]"; that number
        // starts at 1 again in each folder. Files with equal keys keep the order in which they
        // were listed.
        std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            return naturalKey(QFileInfo(a).fileName()).compare(naturalKey(QFileInfo(b).fileName()), Qt::CaseInsensitive) < 0;
        });
        for (int i = 0; i < files.size(); ++i) {
            const QString& file = files[i];
            const QFileInfo info(file);
            ++done;
            emit setLabelText(1, batchText("Processing %1 of %2").arg(done).arg(totalFiles));
            emit setLabelText(3, file);
            const double e = double(elapsed.elapsed());
            // `begun` is raised only after this line, so here it counts the bytes of finished
            // files. If 2 of 10 MB took 4 s, the estimate is 4 / 2 * 10 - 4 = 16 s. Nothing is
            // shown for the first file or while only empty files are done, which would divide by
            // zero.
            if (done > 1 && begun > 0)
                emit setLabelText(2, remainingTimeText(e / begun * totalBytes - e));
            begun += double(info.size());

            // A file's share of the whole bar is its share of the bytes; the guard below opens a
            // nested stage, so the three weights divide that share.
            progress.NextStage(totalBytes > 0 ? double(info.size()) / totalBytes : 0);
            ProgressData::SubStageGuard fileStage(&progress);
            QElapsedTimer phase;
            phase.start();
            // Each file starts with new metadata, so nothing is carried over from the file before.
            metaData = MetaData::ptr_t(new MetaData());
            PixelPlane plane;

            progress.NextStage(weights[0]);
            const bool loaded = manager.LoadImage(file, plane, metaData, nullptr, &progress);
            // Cancel is tested before the result, here and after the next two steps, so a step
            // that was cut short is not reported as an error.
            if (progress.IsCanceled())
                return false;
            if (!loaded) {
                const QString why = manager.GetLastError();
                errorText = (why.isEmpty() ? batchText("Error loading from file") : why) + QLatin1Char('\n') + file;
                return false;
            }
            const double loadTime = double(phase.restart());

            progress.NextStage(weights[1]);
            const bool processed = processImage(plane, &progress, &errorText);
            if (progress.IsCanceled())
                return false;
            if (!processed) {
                // A reason set by processImage is kept; the general text only fills in for an
                // empty one.
                if (errorText.isEmpty())
                    errorText = batchText("Error applying a filter");
                errorText += QLatin1Char('\n') + file;
                return false;
            }
            const double processTime = double(phase.restart());

            QString name = output + QLatin1Char('/') + targetBaseName(info.completeBaseName(), i + 1);
            // In the source folder a result with its source's base name gets the product mark from
            // the start, even if its format differs. Other templates are marked only when
            // targetOutsideTaken finds a clash.
            if (same && (nameTemplate.isEmpty() || nameTemplate == QLatin1String("[N]")))
                name += QStringLiteral("_%1").arg(productWord());
            QString suffix = formatSuffix(targetFormat);
            // With no fixed format the source's own suffix is kept if that format can be saved; a
            // type that can only be loaded goes to fallbackFormat.
            if (suffix.isEmpty())
                suffix = manager.CanHandle(info.suffix(), FileFormatManager::ModeSave) ? info.suffix()
                                                                                      : formatSuffix(fallbackFormat);
            const QString targetPath = targetOutsideTaken(name, suffix, taken);

            progress.NextStage(weights[2]);
            SaveOptionsPtr options = manager.PrepareSave(targetPath, plane, metaData, QStringLiteral("Batching/FileOptions"));
            // Null options from PrepareSave count as a failed save.
            const bool saved = options && manager.Save(options, &progress);
            options = SaveOptionsPtr();
            if (progress.IsCanceled())
                return false;
            if (!saved) {
                const QString why = manager.GetLastError();
                errorText = (why.isEmpty() ? batchText("Error saving to file") : why) + QLatin1Char('\n') + targetPath;
                return false;
            }
            // This has to follow the save, because the canonical path is empty until the file
            // exists.
            taken.insert(QFileInfo(targetPath).canonicalFilePath());
            const double saveTime = double(phase.elapsed());
            const double t = loadTime + processTime + saveTime;
            // The stage weights follow the measured times, half old and half new. From 0.2, 0.6,
            // 0.2 and times of 100, 800 and 100 ms they become 0.15, 0.7, 0.15. Three steps that
            // all took 0 ms leave them alone, as the shares would divide by zero.
            if (t > 0) {
                const double share[3] = {loadTime / t, processTime / t, saveTime / t};
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += weights[k] = 0.5 * weights[k] + 0.5 * share[k];
                // Dividing by the sum keeps the weights adding up to 1 over many files despite
                // rounding.
                for (double& w : weights)
                    w /= sum;
            }
        }
    }
    return true;
}

}  // namespace Orvex
