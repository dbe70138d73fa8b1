/*
 * Collects the user's batch settings into a worker on the GUI thread, starts it from inside the
 * progress dialog and blocks until it ends. showBatch drives the other two functions. prepareBatch
 * must have filled the worker before runBatch lets the thread start, because processImage reads
 * the mask, filter and corrections without a lock. showBatch owns the worker, which outlives the
 * progress dialog that points at its progress record.
 */
#include "app/BatchRun.h"

#include "app/BatchUI.h"
#include "app/PostCorrection.h"
#include "app/ProductTexts.h"
#include "app/StrokesFile.h"
#include "formats/batch/BatchProgressUI.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace Orvex {

std::unique_ptr<BatchRetouchThread> prepareBatch(QWidget* window, const PtmBatchUI& dialog,
                                                 const PostCorrection& corrections,
                                                 Document::Filters::Pentimore& mainFilter)
{
    auto worker = std::make_unique<BatchRetouchThread>();
    worker->sourceFolder = dialog.sourceDir;
    worker->targetFolder = dialog.targetDir;
    worker->nameTemplate = dialog.targetName;
    worker->recursive = dialog.recursive;
    worker->targetFormat = dialog.saveFormat;
    worker->fallbackFormat = dialog.fallbackFormat;

    // processImage skips a correction whose pointer is null.
    worker->brightnessContrast = corrections.brightnessContrastCorrection();
    worker->hueSaturation = corrections.hueSaturationCorrection();
    worker->vignette = corrections.vignetteCorrection();
    worker->blackAndWhite = corrections.blackAndWhiteCorrection();

    // Has to come before the reads below, so that any change it makes to the algorithm or the
    // engine context reaches the worker.
    mainFilter.OnFilterValueChanged();
    worker->filter->setAlgorithm(mainFilter.algorithm());
    // The patch engine keeps its panel's values in the filter, not process-wide: without them the
    // run would rebuild every photo with the defaults instead of what the user set.
    Document::Filters::RestoreContext& from = mainFilter.engineContext();
    Document::Filters::RestoreContext& to = worker->filter->engineContext();
    to.coarsening = from.coarsening;
    to.params = from.params;

    // On failure the worker is destroyed without ever having started, and the null result keeps
    // showBatch from running anything.
    if (!readStrokesFile(dialog.maskFile, worker->mask)) {
        QMessageBox::critical(window, QStringLiteral("Pentimore"),
                              QStringLiteral("Read error of file:\n %1").arg(dialog.maskFile), QMessageBox::Ok);
        return nullptr;
    }
    return worker;
}

void runBatch(QWidget* window, BatchRetouchThread& worker)
{
    BatchProgressUI progress(window);
    progress.setWindowTitle(productTitle());
    progress.setProgressData(&worker.progress);
    // The thread starts only when the dialog reports processStarted, so all three links must stand
    // before exec().
    const auto started = QObject::connect(&progress, &BatchProgressUI::processStarted, &worker,
                                          [&worker] { worker.start(); });
    const auto finished = QObject::connect(&worker, &QThread::finished, &progress, &BatchProgressUI::processFinished);
    const auto labels = QObject::connect(&worker, &BatchThread::setLabelText, &progress, &BatchProgressUI::setLabelText);
    progress.exec();
    QObject::disconnect(started);
    QObject::disconnect(finished);
    QObject::disconnect(labels);
    // The dialog ends only on the worker's finished; wait in case it was closed another way.
    worker.wait();
    // errorText is read after wait(), when the worker thread can no longer write it.
    if (!worker.errorText.isEmpty())
        QMessageBox::information(window, QCoreApplication::translate("PluginUIClass", "Warning"), worker.errorText,
                                 QMessageBox::Ok);
}

void showBatch(QWidget* window, const PostCorrection& corrections, Document::Filters::Pentimore& mainFilter)
{
    // This dialog lives until the function returns, so its destructor stores the settings after
    // the run, or at once when the user cancels.
    PtmBatchUI dialog(window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<BatchRetouchThread> worker = prepareBatch(window, dialog, corrections, mainFilter);
    if (worker)
        runBatch(window, *worker);
}

} // namespace Orvex
